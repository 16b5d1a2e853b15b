// The "Melody Editor" page in a headless window: its slot in the editor, the section grid's cells and
// presses, and how the page looks.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/DragRecord.h"
#include "editor/DragSources.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/IncrementNameNumber.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/PhraseClipboard.h"
#include "editor/melody/UIChordsHeader.h"
#include "editor/melody/UIMelodyEditorHeader.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "framework/PTimer.h"
#include "library/DatabaseRecord.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/TimeSignature.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "tests/editor/DragButtonPress.h"
#include "tests/editor/melody/MelodyEditorFixture.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace melody_editor_test;

namespace
{
constexpr int32_t kPageBar = 1024;

class MelodyPage : public MelodyEditorFixture
{
protected:
    void SetUp() override
    {
        MelodyEditorFixture::SetUp();
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "melodypage", "Melody");
        window->SetRootElement(melody->CreatePanel(), nullptr, true, false);
        // A fixed melody: what the page shows does not depend on the clock's seeds.
        MakeMelody({{1, 1, kPageBar}, {2, 2, kPageBar}, {1, 2, 512}, {0, 0, 512}, {3, 3, kPageBar}}, 3);
        Settings().segments[1].transpose = 2;
        Settings().segments[1].flags = 2;
        Settings().segments[2].caesura_start = 256;
        Settings().segments[2].caesura_end = 512;
        Settings().segments[2].caesura_mode = 1;
        // A held note from the last quarter to the section's end.
        Settings().segments[4].caesura_start = 768;
        Settings().segments[4].caesura_end = -1;
        Settings().segments[4].caesura_mode = 2;
        melody->UpdateMelody(true, true);
        window->RequestLayout(melody->Panel(), 0, 0);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        window->Quit();
        MelodyEditorFixture::TearDown();
    }

    PDrawSurface Picture(UIElement* element, int width, int height)
    {
        window->RecalculateLayout2(true);
        PDrawSurface surface = WindowCanvas(width, height);
        DrawElementTree(&surface, element, surface.Bounds());
        return surface;
    }

    // The middle of a section's cell in a row.
    PPoint CellMiddle(int32_t section, int32_t row)
    {
        const PRect cell = melody->Header()->CellRect(section, row);
        return PPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    }
    PPoint IconMiddle(int32_t section, int32_t row, int32_t index)
    {
        const PRect icon = melody->Header()->IconRect(section, row, index);
        return PPoint((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
    }

    bool Send(const char* code)
    {
        uint32_t what = 0;
        for (int i = 0; i < 4; ++i)
            what = (what << 8) | static_cast<uint8_t>(code[i]);
        PMessage message(what);
        message.AddInt32("modi", 0);
        return melody->MessageReceived(&message);
    }

    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    // The ruler draws with the main editor's timeline settings.
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UIKitWindow* window = nullptr;
};
} // namespace

TEST_F(MelodyPage, TheEditorsMelodySlotBuildsThePage)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RegisterMelodyEditorPage(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("Melody Editor"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->builder);
    PanelBuildOutput output;
    ASSERT_TRUE(slot->builder(editor, output));
    std::unique_ptr<UIElement> built(output.page);
    auto* page = dynamic_cast<MelodyEditorContext*>(built->GetContext());
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->Name(), "melodyeditor");
    EXPECT_GT(page->Settings()->segments.size(), 0u);
    EXPECT_EQ(page->CountHistory(), 1);
    EXPECT_FALSE(page->ApplyButton()->IsEnabled());
    EXPECT_FALSE(page->UndoButton()->IsEnabled());
    built.reset();
    page->Release();
}

// The melody editor's note keys work on its piano roll: select all and deselect.
TEST_F(MelodyPage, TheNoteShortcutsSelectAndDeselectThePianoRollsNotes)
{
    PhraseEditorElement2* roll = melody->PianoRoll();
    ASSERT_NE(roll, nullptr);
    EXPECT_TRUE(Send("seal"));
    EXPECT_TRUE(roll->HasSelectedNotes());
    EXPECT_TRUE(Send("dese"));
    EXPECT_FALSE(roll->HasSelectedNotes());
}

// Notes edited in the piano roll go back into the motive of the section they were in: the next rendering
// shows them, also in the other section of that motive, and each edit is one step that Undo takes back.
TEST_F(MelodyPage, NoteEditsGoBackIntoTheSectionsMotive)
{
    struct note_edit
    {
        const char* name;
        std::vector<int32_t> selected; // starts of the notes selected in section 0
        std::vector<const char*> codes;
        int32_t pastePosition;
        std::vector<int32_t> motiveStarts; // motive 'A' afterwards
    };
    const std::vector<note_edit> cases = {
        {"delete", {256}, {"remo"}, 0, {0, 512, 768}},
        {"delete from the menu code", {256, 768}, {"Remo"}, 0, {0, 512}},
        {"move right by the snap", {256}, {"mvrt"}, 0, {0, 320, 512, 768}},
        {"move left by the snap", {256}, {"mvlt"}, 0, {0, 192, 512, 768}},
        {"cut", {512}, {"cut "}, 0, {0, 256, 768}},
        {"copy and paste", {0}, {"copy", "past"}, 128, {0, 128, 256, 512, 768}},
        {"cut and paste", {768}, {"cut ", "past"}, 896, {0, 256, 512, 896}},
        {"move, then quantize to quarters", {256}, {"mvrt", "Quan"}, 0, {0, 256, 512, 768}},
    };
    const MelodyEditorSettings original(Settings());
    for (const note_edit& edit : cases)
    {
        SCOPED_TRACE(edit.name);
        Settings() = original;
        melody->UpdateMelody(true, true);
        melody->SelectSection(0);
        PhraseNoteList& notes = melody->WorkInstance()->edit_notes;
        for (PhraseNoteEvent& event : notes.events)
            if (std::find(edit.selected.begin(), edit.selected.end(), event.start) != edit.selected.end())
                event.flags |= PhraseNoteEvent::kSelected;
        melody->playPosition = edit.pastePosition;
        const int32_t before = melody->CountHistory();
        int32_t steps = 0;
        for (const char* code : edit.codes)
        {
            EXPECT_TRUE(Send(code)) << code;
            if (std::string_view(code) != "copy") ++steps;
        }
        std::vector<int32_t> starts;
        for (const BasicNote& note : Settings().motives[0]->notes->notes)
            starts.push_back(note.start);
        EXPECT_EQ(starts, edit.motiveStarts);
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
        // Section 2 plays motive 'A' too: it shows the edit without being touched.
        std::vector<int32_t> inThird;
        for (const PhraseNoteEvent& event : melody->WorkInstance()->edit_notes.events)
            if (event.start >= 2048 && event.start < 2560) inThird.push_back(event.start - 2048);
        EXPECT_FALSE(inThird.empty());
        EXPECT_EQ(melody->CountHistory(),
                  std::min(before + steps, int32_t{MelodyEditorContext::kHistoryLimit}));
        for (int32_t i = 0; i < steps; ++i)
            EXPECT_TRUE(melody->Undo());
        std::vector<int32_t> undone;
        for (const BasicNote& note : Settings().motives[0]->notes->notes)
            undone.push_back(note.start);
        EXPECT_EQ(undone, (std::vector<int32_t>{0, 256, 512, 768}));
    }
}

// A selection keeps to the section under the mouse, so that an edit goes into one motive.
TEST_F(MelodyPage, SelectingKeepsToTheHoveredSection)
{
    melody->SelectSection(1);
    EXPECT_TRUE(Send("seal"));
    std::vector<int32_t> selected;
    for (const PhraseNoteEvent& event : melody->WorkInstance()->edit_notes.events)
        if ((event.flags & PhraseNoteEvent::kSelected) != 0) selected.push_back(event.start);
    ASSERT_FALSE(selected.empty());
    for (int32_t start : selected)
        EXPECT_TRUE(start >= 1024 && start < 2048) << start;
}

// A note moved out of its section into the next one leaves the first motive and joins the second.
TEST_F(MelodyPage, ANoteMovedAcrossASectionEdgeChangesBothMotives)
{
    melody->SelectSection(0);
    for (PhraseNoteEvent& event : melody->WorkInstance()->edit_notes.events)
        if (event.start == 768) event.flags |= PhraseNoteEvent::kSelected;
    melody->snap = 512;
    EXPECT_TRUE(Send("mvrt"));
    const auto startsOf = [this](size_t motive)
    {
        std::vector<int32_t> starts;
        for (const BasicNote& note : Settings().motives[motive]->notes->notes)
            starts.push_back(note.start);
        return starts;
    };
    EXPECT_EQ(startsOf(0), (std::vector<int32_t>{0, 256, 512}));
    EXPECT_EQ(startsOf(1).size(), 5u);
}

// The ruler over the roll: its cursor is where a split cuts, a press in the roll moves it, and its bars lie
// on the section grid's edges.
TEST_F(MelodyPage, TheRulersCursorIsThePagesPlayPosition)
{
    UITimelineView* view = melody->TimelineView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->ruler);
    Picture(melody->Panel(), 1280, 720);
    // The ruler draws its lines one pixel into the note area.
    EXPECT_NEAR(view->ruler->TickToX(1024), melody->Header()->SectionRect(1).left, 1.0f);
    EXPECT_NEAR(view->ruler->TickToX(2048), melody->Header()->SectionRect(2).left, 1.0f);
    EXPECT_NEAR(view->ruler->TickToX(4096), melody->Header()->SectionRect(4).right, 1.0f);
    view->ruler->SetPosition(1024 + 256, false, false);
    EXPECT_EQ(melody->playPosition, 1024 + 256);
    EXPECT_TRUE(Send("Splt"));
    ASSERT_EQ(Settings().segments.size(), 6u);
    EXPECT_EQ(Settings().segments[1].length, 256);
    EXPECT_EQ(Settings().segments[2].length, 768);
    melody->PianoRoll()->callbacks.playPositionSet(512, melody->PianoRoll());
    EXPECT_EQ(view->GetPosition(), 512);
    EXPECT_EQ(melody->playPosition, 512);
}

