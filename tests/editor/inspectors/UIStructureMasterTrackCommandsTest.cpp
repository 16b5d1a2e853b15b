/*
 * Sends four-character codes to MasterTrackCommands and checks the chord slots, selection, undo
 * labels, messages and playback position they leave behind. The commands reach the song and the
 * editor through hooks, which here read and write members of the fixture. A test sets those
 * members, runs a code and reads them back. A table covers commands that edit slots or move the
 * selection; the tests after it cover swapping, refused gluing, copying between master tracks, the
 * timeline region and unknown codes.
 */
#include "editor/inspectors/UIStructureMasterTrackCommands.h"

#include "framework/FourCC.h"
#include "tests/model/song/SongEditFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using MasterStrings = std::vector<std::string>;

// The edit song's chord slots under the master track commands, with hooks that record what the commands
// ask of the editor.
class MasterTrackCommandsTest : public SongEditTest
{
public:
    using SongEditTest::Line;
    using SongEditTest::Lines;
    using SongEditTest::song;

    void SetUp() override
    {
        SongEditTest::SetUp();
        MasterTrackCommands::hooks hooks;
        // Null tells the commands that the lock was not granted; a successful lock is given back
        // by the hook below.
        hooks.lockSong = [this]() -> Song* { return song.trackLock.Lock() ? &song : nullptr; };
        hooks.unlockSong = [](Song* locked) { locked->trackLock.Unlock(); };
        // A test makes the window look busy by clearing windowFree.
        hooks.lockWindow = [this] { return windowFree; };
        hooks.unlockWindow = [] {};
        // Reading and setting share one member, so a test can place the position before a command
        // and see where the command moved it.
        hooks.playbackPosition = [this] { return position; };
        hooks.setPlaybackPosition = [this](int32_t tick) { position = tick; };
        hooks.displayFragment = [this] { return display; };
        hooks.recordUndo = [this](const char* text) { labels.emplace_back(text); };
        hooks.showError = [this](const char* text) { errors.emplace_back(text); };
        // Just the name is kept; the fragment and the flag are dropped.
        hooks.broadcast = [this](const char* name, SongFragment*, bool) { broadcasts.emplace_back(name); };
        hooks.setTimelineRegion = [this](int32_t start, int32_t end) { region = {start, end}; };
        // The hooks hold a pointer to this fixture, so the commands must not be used after it is
        // gone; as a member they go with it.
        commands = std::make_unique<MasterTrackCommands>(std::move(hooks));
    }
    void TearDown() override
    {
        song.trackLock.SetBlockingThread(0);
        SongEditTest::TearDown();
    }
    // The parameter type admits literals of exactly four characters plus the terminator, so a code
    // of another length does not compile.
    void Run(const char (&code)[5]) { commands->Handle(FourCC(code), selection); }
    // Sets the flag on the slots themselves, after clearing old flags. This is separate from the
    // selection list that Run passes: gluing and swapping are tested through the list, while
    // moving, deleting, cutting and copying are tested through the flags.
    void Select(const std::vector<SongFragment*>& slots)
    {
        song.rootFragment->ClearSelection(nullptr);
        for (SongFragment* slot : slots)
            slot->selected = true;
    }
    // Updates the structure first, so the starts are those after the command and pasted slots show
    // their new places.
    std::vector<int32_t> SelectedStarts()
    {
        song.UpdateStructure();
        SongFragment::List selected;
        song.rootFragment->CollectSelected(selected, 3, 3, nullptr);
        std::vector<int32_t> starts;
        for (SongFragment* slot : selected)
            starts.push_back(slot->start);
        return starts;
    }

    std::unique_ptr<MasterTrackCommands> commands;
    TList<SongFragment*> selection;
    SongFragment* display = nullptr;
    int32_t position = 0;
    bool windowFree = true;
    // Starts at a pair that is no valid range, so a region that was never set is recognisable.
    std::pair<int32_t, int32_t> region{-1, -1};
    MasterStrings labels;
    MasterStrings errors;
    MasterStrings broadcasts;
};

