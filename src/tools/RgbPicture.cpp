#include "RgbPicture.h"

#include <QFile>

#include <zlib.h>

#include <new>

namespace {

void appendBigEndian(std::vector<unsigned char> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void appendChunk(std::vector<unsigned char> &out, const char type[4], const unsigned char *data, size_t length)
{
    appendBigEndian(out, uint32_t(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    appendBigEndian(out, uint32_t(crc));
}

} // namespace

RgbPicture::RgbPicture(QSize size)
{
    try {
        m_pixels.assign(size_t(size.width()) * size_t(size.height()), 0xff000000u);
        m_size = size;
    } catch (const std::bad_alloc &) {
        m_pixels.clear();
    }
}

bool RgbPicture::writePng(const QString &path) const
{
    const int width = m_size.width();
    const int height = m_size.height();
    // Each row: filter type 0 (none), then red, green, blue.
    std::vector<unsigned char> raw;
    std::vector<unsigned char> packed;
    try {
        raw.resize(size_t(height) * (1 + size_t(width) * 3));
        packed.resize(compressBound(uLong(raw.size())));
    } catch (const std::bad_alloc &) {
        return false;
    }
    unsigned char *at = raw.data();
    for (int y = 0; y < height; ++y) {
        *at++ = 0;
        const uint32_t *row = m_pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            *at++ = static_cast<unsigned char>(row[x] >> 16);
            *at++ = static_cast<unsigned char>(row[x] >> 8);
            *at++ = static_cast<unsigned char>(row[x]);
        }
    }
    uLongf packedLength = uLongf(packed.size());
    if (compress2(packed.data(), &packedLength, raw.data(), uLong(raw.size()), 1) != Z_OK)
        return false;

    std::vector<unsigned char> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    appendBigEndian(header, uint32_t(width));
    appendBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter choice, no interlace
    appendChunk(file, "IHDR", header.data(), header.size());
    appendChunk(file, "IDAT", packed.data(), packedLength);
    appendChunk(file, "IEND", nullptr, 0);

    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && out.write(reinterpret_cast<const char *>(file.data()), qint64(file.size())) == qint64(file.size());
}
