// The instruments and drum maps an import gives its tracks, against an instrument database of the shipped
// General MIDI files, a piano, a sound font and a "VST Output" group, and the shipped drum maps.
#include "fileio/MIDIImportInstruments.h"
#include "fileio/MIDIFileImport.h"
#include "fileio/MIDITrackImport.h"
#include "library/DrumMapDB.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/NotationPrograms.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/library/InstrumentTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using midi_event_builder::TrackBytes;

// Each test runs against databases built afresh in SetUp, and no test hands them to the import:
// ChooseImportInstrument and GetGMInstrument take no database either, so they find presets through
// shared state. The databases must therefore exist before a conversion starts. Tests then read the
// chosen presets back by name, so a name changed in SetUp has to change in the expectations too.
class MIDIImportInstrumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp, and googletest then skips the test body, so no test
        // runs on a half-filled library.
        ASSERT_TRUE(fScratch.Ok());
        const std::string instruments = fScratch / "Instruments";
        // Neither copy_file nor an ofstream makes a missing parent folder, so this comes before
        // both.
        std::filesystem::create_directories(instruments);
        for (const char* name : {"GeneralMIDI.vqINST", "GeneralMIDIPercussion.vqINST"})
            std::filesystem::copy_file(ShippedData(std::string("Instruments/") + name),
                                       instruments + "/" + name);
        WriteText(instruments + "/VQPiano.sf2.vqINST",
                  "name=\"Piano\"; kind=\"SF2\"; file=\"VQPiano.sf2\"; _program=0; \r\n");
        // Two of the presets share program 0 and differ by bank, so the kit can be told from the
        // piano by its bank MSB of 128 alone. Program 25 matches the guitar in Band(), and a
        // program such as 40 is left without a preset on purpose.
        WriteText(instruments + "/Font.sf2.vqINST",
                  "name=\"Font Piano\"; kind=\"SF2\"; file=\"Font.sf2\"; _program=0; \r\n"
                  "name=\"Font Guitar\"; kind=\"SF2\"; file=\"Font.sf2\"; _program=25; \r\n"
                  "name=\"Font Kit\"; kind=\"SF2\"; file=\"Font.sf2\"; _program=0; _midibankmsb=128; "
                  "_midibanklsb=0; \r\n");
        WriteText(instruments + "/VST Output.vqINST", "name=\"Out\"; kind=\"MIDI\"; \r\n");
        fInstruments = std::make_unique<InstrumentDB>(instruments.c_str());
        // directory_iterator promises no order, so the names the tests expect must hold whichever
        // file is loaded first.
        for (const auto& entry : std::filesystem::directory_iterator(instruments))
            ASSERT_EQ(fInstruments->LoadListFile(instruments.c_str(), entry.path().c_str(), 0), 0);
        fDrumMaps = std::make_unique<DrumMapDB>(ShippedData("DrumMaps").c_str());
    }
    void TearDown() override
    {
        // Both databases go before the fixture's own destructor removes anything, the drum maps
        // first, which is also the reverse of their declaration.
        fDrumMaps.reset();
        fInstruments.reset();
    }

    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next line runs.
    static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    // A guitar (program 25) on channel 2 and a drum record on channel 10.
    static std::unique_ptr<MidiImportContext> Band()
    {
        TrackBytes guitar;
        // 0xC2 is a program change (0xC0) on channel index 2, which is channel 3 when counted from
        // 1. The program byte counts from 0.
        guitar.events.push_back({0, {0xC2, 25}});
        guitar.Note(0, 256, 60, 2);
        TrackBytes drums;
        // Channel index 9 is MIDI channel 10, the drum channel. This record has no program change,
        // so its preset cannot come from one.
        drums.Note(0, 64, 36, 9);
        drums.Note(256, 64, 38, 9);
        // At 256 ticks a quarter the file's ticks equal the model's, so no time is rescaled. The
        // guitar is listed first, which is why the tests take track 0 as melodic and track 1 as
        // percussion.
        const std::vector<uint8_t> file = SMFImage(1, 256, {guitar.Build(), drums.Build()});
        auto import = std::make_unique<MidiImportContext>();
        PString result, warnings;
        import->LoadMIDIBytes(result, file.data(), file.size(), "/music/Band.mid", warnings);
        // An empty result means the file loaded. This is an EXPECT because a fatal ASSERT can only
        // be used in a function returning void.
        EXPECT_EQ(result.View(), "");
        import->data.Finish();
        import->autoDetectPhrases = 0;
        // Clearing the flag does not drop a record: the tests still count two tracks.
        for (auto& record : import->data.records)
            record->convert = 0;
        return import;
    }

    // Members are destroyed in reverse order, so the folder outlives the databases read from it.
    ScratchFolder fScratch;
    std::unique_ptr<InstrumentDB> fInstruments;
    std::unique_ptr<DrumMapDB> fDrumMaps;
};

