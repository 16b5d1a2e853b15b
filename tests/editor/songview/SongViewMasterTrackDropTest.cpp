// Chords dropped on the master track: a MIDI file's detected chords, a MusicXML file's chord symbols and a
// progression, with Ctrl held (the chords take the slots and keep the master track's rhythm) or not (they
// come in with their own lengths); and the files that bring none.
#include "SongViewDropFixture.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/KeyCodes.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace
{
// A chord slot of the master track as the tests compare it: start, length, root and how many notes.
using slot_read = std::tuple<int32_t, int32_t, int, int>;

class SongViewMasterTrackDropTest : public SongViewChordDropTest
{
public:
    std::vector<slot_read> MasterSlots()
    {
        std::vector<slot_read> slots;
        for (const BasicChord& chord : MasterChordsAsNotes())
            slots.emplace_back(chord.start, chord.length, chord.root % 12, chord.intervals.Count());
        return slots;
    }
    PPoint OnMaster(int32_t tick) const { return At(Band(segment_kind::SEG_MASTER_TRACK), tick); }
    void DropWithModifiers(const std::string& path, int32_t tick, uint32_t modifiers)
    {
        platform.SetModifiers(modifiers);
        DropFile(path, OnMaster(tick));
        platform.SetModifiers(0);
    }
    // The chord symbols of our small score, written by MuseScore 3; empty when it cannot run here.
    std::string MuseScoreChords()
    {
        if (std::system("command -v mscore3 >/dev/null 2>&1") != 0) return {};
        const std::string out = scratch / "ChordSymbols.musicxml";
        const std::string command = "QT_QPA_PLATFORM=offscreen timeout 120 mscore3 -o '" + out + "' '" +
                                    (SourceRoot() / "tests/data/musicxml/ChordSymbols.mscx").string() +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(out)) return {};
        return out;
    }
};

// The fixture's master track: C Am F C# (1024 ticks each), then G C Dm G (896 each) in 7/8.
const std::vector<slot_read> kFixtureSlots{
    {0, 1024, 0, 3},   {1024, 1024, 9, 3}, {2048, 1024, 5, 3}, {3072, 1024, 1, 3},
    {4096, 896, 7, 3}, {4992, 896, 0, 3},  {5888, 896, 2, 3},  {6784, 896, 7, 3},
};
} // namespace

// The score's symbols are C (512 ticks), G7 (512), Bbm7 (256), Ebmaj7 (512) and Am (768).
TEST_F(SongViewMasterTrackDropTest, AMusicXMLFilesChordSymbolsTakeTheSlotsWithCtrlAndTheirOwnLengthsWithout)
{
    const std::string score = MuseScoreChords();
    if (score.empty()) GTEST_SKIP() << "mscore3 is not installed or cannot start headless";
    ASSERT_EQ(MasterSlots(), kFixtureSlots);

    // Dropped with Ctrl inside the second slot: five slots from that one on take the chords and keep
    // their places and lengths.
    DropWithModifiers(score, 1100, key_modifier::kControl);
    EXPECT_EQ(v->last_drop_error, "");
    std::vector<slot_read> kept = kFixtureSlots;
    const std::vector<std::pair<int, int>> symbols{{0, 3}, {7, 4}, {10, 4}, {3, 4}, {9, 3}};
    for (size_t i = 0; i < symbols.size(); ++i)
    {
        std::get<2>(kept[i + 1]) = symbols[i].first;
        std::get<3>(kept[i + 1]) = symbols[i].second;
    }
    EXPECT_EQ(MasterSlots(), kept);
    EXPECT_EQ(v->last_undo_label, "Chords were dropped on the master track");
    EXPECT_TRUE(Broadcast("SongStructureChanged"));
    EXPECT_EQ(v->timeline_position.load(), 5888) << "the cursor stands after the last slot written";

    // Without Ctrl, from the song's start: new slots of the symbols' own lengths; the Am crosses into the
    // next line, and what the symbols did not cover of the slot they end in stays.
    const int32_t steps = v->recorded_undo_steps;
    DropWithModifiers(score, 0, 0);
    EXPECT_EQ(v->recorded_undo_steps, steps + 1) << "one undo step";
    const std::vector<slot_read> placed = MasterSlots();
    ASSERT_GE(placed.size(), 7u);
    const std::vector<slot_read> expected{{0, 512, 0, 3},    {512, 512, 7, 4},  {1024, 256, 10, 4},
                                          {1280, 512, 3, 4}, {1792, 256, 9, 3}, {2048, 512, 9, 3},
                                          {2560, 512, 7, 4}};
    EXPECT_EQ(std::vector<slot_read>(placed.begin(), placed.begin() + 7), expected);
    EXPECT_EQ(std::get<0>(placed.back()) + std::get<1>(placed.back()), 7680) << "the song keeps its length";
}

