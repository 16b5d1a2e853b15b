/*
 * Drives the structure inspector with an editor, a headless window and a 32-bar song, and checks
 * what its setup panel, diagram and pop-up lists do to the song tree and the window's layers.
 * Tests set the inspector's public fields, act through Rebuild() or call the inspector directly,
 * then read the result back from the fragments. Posted work, frames and timed callbacks do not
 * happen by themselves here; a test that needs them runs them. Positions and lengths are in ticks,
 * 1024 to a 4/4 bar and 256 to a quarter note.
 */
#include "editor/inspectors/UIStructureInspector.h"
#include "editor/inspectors/UIStructureView.h"

#include "editor/TESKEditor.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/RecordingContext.h"
#include "theory/BasicChord.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using SetupStrings = std::vector<std::string>;

// A 32-bar song in 4/4 kept in two parts of one line each, eight chord slots of four bars; the slot at bar 9
// holds a G major chord. The editor has a window, so the panel opens as a layer.
class StructureSetupTest : public ::testing::Test
{
protected:
    // Builds from the inside out: the song tree first, then the window, the editor that is given
    // the window, and last the inspector and listener that work on the editor's bus context.
    // TearDown() goes the opposite way. The table test also calls both by hand, so the pair has to
    // leave the fixture ready for another round.
    void SetUp() override
    {
        SongFragment* root = song->rootFragment;
        root->tempo = 120.0f;
        root->signature = TimeSignature::FourFour();
        for (int p = 0; p < 2; ++p)
        {
            auto* part = new SongFragment;
            root->AddChild(part);
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int s = 0; s < 4; ++s)
            {
                auto* slot = new SongFragment;
                // Four 4/4 bars of 1024 ticks. Only the slots get a length; those of the lines and
                // parts follow from UpdateStructure().
                slot->length = 4096;
                line->AddChild(slot);
            }
        }
        // Third slot of the first line: two slots of 4096 lie before it, so it starts at tick
        // 8192, which is bar 9 counted from one.
        root->ChildAt(0)->ChildAt(0)->ChildAt(2)->chord.SetTriad(7, false);
        song->InvalidateAll();
        song->UpdateStructure();

        window = new UIKitWindow(&platform, PRect(0, 0, 800, 600), "structuresetup", "Velquor");
        window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->SetSong(song.get());
        inspector = new UIStructureInspector(editor->GetBusContext(), editor.get());
        // Stands in for the real undo step and keeps its label, so a test can tell both that a
        // step was recorded and how many.
        inspector->recordUndo = [this](const char* text) { labels.emplace_back(text); };
        listener = new RecordingContext(editor->GetBusContext(), "setup listener");
        listener->Subscribe("Structure:SongStructureChanged");
    }
    // The listener and the inspector use the editor's bus context, so they are released while the
    // editor still lives. The editor lets go of the song before it is destroyed, and the window it
    // was given goes last.
    void TearDown() override
    {
        // Lifts a block a test may have left on the song's lock before the inspector and the
        // editor let go of the song.
        song->trackLock.SetBlockingThread(0);
        listener->Release();
        inspector->Release();
        editor->SetSong(nullptr);
        editor.reset();
        window->Quit();
    }

    // Opens the panel and presses its Rebuild button; whether the press rebuilt.
    bool Rebuild()
    {
        // This also holds when the panel is already open, since a second call then returns true
        // and keeps the same layer.
        EXPECT_TRUE(inspector->SetupStructure());
        UIWindowBase::layer_info* layer = window->FindLayer(inspector->SetupLayer());
        if (layer == nullptr) return false;
        UIElement* button = layer->element->FindChild("Rebuild structure");
        EXPECT_NE(button, nullptr);
        if (button == nullptr) return false;
        // The click posts the rebuild to the window's looper (it closes the panel the button is in), which
        // does not run here: the test runs it as the looper would.
        const int queued = window->CountQueued();
        // Compared with the count taken just before, so entries already waiting in the queue do
        // not disturb the check.
        if (auto* pressable = dynamic_cast<UIButton*>(button)) pressable->Invoke(1);
        EXPECT_EQ(window->CountQueued(), queued + 1) << "the click posts the rebuild";
        // The looper runs it holding the window's lock; without it, a window thread drawing at that moment
        // would make the rebuild's own try of the lock fail.
        if (!window->LockWindow()) return false;
        const bool rebuilt = inspector->RebuildFromSetup(nullptr);
        window->UnlockWindow();
        return rebuilt;
    }
    // Each part as "name:line start/length …".
    SetupStrings Parts()
    {
        // Starts and lengths are derived values; they have to be brought up to date before they
        // are read.
        song->UpdateStructure();
        SetupStrings parts;
        for (int i = 0; i < song->rootFragment->CountChildren(); ++i)
        {
            SongFragment* part = song->rootFragment->ChildAt(i);
            std::string text = std::string(part->name.String()) + ":";
            for (int j = 0; j < part->CountChildren(); ++j)
            {
                SongFragment* line = part->ChildAt(j);
                // Starts count from the beginning of the song, not of the part, and both numbers
                // are whole units of 1024 ticks: a line at tick 18432 of 4096 ticks reads "18+4".
                // The division drops any rest, so a line off the bar grid would show rounded down.
                text += " " + std::to_string(line->start / 1024) + "+" + std::to_string(line->length / 1024);
            }
            parts.push_back(text);
        }
        return parts;
    }

    std::unique_ptr<Song> song = std::make_unique<Song>();
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::unique_ptr<TESKEditor> editor;
    UIStructureInspector* inspector = nullptr;
    RecordingContext* listener = nullptr;
    SetupStrings labels;
};

