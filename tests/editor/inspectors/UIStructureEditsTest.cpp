/*
 * Drives the structure inspector through its edits on a small fixture song and compares the tree,
 * the melody's phrases, the diagram's views, the undo labels and the broadcasts with expected
 * text. The fixture hands the song to an editor, and a hook and a listening context collect what
 * an edit reports. A table runs the edits, one fixture per case; the tests after it cover refused
 * edits, names and colours, menus and the exported MIDI file. Views are looked up by index at the
 * moment of use, because an edit can change the diagram. Positions are in ticks, 256 to a quarter
 * note.
 */
#include "editor/inspectors/UIStructureInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UIStructureView.h"
#include "framework/LCHColor.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/model/song/SongEditFixture.h"
#include "tests/support/RecordingContext.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using StructureStrings = std::vector<std::string>;

// The edit song of the model's tests (three parts: two lines, one 3/4 line, one line) in an editor, with the
// structure inspector and its diagram built over it.
class StructureEditsTest : public SongEditTest
{
public:
    using SongEditTest::Line;
    using SongEditTest::Lines;
    using SongEditTest::melody;
    using SongEditTest::song;

    // The hooks and subscriptions are in place before the diagram is built, so nothing a test does
    // afterwards goes unrecorded.
    void SetUp() override
    {
        SongEditTest::SetUp();
        editor.SetSong(&song);
        inspector = new UIStructureInspector(editor.GetBusContext(), &editor);
        // The text is copied into a string, so the label stays readable after the inspector's own
        // pointer is gone.
        inspector->recordUndo = [this](const char* text) { labels.emplace_back(text); };
        // The hook gives out the member's address, not its value, so the inspector and the fixture
        // share one variable.
        inspector->activeView = [this] { return &activeView; };
        listener = new RecordingContext(editor.GetBusContext(), "structure listener");
        listener->Subscribe("Structure:SongStructureChanged");
        listener->Subscribe("Structure:FragmentDataChanged");
        diagram.reset(inspector->PrepareStructureDiagram());
    }
    // Takes things down in the reverse order: the diagram while its inspector is still there, then
    // the two contexts, then the editor's hold on the song. The blocking thread is cleared before
    // the base tear-down, so a test that ends with the lock refused does not leave it so.
    void TearDown() override
    {
        diagram.reset();
        listener->Release();
        inspector->Release();
        editor.SetSong(nullptr);
        song.trackLock.SetBlockingThread(0);
        SongEditTest::TearDown();
    }

