// The Composition page's editing modes: which toolbar groups each shows, the view state a mode saves and
// gives back, the Idea Tool bar's workflow menu, the DAW view's track sizes and the note mapping change.
#include "SongPageFixture.h"

#include "editor/inspectors/UINoteInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The page under a "songeditor" context, shown in a headless window (a mode switch needs the window's lock).
class EditingModes : public SongPageTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        MakeContext(&host);
        ShowPage();
    }

    bool Send(int32_t mode)
    {
        PMessage message(FourCC("EMch"));
        message.AddInt32("mode", mode);
        return context->MessageReceived(&message);
    }
    bool Shown(const UIElement* element) const { return element != nullptr && !element->IsHidden(); }
    UIElement* IdeaBar() const { return v->idea_tool_bar->FindChild("hidea"); }
    // The labels of a menu's entries, sub-menus by their own label.
    static std::vector<std::string> Labels(const UIPopUp* menu)
    {
        std::vector<std::string> out;
        for (UIMenuItem* item : menu->Items())
            out.emplace_back(item->Label().String());
        return out;
    }
};

TEST_F(EditingModes, EachModeShowsItsToolbarGroups)
{
    const struct
    {
        int32_t mode;
        bool tools;
        bool ideaBar;
        bool noteTools;
        int32_t envelope;
        bool transpose; // the phrase transpose label and selector; LIVE mode keeps them as DAW view left them
    } rows[] = {
        {1, true, false, true, 0, true},   {0, true, false, false, 0, true},
        {4, false, true, false, 0, false}, {3, true, false, false, 1, true},
        {2, true, false, false, 1, true},  {6, true, false, false, 0, false},
        {7, true, false, false, 0, false}, {5, false, false, false, 0, false},
        {1, true, false, true, 0, true},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.mode);
        EXPECT_TRUE(Send(r.mode));
        EXPECT_EQ(v->editing_mode.load(), r.mode);
        EXPECT_EQ(editor.GetSongViewPort().EditingMode(), r.mode) << "the commands see the view's mode";
        EXPECT_EQ(song.globalEnvelopeMode, r.envelope);
        EXPECT_EQ(Shown(v->idea_tool_group), r.tools);
        EXPECT_EQ(IdeaBar() != nullptr, r.ideaBar);
        EXPECT_EQ(v->workflow_button != nullptr, r.ideaBar);
        EXPECT_EQ(Shown(v->note_mapping_group), r.noteTools);
        EXPECT_EQ(Shown(v->note_selection_button), r.noteTools);
        EXPECT_EQ(v->idea_column_width > 0, r.ideaBar);
        EXPECT_EQ(song.dawView, r.mode == 6 ? 1 : 0);
        EXPECT_EQ(Shown(context->TransposeLabel()), r.transpose);
        EXPECT_EQ(Shown(v->phrase_transpose_selector), r.transpose);
        EXPECT_EQ(v->phrase_transpose_selector, static_cast<UIElement*>(context->TransposeControl()));
        EXPECT_EQ(window->UpdateCounter(), 0) << "drawing is held off only during the switch";
    }
}

TEST_F(EditingModes, ModeStateIsKeptAndGivenBack)
{
    const int32_t pianoHeight = instrument->laneHeight;
    const int32_t masterHeight = v->master_track_height;

    // The same mode again is no switch of the view (its heights stay), but its structure notice goes out as
    // any mode command's does, and the view lays itself out again once.
    const int32_t rebuilds = v->rebuild_count;
    Send(0);
    EXPECT_EQ(v->rebuild_count, rebuilds + 1);
    EXPECT_EQ(v->editing_mode.load(), 0);
    EXPECT_EQ(instrument->laneHeight, pianoHeight);

    Send(1);
    Send(0);
    EXPECT_EQ(instrument->laneHeight, pianoHeight);

    // Heights changed while the Idea Tool shows go back when it is left, the master track's too.
    Send(4);
    instrument->laneHeight = 300;
    v->master_track_height = 200;
    Send(0);
    EXPECT_EQ(instrument->laneHeight, pianoHeight);
    EXPECT_EQ(v->master_track_height, masterHeight);
    EXPECT_EQ(IdeaBar(), nullptr);
    EXPECT_EQ(v->idea_column_width, 0);

    // Note editing builds its tools once.
    Send(1);
    UIElement* group = v->note_mapping_group;
    UIButton* sel = v->note_selection_button;
    Send(0);
    Send(1);
    EXPECT_EQ(v->note_mapping_group, group);
    EXPECT_EQ(v->note_selection_button, sel);
    int count = 0;
    for (int i = 0; i < v->idea_tool_group->CountChildren(); ++i)
        count += v->idea_tool_group->ChildAt(i) == sel ? 1 : 0;
    EXPECT_EQ(count, 1);
}