// One row of the rebuild table: the four numbers of the panel, the signature to set on the
// composition, and the text Parts() has to give afterwards. A nonzero `single` stands for one long
// line, which overrides the other three numbers.
struct StructureSetupCase
{
    const char* name;
    int16_t intro;
    int16_t barsPerLine;
    int16_t linesPerPart;
    int16_t single;
    TimeSignature signature;
    SetupStrings parts; // bars: "start+length"
};
} // namespace

// The rebuild divides the same 32 bars by the panel's numbers; chords keep their bars and the structure is
// named and coloured afresh.
TEST_F(StructureSetupTest, TheRebuildDividesTheSongByBarsLinesAndParts)
{
    // In the second row the intro takes bars 0 to 2 and 30 bars remain. Four lines of four reach
    // bar 18, three more reach bar 30, and the last line gets the 2 bars left. In the last row 32
    // quarter-note bars make 32 * 256 = 8192 ticks, so each line is printed as 8, and the four
    // lines fit into one part of up to eight.
    const std::vector<StructureSetupCase> cases = {
        {"4 bars per line, 4 lines per part",
         0,
         4,
         4,
         0,
         TimeSignature::FourFour(),
         {"Part 1: 0+4 4+4 8+4 12+4", "Part 2: 16+4 20+4 24+4 28+4"}},
        {"an intro of 2 bars, the last line the remainder",
         2,
         4,
         4,
         0,
         TimeSignature::FourFour(),
         {"Part 1: 0+2", "Part 2: 2+4 6+4 10+4 14+4", "Part 3: 18+4 22+4 26+4 30+2"}},
        {"one single line", 2, 4, 4, 1, TimeSignature::FourFour(), {"Part 1: 0+32"}},
        {"an intro longer than the song gives no intro part",
         40,
         8,
         2,
         0,
         TimeSignature::FourFour(),
         {"Part 1: 0+8 8+8", "Part 2: 16+8 24+8"}},
        {"following the host signature a bar is a quarter note",
         0,
         32,
         8,
         0,
         TimeSignature::ExternalMarker(),
         {"Part 1: 0+8 8+8 16+8 24+8"}},
    };
    for (const StructureSetupCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp() once, so that round is undone before its song is
        // replaced; TearDown() still reaches through `song`. The SetUp() at the end of the last
        // round is matched by the framework's own TearDown().
        TearDown();
        song = std::make_unique<Song>();
        labels.clear();
        SetUp();
        // Set after SetUp(), which writes 4/4, and before Rebuild(), which measures its bars by
        // it.
        song->rootFragment->signature = c.signature;
        inspector->introBars = c.intro;
        inspector->barsPerLine = c.barsPerLine;
        inspector->linesPerPart = c.linesPerPart;
        inspector->useOneLongLine = c.single;
        EXPECT_TRUE(Rebuild());
        EXPECT_EQ(Parts(), c.parts);
        EXPECT_EQ(song->rootFragment->length, 32 * 1024);
        // The 3 asks for the level of the chord slots: part, line, slot. The row with one single
        // line shows the difference, as its line starts at 0 while the slot found must start at
        // 8192.
        SongFragment* atBar9 = SongFragment::FindFragmentAt(8 * 1024, song->rootFragment, 3);
        ASSERT_NE(atBar9, nullptr);
        EXPECT_EQ(atBar9->start, 8 * 1024) << "the chord at bar 9 stays there";
        EXPECT_EQ(atBar9->chord.root, 7);
        EXPECT_EQ(inspector->SetupLayer(), 0u) << "the panel closes";
        // The listener is made anew by SetUp() for each row, so exactly one announcement belongs
        // to this rebuild.
        EXPECT_EQ(listener->Names().size(), 1u);
        EXPECT_STREQ(song->rootFragment->ChildAt(0)->ChildAt(0)->name.String(), "Line 1");
    }
}

