// Resident memory of the real application at rest and after its first translation.
//
//   tests/support/run-test.sh x11 build/bench/bench_app_memory [idle seconds]
//
// Starts the `quorvane` binary built beside this program on the X server (with its own
// settings file saying first-run setup is done and a loopback local engine), waits for
// it to settle and reads its VmRSS; waits the idle time (200 s unless given: a few idle
// minutes let the recognition engines go) and reads it again; then presses the shortcut
// (Ctrl+Alt+2), drags over a picture of text, waits until the recognised text reaches the
// local engine and the result has been shown, and reads VmRSS and VmHWM again from
// /proc/PID/status.
#include "support/LocalEngineStub.h"
#include "support/PictureWindow.h"
#include "support/TextFixtures.h"
#include "support/X11TestClient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        settle(20);
    }
    return true;
}

// xdotool, with this process handling its events meanwhile: the picture must repaint
// as soon as the selection overlay above it closes, or the capture finds it blank.
bool xdotoolWhileRunning(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    if (!process.waitForStarted(10000))
        return false;
    while (process.state() != QProcess::NotRunning)
        settle(5);
    return process.exitCode() == 0;
}

// "VmRSS" or "VmHWM" of a process, in kB.
long statusField(qint64 pid, const char *field)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Whether a window as large as the screen is mapped: the selection overlay is open.
bool fullScreenWindowShown()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    bool shown = false;
    if (auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !shown; ++i) {
            auto *attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            auto *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            shown = attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && geometry->width == screen->width_in_pixels && geometry->height == screen->height_in_pixels;
            std::free(attributes);
            std::free(geometry);
        }
        std::free(tree);
    }
    xcb_disconnect(c);
    return shown;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    if (QGuiApplication::platformName() != u"xcb") {
        out << u"needs an X server (run under Xvfb)"_s << Qt::endl;
        return 1;
    }

    LocalEngineStub engine;
    engine.setModels({u"qwen2.5:1.5b"_s});

    // The application reads its settings from XDG_CONFIG_HOME, private to this run.
    const QString configDir = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::home().filePath(u".config"_s));
    QDir().mkpath(configDir + u"/Quorvane"_s);
    QFile settings(configDir + u"/Quorvane/Quorvane.conf"_s);
    if (!settings.open(QIODevice::WriteOnly)
        || settings.write("[General]\nhasCompletedFirstRun=true\n") < 0) {
        out << u"cannot write the settings file"_s << Qt::endl;
        return 1;
    }
    settings.close();

    TextFixtures::Style style;
    style.pixelSize = 20;
    PictureWindow picture(TextFixtures::render(
        {u"网络连接已断开，请稍后重试"_s, u"Your changes have been saved."_s}, style, QSize(600, 200)));
    picture.move(100, 100);
    picture.show();
    settle(300);

    QProcess quorvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"OLLAMA_HOST"_s, QString::fromLatin1(engine.hostSetting()));
    environment.insert(u"QUORVANE_CAPTURE_HELPER"_s, QStringLiteral(QUORVANE_CAPTURE_BINARY));
    quorvane.setProcessEnvironment(environment);
    quorvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quorvane.setStandardOutputFile(QProcess::nullDevice());
    quorvane.start(QStringLiteral(QUORVANE_APP_BINARY), {});
    if (!quorvane.waitForStarted(10000)) {
        out << u"cannot start "_s << QStringLiteral(QUORVANE_APP_BINARY) << Qt::endl;
        return 1;
    }
    const qint64 pid = quorvane.processId();
    settle(3000);
    // With no tray the application opens its launch guide at start, over the picture;
    // the picture goes back on top so that the drag selects its text.
    picture.raise();
    settle(200);
    const long idleRss = statusField(pid, "VmRSS:");
    const int idleSeconds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 200;
    settle(idleSeconds * 1000);
    const long restedRss = statusField(pid, "VmRSS:");

    // The shortcut works once the application has grabbed it.
    const bool opened = waitFor(
        [] {
            xdotoolWhileRunning({u"key"_s, defaultShortcutKeys});
            return waitFor(fullScreenWindowShown, 1000);
        },
        20000);
    if (!opened) {
        out << u"the selection overlay never opened"_s << Qt::endl;
        quorvane.kill();
        return 1;
    }
    settle(200);
    xdotoolWhileRunning({u"mousemove"_s, u"110"_s, u"105"_s, u"mousedown"_s, u"1"_s, u"mousemove"_s, u"400"_s,
                         u"200"_s, u"mousemove"_s, u"690"_s, u"290"_s});
    settle(50);
    QElapsedTimer sinceMouseUp;
    sinceMouseUp.start();
    xdotoolWhileRunning({u"mouseup"_s, u"1"_s});
    if (!waitFor([&engine] { return !engine.requests(u"/api/chat"_s).isEmpty(); }, 30000)) {
        out << u"no translation was asked for"_s << Qt::endl;
        quorvane.kill();
        return 1;
    }
    const qint64 toRequest = sinceMouseUp.elapsed();
    settle(1500); // the reply arrives and the overlay shows it
    const long rss = statusField(pid, "VmRSS:");
    const long peak = statusField(pid, "VmHWM:");

    out << u"recognised text sent for translation: "_s
        << engine.requests(u"/api/chat"_s).first().userMessage().simplified() << Qt::endl;
    out << u"mouse-up to translation request (outside view): "_s << toRequest << u" ms"_s << Qt::endl;
    out << u"resident memory after start-up:           "_s << idleRss / 1024.0 << u" MB"_s << Qt::endl;
    out << u"resident memory after "_s << idleSeconds << u" s idle:        "_s << restedRss / 1024.0
        << u" MB"_s << Qt::endl;
    out << u"resident memory after the first translation: "_s << rss / 1024.0 << u" MB (peak "_s
        << peak / 1024.0 << u" MB)"_s << Qt::endl;

    quorvane.terminate();
    if (!quorvane.waitForFinished(5000))
        quorvane.kill();
    return 0;
}