// The "REST/HOLD:" row's arrows: clicks place, flip and extend them, drags draw, resize and move them, any
// other button removes them; rest sections take none. Section 0 is motive 'A', one bar, no caesura.
TEST_F(MelodyPage, CaesuraArrowsArePlacedFlippedDraggedAndRemoved)
{
    UIMelodyEditorHeader& grid = *melody->Header();
    Picture(melody->Panel(), 1280, 720);
    const auto x = [&](int32_t section, int32_t tick)
    { return grid.CaesuraTickX(melody->SectionStart(section) + tick) + 1; };
    const auto caesura = [this](int32_t section)
    {
        const auto& segment = Settings().segments[static_cast<size_t>(section)];
        return std::tuple<int32_t, int32_t, int32_t>{segment.caesura_start, segment.caesura_end,
                                                     segment.caesura_mode};
    };
    using Caesura = std::tuple<int32_t, int32_t, int32_t>;

    // A click sets the start: the arrow reaches the section's end.
    const int32_t history = melody->CountHistory();
    grid.CaesuraClick(0, x(0, 512));
    EXPECT_EQ(caesura(0), (Caesura{512, -1, 1}));
    EXPECT_EQ(melody->CountHistory(), history + 1);
    // Clicks inside it flip rest, held note, inactive, rest.
    for (int32_t mode : {2, 0, 1})
    {
        grid.CaesuraClick(0, x(0, 768));
        EXPECT_EQ(std::get<2>(caesura(0)), mode);
    }
    // A right click anywhere in the cell removes it.
    grid.CaesuraPress(0, PPoint(x(0, 64), grid.CellRect(0, 4).top + 2), 2);
    EXPECT_EQ(caesura(0), (Caesura{-1, -1, 1}));

    struct drag_case
    {
        const char* name;
        Caesura before;
        int32_t from, to; // ticks in the section
        Caesura after;
    };
    const std::vector<drag_case> drags = {
        {"drawn right to left is put in order", {-1, -1, 1}, 768, 256, {256, 768, 1}},
        {"the end handle at the section's end opens the end", {256, 512, 1}, 512, 1024, {256, -1, 1}},
        {"the start handle turns an inactive arrow into a rest", {256, 512, 0}, 256, 128, {128, 512, 1}},
        {"the shaft moves both ends", {256, 512, 2}, 384, 512, {384, 640, 2}},
        {"moved off the section it is gone", {256, 512, 2}, 384, 1600, {-1, -1, 2}},
    };
    for (const drag_case& drag : drags)
    {
        SCOPED_TRACE(drag.name);
        auto& segment = Settings().segments[0];
        std::tie(segment.caesura_start, segment.caesura_end, segment.caesura_mode) = drag.before;
        const int32_t steps = melody->CountHistory();
        grid.CaesuraBeginDrag(0, x(0, drag.from));
        grid.CaesuraDragTo(x(0, (drag.from + drag.to) / 2));
        grid.CaesuraDragTo(x(0, drag.to));
        grid.CaesuraEndDrag();
        EXPECT_EQ(caesura(0), drag.after);
        EXPECT_EQ(melody->CountHistory(), std::min(steps + 1, int32_t{MelodyEditorContext::kHistoryLimit}));
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    }

    // The pointer tells the heads from the shaft: section 2 rests from 256 to 512.
    melody_header_hit over;
    over.part = melody_header_hit::Part::Cell;
    over.row = 4;
    over.section = 2;
    EXPECT_EQ(grid.CaesuraCursorAt(over, x(2, 256)), CURSOR_CAESURA);
    EXPECT_EQ(grid.CaesuraCursorAt(over, x(2, 384)), CURSOR_SIZE_WE);
    EXPECT_EQ(grid.CaesuraCursorAt(over, x(2, 0)), CURSOR_ARROW);
    over.row = 3;
    EXPECT_EQ(grid.CaesuraCursorAt(over, x(2, 384)), CURSOR_ARROW);

    // A click at the very end with an open end takes the start away again.
    Settings().segments[0].caesura_start = Settings().segments[0].caesura_end = -1;
    grid.CaesuraClick(0, x(0, 1024));
    EXPECT_EQ(std::get<0>(caesura(0)), -1);
    // The rest section (3) takes no arrow.
    grid.CaesuraClick(3, x(3, 128));
    grid.CaesuraBeginDrag(3, x(3, 0));
    grid.CaesuraDragTo(x(3, 256));
    grid.CaesuraEndDrag();
    EXPECT_EQ(caesura(3), (Caesura{-1, -1, 1}));
}

// Without a selection the note commands change nothing and record nothing.
TEST_F(MelodyPage, NoteCommandsWithoutASelectionDoNothing)
{
    const int32_t before = melody->CountHistory();
    const auto notes = NotesOf(melody->WorkInstance()->edit_notes);
    for (const char* code : {"remo", "cut ", "copy", "past"})
        EXPECT_TRUE(Send(code)) << code;
    EXPECT_EQ(melody->CountHistory(), before);
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), notes);
}

TEST_F(MelodyPage, SectionColumnsFollowTheSectionLengthsAndShareTheirEdges)
{
    UIMelodyEditorHeader* header = melody->Header();
    ASSERT_NE(header, nullptr);
    header->Layout();
    const float quarter = header->PixelsPerQuarter();
    ASSERT_GT(quarter, 1.0f);
    for (int32_t section = 0; section + 1 < 5; ++section)
        EXPECT_EQ(header->SectionRect(section).right, header->SectionRect(section + 1).left) << section;
    EXPECT_NEAR(header->SectionRect(0).Width(), 4 * quarter, 1.0f);
    EXPECT_NEAR(header->SectionRect(2).Width(), 2 * quarter, 1.0f);
    // The piano roll under the grid shows the same ticks at the same places.
    PhraseEditorElement2* roll = melody->PianoRoll();
    EXPECT_EQ(roll->XForTick(0), header->SectionRect(0).left);
    EXPECT_NEAR(roll->XForTick(2 * kPageBar), header->SectionRect(2).left, 1.0f);
    ASSERT_EQ(roll->regions.size(), 5u);
    EXPECT_EQ(roll->regions[0].colourToken, 0x680000);
    EXPECT_EQ(roll->regions[3].colourToken, 0x670000) << "a rest's marker";
    EXPECT_EQ(roll->regions[2].start, 2 * kPageBar);
}

TEST_F(MelodyPage, PressesOnTheGridEditTheSections)
{
    UIMelodyEditorHeader* header = melody->Header();
    header->Layout();
    // The motive row: 'C' on the first section also takes rhythm 'C'.
    header->MouseDown(IconMiddle(0, 1, 2), 1, 1, 0);
    EXPECT_EQ(ShapeOf(Settings())[0], (SectionShape{3, 3, kPageBar}));
    // The rhythm row: 'A' on the second section leaves its motive.
    header->MouseDown(IconMiddle(1, 2, 0), 1, 1, 0);
    EXPECT_EQ(ShapeOf(Settings())[1], (SectionShape{2, 1, kPageBar}));
    // The rest icon, then the rest's rhythm row ignores presses and its bar offers no rest or clone icon.
    header->MouseDown(IconMiddle(1, 0, 1), 1, 1, 0);
    EXPECT_EQ(ShapeOf(Settings())[1], (SectionShape{0, 0, kPageBar}));
    EXPECT_EQ(header->HitTest(IconMiddle(1, 0, 1)).part, melody_header_hit::Part::Cell);
    EXPECT_EQ(header->HitTest(IconMiddle(1, 0, 3)).part, melody_header_hit::Part::Cell);
    header->MouseDown(IconMiddle(1, 2, 0), 1, 1, 0);
    EXPECT_EQ(ShapeOf(Settings())[1], (SectionShape{0, 0, kPageBar}));
    // The delete icon and the append cell.
    header->MouseDown(IconMiddle(3, 0, 0), 1, 1, 0);
    EXPECT_EQ(Settings().segments.size(), 4u);
    header->Layout();
    const PRect append = header->AppendRect();
    header->MouseDown(PPoint(append.left + 2, append.top + 2), 1, 1, 0);
    EXPECT_EQ(Settings().segments.size(), 5u);
    EXPECT_EQ(ShapeOf(Settings()).back(), (SectionShape{1, 1, kPageBar}));
    // Help texts as the pointer meets them.
    EXPECT_EQ(header->HelpTextAt(IconMiddle(0, 0, 2)), "Create new motive for this section");
    EXPECT_EQ(header->HelpTextAt(CellMiddle(0, 2)).rfind("[b]Select rhythm[/b]", 0), 0u);
    const PRect cell = header->CellRect(0, 1);
    EXPECT_TRUE(header->HitTest(PPoint(cell.right - 2, cell.top + 2)).resizeZone);
}

// Another button at a section's edge offers "Insert Rest:" instead of the section's menu; a length puts a
// rest of that length right after the section, as one undo step, and closes the pop-up.
TEST_F(MelodyPage, TheSectionEdgeOffersARestAfterTheSection)
{
    UIMelodyEditorHeader* header = melody->Header();
    header->Layout();
    const PRect cell = header->CellRect(0, 1);
    const int32_t layers = window->CountLayers();
    header->MouseDown(PPoint(cell.right - 2, (cell.top + cell.bottom) / 2), 2, 1, 0);
    ASSERT_EQ(window->CountLayers(), layers + 1) << "the pop-up opens at the edge";
    UIElement* shown = window->LayerAt(window->CountLayers() - 1)->element;
    ASSERT_NE(shown, nullptr);
    auto* half = dynamic_cast<UIButton*>(shown->FindChild("2/4"));
    ASSERT_NE(half, nullptr);
    for (const char* other : {"1/4", "3/4", "4/4"})
        EXPECT_NE(shown->FindChild(other), nullptr) << other;
    const int32_t steps = melody->CountHistory();
    half->Invoke(1);
    EXPECT_EQ(window->CountLayers(), layers) << "a choice closes the pop-up";
    ASSERT_EQ(Settings().segments.size(), 6u);
    EXPECT_EQ(ShapeOf(Settings())[1], (SectionShape{0, 0, 512}));
    EXPECT_EQ(ShapeOf(Settings())[2], (SectionShape{2, 2, kPageBar})) << "the sections after it move on";
    EXPECT_EQ(melody->CountHistory(), steps + 1);
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));

    // The last section's edge too; each length as labelled.
    std::unique_ptr<UIElement> menu(melody->PrepareInsertRestMenu(5));
    dynamic_cast<UIButton*>(menu->FindChild("1/4"))->Invoke(1);
    EXPECT_EQ(ShapeOf(Settings()).back(), (SectionShape{0, 0, 256}));
    EXPECT_EQ(Settings().GetMelodyLength(), 4 * kPageBar + 512 + 256);
}

// A right click among the notes opens the menu of the section under the pointer: its first entry, chosen
// with the keys, acts on that section (the rest section's "Reset Variations" clears its hold).
TEST_F(MelodyPage, ARightClickAmongTheNotesOpensThatSectionsMenu)
{
    PhraseEditorElement2* roll = melody->PianoRoll();
    ASSERT_TRUE(roll->callbacks.rightClick);
    Settings().segments[3].caesura_start = 128;
    Settings().segments[3].caesura_mode = 2;
    const auto key = [this](int32_t code)
    {
        kit_event event;
        event.type = KitEventType::KeyDown;
        event.window = window->GetNativeWindow();
        event.key = code;
        platform.Post(event);
        event.type = KitEventType::KeyUp;
        platform.Post(event);
    };
    key(key_code::kDown);
    key(key_code::kReturn);
    // The rest section spans ticks 2560 to 3072.
    const PPoint inRest(roll->XForTick(2816), (roll->GetFrame().top + roll->GetFrame().bottom) / 2);
    roll->callbacks.rightClick(true, inRest);
    EXPECT_EQ(Settings().segments[3].caesura_start, -1) << "the rest section's variations were reset";
    EXPECT_EQ(Settings().segments[4].caesura_start, 768) << "the other sections keep theirs";
}

// A weight row's set button writes its values at once and stays down for a moment; a button whose pop-up
// closes before the moment is over is left alone.
TEST_F(MelodyPage, ASetButtonWritesItsWeightsAndStaysDownForAMoment)
{
    int64_t now = 1'000'000'000;
    window->SetTickClock([&now] { return now; }, true);
    const auto open = [this]
    {
        UIElement* options = melody->GetGlobalMelodyOptionsUI();
        window->OpenStandardModalLayer(PRect(10, 10, 20, 20), 1, options, nullptr, 0, 0, {});
        return options;
    };
    UIElement* options = open();
    auto* maximum = dynamic_cast<UIButton*>(options->FindChild("|||m"));
    ASSERT_NE(maximum, nullptr);
    Settings().leap_up_weights.fill(0.0f);
    maximum->Invoke(1);
    EXPECT_EQ(Settings().leap_up_weights[4], 1.0f) << "the values are written at once";
    EXPECT_EQ(maximum->GetState(), 1);
    now += 50'000;
    window->RunTick();
    EXPECT_EQ(maximum->GetState(), 1) << "still down after 50 ms";
    now += 60'000;
    window->RunTick();
    EXPECT_EQ(maximum->GetState(), 0) << "up again after 100 ms";

    maximum->Invoke(1);
    window->CloseTopLayer();
    now += 200'000;
    window->RunTick();
    EXPECT_EQ(window->CountTimedCallbacks(), 0);
}

TEST_F(MelodyPage, WithEightMotivesTheNewMotiveIconRefusesInTurn)
{
    MakeMelody({{1, 1, kPageBar}, {2, 2, kPageBar}}, 8);
    UIMelodyEditorHeader* header = melody->Header();
    header->Layout();
    feedback.clear();
    // The counts last for the process: a test run that repeats starts where the last one ended.
    UIMelodyEditorHeader::Refusals(false) = 0;
    UIMelodyEditorHeader::Refusals(true) = 0;
    for (int i = 0; i < 5; ++i)
        header->MouseDown(IconMiddle(0, 0, 2), 1, 1, 0);
    header->MouseDown(IconMiddle(0, 0, 3), 1, 1, 0);
    const std::vector<std::string> expected = {
        "error: Cannot add more motives",
        "error: The number of motives is limited to 8.\nThe best melodies use typically 2-3 different shapes "
        "and "
        "rhythm patterns.",
        "error: You are not giving up...",
        "error: Use only 2-3 with variations for the best results.",
        "error: Cannot add more motives",
        "error: Cannot add more motives",
    };
    EXPECT_EQ(feedback, expected) << "the clone icon counts its own refusals";
    EXPECT_EQ(Settings().motives.size(), 8u);
}

