#include "editor/FileInfoElement.h"

#include "fileio/FileInfoText.h"
#include "ui/toolkit/UIString.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace
{

void WriteLE(std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A canonical 16-bit mono WAV of 100 silent frames.
void WriteSilentWav(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    WriteLE(out, 36 + 200, 4);
    out.write("WAVEfmt ", 8);
    WriteLE(out, 16, 4);
    WriteLE(out, 1, 2);
    WriteLE(out, 1, 2);
    WriteLE(out, 22050, 4);
    WriteLE(out, 44100, 4);
    WriteLE(out, 2, 2);
    WriteLE(out, 16, 2);
    out.write("data", 4);
    WriteLE(out, 200, 4);
    for (int i = 0; i < 200; ++i)
        out.put(0);
}

TEST(FileInfoElement, ALabelForFilesWithADescriptionAndNoneOtherwise)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string wav = folder / "take.wav";
    WriteSilentWav(wav);
    std::ofstream(folder / "notes.wav") << "not a sound file";
    std::ofstream(folder / "readme.txt") << "text";

    PString expected;
    ASSERT_TRUE(FileInfoText(wav.c_str(), expected));
    std::unique_ptr<UIString> label(FileInfoElement(wav.c_str()));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->GetText().String(), expected.String());
    EXPECT_NE(std::string(expected.String()).find("22050"), std::string::npos);
    // The description is quieter than the file name above it.
    EXPECT_EQ(label->color >> 24, 0xA0u);

    for (const std::string& path : {folder / "notes.wav", folder / "readme.txt", folder / "missing.wav"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(FileInfoElement(path.c_str()), nullptr);
    }
    EXPECT_EQ(FileInfoElement(nullptr), nullptr);
}

} // namespace