TEST_F(StructureSetupTest, TheLinesAreNamedPerPartAndAnUndoStepIsRecorded)
{
    ASSERT_TRUE(Rebuild());
    SongFragment* second = song->rootFragment->ChildAt(1);
    ASSERT_EQ(second->CountChildren(), 4);
    EXPECT_STREQ(second->name.String(), "Part 2");
    EXPECT_STREQ(second->ChildAt(3)->name.String(), "Line 4");
    EXPECT_EQ(labels, SetupStrings{"Structure rebuilt"});
}

TEST_F(StructureSetupTest, ARefusedSongLockKeepsThePanelOpenAndTheStructure)
{
    song->trackLock.SetBlockingThread(0x7FFFFFF0);
    // Reads the old structure with the block lifted, because Parts() updates the song, and then
    // sets the block again for the rebuild. Running the lambda on the spot lets the result be
    // const.
    const SetupStrings before = [this]
    {
        song->trackLock.SetBlockingThread(0);
        SetupStrings parts = Parts();
        song->trackLock.SetBlockingThread(0x7FFFFFF0);
        return parts;
    }();
    // The panel opens and the click is queued as usual; it is RebuildFromSetup() that answers
    // false. The layer checks below rule out a false that came from a panel that never opened.
    EXPECT_FALSE(Rebuild());
    EXPECT_NE(inspector->SetupLayer(), 0u);
    EXPECT_TRUE(window->HasLayer(inspector->SetupLayer())) << "the panel stays for another try";
    EXPECT_GE(window->CountLayers(), 2) << "the refusal is said: a feedback message beside the panel";
    EXPECT_TRUE(listener->Names().empty()) << "nothing was rebuilt, nothing is announced";
    EXPECT_TRUE(labels.empty());
    // Lifted again before Parts() updates the song for the comparison.
    song->trackLock.SetBlockingThread(0);
    EXPECT_EQ(Parts(), before);

    // A second opening returns the open panel.
    const uint32_t open = inspector->SetupLayer();
    EXPECT_TRUE(inspector->SetupStructure());
    EXPECT_EQ(inspector->SetupLayer(), open);
}

