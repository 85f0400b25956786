#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

// The helper's picture: opaque 0xffRRGGBB pixels, written out as a PNG file of its own
// making. It depends on nothing beyond Qt Core and zlib, so that the helper, started once
// per selection, does not load the whole graphics stack before it can grab the screen.
class RgbPicture
{
public:
    // Black; null when the memory cannot be had.
    explicit RgbPicture(QSize size);

    bool isNull() const { return m_pixels.empty(); }
    QSize size() const { return m_size; }
    uint32_t *scanLine(int y) { return m_pixels.data() + size_t(y) * size_t(m_size.width()); }

    // Fast compression: the file lives only until the text is read. The file is made new
    // (mode 0600): one already at `path`, or a link there, is never written through. On a
    // failure `error` says why and no file is left behind.
    bool writePng(const QString &path, QString &error) const;

private:
    QSize m_size;
    std::vector<uint32_t> m_pixels;
};

inline uint32_t opaqueRgb(int red, int green, int blue)
{
    return 0xff000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}
