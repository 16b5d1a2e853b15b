/*
 * Checks how chord settings keep one list registration per code, and how their values travel
 * through a 32-byte block. Flatten writes eight 32-bit words, tag and version first; Unflatten
 * checks those two, then fills the fields and returns 0, or returns -1 and leaves the fields
 * alone. Each test builds its own settings object, so the tests share no state and can run in any
 * order.
 */
#include "editor/chords/UIChordSettings.h"

#include "framework/PBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

PBuffer Flattened(const UIChordSettings& settings)
{
    PBuffer out;
    settings.Flatten(&out);
    return out;
}

// Copies the bytes because the offset need not be aligned for an int32_t. Nothing checks the
// range, so the caller must make sure that offset + 4 fits in the buffer.
int32_t IntAt(const PBuffer& buffer, int offset)
{
    int32_t value = 0;
    std::memcpy(&value, buffer.Data() + offset, 4);
    return value;
}

TEST(UIChordSettings, RegistryKeepsOneRegistrationPerCodeAndUnregistersEveryOneOfIt)
{
    UIChordSettings settings;
    TList<UIChordButton*> first, second, third;
    settings.RegisterButtonList(chord_list_code::kQuick, &first);
    settings.RegisterButtonList(chord_list_code::kSlash, &third);
    settings.RegisterButtonList(chord_list_code::kQuick, &second);
    ASSERT_EQ(settings.CountRegistrations(), 2);
    EXPECT_EQ(settings.RegistrationAt(0)->code, chord_list_code::kQuick);
    // The second kQuick registration replaces the list in place: it stays at index 0 although
    // kSlash was registered in between.
    EXPECT_EQ(settings.RegistrationAt(0)->list, &second);

    settings.UnregisterButtonList(0x6E6F6E65, &first); // never registered: nothing happens
    EXPECT_EQ(settings.CountRegistrations(), 2);
    // The list given is not consulted: the code alone decides.
    settings.UnregisterButtonList(chord_list_code::kQuick, &first);
    ASSERT_EQ(settings.CountRegistrations(), 1);
    EXPECT_EQ(settings.RegistrationAt(0)->code, chord_list_code::kSlash);
}

TEST(UIChordSettings, FlattenWritesTheTaggedBlockThroughTheExternalStorage)
{
    UIChordSettings settings;
    int32_t externalMode = 4;
    settings.colorModeRef = &externalMode;
    settings.colorMode = 1; // shadowed by the external value
    const PBuffer block = Flattened(settings);
    ASSERT_EQ(block.Length(), 32);
    // Word 2 is 4, from externalMode, not the 1 held in colorMode. The 9 is the default
    // previewOptions.
    const int32_t expected[8] = {0x43685374, 1, 4, 9, 1, 0, 1, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(IntAt(block, 4 * i), expected[i]) << "offset " << 4 * i;
    EXPECT_EQ(std::memcmp(block.Data(), "tShC", 4), 0) << "the tag is stored little-endian";
}

TEST(UIChordSettings, UnflattenRefusesForeignBlocksAndZeroesWhatAShortBlockLacks)
{
    struct row
    {
        const char* what;
        int bytes; // how much of the written block is read
        uint32_t tag;
        int32_t version;
        int32_t result;
        int32_t colorMode;
        int32_t previewOptions;
    };
    // Twelve bytes hold tag, version and colour mode, so previewOptions reads as 0. Four bytes
    // hold no version, which refuses the block. Refused rows expect the defaults 2 and 9.
    const row rows[] = {
        {"a whole block", 32, 0x43685374, 1, 0, 5, 0x8005},
        {"ending after the colour mode", 12, 0x43685374, 1, 0, 5, 0},
        {"ending right after the tag", 4, 0x43685374, 1, -1, 2, 9},
        {"a foreign tag", 32, 0x58585858, 1, -1, 2, 9},
        {"another version", 32, 0x43685374, 2, -1, 2, 9},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        PBuffer written;
        written.AddUInt32(r.tag);
        written.AddInt32(r.version);
        for (int32_t value : {5, 0x8005, 0, 1, 0, 1})
            written.AddInt32(value);
        PBuffer reading = PBuffer::Borrow(written.Data(), r.bytes);
        UIChordSettings settings;
        EXPECT_EQ(settings.Unflatten(&reading), r.result);
        EXPECT_EQ(settings.colorMode, r.colorMode);
        EXPECT_EQ(settings.previewOptions, r.previewOptions);
        if (r.result == 0 && r.bytes < 32)
        {
            EXPECT_EQ(settings.allowNameEntry, 0);
            EXPECT_EQ(settings.addNewAtEnd, 0);
            EXPECT_EQ(settings.midiInEnabled, 0);
        }
    }
}

TEST(UIChordSettings, AFlattenedBlockReadsBackIntoEqualValues)
{
    UIChordSettings source;
    // 3 and 0x8006 differ from the defaults 2 and 9, so an Unflatten that stored nothing would
    // fail the comparison below.
    source.colorMode = 3;
    source.previewOptions = 0x8006;
    source.allowNameEntry = 0;
    source.selectNextForMidiIn = 1;
    source.addNewAtEnd = 0;
    source.midiInEnabled = 1;
    PBuffer block = Flattened(source);
    PBuffer reading = PBuffer::Borrow(block.Data(), block.Length());
    UIChordSettings copy;
    ASSERT_EQ(copy.Unflatten(&reading), 0);
    // The temporary buffer lives until the full expression ends, so its Data() stays valid during
    // memcmp.
    EXPECT_EQ(std::memcmp(Flattened(copy).Data(), block.Data(), 32), 0);
}

} // namespace
