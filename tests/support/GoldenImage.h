#pragma once

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PngFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The font manager measures the row and text heights once and keeps them for the rest of the process (as
// the program does). An editor started by an earlier test of the same process applies its preferences'
// font size for the screen first, so the pictures of a later test would depend on which tests ran before
// it: every program that compares pictures has them measured with the program's faces at the default size
// before its first test.
class GoldenFontHeights : public ::testing::Environment
{
public:
    void SetUp() override
    {
        PFontManager* fonts = PFontManager::Get();
        // The program's own faces, as the program and the window fixtures load them before they draw.
        fonts->LoadEmbeddedFonts();
        fonts->GetLineHeight();
        fonts->GetFontHeight();
    }
};
inline ::testing::Environment* const kGoldenFontHeights =
    ::testing::AddGlobalTestEnvironment(new GoldenFontHeights);

// Pixel-exact comparison of a surface with <source tree>/<folder>/<name>.png; when the environment variable
// `updateVariable` is "1" the picture is written there instead.
inline ::testing::AssertionResult MatchesPictureFile(const PDrawSurface& surface, const std::string& folder,
                                                     const std::string& name, const char* updateVariable)
{
    // ctest names the source tree; a test binary started by hand finds it from this header's place.
    const char* env = std::getenv("VQ_SOURCE_DIR");
    const std::string root =
        env != nullptr && *env != '\0'
            ? std::string(env)
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
    const std::string path = root + "/" + folder + "/" + name + ".png";

    const char* update = std::getenv(updateVariable);
    if (update != nullptr && std::string(update) == "1")
    {
        if (!WritePngFile(path.c_str(), surface))
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }

    PngImage golden;
    std::string error;
    if (!ReadPngFile(path.c_str(), &golden, &error))
        return ::testing::AssertionFailure()
               << "cannot read " << path << ": " << error << " (" << updateVariable << "=1 makes it)";
    const std::string actual = name + ".actual.png";
    if (golden.width != surface.Width() || golden.height != surface.Height())
    {
        WritePngFile(actual.c_str(), surface);
        return ::testing::AssertionFailure()
               << name << ": golden is " << golden.width << " x " << golden.height << ", drawn "
               << surface.Width() << " x " << surface.Height() << "; actual picture in " << actual;
    }
    int differing = 0;
    int firstX = -1, firstY = -1;
    for (int32_t y = 0; y < surface.Height(); ++y)
        for (int32_t x = 0; x < surface.Width(); ++x)
            if (surface.PixelAt(x, y) != golden.At(x, y) && differing++ == 0)
            {
                firstX = x;
                firstY = y;
            }
    if (differing == 0) return ::testing::AssertionSuccess();
    WritePngFile(actual.c_str(), surface);
    char detail[160];
    std::snprintf(detail, sizeof detail, "%d pixels differ; first at (%d, %d): drawn %08X, golden %08X",
                  differing, firstX, firstY, surface.PixelAt(firstX, firstY), golden.At(firstX, firstY));
    return ::testing::AssertionFailure() << name << ": " << detail << "; actual picture in " << actual;
}

// Pixel-exact comparison of a surface with tests/data/golden/<name>.png.
//
// After a deliberate change to what is drawn, regenerate the images with
//     VQ_UPDATE_GOLDEN=1 ctest --test-dir <build> -R <suite>
// (or run the test binary with VQ_UPDATE_GOLDEN=1 and VQ_SOURCE_DIR=<repo>), look at the new images, and
// commit them with the change. On a mismatch the actual picture is written next to the build's working
// folder as <name>.actual.png.
inline ::testing::AssertionResult MatchesGolden(const PDrawSurface& surface, const std::string& name)
{
    return MatchesPictureFile(surface, "tests/data/golden", name, "VQ_UPDATE_GOLDEN");
}
