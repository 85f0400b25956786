/*
 * Tests the preferences page as a whole, each test on a fresh PreferencesPageFixture. It covers
 * the defaults of a fresh installation, toggles and pickers writing their setting keys, and
 * fallbacks for stored values that no control offers. It also covers launch at login through an
 * autostart entry in the fixture's scratch folder, and what is refreshed when the page appears
 * versus when the application is activated. Settings are seeded before open() so the page reads
 * them as it is built. UrlRecorder takes the https handler's place, so the project link can be
 * checked without a browser.
 */
#include "core/OverlayDimLevel.h"
#include "settings_store/DeepSeekKeyStore.h"

#include "support/PreferencesPageFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Receives what the page hands to the desktop's browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL the handler received, in arrival order.
    QList<QUrl> opened;
public Q_SLOTS:
    // The slot's name must match the "open" passed to setUrlHandler, or no URL reaches it.
    void open(const QUrl &url) { opened.append(url); }
};

// A checkbox takes clicks on its box and text only, not on the empty rest of its row.
void clickToggle(QCheckBox *toggle)
{
    // x = 4 at half height lands on the indicator box; a click at the row's centre would fall in
    // the empty area and change nothing.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(4, toggle->height() / 2));
}

// Collects card titles in findChildren order; a card without a direct cardTitle label adds
// nothing.
QStringList cardTitles(const QWidget &page)
{
    QStringList titles;
    for (const auto *card : page.findChildren<SettingsCards::Card *>()) {
        // Only direct children count, so a label named cardTitle nested deeper inside a card is
        // not taken as its title.
        if (const auto *title = card->findChild<QLabel *>(u"cardTitle"_s, Qt::FindDirectChildrenOnly))
            titles.append(title->text());
    }
    return titles;
}

} // namespace

