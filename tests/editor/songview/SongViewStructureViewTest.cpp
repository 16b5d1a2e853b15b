// The line-by-line song structure view: its rows by the view options, the title and composer, the renames,
// the structure bars with their overrides and host values, the chords bars' callbacks and the options menu.
#include "SongPageFixture.h"

#include "editor/chords/UIChordsBar.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/LCHColor.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/WindowLockHolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIColorControl.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIKitWindow.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The count handed to Scale has to match the array's length, here seven offsets in semitones above
// the root. The root isn't given here, so a test that needs one sets it on the copy it stores in a
// fragment.
Scale Dorian()
{
    const int16_t intervals[] = {0, 2, 3, 5, 7, 9, 10};
    return Scale("Dorian", 7, intervals);
}

// A host whose tempo the test sets.
class TempoScriptedHost : public ScriptedSongViewHost
{
public:
    float HostTempo() override { return tempo; }
    bool IsPluginDeliverable() const override { return plugin; }
    // Handed out as is by HostTempo. Tests set it before the rows are built, or regenerate the
    // rows after changing the host, and then look at what the controls show.
    float tempo = 0;
    bool plugin = false;
};

// The Composition page in a headless window under a "songeditor" context, switched to the structure view.
class StructureView : public SongPageTest
{
public:
    // Starts from SongViewTest's SetUp directly so that the context can be made over this class's
    // own host. The listener subscribes before the page is shown, so it may already hold
    // broadcasts when a test begins; tests therefore compare counts taken before and after an
    // action.
    void SetUp() override
    {
        SongViewTest::SetUp();
        MakeContext(&scriptedHost);
        listener = new RecordingContext(app.Get(), "listener");
        for (const char* topic : {"SongStructureChanged", "FragmentDataChanged", "FragmentSelectionChanged"})
            listener->Subscribe(topic);
        ShowPage();
    }

    // Every line with its buttons and structure bar.
    void EnterWithFullRows()
    {
        // Both sizes have to be 0 for a line row to carry its buttons and structure bar. The
        // defaults, 2 for the notes and 1.5 for the chords bar, give compact rows, in which BarOf
        // finds no bar for a line. They are set before entering because the rows are built from
        // them at that moment.
        context->songview_pe_height = 0;
        context->songview_chordsbar_height = 0;
        EnterStructureView();
    }
    void EnterStructureView()
    {
        // Mode 5 is the line-by-line view and mode 0 the arrangement. The frame run afterwards
        // brings the window up to date before a test looks at rows and frames.
        v->SetEditingMode(5);
        window->RunFrame();
    }
    SongFragment* Part(int index) const { return song.rootFragment->ChildAt(index); }
    SongFragment* Line(int part, int line) const { return Part(part)->ChildAt(line); }
    // Looks only at the view's direct children and keeps their order, so index 3 of the line rows
    // is the second part's second line. Unnamed children are passed over before strcmp, which must
    // not get null. A regeneration replaces the rows, so fetch them again after one instead of
    // keeping the pointers.
    std::vector<UIElement*> Rows(const char* name) const
    {
        std::vector<UIElement*> rows;
        for (int i = 0; i < v->CountChildren(); ++i)
            if (v->ChildAt(i)->GetName() != nullptr && !std::strcmp(v->ChildAt(i)->GetName(), name))
                rows.push_back(v->ChildAt(i));
        return rows;
    }
    // Gives null when no element has the name; several tests rely on that to show that a button is
    // absent.
    static UIElement* Named(UIElement* within, const char* name)
    {
        return within->FindIf([name](UIElement* e)
                              { return e->GetName() != nullptr && !std::strcmp(e->GetName(), name); });
    }
    // The search picks an element by its type, and the outer cast turns the result back into that
    // type, null staying null. Callers use the result without a check, so they need a bar that has
    // the control.
    template <typename T> static T* Find(UIElement* within)
    {
        return dynamic_cast<T*>(within->FindIf([](UIElement* e) { return dynamic_cast<T*>(e) != nullptr; }));
    }
    // The structure bar of a row: the part or line's, or (null) the composition's.
    UIElement* BarOf(SongFragment* fragment) const
    {
        // The composition's bar has no fragment to be found by, so it is taken by position: the
        // view's second child. A change in the order in which the view adds its title elements
        // breaks this.
        if (fragment == nullptr) return v->ChildAt(1);
        for (int i = 0; i < v->CountChildren(); ++i)
        {
            UIElement* row = v->ChildAt(i);
            // A row's first child is its name button, and the button's user data is the fragment
            // it stands for. That ties a row to its part or line without relying on names or
            // order. Children without children of their own are skipped, as they have no such
            // button.
            if (row->CountChildren() > 0 && row->ChildAt(0)->GetUserData() == fragment)
                return Named(row, "structure bar");
        }
        return nullptr;
    }
    // Counts everything recorded since the listener was made, not since the last call. Take the
    // count before an action and compare with that.
    int Received(const char* topic) const
    {
        int count = 0;
        for (const std::string& name : listener->Names())
            if (name == topic) ++count;
        return count;
    }
    // Draws the whole window and cuts the element's frame out of it, so the picture includes
    // whatever lies behind and over the element. The frame is run first so that the element's
    // position is current. Fractions of the size are cut off: an area 100.7 wide gives a picture
    // 100 wide.
    PDrawSurface Picture(UIElement* element)
    {
        window->RunFrame();
        const PRect area = element->GetFrame();
        PDrawSurface page = WindowCanvas(1200, 700);
        DrawElementTree(&page, window->GetRootElement(), page.Bounds());
        page.SetClip(area);
        PDrawSurface cut = WindowCanvas(static_cast<int>(area.Width()), static_cast<int>(area.Height()));
        cut.DrawBitmap(&page, cut.Bounds(), pixel_mode::Copy);
        return cut;
    }

    // Given to the context by address, so a change made in the middle of a test reaches the view
    // already built; TheBarShowsWhatIsInForceAndEnablesWhatIsOverridden turns plugin on that way.
    TempoScriptedHost scriptedHost;
    // Set by this class's SetUp only. PlayingStructureView has a SetUp of its own that makes no
    // listener, so Received can't be called there.
    RecordingContext* listener = nullptr;
};

