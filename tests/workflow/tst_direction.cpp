// The direction setting as the workflow reads it, the request built for the on-device
// engine, and the refusal of a direction the engine cannot serve.
#include "settings_store/SettingsStore.h"
#include "support/TestServices.h"
#include "workflow/AppWorkflow.h"
#include "workflow/TranslationResourceChecker.h"

#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
using namespace LocalTranslation;

// Registers both enum types with QMetaType, which QTest::addColumn and QFETCH need before a data
// column can hold them.
Q_DECLARE_METATYPE(TranslationDirectionMode)
Q_DECLARE_METATYPE(LocalTranslation::LanguageStatus)

namespace {

// Answers every availability query with one status.
class FixedStatusEngine : public Engine
{
public:
    // The status given here is what every later status() call returns, so one engine stands for
    // one fixed availability answer across both language pairs.
    explicit FixedStatusEngine(LanguageStatus status)
        : answer(status)
    {
    }
    // Returns a null session; the tests here only exercise the availability query.
    std::unique_ptr<Session> makeSession(const Configuration &) override { return nullptr; }
    // Ignores both language codes and completes with the stored answer, so the checker sees the
    // same status whichever direction it asks about.
    QCoro::Task<LanguageStatus> status(QString, QString) override { co_return answer; }
    LanguageStatus answer;
};

// Each pair lists source then target, with Chinese always written as zh-Hans, the form the
// workflow's requests are compared against.
const Configuration kEnToZh{u"en"_s, u"zh-Hans"_s};
const Configuration kZhToEn{u"zh-Hans"_s, u"en"_s};

} // namespace

class TestDirection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row, so a direction or term list written by
    // one row cannot leak into the next; leaving the direction key absent is itself one of the
    // cases below.
    void init();

    void direction_data();
    void direction();
    void requestKeepsTextUnprotected();

    void resourceFailure_data();
    void resourceFailure();

private:
    TestServices m_fakes;
    // Built in the initializer from m_fakes.services(), so m_fakes must stay declared above it:
    // members are constructed in declaration order.
    AppWorkflow m_workflow{m_fakes.services()};
};

void TestDirection::init()
{
    m_fakes.settings().remove(SettingsKeys::translationDirectionMode);
    m_fakes.settings().remove(SettingsKeys::protectedTermsRaw);
}

void TestDirection::direction_data()
{
    // A null QString leaves the key unwritten, which differs from storing an empty string (see the
    // last row).
    QTest::addColumn<QString>("setting"); // null: absent
    QTest::addColumn<QString>("text");
    QTest::addColumn<TranslationDirectionMode>("mode");
    // mode is what the setting alone yields; resolved is the direction after the text is examined,
    // which only differs from mode when mode is auto_.
    QTest::addColumn<TranslationDirectionMode>("resolved");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");

    using M = TranslationDirectionMode;
    QTest::newRow("absent, English") << QString() << u"Hello world"_s << M::auto_ << M::englishToChinese
                                     << u"en"_s << u"zh-Hans"_s;
    QTest::newRow("absent, Chinese") << QString() << u"你好"_s << M::auto_ << M::chineseToEnglish
                                     << u"zh-Hans"_s << u"en"_s;
    // In auto, a single Han character among Latin text is enough to choose Chinese to English.
    QTest::newRow("auto, one Han in latin")
        << u"auto"_s << u"Error 门 42"_s << M::auto_ << M::chineseToEnglish << u"zh-Hans"_s << u"en"_s;
    // Kana without Han is not counted as Chinese, so Japanese text falls back to English to
    // Chinese.
    QTest::newRow("auto, kana only") << u"auto"_s << u"こんにちは"_s << M::auto_ << M::englishToChinese
                                     << u"en"_s << u"zh-Hans"_s;
    QTest::newRow("zh_to_en holds for English") << u"zh_to_en"_s << u"Hello"_s << M::chineseToEnglish
                                                << M::chineseToEnglish << u"zh-Hans"_s << u"en"_s;
    QTest::newRow("en_to_zh holds for Chinese") << u"en_to_zh"_s << u"你好"_s << M::englishToChinese
                                                << M::englishToChinese << u"en"_s << u"zh-Hans"_s;
    // Matching is case-sensitive: an unrecognised word, in any case, reads as auto_ rather than as
    // an error.
    QTest::newRow("capitals are not a mode")
        << u"ZH_TO_EN"_s << u"Hello"_s << M::auto_ << M::englishToChinese << u"en"_s << u"zh-Hans"_s;
    QTest::newRow("unknown word") << u"sideways"_s << u"你好"_s << M::auto_ << M::chineseToEnglish
                                  << u"zh-Hans"_s << u"en"_s;
    // An empty stored value behaves like an absent one and resolves from the text.
    QTest::newRow("empty text stored")
        << u""_s << u"Hello"_s << M::auto_ << M::englishToChinese << u"en"_s << u"zh-Hans"_s;
}