TEST_F(SongViewMasterTrackDropTest, AMIDIFilesDetectedChordsLandOnTheMasterTrack)
{
    const std::string path = scratch / "block chords.mid";
    WriteTextFile(path, MIDIFileOfBlockChords({{60, 64, 67}, {55, 59, 62}, {53, 57, 60}, {57, 60, 64}}));
    DropWithModifiers(path, 2100, key_modifier::kControl);
    EXPECT_EQ(v->last_drop_error, "");
    std::vector<slot_read> kept = kFixtureSlots;
    for (const auto& [slot, root] : std::vector<std::pair<int, int>>{{2, 0}, {3, 7}, {4, 5}, {5, 9}})
    {
        std::get<2>(kept[slot]) = root;
        std::get<3>(kept[slot]) = 3;
    }
    EXPECT_EQ(MasterSlots(), kept) << "C G F Am from the third slot on, in the slots' rhythm";
    EXPECT_EQ(v->last_undo_label, "Chords were dropped on the master track");

    DropWithModifiers(path, 1024, 0);
    const std::vector<slot_read> placed = MasterSlots();
    ASSERT_GE(placed.size(), 4u);
    const std::vector<slot_read> bars{
        {1024, 1024, 0, 3}, {2048, 1024, 7, 3}, {3072, 1024, 5, 3}, {4096, 1024, 9, 3}};
    EXPECT_EQ(std::vector<slot_read>(placed.begin() + 1, placed.begin() + 5), bars)
        << "a bar each from the drop on";
}

TEST_F(SongViewMasterTrackDropTest, AProgressionKeepsTheHarmonicRhythmWithCtrlOrWhenItAsksTo)
{
    ChordProgression progression;
    progression.SetName("Short");
    progression.InsertChord(SongViewTriad(2, true, 256), -1);
    progression.InsertChord(SongViewTriad(7, false, 256), -1);
    progression.InsertChord(SongViewTriad(0, false, 512), -1);
    const struct
    {
        const char* label;
        uint32_t modifiers;
        bool force;
        int32_t tick;
        size_t firstSlot;
    } cases[] = {
        {"Ctrl held, dropped inside a slot", key_modifier::kControl, false, 1500, 1},
        {"the drag asks for it", 0, true, 4200, 4},
        {"across the part's end: the last chords go on in the next part", key_modifier::kControl, false, 2100,
         2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::vector<slot_read> before = MasterSlots();
        PMessage drop(FourCC("DRpr"));
        drop.AddPoint("drop_point", OnMaster(c.tick));
        drop.AddPointer("chordprogression", &progression);
        if (c.force) drop.AddBool("force_keep_harmonic_rhythm", true);
        platform.SetModifiers(c.modifiers);
        Drop(drop);
        platform.SetModifiers(0);
        std::vector<slot_read> expected = before;
        const std::vector<std::pair<int, int>> chords{{2, 3}, {7, 3}, {0, 3}};
        for (size_t i = 0; i < chords.size(); ++i)
        {
            std::get<2>(expected[c.firstSlot + i]) = chords[i].first;
            std::get<3>(expected[c.firstSlot + i]) = chords[i].second;
        }
        EXPECT_EQ(MasterSlots(), expected) << "the slots keep their lengths";
        EXPECT_EQ(v->last_undo_label, "Chords were dropped on the master track");
    }
}

// A file that brings no chords says why and leaves the master track and the history as they were; a file
// that is neither MIDI nor MusicXML goes on to the editor.
TEST_F(SongViewMasterTrackDropTest, FilesWithoutChordsAreRefusedWithTheirReason)
{
    const std::string empty = scratch / "empty.musicxml";
    WriteTextFile(empty, "");
    const std::string truncated = scratch / "truncated.mid";
    WriteTextFile(truncated, MIDIFileOfBlockChords({{60, 64, 67}}).substr(0, 30));
    const std::string noDivisions = scratch / "no divisions.musicxml";
    WriteTextFile(noDivisions,
                  "<?xml version=\"1.0\"?>\n<score-partwise><part id=\"P1\"><measure number=\"1\">"
                  "<harmony><root><root-step>C</root-step></root><kind>major</kind></harmony>"
                  "<note><duration>4</duration></note></measure></part></score-partwise>");
    const std::string noSymbols = scratch / "no symbols.xml";
    WriteTextFile(noSymbols, "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<score-partwise><part id=\"P1\"><measure "
                             "number=\"1\"><attributes><divisions>1</divisions></attributes><note><duration>4"
                             "</duration></note></measure></part></score-partwise>");
    const std::string folder = scratch / "folder.mid";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = scratch / "fifo.musicxml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = scratch / "huge.musicxml";
    ASSERT_TRUE(WriteSparseDropFile(huge, "<?xml")) << "a sparse file of 2 GB";
    const struct
    {
        const char* label;
        std::string path;
        const char* reason; // null: the reader's own text
    } files[] = {
        {"an empty file", empty, "The file is empty."},
        {"a truncated MIDI file", truncated, nullptr},
        {"MusicXML without divisions", noDivisions, "The MusicXML file could not be read."},
        {"MusicXML without chord symbols", noSymbols, "The file holds no chords: nothing was changed."},
        {"a directory", folder, "Not a drop target."},
        {"a named pipe", fifo, "Not a drop target."},
        {"a sparse 2 GB file", huge, "Not a drop target."},
    };
    const int32_t steps = v->recorded_undo_steps;
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.label);
        v->last_drop_error = "";
        DropWithModifiers(f.path, 1024, key_modifier::kControl);
        if (f.reason != nullptr)
            EXPECT_EQ(v->last_drop_error, f.reason);
        else
            EXPECT_FALSE(v->last_drop_error.IsEmpty());
        EXPECT_EQ(MasterSlots(), kFixtureSlots);
    }
    EXPECT_EQ(v->recorded_undo_steps, steps);

    const std::string text = scratch / "notes.txt";
    WriteTextFile(text, "not a score");
    const int queued = window->CountQueued();
    DropFile(text, OnMaster(1024));
    EXPECT_EQ(v->last_drop_error, "");
    EXPECT_EQ(window->CountQueued(), queued + 1) << "passed on to the editor";
    EXPECT_EQ(MasterSlots(), kFixtureSlots);
}

