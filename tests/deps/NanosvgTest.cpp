/*
 * Parses a 16x16 SVG whose left half is a red rectangle, then rasterises it to RGBA and probes one
 * pixel on each side of the edge.
 */
#include <gtest/gtest.h>

#include <nanosvg.h>
#include <nanosvgrast.h>

#include <cstdint>
#include <string>
#include <vector>

TEST(NanosvgDependency, ParsesAndRasterisesAnSvg)
{
    // nsvgParse edits its input in place.
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                      R"(<rect x="0" y="0" width="8" height="16" fill="#ff0000"/></svg>)";
    NSVGimage* image = nsvgParse(svg.data(), "px", 96.0f);
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->width, 16.0f);
    EXPECT_FLOAT_EQ(image->height, 16.0f);
    ASSERT_NE(image->shapes, nullptr);
    // Red is the lowest byte in this order; the mask drops the alpha byte.
    EXPECT_EQ(image->shapes->fill.color & 0xFFFFFFu, 0x0000FFu); // ABGR

    NSVGrasterizer* rasterizer = nsvgCreateRasterizer();
    ASSERT_NE(rasterizer, nullptr);
    std::vector<uint8_t> rgba(16 * 16 * 4);
    nsvgRasterize(rasterizer, image, 0, 0, 1.0f, rgba.data(), 16, 16, 16 * 4);
    // Row 8, column 2 lies inside the 8-pixel-wide rectangle; column 13 below lies outside and
    // must stay transparent.
    const uint8_t* left = &rgba[(8 * 16 + 2) * 4];
    const uint8_t* right = &rgba[(8 * 16 + 13) * 4];
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(right[3], 0);

    nsvgDeleteRasterizer(rasterizer);
    nsvgDelete(image);
}
