/*
 * Exercises how an Instrument copies its settings, follows its channel and port bindings, and
 * holds references to sound fonts. Most font tests create a FakeRoster, which installs itself as
 * the global roster, then copy a preset built by SoundFontPreset through CopyFrom and read the
 * roster's counts, log and selections. The roster has to be declared before the instruments that
 * take fonts, so that it is destroyed after them and still counts the references they give back.
 */
#include "library/Instrument.h"

#include "tests/library/InstrumentTestSupport.h"

#include <gtest/gtest.h>

namespace
{

constexpr const char* kFont = "/fonts/Piano.sf2";

// Only the fields are filled in, so the preset holds no font reference itself; the font is loaded
// when another Instrument copies from it.
Instrument SoundFontPreset(const char* file = kFont, int32_t program = 5, int32_t bank = 0)
{
    Instrument preset;
    preset.name.SetTo("Grand");
    preset.kind = InstrumentKind::kSoundFont;
    preset.file.SetTo(file);
    preset.fileName.SetTo("Piano.sf2");
    preset.program = program;
    preset.bankMSB = bank;
    return preset;
}

} // namespace

TEST(Instrument, NewPresetHasTheDefaultsAndReadsTheSharedBindings)
{
    const Instrument preset;
    EXPECT_EQ(preset.pluginInstance, 0u);
    EXPECT_TRUE(preset.name.IsEmpty());
    EXPECT_EQ(preset.record, nullptr);
    EXPECT_EQ(preset.function, 0);
    EXPECT_EQ(preset.program, -1);
    EXPECT_EQ(preset.bankMSB, -1);
    EXPECT_EQ(preset.bankLSB, -1);
    EXPECT_EQ(preset.kind, InstrumentKind::kMIDI);
    EXPECT_EQ(preset.fontId, -1);
    EXPECT_FALSE(preset.bankGiven);
    EXPECT_EQ(preset.Channel(), 0);
    EXPECT_EQ(preset.Port(), -1);
}

TEST(Instrument, CopyFromKeepsTheTracksBindings)
{
    FakeRoster roster;
    // Bindings are pointers to these locals, so both have to outlive the target.
    int32_t trackChannel = 9, trackPort = 2;
    Instrument target;
    target.BindChannel(&trackChannel);
    target.BindPort(&trackPort);

    Instrument source;
    source.name.SetTo("Bass");
    source.program = 33;
    source.bankMSB = 1;
    source.bankLSB = 2;
    source.bankGiven = true;
    source.function = instrument_function::kBass;
    target.CopyFrom(&source);

    EXPECT_EQ(target.name, "Bass");
    EXPECT_EQ(target.program, 33);
    EXPECT_EQ(target.bankMSB, 1);
    EXPECT_EQ(target.bankLSB, 2);
    EXPECT_TRUE(target.bankGiven);
    EXPECT_EQ(target.function, instrument_function::kBass);
    // Changed after the copy on purpose: reading 4 instead of 9 shows that the target still reads
    // through its own pointer. With the source's unbound channel it would give 0.
    trackChannel = 4;
    EXPECT_EQ(target.Channel(), 4);
    EXPECT_EQ(target.Port(), 2);
    EXPECT_TRUE(roster.log.empty()) << "a MIDI preset takes no font";
}

TEST(Instrument, CopyFromNullEmptiesOnlyNameAndFileName)
{
    Instrument preset = SoundFontPreset();
    // A null source is no full reset: the path and the program survive it.
    preset.CopyFrom(nullptr);
    EXPECT_TRUE(preset.name.IsEmpty());
    EXPECT_TRUE(preset.fileName.IsEmpty());
    EXPECT_EQ(preset.file, kFont);
    EXPECT_EQ(preset.program, 5);
}

