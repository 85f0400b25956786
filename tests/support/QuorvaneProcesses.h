#pragma once

// Tests that start the real `quorvane` binary (QUORVANE_BINARY) on their private X server
// and watch it from outside: the windows it maps, the settings file it writes.

#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

// The test's own view of the X server: the windows on screen, their names and roles,
// and the close request a window manager would send.
class X11Screen
{
public:
    X11Screen()
        : m_c(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
        , m_size(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->width_in_pixels,
                 xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->height_in_pixels)
    {
    }
    ~X11Screen() { xcb_disconnect(m_c); }
    X11Screen(const X11Screen &) = delete;
    X11Screen &operator=(const X11Screen &) = delete;

    struct Window {
        xcb_window_t id;
        QString name;
        QString role;
        QSize size;
    };

    // Mapped top-level windows; under a window manager, the clients inside its frames.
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
            const xcb_window_t window = clientIn(children[i], 0).value_or(children[i]);
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr), &std::free);
            windows.append({window, text(window, atom("_NET_WM_NAME")), text(window, atom("WM_WINDOW_ROLE")),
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

    // A window of the program as large as the screen: the selection overlay; nothing else
    // of the program is. A compositing window manager has screen-sized windows of its own.
    bool fullScreenWindowShown()
    {
        for (const Window &w : visibleWindows()) {
            if (w.size == m_size && text(w.id, XCB_ATOM_WM_CLASS).startsWith(QStringLiteral("quorvane")))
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
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("_NET_SYSTEM_TRAY_S0")),
                                          nullptr),
            &std::free);
        return owner && owner->owner != XCB_NONE;
    }

private:
    // The client window at or below `window`: the one a window manager marks with WM_STATE
    // once it manages it (inside its frame). Nothing on a bare server.
    std::optional<xcb_window_t> clientIn(xcb_window_t window, int depth)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> state(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                nullptr),
            &std::free);
        if (state && state->type != XCB_ATOM_NONE)
            return window;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr), &std::free);
        if (!tree || depth > 3)
            return std::nullopt;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (const std::optional<xcb_window_t> client = clientIn(children[i], depth + 1))
                return client;
        }
        return std::nullopt;
    }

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
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    QString text(xcb_window_t window, xcb_atom_t property)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
            &std::free);
        if (!reply)
            return {};
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    QSize m_size;
};

#ifdef QUORVANE_SANITIZED
inline constexpr bool sanitizedBuild = true;
#else
inline constexpr bool sanitizedBuild = false;
#endif

// Copies of the program and the helpers they need, each run with a fresh HOME and XDG
// folders of their own; finish() kills what still runs, newest first, and removes them.
class QuorvaneProcesses
{
public:
    static constexpr int startTimeoutMs = 30000;
    // How many times longer the program takes to start, end and read under the sanitizers:
    // a bound a test sets on the program's own time allows for it.
    static constexpr int slowdown = sanitizedBuild ? 4 : 1;

    QuorvaneProcesses() = default;
    ~QuorvaneProcesses() { finish(); }
    QuorvaneProcesses(const QuorvaneProcesses &) = delete;
    QuorvaneProcesses &operator=(const QuorvaneProcesses &) = delete;

    static QString binary() { return qEnvironmentVariable("QUORVANE_BINARY"); }

    // Kills what runs and starts over from an empty HOME; false when no folder could be made.
    bool reset()
    {
        finish();
        m_scratch = std::make_unique<QTemporaryDir>();
        if (!m_scratch->isValid())
            return false;
        for (const char *dir : {"home", "config", "data", "cache", "run"}) {
            if (!QDir().mkpath(m_scratch->path() + u'/' + QLatin1String(dir)))
                return false;
        }
        return QFile::setPermissions(m_scratch->path() + QStringLiteral("/run"),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ExeOwner);
    }

    // Kills what runs and removes its HOME.
    void finish()
    {
        killAll();
        m_extra.clear();
        m_scratch.reset();
    }

    void killAll()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            (*it)->kill();
            (*it)->waitForFinished(10000);
            delete *it;
        }
        m_processes.clear();
    }

    QString root() const { return m_scratch->path(); }
    // Added to (or replacing) what environment() gives every process started from now on.
    void setEnvironment(const QString &name, const QString &value) { m_extra.insert(name, value); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = m_scratch->path();
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        // No session bus to find or start: the keyring read fails quietly.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
        // Nothing listens there: the launch check never leaves this machine.
        env.insert(QStringLiteral("OLLAMA_HOST"), QStringLiteral("127.0.0.1:9"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (auto it = m_extra.cbegin(); it != m_extra.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    QString settingsFile() const { return root() + QStringLiteral("/config/Quorvane/Quorvane.conf"); }
    QString socketFile() const { return root() + QStringLiteral("/run/quorvane.socket"); }
    QVariant stored(const QString &key) const
    {
        return QSettings(settingsFile(), QSettings::IniFormat).value(key);
    }
    void preset(const QString &key, const QVariant &value)
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    QProcess *start(const QString &program, const QStringList &arguments = {})
    {
        auto *process = new QProcess;
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        m_processes.append(process);
        return process;
    }
    QProcess *startQuorvane() { return start(binary()); }
    // A copy that runs and, with no tray to dock into, has opened its launch guide (a
    // plain second start would then find a window on screen and open nothing); none when
    // it did not come up.
    QProcess *startWithLaunchGuide(X11Screen &screen)
    {
        QProcess *copy = startQuorvane();
        if (!QTest::qWaitFor(
                [&] { return QFile::exists(socketFile()) && screen.visible(QStringLiteral("开始使用")); },
                startTimeoutMs))
            return nullptr;
        return copy;
    }
    // A system tray (trayer) at the screen's top right; false when it is not installed.
    bool startTrayHost()
    {
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty())
            return false;
        start(trayer,
              {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
               QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
               QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
               QStringLiteral("24")});
        return true;
    }
    // A second copy: hands over and ends with status 0.
    bool secondStartEnds()
    {
        QProcess *second = startQuorvane();
        return second->waitForFinished(startTimeoutMs) && second->exitStatus() == QProcess::NormalExit
            && second->exitCode() == 0;
    }

private:
    std::unique_ptr<QTemporaryDir> m_scratch;
    QList<QProcess *> m_processes;
    QMap<QString, QString> m_extra;
};
