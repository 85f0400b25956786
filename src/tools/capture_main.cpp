// quorvane-capture: grabs one rectangle of the X screen into a PNG file.
//
//   quorvane-capture -x -R<x>,<y>,<w>,<h> [-S<scale>] [-w] <path>
//
// The rectangle is in capture coordinates: origin at the top-left corner of the primary
// screen, y down, whole points (negative where a screen lies left of or above the
// primary one). -S gives the device pixels per point of a desktop the application scales
// (QT_SCALE_FACTOR, Xft.dpi), 1 when absent; each monitor then keeps its top-left corner
// and the points inside it are that many pixels wide, as Qt lays scaled screens out. The
// PNG holds the device pixels. Parts of the rectangle outside the X screen come out black;
// a rectangle beyond the X coordinate space, or a picture larger than the X screen, is
// refused. The file is made new with mode 0600: an existing file or link at the path is
// never written through.
// -w: once connected and ready, wait for a line on standard input before grabbing, so that
// the caller can start the helper ahead of the moment of the picture; input that ends
// without the line calls the capture off (exit status 3, no file).
// Exit status 0 means the PNG is written; otherwise a message goes to stderr.
#include "RgbPicture.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

enum ExitCode { ok = 0, captureFailed = 1, usage = 2, calledOff = 3 };

struct Request {
    QRect rect;
    double scale = 1;
    QString path;
    bool waitsForGo = false;
};

// Desktops are scaled by factors between a half and a few; a scale beyond 16 either way is
// a typo, not a desktop. The bound keeps every point-to-pixel product finite and within
// int for any 16-bit coordinate, where a scale such as 1e-300 would make infinite sizes.
constexpr double minimumScale = 1.0 / 16;
constexpr double maximumScale = 16;
// X screen coordinates are 16-bit: no screen lies beyond them, and within them every sum
// the helper makes stays far from the limits of int.
constexpr int coordinateMin = -32768;
constexpr int coordinateMax = 32767;

template<typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template<typename T> Reply<T> reply(T *raw)
{
    return Reply<T>(raw, &std::free);
}

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "quorvane-capture: %s\n", message.toLocal8Bit().constData());
    return code;
}

std::optional<QRect> parseRect(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    for (int i = 0; i < 2; ++i) {
        if (values[i] < coordinateMin || values[i] > coordinateMax)
            return std::nullopt;
    }
    for (int i = 2; i < 4; ++i) {
        if (values[i] <= 0 || values[i] > coordinateMax)
            return std::nullopt;
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<Request> parseArguments(int argc, char **argv, QString &error)
{
    std::optional<QRect> rect;
    double scale = 1;
    QString path;
    bool waitsForGo = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"-x") {
            continue; // no capture sound: there is none to silence
        } else if (arg == u"-w") {
            waitsForGo = true;
        } else if (arg.startsWith(u"-R")) {
            rect = parseRect(arg.mid(2));
            if (!rect) {
                error =
                    u"invalid rectangle \"%1\" (expected -R<x>,<y>,<width>,<height>: integers from %2 to %3, "
                    "positive sizes)"_s.arg(arg)
                        .arg(coordinateMin)
                        .arg(coordinateMax);
                return std::nullopt;
            }
        } else if (arg.startsWith(u"-S")) {
            bool ok = false;
            scale = arg.mid(2).toDouble(&ok);
            // Written so that nan fails too.
            if (!ok || !(scale >= minimumScale && scale <= maximumScale)) {
                error =
                    u"invalid scale \"%1\" (expected -S<device pixels per point> from %2 to %3, e.g. -S2)"_s
                        .arg(arg)
                        .arg(minimumScale)
                        .arg(maximumScale);
                return std::nullopt;
            }
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            error = u"unknown option \"%1\""_s.arg(arg);
            return std::nullopt;
        } else if (path.isEmpty()) {
            path = arg;
        } else {
            error = u"more than one output path given"_s;
            return std::nullopt;
        }
    }
    if (!rect || path.isEmpty()) {
        error = u"usage: quorvane-capture -x -R<x>,<y>,<width>,<height> [-S<scale>] [-w] <file.png>"_s;
        return std::nullopt;
    }
    return Request{*rect, scale, path, waitsForGo};
}

xcb_screen_t *screenOf(xcb_connection_t *c, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == number)
            return it.data;
    }
    return nullptr;
}

