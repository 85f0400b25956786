#pragma once

#include "online/DeepSeekTranslator.h"
#include "settings/SettingsCards.h"
#include "settings_store/SettingsStore.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class DeepSeekKeyStore;
class SettingsStore;

// The translation card of the preferences page: engine, direction, automatic copy and
// pinning, protected terms, and, while DeepSeek is the stored engine, the key, the model,
// the key validation and the system prompt. Every control writes its setting at once.
class TranslationSettingsCard : public SettingsCards::Card
{
    Q_OBJECT
public:
    static inline const QString defaultModel = SettingsKeys::deepseekModel.boundFallback.toString();
    static const QStringList &defaultModels();

    TranslationSettingsCard(SettingsStore &settings, DeepSeekKeyStore &keyStore,
                            DeepSeekTranslator translator, QWidget *parent = nullptr);

    // Makes sure the stored model is one of the offered models; the page calls it when it
    // appears.
    void syncDeepSeekDefaults();
    // Checks the stored key by listing the account's models.
    QCoro::Task<> validateDeepSeekKey();

    const QStringList &deepseekAvailableModels() const { return m_deepseekAvailableModels; }
    const QString &deepseekStatusMessage() const { return m_deepseekStatusMessage; }
    bool deepseekIsChecking() const { return m_deepseekIsChecking; }
    DeepSeekTranslator &deepSeekTranslator() { return m_deepSeekTranslator; }

    // What the status shows for a failed validation.
    static QString validationFailureText(const DeepSeekFailure &failure);

Q_SIGNALS:
    void deepseekIsCheckingChanged();

private:
    QWidget *buildDeepSeekBlock();
    void updateDeepSeekBlockVisibility();
    void followStoredKey();
    void showKeepFailure();
    void setDeepseekAvailableModels(const QStringList &models);
    void setDeepseekStatusMessage(const QString &message);
    void setDeepseekIsChecking(bool checking);
    QString storedModel() const;

    SettingsStore &m_settings;
    DeepSeekKeyStore &m_keyStore;
    DeepSeekTranslator m_deepSeekTranslator;
    QStringList m_deepseekAvailableModels;
    QString m_deepseekStatusMessage;
    bool m_deepseekIsChecking = false;

    QButtonGroup *m_providerGroup = nullptr;
    QComboBox *m_directionPicker = nullptr;
    QComboBox *m_copyPicker = nullptr;
    QCheckBox *m_autoPinToggle = nullptr;
    QWidget *m_deepSeekBlock = nullptr;
    QLineEdit *m_keyField = nullptr;
    QLabel *m_keepFailureLabel = nullptr;
    QComboBox *m_modelPicker = nullptr;
    QPushButton *m_validateButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPlainTextEdit *m_promptEditor = nullptr;
    QPlainTextEdit *m_termsEditor = nullptr;
};
