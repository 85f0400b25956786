// The resources page against the loopback stand-in of the local translation service:
// preparing pulls the model, failures read in Chinese, every press runs, only the latest
// press sets the status, and a service that never answers leaves the page usable.
#include "settings/TranslationResourceDownloadView.h"
#include "settings_store/SettingsStore.h"
#include "workflow/TranslationResourceChecker.h"

#include "support/LocalEngineStub.h"
#include "support/ManualClock.h"
#include "support/TemporarySettingsStore.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Behaviour = LocalEngineStub::Behaviour;

namespace {

// Object names of the two preparation buttons, and the model the stub and engine are set up with.
const QString englishToChinese = u"prepareEnglishToChineseButton"_s;
const QString chineseToEnglish = u"prepareChineseToEnglishButton"_s;
const QString model = u"qwen2.5:1.5b"_s;

// The stub, an engine aimed at it whose time-outs run on a clock the test moves, and a
// checker asking that engine. A page is made last and goes first.
struct Rig {
    // The pull time-out runs on the rig's manual clock; tests pass a short one so they can step to
    // its edge.
    explicit Rig(std::chrono::milliseconds pullTimeout = 5000ms)
    {
        LocalTranslation::OllamaEngine::Options options = stub.engineOptions(model);
        options.pullTimeout = pullTimeout;
        // The engine's options come from the stub, so it talks to the stub's loopback address
        // about this model.
        engine = std::make_unique<LocalTranslation::OllamaEngine>(clock, options);
        // The checker asks this same engine, so checks and pulls hit the same stub.
        checker = std::make_unique<TranslationResourceChecker>(*engine.get(), settings);
    }

    std::unique_ptr<TranslationResourceDownloadView> makePage()
    {
        // The page borrows the checker and engine by reference; the caller must destroy it before
        // the rig, which local declaration order ensures.
        auto page = std::make_unique<TranslationResourceDownloadView>(*checker, *engine);
        page->show();
        return page;
    }

    // Members are destroyed in reverse order, so the checker and engine go before the clock, stub
    // and settings they use.
    TemporarySettingsStore settings;
    ManualClock clock;
    LocalEngineStub stub;
    std::unique_ptr<LocalTranslation::OllamaEngine> engine;
    std::unique_ptr<TranslationResourceChecker> checker;
};

QString text(const QWidget &page, const QString &label)
{
    // Assumes a label with that object name exists; a missing one would be a null dereference.
    return page.findChild<QLabel *>(label)->text();
}

QPushButton *button(const QWidget &page, const QString &name)
{
    return page.findChild<QPushButton *>(name);
}

void click(const QWidget &page, const QString &name)
{
    QTest::mouseClick(button(page, name), Qt::LeftButton);
}

} // namespace

