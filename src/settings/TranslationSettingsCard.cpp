#include "settings/TranslationSettingsCard.h"

#include "core/WorkflowTypes.h"
#include "settings/SettingsBinding.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kNotValidated = u"还没有验证 DeepSeek API Key。"_s;
const QString kValidationFailed = u"验证失败，请检查 Key 或网络。"_s;

// A picker of the default style, 220 points wide, offering every case of an enumeration
// by its label with its raw value as the item's value.
template<typename E> QComboBox *enumPicker(const QString &objectName, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setObjectName(objectName);
    picker->setFixedWidth(220);
    for (const E value : allCases<E>())
        picker->addItem(label(value), rawValue(value));
    return picker;
}

void fillModelPicker(QComboBox *picker, const QStringList &models)
{
    picker->clear();
    for (const QString &model : models)
        picker->addItem(model, model);
}

} // namespace

const QStringList &TranslationSettingsCard::defaultModels()
{
    static const QStringList models{defaultModel, u"deepseek-v4-pro"_s};
    return models;
}

TranslationSettingsCard::TranslationSettingsCard(SettingsStore &settings, DeepSeekKeyStore &keyStore,
                                                 DeepSeekTranslator translator, QWidget *parent)
    : SettingsCards::Card(u"翻译"_s, u"先选翻译引擎，再决定方向和复制行为。"_s, parent)
    , m_settings(settings)
    , m_keyStore(keyStore)
    , m_deepSeekTranslator(std::move(translator))
    , m_deepseekAvailableModels(defaultModels())
    , m_deepseekStatusMessage(kNotValidated)
{
    setObjectName(u"translationCard"_s);

    // A list the last validation stored is what the account offers; without one the page
    // offers the two standard models.
    const QStringList validated = m_settings.deepseekValidatedModels();
    if (!validated.isEmpty())
        m_deepseekAvailableModels = validated;

    // 1. Engine: a segmented choice.
    auto *providerRow = new QWidget(this);
    auto *providerLayout = new QHBoxLayout(providerRow);
    providerLayout->setContentsMargins(0, 0, 0, 0);
    providerLayout->setSpacing(0);
    providerRow->setFixedWidth(260);
    m_providerGroup = new QButtonGroup(providerRow);
    QList<QVariant> providerValues;
    for (const TranslationProvider provider : allCases<TranslationProvider>()) {
        auto *segment = new QPushButton(label(provider), providerRow);
        segment->setObjectName(u"provider_"_s + rawValue(provider));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        providerLayout->addWidget(segment);
        m_providerGroup->addButton(segment);
        providerValues.append(rawValue(provider));
    }
    SettingsBinding::bindChoice(m_providerGroup, providerValues, SettingsKeys::translationProvider,
                                m_settings);
    addItem(SettingsCards::leadingColumn({SettingsCards::subheadline(u"翻译引擎"_s), providerRow}, 8, this));

    // 2. to 4. Direction, automatic copy, automatic pinning.
    m_directionPicker = enumPicker<TranslationDirectionMode>(u"directionPicker"_s, this);
    SettingsBinding::bindCombo(m_directionPicker, SettingsKeys::translationDirectionMode, m_settings);
    addItem(SettingsCards::labelledRow(u"翻译方向"_s, m_directionPicker, this));

    m_copyPicker = enumPicker<CopyMode>(u"copyPicker"_s, this);
    SettingsBinding::bindCombo(m_copyPicker, SettingsKeys::copyMode, m_settings);
    addItem(SettingsCards::labelledRow(u"自动复制"_s, m_copyPicker, this));

    m_autoPinToggle = new QCheckBox(u"翻译后自动定住结果"_s, this);
    m_autoPinToggle->setObjectName(u"autoPinToggle"_s);
    SettingsBinding::bindToggle(m_autoPinToggle, SettingsKeys::autoPinResultAfterTranslation, m_settings);
    addItem(m_autoPinToggle);

    // 5. and 6.
    addItem(SettingsCards::note(u"翻译完成后可自动复制原文或译文。"_s, this));
    m_deepSeekBlock = buildDeepSeekBlock();
    addItem(m_deepSeekBlock);

    // 7. and 8. Protected terms, for both engines.
    addItem(SettingsCards::divider(this));
    m_termsEditor = new QPlainTextEdit;
    m_termsEditor->setObjectName(u"termsEditor"_s);
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPointSizeF(m_termsEditor->font().pointSizeF());
    m_termsEditor->setFont(monospaced);
    SettingsBinding::bindText(m_termsEditor, SettingsKeys::protectedTermsRaw, m_settings);
    addItem(SettingsCards::leadingColumn(
        {SettingsCards::subheadline(u"术语保护"_s), SettingsCards::editorField(m_termsEditor),
         SettingsCards::note(
             u"一行一个术语。翻译时会尽量保留这些词不被翻掉，适合产品名、模型名、项目名。"_s)},
        8, this));

    updateDeepSeekBlockVisibility();
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsKeys::translationProvider)
            updateDeepSeekBlockVisibility();
    });
    connect(&m_keyStore, &DeepSeekKeyStore::keyChanged, this, &TranslationSettingsCard::followStoredKey);
}

