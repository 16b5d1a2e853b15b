/*
 * Converts between 0xAARRGGBB pixels and PNG, in memory and on disk. Writing runs from a surface
 * through EncodePng, which lays out RGBA rows, compresses them and frames the chunks, to
 * WriteFileSafely. Reading runs from PBuffer::ReadFile to DecodePng, which first walks and checks
 * every chunk up to IEND, then inflates the joined IDAT data in one go, and last undoes the row
 * filters from top to bottom, since a row may depend on the one above.
 */
#include "framework/PngFile.h"

#include "framework/PBuffer.h"
#include "framework/PDrawSurface.h"
#include "framework/SafeFileWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Also keeps the raw buffers within zlib's 32-bit counts: the largest is (16384 x 4 + 1) x 16384 =
// 1073758208 bytes.
constexpr int32_t kMaxSize = 16384;
constexpr int64_t kMaxFileBytes = int64_t(1) << 30;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

uint32_t GetBigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The length field counts the data alone, while the checksum covers type and data. Both lie side
// by side in out from start on, so one crc32 call over size + 4 bytes does it; for the empty IEND
// that is just the four type bytes.
void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size)
{
    PutBigEndian(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
    PutBigEndian(out, static_cast<uint32_t>(crc));
}

// Returns false so that a caller can give the reason and leave in one statement; error may be
// null.
bool Fail(std::string* error, const char* reason)
{
    if (error) *error = reason;
    return false;
}

// Picks the neighbour nearest to a + b - c, where a is left, b above and c above left. For a = 10,
// b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b wins. Ties must go to a, then b,
// or the decoded bytes differ from what the encoder meant.
int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

} // namespace

std::vector<uint8_t> EncodePng(const uint32_t* pixels, int32_t width, int32_t height)
{
    std::vector<uint8_t> out;
    if (pixels == nullptr || width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) return out;

    // Each row: filter byte 0 (none), then R, G, B, A per pixel.
    const size_t rowBytes = size_t(width) * 4 + 1;
    std::vector<uint8_t> raw(rowBytes * size_t(height));
    for (int32_t y = 0; y < height; ++y)
    {
        uint8_t* row = raw.data() + size_t(y) * rowBytes;
        row[0] = 0;
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            uint8_t* q = row + 1 + size_t(x) * 4;
            // PNG stores the bytes in the order R, G, B, A: 0x80112233 becomes 11 22 33 80.
            q[0] = uint8_t(p >> 16);
            q[1] = uint8_t(p >> 8);
            q[2] = uint8_t(p);
            q[3] = uint8_t(p >> 24);
        }
    }
    // Starts as the worst-case size for the buffer; compress2 replaces it with the real one, so
    // the IDAT chunk takes packedSize and not packed.size().
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return out;

    out.assign(kSignature.begin(), kSignature.end());
    std::vector<uint8_t> header;
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, standard filters, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "IDAT", packed.data(), packedSize);
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

bool WritePngFile(const char* path, const PDrawSurface& surface)
{
    if (path == nullptr || surface.Pixels() == nullptr) return false;
    const std::vector<uint8_t> bytes = EncodePng(surface.Pixels(), surface.Width(), surface.Height());
    // An empty result, as for a surface beyond the size limit, stops here before an existing file
    // is touched.
    return !bytes.empty() && WriteFileSafely(path, bytes.data(), bytes.size()) == 0;
}