struct MasterCommandCase
{
    const char* name;
    std::function<void(MasterTrackCommandsTest&)> act;
    MasterStrings lines;
    std::vector<int32_t> selected;
    // Empty when the command must leave no undo step, as for those that just move the selection.
    MasterStrings labels;
};
} // namespace

// Each command on the same song: the chord slots it leaves, the selection and its undo label.
TEST(MasterTrackCommandsTableTest, EachCommandChangesSlotsSelectionAndHistory)
{
    // The slots as they are before a command, reused as the expectation where none may change.
    const MasterStrings fixture = {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768",
                                   "8448:2048"};
    const std::vector<MasterCommandCase> cases = {
        {"'nexC' moves on from the first selected chord, not the last",
         [](MasterTrackCommandsTest& t)
         {
             // Selects the chords at 1024 and 3072. The next one after the first is at 2048;
             // counted from the last it would be 4096.
             t.Select({t.Line(0, 0)->ChildAt(1), t.Line(0, 0)->ChildAt(3)});
             t.Run("nexC");
         },
         fixture,
         {2048},
         {}},
        {"'prvC' steps back from the first selected chord",
         [](MasterTrackCommandsTest& t)
         {
             // The step from 4096 goes to 3072, which lies in the line before.
             t.Select({t.Line(0, 1)->ChildAt(0), t.Line(0, 1)->ChildAt(1)});
             t.Run("prvC");
         },
         fixture,
         {3072},
         {}},
        {"'extR' adds the chord after the last selected one, across lines",
         [](MasterTrackCommandsTest& t)
         {
             t.Select({t.Line(0, 0)->ChildAt(3)});
             t.Run("extR");
         },
         fixture,
         {3072, 4096},
         {}},
        {"'extL' with one chord selected leaves nothing selected",
         [](MasterTrackCommandsTest& t)
         {
             t.Select({t.Line(0, 0)->ChildAt(2)});
             t.Run("extL");
         },
         fixture,
         {},
         {}},
        {"'MIn1' at a slot's start lengthens the chord before it",
         [](MasterTrackCommandsTest& t)
         {
             // Tick 1024 is the border of two slots. The quarter of 256 ticks goes to the slot
             // that ends there, which grows to 1280, and the position moves along with it.
             t.position = 1024;
             t.Run("MIn1");
             EXPECT_EQ(t.position, 1280);
         },
         {"0:1280,1024,1024,1024", "4352:1024,1024", "6400:768,768,768", "8704:2048"},
         {},
         {"1/4 added to master track"}},
        {"'MInM' in 3/4 adds a bar of 768 ticks under the same label",
         [](MasterTrackCommandsTest& t)
         {
             // Tick 6200 is inside the slot from 6144 to 6912. A bar of three quarters adds 3 *
             // 256 = 768, so it grows to 1536 and the last line moves to 9216.
             t.position = 6200;
             t.Run("MInM");
         },
         {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:1536,768,768", "9216:2048"},
         {},
         {"1/4 added to master track"}},
        {"deleting gives a chord's time to the one before; the first of a line is only deselected",
         [](MasterTrackCommandsTest& t)
         {
             // The third slot's 1024 ticks go to the second, which becomes 2048, so the line keeps
             // its length. The first slot has no neighbour before it in its line and stays.
             t.Select({t.Line(0, 0)->ChildAt(0), t.Line(0, 0)->ChildAt(2)});
             t.Run("MDl!");
         },
         {"0:1024,2048,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"},
         {},
         {"Master track chord(s) deleted"}},
        {"cutting removes the chord and its time",
         [](MasterTrackCommandsTest& t)
         {
             // Unlike deleting, this shortens the line, so what follows starts 1024 earlier.
             t.Select({t.Line(0, 0)->ChildAt(1)});
             t.Run("Xmas");
             EXPECT_EQ(t.song.clipboardLength, 1024);
         },
         {"0:1024,1024,1024", "3072:1024,1024", "5120:768,768,768", "7424:2048"},
         {},
         {"Master track chord(s) cut"}},
        {"copy then paste inserts the copies at the playback position, selected",
         [](MasterTrackCommandsTest& t)
         {
             t.Select({t.Line(2, 0)->ChildAt(0)});
             t.Run("Cmas");
             // Tick 4096 ends one line and begins the next; the copy of 2048 ticks goes into the
             // line that begins there. The position then stands behind it, at 4096 + 2048 = 6144.
             t.position = 4096;
             t.Run("Vmas");
             EXPECT_EQ(t.position, 6144);
         },
         {"0:1024,1024,1024,1024", "4096:2048,1024,1024", "8192:768,768,768", "10496:2048"},
         {4096},
         {"Master track chord(s) pasted"}},
        {"paste over replaces the chords from the position on",
         [](MasterTrackCommandsTest& t)
         {
             t.Select({t.Line(2, 0)->ChildAt(0)});
             t.Run("Cmas");
             // The copy of 2048 ticks takes the place of the first two slots of 1024, so the
             // line's length and later starts stay the same.
             t.position = 0;
             t.Run("Vma2");
         },
         {"0:2048,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"},
         {0},
         {"Master track chord(s) pasted"}},
        {"a paste past the song's end changes nothing but is still recorded",
         [](MasterTrackCommandsTest& t)
         {
             t.Select({t.Line(2, 0)->ChildAt(0)});
             t.Run("Cmas");
             // The song ends at 10496. The copied chord at 8448 stays selected, since nothing was
             // inserted that could take over the selection.
             t.position = 20000;
             t.Run("Vmas");
         },
         fixture,
         {8448},
         {"Master track chord(s) pasted"}},
        {"duplicate puts a copy right after the selection",
         [](MasterTrackCommandsTest& t)
         {
             t.Select({t.Line(0, 1)->ChildAt(0)});
             t.Run("2xma");
         },
         {"0:1024,1024,1024,1024", "4096:1024,1024,1024", "7168:768,768,768", "9472:2048"},
         {5120},
         {"Master track chord(s) duplicated"}},
        {"glue makes one chord of neighbours and keeps only the first in the selection",
         [](MasterTrackCommandsTest& t)
         {
             // The three slots of 1024 become one of 3072. They are given in the list and never
             // flagged, so the expected flagged selection is empty.
             for (int i = 0; i < 3; ++i)
                 t.selection.AddItem(t.Line(0, 0)->ChildAt(i));
             t.Run("ChGl");
             EXPECT_EQ(t.selection.CountItems(), 1);
         },
         {"0:3072,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"},
         {},
         {"Chords glued"}},
    };
    for (const MasterCommandCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A local class with an empty body lets the loop create a fresh fixture for each row, so
        // no slot, label or selection carries over.
        class Runner : public MasterTrackCommandsTest
        {
        public:
            void TestBody() override {}
        } t;
        t.SetUp();
        c.act(t);
        EXPECT_EQ(t.Lines(), c.lines);
        EXPECT_EQ(t.SelectedStarts(), c.selected);
        EXPECT_EQ(t.labels, c.labels);
        t.TearDown();
    }
}

TEST_F(MasterTrackCommandsTest, SwapNeedsExactlyTwoChords)
{
    SongFragment* first = Line(0, 0)->ChildAt(0);
    SongFragment* second = Line(0, 0)->ChildAt(1);
    // Different roots make the exchange visible in the checks below.
    first->chord.SetTriad(0, false);
    second->chord.SetTriad(7, false);
    selection.AddItem(first);
    Run("SwCh");
    EXPECT_EQ(errors, MasterStrings{"Please select exactly 2 chords to swap them"});
    EXPECT_TRUE(labels.empty());
    selection.AddItem(second);
    Run("SwCh");
    EXPECT_EQ(first->chord.root, 7);
    EXPECT_EQ(second->chord.root, 0);
    EXPECT_EQ(first->length, 1024) << "lengths and places stay";
    EXPECT_EQ(labels, MasterStrings{"Chords swapped"});
    // The slots keep their starts and lengths, so the chord data is announced as changed and not
    // the song's structure.
    EXPECT_EQ(broadcasts.back(), "FragmentDataChanged");
}

TEST_F(MasterTrackCommandsTest, GlueRefusesScatteredChordsAndABusyWindow)
{
    selection.AddItem(Line(0, 0)->ChildAt(0));
    selection.AddItem(Line(0, 0)->ChildAt(2));
    Run("ChGl");
    EXPECT_EQ(Lines().front(), "0:1024,1024,1024,1024") << "a chord between them is not swallowed";
    EXPECT_EQ(errors.size(), 1u);
    // From here the window cannot be locked. The next two chords are neighbours that the table
    // glues without trouble, so the refusal comes from the lock alone.
    windowFree = false;
    selection.MakeEmpty();
    selection.AddItem(Line(0, 0)->ChildAt(0));
    selection.AddItem(Line(0, 0)->ChildAt(1));
    Run("ChGl");
    Run("CpMO");
    EXPECT_EQ(Lines().front(), "0:1024,1024,1024,1024");
    EXPECT_TRUE(labels.empty());
}

TEST_F(MasterTrackCommandsTest, MasterTracksAAndBAreCopiedEitherWay)
{
    // A composition with a scale of its own: its master track B counts as stored once copied.
    song.rootFragment->scale = SongFragment::DefaultScale();
    // The root tells the copies apart: 2 goes to B first, 9 then overwrites it in A, and copying B
    // back must bring the 2 again.
    Line(0, 0)->ChildAt(0)->chord.SetTriad(2, false);
    Run("CpMO");
    EXPECT_EQ(labels.back(), "Master track copied to other master track");
    EXPECT_TRUE(broadcasts.empty()) << "the shown master track did not change";
    // B now holds A's chords: A is changed, and copying B back restores it.
    Line(0, 0)->ChildAt(0)->chord.SetTriad(9, false);
    Run("CpMB");
    EXPECT_EQ(labels.back(), "Master track B copied to A");
    song.UpdateStructure();
    // The slot is looked up again instead of through an old pointer, as the shown track has been
    // replaced by the copy.
    EXPECT_EQ(Line(0, 0)->ChildAt(0)->chord.root, 2);
    EXPECT_EQ(broadcasts.back(), "SongStructureChanged") << "the shown track changed";

    Line(0, 0)->ChildAt(0)->chord.SetTriad(4, false);
    Run("CpMA");
    EXPECT_EQ(labels.back(), "Master track A copied to B");
    // Switches to B and has the structure rebuilt from it before the chord is read; the 4 found
    // there can have come from A alone.
    song.SelectMasterTrack(1);
    song.InvalidateAll();
    song.UpdateStructure();
    EXPECT_EQ(Line(0, 0)->ChildAt(0)->chord.root, 4) << "B shows what A had";
}

TEST_F(MasterTrackCommandsTest, TheTimelineRegionCoversTheSelectedChords)
{
    Select({Line(0, 1)->ChildAt(0), Line(0, 1)->ChildAt(1)});
    Run("TimR");
    // Runs from the start of the first selected chord to the end of the last, 5120 + 1024 = 6144.
    EXPECT_EQ(region, (std::pair<int32_t, int32_t>{4096, 6144}));
    EXPECT_TRUE(labels.empty());
    EXPECT_EQ(broadcasts.back(), "TimelineRangeChanged");
    bool opened = false;
    MasterTrackCommands::hooks hooks;
    hooks.openStructureSetup = [&opened] { opened = true; };
    // These commands have a single hook set, which is enough for this code. Handle returns true
    // for a code it knows and false for another.
    MasterTrackCommands setup(std::move(hooks));
    EXPECT_TRUE(setup.Handle(FourCC("Stru"), selection));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(setup.Handle(FourCC("nope"), selection));
}
