// The display on a real X server: a compositing manager coming and going is noticed
// without asking, and screens are grabbed by their frame.
#include "platform/DisplayServer.h"
#include "platform/ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Another client acting as a compositing manager: it owns _NET_WM_CM_S0 through a window
// of its own, announcing itself on the root window as the manager conventions ask, or not.
class StandInCompositor
{
public:
    StandInCompositor()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
        , m_window(xcb_generate_id(m_connection))
    {
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    ~StandInCompositor() { leave(); }
    StandInCompositor(const StandInCompositor &) = delete;
    StandInCompositor &operator=(const StandInCompositor &) = delete;

    void start(bool announce)
    {
        const xcb_atom_t selection = atom("_NET_WM_CM_S0");
        xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);
        if (announce) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = m_root;
            message.type = atom("MANAGER");
            message.data.data32[0] = XCB_CURRENT_TIME;
            message.data.data32[1] = selection;
            message.data.data32[2] = m_window;
            xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&message));
        }
        sync();
    }
    // A manager that stops destroys its owner window; one that ends loses it with its
    // connection.
    void stop(bool disconnect)
    {
        if (disconnect) {
            leave();
            return;
        }
        xcb_destroy_window(m_connection, m_window);
        sync();
    }

private:
    xcb_atom_t atom(const char *name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // A round trip: the server has handled everything sent before anyone else asks.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    void leave()
    {
        if (m_connection)
            xcb_disconnect(std::exchange(m_connection, nullptr));
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_window_t m_window;
};

QList<bool> reported(const QSignalSpy &spy)
{
    QList<bool> values;
    for (const QList<QVariant> &arguments : spy)
        values.append(arguments.first().toBool());
    return values;
}

} // namespace

class TestX11DisplayServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compositorComingAndGoingIsReported_data()
    {
        QTest::addColumn<bool>("disconnects");
        QTest::newRow("owner window destroyed") << false;
        QTest::newRow("manager's connection closed") << true;
    }
    // Nothing is asked after the first check: the change arrives by itself.
    void compositorComingAndGoingIsReported()
    {
        QFETCH(bool, disconnects);
        X11DisplayServer display;
        QSignalSpy changes(&display, &DisplayServer::compositorRunningChanged);
        QVERIFY(!display.compositorRunning());

        StandInCompositor compositor;
        compositor.start(true);
        QTRY_COMPARE(reported(changes), QList<bool>{true});
        compositor.stop(disconnects);
        QTRY_COMPARE(reported(changes), (QList<bool>{true, false}));
        QVERIFY(!display.compositorRunning());
        QCOMPARE(changes.size(), 2);
    }

    // A manager that takes the selection without announcing it is found by the next check,
    // and its end is then watched like any other.
    void unannouncedCompositorIsFoundWhenAsked()
    {
        X11DisplayServer display;
        QSignalSpy changes(&display, &DisplayServer::compositorRunningChanged);
        StandInCompositor compositor;
        compositor.start(false);
        QVERIFY(display.compositorRunning());
        QCOMPARE(reported(changes), QList<bool>{true});
        compositor.stop(false);
        QTRY_COMPARE(reported(changes), (QList<bool>{true, false}));
    }

    void grabsAScreenByItsFrame()
    {
        X11DisplayServer display;
        QScreen *primary = QGuiApplication::primaryScreen();
        const QRectF frame = QtScreenProvider::toGlobal(QRectF(primary->geometry()));
        const QPixmap picture = display.grabScreen(frame);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.deviceIndependentSize().toSize(), primary->geometry().size());
        QVERIFY(display.grabScreen(frame.translated(frame.width(), 0)).isNull());
    }
};

QTEST_MAIN(TestX11DisplayServer)
#include "tst_x11_display_server.moc"