// The Drag button starts its drag on the press and is put back at once, without an error message.
TEST_F(MelodyPage, TheDragButtonStartsTheDragOnThePress)
{
    ExpectTheDragToStartOnThePress(melody->Panel(), *window);
    EXPECT_EQ(feedback, std::vector<std::string>{});
}

namespace
{
// The window's loop clock while a drag runs: every sleep hands the next scripted event to the platform.
class MelodyDragClock final : public PTimerClock
{
public:
    int64_t now = 1000000;
    std::function<void()> onSleep;
    int64_t Now() override { return now; }
    void Sleep(int64_t micros) override
    {
        now += micros;
        if (onSleep) onSleep();
    }
    void Wake() override {}
};

std::vector<std::string> MelodyDragFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
    return files;
}
} // namespace

// The Drag button's file lives as long as its drag and the drag record hold it: a drag released in our own
// window takes its file along at its end; a file another program was given stays (it may still read it),
// and the record keeps it until the next drag.
TEST_F(MelodyPage, TheDragFileGoesWithItsDragUnlessAnotherProgramTookIt)
{
    ScratchFolder scratch;
    const std::filesystem::path runtime = std::filesystem::path(scratch.Path()) / "run";
    std::filesystem::create_directories(runtime);
    ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
    MelodyDragClock clock;
    window->SetLoopClock(&clock);
    auto* drag = dynamic_cast<UIButton*>(melody->Panel()->FindChild("Drag"));
    ASSERT_NE(drag, nullptr);
    const PRect button = drag->GetFrame();
    const PPoint from((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    // Released over the Apply row's free end: no drop target there.
    const PPoint to(1200, melody->Panel()->GetFrame().bottom - 4);
    const auto dragOut = [&](const std::function<void()>& whileRunning)
    {
        std::vector<kit_event> script;
        for (int i = 1; i <= 4; ++i)
        {
            kit_event move;
            move.type = KitEventType::MouseMoved;
            move.window = window->GetNativeWindow();
            move.where = PPoint(from.x + (to.x - from.x) * static_cast<float>(i) / 4,
                                from.y + (to.y - from.y) * static_cast<float>(i) / 4);
            move.button = 1;
            script.push_back(move);
        }
        kit_event up;
        up.type = KitEventType::MouseUp;
        up.window = window->GetNativeWindow();
        up.where = to;
        up.button = 1;
        up.clicks = 1;
        script.push_back(up);
        size_t next = 0;
        bool ran = false;
        clock.onSleep = [&]
        {
            if (!ran && whileRunning)
            {
                ran = true;
                whileRunning();
            }
            if (next < script.size()) platform.Post(script[next++]);
        };
        kit_event down;
        down.type = KitEventType::MouseDown;
        down.window = window->GetNativeWindow();
        down.where = from;
        down.button = 1;
        down.clicks = 1;
        platform.Inject(down);
        // The drag's loop takes the script from its sleeps once it runs; what it left is delivered now.
        if (next < script.size()) platform.Post(script[next++]);
        platform.DeliverPostedEvents();
        while (next < script.size())
            platform.Post(script[next++]);
        platform.DeliverPostedEvents();
        clock.onSleep = nullptr;
    };

    // Inside our window: the file goes at the drag's end.
    std::vector<std::string> whileDragging;
    dragOut([&] { whileDragging = MelodyDragFilesIn(runtime); });
    ASSERT_EQ(whileDragging.size(), 1u) << "the drag's file is there while it runs";
    EXPECT_EQ(MelodyDragFilesIn(runtime), std::vector<std::string>{}) << "and gone after";
    EXPECT_EQ(drag_record::Held(), nullptr);

    // Handed to another program while the drag runs, as the window hands a drag of files out.
    std::string given;
    dragOut(
        [&]
        {
            const std::vector<std::string> files = MelodyDragFilesIn(runtime);
            ASSERT_EQ(files.size(), 1u);
            given = files.front();
            PMessage out(drag_code::kFiles);
            out.AddString("file", given.c_str());
            EXPECT_EQ(MessageDragFiles(out), std::vector<std::string>{given});
        });
    ASSERT_FALSE(given.empty());
    EXPECT_TRUE(std::filesystem::exists(given)) << "another program may still read it";
    ASSERT_NE(drag_record::Held(), nullptr);
    EXPECT_EQ(drag_record::Held()->Path(), given);
    // The next drag takes the record's place; the given file still stays.
    dragOut(nullptr);
    EXPECT_EQ(MelodyDragFilesIn(runtime), std::vector<std::string>{given});
    EXPECT_EQ(drag_record::Held(), nullptr);
    window->SetLoopClock(nullptr);
    EXPECT_EQ(feedback, std::vector<std::string>{});
}

TEST_F(MelodyPage, UndoAndRedoButtonsFollowTheHistory)
{
    melody->ClearHistory();
    EXPECT_FALSE(melody->UndoButton()->IsEnabled());
    melody->AppendSection();
    melody->AppendSection();
    EXPECT_TRUE(melody->UndoButton()->IsEnabled());
    EXPECT_FALSE(melody->RedoButton()->IsEnabled());
    melody->UndoButton()->Invoke(1);
    EXPECT_EQ(Settings().segments.size(), 6u);
    EXPECT_TRUE(melody->RedoButton()->IsEnabled());
    melody->RedoButton()->Invoke(1);
    EXPECT_EQ(Settings().segments.size(), 7u);
}

TEST_F(MelodyPage, ThePageLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    EXPECT_TRUE(MatchesGolden(Picture(melody->Panel(), 1280, 720), "melody_editor_page"));
    EXPECT_TRUE(MatchesGolden(Picture(melody->Header(), 1280, 720), "melody_editor_section_grid"));
}

TEST_F(MelodyPage, TheChordsSwitchLaysFourChordsOverTheMelody)
{
    struct Case
    {
        int32_t quarters;
        std::vector<std::pair<std::string, int32_t>> chords;
    };
    const std::vector<Case> cases = {
        {16, {{"C", 1024}, {"Am", 1024}, {"F", 1024}, {"G", 1024}}},
        {20, {{"C", 1280}, {"Am", 1280}, {"F", 1280}, {"G", 1280}}},
        {6, {{"C", 1024}, {"Am", 512}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.quarters);
        std::vector<SectionShape> sections;
        for (int32_t q = 0; q < c.quarters; q += 2)
            sections.emplace_back(1, 1, 512);
        MakeMelody(sections, 1);
        melody->chordsTrack.chords.MakeEmpty();
        melody->SetChordsTrackEnabled(true);
        std::vector<std::pair<std::string, int32_t>> chords;
        for (int i = 0; i < melody->chordsTrack.CountChords(); ++i)
        {
            BasicChord* chord = melody->chordsTrack.GetChord(i);
            chords.emplace_back(std::string(chord->GetDisplayNamePlain(1, nullptr, false, false).View()),
                                chord->length);
        }
        EXPECT_EQ(chords, c.chords);
        EXPECT_FALSE(melody->ChordsHeader()->IsHidden());
        EXPECT_EQ(melody->ChordsHeader()->CountBoxes(), static_cast<int32_t>(c.chords.size()));
        EXPECT_TRUE(Settings().use_global_chords);
        melody->SetChordsTrackEnabled(false);
        EXPECT_TRUE(melody->ChordsHeader()->IsHidden());
        EXPECT_FALSE(Settings().use_global_chords);
    }
}

TEST_F(MelodyPage, ChordBoxesLieUnderTheSectionsTheyPlayIn)
{
    melody->SetChordsTrackEnabled(true);
    window->RequestLayout(melody->Panel(), 0, 0);
    window->RecalculateLayout2(true);
    UIChordsHeader* row = melody->ChordsHeader();
    row->Layout();
    ASSERT_EQ(row->CountBoxes(), 4);
    // The melody is 16 quarters long: each chord lasts four, the second starts under the second section.
    EXPECT_EQ(row->BoxAt(0)->GetFrame().left, melody->Header()->SectionRect(0).left);
    EXPECT_NEAR(row->BoxAt(1)->GetFrame().left, melody->Header()->SectionRect(1).left, 1.0f);
    EXPECT_EQ(row->BoxAt(0)->GetFrame().right, row->BoxAt(1)->GetFrame().left);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(MatchesGolden(Picture(melody->Panel(), 1280, 720), "melody_editor_chords_row"));
#endif
}

TEST_F(MelodyPage, DisplayOptionsWriteThePreferencesAndTheirPianoRoll)
{
    // The piano roll reads its snap and grid through the running editor.
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<UIElement> options(melody->PrepareMelodyEditorOptionsMenu());
    const auto field = [&options](int row)
    { return dynamic_cast<UIUniversalController2T<int>*>(options->ChildAt(row)->ChildAt(1)); };
    ASSERT_NE(field(0), nullptr);
    // "Snap:" at "Off" stores 1; with "Grid:" at "(Snap)" the grid follows the snap.
    melody->grid = 0;
    field(0)->SetValue(1);
    field(0)->fOnChange(field(0));
    EXPECT_EQ(melody->snap, 1);
    EXPECT_EQ(melody->PianoRoll()->GetSnapTicks(), 1);
    field(0)->SetValue(128);
    field(0)->fOnChange(field(0));
    EXPECT_EQ(melody->PianoRoll()->GetGridTicks(), 128);
    field(1)->SetValue(256);
    field(1)->fOnChange(field(1));
    EXPECT_EQ(melody->grid, 256);
    EXPECT_EQ(melody->PianoRoll()->GetGridTicks(), 256);
    // Nine rows in their order; the keyboard's scale degrees follow their row.
    std::vector<std::string> labels;
    for (int row = 0; row < options->CountChildren(); ++row)
        if (auto* label = dynamic_cast<UIString*>(options->ChildAt(row)->ChildAt(0)))
            labels.push_back(label->GetText().String());
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Snap:", "Grid:", "Show note names on keyboard:", "Show scale degrees on keyboard:",
                          "Background shading:", "Shade chord notes:", "Display short chord names:",
                          "Show note information:", "Zoom out when:"}));
    EXPECT_EQ(melody->PianoRoll()->showDegrees, 1) << "shown unless the preference says no";
    field(3)->SetValue(0);
    field(3)->fOnChange(field(3));
    EXPECT_EQ(melody->showKeyboardScaleDegrees, 0);
    EXPECT_EQ(melody->PianoRoll()->showDegrees, 0);
    field(3)->SetValue(1);
    field(3)->fOnChange(field(3));
    EXPECT_EQ(melody->PianoRoll()->showDegrees, 1);
    // The zoom toggles flip one bit each.
    UIElement* zoom = options->ChildAt(options->CountChildren() - 1)->ChildAt(1);
    auto* generating = dynamic_cast<UIButton*>(zoom->ChildAt(3));
    ASSERT_NE(generating, nullptr);
    melody->zoomOutWhen = 15;
    generating->Invoke(1);
    EXPECT_EQ(melody->zoomOutWhen, 7);
    EXPECT_EQ(generating->GetState(), 0);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    options->RecalculateLayout(-1, -1);
    PDrawSurface surface = WindowCanvas(static_cast<int>(options->GetFrame().Width()),
                                        static_cast<int>(options->GetFrame().Height()));
    DrawElementTree(&surface, options.get(), surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "melody_editor_display_options"));
#endif
}