// One row holds the settings given to the import and the preset names expected on track 0
// (melodic) and track 1 (percussion).
struct InstrumentCase
{
    int32_t useInstrument;
    const char* group;
    // False stands for running as a plug-in. The dropped-file test does not read this column.
    bool standalone;
    const char* melodic;
    const char* percussion;
};

TEST_F(MIDIImportInstrumentsTest, ThePanelsConversionFollowsTheInstrumentChoice)
{
    // The same choice can end differently by host: 2 gives "Out" in the plug-in, but "Steel
    // Guitar" and "Bass Drum 2" in the standalone. With "Font.sf2" chosen, both give the font's
    // own presets.
    const InstrumentCase cases[] = {
        {0, "", false, "Host", "Host"},
        {1, "", false, "Host", "Host"},
        {2, "", false, "Out", "Out"},
        {3, "", false, "Out", "Out"}, // no soundfont to choose: as "General MIDI Program"
        {3, "Font.sf2", false, "Font Guitar", "Font Kit"},
        {0, "", true, "Piano", "Piano"},
        {1, "", true, "No Patch Change", "No Patch Change"},
        {2, "", true, "Steel Guitar", "Bass Drum 2"},
        {3, "Font.sf2", true, "Font Guitar", "Font Kit"},
    };
    for (const InstrumentCase& c : cases)
    {
        // A new import for each row keeps one conversion's state out of the next.
        auto import = Band();
        import->useInstrument = c.useInstrument;
        import->soundFontGroup = c.group;
        import->standaloneInstruments = c.standalone;
        Song* made = nullptr;
        import->ConvertToComposition(false, &made);
        // Ownership is taken before the first ASSERT, so an early return still frees the song.
        std::unique_ptr<Song> song(made);
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->tracks.CountItems(), 2);
        const std::string label =
            std::to_string(c.useInstrument) + (c.standalone ? " standalone" : " plug-in");
        EXPECT_EQ(song->GetTrack(0)->GetInstrument().name.View(), c.melodic) << label;
        EXPECT_EQ(song->GetTrack(1)->GetInstrument().name.View(), c.percussion) << label;
        // The file's program byte is 25 and the track stores 26, in every row, whatever preset was
        // chosen.
        EXPECT_EQ(song->GetTrack(0)->program, 26) << "the GM program counts from 1";
    }
}

TEST_F(MIDIImportInstrumentsTest, ASoundFontWithoutTheProgramGivesItsFirstPreset)
{
    ImportInstrumentRules rules;
    rules.soundFontGroup = "Font.sf2";
    // The font has presets for programs 0 and 25 but none for 40, so the choice stays inside the
    // font and falls to its first entry. A group with no presets at all, as below, leaves the font
    // and ends at "Host".
    EXPECT_EQ(ChooseImportInstrument(rules, 40, false)->name.View(), "Font Piano");
    rules.soundFontGroup = "Missing.sf2";
    EXPECT_EQ(ChooseImportInstrument(rules, 40, false)->name.View(), "Host") << "the database's first";
}