    // The cast is unchecked: it relies on the composition's view being the container's first
    // child.
    UIStructureView* Composition()
    {
        return static_cast<UIStructureView*>(inspector->DiagramContainer()->ChildAt(0));
    }
    // The index-th structure view among the children of view (its row and override line come first).
    static UIStructureView* ChildView(UIElement* view, int index)
    {
        // A null view gives null, so lookups can be chained: a missing part makes its line null
        // too. The index is counted down for structure views alone. With children row, override
        // line, view, view, index 1 passes over the first two, drops to 0 at the third and returns
        // the fourth.
        for (int i = 0; view != nullptr && i < view->CountChildren(); ++i)
            if (auto* child = dynamic_cast<UIStructureView*>(view->ChildAt(i)))
                if (index-- == 0) return child;
        return nullptr;
    }
    UIStructureView* PartView(int part) { return ChildView(Composition(), part); }
    UIStructureView* LineView(int part, int line) { return ChildView(PartView(part), line); }
    // Each part view as "name:line start,…".
    static StructureStrings ViewShape(UIStructureView* composition)
    {
        StructureStrings shape;
        for (int i = 0; ChildView(composition, i) != nullptr; ++i)
        {
            UIStructureView* part = ChildView(composition, i);
            // Names and starts come from the fragments the views point at, so a part with lines at
            // 0 and 4096 reads "Part 1:0,4096," with the trailing comma. TreeShape builds its text
            // the same way, which lets one expected list serve both.
            std::string text = std::string(part->Fragment()->GetName().String()) + ":";
            for (int j = 0; ChildView(part, j) != nullptr; ++j)
                text += std::to_string(ChildView(part, j)->Fragment()->start) + ",";
            shape.push_back(text);
        }
        return shape;
    }
    // The same read from the song's tree: what the views must match.
    StructureStrings TreeShape()
    {
        // The starts are brought up to date before they are read; an edit may have changed lengths
        // or order since.
        song.UpdateStructure();
        StructureStrings shape;
        for (int i = 0; i < song.rootFragment->CountChildren(); ++i)
        {
            SongFragment* part = song.rootFragment->ChildAt(i);
            std::string text = std::string(part->GetName().String()) + ":";
            for (int j = 0; j < part->CountChildren(); ++j)
                text += std::to_string(part->ChildAt(j)->start) + ",";
            shape.push_back(text);
        }
        return shape;
    }
    // Sorting makes the comparison independent of the order in which the track holds its phrases.
    // The order is that of text, not of time: after a drag "A@2048" still comes before "D@0".
    StructureStrings SortedPhrases(const Track* track)
    {
        StructureStrings phrases = Phrases(track);
        std::sort(phrases.begin(), phrases.end());
        return phrases;
    }
    StructureStrings Broadcasts()
    {
        StructureStrings names;
        for (const ReceivedMessage& message : listener->Received())
        {
            std::string name = message.Name();
            // Keeps what follows the last colon: "Structure:SongStructureChanged" becomes
            // "SongStructureChanged". A name without a colon stays whole, because npos + 1 wraps
            // to 0.
            name = name.substr(name.rfind(':') + 1);
            void* object = nullptr;
            message.message.FindPointer("object", &object);
            // The "+" marks a message that carries a non-null object. In the table below,
            // duplicating, joining and setting a length announce one, while removing, dragging and
            // beginning a new part do not.
            names.push_back(name + (object != nullptr ? "+" : ""));
        }
        return names;
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UIStructureInspector* inspector = nullptr;
    RecordingContext* listener = nullptr;
    // Owned here, apart from the inspector that made it, and reset first in TearDown.
    std::unique_ptr<UIScrollGroup> diagram;
    SongFragment* activeView = nullptr;
    StructureStrings labels;
};

// The empty body makes the fixture a concrete class, so the table can create one as a local
// variable and call SetUp and TearDown itself.
class StructureEditsCaseRunner : public StructureEditsTest
{
public:
    void TestBody() override {}
    using StructureEditsTest::SetUp;
    using StructureEditsTest::TearDown;
};

// One row of the table: an edit and the state expected after it. The edit gets the fixture as a
// parameter because it must work on the row's own song, not on that of the enclosing test.
struct StructureEditCase
{
    const char* name;
    std::function<void(StructureEditsTest&)> edit;
    // One entry per line, its start followed by the lengths of its chord slots: "4096:1024,1024"
    // covers 4096 to 6144.
    StructureStrings lines;
    StructureStrings melody;
    // Compared twice, with the tree and with the views, so a diagram that lags behind the tree
    // fails even when the tree is right.
    StructureStrings parts;
    StructureStrings labels;
    StructureStrings broadcasts;
};
} // namespace