// The view has one parent at a time. Whichever scroll group it leaves is taken out of the window
// but not destroyed, which is why the pointers taken before a switch can still be asked for their
// parent after it.
TEST_F(StructureView, TheModeMovesTheViewIntoItsOwnScrollGroupAndBack)
{
    UIElement* arrangement = v->scroll_group;
    ASSERT_EQ(v->Parent(), arrangement);
    EnterStructureView();
    ASSERT_NE(v->fStructureView.song_view_scroll_group, nullptr);
    EXPECT_STREQ(v->fStructureView.song_view_scroll_group->GetName(), "songviewscrollg");
    EXPECT_EQ(v->Parent(), v->fStructureView.song_view_scroll_group);
    EXPECT_EQ(arrangement->Parent(), nullptr);
    EXPECT_EQ(v->fStructureView.song_view_scroll_group->Window(), window);
    // The fixture's song has two parts of two lines each.
    EXPECT_EQ(Rows("part row").size(), 2u);
    EXPECT_EQ(Rows("line row").size(), 4u);

    v->SetEditingMode(0);
    window->RunFrame();
    EXPECT_EQ(v->Parent(), arrangement);
    EXPECT_EQ(v->fStructureView.song_view_scroll_group->Parent(), nullptr);
    // The rows exist in the structure view only. Leaving it removes them and puts the add-track
    // buttons back under the view.
    EXPECT_TRUE(Rows("part row").empty());
    for (UIButton* button : v->add_track_buttons)
        EXPECT_EQ(button->Parent(), v);
    EXPECT_GT(v->CountSegments(), 0) << "the arrangement's bands are back";

    UIScrollGroup* kept = v->fStructureView.song_view_scroll_group;
    EnterStructureView();
    EXPECT_EQ(v->fStructureView.song_view_scroll_group, kept) << "made once, kept for the view's life";
    EXPECT_EQ(v->Parent(), kept);
}

// The composer may be stored empty and only its label shows a placeholder, while an empty title is
// replaced in the song itself. Names of parts and lines are undo steps; title and composer are
// not.
TEST_F(StructureView, TitleComposerAndNamesAsTheTextLayersSetThem)
{
    EnterStructureView();
    song.composer = "";
    // The composer was written straight into the song, which tells the view nothing, so the rows
    // are rebuilt by hand. SetComposerName and SetSongTitle update their labels themselves.
    v->fStructureView.RegenerateSongView();
    ASSERT_NE(v->fStructureView.composer_label, nullptr);
    EXPECT_STREQ(v->fStructureView.composer_label->GetText().String(), "by <composer>");
    EXPECT_TRUE(v->fStructureView.SetComposerName("Ann Author"));
    EXPECT_STREQ(v->fStructureView.composer_label->GetText().String(), "by Ann Author");
    EXPECT_TRUE(v->fStructureView.SetComposerName(""));
    // The placeholder must stay out of the song: were it stored, it would pass for a composer's
    // name.
    EXPECT_STREQ(song.composer.String(), "");
    EXPECT_STREQ(v->fStructureView.composer_label->GetText().String(), "by <composer>");

    EXPECT_TRUE(v->fStructureView.SetSongTitle(""));
    EXPECT_STREQ(song.name.String(), "Untitled");
    // The song and its root fragment each keep the title, and one call has to change both.
    EXPECT_STREQ(song.rootFragment->name.String(), "Untitled");
    EXPECT_STREQ(v->fStructureView.song_title_label->GetText().String(), "Untitled");
    EXPECT_EQ(v->recorded_undo_steps, 0) << "neither the title nor the composer is an undo step";

    const struct
    {
        SongFragment* fragment;
        const char* typed;
        const char* stored;
        const char* label;
    } renames[] = {{Part(0), "Verse", "Verse", "Part renamed"},
                   {Part(1), "", "Untitled", "Part renamed"},
                   {Line(0, 1), "Bridge line", "Bridge line", "Line renamed"}};
    // The switch is static and so outlives this test; it is put back after the loop. The loop uses
    // EXPECT rather than ASSERT, so a failing row doesn't skip the reset.
    SongFragment::SetLinesCanBeRenamed(true);
    for (const auto& rename : renames)
    {
        const int data = Received("FragmentDataChanged");
        EXPECT_TRUE(v->fStructureView.RenameStructureFragment(rename.fragment, PString(rename.typed)));
        EXPECT_STREQ(rename.fragment->name.String(), rename.stored);
        EXPECT_STREQ(v->last_undo_label.String(), rename.label);
        // One rename is announced exactly once; a second broadcast would rebuild the rows twice.
        EXPECT_EQ(Received("FragmentDataChanged"), data + 1);
    }
    SongFragment::SetLinesCanBeRenamed(false);
    const int steps = v->recorded_undo_steps;
    // The first row of the table has already given the part this name, so nothing is left to
    // change: the call returns false and records no step.
    EXPECT_FALSE(v->fStructureView.RenameStructureFragment(Part(0), PString("Verse"))) << "an unchanged name";
    EXPECT_EQ(v->recorded_undo_steps, steps);
}

// An open name editor is a window layer, so the layer count tells whether a press opened one.
TEST_F(StructureView, APlainLeftClickOnANameButtonDoesNothingAndADoubleClickZooms)
{
    EnterStructureView();
    UIButton* partButton = static_cast<UIButton*>(Rows("part row")[0]->ChildAt(0));
    const int layers = window->CountLayers();
    v->fStructureView.StructureButtonPressed(Part(0), partButton, SongView::kLeftButton, 1, 0);
    EXPECT_EQ(window->CountLayers(), layers);
    // Set explicitly, as the value is shared by the whole test process and another test may have
    // left it on.
    SongFragment::SetLinesCanBeRenamed(false);
    v->fStructureView.StructureButtonPressed(Line(0, 0), v->fStructureView.aux_elements.ItemAt(0),
                                             SongView::kRightButton, 1, 0);
    EXPECT_EQ(window->CountLayers(), layers) << "lines are renamed only with the preference set";
    v->fStructureView.StructureButtonPressed(Part(0), partButton, SongView::kRightButton, 1, 0);
    EXPECT_EQ(window->CountLayers(), layers + 1) << "the part's name layer";

    // The button passed belongs to the first part but the fragment is the second one: the fragment
    // decides what is zoomed to, 4096 to 7680. The double click also leaves the structure view,
    // hence mode 0.
    v->fStructureView.StructureButtonPressed(Part(1), partButton, SongView::kLeftButton, 2, 0);
    EXPECT_EQ(v->editing_mode.load(), 0);
    EXPECT_EQ(v->last_zoom_range[0], Part(1)->start);
    EXPECT_EQ(v->last_zoom_range[1], Part(1)->start + Part(1)->length);
}