TEST_F(EditingModes, LeavingNoteEditingKeepsTheLanesEdits)
{
    auto* phrase = new PhraseInstance();
    phrase->length = 1024;
    phrase->definition.length = 1024;
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 1024;
    notes.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    notes.AddEvent(PhraseNoteEvent(256, 256, 64, 100));
    phrase->definition.notes = notes;
    phrase->rendered_notes = notes;
    instrument->AddPhrase(phrase, 0);
    Send(1);
    // The lanes edit the working list (filled here as note editing's preparation would).
    phrase->CopyNotesToEditList();
    ASSERT_EQ(phrase->edit_notes.CountEvents(), 2);
    // A lane removed a note and selected the other; leaving commits the one and clears the other.
    phrase->edit_notes.events.RemoveAt(1);
    phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    Send(0);
    ASSERT_EQ(phrase->definition.notes.CountEvents(), 1);
    EXPECT_EQ(phrase->definition.notes.EventAt(0).flags & PhraseNoteEvent::kSelected, 0u);
}

// The Idea Tool bar (mode 4), the note mapping group and the "sel" button (mode 1), each cut out of the
// page as the window draws it.
TEST_F(EditingModes, TheIdeaToolBarAndTheNoteToolsLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    const auto picture = [this](std::initializer_list<UIElement*> parts)
    {
        window->RecalculateLayout2(true);
        window->RunFrame();
        PRect area;
        for (UIElement* part : parts)
        {
            EXPECT_NE(part, nullptr);
            if (part == nullptr) continue;
            const PRect frame = part->GetFrame();
            area = !area.IsValid()
                       ? frame
                       : PRect{std::min(area.left, frame.left), std::min(area.top, frame.top),
                               std::max(area.right, frame.right), std::max(area.bottom, frame.bottom)};
        }
        PDrawSurface page = WindowCanvas(1200, 700);
        DrawElementTree(&page, v->idea_tool_bar, page.Bounds());
        page.SetClip(area);
        PDrawSurface cut = WindowCanvas(static_cast<int>(area.Width()), static_cast<int>(area.Height()));
        cut.DrawBitmap(&page, cut.Bounds(), pixel_mode::Copy);
        return cut;
    };
    song.generatorSettings.workflow = 1;
    song.generatorSettings.melodyTrackId = instrument->id;
    Send(4);
    EXPECT_TRUE(MatchesGolden(picture({IdeaBar()}), "songview_idea_tool_bar"));
    Send(1);
    EXPECT_TRUE(MatchesGolden(picture({v->note_mapping_group}), "songview_note_mapping_group"));
    EXPECT_TRUE(MatchesGolden(picture({v->note_selection_button}), "songview_note_selection_button"));
    Send(0);
}

TEST_F(EditingModes, LeavingNoteEditingClosesTheNoteInspector)
{
    Send(1);
    // The page's own note inspector, which the panel attached to the view.
    auto* inspector = dynamic_cast<UINoteInspector*>(v->note_inspector);
    ASSERT_NE(inspector, nullptr);
    inspector->displayer.Go(window, PPoint(20, 20), 0);
    ASSERT_TRUE(inspector->displayer.IsOpen());
    // The inspector shows notes of lanes that stop being edited: leaving note editing closes it.
    Send(0);
    EXPECT_FALSE(inspector->displayer.IsOpen());
    EXPECT_FALSE(Shown(v->note_selection_button));
    // The window goes before the page's contexts: the inspector's layer leaves it first.
    inspector->displayer.Detach();
}

TEST_F(EditingModes, ResetTrackSizesOnceActsOnlyOnce)
{
    const struct
    {
        int32_t option;
        bool resetSecondTime;
    } rows[] = {{1, false}, {2, true}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.option);
        song.dawSizesSet = 0;
        v->daw_options.resetTrackSizes = r.option;
        const int32_t initial = static_cast<int32_t>(PFontManager::ScaleSize(3 * 1.6f));
        Send(6);
        EXPECT_EQ(instrument->laneHeight, initial);
        instrument->laneHeight = 222; // the user resizes the track in the DAW view
        Send(0);
        EXPECT_EQ(instrument->laneHeight, 96) << "the track's own height comes back";
        Send(6);
        EXPECT_EQ(instrument->laneHeight, r.resetSecondTime ? initial : 222);
        Send(0);
    }
}