// Every edit of the diagram on the same song: the tree, the phrases that follow it, the views (which must
// show the tree as it now is), the undo labels and the announcements.
TEST_F(StructureEditsTest, EveryEditChangesTreePhrasesAndViewsTogether)
{
    // Before an edit the lines start at 0, 4096, 6144 and 8448 and the song ends at 10496; phrases
    // A to F start at 0, 1024, 2048, 4096, 6144 and 8448. Expected values are these plus the
    // edit's shift. In the first case the 3/4 part is 2304 ticks long, so F moves from 8448 to
    // 10752 and no phrase is added; in the second the line of 2048 ticks is copied with D, so D
    // appears again at 6144 and E and F move by 2048.
    const std::vector<StructureEditCase> cases = {
        {"add empty after the 3/4 part: its lines and chords repeat over empty time",
         [](StructureEditsTest& t)
         { t.inspector->DuplicateFragment(t.song.rootFragment->ChildAt(1), t.PartView(1), true); },
         {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:768,768,768", "10752:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@10752"},
         {"Part 1:0,4096,", "Part 2:6144,", "Part 4:8448,", "Part 3:10752,"},
         {"Part/Line duplicated"},
         {"SongStructureChanged+"}},
        {"duplicate a line with content: the phrases that start in it repeat, later ones move",
         [](StructureEditsTest& t) { t.inspector->DuplicateFragment(t.Line(0, 1), t.LineView(0, 1), false); },
         {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:1024,1024", "8192:768,768,768", "10496:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "D@6144", "E@8192", "F@10496"},
         {"Part 1:0,4096,6144,", "Part 2:8192,", "Part 3:10496,"},
         {"Part/Line duplicated"},
         {"SongStructureChanged+"}},
        {"a forwarded phrase in the duplicated line is neither copied nor moved",
         [](StructureEditsTest& t)
         {
             // Index 3 is phrase D, which starts in the line at 4096. Without the flag the same
             // edit gives a second D at 6144, as in the case above; with it D stays single while E
             // and F still move by 2048.
             t.melody->phrases.ItemAt(3)->definition.flags |= PhraseDef::kForwarded;
             t.inspector->DuplicateFragment(t.Line(0, 1), t.LineView(0, 1), false);
         },
         {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:1024,1024", "8192:768,768,768", "10496:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "E@8192", "F@10496"},
         {"Part 1:0,4096,6144,", "Part 2:8192,", "Part 3:10496,"},
         {"Part/Line duplicated"},
         {"SongStructureChanged+"}},
        {"remove one line of two: its phrases go, later ones move left",
         [](StructureEditsTest& t) { t.inspector->RemoveFragment(t.Line(0, 1), t.LineView(0, 1), false); },
         {"0:1024,1024,1024,1024", "4096:768,768,768", "6400:2048"},
         {"A@0", "B@1024>A", "C@2048", "E@4096", "F@6400"},
         {"Part 1:0,", "Part 2:4096,", "Part 3:6400,"},
         {"Part/Line removed"},
         {"SongStructureChanged"}},
        {"remove the only line of a part: the part goes",
         [](StructureEditsTest& t) { t.inspector->RemoveFragment(t.Line(2, 0), t.LineView(2, 0), false); },
         {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144"},
         {"Part 1:0,4096,", "Part 2:6144,"},
         {"Part/Line removed"},
         {"SongStructureChanged"}},
        {"join a part with the next: its lines move over, no time changes",
         [](StructureEditsTest& t)
         { t.inspector->JoinWithNextPart(t.song.rootFragment->ChildAt(0), t.PartView(0)); },
         {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@8448"},
         {"Part 1:0,4096,6144,", "Part 3:8448,"},
         {"Parts joined"},
         {"SongStructureChanged+"}},
        {"join the last line of a part with the next part's only line: that part goes quietly",
         [](StructureEditsTest& t) { t.inspector->JoinWithNextLine(t.Line(0, 1), t.LineView(0, 1)); },
         {"0:1024,1024,1024,1024", "4096:1024,1024,768,768,768", "8448:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@8448"},
         {"Part 1:0,4096,", "Part 3:8448,"},
         {"Lines joined"},
         {"SongStructureChanged+"}},
        {"begin a new part at a line: the lowest free number, the old part's overrides",
         [](StructureEditsTest& t)
         {
             // Renaming the last part leaves the names 1, 2 and 4 in use, so the new part is
             // called "Part 3" although it stands second in the song.
             t.song.rootFragment->ChildAt(2)->name = "Part 4";
             // The override has to be set before the edit, since the new part takes it over when
             // it is made. Afterwards index 1 is the new part and the old second part has moved to
             // index 2.
             t.song.rootFragment->ChildAt(0)->tempo = 130.0f;
             t.inspector->BeginNewPart(t.Line(0, 1), t.LineView(0, 1));
             EXPECT_EQ(t.song.rootFragment->ChildAt(1)->tempo, 130.0f);
         },
         {"0:1024,1024,1024,1024", "4096:1024,1024", "6144:768,768,768", "8448:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@4096", "E@6144", "F@8448"},
         {"Part 1:0,", "Part 3:4096,", "Part 2:6144,", "Part 4:8448,"},
         {"Part/Line rearranged"},
         {"SongStructureChanged"}},
        {"shorten a line of 16 quarters to 12: phrases split at the cut, the rest moves left",
         [](StructureEditsTest& t) { t.inspector->SetFragmentLength(t.Line(0, 0), 12 * 256); },
         {"0:1024,1024,1024", "3072:1024,1024", "5120:768,768,768", "7424:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@3072", "E@5120", "F@7424"},
         {"Part 1:0,3072,", "Part 2:5120,", "Part 3:7424,"},
         {"Section length set to 12"},
         {"SongStructureChanged+"}},
        {"lengthen it to 20: its last chord slot grows, later material moves right",
         [](StructureEditsTest& t) { t.inspector->SetFragmentLength(t.Line(0, 0), 20 * 256); },
         {"0:1024,1024,1024,2048", "5120:1024,1024", "7168:768,768,768", "9472:2048"},
         {"A@0", "B@1024>A", "C@2048", "D@5120", "E@7168", "F@9472"},
         {"Part 1:0,5120,", "Part 2:7168,", "Part 3:9472,"},
         {"Section length set to 20"},
         {"SongStructureChanged+"}},
        {"drag the first line down over the second: they swap, phrases keep their offsets",
         [](StructureEditsTest& t)
         {
             // The line of 4096 ticks ends up behind the one of 2048. A, B and C therefore start
             // 2048 later, and D goes from 4096 to 0.
             EXPECT_TRUE(t.inspector->DragStep(t.LineView(0, 0), t.LineView(0, 1)));
             t.inspector->FinishDrag();
         },
         {"0:1024,1024", "2048:1024,1024,1024,1024", "6144:768,768,768", "8448:2048"},
         {"A@2048", "B@3072>A", "C@4096", "D@0", "E@6144", "F@8448"},
         {"Part 1:0,2048,", "Part 2:6144,", "Part 3:8448,"},
         {"Part/line reordered"},
         {"SongStructureChanged"}},
        {"drag a line into another part: it goes before the target and its emptied part is removed",
         [](StructureEditsTest& t)
         {
             // The line from 8448 lands at 0 and pushes the rest back by its 2048 ticks. Its old
             // part is left without lines, so the one drag records two labels and two
             // announcements, the removal before the reordering.
             EXPECT_TRUE(t.inspector->DragStep(t.LineView(2, 0), t.LineView(0, 0)));
             t.inspector->FinishDrag();
         },
         {"0:2048", "2048:1024,1024,1024,1024", "6144:1024,1024", "8192:768,768,768"},
         {"A@2048", "B@3072>A", "C@4096", "D@6144", "E@8192", "F@0"},
         {"Part 1:0,2048,6144,", "Part 2:8192,"},
         {"Part/Line removed", "Part/line reordered"},
         {"SongStructureChanged", "SongStructureChanged"}},
        {"drag the third line of a part up over the first: it goes before the first",
         [](StructureEditsTest& t)
         {
             // The copy gives the first part a third line, at 6144, to drag. Its views are looked
             // up after the edit, when index 2 exists. Once dropped, the copy is at 0 and the two
             // older lines follow at 2048 and 6144, which puts D at 0 and at 6144.
             t.inspector->DuplicateFragment(t.Line(0, 1), t.LineView(0, 1), false);
             EXPECT_TRUE(t.inspector->DragStep(t.LineView(0, 2), t.LineView(0, 0)));
             t.inspector->FinishDrag();
         },
         {"0:1024,1024", "2048:1024,1024,1024,1024", "6144:1024,1024", "8192:768,768,768", "10496:2048"},
         {"A@2048", "B@3072>A", "C@4096", "D@0", "D@6144", "E@8192", "F@10496"},
         {"Part 1:0,2048,6144,", "Part 2:8192,", "Part 3:10496,"},
         {"Part/Line duplicated", "Part/line reordered"},
         {"SongStructureChanged+", "SongStructureChanged"}},
        {"drag a part over a line of another part: the parts swap",
         [](StructureEditsTest& t)
         {
             // A line under a dragged part counts as the part it belongs to. The dragged part goes
             // in front of that one and does not trade places with it: the order becomes 3, 1, 2,
             // not 3, 2, 1.
             EXPECT_TRUE(t.inspector->DragStep(t.PartView(2), t.LineView(0, 1)));
             t.inspector->FinishDrag();
         },
         {"0:2048", "2048:1024,1024,1024,1024", "6144:1024,1024", "8192:768,768,768"},
         {"A@2048", "B@3072>A", "C@4096", "D@6144", "E@8192", "F@0"},
         {"Part 3:0,", "Part 1:2048,6144,", "Part 2:8192,"},
         {"Part/line reordered"},
         {"SongStructureChanged"}},
        {"drag a part over another part: the parts swap",
         [](StructureEditsTest& t)
         {
             // The expected values equal those of the case above: hovering over the part or over
             // one of its lines gives the same result.
             EXPECT_TRUE(t.inspector->DragStep(t.PartView(2), t.PartView(0)));
             t.inspector->FinishDrag();
         },
         {"0:2048", "2048:1024,1024,1024,1024", "6144:1024,1024", "8192:768,768,768"},
         {"A@2048", "B@3072>A", "C@4096", "D@6144", "E@8192", "F@0"},
         {"Part 3:0,", "Part 1:2048,6144,", "Part 2:8192,"},
         {"Part/line reordered"},
         {"SongStructureChanged"}},
    };
    for (const StructureEditCase& c : cases)
    {
        // Puts the case's name into a failure message, which would otherwise show just the shared
        // loop.
        SCOPED_TRACE(c.name);
        // Each case on a song of its own.
        StructureEditsCaseRunner t;
        // Called by hand because the test framework sets up the enclosing fixture alone, and the
        // loop does not use that one.
        t.SetUp();
        c.edit(t);
        EXPECT_EQ(t.Lines(), c.lines);
        EXPECT_EQ(t.SortedPhrases(t.melody), c.melody);
        // TreeShape updates the structure before it reads, so it comes ahead of the check of the
        // views, which prints starts without updating them.
        EXPECT_EQ(t.TreeShape(), c.parts);
        EXPECT_EQ(t.ViewShape(t.Composition()), c.parts) << "the diagram no longer shows the tree";
        EXPECT_EQ(t.labels, c.labels);
        EXPECT_EQ(t.Broadcasts(), c.broadcasts);
        // The checks above are EXPECTs, so a case that fails still gets here and the rest of the
        // table runs.
        t.TearDown();
    }
}

// Strips the song down to one part with one line, which must refuse to go, and then tries edits
// while the song's lock is refused.
TEST_F(StructureEditsTest, TheLastPartStaysAndARefusedLockChangesNothing)
{
    // The parts go from the back, so index 1 still means the second part in the next call. Both
    // removals are recorded, hence the cleared labels after them.
    inspector->RemoveFragment(song.rootFragment->ChildAt(2), PartView(2), false);
    inspector->RemoveFragment(song.rootFragment->ChildAt(1), PartView(1), false);
    labels.clear();
    const StructureStrings before = Lines();
    inspector->RemoveFragment(Line(0, 1), LineView(0, 1), false);
    // This is the last part, so the call must do nothing; the one line counted below is what the
    // removal before it left.
    inspector->RemoveFragment(song.rootFragment->ChildAt(0), PartView(0), false);
    EXPECT_EQ(Lines().size(), 1u) << "the line went, the part stayed";
    labels.clear();
    // Removing a part's last line takes the part along, as the table shows, so this request has to
    // be refused as well. Nothing is recorded for it.
    inspector->RemoveFragment(Line(0, 0), LineView(0, 0), false);
    EXPECT_EQ(Lines(), StructureStrings{"0:1024,1024,1024,1024"});
    EXPECT_TRUE(labels.empty());

    // Another thread owns the song: nothing changes and nothing is recorded.
    song.trackLock.SetBlockingThread(0x7FFFFFF0);
    const StructureStrings held = Lines();
    // With the lock granted, this call alone would give a second line at 4096 and a label, so the
    // two checks below show that the refusal took effect.
    inspector->DuplicateFragment(Line(0, 0), LineView(0, 0), false);
    inspector->BeginNewPart(Line(0, 0), LineView(0, 0));
    inspector->JoinWithNextPart(song.rootFragment->ChildAt(0), PartView(0));
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(Lines(), held);
    EXPECT_TRUE(labels.empty());
    (void)before;
}

// Gives some fragments names of their own and checks that both set-up actions, started at the
// root, reach the parts and their lines.
TEST_F(StructureEditsTest, NamesAndColoursAreSetUpFromTheComposition)
{
    song.rootFragment->ChildAt(0)->name = "Verse";
    song.rootFragment->ChildAt(1)->name = "Chorus";
    Line(0, 1)->name = "Bridge";
    inspector->RenumberFragments(song.rootFragment);
    EXPECT_STREQ(song.rootFragment->ChildAt(0)->name.String(), "Part 1");
    EXPECT_STREQ(song.rootFragment->ChildAt(1)->name.String(), "Part 2");
    EXPECT_STREQ(Line(0, 1)->name.String(), "Line 2");
    EXPECT_TRUE(labels.empty()) << "the diagram is not open: nothing is recorded";

    inspector->SetUpColours(song.rootFragment);
    // The expected colour is computed from hue degrees with fixed other components, and its alpha
    // byte is forced to full. The parts are 45 degrees apart: 160, 205, 250.
    auto hue = [](float degrees) { return LCHColor{degrees, 0.22f, 0.65f, 1.0f}.ToARGB() | 0xFF000000u; };
    EXPECT_EQ(song.rootFragment->ChildAt(0)->colour, hue(160));
    EXPECT_EQ(song.rootFragment->ChildAt(1)->colour, hue(205));
    EXPECT_EQ(song.rootFragment->ChildAt(2)->colour, hue(250));
    EXPECT_EQ(Line(0, 0)->colour, hue(160)) << "the first line takes its part's colour";
    // Just the difference is checked, so how far a later line's colour lies from its part's may
    // change without breaking this test.
    EXPECT_NE(Line(0, 1)->colour, hue(160)) << "the second line is set apart";
}

// Compares the menus of the composition, a part and a line, with entries that do not apply shown
// as disabled instead of left out.
TEST_F(StructureEditsTest, TheActionsMenusOfferWhatTheNodeAllows)
{
    auto items = [](UIPopUp* menu)
    {
        StructureStrings texts;
        for (int i = 0; i < menu->CountItems(); ++i)
            texts.push_back(std::string(menu->ItemAt(i)->Label().String()) +
                            (menu->ItemAt(i)->IsEnabled() ? "" : " (off)"));
        // The caller owns the menu that BuildActionsMenu returns. The labels are copied out before
        // it is deleted.
        delete menu;
        return texts;
    };
    EXPECT_EQ(items(inspector->BuildActionsMenu(song.rootFragment, Composition())),
              (StructureStrings{"Set up names", "Set up colors", "Set up structure"}));
    EXPECT_EQ(items(inspector->BuildActionsMenu(song.rootFragment->ChildAt(0), PartView(0))),
              StructureStrings{"Join with next part"});
    // Nothing follows the third part, so there is nothing to join it with.
    EXPECT_EQ(items(inspector->BuildActionsMenu(song.rootFragment->ChildAt(2), PartView(2))),
              StructureStrings{"Join with next part (off)"});
    // The first line already begins its part, so a new part there would leave the old one empty.
    EXPECT_EQ(items(inspector->BuildActionsMenu(Line(0, 0), LineView(0, 0))),
              (StructureStrings{"Join with next line", "Begin new part here (off)"}));
    // This line is both the last of the song and the first of its part, so neither action applies.
    EXPECT_EQ(items(inspector->BuildActionsMenu(Line(2, 0), LineView(2, 0))),
              (StructureStrings{"Join with next line (off)", "Begin new part here (off)"}));
}

namespace
{
// The song's MIDI file as python3-mido reads it: each track's note starts and the signature changes, in song
// ticks (256 a quarter note).
struct StructureMidiFile
{
    std::vector<int32_t> melodyStarts;
    // An entry is the tick and the signature, such as "6144:3/4".
    StructureStrings signatures;
};

// Exports the song into the folder, has the file dumped as lines of words and collects the
// melody's note starts and the signatures from them.
StructureMidiFile StructureExportedMidi(Song& song, const std::string& folder, const char* name)
{
    for (Track* track : song.tracks)
    {
        // The phrases are rendered anew before the export, so the notes written follow the
        // structure as it is at this call and not an earlier one.
        track->MarkAllDirty(true);
        track->RenderPhrases(true);
    }
    const std::string path = folder + "/" + name;
    EXPECT_EQ(song.ExportMIDI(path.c_str(), 0, 0, true), 0);
    StructureMidiFile file;
    int ticksPerBeat = 256;
    // Carried from line to line: a chunk line clears it, and a name line sets it when the name is
    // Melody. Notes of other tracks are thus passed over, while signatures are taken from any
    // chunk.
    bool inMelody = false;
    for (const std::string& line : mido_support::Dump(path, folder))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "file")
        {
            int type = 0;
            // The file's own resolution replaces the default of 256 and must be read before the
            // first note or signature that is to be scaled.
            words >> type >> ticksPerBeat;
        }
        else if (kind == "chunk")
            inMelody = false;
        else if (kind == "name")
            inMelody = line == "name Melody";
        else if (kind == "note" && inMelody)
        {
            int64_t start = 0;
            words >> start;
            // Scales to song ticks in 64 bits, so the product cannot overflow before the division.
            // In a file with 480 ticks a beat, a note at 960 gives 960 * 256 / 480 = 512.
            file.melodyStarts.push_back(static_cast<int32_t>(start * 256 / ticksPerBeat));
        }
        else if (kind == "signature")
        {
            int64_t at = 0;
            int numerator = 0;
            int denominator = 0;
            words >> at >> numerator >> denominator;
            file.signatures.push_back(std::to_string(at * 256 / ticksPerBeat) + ":" +
                                      std::to_string(numerator) + "/" + std::to_string(denominator));
        }
    }
    return file;
}
} // namespace

// What a player hears: "Add empty" after the 3/4 part repeats its bars (and its signature) in silence and
// plays everything after it later; "Duplicate with content" plays the line's notes twice.
TEST_F(StructureEditsTest, TheExportedFileFollowsTheStructureEdits)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const StructureMidiFile before = StructureExportedMidi(song, scratch.Path(), "before.mid");
    // Without notes the comparisons below would hold between empty lists and prove nothing.
    ASSERT_FALSE(before.melodyStarts.empty());
    inspector->DuplicateFragment(song.rootFragment->ChildAt(1), PartView(1), true);
    const StructureMidiFile empty = StructureExportedMidi(song, scratch.Path(), "empty.mid");
    std::vector<int32_t> later;
    // The 3/4 part ends at 8448 and is 2304 ticks long. A note at 8448 is expected at 10752, and
    // one at 8447 stays where it was.
    for (int32_t start : before.melodyStarts)
        later.push_back(start >= 8448 ? start + 2304 : start);
    EXPECT_EQ(empty.melodyStarts, later);
    const auto has = [](const StructureStrings& list, const char* entry)
    { return std::find(list.begin(), list.end(), entry) != list.end(); };
    EXPECT_TRUE(has(empty.signatures, "6144:3/4"));
    EXPECT_FALSE(has(before.signatures, "10752:4/4"));
    EXPECT_TRUE(has(empty.signatures, "10752:4/4")) << "the copy keeps the part's 3/4; 4/4 comes back later";
    // The silent copy now covers 8448 to 10752 in 3/4, so the change back to 4/4 must no longer be
    // at the old place.
    EXPECT_FALSE(has(empty.signatures, "8448:4/4"));

    // Works on the song as the first edit left it. The line from 4096 to 6144 is copied to 6144 to
    // 8192, and the parts behind it move on.
    inspector->DuplicateFragment(Line(0, 1), LineView(0, 1), false);
    const StructureMidiFile twice = StructureExportedMidi(song, scratch.Path(), "twice.mid");
    // The range includes its start and excludes its end, so a note exactly at 6144 belongs to the
    // copy and not to the line before it.
    const auto count = [](const std::vector<int32_t>& starts, int32_t from, int32_t to)
    { return std::count_if(starts.begin(), starts.end(), [&](int32_t s) { return s >= from && s < to; }); };
    EXPECT_EQ(count(twice.melodyStarts, 6144, 8192), count(empty.melodyStarts, 4096, 6144))
        << "the copied line plays the notes of the line it copies";
    // The total grows by the copied notes and no more, so no other note was lost or doubled.
    EXPECT_EQ(twice.melodyStarts.size(), empty.melodyStarts.size() + count(empty.melodyStarts, 4096, 6144));
}