TEST_F(StructureView, RowsFollowTheNoteAndChordsBarSizes)
{
    // Buttons appear only when both sizes are 0. Any size above 0 adds one element of its kind to
    // each of the four lines, so 8 and 2 together give four chords bars and four note displays.
    const struct
    {
        float notes;
        float bar;
        bool buttons;
        int chordsBars;
        int noteDisplays;
    } cases[] = {{0, 0, true, 0, 0}, {2, 0, false, 0, 4}, {0, 1.5f, false, 4, 0}, {8, 2, false, 4, 4}};
    EnterStructureView();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "notes " << c.notes << ", chords bar " << c.bar);
        context->songview_pe_height = c.notes;
        context->songview_chordsbar_height = c.bar;
        // The sizes are plain fields of the context; writing them changes nothing on screen until
        // the rows are regenerated.
        v->fStructureView.RegenerateSongView();
        window->RunFrame();
        EXPECT_EQ(v->fStructureView.chords_bars.CountItems(), c.chordsBars);
        EXPECT_EQ(v->fitted_editors.CountItems(), c.noteDisplays);
        // Each line has its name button at any size. This is an ASSERT because the checks below go
        // through the rows built along with them.
        ASSERT_EQ(v->fStructureView.aux_elements.CountItems(), 4);
        for (UIElement* row : Rows("line row"))
        {
            EXPECT_EQ(Named(row, "Play") != nullptr, c.buttons);
            EXPECT_EQ(Named(row, "Duplicate") != nullptr, c.buttons);
            EXPECT_EQ(Named(row, "Delete") != nullptr, c.buttons);
            EXPECT_EQ(Named(row, "structure bar") != nullptr, c.buttons);
            auto* button = static_cast<UIButton*>(row->ChildAt(0));
            EXPECT_EQ(button->Label().IsEmpty(), !c.buttons) << "a compact line's button is a colour strip";
        }
        for (UIElement* row : Rows("part row"))
            EXPECT_NE(Named(row, "Duplicate"), nullptr) << "parts keep their buttons";
        for (PhraseEditorElement2* notes : v->fitted_editors)
            EXPECT_FLOAT_EQ(notes->noteAreaHeight, PFontManager::ScaleSize(c.notes) - 1);
    }
    // The verse's lines are 1024 + 1024 = 2048 ticks long and the chorus's 896 + 896 = 1792. All
    // lines share the scale fitted to the longest, so equal lengths look equal.
    EXPECT_EQ(v->fitted_ticks, 2048) << "the longest line";
}

// A row's Play button hands its part's or line's span to the transport. Let up (state 0) it stops and selects
// the span without playing; each row's button is found again by its own fragment.
TEST_F(StructureView, APlayButtonSelectsItsRowsSpanAndPutsTheCursorAtItsStart)
{
    // The playback links name the page's window, as the editor's own do: the command takes the window's lock
    // before the song's, in the order the page's own drawing takes them.
    editor.ConnectPlayback({nullptr, nullptr, window, [this] { return &song; }});
    // The Play buttons are on the line rows only with both sizes at 0.
    EnterWithFullRows();
    EditorTransportModel& transport = editor.GetTransportModel();
    // Line rows are counted across the parts: index 1 is the verse's second line, 2048 to 4096,
    // and index 3 the chorus's second, 5888 to 7680. Part row 1 is the whole chorus, 4096 to 7680.
    // The order goes forwards and back, so a span left over from the row before would show.
    const struct
    {
        const char* rows;
        int index;
        int32_t start, end;
    } cases[] = {{"line row", 1, 2048, 4096}, {"part row", 1, 4096, 7680}, {"line row", 3, 5888, 7680}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rows << " " << c.index);
        auto* play = static_cast<UIButton*>(Named(Rows(c.rows)[static_cast<size_t>(c.index)], "Play"));
        ASSERT_NE(play, nullptr);
        // The state is set by hand because Invoke only reports the button's press; the handler
        // reads from the button whether it is down or up.
        play->SetState(0);
        play->Invoke(1);
        EXPECT_TRUE(transport.HasValidSelection());
        EXPECT_EQ(transport.SelectionStart(), c.start);
        EXPECT_EQ(transport.SelectionEnd(), c.end);
        EXPECT_EQ(transport.Cursor(), c.start);
        EXPECT_FALSE(editor.IsSongPlaying());
    }
    // The links hold the window and a lambda with this fixture's pointer, so they are dropped
    // before the fixture is taken down.
    editor.ConnectPlayback({});
}