void TestDirection::direction()
{
    QFETCH(QString, setting);
    QFETCH(QString, text);
    QFETCH(TranslationDirectionMode, mode);
    QFETCH(TranslationDirectionMode, resolved);
    QFETCH(QString, source);
    QFETCH(QString, target);
    // Only a non-null setting is written; u""_s is empty but not null, so the last row does store
    // an empty value.
    if (!setting.isNull())
        m_fakes.settings().setString(SettingsKeys::translationDirectionMode, setting);

    QCOMPARE(m_workflow.currentDirectionMode(), mode);
    QCOMPARE(m_workflow.resolvedDirection(text), resolved);
    const TranslationRequest request = m_workflow.makeTranslationRequest(text);
    // The configuration's source and target are optionals, hence the comparison against
    // std::optional.
    QCOMPARE(request.configuration.source, std::optional(source));
    QCOMPARE(request.configuration.target, std::optional(target));
}

void TestDirection::requestKeepsTextUnprotected()
{
    // A protected term is stored, yet the request built here still carries the raw text, so term
    // placeholders are not applied when the request is made.
    m_fakes.settings().setString(SettingsKeys::protectedTermsRaw, u"PDF"_s);
    const TranslationRequest request = m_workflow.makeTranslationRequest(u"Open the PDF"_s);
    QCOMPARE(request.sourceText, u"Open the PDF"_s);
    // init removed the direction setting, so Latin text resolves to English to Chinese.
    QCOMPARE(request.configuration, kEnToZh);
}

void TestDirection::resourceFailure_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<LanguageStatus>("status");
    QTest::addColumn<bool>("refused");
    // Until refresh() has run, the checker refuses nothing, even though this engine would answer
    // unsupported.
    QTest::newRow("not checked yet") << false << LanguageStatus::unsupported << false;
    QTest::newRow("installed") << true << LanguageStatus::installed << false;
    QTest::newRow("supported") << true << LanguageStatus::supported << false;
    // An unknown answer is treated as usable; only a checked unsupported status leads to a
    // refusal.
    QTest::newRow("unknown answer") << true << LanguageStatus::unknown << false;
    QTest::newRow("unsupported") << true << LanguageStatus::unsupported << true;
}

void TestDirection::resourceFailure()
{
    QFETCH(bool, checked);
    QFETCH(LanguageStatus, status);
    QFETCH(bool, refused);
    FixedStatusEngine engine(status);
    TranslationResourceChecker checker(engine, m_fakes.settings());
    if (checked)
        QCoro::waitFor(checker.refresh());
    AppWorkflow::Services services = m_fakes.services();
    // A separate workflow gets this checker; m_workflow keeps the default services and is not used
    // in this test.
    services.resourceChecker = &checker;
    AppWorkflow workflow(services);

    // The engine gives the same answer for every pair, so each row expects the same outcome in
    // both directions.
    for (const Configuration &configuration : {kEnToZh, kZhToEn}) {
        const auto failure = workflow.resourceFailureMessage(configuration);
        QCOMPARE(failure.has_value(), refused);
        if (refused) {
            QCOMPARE(failure->title, u"当前语言方向不可用"_s);
            QCOMPARE(
                failure->message,
                u"这台电脑上的本机翻译服务现在无法使用。请确认它已经启动并准备好模型（设置 → 翻译资源），或改用 DeepSeek 翻译。"_s);
            QCOMPARE(failure->overlayStatus, u"当前方向不可用"_s);
            QCOMPARE(failure->translationStatus, u"翻译不可用"_s);
        }
    }
    // A configuration the checker cannot place is never refused.
    QVERIFY(!workflow.resourceFailureMessage(std::nullopt));
    // French is outside the two pairs the checker tracks, so even an unsupported status does not
    // refuse it.
    QVERIFY(!workflow.resourceFailureMessage(Configuration{u"fr"_s, u"zh-Hans"_s}));
}

QTEST_GUILESS_MAIN(TestDirection)
#include "tst_direction.moc"