QWidget *TranslationSettingsCard::buildDeepSeekBlock()
{
    auto *block = new QWidget(this);
    block->setObjectName(u"deepSeekBlock"_s);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    column->addWidget(SettingsCards::divider(block));
    column->addWidget(SettingsCards::note(u"当前使用 DeepSeek。下面是联网翻译的专属配置。"_s, block));

    m_keyField = new QLineEdit;
    m_keyField->setObjectName(u"apiKeyField"_s);
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(u"输入 DeepSeek API Key"_s);
    m_keyField->setFixedWidth(220);
    // Filling the field writes nothing; only the user's edits reach the key store.
    m_keyField->setText(m_keyStore.loadKey());
    connect(m_keyField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // A key pasted with spaces or a line feed around it is stored without them.
        m_keyStore.saveKeyLater(text.trimmed());
    });
    connect(m_keyField, &QLineEdit::editingFinished, this, [this] { m_keyStore.writePendingKey(); });
    column->addWidget(SettingsCards::labelledRow(u"API Key"_s, m_keyField, block));
    // A key the keyring did not take is used until the application quits, and then gone:
    // the user is told while it is so.
    m_keepFailureLabel = SettingsCards::note(QString(), block);
    m_keepFailureLabel->setObjectName(u"keyKeepFailure"_s);
    m_keepFailureLabel->setWordWrap(true);
    column->addWidget(m_keepFailureLabel);
    showKeepFailure();
    connect(&m_keyStore, &DeepSeekKeyStore::keepFailureChanged, this,
            &TranslationSettingsCard::showKeepFailure);

    m_modelPicker = new QComboBox;
    m_modelPicker->setObjectName(u"modelPicker"_s);
    m_modelPicker->setFixedWidth(220);
    fillModelPicker(m_modelPicker, m_deepseekAvailableModels);
    SettingsBinding::bindCombo(m_modelPicker, SettingsKeys::deepseekModel, m_settings);
    column->addWidget(SettingsCards::labelledRow(u"模型"_s, m_modelPicker, block));

    auto *validationRow = new QHBoxLayout;
    validationRow->setSpacing(10);
    m_validateButton = new QPushButton(u"验证并拉取模型"_s, block);
    m_validateButton->setObjectName(u"validateButton"_s);
    m_validateButton->setAutoDefault(false);
    m_statusLabel = SettingsCards::note(m_deepseekStatusMessage, block);
    m_statusLabel->setObjectName(u"deepseekStatus"_s);
    validationRow->addWidget(m_validateButton);
    validationRow->addWidget(m_statusLabel, 1);
    column->addLayout(validationRow);
    connect(m_validateButton, &QPushButton::clicked, this, [this] { validateDeepSeekKey(); });

    m_promptEditor = new QPlainTextEdit;
    m_promptEditor->setObjectName(u"systemPromptEditor"_s);
    SettingsBinding::bindText(m_promptEditor, SettingsKeys::deepseekSystemPrompt, m_settings);
    column->addWidget(SettingsCards::leadingColumn(
        {SettingsCards::subheadline(u"系统提示词"_s), SettingsCards::editorField(m_promptEditor)}, 8, block));

    column->addWidget(SettingsCards::note(
        u"这些信息只保存在当前这台电脑上，仅在你把翻译方式切到 DeepSeek 时使用。"_s, block));
    return block;
}