// Scores no one would write by hand: the chords stop where the song ends, and a position that does not fit
// in ticks is refused by the reader.
TEST_F(SongViewMasterTrackDropTest, HugeScoresEndAtTheSongsEnd)
{
    std::string many = "<?xml version=\"1.0\"?>\n<score-partwise><part id=\"P1\"><measure number=\"1\">"
                       "<attributes><divisions>1</divisions></attributes>";
    for (int i = 0; i < 100000; ++i)
        many += "<harmony><root><root-step>G</root-step></root><kind>major</kind></harmony>"
                "<note><duration>1</duration></note>";
    many += "</measure></part></score-partwise>";
    const std::string manyPath = scratch / "many.musicxml";
    WriteTextFile(manyPath, many);
    for (const uint32_t modifiers : {uint32_t{key_modifier::kControl}, uint32_t{0}})
    {
        SCOPED_TRACE(modifiers);
        DropWithModifiers(manyPath, 0, modifiers);
        EXPECT_EQ(v->last_drop_error, "");
        const std::vector<slot_read> slots = MasterSlots();
        ASSERT_FALSE(slots.empty());
        for (const slot_read& slot : slots)
            EXPECT_EQ(std::get<2>(slot), 7) << std::get<0>(slot);
        EXPECT_EQ(std::get<0>(slots.back()) + std::get<1>(slots.back()), 7680) << "the song keeps its length";
    }

    const std::string hugeDivisions = scratch / "huge divisions.musicxml";
    WriteTextFile(hugeDivisions,
                  "<?xml version=\"1.0\"?>\n<score-partwise><part id=\"P1\"><measure number=\"1\">"
                  "<attributes><divisions>1</divisions></attributes><note><duration>"
                  "99999999999</duration></note><harmony><root><root-step>C</root-step></root>"
                  "<kind>major</kind></harmony><note><duration>1</duration></note></measure>"
                  "</part></score-partwise>");
    const std::vector<slot_read> before = MasterSlots();
    DropWithModifiers(hugeDivisions, 0, 0);
    EXPECT_EQ(v->last_drop_error, "The MusicXML file could not be read.");
    EXPECT_EQ(MasterSlots(), before);
}
