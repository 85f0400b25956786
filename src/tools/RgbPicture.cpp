/*
 * Encodes the picture's 0xffRRGGBB pixels as an 8-bit RGB PNG with no alpha. Each row becomes one
 * filter byte plus three colour bytes, the whole buffer is deflated in one zlib call, and the
 * result is wrapped in IHDR, IDAT and IEND chunks behind the PNG signature. The bytes then go to a
 * newly created file, which is unlinked again if any write or the close fails.
 */
#include "RgbPicture.h"

#include <QFile>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Most significant byte first, as PNG stores every number: 0x0000010a appends 00 01 0a after a
// leading 00.
void appendBigEndian(std::vector<unsigned char> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void appendChunk(std::vector<unsigned char> &out, const char type[4], const unsigned char *data,
                 size_t length)
{
    appendBigEndian(out, uint32_t(length));
    // The CRC covers the chunk type and data but not the length, so it starts counting here.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    appendBigEndian(out, uint32_t(crc));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes `data` to a new file at `path`; every write and the close are checked, and a
// file that could not be written whole is removed again.
bool writeNewFile(const QString &path, const std::vector<unsigned char> &data, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL fails on anything already at the path, and O_NOFOLLOW refuses a symbolic link there.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = u"cannot create \"%1\": %2"_s.arg(path, systemError(errno));
        return false;
    }
    const unsigned char *at = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        // A write interrupted by a signal before writing anything is simply retried.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            error = u"cannot write \"%1\": %2"_s.arg(path, systemError(written < 0 ? errno : ENOSPC));
            ::close(fd);
            ::unlink(name.constData());
            return false;
        }
        // Partial writes advance through the buffer until every byte is out.
        at += written;
        left -= size_t(written);
    }
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0) {
        error = u"cannot write \"%1\": %2"_s.arg(path, systemError(errno));
        ::unlink(name.constData());
        return false;
    }
    return true;
}

} // namespace

RgbPicture::RgbPicture(QSize size)
{
    try {
        // The product is taken in size_t so that large sizes cannot overflow int. The size is kept
        // only after allocation succeeds, so a failed picture stays null.
        m_pixels.assign(size_t(size.width()) * size_t(size.height()), 0xff000000u);
        m_size = size;
    } catch (const std::bad_alloc &) {
        m_pixels.clear();
    }
}

bool RgbPicture::writePng(const QString &path, QString &error) const
{
    const int width = m_size.width();
    const int height = m_size.height();
    // Each row: filter type 0 (none), then red, green, blue.
    std::vector<unsigned char> raw;
    std::vector<unsigned char> packed;
    try {
        // Each row needs one filter byte plus three bytes per pixel; for example, 100 x 2 pixels
        // needs 2 * (1 + 300) = 602 bytes.
        raw.resize(size_t(height) * (1 + size_t(width) * 3));
        // compressBound gives the worst-case deflated size, so compress2 always has room for its
        // output.
        packed.resize(compressBound(uLong(raw.size())));
    } catch (const std::bad_alloc &) {
        error = u"not enough memory to encode the picture"_s;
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
    // Level 1 is zlib's fastest. On success, packedLength shrinks to the bytes actually produced.
    if (compress2(packed.data(), &packedLength, raw.data(), uLong(raw.size()), 1) != Z_OK) {
        error = u"cannot compress the picture"_s;
        return false;
    }

    std::vector<unsigned char> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    appendBigEndian(header, uint32_t(width));
    appendBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter choice, no interlace
    appendChunk(file, "IHDR", header.data(), header.size());
    appendChunk(file, "IDAT", packed.data(), packedLength);
    appendChunk(file, "IEND", nullptr, 0);

    return writeNewFile(path, file, error);
}