TEST_F(MIDIImportInstrumentsTest, ADroppedFileFollowsTheFixedRules)
{
    // Choice 2 differs from the panel's plug-in result: the guitar gets its General MIDI preset
    // instead of "Out", and the drums get "No Patch Change".
    const InstrumentCase cases[] = {
        {0, "", false, "Host", "Host"},
        {2, "", false, "Steel Guitar", "No Patch Change"},
        {3, "", false, "Steel Guitar", "No Patch Change"},
        {3, "Font.sf2", false, "Font Guitar", "Font Kit"},
    };
    for (const InstrumentCase& c : cases)
    {
        auto import = Band();
        import->useInstrument = c.useInstrument;
        import->soundFontGroup = c.group;
        std::unique_ptr<Song> song(import->CreateSongFromImport(false));
        ASSERT_EQ(song->tracks.CountItems(), 2);
        EXPECT_EQ(song->GetTrack(0)->GetInstrument().name.View(), c.melodic) << c.useInstrument << c.group;
        EXPECT_EQ(song->GetTrack(1)->GetInstrument().name.View(), c.percussion) << c.useInstrument << c.group;
        EXPECT_STREQ(song->GetTrack(1)->drumMap.name, "GeneralMIDI");
        EXPECT_EQ(song->GetTrack(1)->drumMap.shownCount, 47);
    }
}

TEST_F(MIDIImportInstrumentsTest, PercussionTracksGetTheGeneralMIDIMapOrThePanelsChoice)
{
    for (int option : {0, 1, 2})
    {
        auto import = Band();
        EXPECT_STREQ(import->drumMap.name, "GeneralMIDI") << "a new import starts on the General MIDI map";
        import->channel10Option = option;
        Song* made = nullptr;
        import->ConvertToComposition(false, &made);
        std::unique_ptr<Song> song(made);
        EXPECT_TRUE(song->GetTrack(0)->drumMap.entries.empty()) << "melodic tracks have none";
        // The loop takes every track after the first because the option can change how many drum
        // tracks there are: option 1 splits them by pitch.
        for (int i = 1; i < song->tracks.CountItems(); ++i)
        {
            EXPECT_STREQ(song->GetTrack(i)->drumMap.name, "GeneralMIDI") << option;
            // Each drum track carries the whole map, even one that holds a single drum.
            EXPECT_EQ(song->GetTrack(i)->drumMap.entries.size(), 47u) << option;
        }
    }

    auto import = Band();
    drummap kit;
    kit.SetName("Kit");
    // With one entry, the shown count of 1 proves that the panel's map replaced the default
    // instead of being merged into its 47.
    kit.AddEntry("Kick", 36, 1);
    import->drumMap = kit;
    Song* made = nullptr;
    import->ConvertToComposition(false, &made);
    std::unique_ptr<Song> song(made);
    EXPECT_STREQ(song->GetTrack(1)->drumMap.name, "Kit");
    EXPECT_EQ(song->GetTrack(1)->drumMap.shownCount, 1);
}

// A tune abc2midi wrote: a guitar (program 25) on channel 1 over drums on channel 10 (kick, closed hi-hat,
// snare), split by pitch with the standalone's General MIDI instruments.
TEST_F(MIDIImportInstrumentsTest, AFileFromAbc2midiSplitsItsDrumsOnTheGeneralMIDIMap)
{
    ScratchFolder folder;
    std::string why;
    const std::string path = notation_programs::Generate("abc2midi", "Beat.abc", folder, &why);
    // An empty path means the tune could not be generated, so the test is skipped with the reason
    // and does not fail.
    if (path.empty()) GTEST_SKIP() << why;
    MidiImportContext import;
    PString result, warnings;
    import.LoadMIDIFile(result, path.c_str(), warnings);
    ASSERT_EQ(result.View(), "");
    import.data.Finish();
    import.autoDetectPhrases = 0;
    import.channel10Option = 1;
    import.useInstrument = import_instrument::kGeneralMIDI;
    import.standaloneInstruments = true;
    Song* made = nullptr;
    import.ConvertToComposition(false, &made);
    std::unique_ptr<Song> song(made);
    ASSERT_NE(song, nullptr);

    std::vector<int> drumPitches;
    bool guitar = false;
    for (int i = 0; i < song->tracks.CountItems(); ++i)
    {
        Track* track = song->GetTrack(i);
        // Tracks are sorted by type, not channel, so the channel of a drum track remains something
        // to check below.
        if (track->type != Track::kTypePercussion)
        {
            // Channel index 0 is the file's channel 1. One matching track is enough, and other
            // melodic tracks are allowed.
            guitar = guitar || (track->channel == 0 && track->GetInstrument().name.View() == "Steel Guitar");
            continue;
        }
        EXPECT_EQ(track->channel, 9);
        EXPECT_STREQ(track->drumMap.name, "GeneralMIDI");
        EXPECT_EQ(track->drumMap.shownCount, 47);
        EXPECT_EQ(track->GetInstrument().name.View(), "Bass Drum 2") << "the General MIDI kit";
        ASSERT_GT(track->phrases.CountItems(), 0);
        // After the split a track holds one drum, so its first note names it. The ASSERT above
        // guards the access to phrase 0.
        drumPitches.push_back(track->phrases.ItemAt(0)->definition.notes.EventAt(0).note_rendered);
    }
    EXPECT_TRUE(guitar) << "the melody plays the General MIDI program of its file";
    // Sorting by pitch would give 36, 38, 42, so this also checks the order of the tracks.
    EXPECT_EQ(drumPitches, (std::vector<int>{36, 42, 38})) << "one track per drum, in order of first stroke";
}