// In the arrangement a broadcast must not build rows that nobody sees. In the structure view each
// of the two broadcasts causes exactly one rebuild, hence the count of two more.
TEST_F(StructureView, SelectionAndDataChangesRebuildTheRowsInThisModeOnly)
{
    const int before = v->fStructureView.song_view_regenerations;
    app->Broadcast("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, true);
    EXPECT_EQ(v->fStructureView.song_view_regenerations, before);
    EnterStructureView();
    const int entered = v->fStructureView.song_view_regenerations;
    app->Broadcast("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, true);
    app->Broadcast("FragmentDataChanged", nullptr, nullptr, 0, nullptr, true);
    EXPECT_EQ(v->fStructureView.song_view_regenerations, entered + 2);
}

// An override switched on starts from the value in force, so the music doesn't change until the
// user edits it. Switched off, tempo and signature go back to their unset values and the control
// shows the inherited value again, disabled.
TEST_F(StructureView, OverridesCopyTheInheritedValueAndGiveItBack)
{
    // The chorus has 96 BPM and 7/8 of its own; its lines inherit them, the verse inherits 120 and 4/4.
    EnterStructureView();
    const struct
    {
        SongFragment* fragment;
        float inheritedTempo;
        TimeSignature inheritedSignature;
    } cases[] = {{Part(0), 120, TimeSignature(4, 4)},
                 {Line(0, 1), 120, TimeSignature(4, 4)},
                 {Line(1, 0), 96, TimeSignature(7, 8)}};
    // Each row switches its overrides off again, so the next one starts from a song without them.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fragment->GetPath().String());
        // Controls of the test's own, apart from the rows: the toggles work on whichever control
        // they are handed.
        UITempoController2 tempo(nullptr);
        UISignatureController signature;
        UIScaleController2 scale(0, 0);
        v->fStructureView.ToggleTempoOverride(c.fragment, &tempo, true);
        EXPECT_FLOAT_EQ(c.fragment->tempo, c.inheritedTempo);
        EXPECT_TRUE(tempo.IsEnabled());
        EXPECT_STREQ(v->last_undo_label.String(), "Tempo override changed");
        v->fStructureView.ToggleTempoOverride(c.fragment, &tempo, false);
        // -1 stands for no tempo of its own. The control must not show it, so the next check
        // expects the inherited value, such as 96 for the chorus's line.
        EXPECT_FLOAT_EQ(c.fragment->tempo, -1);
        EXPECT_FLOAT_EQ(tempo.Tempo(), c.inheritedTempo);
        EXPECT_FALSE(tempo.IsEnabled());

        v->fStructureView.ToggleSignatureOverride(c.fragment, &signature, true);
        EXPECT_EQ(c.fragment->signature, c.inheritedSignature);
        EXPECT_STREQ(v->last_undo_label.String(), "Signature override changed");
        v->fStructureView.ToggleSignatureOverride(c.fragment, &signature, false);
        // A default-made TimeSignature is the unset value, as -1 is for the tempo.
        EXPECT_EQ(c.fragment->signature, TimeSignature());
        EXPECT_EQ(signature.Signature(), c.inheritedSignature);

        v->fStructureView.ToggleScaleOverride(c.fragment, &scale, true);
        EXPECT_TRUE(SongFragment::IsScaleSet(c.fragment->scale));
        // No fragment above has a scale set, so the value copied is the default scale.
        EXPECT_STREQ(c.fragment->scale.GetName().String(), SongFragment::DefaultScale().GetName().String());
        v->fStructureView.ToggleScaleOverride(c.fragment, &scale, false);
        EXPECT_FALSE(SongFragment::IsScaleSet(c.fragment->scale));
        EXPECT_STREQ(v->last_undo_label.String(), "Scale override changed");
    }
    // A part's own scale switched off and on again comes back.
    Part(1)->scale = Dorian();
    // Unlike a tempo, a scale that is switched off stays in the fragment with valid at 0.
    // Switching it on has to bring back this root and name and not copy the inherited scale over
    // them.
    Part(1)->scale.root = 2;
    Part(1)->scale.valid = 0;
    UIScaleController2 scale(0, 0);
    v->fStructureView.ToggleScaleOverride(Part(1), &scale, true);
    EXPECT_EQ(Part(1)->scale.root, 2);
    EXPECT_STREQ(Part(1)->scale.name.String(), "Dorian");
}

// Separates three things the bar shows: the value in force, whether the fragment sets it itself
// (the override box) and whether the control can be edited.
TEST_F(StructureView, TheBarShowsWhatIsInForceAndEnablesWhatIsOverridden)
{
    Line(0, 0)->tempo = 140;
    Line(0, 1)->tempo = -2; // the host's
    // The marker takes the place of a real signature and means the host's. Both lines of the part
    // inherit it, which is why their rows below expect 3/4 with the signature box off.
    Part(0)->signature = TimeSignature::ExternalMarker();
    Part(1)->scale = Dorian();
    Part(1)->scale.valid = 0; // kept but switched off
    scriptedHost.tempo = 100;
    scriptedHost.signature = TimeSignature(3, 4);
    // Entered only now, since the rows read the song and the host while they are built.
    EnterWithFullRows();

    // The second line's tempo of -2 shows the host's 100 with its box on, as following the host is
    // an override too. The chorus's switched-off scale still shows its name, Dorian, but with the
    // box off.
    const struct
    {
        SongFragment* fragment;
        bool scaleOn, tempoOn, signatureOn;
        float tempo;
        TimeSignature signature;
        const char* scaleName;
    } cases[] = {
        {nullptr, true, true, false, 120, TimeSignature(4, 4), "Major"},
        {Part(0), false, false, true, 120, TimeSignature(3, 4), "Major"},
        {Line(0, 0), false, true, false, 140, TimeSignature(3, 4), "Major"},
        {Line(0, 1), false, true, false, 100, TimeSignature(3, 4), "Major"},
        {Part(1), false, true, true, 96, TimeSignature(7, 8), "Dorian"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fragment != nullptr ? c.fragment->GetPath().String() : "composition");
        UIElement* bar = BarOf(c.fragment);
        ASSERT_NE(bar, nullptr);
        auto* tempo = Find<UITempoController2>(bar);
        auto* signature = Find<UISignatureController>(bar);
        auto* scale = Find<UIScaleController2>(bar);
        EXPECT_FLOAT_EQ(tempo->Tempo(), c.tempo);
        EXPECT_EQ(signature->Signature(), c.signature);
        EXPECT_STREQ(scale->GetScale().name.String(), c.scaleName);
        auto* tempoBox = static_cast<UIButton*>(Named(bar, "Override the tempo"));
        // The composition has nothing to inherit from, so it has no boxes and the on/off columns
        // of its table row are not read.
        if (c.fragment == nullptr)
        {
            EXPECT_EQ(tempoBox, nullptr) << "the composition's values are always its own";
            EXPECT_TRUE(tempo->IsEnabled());
            continue;
        }
        EXPECT_EQ(static_cast<UIButton*>(Named(bar, "Override the scale"))->GetState() != 0, c.scaleOn);
        EXPECT_EQ(tempoBox->GetState() != 0, c.tempoOn);
        EXPECT_EQ(static_cast<UIButton*>(Named(bar, "Override the signature"))->GetState() != 0,
                  c.signatureOn);
        EXPECT_EQ(scale->IsEnabled(), c.scaleOn);
        // The signature control isn't compared with its box here. The first part's box is on while
        // its control is disabled, which is checked on its own after the loop.
        EXPECT_EQ(tempo->IsEnabled(), c.tempoOn);
    }
    // The host's signature is the host's to set: its control is disabled and marked.
    auto* hostSignature = Find<UISignatureController>(BarOf(Part(0)));
    EXPECT_FALSE(hostSignature->IsEnabled());
    EXPECT_TRUE(hostSignature->usesHostSignature);

    // A plug-in whose composition follows the host's tempo: every tempo shows it and none can be edited.
    scriptedHost.plugin = true;
    // With the composition itself on the host's tempo, fragments that inherit it show 100 too. The
    // tempo control of the second line, on -2 from the start, was still enabled outside a plug-in;
    // now it isn't.
    song.rootFragment->tempo = -2;
    v->fStructureView.RegenerateSongView();
    for (SongFragment* fragment : {static_cast<SongFragment*>(nullptr), Part(0), Line(0, 1)})
    {
        auto* tempo = Find<UITempoController2>(BarOf(fragment));
        EXPECT_FALSE(tempo->IsEnabled());
        EXPECT_TRUE(tempo->usesHostTempo);
    }
    EXPECT_FLOAT_EQ(Find<UITempoController2>(BarOf(nullptr))->Tempo(), 100);
}

// Values that can't be used may still be in a song, so the bar has to show something sound for
// them without changing what is stored.
TEST_F(StructureView, BadValuesAreShownAsInheritedAndNamedWithoutBeingUsed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float tempo;
        TimeSignature signature;
    } cases[] = {{nan, TimeSignature(0, 4)}, {inf, TimeSignature(17, 4)},  {-5, TimeSignature(4, 3)},
                 {0, TimeSignature(4, 0)},   {-inf, TimeSignature(-3, 8)}, {1e-30f, TimeSignature(16, 32)}};
    EnterWithFullRows();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.tempo << ", " << int(c.signature.numerator) << "/" << int(c.signature.denominator));
        Line(0, 0)->tempo = c.tempo;
        Line(0, 0)->signature = c.signature;
        // A scale without intervals is named "Empty" so that the name would show up in the control
        // if the bar used it. The inherited Major is expected instead.
        Line(0, 0)->scale = Scale();
        Line(0, 0)->scale.name = "Empty";
        Line(0, 0)->scale.intervals.Clear();
        v->fStructureView.RegenerateSongView();
        window->RunFrame();
        UIElement* bar = BarOf(Line(0, 0));
        ASSERT_NE(bar, nullptr);
        const float shown = Find<UITempoController2>(bar)->Tempo();
        EXPECT_TRUE(std::isfinite(shown));
        // Only 1e-30 is both finite and above zero, so it counts as a tempo and is clamped up to
        // 10. NaN, both infinities, -5 and 0 show the inherited 120; NaN fails the comparison with
        // 0, and plus infinity is stopped by the finite check.
        EXPECT_FLOAT_EQ(shown,
                        c.tempo > 0 && std::isfinite(c.tempo) ? std::clamp(c.tempo, 10.0f, 360.0f) : 120.0f);
        EXPECT_EQ(Find<UISignatureController>(bar)->Signature(), TimeSignature(4, 4));
        EXPECT_STREQ(Find<UIScaleController2>(bar)->GetScale().name.String(), "Major");
        // An edit with such a signature is still recorded. The label shows dashes instead of
        // printing numbers that make no sense, while the fragment gets the value unchanged.
        v->fStructureView.StructureSignatureChanged(Line(0, 0), c.signature);
        EXPECT_STREQ(v->last_undo_label.String(), "Signature changed to -/-");
        EXPECT_EQ(Line(0, 0)->signature, c.signature) << "stored as given";
    }
    v->fStructureView.StructureSignatureChanged(Line(0, 0), TimeSignature(5, 4));
    EXPECT_STREQ(v->last_undo_label.String(), "Signature changed to 5/4");
}