// "Once" holds over sessions: the composition keeps that its tracks had their first DAW sizes, so reopened
// it shows the DAW heights the user gave them.
TEST_F(EditingModes, ResetTrackSizesOnceStaysDoneInTheSavedComposition)
{
    song.dawSizesSet = 0;
    v->daw_options.resetTrackSizes = 1;
    Send(6);
    instrument->laneHeight = 222; // the user resizes the track in the DAW view
    Send(0);
    PBuffer body;
    ASSERT_EQ(song.FlattenBinary(&body), 0);
    Song reopened;
    PBuffer in = body.ReadingView();
    ASSERT_EQ(reopened.Unflatten(&in), 0) << reopened.fileError.String();
    EXPECT_EQ(reopened.dawSizesSet, 1);
    Track* piano = reopened.GetTrackByID(instrument->id);
    ASSERT_NE(piano, nullptr);

    v->SetSong(&reopened);
    Send(6);
    EXPECT_EQ(piano->laneHeight, 222);
    Send(0);
    EXPECT_EQ(piano->laneHeight, 96);
    v->SetSong(&song);
}

TEST_F(EditingModes, WorkflowMenuOfTheIdeaToolBar)
{
    // Workflow 1 with a melody track that is gone: "Invalid" stands for its name.
    song.generatorSettings.workflow = 1;
    song.generatorSettings.melodyTrackId = 999;
    Send(4);
    ASSERT_NE(v->workflow_button, nullptr);
    EXPECT_EQ(std::string(v->workflow_button->Label().String()),
              "Use existing melody track 'Invalid' then harmonize melody then render other tracks");
    UIPopUp* menu = v->workflow_button->GetPopUp();
    ASSERT_EQ(menu->CountItems(), 3);
    const std::vector<std::string> first = Labels(menu->ItemAt(1)->SubMenu());
    // Neither the percussion nor the audio track can carry a melody.
    EXPECT_EQ(first, (std::vector<std::string>{"Melody Track:", "Piano", "Guitar", "Rhythm", "Folder",
                                               "Strings", "Bass"}));
    Send(0);

    // A stored workflow past the menu goes back to 0.
    song.generatorSettings.workflow = 3;
    Send(4);
    EXPECT_EQ(song.generatorSettings.workflow, 0);
    EXPECT_EQ(std::string(v->workflow_button->Label().String()),
              "Generate master track and independent tracks");
    EXPECT_TRUE(v->workflow_button->GetPopUp()->ItemAt(0)->IsMarked());

    // A choice answers through the field's callback and marks that one entry.
    v->ChooseWorkflow(2, instrument->id);
    EXPECT_EQ(song.generatorSettings.workflow, 2);
    EXPECT_EQ(std::string(v->workflow_button->Label().String()),
              "Generate melody track 'Piano' then harmonize melody then render other tracks");
    EXPECT_FALSE(v->workflow_button->GetPopUp()->ItemAt(0)->IsMarked());
    EXPECT_TRUE(v->workflow_button->GetPopUp()->ItemAt(2)->SubMenu()->ItemAt(1)->IsMarked());
    Send(0);
}

TEST_F(EditingModes, WithoutMelodyTracksBothSubmenusSaySo)
{
    Song plain;
    BuildStructureInto(plain);
    auto* drums = new Track(Track::kTypePercussion, plain.nextTrackId++, nullptr, &plain, false);
    plain.AddTrack(drums);
    v->SetSong(&plain);
    Send(4);
    ASSERT_NE(v->workflow_button, nullptr);
    UIPopUp* menu = v->workflow_button->GetPopUp();
    EXPECT_EQ(Labels(menu->ItemAt(1)->SubMenu()),
              (std::vector<std::string>{"Melody Track:", "<No Suitable Tracks Found>"}));
    EXPECT_EQ(Labels(menu->ItemAt(2)->SubMenu()),
              (std::vector<std::string>{"Melody Track:", "<No suitable tracks found>"}));
    Send(0);
    v->SetSong(&song);
}

TEST(EditingModeLabels, FormatWorkflowLabel)
{
    Song song;
    auto* melody = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    melody->SetName("Lead");
    song.AddTrack(melody);
    const struct
    {
        int32_t workflow;
        int32_t track;
        const char* label;
    } rows[] = {
        {0, 0, "Generate master track and independent tracks"},
        {1, melody->id, "Use existing melody track 'Lead' then harmonize melody then render other tracks"},
        {2, melody->id, "Generate melody track 'Lead' then harmonize melody then render other tracks"},
        {2, 77, "Generate melody track 'Invalid' then harmonize melody then render other tracks"},
        {3, melody->id, ""},
        {-1, 0, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(std::string(SongView::FormatWorkflowLabel(r.workflow, r.track, &song).String()), r.label)
            << r.workflow;
}

TEST_F(SongViewTest, AViewWithoutAWindowKeepsItsMode)
{
    SongView& view = MakeView();
    view.SetEditingMode(1);
    EXPECT_EQ(view.editing_mode.load(), 0);
    EXPECT_EQ(view.note_mapping_group, nullptr);
}
} // namespace