TEST_F(MelodyPage, GenerationOptionsSetTheNextMelodysLengthAndCounts)
{
    std::unique_ptr<UIElement> options(melody->PrepareGenerationOptionsMenu());
    // The "Global" tab's rows.
    UIElement* global = options->FindChild("Global");
    ASSERT_NE(global, nullptr);
    const auto field = [global](int row, int index)
    { return dynamic_cast<UIUniversalController2T<int>*>(global->ChildAt(row)->ChildAt(index)); };
    ASSERT_NE(field(0, 1), nullptr);
    ASSERT_NE(field(0, 2), nullptr);
    // 5 bars and 2 quarters of 4/4: 22 quarter notes.
    field(0, 1)->SetValue(5);
    field(0, 1)->fOnChange(field(0, 1));
    field(0, 2)->SetValue(2);
    field(0, 2)->fOnChange(field(0, 2));
    EXPECT_EQ(melody->melodyLength, 22);
    EXPECT_EQ(melody->GenerationBars(), 5);
    EXPECT_EQ(melody->GenerationQuarters(), 2);
    // The varieties are whole-number sliders from 1 to 8.
    for (const char* name : {"Melody Variety", "Rhythm Variety"})
    {
        auto* variety = dynamic_cast<UISliderControl2*>(global->FindChild(name));
        ASSERT_NE(variety, nullptr) << name;
        EXPECT_EQ(std::pair(variety->Minimum(), variety->Maximum()), std::pair(1.0f, 8.0f)) << name;
        EXPECT_EQ(variety->GetValue(), 2.0f) << name;
    }
    auto* motives = dynamic_cast<UISliderControl2*>(global->FindChild("Melody Variety"));
    motives->SetValue(2.6f);
    motives->changeCallback(motives, UI_ACTION_CHANGED);
    EXPECT_EQ(melody->motiveCount, 3) << "the variety sliders write the page's counts";
    // "Generate Melody!" makes a melody of that length.
    auto* generate = dynamic_cast<UIButton*>(options->FindChild("generatemelody"));
    ASSERT_NE(generate, nullptr);
    generate->Invoke(1);
    EXPECT_EQ(Settings().GetMelodyLength(), 22 * 256);
    EXPECT_EQ(Settings().motives.size(), 3u);
    melody->SetGenerationLength(0, 0);
    EXPECT_EQ(melody->melodyLength, 4) << "never under one bar";
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    options->RecalculateLayout(-1, -1);
    PDrawSurface surface = WindowCanvas(static_cast<int>(options->GetFrame().Width()),
                                        static_cast<int>(options->GetFrame().Height()));
    DrawElementTree(&surface, options.get(), surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "melody_editor_generation_options"));
#endif
}

TEST_F(MelodyPage, MutationOptionsSteerTheNextMutation)
{
    Settings().rhythm_mutation = 0x100;
    Settings().motive_mutation = 0;
    Settings().variation_mutation = 0;
    std::unique_ptr<UIElement> options(melody->PrepareMutationOptionsMenu());
    ASSERT_EQ(options->CountChildren(), 3);
    const auto choices = [&options](int row) { return options->ChildAt(row)->ChildAt(2); };
    EXPECT_TRUE(choices(0)->IsEnabled());
    EXPECT_FALSE(choices(2)->IsEnabled()) << "a disabled kind's choices are disabled";
    // Enabling the variations, "One" place, "Replace".
    dynamic_cast<UIButton*>(options->ChildAt(2)->ChildAt(0))->Invoke(1);
    auto* count = dynamic_cast<UIUniversalController2T<int>*>(choices(2)->ChildAt(0));
    auto* replace = dynamic_cast<UIUniversalController2T<int>*>(choices(2)->ChildAt(1));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(replace, nullptr);
    count->SetValue(2);
    count->fOnChange(count);
    replace->SetValue(16);
    replace->fOnChange(replace);
    EXPECT_EQ(Settings().variation_mutation, 0x112);
    EXPECT_TRUE(choices(2)->IsEnabled());
    // Off again keeps the choices.
    dynamic_cast<UIButton*>(options->ChildAt(0)->ChildAt(0))->Invoke(1);
    EXPECT_EQ(Settings().rhythm_mutation, 0);
    EXPECT_EQ(Settings().variation_mutation, 0x112);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    options->RecalculateLayout(-1, -1);
    PDrawSurface surface = WindowCanvas(static_cast<int>(options->GetFrame().Width()),
                                        static_cast<int>(options->GetFrame().Height()));
    DrawElementTree(&surface, options.get(), surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "melody_editor_mutation_options"));
#endif
}

TEST(MelodyNameNumber, TheLastNumberCountsUp)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Melody", "Melody002"}, {"Take 9", "Take 10"}, {"Take 99", "Take 100"}, {"199", "200"},
        {"999999", "1000000"},   {"x9y", "x10y"},       {"009", "010"},          {"", ""},
    };
    for (const auto& [name, next] : cases)
        EXPECT_EQ(IncrementNameNumber(name), next) << name;
}

TEST_F(MelodyPage, SaveAsAddsALibraryPhraseAndRefusesBuiltInNames)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    PhraseDB library(folder.Path().c_str());
    std::vector<std::string> questions;
    melody->askYesNo = [&questions](const char* title, const char*)
    {
        questions.emplace_back(title);
        return false;
    };
    feedback.clear();
    melody->NameField()->SetText("", "Name");
    EXPECT_STREQ(melody->SaveAsLibraryPhrase(), "Empty name?");

    melody->autoIncrement = 1;
    melody->NameField()->SetText("Melody", "Name");
    melody->GroupField()->SetText("Mine", "Group");
    EXPECT_EQ(melody->SaveAsLibraryPhrase(), nullptr);
    DatabaseRecord* saved = library.FindRecord("Melody", "Mine");
    ASSERT_NE(saved, nullptr);
    PhraseDef* stored = library.GetPhraseDef(saved);
    ASSERT_NE(stored->note_generator, nullptr);
    EXPECT_EQ(MelodySettingsOf(*stored->note_generator)->segments.size(), Settings().segments.size());
    EXPECT_STREQ(melody->NameField()->GetText(), "Melody002") << "Auto Increment counts the name on";

    // The same name again asks first; a built-in generator's name is refused.
    melody->NameField()->SetText("Melody", "Name");
    EXPECT_STREQ(melody->SaveAsLibraryPhrase(), "Name already exists");
    EXPECT_EQ(questions, std::vector<std::string>{"Name already exists"});
    melody->GroupField()->SetText("Generators", "Group");
    melody->NameField()->SetText("Motive Generator", "Name");
    EXPECT_STREQ(melody->SaveAsLibraryPhrase(),
                 "A preset phrase or generator cannot be overwritten.\nPlease choose a different name.");

    // The library file, read by a library of its own, gives back the melody and its notes.
    const auto savedNotes = EngineNotes(*MelodySettingsOf(*stored->note_generator));
    EXPECT_FALSE(savedNotes.empty());
    PhraseDB reread;
    reread.LoadCustomFolder(folder.Path().c_str());
    DatabaseRecord* record = reread.FindRecord("Melody", "Mine");
    ASSERT_NE(record, nullptr);
    PhraseDef* loaded = reread.GetPhraseDef(record);
    ASSERT_NE(loaded->note_generator, nullptr);
    EXPECT_EQ(EngineNotes(*MelodySettingsOf(*loaded->note_generator)), savedNotes);
    EXPECT_EQ(NotesOf(loaded->notes), NotesOf(stored->notes));
}

namespace
{
// Unused where the checking builds leave the picture cases out.
[[maybe_unused]] PDrawSurface MelodyPopUpPicture(UIElement* content)
{
    content->RecalculateLayout(-1, -1);
    PDrawSurface surface = WindowCanvas(static_cast<int>(content->GetFrame().Width()),
                                        static_cast<int>(content->GetFrame().Height()));
    DrawElementTree(&surface, content, surface.Bounds());
    return surface;
}
} // namespace

// "Playback Options": the chords switch and the root position switch write the page's values, the velocity
// shows its own; "Generation Settings..." of a section ends with its motive's formula.

// "Save as" expands the tokens its name field's help offers, from the clock and the editor's composition.
TEST_F(MelodyPage, SaveAsExpandsTheNameTokens)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<Song> song = hub_test::MakeSong(8);
    song->SetName("Night Song");
    song->composer = "Ann";
    editor.SetSong(song.get());
    struct song_reset
    {
        TESKEditor& editor;
        ~song_reset() { editor.SetSong(nullptr); }
    } reset{editor};
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    PhraseDB library(folder.Path().c_str());
    melody->autoIncrement = 0;
    const std::string beats = std::to_string(melody->Definition()->length / 256);
    ASSERT_NE(beats, "0");
    const std::pair<const char*, std::string> rows[] = {
        {"Tune {date}", R"(Tune \d{4}-\d{2}-\d{2})"},
        {"{datetime}", R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"},
        {"At {time}", R"(At \d{2}:\d{2}:\d{2})"},
        {"{title} theme", "Night Song theme"},
        {"by {composer}", "by Ann"},
        {"{length} beats", beats + " beats"},
    };
    for (const auto& [typed, pattern] : rows)
    {
        SCOPED_TRACE(typed);
        melody->NameField()->SetText(typed, "Name");
        melody->GroupField()->SetText("Mine", "Group");
        ASSERT_EQ(melody->SaveAsLibraryPhrase(), nullptr);
        const std::string saved = melody->Definition()->name.String();
        EXPECT_TRUE(std::regex_match(saved, std::regex(pattern))) << saved;
        EXPECT_NE(library.FindRecord(saved.c_str(), "Mine"), nullptr);
    }
}
TEST_F(MelodyPage, PlaybackOptionsAndTheFormulaRowLookAsTheyDid)
{
    std::unique_ptr<UIElement> playback(melody->PreparePlaybackOptionsMenu());
    ASSERT_EQ(playback->CountChildren(), 5);
    auto* chords = dynamic_cast<UIButton*>(playback->ChildAt(1)->ChildAt(0));
    ASSERT_NE(chords, nullptr);
    EXPECT_EQ(melody->playChordsTrack, 0);
    chords->Invoke(1);
    EXPECT_EQ(melody->playChordsTrack, 1);
    EXPECT_EQ(chords->GetState(), 1);
    auto* rootPosition = dynamic_cast<UIButton*>(playback->ChildAt(2)->ChildAt(1));
    ASSERT_NE(rootPosition, nullptr);
    EXPECT_EQ(rootPosition->GetState(), 0) << "voice leading unless asked";
    rootPosition->Invoke(1);
    EXPECT_EQ(melody->chordsRootPosition, 1);
    EXPECT_EQ(rootPosition->GetState(), 1);
    rootPosition->Invoke(1);
    EXPECT_EQ(melody->chordsRootPosition, 0);
    // The velocity and the chords instrument are indented under the chords switch too.
    auto* velocity = dynamic_cast<UISliderControl2*>(playback->ChildAt(3)->ChildAt(2));
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->GetValue(), 100.0f) << "the chords velocity";
    EXPECT_EQ(velocity->Minimum(), 0.0f);
    EXPECT_EQ(velocity->Maximum(), 127.0f);
    velocity->SetValue(63.6f);
    velocity->changeCallback(velocity, ui_action{});
    EXPECT_EQ(melody->chordsVelocity, 64) << "rounded to a whole velocity";
    EXPECT_NE(dynamic_cast<UIMenuField*>(playback->ChildAt(4)->ChildAt(1)), nullptr);
    for (int row = 2; row <= 4; ++row)
        EXPECT_GT(playback->ChildAt(row)->ChildAt(0)->HardMinWidth(), 0.0f) << "row " << row;

    Settings().motives[0]->melody.formula = "uudR";
    std::unique_ptr<UIElement> section(melody->PrepareSegmentOptionsMenu(0));
    ASSERT_NE(melody->FormulaField(), nullptr);
    EXPECT_STREQ(melody->FormulaField()->GetText(), "uudR");
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(MatchesGolden(MelodyPopUpPicture(section.get()), "melody_editor_section_options"));
#endif
}

namespace
{
using Transform = std::tuple<int32_t, int32_t, int32_t, float>; // offset, transpose, flags, contour

Transform TransformOf(const MelodyEditorSettings::MelodySegment& section)
{
    return {section.shift, section.transpose, section.flags, section.contour};
}

PPoint Middle(const PRect& rect)
{
    return PPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}
} // namespace