bool DecodePng(std::span<const uint8_t> bytes, PngImage* out, std::string* error)
{
    if (out == nullptr) return Fail(error, "no output");
    *out = PngImage();
    if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
        return Fail(error, "not a PNG file");

    size_t pos = kSignature.size();
    int32_t width = 0, height = 0, channels = 0;
    bool haveHeader = false, haveEnd = false;
    std::vector<uint8_t> packed;
    while (!haveEnd)
    {
        // 12 bytes are the length, type and checksum of a chunk without data. pos never passes the
        // end, so the unsigned subtraction cannot wrap.
        if (bytes.size() - pos < 12) return Fail(error, "truncated chunk");
        const uint32_t length = GetBigEndian(bytes.data() + pos);
        const uint8_t* type = bytes.data() + pos + 4;
        // Compared by subtraction, as length comes from the file and a sum could overflow. With
        // 100 bytes left, a length up to 88 passes.
        if (length > bytes.size() - pos - 12) return Fail(error, "chunk longer than the file");
        const uint8_t* data = type + 4;
        const uint32_t crc = GetBigEndian(data + length);
        if (crc32(0L, type, length + 4) != crc) return Fail(error, "chunk checksum mismatch");

        if (std::memcmp(type, "IHDR", 4) == 0)
        {
            if (haveHeader || length != 13) return Fail(error, "bad IHDR");
            const uint32_t w = GetBigEndian(data), h = GetBigEndian(data + 4);
            if (w < 1 || h < 1 || w > uint32_t(kMaxSize) || h > uint32_t(kMaxSize))
                return Fail(error, "bad size");
            if (data[8] != 8) return Fail(error, "unsupported bit depth");
            switch (data[9])
            {
            case 0:
                channels = 1;
                break;
            case 2:
                channels = 3;
                break;
            case 4:
                channels = 2;
                break;
            case 6:
                channels = 4;
                break;
            default:
                return Fail(error, "unsupported colour type");
            }
            if (data[10] != 0 || data[11] != 0 || data[12] != 0)
                return Fail(error, "unsupported method or interlace");
            width = int32_t(w);
            height = int32_t(h);
            haveHeader = true;
        }
        else if (std::memcmp(type, "IDAT", 4) == 0)
        {
            if (!haveHeader) return Fail(error, "IDAT before IHDR");
            // The IDAT chunks together form one zlib stream that may be split at any byte, so they
            // are joined before inflating.
            packed.insert(packed.end(), data, data + length);
        }
        else if (std::memcmp(type, "IEND", 4) == 0)
            haveEnd = true;
        else if ((type[0] & 0x20) == 0)
            return Fail(error, "unknown critical chunk");
        pos += size_t(length) + 12;
    }
    if (!haveHeader || packed.empty()) return Fail(error, "no image data");

    const size_t rowBytes = size_t(width) * size_t(channels);
    std::vector<uint8_t> raw((rowBytes + 1) * size_t(height));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return Fail(error, "inflate failed");
    stream.next_in = packed.data();
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = raw.data();
    stream.avail_out = static_cast<uInt>(raw.size());
    const int status = inflate(&stream, Z_FINISH);
    // A full output buffer is what counts. Z_BUF_ERROR can mean that the stream holds more than
    // the image needs, and the surplus is ignored; a stream that ends early leaves avail_out above
    // 0 and fails.
    const bool complete =
        stream.avail_out == 0 && (status == Z_STREAM_END || status == Z_BUF_ERROR || status == Z_OK);
    inflateEnd(&stream);
    if (!complete) return Fail(error, "image data too short or corrupt");

    // Undo the row filters in place, then widen to 0xAARRGGBB.
    const size_t bpp = size_t(channels);
    // Zeros stand in for the row above the first one.
    std::vector<uint8_t> previous(rowBytes, 0);
    out->width = width;
    out->height = height;
    out->pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
    {
        uint8_t* row = raw.data() + size_t(y) * (rowBytes + 1);
        const uint8_t filter = row[0];
        uint8_t* cur = row + 1;
        for (size_t i = 0; i < rowBytes; ++i)
        {
            // The same channel of the pixel to the left, already unfiltered because the row is
            // decoded in place. For RGB, byte 4 looks back to byte 1; the first bpp bytes have no
            // left pixel and use 0.
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = previous[i];
            const int c = i >= bpp ? previous[i - bpp] : 0;
            switch (filter)
            {
            case 0:
                break;
            case 1:
                cur[i] = uint8_t(cur[i] + a);
                break;
            case 2:
                cur[i] = uint8_t(cur[i] + b);
                break;
            case 3:
                // The sum is taken in int: a = 200 and b = 101 give 150, where a byte would have
                // wrapped first. Only the final addition wraps modulo 256, as the filters require.
                cur[i] = uint8_t(cur[i] + (a + b) / 2);
                break;
            case 4:
                cur[i] = uint8_t(cur[i] + Paeth(a, b, c));
                break;
            default:
                *out = PngImage();
                // Rows above may already be converted, so the image is emptied before failing.
                return Fail(error, "unknown row filter");
            }
        }
        // Must follow the whole row's unfiltering: the next row predicts from decoded bytes, not
        // filtered ones.
        std::copy(cur, cur + rowBytes, previous.begin());
        for (int32_t x = 0; x < width; ++x)
        {
            const uint8_t* q = cur + size_t(x) * bpp;
            uint32_t r, g, b, alpha = 255;
            if (channels <= 2)
            {
                r = g = b = q[0];
                if (channels == 2) alpha = q[1];
            }
            else
            {
                r = q[0];
                g = q[1];
                b = q[2];
                if (channels == 4) alpha = q[3];
            }
            out->pixels[size_t(y) * size_t(width) + size_t(x)] = alpha << 24 | r << 16 | g << 8 | b;
        }
    }
    return true;
}

bool ReadPngFile(const char* path, PngImage* out, std::string* error)
{
    // Cleared first, so that a failure to read leaves no earlier image behind.
    if (out) *out = PngImage();
    if (path == nullptr) return Fail(error, "no path");
    // Through ReadFile: only a regular file, and never more than the cap, so a pipe or a device cannot hang
    // or exhaust the reader.
    PBuffer file;
    const int32_t read = file.ReadFile(path, false, kMaxFileBytes);
    if (read == file_read::kTooLarge) return Fail(error, "file too large");
    if (read == file_read::kNotRegularFile) return Fail(error, "not a regular file");
    if (read != 0) return Fail(error, "cannot open file");
    const std::vector<uint8_t> bytes(file.Data(), file.Data() + file.Capacity());
    return DecodePng(bytes, out, error);
}