// The two topics cost different work: a tempo or scale is a change of a fragment's data, but a
// signature counts as a change of the song's structure.
TEST_F(StructureView, ValueChangesAnnounceThemselvesAsTheirKind)
{
    EnterStructureView();
    const int data = Received("FragmentDataChanged");
    const int structure = Received("SongStructureChanged");
    v->fStructureView.StructureTempoChanged(Part(0), 133.5f);
    // The label gives two decimals, so 133.5 reads 133.50.
    EXPECT_STREQ(v->last_undo_label.String(), "Tempo changed to 133.50");
    EXPECT_FLOAT_EQ(Part(0)->tempo, 133.5f);
    const Scale dorian = Dorian();
    v->fStructureView.StructureScaleChosen(Line(0, 0), dorian);
    EXPECT_EQ(std::string(v->last_undo_label.String()),
              std::string("Scale changed to ") + dorian.GetName().String());
    // One broadcast for the tempo and one for the scale. The structure count beside it must not
    // move until the signature changes.
    EXPECT_EQ(Received("FragmentDataChanged"), data + 2);
    EXPECT_EQ(Received("SongStructureChanged"), structure);
    v->fStructureView.StructureSignatureChanged(Part(0), TimeSignature(3, 4));
    EXPECT_EQ(Received("SongStructureChanged"), structure + 1);
}

// Calls the handlers that the view gave to its chords bars directly, as a bar would after a click
// or a hover, so no pointer positions are needed.
TEST_F(StructureView, ChordsBarsLineUpAndTheirCallbacksDoWhatTheOptionsSay)
{
    EnterStructureView();
    ASSERT_EQ(v->fStructureView.chords_bars.CountItems(), 4);
    for (UIChordsBar* bar : v->fStructureView.chords_bars)
        EXPECT_FLOAT_EQ(bar->zoom, v->fitted_pixels_per_beat) << "one zoom for every line";

    // The modifier picks the tool. With Shift and Ctrl both down Shift's choice wins: the last row
    // expects 2, as Shift alone does, and not Ctrl's 0.
    const struct
    {
        uint32_t modifiers;
        int32_t tool;
    } clicks[] = {{0, 1},
                  {SongView::kShiftKey, 2},
                  {SongView::kCtrlKey, 0},
                  {SongView::kShiftKey | SongView::kCtrlKey, 2}};
    SongFragment* slot = Line(0, 0)->ChildAt(0);
    for (const auto& click : clicks)
    {
        v->fStructureView.OpenChordToolForClick(slot, nullptr, click.modifiers);
        EXPECT_EQ(v->fStructureView.last_chord_tool_for_click, click.tool) << click.modifiers;
        // Closes what the tool opened, so that each row starts without a layer left by the one
        // before.
        v->fChordTools.CloseChordLayers();
    }

    UIChordsBar* first = v->fStructureView.chords_bars.ItemAt(0);
    // The setting is read at each click, not when the bar is made: the same handler ignores the
    // first click and previews the second.
    context->songview_preview_chord_for_click = 0;
    first->handlers.chordClicked(slot);
    EXPECT_EQ(v->fStructureView.structure_chord_previews, 0) << "Ignore plays nothing";
    context->songview_preview_chord_for_click = 1;
    first->handlers.chordClicked(slot);
    EXPECT_EQ(v->fStructureView.structure_chord_previews, 1);

    // Hovering a box of one line lets go of the box hovered in another.
    UIChordsBarBox* other = v->fStructureView.chords_bars.ItemAt(2)->Boxes()[0];
    other->SetHovered(true);
    // A bar knows only its own boxes, so the view has to clear the hover in the others. The box
    // hovered before is in the chorus, the new one in the verse.
    first->handlers.boxHovered(first->Boxes()[0]);
    EXPECT_FALSE(other->IsHovered());

    // Without playback no box stays marked.
    first->Boxes()[1]->SetPlaying(true);
    // Marked by hand as if the song had played there. Tick 1500 lies inside this very box, 1024 to
    // 2048, so only the missing playback can be the reason for clearing it. Both the box's flag
    // and the bar's pointer to it have to go.
    first->playingBox = first->Boxes()[1];
    v->fStructureView.HighlightPlayingChordBoxes(1500);
    EXPECT_FALSE(first->Boxes()[1]->IsPlaying());
    EXPECT_EQ(first->playingBox, nullptr);
}

// What a chords bar reports back: a changed chord is one undo step named after the chord, re-divided boxes
// rebuild the rows without one, and a double-clicked box leaves the view zoomed to its slot.
TEST_F(StructureView, AChordsBarsChangesAreRecordedRebuiltOrZoomedTo)
{
    EnterStructureView();
    ASSERT_EQ(v->fStructureView.chords_bars.CountItems(), 4);
    UIChordsBar* second = v->fStructureView.chords_bars.ItemAt(1);
    // A slot belongs to the song and not to the rows, so this pointer stays good through the
    // rebuilds below, while the chords bars are replaced.
    SongFragment* slot = Line(0, 1)->ChildAt(0);
    ASSERT_EQ(second->Boxes()[0]->Slot(), slot);

    const int steps = v->recorded_undo_steps;
    AsInput([&] { second->handlers.chordChanged(slot); });
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_STREQ(v->last_undo_label.String(), "Chord changed to 'F maj'");
    // The changed data is announced; the song editor rebuilds the rows for it on its looper.
    Settle();

    // The bar that reports may be one the looper's rebuild has just retired: it stays until its handler ends.
    const int rebuilt = v->fStructureView.song_view_regenerations;
    AsInput([&] { second->handlers.chordsRearranged(); });
    EXPECT_EQ(v->fStructureView.song_view_regenerations, rebuilt + 1);
    EXPECT_EQ(v->recorded_undo_steps, steps + 1) << "the bar's own edit records its step";
    Settle();
    AsInput(
        [&]
        {
            ASSERT_EQ(v->fStructureView.chords_bars.CountItems(), 4) << "the rows are built anew";
            // The bar is fetched anew because the rebuild has replaced the one held in second.
            v->fStructureView.chords_bars.ItemAt(1)->handlers.chordDoubleClicked(slot, nullptr);
        });
    EXPECT_EQ(v->editing_mode.load(), 0);
    // The slot runs from 2048 to 3072: a double click zooms to the one chord, not to its line.
    EXPECT_EQ(v->last_zoom_range[0], slot->start);
    EXPECT_EQ(v->last_zoom_range[1], slot->start + slot->length);
}

