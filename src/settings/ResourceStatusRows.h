#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class TranslationResourceChecker;

// What the translation-resource checker last found, as the settings pages show it: the
// rows "EN -> ZH", "ZH -> EN" and "最近检查", then a button that starts a check. The
// button reads "检查中..." and is disabled while a check runs, else `idleTitle`. It
// follows the checker's published values; a check it starts is not kept, so it may
// outlive the rows.
class ResourceStatusRows : public QWidget
{
    Q_OBJECT
public:
    ResourceStatusRows(TranslationResourceChecker &checker, const QString &idleTitle,
                       QWidget *parent = nullptr);

private:
    void render();

    TranslationResourceChecker &m_checker;
    QString m_idleTitle;
    QLabel *m_englishToChinese;
    QLabel *m_chineseToEnglish;
    QLabel *m_lastChecked;
    QPushButton *m_checkButton;
};
