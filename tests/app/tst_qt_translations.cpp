// Qt's own texts in Simplified Chinese: a platform description shown after one of our
// fixed texts reads in Chinese too, whatever the locale.
#include "app/Translations.h"
#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "support/DeepSeekStub.h"
#include "support/Fakes.h"
#include "support/StagedWorkflow.h"
#include "support/TestServices.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

// Installs Qt's Chinese translations once, then follows one failing DeepSeek request through to
// its alert and the workflow's error.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // US English is made the default first, so any Chinese seen later can only come from the
        // installed Qt translation and not from the locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The whole run depends on the install succeeding, so it is verified before any test.
        QVERIFY(Translations::installQtChinese(*QCoreApplication::instance()));
    }

    // The connection is refused at once: the alert and the error carry Qt's description of
    // it, in Chinese.
    void transportErrorReadsInChinese()
    {
        // Listening on an ephemeral local port and closing it at once leaves a port number with
        // nothing behind it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();

        TestServices fakes;
        FakeAlertPresenter &alerts = fakes.alerts;
        fakes.secrets.items = {{DeepSeekKeyStore::account, u"sk-translations-test"_s}};
        fakes.settings().setString(SettingsKeys::translationDirectionMode, u"en_to_zh"_s);
        QNetworkAccessManager session;
        // Pointing the translator at that closed port makes the request fail at the transport
        // level.
        DeepSeekTranslator translator(fakes.clock, &session, QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort)));
        AppWorkflow::Services services = fakes.services();
        services.deepSeekTranslator = &translator;
        StagedWorkflow workflow(services);

        workflow.setSelection({u"Hello"_s});
        QVERIFY(waitForTask(workflow.translateWithDeepSeek(workflow.sourceText())));

        // Exactly one alert is raised for the single failed request.
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().title, u"DeepSeek 翻译失败"_s);
        const QString description = alerts.alerts.first().message;
        // The workflow's last error is the same text the alert shows.
        QCOMPARE(workflow.lastErrorMessage(), description);
        // At least one Han character shows the description was translated, and the absence of
        // "refused" shows Qt's English wording did not leak through.
        QVERIFY2(description.contains(QRegularExpression(u"\\p{Han}"_s)), qPrintable(description));
        QVERIFY2(!description.contains(u"refused"_s, Qt::CaseInsensitive), qPrintable(description));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
