#pragma once

class QCoreApplication;

namespace Translations {

// Installs Qt's own Simplified Chinese texts, whatever the locale, so that a description
// Qt supplies after one of our fixed texts ("设置失败：…", a network error) reads
// in Chinese too. Returns false when the translation files are not installed; the texts
// then stay in English.
bool installQtChinese(QCoreApplication &app);

} // namespace Translations
