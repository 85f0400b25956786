#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int startTimeoutMs = 30000;

// The test's own view of the X server: the windows on screen, their names and roles,
// and the close request a window manager would send.
class Screen
{
public:
    Screen()
        : m_c(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
    {
    }
    ~Screen() { xcb_disconnect(m_c); }

    struct Window {
        xcb_window_t id;
        QString name;
        QString role;
        QSize size;
    };

    // Mapped top-level windows.
    QList<Window> visibleWindows()
    {
        QList<Window> windows;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr), &std::free);
        if (!tree)
            return windows;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, children[i]), nullptr), &std::free);
            windows.append({children[i], text(children[i], atom("_NET_WM_NAME")), text(children[i], atom("WM_WINDOW_ROLE")),
                            geometry ? QSize(geometry->width, geometry->height) : QSize()});
        }
        return windows;
    }
    std::optional<Window> visible(const QString &name)
    {
        for (const Window &w : visibleWindows()) {
            if (w.name == name)
                return w;
        }
        return std::nullopt;
    }
    bool anyVisibleOf(const QStringList &names)
    {
        for (const Window &w : visibleWindows()) {
            if (names.contains(w.name))
                return true;
        }
        return false;
    }

    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_c, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_c);
    }

    // A window called `name` that sits inside another client's window, as a tray icon
    // docked into the tray host does.
    bool embedded(const QString &name) { return embeddedBelow(m_root, name, 0); }

    bool trayRunning()
    {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("_NET_SYSTEM_TRAY_S0")), nullptr),
            &std::free);
        return owner && owner->owner != XCB_NONE;
    }

private:
    bool embeddedBelow(xcb_window_t parent, const QString &name, int depth)
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_c, xcb_query_tree(m_c, parent), nullptr), &std::free);
        if (!tree || depth > 4)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (depth > 0 && text(children[i], atom("_NET_WM_NAME")) == name)
                return true;
            if (embeddedBelow(children[i], name, depth + 1))
                return true;
        }
        return false;
    }

    xcb_atom_t atom(const char *name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    QString text(xcb_window_t window, xcb_atom_t property)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr),
            &std::free);
        if (!reply)
            return {};
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
};

const QString settingsTitle = u"设置"_s;
const QString guideTitle = u"开始使用"_s;

} // namespace

