#pragma once

#include "online/DeepSeekTranslator.h"

#include <QUrl>
#include <QWidget>

class HotkeyManager;
class LaunchAtLoginManager;
class QCheckBox;
class QLabel;
class DeepSeekKeyStore;
class SettingsStore;
struct SettingKey;
class TranslationResourceChecker;
class TranslationSettingsCard;

// The preferences page of the settings hub: one scrolling column of six cards (general,
// hotkey, translation, translation resources, display, about). Controls are bound to
// their settings keys, so a change is stored at once and read by the next action that
// needs it; launch at login and the shortcut go through their managers. The hub creates
// a new page each time the preferences are selected.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    static inline const QUrl githubURL{QStringLiteral("https://github.com/quorvane/quorvane")};

    SettingsView(HotkeyManager &hotkeyManager, TranslationResourceChecker &translationResourceChecker,
                 LaunchAtLoginManager &launchAtLoginManager, SettingsStore &settings,
                 DeepSeekKeyStore &keyStore, DeepSeekTranslator translator, QWidget *parent = nullptr);

    // "1.2 (7)"; a missing part reads "-".
    static QString versionLabel(const QString &shortVersion, const QString &buildNumber);
    static QString versionLabel();

    TranslationSettingsCard *translationCard() const { return m_translationCard; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCheckBox *boundToggle(const QString &text, const QString &objectName, const SettingKey &key);
    QWidget *buildGeneralCard();
    QWidget *buildHotkeyCard();
    QWidget *buildResourcesCard();
    QWidget *buildDisplayCard();
    QWidget *buildAboutCard();
    void refreshOnActivation();
    void startResourceCheck();

    HotkeyManager &m_hotkeyManager;
    TranslationResourceChecker &m_translationResourceChecker;
    LaunchAtLoginManager &m_launchAtLoginManager;
    SettingsStore &m_settings;
    TranslationSettingsCard *m_translationCard = nullptr;
    QCheckBox *m_launchToggle = nullptr;
    QLabel *m_launchBadge = nullptr;
};