TEST_F(StructureSetupTest, ThePanelNamesTheSignatureAndASingleLineDisablesTheNumbers)
{
    song->rootFragment->signature = TimeSignature::ExternalMarker();
    // Builds the panel's content without opening a layer, so the test owns the element and deletes
    // it.
    std::unique_ptr<UIElement> panel(inspector->PrepareSetupStructureElement());
    UIElement* text =
        panel->FindIf([](UIElement* element) { return dynamic_cast<UIString*>(element) != nullptr; });
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<UIString*>(text)->GetText().String(), "Using current signature: -/-");

    song->rootFragment->signature = TimeSignature(6, 8);
    inspector->useOneLongLine = 1;
    // The signature and the single-line choice are read while the panel is prepared, so a change
    // shows only in a new one. The old panel is deleted here and `text` with it, which is why the
    // text is looked up again.
    panel.reset(inspector->PrepareSetupStructureElement());
    text = panel->FindIf([](UIElement* element) { return dynamic_cast<UIString*>(element) != nullptr; });
    EXPECT_STREQ(static_cast<UIString*>(text)->GetText().String(), "Using current signature: 6/8");
    int disabled = 0;
    // The predicate answers false for every element, so the search never stops early and serves as
    // a walk over the whole tree. The check asks for at least three, as other controls may be
    // disabled too.
    panel->FindIf(
        [&disabled](UIElement* element)
        {
            disabled += element->IsEnabled() ? 0 : 1;
            return false;
        });
    EXPECT_GE(disabled, 3) << "the three numbers wait while one long line is chosen";
}

TEST_F(StructureSetupTest, TheDiagramOpensAsALayerAndANewSongClosesIt)
{
    std::unique_ptr<UIElement> bar(inspector->CreateStructureBar());
    ASSERT_TRUE(inspector->OpenStructureDiagram());
    // Kept in a local because DiagramLayer() goes back to 0 on closing, while the window still has
    // to be asked about the old id.
    const uint32_t layer = inspector->DiagramLayer();
    ASSERT_NE(layer, 0u);
    EXPECT_TRUE(window->HasLayer(layer));
    PMessage changed(kContextEventCode);
    changed.AddString("name", "app:SongChanged");
    // Hands the event straight to the inspector instead of sending it over the bus.
    inspector->MessageReceived(&changed);
    EXPECT_EQ(inspector->DiagramLayer(), 0u);
    EXPECT_FALSE(window->HasLayer(layer));
}

TEST_F(StructureSetupTest, TheSettingsComeBackFromTheStateAndStayInTheirRanges)
{
    inspector->barsPerLine = 8;
    inspector->linesPerPart = 2;
    PMessage saved;
    inspector->SaveState(&saved);
    inspector->Release();
    // The settings are taken from the "Structure" entry of the bus context's state after the
    // inspector is gone, which is where the next inspector finds them.
    PMessage* state = editor->GetBusContext()->EffectiveState();
    PMessage mine;
    ASSERT_EQ(state->FindMessage("Structure", &mine), 0);
    mine.RemoveName("intro_bars");
    mine.AddInt16("intro_bars", 900);
    state->RemoveName("Structure");
    // FindMessage filled a separate message, so the edited one has to take the place of the stored
    // one to have an effect.
    state->AddMessage("Structure", mine);
    // Assigned to the fixture's member so that TearDown() releases this second inspector.
    inspector = new UIStructureInspector(editor->GetBusContext(), editor.get());
    EXPECT_EQ(inspector->barsPerLine, 8);
    EXPECT_EQ(inspector->linesPerPart, 2);
    EXPECT_EQ(inspector->introBars, 32) << "a stored value out of range is held at the field's end";
}

