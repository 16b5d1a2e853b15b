// The pictures a twin comparison keeps, as the test runner's retry of a failed case finds them: the failed
// try's pictures stay where its failure names them, and a step that compares alike afterwards leaves no
// difference picture beside its own equal pair.
#include "tests/standalone/WindowTwins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

XwdImage PicturesTestSolid(int32_t width, int32_t height, uint32_t colour)
{
    XwdImage picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * size_t(height), colour);
    return picture;
}

std::string PicturesTestBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(WindowTwinsPictures, AFailedComparisonKeepsItsPicturesThroughAnAlikeOneOfTheSameStep)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const XwdImage drawn = PicturesTestSolid(6, 4, 0xFF202020);
    XwdImage real = drawn;
    real.pixels[9] = 0xFF3060C0;

    const std::string failed =
        window_twins::KeepComparedPictures(folder.Path(), "00-step", real, drawn, false);
    ASSERT_FALSE(failed.empty());
    const std::string failedReal =
        failed.substr(0, failed.size() - std::string("difference.png").size()) + "real.png";
    const std::string realBytes = PicturesTestBytes(failedReal);
    ASSERT_FALSE(realBytes.empty()) << failedReal;
    EXPECT_TRUE(std::filesystem::exists(folder / "00-step-difference.png"));

    // The retry: the same step alike.
    EXPECT_TRUE(window_twins::KeepComparedPictures(folder.Path(), "00-step", drawn, drawn, true).empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "00-step-difference.png"))
        << "a difference picture beside an alike pair belongs to another try";
    EXPECT_TRUE(std::filesystem::exists(folder / "00-step-real.png"));
    EXPECT_TRUE(std::filesystem::exists(failed));
    EXPECT_EQ(PicturesTestBytes(failedReal), realBytes) << "the failed try's real picture was overwritten";
    EXPECT_NE(PicturesTestBytes(folder / "00-step-real.png"), realBytes);
}