// Presses on the variation cells: mirrors flip on any press, the value cells reset on any but a plain click
// (only in their own section, Ctrl or not), Ctrl copies a mirror's new state and the list's disabling to
// every section. Each press is one undo step.
TEST_F(MelodyPage, VariationCellPressesEditTheSection)
{
    UIMelodyEditorHeader& grid = *melody->Header();
    Picture(melody->Panel(), 1280, 720);
    for (auto& section : Settings().segments)
    {
        section.shift = 128;
        section.transpose = 3;
        section.contour = 2.0f;
    }
    Settings().segments[0].GetOrAddVariation(MelodyVariationType::Simplify, 2, 0, 0);
    Settings().segments[4].GetOrAddVariation(MelodyVariationType::SplitLongNotes, 3, 0, 0);
    melody->UpdateMelody(true, true);
    const auto press = [&](int32_t section, int32_t cell, int buttons, int clicks, int modifiers)
    {
        const PPoint at = Middle(grid.VariationCellRect(section, cell));
        ASSERT_EQ(grid.HitTest(at).part, melody_header_hit::Part::Variation);
        ASSERT_EQ(grid.HitTest(at).index, cell);
        grid.MouseDown(at, buttons, clicks, modifiers);
    };
    struct press_case
    {
        const char* name;
        int32_t cell;
        int buttons, clicks, modifiers;
        Transform first, second; // sections 0 and 1 after the press (section 1 starts with flags 2)
    };
    const std::vector<press_case> cases = {
        {"mirror H flips its bit", kVariationMirrorH, 1, 1, 0, {128, 3, 1, 2.0f}, {128, 3, 2, 2.0f}},
        {"a right click flips it back", kVariationMirrorH, 2, 1, 0, {128, 3, 0, 2.0f}, {128, 3, 2, 2.0f}},
        {"Ctrl on mirror V sets every section to the new state",
         kVariationMirrorV,
         1,
         1,
         0x2,
         {128, 3, 2, 2.0f},
         {128, 3, 2, 2.0f}},
        {"Ctrl again clears it everywhere",
         kVariationMirrorV,
         1,
         2,
         0x2,
         {128, 3, 0, 2.0f},
         {128, 3, 0, 2.0f}},
        {"a double click resets the offset", kVariationOffset, 1, 2, 0, {0, 3, 0, 2.0f}, {128, 3, 0, 2.0f}},
        {"Ctrl-right-click resets only this transposition",
         kVariationTranspose,
         2,
         1,
         0x2,
         {0, 0, 0, 2.0f},
         {128, 3, 0, 2.0f}},
        {"a right click resets the contour to 1",
         kVariationContour,
         2,
         1,
         0,
         {0, 0, 0, 1.0f},
         {128, 3, 0, 2.0f}},
    };
    for (const press_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t steps = melody->CountHistory();
        press(0, c.cell, c.buttons, c.clicks, c.modifiers);
        EXPECT_EQ(TransformOf(Settings().segments[0]), c.first);
        EXPECT_EQ(TransformOf(Settings().segments[1]), c.second);
        EXPECT_EQ(melody->CountHistory(), std::min(steps + 1, int32_t{MelodyEditorContext::kHistoryLimit}));
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    }
    // A right click on the list icon disables this section's variations (keeping them); with Ctrl, all.
    press(0, kVariationList, 2, 1, 0);
    ASSERT_EQ(Settings().segments[0].variations.size(), 1u);
    EXPECT_EQ(Settings().segments[0].variations[0].enabled, 0);
    EXPECT_EQ(Settings().segments[0].variations[0].param1, 2);
    EXPECT_EQ(Settings().segments[4].variations[0].enabled, 1);
    press(1, kVariationList, 2, 1, 0x2);
    EXPECT_EQ(Settings().segments[4].variations[0].enabled, 0);
    EXPECT_EQ(Settings().segments[4].variations[0].param1, 3);
    // The rest section (3) draws no cells, but its places still take presses.
    const PPoint restMirror = Middle(grid.VariationCellRect(3, kVariationMirrorH));
    grid.MouseDown(restMirror, 1, 1, 0);
    EXPECT_EQ(Settings().segments[3].flags & 1, 1);
    // Help texts of a cell and of the row around the cells.
    EXPECT_EQ(grid.HelpTextAt(Middle(grid.VariationCellRect(0, kVariationOffset))),
              "Move melody horizontally in 16th note steps.\n[i]Hold Ctrl to affect all sections[/i]");
    const PRect row = grid.CellRect(0, 3);
    EXPECT_EQ(grid.HelpTextAt(PPoint(row.right - UIMelodyEditorHeader::kResizeZone - 2, row.top + 2))
                  .rfind("[b]Variations[/b]", 0),
              0u);
}

// The three drags: the offset in sixteenths (5.12 ticks a pixel, halves away from zero), the transposition
// by ten pixels a step upwards, the contour by 0.03 a pixel; each within its limits, Ctrl reaching every
// section, and the whole drag one undo step.
TEST_F(MelodyPage, VariationCellDragsFollowThePointer)
{
    UIMelodyEditorHeader& grid = *melody->Header();
    Picture(melody->Panel(), 1280, 720);
    struct drag_case
    {
        const char* name;
        int32_t section;
        int32_t cell;
        float dx, dy;
        bool ctrl;
        Transform after; // of the dragged section, from no transformation
    };
    const std::vector<drag_case> cases = {
        {"10 pixels right: 51 ticks round to a sixteenth",
         0,
         kVariationOffset,
         10,
         0,
         false,
         {64, 0, 0, 1.0f}},
        {"6 pixels: 30 ticks round to nothing", 0, kVariationOffset, 6, 0, false, {0, 0, 0, 1.0f}},
        {"12.5 pixels: one sixteenth", 0, kVariationOffset, 12.5f, 0, false, {64, 0, 0, 1.0f}},
        {"-10 pixels: rounded away from zero", 0, kVariationOffset, -10, 0, false, {-64, 0, 0, 1.0f}},
        {"far right stops at 1024", 0, kVariationOffset, 5000, 0, false, {1024, 0, 0, 1.0f}},
        {"25 pixels up: two steps", 0, kVariationTranspose, 0, -25, false, {0, 2, 0, 1.0f}},
        {"far down stops at -20", 0, kVariationTranspose, 0, 900, false, {0, -20, 0, 1.0f}},
        {"the contour far up stops at 4", 0, kVariationContour, 0, -500, false, {0, 0, 0, 4.0f}},
        {"a rest section's places still drag", 3, kVariationTranspose, 0, -10, false, {0, 1, 0, 1.0f}},
    };
    for (const drag_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (auto& section : Settings().segments)
            std::tie(section.shift, section.transpose, section.flags, section.contour) =
                Transform{0, 0, 0, 1.0f};
        melody->UpdateMelody(true, true);
        const int32_t steps = melody->CountHistory();
        const PPoint from = Middle(grid.VariationCellRect(c.section, c.cell));
        grid.VariationBeginDrag(c.section, c.cell, from, c.ctrl);
        grid.VariationDragTo(PPoint(from.x + c.dx / 2, from.y + c.dy / 2));
        grid.VariationDragTo(PPoint(from.x + c.dx, from.y + c.dy));
        grid.VariationEndDrag();
        EXPECT_EQ(TransformOf(Settings().segments[static_cast<size_t>(c.section)]), c.after);
        EXPECT_EQ(TransformOf(Settings().segments[2]), (Transform{0, 0, 0, 1.0f})) << "other sections stay";
        EXPECT_EQ(melody->CountHistory(), std::min(steps + 1, int32_t{MelodyEditorContext::kHistoryLimit}));
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    }
    // With Ctrl the contour of every section follows the dragged one.
    const PPoint from = Middle(grid.VariationCellRect(1, kVariationContour));
    grid.VariationBeginDrag(1, kVariationContour, from, true);
    grid.VariationDragTo(PPoint(from.x, from.y - 20));
    grid.VariationEndDrag();
    for (const auto& section : Settings().segments)
        EXPECT_FLOAT_EQ(section.contour, 1.6f);
    // An undo takes the whole drag back.
    ASSERT_TRUE(melody->Undo());
    EXPECT_FLOAT_EQ(Settings().segments[1].contour, 1.0f);
}

// Wheel steps: a step up sets a mirror bit and raises a value, down clears and lowers, within the limits;
// the list icon takes none.
TEST_F(MelodyPage, VariationCellWheelStepsTheValues)
{
    UIMelodyEditorHeader& grid = *melody->Header();
    Picture(melody->Panel(), 1280, 720);
    auto& section = Settings().segments[0];
    section.shift = 1024 - 64;
    section.transpose = -19;
    const auto wheel = [&](int32_t cell, float delta)
    { grid.MouseWheel(Middle(grid.VariationCellRect(0, cell)), delta, 0); };
    wheel(kVariationMirrorV, 1);
    wheel(kVariationMirrorV, 1);
    EXPECT_EQ(section.flags, 2);
    wheel(kVariationMirrorH, -1);
    EXPECT_EQ(section.flags, 2);
    wheel(kVariationMirrorV, -1);
    EXPECT_EQ(section.flags, 0);
    wheel(kVariationOffset, 1);
    wheel(kVariationOffset, 1);
    EXPECT_EQ(section.shift, 1024);
    wheel(kVariationTranspose, -1);
    wheel(kVariationTranspose, -1);
    EXPECT_EQ(section.transpose, -20);
    wheel(kVariationContour, -1);
    EXPECT_NEAR(section.contour, 0.9f, 1e-6);
    const int32_t steps = melody->CountHistory();
    wheel(kVariationList, 1);
    EXPECT_EQ(melody->CountHistory(), steps);
    EXPECT_EQ(TransformOf(section), (Transform{1024, -20, 0, section.contour}));
}

TEST(MelodyVariations, TheListIconSaysWhetherVariationsPlay)
{
    EXPECT_EQ(UIMelodyEditorHeader::VariationListToken({false, true}), 0x640000u);
    EXPECT_EQ(UIMelodyEditorHeader::VariationListToken({true, true}), 0xF10000u);
    EXPECT_EQ(UIMelodyEditorHeader::VariationListToken({true, false}), 0xFFFF0000u);
}

TEST(MelodyVariations, EveryTransformReachesEverySection)
{
    MelodyEditorSettings settings;
    settings.segments.resize(3);
    settings.segments[1].flags = 3;
    settings.segments[2].GetOrAddVariation(MelodyVariationType::Simplify, 4, 0, 0);
    ApplyTransformToAllSections(settings, 0, 192.7f);
    ApplyTransformToAllSections(settings, 1, -3.9f);
    ApplyTransformToAllSections(settings, 2, 1.0f);
    ApplyTransformToAllSections(settings, 3, 0.0f);
    ApplyTransformToAllSections(settings, 4, -1.5f);
    ApplyTransformToAllSections(settings, 5, 0.0f);
    for (const auto& section : settings.segments)
        EXPECT_EQ(TransformOf(section), (Transform{192, -3, 1, -1.5f}));
    EXPECT_EQ(settings.segments[2].variations[0].enabled, 0);
    EXPECT_EQ(settings.segments[2].variations[0].param1, 4) << "disabled, not forgotten";
}

