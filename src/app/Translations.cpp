/*
 * Loads and installs Qt's qtbase Simplified Chinese catalogue from Qt's installed translations
 * folder.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace Translations {

bool installQtChinese(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(u"qtbase_zh_CN"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        // A failed load or install leaves no translator parented to app.
        delete translator;
        return false;
    }
    return true;
}

} // namespace Translations