// The label counts whole beats of 256 ticks, but the line changes by the exact number of ticks.
TEST_F(StructureView, ALineGrowsAndShrinksByWholeBeatsInItsUndoLabel)
{
    EnterStructureView();
    // The rows build on each other: 2048 + 1024 = 3072, then - 512 = 2560, then + 100 = 2660. The
    // last step is less than a beat, so its label says 0 beats although the line does grow.
    const struct
    {
        int32_t delta;
        const char* label;
        int32_t length;
    } cases[] = {{1024, "4 beats added to line", 3072},
                 {-512, "2 beats removed from line", 2560},
                 {100, "0 beats added to line", 2660}};
    for (const auto& c : cases)
    {
        v->fStructureView.ChangeLineLength(Line(0, 0), c.delta);
        EXPECT_STREQ(v->last_undo_label.String(), c.label);
        // Starts and lengths higher up are brought up to date here; the checks and the next edit
        // read them.
        song.UpdateStructure();
        EXPECT_EQ(Line(0, 0)->length, c.length);
    }
    const int32_t songEnd = song.rootFragment->length;
    // The line starts at 0 and is 2660 ticks long, so no more than that can go. 2660 / 256 is a
    // little over 10, hence 10 beats in the label, and the song gets exactly 2660 ticks shorter.
    v->fStructureView.ChangeLineLength(Line(0, 0), -100000);
    song.UpdateStructure();
    EXPECT_STREQ(v->last_undo_label.String(), "10 beats removed from line") << "clamped to the song's start";
    EXPECT_EQ(song.rootFragment->length, songEnd - 2660);
}

// Another of the window's threads holds the window's lock for a moment while a row's edit is made: the edit
// waits for it and is made, instead of being refused as if the composition were busy.
TEST_F(StructureView, ARowsEditWaitsForAnotherThreadHoldingTheWindowsLock)
{
    EnterStructureView();
    // Each edit works on the song as the one before left it. The lambdas look their lines up when
    // they run, since an earlier duplicate or delete shifts the indices.
    const std::vector<std::pair<const char*, std::function<void()>>> edits{
        {"duplicate", [&] { v->fStructureView.DuplicateStructureFragment(Line(0, 0)); }},
        {"delete", [&] { v->fStructureView.DeleteStructureFragment(Line(0, 1)); }},
        {"grow", [&] { v->fStructureView.ChangeLineLength(Line(0, 0), 1024); }},
        {"shrink", [&] { v->fStructureView.ChangeLineLength(Line(0, 0), -512); }},
        {"name drop",
         [&]
         {
             // The same kind of message that a drag from a line's name button delivers: its type
             // says line and its pointer names the fragment dragged.
             PMessage drag(FourCC("line"));
             drag.AddPointer("line", Line(1, 0));
             v->fStructureView.DropOnStructureName(Line(0, 0), &drag);
         }},
    };
    for (const auto& [what, edit] : edits)
    {
        SCOPED_TRACE(what);
        const int steps = v->recorded_undo_steps;
        // Cleared for each edit, so that text left by an earlier one can't be taken for a refusal
        // of this one.
        v->fStructureView.last_structure_refusal = "";
        const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(*window, edit);
        // Has to hold before the next check means anything: if the other thread never had the
        // lock, there was nothing to wait for.
        ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
        EXPECT_TRUE(hold.waited) << "the edit did not wait for the window's lock";
        EXPECT_STREQ(v->fStructureView.last_structure_refusal.String(), "");
        EXPECT_EQ(v->recorded_undo_steps, steps + 1);
        song.UpdateStructure();
    }
}

// The menu's controls are worked as a user would, through SetValueFromUser, so their callbacks
// store the choice in the context and rebuild the rows where that is needed.
TEST_F(StructureView, TheViewOptionsMenuStoresEachChoiceAndRebuildsForTheSizes)
{
    EnterStructureView();
    // The caller owns the menu it gets back, so it is held in a unique_ptr and freed at the end of
    // the test.
    std::unique_ptr<UIElement> menu(v->fStructureView.PrepareSongViewViewMenu());
    ASSERT_EQ(menu->CountChildren(), 6);
    std::vector<std::string> captions;
    std::vector<UIUniversalControllerT<float>*> sizes;
    std::vector<UIUniversalControllerT<signed char>*> clicks;
    for (int i = 0; i < menu->CountChildren(); ++i)
    {
        // FindIf is used here only to visit elements: a predicate that returns false each time
        // never ends the search, so every control is seen. The two sizes hold floats and the four
        // click choices signed chars, which is how they are told apart.
        menu->ChildAt(i)->FindIf(
            [&](UIElement* e)
            {
                if (auto* size = dynamic_cast<UIUniversalControllerT<float>*>(e)) sizes.push_back(size);
                if (auto* click = dynamic_cast<UIUniversalControllerT<signed char>*>(e))
                    clicks.push_back(click);
                return false;
            });
    }
    ASSERT_EQ(sizes.size(), 2u);
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_FLOAT_EQ(sizes[0]->GetValue(), 2.0f);
    EXPECT_FLOAT_EQ(sizes[1]->GetValue(), 1.5f);

    const int before = v->fStructureView.song_view_regenerations;
    sizes[0]->SetValueFromUser(0);
    sizes[1]->SetValueFromUser(0);
    // One rebuild for each size, even though the second is set right after the first.
    EXPECT_EQ(v->fStructureView.song_view_regenerations, before + 2);
    for (UIElement* row : Rows("line row"))
        EXPECT_NE(Named(row, "Play"), nullptr) << "both sizes off: every line has its buttons again";
    sizes[0]->SetValueFromUser(8);
    EXPECT_FLOAT_EQ(context->songview_pe_height, 8);
    ASSERT_EQ(v->fitted_editors.CountItems(), 4);
    EXPECT_FLOAT_EQ(v->fitted_editors.ItemAt(0)->noteAreaHeight, PFontManager::ScaleSize(8) - 1);

    const int rebuilt = v->fStructureView.song_view_regenerations;
    // The four click choices come in the menu's order: preview, then right click, Shift and Ctrl.
    // Each gets a different value, so two callbacks swapped with each other would show.
    clicks[0]->SetValueFromUser(0);
    clicks[1]->SetValueFromUser(4);
    clicks[2]->SetValueFromUser(5);
    clicks[3]->SetValueFromUser(6);
    EXPECT_EQ(context->songview_preview_chord_for_click, 0);
    EXPECT_EQ(context->song_view_right_click, 4);
    EXPECT_EQ(context->song_view_shift_right_click, 5);
    EXPECT_EQ(context->song_view_ctrl_right_click, 6);
    EXPECT_EQ(v->fStructureView.song_view_regenerations, rebuilt) << "the click choices rebuild nothing";
}