// The preferences page as a whole: what it shows on a fresh installation, its fallbacks
// for stored values no control offers, and what it refreshes when it appears.
class TestPreferencesPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PreferencesPageFixture> m_fixture;

    // Shorthand for the fixture's object-name lookup, so the lookup follows a newly opened page.
    template<typename T> T *find(const QString &name) const { return m_fixture->find<T>(name); }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<PreferencesPageFixture>(); }

    void cleanup() { m_fixture.reset(); }

    void freshInstallation()
    {
        SettingsView &page = m_fixture->open();
        // The page has a fixed size.
        QCOMPARE(page.size(), QSize(560, 560));
        QCOMPARE(find<QLabel>(u"pageTitle"_s)->text(), u"偏好设置"_s);
        QCOMPARE(cardTitles(page),
                 QStringList({u"通用"_s, u"快捷键"_s, u"翻译"_s, u"翻译资源"_s, u"显示效果"_s, u"关于"_s}));

        QVERIFY(!find<QCheckBox>(u"firstRunToggle"_s)->isChecked());
        QVERIFY(!find<QCheckBox>(u"launchAtLoginToggle"_s)->isChecked());
        QCOMPARE(find<QLabel>(u"launchAtLoginBadge"_s)->text(), u"未开启"_s);
        QVERIFY(find<QCheckBox>(u"launchCheckToggle"_s)->isChecked());
        QCOMPARE(find<QComboBox>(u"dimLevelPicker"_s)->currentText(), u"标准"_s);

        QVERIFY(find<QPushButton>(u"provider_apple"_s)->isChecked());
        QVERIFY(!find<QPushButton>(u"provider_deepseek"_s)->isChecked());
        QCOMPARE(find<QComboBox>(u"directionPicker"_s)->currentText(), u"自动判断"_s);
        QCOMPARE(find<QComboBox>(u"copyPicker"_s)->currentText(), u"不自动复制"_s);
        QVERIFY(!find<QCheckBox>(u"autoPinToggle"_s)->isChecked());
        QVERIFY(!find<QWidget>(u"deepSeekBlock"_s)->isVisible());
        QCOMPARE(find<QPlainTextEdit>(u"termsEditor"_s)->toPlainText(),
                 u"Codex\nDeepSeek\nGitHub\nPDF\nOCR"_s);
        QCOMPARE(find<QPlainTextEdit>(u"systemPromptEditor"_s)->toPlainText(),
                 u"你是一个专业翻译助手。只返回最终译文，不要解释，不要加引号，不要补充说明。"_s);
        QCOMPARE(find<QLabel>(u"deepseekStatus"_s)->text(), u"还没有验证 DeepSeek API Key。"_s);
        QCOMPARE(find<QComboBox>(u"modelPicker"_s)->currentText(), u"deepseek-v4-flash"_s);

        // Showing the page stored nothing; the terms are stored once they are edited.
        for (const QString &key :
             {SettingsKeys::hasCompletedFirstRun, SettingsKeys::checksTranslationResourcesOnLaunch,
              SettingsKeys::translationProvider, SettingsKeys::overlayDimLevel, SettingsKeys::deepseekModel,
              SettingsKeys::protectedTermsRaw, SettingsKeys::deepseekSystemPrompt,
              SettingsKeys::settingsHubTab})
            QVERIFY2(!m_fixture->settings.contains(key), qPrintable(key));
        // A single keystroke stores the whole editor text; finding OCR shows the default terms
        // were stored along with the typed X.
        QTest::keyClicks(find<QPlainTextEdit>(u"termsEditor"_s), u"X"_s);
        QVERIFY(m_fixture->settings.string(SettingsKeys::protectedTermsRaw)
                    .value_or(QString())
                    .contains(u"OCR"_s));
    }

    void togglesWriteTheirKeys()
    {
        m_fixture->open();
        clickToggle(find<QCheckBox>(u"firstRunToggle"_s));
        // The first click on the unchecked toggle stores true.
        QCOMPARE(m_fixture->settings.boolean(SettingsKeys::hasCompletedFirstRun), true);
        // Unlike the first-run page, this toggle may set it back.
        clickToggle(find<QCheckBox>(u"firstRunToggle"_s));
        QCOMPARE(m_fixture->settings.boolean(SettingsKeys::hasCompletedFirstRun), false);
        clickToggle(find<QCheckBox>(u"autoPinToggle"_s));
        QCOMPARE(m_fixture->settings.boolean(SettingsKeys::autoPinResultAfterTranslation), true);
    }

    void dimLevelFallbacks_data()
    {
        // Levels map to picker indices as level minus one, so "4" shows index 3. The values 9, 0
        // and abc match no entry and show no selection (-1).
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("shownIndex");
        QTest::newRow("4") << u"4"_s << 3;
        QTest::newRow("9") << u"9"_s << -1;
        QTest::newRow("0") << u"0"_s << -1;
        QTest::newRow("abc") << u"abc"_s << -1;
    }

    void dimLevelFallbacks()
    {
        QFETCH(QString, stored);
        QFETCH(int, shownIndex);
        m_fixture->settings.setString(SettingsKeys::overlayDimLevel, stored);
        m_fixture->open();
        auto *picker = find<QComboBox>(u"dimLevelPicker"_s);
        QCOMPARE(picker->currentIndex(), shownIndex);
        // Opening the page leaves even an invalid stored value as it was.
        QCOMPARE(m_fixture->settings.string(SettingsKeys::overlayDimLevel), stored);
        if (shownIndex < 0) {
            // Both reader kinds fall back to the standard level for values outside the picker.
            QCOMPARE(m_fixture->settings.overlayDimLevel(SettingReader::direct), OverlayDimLevel::standard);
            QCOMPARE(m_fixture->settings.overlayDimLevel(SettingReader::bound), OverlayDimLevel::standard);
        }

        // Choosing an entry stores a level from 1 to 5, which the overlays then use.
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Down);
        // Key_Down moves one entry. From index 3 it reaches 4 and stores 5; from -1 it reaches 0
        // and stores 1.
        const int chosen = std::max(shownIndex + 1, 0);
        QCOMPARE(m_fixture->settings.integer(SettingsKeys::overlayDimLevel), chosen + 1);
        // The level the overlays read has the same raw value as the stored integer.
        QCOMPARE(DimLevels::rawValue(m_fixture->settings.overlayDimLevel(SettingReader::direct)), chosen + 1);
    }

    void storedValuesNoControlOffers()
    {
        SettingsStore &settings = m_fixture->settings;
        // A capitalised engine name matches neither button, so both stay unchecked and the block
        // stays hidden.
        settings.setString(SettingsKeys::translationProvider, u"DeepSeek"_s);
        settings.setString(SettingsKeys::translationDirectionMode, u"sideways"_s);
        settings.setString(SettingsKeys::copyMode, u"all"_s);
        m_fixture->open();
        QVERIFY(!find<QPushButton>(u"provider_apple"_s)->isChecked());
        QVERIFY(!find<QPushButton>(u"provider_deepseek"_s)->isChecked());
        QVERIFY(!find<QWidget>(u"deepSeekBlock"_s)->isVisible());
        QCOMPARE(find<QComboBox>(u"directionPicker"_s)->currentIndex(), -1);
        QCOMPARE(find<QComboBox>(u"copyPicker"_s)->currentIndex(), -1);
        // The page shows nothing for these values but does not overwrite them.
        QCOMPARE(settings.string(SettingsKeys::translationProvider), u"DeepSeek"_s);
        QCOMPARE(settings.string(SettingsKeys::translationDirectionMode), u"sideways"_s);
        QCOMPARE(settings.string(SettingsKeys::copyMode), u"all"_s);
    }

    void openResourcesAsksTheHubForThatPage()
    {
        m_fixture->open();
        QTest::mouseClick(find<QPushButton>(u"openResourcesButton"_s), Qt::LeftButton);
        // The button asks for the resources page by writing the hub's tab key.
        QCOMPARE(m_fixture->settings.string(SettingsKeys::settingsHubTab), u"resources"_s);
    }

    void versionLabel_data()
    {
        QTest::addColumn<QString>("shortVersion");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("label");
        QTest::newRow("both") << u"1.2"_s << u"7"_s << u"1.2 (7)"_s;
        // A missing version or build is shown as a dash in its place.
        QTest::newRow("neither") << QString() << QString() << u"- (-)"_s;
        QTest::newRow("no build") << u"0.1.0"_s << QString() << u"0.1.0 (-)"_s;
    }

    void versionLabel()
    {
        QFETCH(QString, shortVersion);
        QFETCH(QString, build);
        QFETCH(QString, label);
        QCOMPARE(SettingsView::versionLabel(shortVersion, build), label);
    }

    void versionButtonOpensTheProjectPage()
    {
        UrlRecorder recorder;
        // https URLs go to the recorder's open slot instead of the desktop.
        QDesktopServices::setUrlHandler(u"https"_s, &recorder, "open");
        m_fixture->open();
        auto *button = find<QPushButton>(u"versionButton"_s);
        // The label is built from the version and build number given at compile time.
        QCOMPARE(button->text(),
                 u"%1 (%2)"_s.arg(QStringLiteral(QUORVANE_VERSION), QStringLiteral(QUORVANE_BUILD_NUMBER)));
        QTest::mouseClick(button, Qt::LeftButton);
        // The handler is removed before the checks, so a failing comparison does not leave it
        // installed.
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QCOMPARE(recorder.opened, QList<QUrl>{SettingsView::githubURL});
        QVERIFY(SettingsView::githubURL.isValid());
    }

    void launchAtLoginToggle()
    {
        m_fixture->open();
        auto *toggle = find<QCheckBox>(u"launchAtLoginToggle"_s);
        auto *badge = find<QLabel>(u"launchAtLoginBadge"_s);
        // The entry file the toggle creates and deletes, inside the fixture's scratch folder.
        const QString entry = m_fixture->scratch.filePath(u"autostart/quorvane.desktop"_s);

        clickToggle(toggle);
        QVERIFY(QFile::exists(entry));
        QVERIFY(toggle->isChecked());
        QCOMPARE(badge->text(), u"已开启"_s);

        clickToggle(toggle);
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!toggle->isChecked());
        QCOMPARE(badge->text(), u"未开启"_s);
    }

    void refusedLaunchAtLoginSpringsBack()
    {
        // A file where the autostart folder should be: the entry cannot be written.
        QFile blocker(m_fixture->scratch.filePath(u"autostart"_s));
        // A plain file named autostart makes it impossible to create the folder the entry needs.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_fixture->open();
        auto *toggle = find<QCheckBox>(u"launchAtLoginToggle"_s);
        clickToggle(toggle);
        // The toggle springs back to unchecked when the write fails.
        QVERIFY(!toggle->isChecked());
        // QVERIFY2 prints the badge text if the failure prefix is missing.
        QVERIFY2(find<QLabel>(u"launchAtLoginBadge"_s)->text().startsWith(u"设置失败："_s),
                 qPrintable(find<QLabel>(u"launchAtLoginBadge"_s)->text()));
    }

    void appearanceRefreshes()
    {
        // Changes made while no page was open: the entry written by hand, a model the page
        // does not offer.
        QVERIFY(m_fixture->writeAutostartEntry());
        m_fixture->settings.setString(SettingsKeys::deepseekModel, u"deepseek-gone"_s);
        // The label's value before any check, so a completed check can be told apart from it.
        const QString neverChecked = m_fixture->checker.lastCheckedLabel();

        m_fixture->open();
        QCOMPARE(find<QLabel>(u"launchAtLoginBadge"_s)->text(), u"已开启"_s);
        QVERIFY(find<QCheckBox>(u"launchAtLoginToggle"_s)->isChecked());
        // On appearance, a stored model the page does not offer is replaced by the default.
        QCOMPARE(m_fixture->settings.string(SettingsKeys::deepseekModel), u"deepseek-v4-flash"_s);
        // Appearing starts a resource check, which changes the last-checked label.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->checker.lastCheckedLabel() != neverChecked, 10000);
    }

    void activationRefreshesTheLaunchState()
    {
        m_fixture->open();
        const QString neverChecked = m_fixture->checker.lastCheckedLabel();
        // Waiting for the appearance check to finish first keeps it from being counted below.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->checker.lastCheckedLabel() != neverChecked, 10000);

        // The user approves the item elsewhere while the page is open, and comes back.
        QVERIFY(m_fixture->writeAutostartEntry());
        m_fixture->settings.setString(SettingsKeys::deepseekModel, u"deepseek-gone"_s);
        // The page does not notice the new entry on its own.
        QCOMPARE(find<QLabel>(u"launchAtLoginBadge"_s)->text(), u"未开启"_s);

        // The offscreen platform has one window and never leaves the active state; the
        // notification itself is what the page listens to.
        QSignalSpy checks(&m_fixture->checker, &TranslationResourceChecker::isCheckingChanged);
        // Going inactive alone changes nothing.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(find<QLabel>(u"launchAtLoginBadge"_s)->text(), u"未开启"_s);
        // Going active again re-reads the launch state.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(find<QLabel>(u"launchAtLoginBadge"_s)->text(), u"已开启"_s);
        QVERIFY(find<QCheckBox>(u"launchAtLoginToggle"_s)->isChecked());
        // The model check belongs to the page's appearance only.
        QCOMPARE(m_fixture->settings.string(SettingsKeys::deepseekModel), u"deepseek-gone"_s);
        // The resource check runs again.
        QTRY_VERIFY_WITH_TIMEOUT(checks.count() >= 2, 10000);
    }

    // Without a Secret Service the key still works for this session, the card says it
    // could not be kept and why, and the key never reaches the settings file.
    void keyFieldWithoutASecretService()
    {
        // Precondition: no session bus, so no Secret Service can be reached.
        QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        m_fixture->settings.setString(SettingsKeys::translationProvider, u"deepseek"_s);
        m_fixture->open();
        auto *field = find<QLineEdit>(u"apiKeyField"_s);
        auto *line = find<QLabel>(u"keyKeepFailure"_s);
        QVERIFY(line);
        // The failure line stays hidden until a write has been attempted.
        QVERIFY(!line->isVisible());
        QTest::keyClicks(field, u"sk-session-only"_s);
        QCOMPARE(m_fixture->keyStore.loadKey(), u"sk-session-only"_s);
        // Forces the write instead of waiting out the typing pause.
        m_fixture->keyStore.writePendingKey();
        // The failure appears only after the asynchronous keyring attempt ends.
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 20000);
        QCOMPARE(line->text(), u"无法保存到系统钥匙环：系统钥匙环服务不可用或出错。"_s);
        QCOMPARE(m_fixture->keyStore.loadKey(), u"sk-session-only"_s);
        QVERIFY(!m_fixture->settingsFile().contains("sk-session"));
        // One line, all of it shown.
        QTRY_VERIFY(line->height() >= line->heightForWidth(line->width()));
        QVERIFY(line->heightForWidth(line->width()) < 2 * line->fontMetrics().lineSpacing());

        m_fixture->page.reset();
        // A new page still has the session's key and shows the failure again.
        m_fixture->open();
        QCOMPARE(find<QLineEdit>(u"apiKeyField"_s)->text(), u"sk-session-only"_s);
        QVERIFY(find<QLabel>(u"keyKeepFailure"_s)->isVisible());
    }
};

QTEST_MAIN(TestPreferencesPage)
#include "tst_preferences_page.moc"