// The variation list: six rows in their order, the lead-in row closed for the first section, a row's check
// box adding a variation with its starting values or keeping the one it had, the controls writing into it
// and "random" giving new seeds only.
TEST_F(MelodyPage, TheVariationListSwitchesAndSetsTheSectionsVariations)
{
    Settings().segments[1].GetOrAddVariation(MelodyVariationType::TransposeNotes, 2, 1, 0).enabled = 0;
    std::unique_ptr<UIElement> list(melody->PrepareVariationsList(1));
    ASSERT_EQ(list->CountChildren(), 6);
    const std::vector<std::string> titles = {"[m]Rhythm Displacement[/m]", "[m]Simplify[/m]",
                                             "[m]Transpose Notes[/m]",     "[m]Split Long Notes[/m]",
                                             "[m]Connecting Notes[/m]",    "[m]Lead-in Notes[/m]"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(list->ChildAt(i)->GetName(), titles[static_cast<size_t>(i)].c_str());
    const auto box = [&list](int row) { return dynamic_cast<UIButton*>(list->ChildAt(row)->ChildAt(0)); };
    const auto random = [&list](int row) { return dynamic_cast<UIButton*>(list->ChildAt(row)->ChildAt(1)); };
    const auto control = [&list](int row, int index)
    { return list->ChildAt(row)->ChildAt(3)->ChildAt(index); };
    auto& section = Settings().segments[1];
    // A stored 0 steps shows (and is kept) as one step; the disabled row's controls are disabled.
    EXPECT_EQ(section.FindVariationByType(MelodyVariationType::TransposeNotes)->param3, 1);
    EXPECT_FALSE(control(2, 0)->IsEnabled());
    EXPECT_FALSE(random(2)->IsEnabled());
    EXPECT_TRUE(box(5)->IsEnabled()) << "the second section may lead in";
    {
        std::unique_ptr<UIElement> first(melody->PrepareVariationsList(0));
        EXPECT_FALSE(dynamic_cast<UIButton*>(first->ChildAt(5)->ChildAt(0))->IsEnabled());
        EXPECT_EQ(dynamic_cast<UIButton*>(first->ChildAt(5)->ChildAt(1)), nullptr)
            << "a spacer, no random button";
    }

    struct enable_case
    {
        int row;
        MelodyVariationType type;
        std::tuple<int32_t, int32_t, int32_t> params;
    };
    const std::vector<enable_case> fresh = {
        {0, MelodyVariationType::RhythmDisplacement, {0, 0, 256}},
        {1, MelodyVariationType::Simplify, {1, 0, 0}},
        {2, MelodyVariationType::TransposeNotes, {2, 1, 1}}, // the kept entry
        {3, MelodyVariationType::SplitLongNotes, {1, 0, 0}},
        {4, MelodyVariationType::ConnectingNotes, {1, 0, 128}},
        {5, MelodyVariationType::LeadInNotes, {1, 128, 0}},
    };
    for (const enable_case& c : fresh)
    {
        SCOPED_TRACE(c.row);
        const int32_t steps = melody->CountHistory();
        box(c.row)->Invoke(1);
        const auto* variation = section.FindVariationByType(c.type);
        ASSERT_NE(variation, nullptr);
        EXPECT_EQ(variation->enabled, 1);
        EXPECT_EQ((std::tuple{variation->param1, variation->param2, variation->param3}), c.params);
        EXPECT_EQ(box(c.row)->GetState(), 1);
        EXPECT_TRUE(control(c.row, 0)->IsEnabled());
        EXPECT_EQ(melody->CountHistory(), std::min(steps + 1, int32_t{MelodyEditorContext::kHistoryLimit}));
    }
    EXPECT_TRUE(std::is_sorted(section.variations.begin(), section.variations.end(),
                               [](const auto& a, const auto& b) { return a.type < b.type; }));
    // The controls show what they hold: the Transpose row's count slider and steps choice.
    EXPECT_EQ(dynamic_cast<UISliderControl2*>(control(2, 0))->GetValue(), 2.0f);
    EXPECT_EQ(dynamic_cast<UIUniversalController*>(control(2, 2))->GetValue(), 1);

    // A slider and a choice write their parameters.
    auto* count = dynamic_cast<UISliderControl2*>(control(4, 0));
    ASSERT_NE(count, nullptr);
    count->SetValue(7.0f);
    count->changeCallback(count, UI_ACTION_CHANGED);
    auto* length = dynamic_cast<UIUniversalController*>(control(4, 2));
    ASSERT_NE(length, nullptr);
    length->fAction(length, 32);
    const auto* connecting = section.FindVariationByType(MelodyVariationType::ConnectingNotes);
    EXPECT_EQ((std::tuple{connecting->param1, connecting->param2, connecting->param3}),
              (std::tuple{7, 0, 32}));

    // Off and on again keeps parameters and seeds; "random" changes the seeds alone.
    const RandomState seed = connecting->seed;
    box(4)->Invoke(1);
    EXPECT_EQ(connecting->enabled, 0);
    EXPECT_FALSE(control(4, 1)->IsEnabled());
    EXPECT_FALSE(random(4)->IsEnabled());
    box(4)->Invoke(1);
    EXPECT_EQ(connecting->enabled, 1);
    EXPECT_EQ(connecting->seed, seed);
    EXPECT_EQ(connecting->param1, 7);
    random(4)->Invoke(1);
    EXPECT_NE(connecting->seed, seed);
    EXPECT_EQ((std::tuple{connecting->param1, connecting->param2, connecting->param3}),
              (std::tuple{7, 0, 32}));
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(MatchesGolden(MelodyPopUpPicture(list.get()), "melody_editor_variation_list"));
#endif
}

// The list keeps no reference into the melody: a section removed under it makes its controls do nothing.
TEST_F(MelodyPage, TheVariationListOutlivesItsSection)
{
    std::unique_ptr<UIElement> list(melody->PrepareVariationsList(4));
    melody->RemoveSection(4);
    dynamic_cast<UIButton*>(list->ChildAt(1)->ChildAt(0))->Invoke(1);
    dynamic_cast<UIButton*>(list->ChildAt(1)->ChildAt(1))->Invoke(1);
    for (const auto& section : Settings().segments)
        EXPECT_TRUE(section.variations.empty());
}

namespace
{
std::vector<int32_t> ChordLengths(const ChordProgression& chords)
{
    std::vector<int32_t> lengths;
    for (int i = 0; i < chords.CountChords(); ++i)
        lengths.push_back(chords.GetChord(i)->length);
    return lengths;
}

std::vector<std::string> ChordNames(const ChordProgression& chords)
{
    std::vector<std::string> names;
    for (int i = 0; i < chords.CountChords(); ++i)
        names.emplace_back(chords.GetChord(i)->GetDisplayNamePlain(1, nullptr, false, false).View());
    return names;
}
} // namespace

// The boundary between two chords follows the pointer in snapped ticks; past either neighbour's far end a
// step is ignored, so the two always keep their summed length. The release is one undo step and the melody
// is rendered over the new chords.
TEST_F(MelodyPage, AChordBoundaryDragMovesOnlyTheTwoChordsBesideIt)
{
    melody->SetChordsTrackEnabled(true);
    window->RecalculateLayout2(true);
    UIChordsHeader* row = melody->ChordsHeader();
    row->Layout();
    ASSERT_EQ(ChordLengths(melody->chordsTrack), (std::vector<int32_t>{1024, 1024, 1024, 1024}));
    const float z = melody->Header()->PixelsPerQuarter();
    const float left = row->BoxAt(0)->GetFrame().left;
    const auto x = [&](int32_t tick) { return left + static_cast<float>(tick) * z / 256.0f + 0.5f; };
    // The boundaries: a box's last and the next box's first pixels; the row's two ends are none.
    const PRect first = row->BoxAt(0)->GetFrame();
    const PRect last = row->BoxAt(3)->GetFrame();
    EXPECT_EQ(row->BoundaryAt(0, PPoint(first.right - 2, first.top + 2)), 1);
    EXPECT_EQ(row->BoundaryAt(1, PPoint(row->BoxAt(1)->GetFrame().left + 2, first.top + 2)), -1);
    EXPECT_EQ(row->BoundaryAt(0, PPoint(first.left + 2, first.top + 2)), 0);
    EXPECT_EQ(row->BoundaryAt(3, PPoint(last.right - 2, last.top + 2)), 0);

    const int32_t steps = melody->CountHistory();
    ASSERT_TRUE(row->ResizeBegin(0, left));
    row->ResizeTo(x(512));
    EXPECT_EQ(ChordLengths(melody->chordsTrack), (std::vector<int32_t>{512, 1536, 1024, 1024}));
    row->ResizeTo(x(2100));   // past the second chord's end
    row->ResizeTo(left - 40); // before the first chord's start
    EXPECT_EQ(ChordLengths(melody->chordsTrack), (std::vector<int32_t>{512, 1536, 1024, 1024}));
    row->ResizeTo(x(1300)); // snapped to 1280
    row->ResizeEnd();
    EXPECT_EQ(ChordLengths(melody->chordsTrack), (std::vector<int32_t>{1280, 768, 1024, 1024}));
    EXPECT_EQ(melody->CountHistory(), std::min(steps + 1, int32_t{MelodyEditorContext::kHistoryLimit}));
    ASSERT_EQ(Settings().global_chords.size(), 4u);
    EXPECT_EQ(Settings().global_chords[1].start, 1280);
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    // The last chord has no boundary after it to drag.
    EXPECT_FALSE(row->ResizeBegin(3, row->BoxAt(3)->GetFrame().left));
}

// Alt-clicks: inside a chord it splits at the snapped tick into two of the same harmony, at or before its
// start it joins into the previous chord, on a boundary it joins the two there; the first box's start and the
// last box's end change nothing, nor does a plain click inside a box.
TEST_F(MelodyPage, AltClicksSplitAndJoinTheChords)
{
    melody->SetChordsTrackEnabled(true);
    window->RecalculateLayout2(true);
    UIChordsHeader* row = melody->ChordsHeader();
    const float z = melody->Header()->PixelsPerQuarter();
    // A press at a tick of the melody on the box under it.
    const auto press = [&](int32_t box, int32_t tick, int modifiers)
    {
        row->Layout();
        const PRect frame = row->BoxAt(box)->GetFrame();
        const float x0 = row->BoxAt(0)->GetFrame().left;
        row->BoxPress(box, PPoint(x0 + static_cast<float>(tick) * z / 256.0f + 0.5f, frame.top + 2),
                      modifiers);
    };
    struct alt_case
    {
        const char* name;
        int32_t box, tick;
        int modifiers;
        std::vector<int32_t> lengths;
        std::vector<std::string> names;
    };
    const std::vector<alt_case> cases = {
        {"a plain click inside does nothing", 1, 1300, 0, {1024, 1024, 1024, 1024}, {"C", "Am", "F", "G"}},
        {"Alt inside splits at the snap",
         1,
         1290,
         0x4,
         {1024, 256, 768, 1024, 1024},
         {"C", "Am", "Am", "F", "G"}},
        {"Alt on a boundary joins the two", 1, 1278, 0x4, {1024, 1024, 1024, 1024}, {"C", "Am", "F", "G"}},
        {"Alt in the left edge joins into the previous", 1, 1026, 0x4, {2048, 1024, 1024}, {"C", "F", "G"}},
        {"the first box's start is no boundary", 0, 2, 0x4, {2048, 1024, 1024}, {"C", "F", "G"}},
        {"the last box's end is no boundary", 2, 4094, 0x4, {2048, 1024, 1024}, {"C", "F", "G"}},
    };
    for (const alt_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t steps = melody->CountHistory();
        const bool changes = c.lengths != ChordLengths(melody->chordsTrack);
        press(c.box, c.tick, c.modifiers);
        EXPECT_EQ(ChordLengths(melody->chordsTrack), c.lengths);
        EXPECT_EQ(ChordNames(melody->chordsTrack), c.names);
        EXPECT_EQ(row->CountBoxes(), static_cast<int32_t>(c.lengths.size())) << "the row is rebuilt";
        EXPECT_EQ(melody->CountHistory(),
                  changes ? std::min(steps + 1, int32_t{MelodyEditorContext::kHistoryLimit}) : steps);
        EXPECT_EQ(Settings().global_chords.size(), c.lengths.size());
    }
}

// A section's rhythm and melody option panels: the controls write their options at once, the weight rows
// follow the scale's size, the set buttons write whole rows, and a mutation shows its values without a
// rebuild.
TEST_F(MelodyPage, TheSectionsOptionPanelsWriteTheirOptions)
{
    RhythmOptions& rhythm = Settings().motives[0]->rhythm;
    rhythm.method = RhythmOptions::kSubdivision;
    std::unique_ptr<UIElement> rhythmPanel(melody->GetRhythmOptionsUI(0));
    ASSERT_EQ(rhythmPanel->CountChildren(), 3);
    UIElement* randomnessRow = rhythmPanel->ChildAt(2);
    EXPECT_TRUE(randomnessRow->IsHidden()) << "no randomness for 'Subdivision'";
    auto* density = dynamic_cast<UISliderControl2*>(rhythmPanel->ChildAt(0)->ChildAt(1));
    ASSERT_NE(density, nullptr);
    density->SetValue(0.75f);
    density->changeCallback(density, UI_ACTION_CHANGED);
    EXPECT_FLOAT_EQ(rhythm.density, 0.75f);
    auto* method = dynamic_cast<UIUniversalController2T<int>*>(rhythmPanel->ChildAt(1)->ChildAt(1));
    ASSERT_NE(method, nullptr);
    for (const auto& [value, hidden] : std::vector<std::pair<int, bool>>{{3, false}, {4, true}, {3, false}})
    {
        method->SetValue(value);
        method->fOnChange(method);
        EXPECT_EQ(rhythm.method, value);
        EXPECT_EQ(randomnessRow->IsHidden(), hidden) << value;
    }

    struct size_case
    {
        int32_t scaleSize;
        std::vector<std::string> leaps, degrees;
    };
    const std::vector<size_case> sizes = {
        {7,
         {"-7:", "-6:", "-5:", "-4:", "-3:", "-2:", "+2:", "+3:", "+4:", "+5:", "+6:", "+7:"},
         {"Root", "2nd", "3rd", "4th", "5th", "6th", "7th"}},
        {5, {"-5:", "-4:", "-3:", "-2:", "+2:", "+3:", "+4:", "+5:"}, {"Root", "2nd", "3rd", "4th", "5th"}},
    };
    const auto names = [](UIElement* row)
    {
        std::vector<std::string> shown;
        for (int i = 0; i < row->CountChildren(); ++i)
            shown.emplace_back(row->ChildAt(i)->GetName());
        return shown;
    };
    MelodyOptions& options = Settings().motives[0]->melody;
    for (const size_case& c : sizes)
    {
        SCOPED_TRACE(c.scaleSize);
        options.scale_size = c.scaleSize;
        std::unique_ptr<UIElement> panel(melody->GetMelodyOptionsUI(0));
        ASSERT_EQ(panel->CountChildren(), 8);
        EXPECT_EQ(names(panel->ChildAt(5)), c.leaps);
        EXPECT_EQ(names(panel->ChildAt(7)), c.degrees);
    }

    options.scale_size = 7;
    std::unique_ptr<UIElement> panel(melody->GetMelodyOptionsUI(0));
    const auto weightSlider = [&panel](int row, int column)
    { return dynamic_cast<UISliderControl2*>(panel->ChildAt(row)->ChildAt(column)->ChildAt(1)); };
    const auto button = [&panel](int row, int index)
    { return dynamic_cast<UIButton*>(panel->ChildAt(row)->ChildAt(index)); };
    // The leap of +2 is the seventh column; its slider writes element 0 of the upward weights.
    weightSlider(5, 6)->SetValue(0.3f);
    weightSlider(5, 6)->changeCallback(weightSlider(5, 6), UI_ACTION_CHANGED);
    EXPECT_FLOAT_EQ(options.leap_up_weights[0], 0.3f);
    EXPECT_FLOAT_EQ(options.leap_down_weights[0], 1.0f);
    button(4, 1)->Invoke(1); // all to maximum
    EXPECT_FLOAT_EQ(options.leap_down_weights[5], 1.0f);
    button(4, 3)->Invoke(1); // default, small leaps
    const std::vector<float> small = {1.0f, 0.6f, 0.2f, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<float>(options.leap_up_weights.begin(), options.leap_up_weights.end()), small);
    EXPECT_EQ(std::vector<float>(options.leap_down_weights.begin(), options.leap_down_weights.end()), small);
    EXPECT_FLOAT_EQ(weightSlider(5, 6)->GetValue(), 1.0f) << "+2 shows 100";
    EXPECT_FLOAT_EQ(weightSlider(5, 4)->GetValue(), 0.6f) << "-3 shows 60";
    EXPECT_FLOAT_EQ(weightSlider(5, 0)->GetValue(), 0.0f) << "-7 shows 0";
    button(6, 1)->Invoke(1);
    EXPECT_FLOAT_EQ(options.scale_note_weights[11], 1.0f);
    button(6, 2)->Invoke(1);
    EXPECT_FLOAT_EQ(options.scale_note_weights[2], 0.9f);
    EXPECT_FLOAT_EQ(weightSlider(7, 2)->GetValue(), 0.9f);

    // "Mutate Melody" of the section: the kept sliders show the mutated options.
    melody->RunSectionOption(0, FourCC("MMel"), true, false);
    auto* steps = dynamic_cast<UISliderControl2*>(panel->ChildAt(0)->ChildAt(1));
    ASSERT_NE(steps, nullptr);
    EXPECT_FLOAT_EQ(steps->GetValue(), std::clamp(options.steps, 0.0f, 1.0f));
    for (int column = 0; column < 7; ++column)
        EXPECT_FLOAT_EQ(weightSlider(7, column)->GetValue(),
                        std::clamp(options.scale_note_weights[static_cast<size_t>(column)], 0.0f, 1.0f));
    // Closed panels are forgotten: a mutation then reaches no control.
    panel.reset();
    rhythmPanel.reset();
    melody->RunSectionOption(0, FourCC("MMel"), false, false);
    melody->RunSectionOption(0, FourCC("MRhy"), false, false);
}

// The Generation Options' other tabs: the note range and density as two-handle ranges, the method showing
// its randomness only for "Weighted Random", start degrees that never all go off, the chord rules menu over
// a chords track, and the section variations' probabilities.
TEST_F(MelodyPage, GenerationOptionsTabsWriteTheSettings)
{
    Settings().rhythm_method = 0;
    Settings().start_notes = 0;
    std::unique_ptr<UIElement> options(melody->PrepareGenerationOptionsMenu());
    for (const char* tab : {"Global", "Rhythm", "Motive", "Variations"})
        EXPECT_NE(options->FindChild(tab), nullptr) << tab;

    auto* range = dynamic_cast<UISliderControl2*>(options->FindChild("Note Range"));
    ASSERT_NE(range, nullptr);
    range->SetValues(50.7f, 70.2f);
    range->changeCallback(range, UI_ACTION_CHANGED);
    EXPECT_EQ(std::pair(Settings().note_range_low, Settings().note_range_high), std::pair(50, 70));
    auto* density = dynamic_cast<UISliderControl2*>(options->FindChild("Density"));
    ASSERT_NE(density, nullptr);
    density->SetValues(0.3f, 0.3f);
    density->changeCallback(density, UI_ACTION_CHANGED);
    EXPECT_FLOAT_EQ(Settings().density_min, 0.3f);
    EXPECT_FLOAT_EQ(Settings().density_max, 0.3f) << "the two handles may meet";

    // The Rhythm tab shown: its rows are hidden only by themselves.
    dynamic_cast<UITabGroup*>(options->FindChild("generationtabs"))->SelectTab(1, true);
    UIElement* randomnessRow = options->FindChild("Randomness")->Parent();
    EXPECT_TRUE(randomnessRow->IsHidden()) << "no randomness for 'Subdivision'";
    UIElement* rhythm = options->FindChild("Rhythm");
    auto* feel = dynamic_cast<UIUniversalController2T<int>*>(rhythm->ChildAt(0)->ChildAt(1));
    auto* method = dynamic_cast<UIUniversalController2T<int>*>(rhythm->ChildAt(2)->ChildAt(1));
    ASSERT_NE(method, nullptr);
    for (const auto& [value, hidden, feelOn] :
         std::vector<std::tuple<int, bool, bool>>{{4, true, false}, {3, false, true}, {0, true, true}})
    {
        method->SetValue(value);
        method->fOnChange(method);
        EXPECT_EQ(Settings().rhythm_method, value);
        EXPECT_EQ(randomnessRow->IsHidden(), hidden) << value;
        EXPECT_EQ(feel->IsEnabled(), feelOn) << value;
    }

    // Opening with no start degree turns "I" on; turning every degree off leaves "I" on.
    EXPECT_EQ(Settings().start_notes, 1);
    auto* start = dynamic_cast<UIUniversalController*>(options->FindChild("Start Note"));
    ASSERT_NE(start, nullptr);
    start->fAction(start, 4 | 16);
    EXPECT_EQ(Settings().start_notes, 20);
    start->fAction(start, 0);
    EXPECT_EQ(Settings().start_notes, 1);
    EXPECT_EQ(start->GetValue(), 1);

    auto* vertical = dynamic_cast<UISliderControl2*>(options->FindChild("Apply Vertical Offset:"));
    auto* leadIn = dynamic_cast<UISliderControl2*>(options->FindChild("Use 'Lead-in Notes':"));
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(leadIn, nullptr);
    EXPECT_FLOAT_EQ(vertical->GetValue(), 0.4f);
    leadIn->SetValue(0.9f);
    leadIn->changeCallback(leadIn, UI_ACTION_CHANGED);
    EXPECT_FLOAT_EQ(Settings().p_lead_in, 0.9f);

    // The global melody options: ranges of the settings.
    auto* steps = dynamic_cast<UISliderControl2*>(options->FindChild("Steps/Leaps:"));
    ASSERT_NE(steps, nullptr);
    steps->SetValues(0.1f, 0.9f);
    steps->changeCallback(steps, UI_ACTION_CHANGED);
    EXPECT_EQ(std::pair(Settings().steps_min, Settings().steps_max), std::pair(0.1f, 0.9f));

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    dynamic_cast<UITabGroup*>(options->FindChild("generationtabs"))->SelectTab(2, true);
    EXPECT_TRUE(MatchesGolden(MelodyPopUpPicture(options.get()), "melody_editor_generation_motive"));
#endif
    // Over a chords track the Motive tab offers the chord rules instead of the start degrees.
    melody->chordsTrackOn = 1;
    std::unique_ptr<UIElement> withChords(melody->PrepareGenerationOptionsMenu());
    EXPECT_EQ(withChords->FindChild("Start Note"), nullptr);
    auto* chordOptions = dynamic_cast<UIMenuField*>(withChords->FindChild("Chord Options"));
    ASSERT_NE(chordOptions, nullptr);
    melody->chordsTrackOn = 0;
    // The field's menu is built as it opens, marked from the rules; a choice writes them.
    Settings().chord_options = 13;
    melody->BuildChordOptionsMenu(chordOptions->GetPopUp());
    const auto markedItems = [chordOptions]
    {
        std::vector<std::string> on;
        for (int i = 0; i < chordOptions->GetPopUp()->CountItems(); ++i)
            if (UIMenuItem* item = chordOptions->GetPopUp()->ItemAt(i); item->IsMarked())
                on.push_back(item->Label().String());
        return on;
    };
    EXPECT_EQ(chordOptions->GetPopUp()->CountItems(), 7) << "six choices and a separator";
    EXPECT_EQ(markedItems(),
              (std::vector<std::string>{"First note is chord root",
                                        "Downbeats and on-beats (1st and 3rd beat) are chord notes"}));
    UIMenuItem* allNotes = chordOptions->GetPopUp()->ItemAt(6);
    melody->ChordOptionsItemSelected(chordOptions, allNotes);
    EXPECT_EQ(Settings().chord_options, 0x11);
    melody->BuildChordOptionsMenu(chordOptions->GetPopUp());
    EXPECT_EQ(chordOptions->GetPopUp()->CountItems(), 7) << "emptied before it is filled again";
    EXPECT_EQ(markedItems(),
              (std::vector<std::string>{"First note is chord root", "All notes are chord notes"}));
    EXPECT_STREQ(chordOptions->Label().String(), "Select");
    const auto marked = [](int32_t rules)
    {
        std::vector<std::string> on;
        for (const melody_chord_option& item : MelodyEditorContext::ChordOptionsMenuItems(rules))
            if (item.marked) on.push_back(item.label);
        return on;
    };
    EXPECT_EQ(marked(13),
              (std::vector<std::string>{"First note is chord root",
                                        "Downbeats and on-beats (1st and 3rd beat) are chord notes"}));
    const int32_t downbeats = MelodyEditorContext::ChooseChordOption(13, FourCC("C1__"));
    EXPECT_EQ(downbeats, 0x5);
    EXPECT_EQ(marked(downbeats),
              (std::vector<std::string>{"First note is chord root", "Downbeats (1st beat) are chord notes"}));
    EXPECT_EQ(MelodyEditorContext::ChooseChordOption(0x1D, FourCC("1non")), 0x1C);
    EXPECT_EQ(marked(0x10 | 0x2),
              (std::vector<std::string>{"First note is any chord notes", "All notes are chord notes"}));
}

// The first-use hint: a bubble at "Generate Melody" the first time only, remembered in the page's state.
TEST_F(MelodyPage, TheFirstHintShowsOnce)
{
    melody->firstExplanationDisplayed = 0;
    EXPECT_NE(melody->ShowFirstHint(), 0u);
    EXPECT_EQ(melody->firstExplanationDisplayed, 1);
    EXPECT_EQ(melody->ShowFirstHint(), 0u) << "once only";
}

namespace
{
UIButton* MelodyPageButtonNamed(UIElement* element, const char* name)
{
    if (element == nullptr) return nullptr;
    if (auto* button = dynamic_cast<UIButton*>(element);
        button != nullptr && element->GetName() != nullptr && std::string_view(element->GetName()) == name)
        return button;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIButton* found = MelodyPageButtonNamed(element->ChildAt(i), name)) return found;
    return nullptr;
}
} // namespace

