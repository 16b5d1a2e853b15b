/*
 * Checks the PNG reader and writer with reference files, surfaces written and read back, and
 * streams broken in known ways. Pixels are compared as 32-bit words with alpha in the top byte,
 * then red, green and blue. Reference files are found through VQ_SOURCE_DIR, and written files go
 * to a scratch folder.
 */
#include "framework/PngFile.h"
#include "framework/PDrawSurface.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

std::string Reference(const char* name)
{
    // Without the variable the path starts at ".", so the test then has to run from the source
    // root.
    const char* root = std::getenv("VQ_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/data/png/" + name;
}

} // namespace

TEST(PngFile, ReadsReferenceFilesOfEveryFilterAndColourType)
{
    // Made by tests/data/png/make_reference.py from the format description.
    PngImage image;
    std::string error;
    ASSERT_TRUE(ReadPngFile(Reference("rgba_filters.png").c_str(), &image, &error)) << error;
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 5);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 3; ++x)
        {
            // Pixel (2, 4) gives r = 220, g = 132, b = 296 & 0xFF = 40 and a = 135, so its word is
            // 0x87DC8428.
            const uint32_t r = (10 * x + 50 * y) & 0xFF, g = (200 - 20 * x - 7 * y) & 0xFF;
            const uint32_t b = (x * y * 37) & 0xFF, a = (255 - 30 * y) & 0xFF;
            EXPECT_EQ(image.At(int32_t(x), int32_t(y)), a << 24 | r << 16 | g << 8 | b) << x << "," << y;
        }

    ASSERT_TRUE(ReadPngFile(Reference("rgb.png").c_str(), &image, &error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF090807}));
    ASSERT_TRUE(ReadPngFile(Reference("grey_alpha.png").c_str(), &image, &error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF111111, 0x80222222, 0x00333333, 0x01444444}));
}

TEST(PngFile, WrittenSurfacesReadBackExactly)
{
    PDrawSurface s;
    ASSERT_TRUE(s.InitFromRect({0, 0, 17, 9}));
    // The sum wraps as unsigned: i = 152 gives 0x9931CA60 + 0x80000000 = 0x1931CA60. Alpha varies
    // too, so losing it would show.
    for (int i = 0; i < 17 * 9; ++i)
        s.Pixels()[i] = uint32_t(i) * 0x01020304u + 0x10000000u * uint32_t(i % 16);
    ScratchFolder folder;
    const std::string path = folder / "out.png";
    ASSERT_TRUE(WritePngFile(path.c_str(), s));
    PngImage image;
    std::string error;
    ASSERT_TRUE(ReadPngFile(path.c_str(), &image, &error)) << error;
    ASSERT_EQ(image.width, 17);
    ASSERT_EQ(image.height, 9);
    // Reads the surface as 153 consecutive words, which relies on rows without padding.
    EXPECT_EQ(image.pixels, std::vector<uint32_t>(s.Pixels(), s.Pixels() + 17 * 9));

    PDrawSurface empty;
    EXPECT_FALSE(WritePngFile(path.c_str(), empty));
    EXPECT_TRUE(EncodePng(nullptr, 2, 2).empty());
    EXPECT_FALSE(WritePngFile((folder / "missing/out.png").c_str(), s));
}

TEST(PngFile, RejectsBrokenFiles)
{
    const uint32_t pixels[4] = {0xFF000000, 0xFFFFFFFF, 0x80808080, 0};
    const std::vector<uint8_t> good = EncodePng(pixels, 2, 2);
    PngImage image;
    ASSERT_TRUE(DecodePng(good, &image));

    struct Case
    {
        const char* label;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"truncated in the image data", std::vector<uint8_t>(good.begin(), good.end() - 20)},
        {"wrong signature",
         [&]
         {
             auto b = good;
             b[1] = 'Q';
             return b;
         }()},
        {"checksum mismatch",
         [&]
         {
             auto b = good;
             // Byte 20 is the first byte of the height in IHDR (signature 8, length 4, type 4,
             // width 4), so the stored CRC no longer fits.
             b[20] ^= 1;
             return b;
         }()},
        {"chunk length past the end",
         [&]
         {
             auto b = good;
             // IHDR ends before byte 33 (8 + 4 + 4 + 13 + 4), so this is the top byte of the next
             // chunk's big-endian length.
             b[33] = 0x7F;
             return b;
         }()},
        {"no IEND", std::vector<uint8_t>(good.begin(), good.end() - 12)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string error;
        EXPECT_FALSE(DecodePng(c.bytes, &image, &error));
        EXPECT_FALSE(error.empty());
        // In the first case the image still holds the picture decoded above, so a refusal has to
        // clear it.
        EXPECT_TRUE(image.pixels.empty());
    }
    std::string error;
    EXPECT_FALSE(ReadPngFile("/nonexistent/file.png", &image, &error));
}