class TestResourceDownloadView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshPage()
    {
        Rig rig;
        auto page = rig.makePage();
        QCOMPARE(page->size(), QSize(420, 300));
        QCOMPARE(text(*page, u"title"_s), u"翻译资源"_s);
        QCOMPARE(
            text(*page, u"intro"_s),
            u"本机翻译由这台电脑上的翻译服务完成，第一次使用前需要准备它的模型。你可以在这里提前准备。"_s);
        QCOMPARE(text(*page, u"downloadStatus"_s), u"请选择需要准备的翻译资源。"_s);
        QCOMPARE(text(*page, u"note"_s), u"准备完成后，这里的状态会自动更新。"_s);
        QCOMPARE(button(*page, englishToChinese)->text(), u"准备 英文 -> 中文"_s);
        QCOMPARE(button(*page, chineseToEnglish)->text(), u"准备 中文 -> 英文"_s);
        QVERIFY(button(*page, englishToChinese)->isEnabled());
        QVERIFY(button(*page, chineseToEnglish)->isEnabled());
        QCOMPARE(text(*page, u"englishToChineseStatus"_s), u"尚未检查"_s);
        QCOMPARE(text(*page, u"chineseToEnglishStatus"_s), u"尚未检查"_s);
        QCOMPARE(text(*page, u"lastCheckedLabel"_s), u"还没有检查过"_s);
        // No direction is configured before any preparation.
        QVERIFY(!page->configuration());

        // Showing the page starts no check; the refresh button does.
        QCoreApplication::processEvents();
        // After processEvents the stub has still seen no request, so showing the page started no
        // check.
        QVERIFY(rig.stub.requests().isEmpty());
        auto *refresh = button(*page, u"checkResourcesButton"_s);
        QCOMPARE(refresh->text(), u"刷新资源状态"_s);
        // The next tags request is held, so the busy button can be observed.
        rig.stub.holdNext(u"/api/tags"_s);
        QTest::mouseClick(refresh, Qt::LeftButton);
        // The busy title appears through the event queue, hence the polling check.
        QTRY_COMPARE(refresh->text(), u"检查中..."_s);
        QVERIFY(!refresh->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(rig.stub.heldCount(), 1, 10000);
        QCOMPARE(refresh->text(), u"检查中..."_s);
        rig.stub.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(refresh->text(), u"刷新资源状态"_s, 10000);
        QVERIFY(refresh->isEnabled());
        // With no model installed, the row reports the model as available but needing preparation.
        QCOMPARE(text(*page, u"englishToChineseStatus"_s), u"可用，需先准备"_s);
    }

    void prepare_data()
    {
        // In the "already there" row the model is installed, so no pull is made. The refused row
        // leaves both rows at the never-checked text, because no check follows a failure.
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("pullSucceeds");
        QTest::addColumn<QString>("preparing");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<int>("pulls");
        QTest::addColumn<QString>("rows");
        const QString enZh = u"正在准备英文到中文的翻译资源..."_s;
        const QString zhEn = u"正在准备中文到英文的翻译资源..."_s;
        const QString done = u"翻译资源已准备完成。"_s;
        QTest::newRow("pull the missing model")
            << englishToChinese << false << true << enZh << done << 1 << u"已准备"_s;
        QTest::newRow("other direction")
            << chineseToEnglish << false << true << zhEn << done << 1 << u"已准备"_s;
        QTest::newRow("model already there")
            << englishToChinese << true << true << enZh << done << 0 << u"已准备"_s;
        QTest::newRow("service refuses the pull")
            << englishToChinese << false << false << enZh
            << u"准备失败：本机的翻译服务没能下载所需的翻译模型。"_s << 1 << u"尚未检查"_s;
    }

    void prepare()
    {
        QFETCH(QString, pressed);
        QFETCH(bool, installed);
        QFETCH(bool, pullSucceeds);
        QFETCH(QString, preparing);
        QFETCH(QString, finished);
        QFETCH(int, pulls);
        QFETCH(QString, rows);
        Rig rig;
        if (installed)
            rig.stub.setModels({model});
        rig.stub.setPullSucceeds(pullSucceeds);
        auto page = rig.makePage();

        click(*page, pressed);
        // The in-progress status is set as soon as the click returns.
        QCOMPARE(text(*page, u"downloadStatus"_s), preparing);
        QTRY_COMPARE_WITH_TIMEOUT(text(*page, u"downloadStatus"_s), finished, 10000);
        QCOMPARE(rig.stub.requests(u"/api/pull"_s).size(), pulls);
        // Both rows follow a finished preparation; a failed one leaves them as they were.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.checker->isChecking(), 10000);
        QCOMPARE(text(*page, u"englishToChineseStatus"_s), rows);
        QCOMPARE(text(*page, u"chineseToEnglishStatus"_s), rows);
        const bool source = pressed == englishToChinese;
        // The pressed direction is recorded, even when the pull fails.
        QCOMPARE(page->configuration(),
                 (LocalTranslation::Configuration{source ? u"en"_s : u"zh-Hans"_s,
                                                  source ? u"zh-Hans"_s : u"en"_s}));
    }

    void samePressRunsAgain()
    {
        Rig rig;
        rig.stub.setPullSucceeds(false);
        auto page = rig.makePage();
        click(*page, englishToChinese);
        QTRY_VERIFY_WITH_TIMEOUT(text(*page, u"downloadStatus"_s).startsWith(u"准备失败："_s), 10000);

        // The second press starts a new pull rather than reusing the failed one, so two pulls are
        // counted.
        rig.stub.setPullSucceeds(true);
        click(*page, englishToChinese);
        QCOMPARE(text(*page, u"downloadStatus"_s), u"正在准备英文到中文的翻译资源..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(text(*page, u"downloadStatus"_s), u"翻译资源已准备完成。"_s, 10000);
        QCOMPARE(rig.stub.requests(u"/api/pull"_s).size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.checker->isChecking(), 10000);
    }

    void laterPressOwnsTheStatus()
    {
        Rig rig;
        // The first press's pull succeeds, but only after the second press has failed.
        rig.stub.holdNext(u"/api/pull"_s);
        auto page = rig.makePage();
        click(*page, englishToChinese);
        QTRY_COMPARE_WITH_TIMEOUT(rig.stub.requests(u"/api/pull"_s).size(), 1, 10000);

        // The second press finds no model and its pull fails with 500, while the first pull is
        // still held.
        rig.stub.setModels({});
        rig.stub.setBehaviour(u"/api/pull"_s, Behaviour::error(500));
        click(*page, chineseToEnglish);
        const QString failure = u"准备失败：本机的翻译服务没能下载所需的翻译模型。"_s;
        QTRY_COMPARE_WITH_TIMEOUT(text(*page, u"downloadStatus"_s), failure, 10000);
        // The failure started no check, so the last-checked label is unchanged.
        QCOMPARE(text(*page, u"lastCheckedLabel"_s), u"还没有检查过"_s);

        // The first run's success still brings the rows up to date, but not its status.
        QCOMPARE(rig.stub.heldCount(), 1);
        // Releasing the held pull lets the first run succeed and trigger a check, but its success
        // must not replace the later press's failure status.
        rig.stub.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(text(*page, u"lastCheckedLabel"_s) != u"还没有检查过"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.checker->isChecking(), 10000);
        QCOMPARE(text(*page, u"downloadStatus"_s), failure);
    }

    void serviceNeverAnswers()
    {
        Rig rig(400ms);
        // A silent pull is never answered, so only the time-out ends it.
        rig.stub.setBehaviour(u"/api/pull"_s, Behaviour::silent());
        auto page = rig.makePage();
        click(*page, englishToChinese);
        QTRY_COMPARE_WITH_TIMEOUT(rig.stub.requests(u"/api/pull"_s).size(), 1, 10000);

        // Meanwhile the page works: both buttons answer, the rows can be refreshed.
        QVERIFY(button(*page, englishToChinese)->isEnabled());
        QVERIFY(button(*page, chineseToEnglish)->isEnabled());
        // Refreshing still works while the pull is open.
        click(*page, u"checkResourcesButton"_s);
        QTRY_COMPARE_WITH_TIMEOUT(text(*page, u"englishToChineseStatus"_s), u"可用，需先准备"_s, 10000);

        // The pull gives up at its time-out, not before.
        rig.clock.advance(399ms);
        QCoreApplication::processEvents();
        QCOMPARE(text(*page, u"downloadStatus"_s), u"正在准备英文到中文的翻译资源..."_s);
        // The final millisecond reaches the pull's time-out.
        rig.clock.advance(1ms);
        QTRY_COMPARE_WITH_TIMEOUT(text(*page, u"downloadStatus"_s),
                                  u"准备失败：本机的翻译服务没有在规定时间内响应。"_s, 10000);
        QVERIFY(button(*page, englishToChinese)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.checker->isChecking(), 10000);
    }

    void pageClosedDuringAPull()
    {
        Rig rig(400ms);
        rig.stub.setBehaviour(u"/api/pull"_s, Behaviour::silent());
        auto doomed = rig.makePage();
        auto witness = rig.makePage();
        click(*doomed, englishToChinese);
        click(*witness, englishToChinese);
        QTRY_COMPARE_WITH_TIMEOUT(rig.stub.requests(u"/api/pull"_s).size(), 2, 10000);
        // The first page is destroyed after both pulls have been sent.
        doomed.reset();

        // The gone page's pull, started first, times out with the witness's.
        rig.clock.advance(400ms);
        QTRY_VERIFY_WITH_TIMEOUT(text(*witness, u"downloadStatus"_s).startsWith(u"准备失败："_s), 10000);
    }
};

// QTEST_MAIN builds the application object and runs every private slot as a test.
QTEST_MAIN(TestResourceDownloadView)
#include "tst_resource_download_view.moc"