// The bar's lists and "More properties" open as layers of the editor's window.
TEST_F(StructureSetupTest, TheBarsListsOpenBelowTheBarAndALinkClosesItsList)
{
    std::unique_ptr<UIElement> bar(inspector->CreateStructureBar());
    inspector->ShowFragment(song->rootFragment);
    const int before = window->CountLayers();
    EXPECT_FALSE(inspector->OpenBarPopUp(inspector->ShowLinesButton(), UIStructureInspector::BarPopUp::lines))
        << "the composition has no list of lines";
    EXPECT_EQ(window->CountLayers(), before);

    ASSERT_TRUE(inspector->OpenBarPopUp(inspector->ShowPartsButton(), UIStructureInspector::BarPopUp::parts));
    ASSERT_EQ(window->CountLayers(), before + 1);
    // Layers are indexed from the bottom, so the list just opened is the last one.
    UIWindowBase::layer_info* layer = window->LayerAt(window->CountLayers() - 1);
    std::vector<UIURLString*> links;
    std::vector<UIElement*> pending{layer->element};
    while (!pending.empty())
    {
        // Taking from the back visits a parent's last child first, so the links are not collected
        // in the order of the parts. The wanted one is therefore found by its text below, not by
        // its index.
        UIElement* element = pending.back();
        pending.pop_back();
        if (auto* link = dynamic_cast<UIURLString*>(element)) links.push_back(link);
        for (int i = 0; i < element->CountChildren(); ++i)
            pending.push_back(element->ChildAt(i));
    }
    ASSERT_EQ(links.size(), 2u) << "one link per part";
    UIURLString* second = links[0]->Window() != nullptr ? links[0] : nullptr;
    ASSERT_NE(second, nullptr) << "the list lives in the window";
    for (UIURLString* link : links)
        if (std::string(link->GetText().String()) == song->rootFragment->ChildAt(1)->GetName().String())
            second = link;
    second->onClick(second);
    EXPECT_EQ(inspector->Inspected(), song->rootFragment->ChildAt(1));
    EXPECT_EQ(window->CountLayers(), before) << "choosing closes the list";

    ASSERT_TRUE(
        inspector->OpenBarPopUp(inspector->ShowPartsButton(), UIStructureInspector::BarPopUp::properties));
    EXPECT_NE(inspector->PropertiesLayer(), 0u);
    EXPECT_NE(inspector->RulesMenu(), nullptr);
    // Closed from the window's side, not through the inspector, which has to notice it and drop
    // its layer id and its pointers to the controls.
    window->CloseLayer(inspector->PropertiesLayer(), true, true);
    EXPECT_EQ(inspector->PropertiesLayer(), 0u);
    EXPECT_EQ(inspector->RulesMenu(), nullptr) << "the closed panel's controls are forgotten";
}

// Two views swapped by a drag in the open diagram slide into their places over 200 ms; the pointer waits.
TEST_F(StructureSetupTest, SwappedViewsSlideIntoPlaceAndTheDragWaitsForThem)
{
    int64_t now = 1000000;
    window->SetTickClock([&now] { return now; }, true);
    std::unique_ptr<UIElement> bar(inspector->CreateStructureBar());
    ASSERT_TRUE(inspector->OpenStructureDiagram());
    // One frame lays the diagram out; before it the views have no positions to compare.
    window->RunFrame();
    UIElement* composition = inspector->DiagramContainer()->ChildAt(0);
    std::vector<UIStructureView*> parts;
    for (int i = 0; i < composition->CountChildren(); ++i)
        if (auto* view = dynamic_cast<UIStructureView*>(composition->ChildAt(i))) parts.push_back(view);
    ASSERT_EQ(parts.size(), 2u);
    UIStructureView* first = parts[0];
    UIStructureView* second = parts[1];
    const float firstTop = first->GetFrame().top;
    const float secondTop = second->GetFrame().top;
    ASSERT_LT(firstTop, secondTop);

    // Moves the second part's view to the place of the first. The song's order changes with it,
    // while the frames only follow during the slide.
    ASSERT_TRUE(inspector->DragStep(second, first));
    EXPECT_TRUE(inspector->SwapSlideRunning());
    EXPECT_EQ(second->GetFrame().top, secondTop) << "it starts where it stood";
    EXPECT_FALSE(inspector->DragStep(first, second)) << "the pointer waits for the slide";

    now += UIStructureInspector::kSwapSlideDuration / 2;
    window->RunTimedCallbacks(now);
    // Checked as lying between the two places, not at an exact middle, so the course of the slide
    // is left open.
    const float halfway = second->GetFrame().top;
    EXPECT_LT(halfway, secondTop);
    EXPECT_GT(halfway, firstTop - 1);

    // One and a half durations have now passed since the start, so the slide must stop exactly at
    // its goal and not run past it.
    now += UIStructureInspector::kSwapSlideDuration;
    window->RunTimedCallbacks(now);
    EXPECT_FALSE(inspector->SwapSlideRunning());
    EXPECT_EQ(second->GetFrame().top, firstTop) << "the moved part ends in the first place";
    // Only lower than before: its new top depends on the height of the view that now stands above
    // it.
    EXPECT_GT(first->GetFrame().top, firstTop);
    EXPECT_EQ(song->rootFragment->ChildAt(0), second->Fragment());
    inspector->FinishDrag();
}