struct Monitor {
    QRect geometry; // on the root window, in pixels
    bool primary = false;
};

// The monitors on the root window, read as Qt reads its screens: RandR 1.5 monitors, else
// the CRTCs of the connected outputs. Empty without RandR.
std::vector<Monitor> monitors(xcb_connection_t *c, xcb_window_t root)
{
    std::vector<Monitor> found;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present)
        return found;
    auto version = reply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version)
        return found;

    if (version->major_version > 1 || version->minor_version >= 5) {
        auto list = reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
        if (list) {
            xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(list.get());
            for (; it.rem; xcb_randr_monitor_info_next(&it))
                found.push_back(
                    {QRect(it.data->x, it.data->y, it.data->width, it.data->height), bool(it.data->primary)});
            if (!found.empty())
                return found;
        }
    }

    xcb_randr_output_t primaryOutput = XCB_NONE;
    if (auto primary =
            reply(xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr)))
        primaryOutput = primary->output;
    auto resources = reply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources)
        return found;
    const xcb_randr_output_t *outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        auto info = reply(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], XCB_CURRENT_TIME), nullptr));
        if (!info || info->crtc == XCB_NONE || info->connection != XCB_RANDR_CONNECTION_CONNECTED)
            continue;
        auto crtc = reply(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, info->crtc, XCB_CURRENT_TIME), nullptr));
        if (!crtc || crtc->width == 0 || crtc->height == 0)
            continue;
        found.push_back({QRect(crtc->x, crtc->y, crtc->width, crtc->height), outputs[i] == primaryOutput});
    }
    return found;
}

// The primary monitor, chosen as Qt chooses its primary screen: the one marked primary,
// else the first one.
const Monitor *primaryMonitor(const std::vector<Monitor> &list)
{
    for (const Monitor &m : list) {
        if (m.primary)
            return &m;
    }
    return list.empty() ? nullptr : &list.front();
}

// The rectangle in root window pixels. On a scaled desktop a monitor keeps its top-left
// corner and the points inside it are `scale` pixels wide; the rectangle is scaled about
// the corner of the monitor that holds its centre (else the first it overlaps, else the
// primary one), and grows to whole pixels.
QRect onRootWindow(const QRect &capture, double scale, const std::vector<Monitor> &list)
{
    const Monitor *primary = primaryMonitor(list);
    const QPoint primaryOrigin = primary ? primary->geometry.topLeft() : QPoint();
    const QRectF logical = QRectF(capture).translated(primaryOrigin);
    if (scale == 1)
        return logical.toRect();
    auto logicalGeometry = [scale](const Monitor &m) {
        return QRectF(m.geometry.topLeft(), QSizeF(m.geometry.size()) / scale);
    };
    const Monitor *holder = nullptr;
    for (const Monitor &m : list) {
        if (logicalGeometry(m).contains(logical.center())) {
            holder = &m;
            break;
        }
    }
    for (auto it = list.begin(); !holder && it != list.end(); ++it) {
        if (logicalGeometry(*it).intersects(logical))
            holder = &*it;
    }
    if (!holder)
        holder = primary;
    const QPointF origin = holder ? QPointF(holder->geometry.topLeft()) : QPointF();
    const QPointF topLeft = origin + (logical.topLeft() - origin) * scale;
    const QPointF bottomRight = origin + (logical.bottomRight() - origin) * scale;
    const int left = int(std::floor(topLeft.x() + 1e-9)), top = int(std::floor(topLeft.y() + 1e-9));
    const int right = int(std::ceil(bottomRight.x() - 1e-9)), bottom = int(std::ceil(bottomRight.y() - 1e-9));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

struct PixelLayout {
    int bitsPerPixel = 0;
    bool msbFirst = false;
    uint32_t red = 0, green = 0, blue = 0;
};

std::optional<PixelLayout> pixelLayout(xcb_connection_t *c, xcb_screen_t *screen)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    PixelLayout layout;
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup);
    for (; formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth)
            layout.bitsPerPixel = formats.data->bits_per_pixel;
    }
    xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen);
    for (; depths.rem; xcb_depth_next(&depths)) {
        xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data);
        for (; visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                layout.red = visuals.data->red_mask;
                layout.green = visuals.data->green_mask;
                layout.blue = visuals.data->blue_mask;
            }
        }
    }
    if ((layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32) || !layout.red
        || !layout.green || !layout.blue)
        return std::nullopt;
    return layout;
}