// The editor's tab switch tells the page it is shown: the first time its ruler fits the whole melody and the
// hint appears; later switches keep the user's zoom and show no hint.
TEST(MelodyPageTab, ShowingTheTabFitsTheRulerOnceAndHintsOnceEver)
{
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RegisterMelodyEditorPage(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("Melody Editor"));
    ASSERT_NE(slot, nullptr);
    PanelBuildOutput output;
    ASSERT_TRUE(slot->builder(editor, output));
    auto* page = dynamic_cast<MelodyEditorContext*>(output.page->GetContext());
    ASSERT_NE(page, nullptr);
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "melodytab", "Melody");
    window->SetRootElement(output.page, nullptr, true, false);
    window->RecalculateLayout2(true);
    page->firstExplanationDisplayed = 0;
    page->timelineZoom = 300;

    const int32_t melodyTab = TESKEditor::MainPageNumber("Melody Editor");
    ASSERT_GE(melodyTab, 0);
    editor.OnMainTabChanged(melodyTab);
    EXPECT_EQ(page->timelineZoom, 0.0f) << "the first show fits the melody";
    EXPECT_EQ(page->firstExplanationDisplayed, 1);

    page->timelineZoom = 300;
    editor.OnMainTabChanged(0);
    editor.OnMainTabChanged(melodyTab);
    EXPECT_EQ(page->timelineZoom, 300.0f) << "only the first show fits";
    EXPECT_EQ(page->firstExplanationDisplayed, 1);
    window->Quit();
    page->Release();
}

