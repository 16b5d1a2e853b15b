#include "playback/KeptFontFile.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

// The copy path is the font's own while it names the file that was loaded, and the kept file's (which reads
// what was loaded) once the file is gone or another file took its name; a file that did not open is read by
// its path as it is.
TEST(KeptFontFile, CopiesReadTheFileAsItWasLoaded)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder / "Font.sf2";
    WriteTextFile(path, "as loaded");

    KeptFontFile kept(path);
    ASSERT_TRUE(kept.IsKept());
    EXPECT_EQ(kept.CopyPath(), path);

    const std::string other = folder / "Other.sf2";
    WriteTextFile(other, "another font");
    std::filesystem::rename(other, path);
    EXPECT_NE(kept.CopyPath(), path);
    EXPECT_EQ(ReadAll(kept.CopyPath()), "as loaded");

    std::filesystem::remove(path);
    EXPECT_EQ(ReadAll(kept.CopyPath()), "as loaded");

    // Moved, the descriptor goes with it; a file that never opened keeps its path.
    KeptFontFile moved = std::move(kept);
    EXPECT_FALSE(kept.IsKept());
    EXPECT_EQ(ReadAll(moved.CopyPath()), "as loaded");
    const KeptFontFile missing(folder / "Missing.sf2");
    EXPECT_FALSE(missing.IsKept());
    EXPECT_EQ(missing.CopyPath(), folder / "Missing.sf2");
}
