// The import page's persisted settings, recent files and track table, kept by the "midiimporter" context.
#include "fileio/MidiImportSettings.h"
#include "framework/Context.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using midi_event_builder::TrackBytes;

// Keeps the order of Recents(), so comparing the result with a literal list checks the order of
// the entries as well as which paths are there.
std::vector<std::string> Paths(const MidiImportSettings& settings)
{
    std::vector<std::string> paths;
    for (const MidiImportRecent& recent : settings.Recents())
        paths.emplace_back(recent.path.String());
    return paths;
}

TEST(MidiImportSettings, SettingsAndThePathLiveInTheParentsState)
{
    Context editor(nullptr, "editor");
    {
        auto* settings = new MidiImportSettings(&editor);
        MidiImportContext& import = settings->Import();
        // The defaults are read before anything is written. The two options changed below move
        // away from theirs, 4 to 8 and 0 to 2, so the values read later cannot be mistaken for
        // defaults.
        EXPECT_EQ(import.trimSilence, 0);
        EXPECT_EQ(import.autoDetectPhrases, 1);
        EXPECT_EQ(import.linesPerPart, 4);
        EXPECT_EQ(import.barsPerLine, 4);
        EXPECT_EQ(import.useInstrument, 3);
        EXPECT_EQ(import.channel10Option, 0);
        import.barsPerLine = 8;
        import.channel10Option = 2;
        import.midipath = "/music/Tune.mid";
        settings->Reset(); // the path outlives a reset
        editor.ReleaseChildren();
    }
    // Read from the parent after its children were released, so the values have to come from the
    // editor's own state and not from the settings object.
    PMessage stored;
    ASSERT_EQ(editor.EffectiveState()->FindMessage("midiimporter", &stored), 0);
    EXPECT_EQ(stored.GetInt32("bars_per_line"), 8);
    EXPECT_STREQ(stored.GetString("midipath"), "/music/Tune.mid");

    // A second object under the same parent stands for opening the page again. It gets no values
    // from the test and has to find 8, 2 and the path in the editor's state.
    auto* again = new MidiImportSettings(&editor);
    EXPECT_EQ(again->Import().barsPerLine, 8);
    EXPECT_EQ(again->Import().channel10Option, 2);
    EXPECT_EQ(again->Import().midipath.View(), "/music/Tune.mid");
    editor.ReleaseChildren();
}

TEST(MidiImportSettings, RecentFilesKeepOneEntryPerPathNewestLast)
{
    Context editor(nullptr, "editor");
    auto* settings = new MidiImportSettings(&editor);
    settings->AddRecent("/music/a.mid", 3);
    settings->AddRecent("/music/b.mid", 1);
    settings->AddRecent("/music/a.mid", 3);
    // "/music/a.mid" was added first and again last. The repeat moves it behind "/music/b.mid"
    // instead of making a third entry.
    EXPECT_EQ(Paths(*settings), (std::vector<std::string>{"/music/b.mid", "/music/a.mid"}));
    const std::vector<MidiImportRecent> recents = settings->Recents();
    EXPECT_EQ(recents[0].info2.View(), "1 track");
    EXPECT_EQ(recents[1].info2.View(), "3 tracks");
    EXPECT_EQ(recents[1].info.View(), "a.mid");
    EXPECT_EQ(recents[1].info3.View(), "in /music");
    EXPECT_GT(recents[1].date, 0);

    // With b.mid and a.mid already listed, eleven new paths make 13. The limit of 10 drops the
    // three oldest, b.mid, a.mid and /f/0.mid, which leaves /f/1.mid to /f/10.mid.
    for (int i = 0; i < 11; ++i)
        settings->AddRecent(("/f/" + std::to_string(i) + ".mid").c_str(), 1);
    const std::vector<std::string> paths = Paths(*settings);
    ASSERT_EQ(paths.size(), 10u) << "at most the editor's number of recent files";
    EXPECT_EQ(paths.front(), "/f/1.mid") << "the oldest went";
    EXPECT_EQ(paths.back(), "/f/10.mid");

    settings->RemoveRecent("/f/5.mid");
    EXPECT_EQ(Paths(*settings).size(), 9u);
    editor.ReleaseChildren();
}