// Compares what is drawn with stored pictures: the whole view, a bar with overrides, a bar without
// and a chords bar.
TEST_F(StructureView, Pictures)
{
    context->songview_pe_height = 0;
    context->songview_chordsbar_height = 0;
    EnterStructureView();
    EXPECT_TRUE(MatchesGolden(Picture(v->fStructureView.song_view_scroll_group), "songview_structure_view"));
    // The chorus has 96 BPM in 7/8, so these values differ from what the line would inherit. The
    // part's other line is left alone for the picture without overrides.
    Line(1, 0)->tempo = 150;
    Line(1, 0)->signature = TimeSignature(5, 8);
    // The rows are rebuilt before BarOf is asked, since the bars from before show the old values.
    v->fStructureView.RegenerateSongView();
    EXPECT_TRUE(MatchesGolden(Picture(BarOf(Line(1, 0))), "songview_structure_bar_overrides_on"));
    EXPECT_TRUE(MatchesGolden(Picture(BarOf(Line(1, 1))), "songview_structure_bar_overrides_off"));
    context->songview_chordsbar_height = 1.5f;
    v->fStructureView.RegenerateSongView();
    EXPECT_TRUE(
        MatchesGolden(Picture(v->fStructureView.chords_bars.ItemAt(0)), "songview_structure_chords_bar"));
}
} // namespace

namespace
{
// The line buttons take the part's own colour, also for the odd line whose stored colour is a
// lighter blend.
TEST_F(StructureView, ARecolouredPartTakesItsLinesAlongAtOnceWithoutAnUndoStep)
{
    context->songview_pe_height = 0;
    context->songview_chordsbar_height = 0;
    EnterStructureView();
    const int steps = v->recorded_undo_steps;
    // The colour comes with an alpha of 0; 0x00336699 has to be stored as 0xFF336699, or the part
    // would be drawn fully transparent.
    v->fStructureView.RecolourPart(Part(0), 0x00336699);
    EXPECT_EQ(Part(0)->colour, 0xFF336699u) << "made opaque";
    EXPECT_EQ(Line(0, 0)->colour, 0xFF336699u) << "even lines take the part's colour";
    EXPECT_NE(Line(0, 1)->colour, 0u) << "odd lines a lighter blend";
    EXPECT_NE(Line(0, 1)->colour, 0xFF336699u);
    auto* partButton = static_cast<UIButton*>(Rows("part row")[0]->ChildAt(0));
    EXPECT_EQ(partButton->FillToken(), 0xFF336699u);
    // The list runs through all lines in order: 0 and 1 are this part's, 2 the first of the next.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(v->fStructureView.aux_elements.ItemAt(i)->FillToken(), 0xFF336699u)
            << "the line buttons follow at once";
    EXPECT_NE(v->fStructureView.aux_elements.ItemAt(2)->FillToken(), 0xFF336699u)
        << "the other part's lines keep theirs";
    EXPECT_EQ(v->recorded_undo_steps, steps);
}
} // namespace

namespace
{
// A drag from a name button in a window without a pointer: its picture is drawn and the drag returns; each
// kind's hint shows once.
TEST_F(StructureView, ANameButtonDragShowsItsHintOnce)
{
    EnterWithFullRows();
    auto* partButton = static_cast<UIButton*>(Rows("part row")[0]->ChildAt(0));
    const int before = window->CountFeedbackEntries();
    v->fStructureView.StartStructureNameDrag(Part(0), partButton, partButton->GetFrame().LeftTop());
    const int afterFirst = window->CountFeedbackEntries();
    // Another part but the same kind of drag. The hint is remembered by kind and not by fragment,
    // so no further entry may appear.
    v->fStructureView.StartStructureNameDrag(Part(1), partButton, partButton->GetFrame().LeftTop());
    EXPECT_LE(afterFirst - before, 1);
    EXPECT_EQ(window->CountFeedbackEntries(), afterFirst) << "the part hint is not repeated";
    const int lines = Part(0)->CountChildren();
    v->fStructureView.StartStructureNameDrag(Line(0, 0), v->fStructureView.aux_elements.ItemAt(0),
                                             PPoint(0, 0));
    EXPECT_EQ(Part(0)->CountChildren(), lines) << "a drag alone moves nothing";
}

// A part is dragged as its whole header row, pixel for pixel as the window shows it (name, Play, Duplicate,
// Delete and its structure bar); a line as a button of its name at the button's own size.
TEST_F(StructureView, APartIsDraggedAsItsWholeHeaderRowALineAsItsName)
{
    EnterWithFullRows();
    UIElement* row = Rows("part row")[1];
    auto* partButton = static_cast<UIButton*>(row->ChildAt(0));
    PDrawSurface image;
    ASSERT_TRUE(v->fStructureView.DrawStructureNameDragImage(Part(1), partButton, &image));
    const PRect frame = row->GetFrame();
    // The picture is rounded up to whole pixels: a row 612.4 wide needs 613, or its right edge
    // would be cut off.
    EXPECT_EQ(image.Width(), static_cast<int32_t>(std::ceil(frame.Width())));
    EXPECT_EQ(image.Height(), static_cast<int32_t>(std::ceil(frame.Height())));
    EXPECT_GT(frame.Width(), partButton->GetFrame().Width() * 2) << "more than the name button";

    window->RunFrame();
    PDrawSurface page = WindowCanvas(1200, 700);
    // Drawn separately from the drag picture and compared pixel by pixel at the row's place in the
    // window, so a missing button or a shifted one counts as a difference.
    DrawElementTree(&page, window->GetRootElement(), page.Bounds());
    int differing = 0;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            if (image.PixelAt(x, y) !=
                page.PixelAt(static_cast<int32_t>(frame.left) + x, static_cast<int32_t>(frame.top) + y))
                ++differing;
    EXPECT_EQ(differing, 0) << "the picture is the row as the window draws it";

    UIButton* lineButton = v->fStructureView.aux_elements.ItemAt(0);
    PDrawSurface name;
    ASSERT_TRUE(v->fStructureView.DrawStructureNameDragImage(Line(0, 0), lineButton, &name));
    // The button's width is cut to a whole number before 1 is added, so the picture may be at most
    // that number wide: for a button of 120.6 the limit is 120.
    EXPECT_LT(name.Width(), static_cast<int32_t>(lineButton->GetFrame().Width()) + 1);
    EXPECT_LT(name.Width(), image.Width());
}

// The picker works on parts only. It changes colours directly while it is open, and at most one is
// open at a time.
TEST_F(StructureView, CtrlClickingAPartOpensTheHueChromaLightnessPicker)
{
    EnterWithFullRows();
    const int steps = v->recorded_undo_steps;
    auto* partButton = static_cast<UIButton*>(Rows("part row")[0]->ChildAt(0));
    const int layers = window->CountLayers();
    v->fStructureView.StructureButtonPressed(Part(0), partButton, SongView::kLeftButton, 1,
                                             SongView::kCtrlKey);
    ASSERT_NE(v->fStructureView.structure_colour_picker, nullptr);
    EXPECT_TRUE(v->fStructureView.structure_colour_picker->useHCL);
    EXPECT_NE(v->fStructureView.structure_colour_picker->OpenLayer(), 0u);
    EXPECT_EQ(window->CountLayers(), layers + 1);
    EXPECT_FLOAT_EQ(v->fStructureView.structure_colour_picker->hclState.chroma, 0.22f)
        << "the part colours' family";
    EXPECT_FLOAT_EQ(v->fStructureView.structure_colour_picker->hclState.lightness, 0.65f);

    // A slider's change, as the layer applies it: the part and its lines take the colour, opaque.
    v->fStructureView.structure_colour_picker->ApplyHCL({200, 0.22f, 0.65f, 0.4f});
    // The value applied has an alpha of 0.4, yet the colour expected here is fully opaque: the
    // picker's alpha must not reach the part.
    const uint32_t expected = LCHColor{200, 0.22f, 0.65f, 1}.ToARGB() | 0xFF000000u;
    EXPECT_EQ(Part(0)->colour, expected);
    EXPECT_EQ(Line(0, 0)->colour, expected);
    EXPECT_EQ(partButton->FillToken(), expected);
    EXPECT_EQ(v->recorded_undo_steps, steps) << "a colour is no undo step";

    // A second picker replaces the first and its layer.
    v->fStructureView.StructureButtonPressed(Part(1), static_cast<UIButton*>(Rows("part row")[1]->ChildAt(0)),
                                             SongView::kLeftButton, 1, SongView::kCtrlKey);
    // Still one layer more than at the start, so the first picker's layer was closed when the
    // second opened.
    EXPECT_EQ(window->CountLayers(), layers + 1);
    // A line's Ctrl-click opens nothing.
    const std::shared_ptr<UIColorControl> open = v->fStructureView.structure_colour_picker;
    // The copy held in open keeps the second picker alive, so a new picker could not get the same
    // address and pass the comparison by chance.
    v->fStructureView.StructureButtonPressed(Line(0, 0), v->fStructureView.aux_elements.ItemAt(0),
                                             SongView::kLeftButton, 1, SongView::kCtrlKey);
    EXPECT_EQ(v->fStructureView.structure_colour_picker, open);
}
} // namespace