// The real program on the test's X server, seen from outside, as a user sees it.
class TestX11AppStartup : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_scratch;
    QList<QProcess *> m_processes;
    Screen m_screen;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = m_scratch->path();
        env.insert(u"HOME"_s, root + u"/home"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
        env.insert(u"XDG_DATA_HOME"_s, root + u"/data"_s);
        env.insert(u"XDG_CACHE_HOME"_s, root + u"/cache"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, root + u"/run"_s);
        // No session bus to find or start: the keyring read fails quietly.
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + root + u"/no-bus"_s);
        // Nothing listens there: the launch check never leaves this machine.
        env.insert(u"OLLAMA_HOST"_s, u"127.0.0.1:9"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        return env;
    }
    QString settingsFile() const { return m_scratch->path() + u"/config/Quorvane/Quorvane.conf"_s; }
    QString socketFile() const { return m_scratch->path() + u"/run/quorvane.socket"_s; }
    QVariant stored(const QString &key) const { return QSettings(settingsFile(), QSettings::IniFormat).value(key); }
    void preset(const QString &key, const QVariant &value)
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    QProcess *start(const QString &program, const QStringList &arguments = {})
    {
        auto *process = new QProcess(this);
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        m_processes.append(process);
        return process;
    }
    QProcess *startQuorvane() { return start(qEnvironmentVariable("QUORVANE_BINARY")); }
    // A second copy: hands over and ends with status 0.
    bool secondStartEnds()
    {
        QProcess *second = startQuorvane();
        return second->waitForFinished(startTimeoutMs) && second->exitStatus() == QProcess::NormalExit
            && second->exitCode() == 0;
    }
    void startTrayHost()
    {
        const QString trayer = QStandardPaths::findExecutable(u"trayer"_s);
        QVERIFY2(!trayer.isEmpty(), "trayer is not installed");
        start(trayer, {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"pixel"_s, u"--width"_s,
                       u"200"_s, u"--height"_s, u"24"_s});
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.trayRunning(), startTimeoutMs);
    }
    void closeAll()
    {
        for (const Screen::Window &w : m_screen.visibleWindows()) {
            if (w.name == settingsTitle || w.name == guideTitle)
                m_screen.requestClose(w.id);
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QFile::exists(qEnvironmentVariable("QUORVANE_BINARY"))); }

    void init()
    {
        m_scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(m_scratch->isValid());
        for (const char *dir : {"home", "config", "data", "cache"})
            QVERIFY(QDir().mkpath(m_scratch->path() + u'/' + QLatin1String(dir)));
        QVERIFY(QDir().mkpath(m_scratch->path() + u"/run"_s));
        QFile::setPermissions(m_scratch->path() + u"/run"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void cleanup()
    {
        // Newest first: the tray host goes last.
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            (*it)->kill();
            (*it)->waitForFinished(10000);
            delete *it;
        }
        m_processes.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle, guideTitle}), 10000);
        m_scratch.reset();
    }

    // No tray on a bare X server: the first start shows the settings window on the
    // getting-started page and the guide; on X11 the page completes setup by itself
    // (screen readable, shortcut held). Closing the windows leaves the program running,
    // and a second start brings the settings window back.
    void firstStartWithoutTray()
    {
        QProcess *first = startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        QCOMPARE(m_screen.visible(settingsTitle)->size, QSize(980, 660));
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(guideTitle).has_value(), startTimeoutMs);
        const Screen::Window guide = *m_screen.visible(guideTitle);
        QCOMPARE(guide.role, u"launch-guide"_s);
        QCOMPARE(guide.size, QSize(520, 360));
        QTRY_COMPARE_WITH_TIMEOUT(stored(u"settingsHubTab"_s).toString(), u"gettingStarted"_s, startTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored(u"hasCompletedFirstRun"_s).toString(), u"true"_s, startTimeoutMs);

        closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle, guideTitle}), startTimeoutMs);
        QCOMPARE(first->state(), QProcess::Running);

        QVERIFY(secondStartEnds());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        QCOMPARE(first->state(), QProcess::Running);
        // The guide is not the reopen's business.
        QVERIFY(!m_screen.visible(guideTitle));

        // A tray that comes up later gets the icon.
        QVERIFY(!m_screen.embedded(u"Quorvane"_s));
        startTrayHost();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.embedded(u"Quorvane"_s), startTimeoutMs);
    }

    void withTray_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("first start") << false;
        QTest::newRow("setup completed") << true;
    }
    // With a tray the guide stays closed; after first-run setup no window opens at all,
    // and a reopen shows the preferences page.
    void withTray()
    {
        QFETCH(bool, completed);
        startTrayHost();
        if (QTest::currentTestFailed())
            return;
        if (completed)
            preset(u"hasCompletedFirstRun"_s, true);

        QProcess *first = startQuorvane();
        // Listening: a start from now on is a second one.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketFile()), startTimeoutMs);
        if (!completed) {
            QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(stored(u"settingsHubTab"_s).toString(), u"gettingStarted"_s, startTimeoutMs);
            closeAll();
            QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle}), startTimeoutMs);
        }
        // The reopen is handled after launching has finished: had launching opened a
        // window, it would still be open and the reopen would leave the page alone.
        QVERIFY(secondStartEnds());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        // The first start completed setup by itself, so both reopen on preferences.
        QTRY_COMPARE_WITH_TIMEOUT(stored(u"settingsHubTab"_s).toString(), u"preferences"_s, startTimeoutMs);
        QVERIFY(!m_screen.visible(guideTitle));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Two more starts at once both hand over and end; the first copy stays.
    void twoQuickSecondStarts()
    {
        preset(u"hasCompletedFirstRun"_s, true);
        QProcess *first = startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(guideTitle).has_value(), startTimeoutMs);
        QProcess *second = startQuorvane();
        QProcess *third = startQuorvane();
        for (QProcess *p : {second, third}) {
            QVERIFY(p->waitForFinished(startTimeoutMs));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        // The guide is a window that counts, so neither reopen opened the settings.
        QVERIFY(!m_screen.visible(settingsTitle));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // A copy killed outright leaves its socket behind; the next start takes it over.
    void staleSocketAfterKill()
    {
        QProcess *first = startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        first->kill();
        QVERIFY(first->waitForFinished(startTimeoutMs));
        QVERIFY(QFile::exists(socketFile()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen.anyVisibleOf({settingsTitle, guideTitle}), startTimeoutMs);

        QProcess *next = startQuorvane();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.visible(settingsTitle).has_value(), startTimeoutMs);
        QCOMPARE(next->state(), QProcess::Running);
        QVERIFY(secondStartEnds());
        QCOMPARE(next->state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestX11AppStartup)
#include "tst_x11_app_startup.moc"