int channel(uint32_t pixel, uint32_t mask)
{
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    return int(((pixel & mask) >> shift) * 255 / max);
}

// Copies the part of the root window given in root coordinates into image at offset.
bool copyFromRoot(xcb_connection_t *c, xcb_window_t root, const PixelLayout &layout, const QRect &area,
                  RgbPicture &image, const QPoint &offset, QString &error)
{
    const int bytesPerPixel = layout.bitsPerPixel / 8;
    // Replies stay well under what any server allows.
    const int rowsPerChunk = std::max(1, (8 << 20) / std::max(1, area.width() * 4));
    for (int y0 = 0; y0 < area.height(); y0 += rowsPerChunk) {
        const int rows = std::min(rowsPerChunk, area.height() - y0);
        xcb_generic_error_t *xerror = nullptr;
        auto img = reply(xcb_get_image_reply(c,
                                             xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                                           int16_t(area.x()), int16_t(area.y() + y0),
                                                           uint16_t(area.width()), uint16_t(rows), ~0u),
                                             &xerror));
        if (!img) {
            error =
                u"the X server refused to read the screen (error %1)"_s.arg(xerror ? xerror->error_code : 0);
            std::free(xerror);
            return false;
        }
        const uint8_t *data = xcb_get_image_data(img.get());
        const int length = xcb_get_image_data_length(img.get());
        const int stride = rows > 0 ? length / rows : 0;
        if (stride < area.width() * bytesPerPixel) {
            error = u"the X server sent a short image"_s;
            return false;
        }
        for (int row = 0; row < rows; ++row) {
            const uint8_t *src = data + size_t(row) * stride;
            uint32_t *dst = image.scanLine(offset.y() + y0 + row) + offset.x();
            for (int x = 0; x < area.width(); ++x, src += bytesPerPixel) {
                uint32_t pixel = 0;
                for (int b = 0; b < bytesPerPixel; ++b) {
                    const int index = layout.msbFirst ? b : bytesPerPixel - 1 - b;
                    pixel = (pixel << 8) | src[index];
                }
                dst[x] = opaqueRgb(channel(pixel, layout.red), channel(pixel, layout.green),
                                   channel(pixel, layout.blue));
            }
        }
    }
    return true;
}

// Whether a whole line arrives on standard input before it ends.
bool lineArrives()
{
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c == '\n')
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QString error;
    const std::optional<Request> request = parseArguments(argc, argv, error);
    if (!request)
        return fail(usage, error);

    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return fail(captureFailed, u"cannot connect to the X server (is DISPLAY set?)"_s);
    }
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(c, &xcb_disconnect);
    xcb_screen_t *screen = screenOf(c, screenNumber);
    if (!screen)
        return fail(captureFailed, u"the X server has no screen %1"_s.arg(screenNumber));
    const std::optional<PixelLayout> layout = pixelLayout(c, screen);
    if (!layout)
        return fail(captureFailed, u"unsupported screen pixel format (depth %1)"_s.arg(screen->root_depth));

    const QRect onRoot = onRootWindow(request->rect, request->scale, monitors(c, screen->root));
    // A selection spanning a whole scaled screen may grow by rounding to whole pixels;
    // anything larger than the screen is no selection of it.
    const int slack = int(std::ceil(request->scale)) + 2;
    if (onRoot.width() > screen->width_in_pixels + slack
        || onRoot.height() > screen->height_in_pixels + slack)
        return fail(usage,
                    u"a %1 x %2 picture is larger than the screen (%3 x %4)"_s.arg(onRoot.width())
                        .arg(onRoot.height())
                        .arg(screen->width_in_pixels)
                        .arg(screen->height_in_pixels));
    RgbPicture image(onRoot.size());
    if (image.isNull())
        return fail(captureFailed,
                    u"not enough memory for a %1 x %2 image"_s.arg(onRoot.width()).arg(onRoot.height()));
    if (request->waitsForGo && !lineArrives())
        return fail(calledOff, u"the capture was called off"_s);

    const QRect visible = onRoot.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (!visible.isEmpty()
        && !copyFromRoot(c, screen->root, *layout, visible, image, visible.topLeft() - onRoot.topLeft(),
                         error))
        return fail(captureFailed, error);

    if (!image.writePng(request->path, error))
        return fail(captureFailed, error);
    return ok;
}