// Zoomed in, the roll, the ruler and the grid share the zoom's scale and scroll together under the bar; a
// zoom of the ruler or the roll is kept; an edit the zoom option names, or a fit, shows the whole melody.
TEST_F(MelodyPage, ZoomAndScrollMoveTheGridWithTheRoll)
{
    melody->SetChordsTrackEnabled(true);
    UIScrollGroup* scroll = melody->TimelineScroll();
    ASSERT_NE(scroll, nullptr);
    UIScrollbar* bar = scroll->GetScrollbar(false);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsHidden());
    UIMelodyEditorHeader* grid = melody->Header();
    PhraseEditorElement2* roll = melody->PianoRoll();
    Picture(melody->Panel(), 1280, 720);
    const float fitted = grid->PixelsPerQuarter();
    const PRect fittedLast = grid->SectionRect(4);
    EXPECT_LE(fittedLast.right, grid->GetFrame().right) << "the whole melody fits";

    // The bar's end dragged to a third of the thumb: three times the data, its middle shown.
    UITimelineView* view = melody->TimelineView();
    const float margin = view->GetLeftMarginWidth() + 6;
    const float visible = view->GetFrame().Width();
    melodyeditor_timeline_zoom_callback(3 * (visible - margin) + margin, 0.4f, melody,
                                        UIScrollbar::ZOOM_END_EDGE);
    Picture(melody->Panel(), 1280, 720);
    ASSERT_GT(melody->timelineZoom, 2.5f * fitted);
    EXPECT_FLOAT_EQ(grid->PixelsPerQuarter(), roll->pixelsPerQuarter);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, melody->timelineZoom);
    const float scrolled = view->GetDataPosition().x;
    EXPECT_GT(scrolled, 0.0f);
    // The grid's columns sit over the roll's ticks wherever it scrolled to.
    EXPECT_FLOAT_EQ(grid->SectionRect(0).left, std::round(roll->XForTick(0)));
    EXPECT_FLOAT_EQ(grid->SectionRect(2).left, std::round(roll->XForTick(2048)));
    EXPECT_LT(grid->SectionRect(0).left, grid->GetFrame().left + grid->CaptionWidth()) << "scrolled past";
    EXPECT_GT(grid->SectionRect(4).right, grid->GetFrame().right) << "the end lies beyond the view";
    // The chord boxes (after the caption) scrolled past the caption keep to its right.
    for (int i = 1; i < melody->ChordsHeader()->CountChildren(); ++i)
        EXPECT_GE(melody->ChordsHeader()->ChildAt(i)->GetFrame().left,
                  melody->ChordsHeader()->GetFrame().left + grid->CaptionWidth() - 1)
            << i;
    EXPECT_TRUE(MatchesGolden(Picture(melody->Panel(), 1280, 720), "melody_editor_page_zoomed"));

    // The ruler's own zoom gestures set the roll's scale: the page keeps it.
    roll->SetHorizontalZoom(2 * fitted);
    Picture(melody->Panel(), 1280, 720);
    EXPECT_FLOAT_EQ(melody->timelineZoom, roll->pixelsPerQuarter);
    EXPECT_FLOAT_EQ(grid->PixelsPerQuarter(), roll->pixelsPerQuarter);

    // Adding with the zoom option's bit off keeps the zoom, with it on fits.
    const float kept = melody->timelineZoom;
    melody->zoomOutWhen = 0;
    melody->AppendSection();
    Picture(melody->Panel(), 1280, 720);
    EXPECT_FLOAT_EQ(melody->timelineZoom, kept);
    melody->zoomOutWhen = 1;
    melody->AppendSection();
    Picture(melody->Panel(), 1280, 720);
    EXPECT_EQ(melody->timelineZoom, 0.0f);
    EXPECT_EQ(view->GetDataPosition().x, 0.0f);
    EXPECT_LE(grid->SectionRect(6).right, grid->GetFrame().right) << "seven sections fit";

    // Undo, as adding, shows the whole melody.
    melodyeditor_timeline_zoom_callback(3 * visible, 0, melody, UIScrollbar::ZOOM_END_EDGE);
    ASSERT_GT(melody->timelineZoom, 0.0f);
    ASSERT_TRUE(melody->Undo());
    EXPECT_EQ(melody->timelineZoom, 0.0f);

    // A bar zoom back to the view's width or less is the whole melody again.
    melodyeditor_timeline_zoom_callback(3 * visible, 0, melody, UIScrollbar::ZOOM_END_EDGE);
    ASSERT_GT(melody->timelineZoom, 0.0f);
    melodyeditor_timeline_zoom_callback(visible, 0, melody, UIScrollbar::ZOOM_TOGGLE);
    EXPECT_EQ(melody->timelineZoom, 0.0f);
}

// The zoom back out after an edit is the song view's animation: twenty steps 17 ms apart, the scale and the
// scroll going 40 % of the way to the whole melody's each step, landing on them at the last; with the whole
// melody shown already it takes no steps.
TEST_F(MelodyPage, AZoomOutAfterAnEditStepsToTheWholeMelody)
{
    MelodyDragClock clock;
    window->SetLoopClock(&clock);
    PhraseEditorElement2* roll = melody->PianoRoll();
    UITimelineView* view = melody->TimelineView();
    Picture(melody->Panel(), 1280, 720);
    const float margin = view->GetLeftMarginWidth() + 6;
    const float visible = view->GetFrame().Width();
    melodyeditor_timeline_zoom_callback(3 * (visible - margin) + margin, 0.5f, melody,
                                        UIScrollbar::ZOOM_END_EDGE);
    Picture(melody->Panel(), 1280, 720);
    const float zoomed = roll->pixelsPerQuarter;
    const float scrolled = view->GetDataPosition().x;
    ASSERT_GT(zoomed, 0.0f);
    ASSERT_GT(scrolled, 0.0f);

    std::vector<std::pair<float, float>> steps; // the roll's scale and the view's scroll at each step
    clock.onSleep = [&] { steps.emplace_back(roll->pixelsPerQuarter, view->GetDataPosition().x); };
    const int64_t before = clock.now;
    melody->zoomOutWhen = 1;
    melody->AppendSection();
    clock.onSleep = nullptr;
    const float fit = melody->Header()->FitScale();
    EXPECT_EQ(clock.now - before, 19 * 17000) << "twenty steps 17 ms apart";
    ASSERT_EQ(steps.size(), 19u);
    EXPECT_EQ(melody->timelineZoom, 0.0f) << "the page fits the melody again";
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, fit);
    EXPECT_EQ(view->GetDataPosition().x, 0.0f);
    float scale = zoomed;
    float scroll = scrolled;
    for (const auto& [shown, at] : steps)
    {
        scale -= (scale - fit) * 0.4f;
        scroll -= scroll * 0.4f;
        EXPECT_NEAR(shown, scale, 0.01f);
        EXPECT_LE(at, std::floor(scroll + 0.5f));
    }
    EXPECT_LT(steps.front().first, zoomed);
    EXPECT_GT(steps.front().first, 2 * fit) << "the first step is no jump";
    EXPECT_GT(steps.front().second, 0.0f);

    // Fitted already: the next edit fits at once.
    steps.clear();
    clock.onSleep = [&] { steps.emplace_back(roll->pixelsPerQuarter, view->GetDataPosition().x); };
    melody->AppendSection();
    clock.onSleep = nullptr;
    EXPECT_EQ(steps.size(), 0u);
    EXPECT_EQ(melody->timelineZoom, 0.0f);
    window->SetLoopClock(nullptr);
}

// The ruler counts bars in the melody's own signature, whatever the composition's.
TEST_F(MelodyPage, TheRulerCountsBarsInTheMelodysSignature)
{
    Settings().signature_numerator = 3;
    Settings().signature_denominator = 4;
    Picture(melody->Panel(), 1280, 720);
    EXPECT_EQ(melody->TimelineView()->ruler->ownSignature, TimeSignature(3, 4));
    Settings().signature_numerator = 7;
    Settings().signature_denominator = 8;
    Picture(melody->Panel(), 1280, 720);
    EXPECT_EQ(melody->TimelineView()->ruler->ownSignature, TimeSignature(7, 8));
}

// "Add to clipboard" puts the melody as rendered, with its generator, on the phrase clipboard.
TEST_F(MelodyPage, AddToClipboardCopiesTheMelodyPhrase)
{
    PhraseClipboard clipboard;
    melody->copyToClipboard = [&clipboard](PhraseInstance* phrase) { clipboard.CopyOne(*phrase); };
    UIButton* button = MelodyPageButtonNamed(melody->Panel(), "Add to clipboard");
    ASSERT_NE(button, nullptr);
    button->Invoke(1);
    ASSERT_EQ(clipboard.Count(), 1);
    const PhraseInstance& copied = *clipboard.At(0).phrase;
    EXPECT_EQ(NotesOf(copied.edit_notes), NotesOf(melody->WorkInstance()->edit_notes));
    EXPECT_EQ(NotesOf(copied.edit_notes), EngineNotes(Settings()));
    ASSERT_NE(copied.definition.note_generator, nullptr);
    EXPECT_EQ(copied.definition.note_generator->name.View(), std::string_view("Motive Generator"));
    EXPECT_EQ(feedback, std::vector<std::string>{"info: Added to clipboard"});

    // A later edit does not reach the copy.
    melody->AppendSection();
    EXPECT_NE(NotesOf(clipboard.At(0).phrase->edit_notes), NotesOf(melody->WorkInstance()->edit_notes));
}