TEST(MidiImportSettings, TheTrackTableFollowsTheRecords)
{
    Context editor(nullptr, "editor");
    auto* settings = new MidiImportSettings(&editor);
    const std::vector<MidiImportTrackRow> empty = settings->TrackRows();
    // An empty import still gives one row, a placeholder carrying the message, so a row count of 1
    // does not mean that one track was loaded.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].name.View(), "No tracks found");

    TrackBytes lead;
    lead.Meta(0, 3, {'L', 'e', 'a', 'd'});
    // 0xC1 is a program change on the second MIDI channel, counted from zero in the status byte.
    // The table shows channel "2" but the program number as stored, 25.
    lead.events.push_back({0, {0xC1, 25}});
    lead.Note(0, 256, 60, 1);
    TrackBytes untitled;
    // This track has neither a name event nor a program change, which leads to "<no title>" and
    // the two "-" cells below.
    untitled.Note(0, 256, 62, 3);
    TrackBytes drums;
    // 0xC9 addresses channel 10, the General MIDI drum channel. The program number 0 is still
    // shown, but no instrument name is looked up for it.
    drums.events.push_back({0, {0xC9, 0}});
    drums.Note(0, 64, 36, 9);
    const std::vector<uint8_t> file = SMFImage(1, 256, {lead.Build(), untitled.Build(), drums.Build()});
    PString result, warnings;
    settings->Import().LoadMIDIBytes(result, file.data(), file.size(), "/music/Band.mid", warnings);
    ASSERT_EQ(result.View(), "");
    settings->Import().data.Finish();

    std::vector<MidiImportTrackRow> rows = settings->TrackRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].channel.View(), "2");
    EXPECT_EQ(rows[0].name.View(), "Lead");
    EXPECT_EQ(rows[0].program.View(), "25");
    EXPECT_EQ(rows[0].programName.View(), "Steel Guitar");
    EXPECT_EQ(rows[1].name.View(), "<no title>");
    EXPECT_EQ(rows[1].program.View(), "-");
    EXPECT_EQ(rows[1].programName.View(), "-");
    EXPECT_EQ(rows[2].program.View(), "0");
    EXPECT_EQ(rows[2].programName.View(), "-") << "no instrument name on the drum channel";
    EXPECT_EQ(rows[0].convertHelp.View(), "Convert track to chord or scale relative form.");

    // CONVERT cycles "Chord+", "Scale+", "No"; an unticked IMPORT greys the row and its controls.
    const int start = settings->Import().data.records[0]->convert;
    // Indexed by the record's convert value. Starting from 1, the three clicks give "Scale+", "No"
    // and "Chord+".
    const char* labels[] = {"No", "Chord+", "Scale+"};
    for (int click = 1; click <= 3; ++click)
    {
        settings->CycleConvert(0);
        rows = settings->TrackRows();
        EXPECT_EQ(rows[0].convertLabel.View(), labels[(start + click) % 3]) << click;
    }
    // Three clicks are a full cycle, so the row is back at its starting value and the colour can
    // be chosen by start.
    EXPECT_EQ(rows[0].convertColour, (start == 0 ? 0u : start == 1 ? 0xff4cd900u : 0xff4fb5ffu));
    settings->ToggleImport(1);
    rows = settings->TrackRows();
    EXPECT_FALSE(rows[1].imported);
    EXPECT_FALSE(rows[1].controlsEnabled);
    EXPECT_EQ(rows[1].textColour, 0xffe8e8e8u);
    // Row 0 was not toggled and keeps colour 0, so the grey belongs to the unticked row alone.
    EXPECT_EQ(rows[0].textColour, 0u);

    settings->Reset();
    EXPECT_EQ(settings->TrackRows()[0].name.View(), "No tracks found");
    EXPECT_EQ(settings->Import().fileInfo.View(), "File: not loaded");
    editor.ReleaseChildren();
}

TEST(MidiImportSettings, ChordOptionsToggleTheirBitsAndSetTheLevel)
{
    struct Case
    {
        int32_t options;
        int32_t item;
        int32_t after;
    };
    // The two lowest bits hold the level and bit 2 the smaller sections. 13 is 8 + 4 + 1: item 0
    // clears the 4 and gives 9. Items 3 to 6 replace the level with item - 3, so 13 with item 6
    // becomes 12 + 3 = 15.
    const Case cases[] = {
        {13, 0, 9},  // "Allow smaller than bar sections" off
        {9, 0, 13},  // and on again
        {13, 1, 5},  // "Allow 5th chords" (bit 3)
        {13, 2, 29}, // the 5th-chord conversion (bit 4)
        {13, 6, 15}, // "Ignore most negligible notes": level 3
        {15, 6, 15}, // chosen again while marked: stays 3
        {15, 3, 12}, // "Treat all notes as chord notes": level 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(MidiImportSettings::ChooseChordOption(c.options, c.item), c.after)
            << c.options << "/" << c.item;
    // 12 has level 0, which marks item 3. 13 has level 1, which marks item 4 and leaves item 3
    // unmarked.
    EXPECT_TRUE(MidiImportSettings::ChordOptionMarked(12, 3));
    EXPECT_FALSE(MidiImportSettings::ChordOptionMarked(13, 3));
    EXPECT_TRUE(MidiImportSettings::ChordOptionMarked(13, 4));
    EXPECT_STREQ(MidiImportSettings::ChordOptionLabel(6), "Ignore most negligible notes");
}

} // namespace