void TranslationSettingsCard::updateDeepSeekBlockVisibility()
{
    // Exactly "deepseek": another spelling is the on-device engine for the workflow too.
    m_deepSeekBlock->setVisible(m_settings.translationProvider() == TranslationProvider::deepseek);
}

void TranslationSettingsCard::showKeepFailure()
{
    const QString &failure = m_keyStore.keepFailure();
    m_keepFailureLabel->setText(u"无法保存到系统钥匙环："_s + failure);
    m_keepFailureLabel->setVisible(!failure.isEmpty());
}

void TranslationSettingsCard::followStoredKey()
{
    // The field's own edits are stored trimmed; leave the text the user is typing alone.
    const QString key = m_keyStore.loadKey();
    if (m_keyField->text().trimmed() != key)
        m_keyField->setText(key);
}

QString TranslationSettingsCard::storedModel() const
{
    return m_settings.deepseekModel();
}

void TranslationSettingsCard::syncDeepSeekDefaults()
{
    if (m_deepseekAvailableModels.contains(storedModel()))
        return;
    m_settings.setDeepseekModel(m_deepseekAvailableModels.first());
}

QString TranslationSettingsCard::validationFailureText(const DeepSeekFailure &failure)
{
    // The client's own errors and the decoding errors carry their text; a transport error
    // carries Qt's description (translated at start). Only an error that says nothing
    // gets the general advice.
    const QString description = failure.message().trimmed();
    return description.isEmpty() ? kValidationFailed : description;
}

QCoro::Task<> TranslationSettingsCard::validateDeepSeekKey()
{
    if (m_deepseekIsChecking)
        co_return;
    // The page may be discarded while the request is under way (another settings page,
    // the window closed); the reply then has nobody to tell.
    QPointer<TranslationSettingsCard> self(this);
    setDeepseekIsChecking(true);

    // The field's latest text may still be held back from the keychain.
    m_keyStore.writePendingKey();
    // A read still under way at the page's start has the key the field does not show yet.
    const QString apiKey = co_await m_keyStore.keyWhenRead();
    if (!self)
        co_return;
    const DeepSeekTranslator translator = m_deepSeekTranslator;
    const DeepSeekResult<QStringList> result = co_await translator.fetchModels(apiKey);
    if (!self)
        co_return;

    if (!result.ok()) {
        setDeepseekStatusMessage(validationFailureText(result.failure()));
    } else if (result.value().isEmpty()) {
        setDeepseekStatusMessage(u"Key 有效，但当前没有取到可用模型。"_s);
    } else {
        const QStringList &models = result.value();
        setDeepseekAvailableModels(models);
        if (!models.contains(storedModel()))
            m_settings.setDeepseekModel(models.first());
        setDeepseekStatusMessage(u"Key 有效，已拉取 "_s + QString::number(models.size()) + u" 个模型。"_s);
    }
    setDeepseekIsChecking(false);
}

void TranslationSettingsCard::setDeepseekAvailableModels(const QStringList &models)
{
    m_deepseekAvailableModels = models;
    m_settings.setDeepseekValidatedModels(models);
    fillModelPicker(m_modelPicker, models);
}

void TranslationSettingsCard::setDeepseekStatusMessage(const QString &message)
{
    m_deepseekStatusMessage = message;
    m_statusLabel->setText(message);
}

void TranslationSettingsCard::setDeepseekIsChecking(bool checking)
{
    m_deepseekIsChecking = checking;
    m_validateButton->setText(checking ? u"验证中..."_s : u"验证并拉取模型"_s);
    m_validateButton->setEnabled(!checking);
    Q_EMIT deepseekIsCheckingChanged();
}