namespace
{
// The page over the editor's own hub with its main renderer in place before the view is built, so that the
// view hears the renderer start and stop as it does in the program; the hub's blocks are run by the test.
class PlayingStructureView : public StructureView
{
public:
    void SetUp() override
    {
        // StructureView's SetUp is left out because it would show the page before the hub has its
        // renderer, and the view would then miss the renderer's start and stop.
        SongViewTest::SetUp();
        editor.GetHub()->AddRenderer(new RTSongRenderer(&song, false, false), nullptr);
        MakeContext(&scriptedHost);
        ShowPage();
        // PlayOn moves the view's cursor thread on by hand, so the thread has to be up before a
        // test begins.
        ASSERT_TRUE(scriptedHost.WaitForThread());
        editor.ConnectPlayback(
            {editor.GetHub(), editor.GetAudioRenderer(), window, [this] { return &song; }});
        run.withAudio = false;
    }
    void TearDown() override
    {
        // Cut before the base class takes the page down, as the links hold its window and a lambda
        // with this fixture's pointer.
        editor.ConnectPlayback({});
        StructureView::TearDown();
    }

    // Both clocks move on together: the hub renders the time and the view's cursor thread polls once.
    void PlayOn(int64_t micros)
    {
        // Multiplies before dividing, so no fraction is lost early: 250000 microseconds at 48000
        // frames a second make 12000 frames.
        const int64_t frames = micros * editor.GetHub()->SampleRate() / 1000000;
        // Run takes the frame to reach and not a number of frames, hence the sum with the current
        // one. The hub renders first and the cursor is polled after it, so the view sees the new
        // position.
        run.Run(run.frame + frames, 512);
        // A failed ASSERT in a helper ends only the helper; the test goes on to its own checks.
        ASSERT_TRUE(scriptedHost.Advance(micros));
    }
    // Every marked box as (line, box).
    std::vector<std::pair<int, int>> Marked() const
    {
        // Collects the marks of all lines, so a test comparing with a full list also catches a
        // second mark left elsewhere.
        std::vector<std::pair<int, int>> marked;
        for (int line = 0; line < v->fStructureView.chords_bars.CountItems(); ++line)
        {
            UIChordsBar* bar = v->fStructureView.chords_bars.ItemAt(line);
            for (size_t box = 0; box < bar->Boxes().size(); ++box)
                if (bar->Boxes()[box]->IsPlaying()) marked.emplace_back(line, static_cast<int>(box));
        }
        return marked;
    }

    // Made together with the fixture, before SetUp, so it relies on the editor having its hub from
    // construction.
    hub_test::HostRun run{*editor.GetHub()};
};

// While the song plays, each line's chords bar marks the box of the chord that sounds, and only that one; a
// stop clears the mark, also when the cursor rests where it stood.
TEST_F(PlayingStructureView, TheSoundingChordsBoxIsMarkedUntilPlaybackStops)
{
    EnterStructureView();
    ASSERT_EQ(v->fStructureView.chords_bars.CountItems(), 4);
    using Marks = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Marked(), Marks{});

    AsInput([&] { editor.PlaySong(nullptr); });
    ASSERT_TRUE(editor.IsSongPlaying());
    // At 512 ticks a second 0.25 s reaches 128, 2.25 s more makes 2.5 s or 1280, and 2 s more
    // makes 4.5 s or 2304. The times add up, so the rows can't be reordered.
    const struct
    {
        int64_t micros; // played on from the last row, at 120: 512 ticks a second
        int32_t tick;
        Marks marked;
    } rows[] = {
        {250000, 128, {{0, 0}}},   // C major, the first line's first box
        {2250000, 1280, {{0, 1}}}, // A minor: the first box lets go
        {2000000, 2304, {{1, 0}}}, // the second line's F major; the first line marks nothing
    };
    for (const auto& r : rows)
    {
        PlayOn(r.micros);
        // Checked before the marks, and with ASSERT: with the cursor elsewhere the expected boxes
        // would mean nothing.
        ASSERT_EQ(v->timeline_position.load(), r.tick);
        EXPECT_EQ(Marked(), r.marked) << "at tick " << r.tick;
    }

    // Stopped on a beat: the cursor rests where it is, and no box stays marked.
    AsInput([&] { editor.StopPlayback(false, true); });
    EXPECT_FALSE(editor.IsSongPlaying());
    // 2304 is 9 beats of 256, so the cursor doesn't move on the stop. The mark therefore can't be
    // cleared by a change of position and has to go with the stop itself.
    EXPECT_EQ(v->timeline_position.load(), 2304);
    EXPECT_EQ(Marked(), Marks{});
    // Moves both clocks on after the stop, since a late poll of the cursor thread could otherwise
    // mark a box again.
    PlayOn(500000);
    EXPECT_EQ(Marked(), Marks{}) << "nothing is marked once playback has stopped";
}
} // namespace