// The file import's conversion with chords takes its presets from the library: the General MIDI preset of a
// track's program, else the plug-in host's, else the library's default.
TEST_F(MIDIImportInstrumentsTest, ConversionWithChordsTakesTheLibrarysPresets)
{
    TrackBytes guitar;
    guitar.events.push_back({0, {0xC0, 25}});
    TrackBytes plain;
    // At 96 ticks a quarter, 384 ticks are four quarters. Each pass strikes a C major triad on
    // channel index 0 over one held C on index 1.
    for (int bar = 0; bar < 2; ++bar)
    {
        for (int key : {60, 64, 67})
            guitar.Note(static_cast<uint32_t>(bar * 384), 384, key, 0);
        plain.Note(static_cast<uint32_t>(bar * 384), 384, 48, 1);
    }
    const std::vector<uint8_t> file = SMFImage(1, 96, {guitar.Build(), plain.Build()});
    MIDIFileImport import;
    import.LoadBytes(file.data(), file.size());
    import.AnalyseTracks();
    std::unique_ptr<Song> song(import.ConvertWithChords(0, false));
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->GetTrackCount(), 2);
    // The expected name is looked up, not spelled out, so the check follows the shipped General
    // MIDI file.
    const Instrument* general = GetGMInstrument(25);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(song->GetTrack(0)->instrument.name.View(), general->name.View());
    // The instrument keeps the program as the file counts it, from 0, unlike the track's own
    // program field, which the panel's conversion sets to 26 for the same byte.
    EXPECT_EQ(song->GetTrack(0)->instrument.program, 25);
    // A track without a program change finds no program: the plug-in host's preset, which the library has.
    ASSERT_NE(fInstruments->FindInstrumentNext(InstrumentDB::kHostSourceFile, 0), nullptr);
    EXPECT_EQ(song->GetTrack(1)->instrument.name.View(), "Host");
}
// A sound-font track of the panel's conversion gets its preset on its synthesiser channel at once.
TEST_F(MIDIImportInstrumentsTest, SoundFontTracksGetTheirPresetOnTheirChannel)
{
    // The roster must stand before the conversion, since it records the preset selections made
    // while that runs.
    FakeRoster roster;
    auto import = Band();
    import->useInstrument = 3;
    import->soundFontGroup = "Font.sf2";
    Song* made = nullptr;
    import->ConvertToComposition(false, &made);
    std::unique_ptr<Song> song(made);
    ASSERT_NE(song, nullptr);
    const Instrument& guitar = song->GetTrack(0)->GetInstrument();
    ASSERT_EQ(guitar.name.View(), "Font Guitar");
    ASSERT_GE(guitar.fontId, 0);
    // Font id and bank are read from the converted instrument, so what this pins down is program
    // 25 on channel index 2, as the 0xC2 event in Band() set them.
    const FakeRoster::Selection expected{guitar.fontId, 25, guitar.bankMSB, 2};
    // The search accepts the selection at any position, since the drum track may add its own.
    EXPECT_NE(std::find(roster.selections.begin(), roster.selections.end(), expected),
              roster.selections.end())
        << "the guitar's preset on the file's channel 3";
}
} // namespace