TEST(Instrument, SoundFontPresetPlaysOnTheFixedChannelOfEachPreviewTarget)
{
    // The first seven rows fit channel = -(target + 61376), so -61439 gives 63 and -61433 gives
    // 57. The neighbours -61440 and -61432 fall back to channel 0.
    const struct
    {
        // 64 bits wide because 0xFFFF1001 and -61439 share the same low 32 bits; a narrower field
        // would merge two rows that expect different channels.
        int64_t target;
        int32_t channel;
    } cases[] = {
        {-61439, 63},
        {-61438, 62},
        {-61437, 61},
        {-61436, 60},
        {-61435, 59},
        {-61434, 58},
        {-61433, 57},
        // 0xFFFF1001 read as an unsigned 32-bit value is not a preview code.
        {0xFFFF1001LL, 0},
        {-61440, 0},
        {-61432, 0},
        {0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        FakeRoster roster;
        const Instrument source = SoundFontPreset(kFont, 7, 128);
        Instrument player;
        player.CopyFrom(&source, c.target);
        EXPECT_EQ(player.Channel(), c.channel);
        ASSERT_EQ(roster.selections.size(), 1u);
        // The roster has to be told the preview channel itself, so the channel must be settled
        // before the program is selected.
        EXPECT_EQ(roster.selections[0], (FakeRoster::Selection{player.fontId, 7, 128, c.channel}));
        // Ids start at 3, so the 0 that operator[] inserts for a path never loaded cannot pass for
        // a real font.
        EXPECT_EQ(player.fontId, roster.ids[kFont]);
    }
}

TEST(Instrument, CopyingOntoAPresetOfTheSameFontKeepsTheFontLoaded)
{
    FakeRoster roster;
    const Instrument source = SoundFontPreset();
    Instrument track;
    track.CopyFrom(&source);
    const int32_t font = track.fontId;
    ASSERT_EQ(roster.References(font), 1);

    // The count goes 1, 2, 1. Releasing first would take it through 0 and unload a font that is
    // needed again at once.
    track.CopyFrom(&source);
    EXPECT_EQ(roster.unloadedFonts, 0) << "acquire comes before release";
    EXPECT_EQ(roster.References(font), 1);
    EXPECT_EQ(track.fontId, font);
}

TEST(Instrument, FontReferencesAreReleasedOnceEach)
{
    FakeRoster roster;
    const Instrument source = SoundFontPreset();
    // Kept outside the block so the count can still be looked up when its holders are gone.
    int32_t font = -1;
    {
        Instrument track;
        track.CopyFrom(&source);
        font = track.fontId;
        Instrument copy(track); // each copy holds a reference of its own
        Instrument assigned;
        assigned = track;
        EXPECT_EQ(copy.fontId, font);
        EXPECT_EQ(assigned.fontId, font);
        // One each for track, copy and assigned; the source never loaded the font and adds none.
        EXPECT_EQ(roster.References(font), 3);
        assigned = copy; // the same font: taken before the old reference goes
        EXPECT_EQ(roster.References(font), 3);
        EXPECT_EQ(roster.unloadedFonts, 0);
    }
    // Three destructors bring the count from 3 to 0, yet the font is unloaded just once.
    EXPECT_EQ(roster.References(font), 0);
    EXPECT_EQ(roster.unloadedFonts, 1);

    // A copy outlives the preset it was made from and keeps the font loaded until it goes itself.
    {
        Instrument copy;
        {
            Instrument track;
            track.CopyFrom(&source);
            font = track.fontId;
            copy = track;
        }
        // The inner preset's destructor took the count from 2 to 1; the one unload counted so far
        // is from the block above.
        EXPECT_EQ(roster.References(font), 1);
        EXPECT_EQ(roster.unloadedFonts, 1);
    }
    EXPECT_EQ(roster.unloadedFonts, 2);

    // Copying a MIDI preset over a sound-font preset gives its font back.
    Instrument track;
    track.CopyFrom(&source);
    const Instrument midi;
    track.CopyFrom(&midi);
    EXPECT_EQ(track.fontId, -1);
    EXPECT_EQ(roster.unloadedFonts, 3);
}

TEST(Instrument, FontThatDoesNotLoadIsTriedTwiceAndSelectsNothing)
{
    FakeRoster roster;
    // The roster tests only whether the path is a key; the number stored with it is not read.
    roster.failing[kFont] = 1;
    const Instrument source = SoundFontPreset();
    Instrument track;
    track.CopyFrom(&source);
    EXPECT_EQ(track.fontId, -1);
    // Comparing the whole log also proves that no reference was added or released for the font
    // that failed.
    EXPECT_EQ(roster.log,
              (std::vector<std::string>{std::string("load ") + kFont, std::string("load ") + kFont}));
    EXPECT_TRUE(roster.selections.empty());
}

TEST(Instrument, NoProgramIsSelectedForAChannelOf255OrMore)
{
    FakeRoster roster;
    const int32_t noChannel = 255;
    const Instrument source = SoundFontPreset();
    Instrument track;
    // Bound before the copy, because CopyFrom is what would select the program on the channel.
    track.BindChannel(&noChannel);
    track.CopyFrom(&source);
    // The limit stops only the selection; the font is still loaded and held.
    EXPECT_GE(track.fontId, 0);
    EXPECT_TRUE(roster.selections.empty());
}

TEST(Instrument, WithoutARosterNoFontIsHeld)
{
    const Instrument source = SoundFontPreset();
    Instrument track;
    // With no FakeRoster alive there is nothing to load from, but the path is copied all the same.
    track.CopyFrom(&source);
    EXPECT_EQ(track.fontId, -1);
    EXPECT_EQ(track.file, kFont);
}

TEST(Instrument, PluginPresetCopiedToAPlayerPlaysOnTheDefaultChannel)
{
    // Plug-in kinds switch to the default channel for targets -61440 to -61185, both ends
    // included; -61441 and -61184 lie just outside. The MIDI row shows that the target alone is
    // not enough.
    const struct
    {
        int32_t kind;
        int64_t target;
        bool defaultChannel;
    } cases[] = {
        {InstrumentKind::kVSTInstrument, -61440, true},  {InstrumentKind::kVST3Instrument, -61185, true},
        {InstrumentKind::kVSTInstrument, -61439, true},  {InstrumentKind::kVSTInstrument, -61184, false},
        {InstrumentKind::kVSTInstrument, -61441, false}, {InstrumentKind::kMIDI, -61440, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.target);
        const int32_t trackChannel = 11;
        Instrument source;
        source.kind = c.kind;
        Instrument player;
        // Bound to 11 so that a kept binding (11) and the default one (0) give different channels.
        player.BindChannel(&trackChannel);
        player.CopyFrom(&source, c.target);
        EXPECT_EQ(player.IsChannelBoundToDefault(), c.defaultChannel);
        EXPECT_EQ(player.Channel(), c.defaultChannel ? 0 : 11);
    }
}
