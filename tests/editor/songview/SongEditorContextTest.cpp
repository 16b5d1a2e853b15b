#include "SongViewFixture.h"

#include "ai/midigen/ModelFiles.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/EditorPreferenceRows.h"
#include "editor/ai/AIChat.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UITimecodeView2.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PRandom.h"
#include "framework/Preferences.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"

#include <algorithm>
#include <cmath>

namespace
{
// The context under a root of its own, as the editor's bus holds it; the view comes from the page.
class SongEditorContextTest : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        root = ContextRef::Adopt(new Context(nullptr, "app"));
        context = new SongEditorContext(&editor, root.Get(), &host);
        context->SetSong(&song);
        page.reset(context->CreatePanel());
        page->SetFrame(PRect{0, 0, 1000, 600});
        v = context->GetSongView();
        v->SetFrame(PRect{100, 80, 900, 580});
    }
    void TearDown() override
    {
        page.reset();
        root = ContextRef();
    }

    bool Send(PMessage& message) { return context->MessageReceived(&message); }
    // The chord cells the master track's band shows (-1: no band).
    int64_t MasterChordCount() const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_MASTER_TRACK && band.phrases != nullptr)
                return static_cast<int64_t>(band.phrases->size());
        return -1;
    }
    int32_t MasterBandHeight() const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_MASTER_TRACK) return band.height;
        return -1;
    }
    bool Event(const char* name, int32_t state = 0, void* object = nullptr, bool withObject = false)
    {
        PMessage event(FourCC("Evnt"));
        event.AddString("name", name);
        event.AddInt32("state", state);
        if (withObject) event.AddPointer("object", object);
        return Send(event);
    }

    ContextRef root;
    SongEditorContext* context = nullptr;
    std::unique_ptr<UIElement> page;
    SongView* v = nullptr;
};

TEST_F(SongEditorContextTest, DropsWithAPointOutsideTheViewAreOfferedOnward)
{
    const struct
    {
        const char* label;
        PPoint point;
        bool taken;
    } rows[] = {{"left edge", {100, 300}, true},   {"top edge", {500, 80}, true},
                {"right edge", {900, 300}, false}, {"bottom edge", {500, 580}, false},
                {"inside", {500, 300}, true},      {"far outside", {5, 5}, false}};
    for (const auto& r : rows)
        for (const char* code : {"DRch", "DRin", "DRsc"})
        {
            PMessage drop(FourCC(*reinterpret_cast<const char(*)[5]>(code)));
            drop.AddPoint("drop_point", r.point);
            EXPECT_EQ(Send(drop), r.taken) << code << " " << r.label;
        }
    PMessage noPoint(FourCC("DRch"));
    EXPECT_TRUE(Send(noPoint)) << "a drop without a point is swallowed";
    const int32_t before = context->drops_taken;
    PMessage phrase(FourCC("DRph"));
    EXPECT_TRUE(Send(phrase));
    EXPECT_EQ(context->drops_taken, before + 1) << "phrase drops need no position";
}

// The assistant's "Set to..." changes the song and then asks for the song view to be laid out again: the
// song editor of the editor's bus answers, and a track added meanwhile gets its lane.
TEST_F(SongEditorContextTest, TheAssistantsSetToLaysTheSongViewOutAgain)
{
    ASSERT_NE(editor.GetBusContext(), nullptr);
    auto* onBus = new SongEditorContext(&editor, editor.GetBusContext(), &host);
    onBus->SetSong(&song);
    std::unique_ptr<UIElement> busPage(onBus->CreatePanel());
    busPage->SetFrame(PRect{0, 0, 1000, 600});
    SongView* shownView = onBus->GetSongView();
    shownView->SetFrame(PRect{100, 80, 900, 580});
    shownView->RebuildLayout();
    const auto lanes = [shownView]
    {
        return std::count_if(shownView->segments.begin(), shownView->segments.end(),
                             [](const segmentinfo& band) { return band.kind == segment_kind::SEG_TRACK; });
    };
    const auto before = lanes();
    song.AddRhythmTrack();
    EXPECT_EQ(lanes(), before) << "nothing told the view yet";
    const auto& rebuild = AIChat::Of(editor).services.rebuildSongView;
    ASSERT_TRUE(rebuild);
    rebuild();
    EXPECT_EQ(lanes(), before + 1);
    busPage.reset();
    onBus->Release();
    rebuild(); // the song editor gone: nothing to lay out, nothing reached
}

TEST_F(SongEditorContextTest, EditingModeMessagesOutsideAWindowSwitchOnlyTheEnvelopeEditing)
{
    // The page is not shown in a window here: the view keeps its mode, and the commands with it (the
    // switch in a window is SongViewEditingModesTest's).
    const struct
    {
        int32_t mode;
        int32_t envelope;
    } rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {6, 0}, {7, 0}};
    for (const auto& r : rows)
    {
        PMessage message(FourCC("EMch"));
        message.AddInt32("mode", r.mode);
        EXPECT_TRUE(Send(message));
        EXPECT_EQ(v->editing_mode, 0);
        EXPECT_EQ(editor.GetSongViewPort().EditingMode(), 0);
        EXPECT_EQ(song.globalEnvelopeMode, r.envelope) << r.mode;
    }
}

TEST_F(SongEditorContextTest, ActiveViewChangesRebuildAndRememberTheSectionLeft)
{
    SongFragment* chorus = song.rootFragment->ChildAt(1);
    SongFragment* line = chorus->ChildAt(0);
    Event("Structure:ActiveViewChanged", 0, song.rootFragment, true);
    EXPECT_EQ(context->LastSection().section, nullptr) << "the shown fragment again changes nothing";

    Event("Structure:ActiveViewChanged", 0, chorus, true);
    EXPECT_EQ(v->ActiveViewFragment(), chorus);
    EXPECT_EQ(MasterChordCount(), 4);
    EXPECT_EQ(context->LastSection().section, nullptr) << "leaving the composition view keeps the record";

    v->timeline_position = 4500;
    v->pixels_per_beat = 24;
    Event("Structure:ActiveViewChanged", 0, line, true);
    EXPECT_EQ(context->LastSection().section, chorus);
    EXPECT_EQ(context->LastSection().position, 4500);
    EXPECT_FLOAT_EQ(context->LastSection().pixelsPerBeat, 24);
    EXPECT_EQ(MasterChordCount(), 2);

    Event("Structure:ActiveViewChanged", 0, song.rootFragment, true);
    EXPECT_EQ(context->LastSection().section, line);
}

TEST_F(SongEditorContextTest, StructureChangesRebuildOnlyWhenTheSenderHasNot)
{
    const segmentinfo* band = nullptr;
    auto pianoHeight = [&]
    {
        for (const segmentinfo& each : v->segments)
            if (each.track == instrument && each.kind == segment_kind::SEG_TRACK) band = &each;
        return band != nullptr ? band->height : -1;
    };
    instrument->laneHeight = 150;
    Event("SongStructureChanged", 1);
    EXPECT_EQ(pianoHeight(), 96) << "state 1: the sender rebuilt already";
    Event("SongStructureChanged", 0);
    EXPECT_EQ(pianoHeight(), 150);
    // A shown part that went away falls back to the composition.
    Event("Structure:ActiveViewChanged", 0, song.rootFragment->ChildAt(1), true);
    song.rootFragment->RemoveChild(song.rootFragment->ChildAt(1));
    song.SetStructureChanged(false);
    Event("SongStructureChanged", 0);
    EXPECT_EQ(v->ActiveViewFragment(), song.rootFragment);
    EXPECT_EQ(MasterChordCount(), 4);
}

TEST_F(SongEditorContextTest, StopWithTheRightButtonAlsoSilencesEverything)
{
    PMessage stop(FourCC("STOP"));
    stop.AddInt32("buttons", 1);
    EXPECT_TRUE(Send(stop));
    EXPECT_EQ(context->panics_shown, 0);
    PMessage panic(FourCC("STOP"));
    panic.AddInt32("buttons", 2);
    EXPECT_TRUE(Send(panic));
    EXPECT_EQ(context->panics_shown, 1);
}

TEST_F(SongEditorContextTest, TypedTimecodesMoveThePlayCursorInTheirOwnFormat)
{
    context->Timeline().primaryFormat = time_format::kBarsBeatsTicks;
    context->Timeline().secondaryFormat = time_format::kBeatsTicks;
    context->PrimaryTimecode()->SetTime(0, time_format::kBarsBeatsTicks, true, false);
    context->SecondaryTimecode()->SetTime(0, time_format::kBeatsTicks, true, false);
    PMessage primary(FourCC("tim1"));
    primary.AddString("tc", "3.2.010");
    EXPECT_TRUE(Send(primary));
    EXPECT_EQ(v->timeline_position.load(), 2 * 1024 + 256 + 10);
    EXPECT_STREQ(context->SecondaryTimecode()->Text(), "10.010");

    PMessage secondary(FourCC("tim2"));
    secondary.AddString("tc", "3.188");
    EXPECT_TRUE(Send(secondary));
    EXPECT_EQ(v->timeline_position.load(), 700);
    EXPECT_STREQ(context->PrimaryTimecode()->Text(), "1.3.188");

    PMessage garbage(FourCC("tim1"));
    garbage.AddString("tc", "bar three");
    EXPECT_TRUE(Send(garbage));
    PMessage empty(FourCC("tim2"));
    EXPECT_TRUE(Send(empty));
    EXPECT_EQ(v->timeline_position.load(), 700) << "text that is no position changes nothing";
}

// Once the timeline inspector exists its settings are the song editor's: a format chosen there shows in the
// read-outs at the next position change.
TEST_F(SongEditorContextTest, ReadOutsFollowTheTimelineInspectorsFormats)
{
    auto* inspector = new UITimelineInspector(editor.GetBusContext(), &editor);
    EXPECT_EQ(&context->Timeline(), &inspector->settings);
    inspector->settings.primaryFormat = time_format::kBeatsTicks;
    v->SetTimelinePosition(700, true, false);
    EXPECT_TRUE(Event("app:TimelinePositionChanged", 700));
    EXPECT_EQ(context->PrimaryTimecode()->GetFormat(), time_format::kBeatsTicks);
    EXPECT_STREQ(context->PrimaryTimecode()->Text(), "3.188");
    inspector->Release();
}

// The timeline inspector's moves reach the view's cursor; the view's own announcements change nothing.
TEST_F(SongEditorContextTest, TheCursorFollowsTheTimelineInspectorsMoves)
{
    v->SetTimelinePosition(512, true, false);
    EXPECT_TRUE(Event("Timeline:TimelinePositionChanged", 1536));
    EXPECT_EQ(v->timeline_position.load(), 1536);
    EXPECT_TRUE(Event("songeditor:TimelinePositionChanged", 700));
    EXPECT_EQ(v->timeline_position.load(), 1536);
}

// The context lends the editor's models folder setting to the local generator's files while it lives: empty,
// it becomes the data folder's "Models"; a host lent before (a test's) stays.
TEST_F(SongEditorContextTest, TheEditorsModelsFolderIsLentWhileTheContextLives)
{
    ASSERT_TRUE(HasModelFileHost());
    PApplication* application = PApplication::Current();
    const std::string expected =
        std::string(application != nullptr ? application->GetDataFolder().View() : std::string_view()) +
        "/Models";
    EXPECT_EQ(std::string(GetModelsFolder().View()), expected);
    EXPECT_EQ(std::string(editor.Preferences().pref_models_folder.View()), expected);
    EXPECT_FALSE(ModelsInstalled());

    page.reset();
    root = ContextRef();
    EXPECT_FALSE(HasModelFileHost()) << "given back with the context";

    // A host lent before the context is left as it is, also when the context goes.
    PString own("/somewhere/models");
    ModelFileHost lent;
    lent.modelsFolderSetting = &own;
    SetModelFileHost(lent);
    root = ContextRef::Adopt(new Context(nullptr, "app"));
    new SongEditorContext(&editor, root.Get(), &host);
    EXPECT_EQ(std::string(GetModelsFolder().View()), "/somewhere/models");
    root = ContextRef();
    EXPECT_TRUE(HasModelFileHost());
    SetModelFileHost({});
}

TEST_F(SongEditorContextTest, UnknownCodesAreTakenAndIgnored)
{
    PMessage other(FourCC("zzzz"));
    EXPECT_TRUE(Send(other));
    EXPECT_TRUE(Event("BrowserOpened"));
}

TEST_F(SongEditorContextTest, PageHoldsTheReadOutsToolbarAndTheViewInItsScrollGroup)
{
    EXPECT_STREQ(page->GetName(), "Composition");
    UIElement* scroll = page->FindChild("mainscrollg");
    ASSERT_NE(scroll, nullptr);
    EXPECT_NE(dynamic_cast<UIScrollGroup*>(scroll), nullptr);
    EXPECT_EQ(v->scroll_group, scroll);
    EXPECT_NE(page->FindChild("SongView"), nullptr);
    EXPECT_EQ(v->position_display, context->PrimaryTimecode());
    EXPECT_EQ(v->position_display2, context->SecondaryTimecode());
    // "Bar Position" at first: the secondary view is hidden, and both views offer the timecode options.
    EXPECT_TRUE(context->SecondaryTimecode()->IsHidden());
    std::unique_ptr<UIElement> options(context->PrimaryTimecode()->PrepareTimecodePropertiesView());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->CountChildren(), 7);
    EXPECT_EQ(v->GetContext(), context);
    ASSERT_NE(context->ToolbarSpacer(), nullptr);
    EXPECT_FLOAT_EQ(context->ToolbarSpacer()->MinWidth(), 32);
    EXPECT_FLOAT_EQ(context->ToolbarSpacer()->MaxWidth(), 32);
    EXPECT_FLOAT_EQ(SongEditorContext::ToolbarSpacerWidth(3), 38);
    UIElement* generate = page->FindChild("Generate");
    ASSERT_NE(generate, nullptr);
    EXPECT_TRUE(generate->IsHidden());
    EXPECT_STREQ(SongEditorContext::NoteEditLabel(18), "MIDI file dropped");
    EXPECT_STREQ(SongEditorContext::NoteEditLabel(7), "Note editing");
}

// Settings go through the application's settings file as the editor stores them.
class SongEditorSettings : public ::testing::Test
{
protected:
    SongEditorSettings() : fRootEnv("VELQUOR_DATA_ROOT", fScratch / "root") {}

    static void Start(PApplication& app, int expectedLoad)
    {
        ASSERT_EQ(app.ChooseDataFolder(), 0);
        EXPECT_EQ(app.LoadSettings(app.DefaultSettingsPath().String()), expectedLoad);
    }

    ScratchFolder fScratch;
    ScopedEnv fRootEnv;
    ScriptedSongViewHost host;
};

class SettingsRoot : public Context
{
public:
    explicit SettingsRoot(PApplication& app) : Context(nullptr, "plugin")
    {
        SetExternalState(&app.Settings());
    }
};

TEST_F(SongEditorSettings, KeysRoundTripAndAWrongTypedEntryKeepsItsDefault)
{
    {
        PApplication app("", false);
        Start(app, -1);
        PMessage stored;
        stored.AddFloat("browsers_width", 10.0f);
        stored.AddString("browsers_config", "3"); // wrong type: ignored
        stored.AddInt32("co5th_color_scheme", 0);
        app.Settings().AddMessage("songeditor", stored);
        ContextRef root = ContextRef::Adopt(new SettingsRoot(app));
        auto* context = new SongEditorContext(nullptr, root.Get(), &host);
        EXPECT_FLOAT_EQ(context->browsers_width, 16.0f);
        EXPECT_EQ(context->browsers_config, 1);
        EXPECT_EQ(context->co5th_color_scheme, 0);
        EXPECT_FLOAT_EQ(context->songview_pe_height, 2.0f);
        EXPECT_EQ(context->song_view_shift_right_click, 2);
        context->song_view_right_click = 4;
        context->songview_chordsbar_height = 2.0f;
        root->SaveState(nullptr);
        root = ContextRef();
        ASSERT_EQ(app.SaveSettings(true), 0);
    }
    PApplication app("", false);
    Start(app, 0);
    ContextRef root = ContextRef::Adopt(new SettingsRoot(app));
    auto* context = new SongEditorContext(nullptr, root.Get(), &host);
    EXPECT_EQ(context->song_view_right_click, 4);
    EXPECT_FLOAT_EQ(context->songview_chordsbar_height, 2.0f);
    EXPECT_FLOAT_EQ(context->browsers_width, 16.0f);
    EXPECT_EQ(context->co5th_color_scheme, 0);
    EXPECT_EQ(context->allowret, 1);
    EXPECT_EQ(context->expectm, 0);
}
} // namespace

namespace
{
TEST_F(SongViewTest, RegisteredPanelBuildsTheContextAndTheCompositionPage)
{
    editor.SetSong(&song);
    RegisterSongEditorPanel(editor, &host);
    std::vector<std::pair<std::string, UIElement*>> pages;
    EditorPanelRegistry::walk_hooks hooks;
    hooks.lockWindow = [] { return true; };
    hooks.unlockWindow = [] {};
    hooks.placeRoot = [] {};
    hooks.addPage = [&](const std::string& name, UIElement* page) { pages.emplace_back(name, page); };
    editor.GetPanelRegistry().SetLogger([](const std::string&) {});
    EXPECT_EQ(editor.GetPanelRegistry().Walk(editor, hooks), 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].first, "Composition");
    auto* context = dynamic_cast<SongEditorContext*>(editor.GetBusContext()->FindChild("songeditor"));
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->GetSongView(), nullptr);
    EXPECT_EQ(context->GetSongView()->song, &song);
    // The registered timeline inspector shows the structure strip by default.
    EXPECT_EQ(context->GetSongView()->segments[0].kind, segment_kind::SEG_STRUCTURE_STRIP);
    EXPECT_EQ(context->GetSongView()->CountSegments(), 12);
    delete pages[0].second;
    editor.SetSong(nullptr);
}
} // namespace

// The positions the editor names in its own texts (the merge dialog's insertion point) follow the timeline's
// primary format while the song editor exists.
TEST_F(SongEditorContextTest, TheEditorNamesPositionsInTheTimelinesPrimaryFormat)
{
    const int32_t tick = 2 * 1024 + 256 + 10;
    context->Timeline().primaryFormat = time_format::kBarsBeatsTicks;
    EXPECT_STREQ(editor.FormatPosition(tick).String(), "3.2.010");
    context->Timeline().primaryFormat = time_format::kBeatsTicks;
    EXPECT_STREQ(editor.FormatPosition(700).String(), "3.188");
}

namespace
{
TEST_F(SongEditorContextTest, GenerateRunsOnlyUnderTheWindowsLock)
{
    // Without a window there is no lock to take: nothing is generated and the refusal says why.
    const int32_t parts = song.rootFragment->CountChildren();
    PMessage generate(FourCC("Gen!"));
    EXPECT_TRUE(Send(generate));
    EXPECT_EQ(context->ideas_generated, 0);
    EXPECT_NE(std::string(context->generation_feedback.String()).find("not generated"), std::string::npos);
    EXPECT_FALSE(editor.IsCompositionModified());
    EXPECT_EQ(song.rootFragment->CountChildren(), parts);

    TestWindow window;
    window.Adopt(page.get());
    // The tracks keep what they hold: none asks for idea phrases.
    for (Track* track : song.tracks)
        track->ideaPhraseCount = 0;
    const RandomState saved = GetGlobalRandomState();
    SetGlobalRandomState(kGlobalRandomStart);
    EXPECT_TRUE(Send(generate));
    SetGlobalRandomState(saved);
    EXPECT_EQ(context->ideas_generated, 1);
    EXPECT_EQ(v->show_idea_column, 1);
    // The default target replaces the composition by the generated part.
    EXPECT_EQ(song.rootFragment->CountChildren(), 1);
    EXPECT_EQ(v->ActiveViewFragment(), context->ActiveView());
    UIElement::SetWindow(page.get(), nullptr);
}

// A track that asks for idea phrases it does not have stops Generate before the chords or any phrase
// change; the window says why and the history gets no step.
TEST_F(SongEditorContextTest, AGenerateATrackCannotServeChangesNothingAndRecordsNoStep)
{
    TestWindow window;
    window.Adopt(page.get());
    instrument->ideaPhraseCount = 2;
    ASSERT_TRUE(instrument->ideaPhrases.IsEmpty());
    for (Track* track : song.tracks)
        if (track != instrument) track->ideaEnabled = 0;
    auto* own = new PhraseInstance();
    own->length = own->definition.length = 1024;
    instrument->AddPhrase(own, 0);
    const int32_t parts = song.rootFragment->CountChildren();
    SongFragment* firstSlot = song.rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(0);
    const PString firstChord = firstSlot->chord.GetDisplayNamePlain(15, nullptr, true, false);
    v->SetTimelinePosition(3000, false, false);
    v->show_idea_column = 0;
    PMessage generate(FourCC("Gen!"));
    EXPECT_TRUE(Send(generate));
    EXPECT_EQ(context->ideas_generated, 0);
    EXPECT_STREQ(context->generation_feedback.String(),
                 "Track 'Piano' cannot be generated due to lack of phrases!\n");
    EXPECT_EQ(song.rootFragment->CountChildren(), parts);
    EXPECT_EQ(song.rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(0), firstSlot);
    EXPECT_EQ(firstSlot->chord.GetDisplayNamePlain(15, nullptr, true, false), firstChord);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(instrument->phrases.ItemAt(0), own);
    // None of a run's follow-ups: the cursor stays, and with it the history step taken beside it.
    EXPECT_EQ(v->timeline_position.load(), 3000);
    EXPECT_EQ(v->show_idea_column, 0);
    UIElement::SetWindow(page.get(), nullptr);
}

TEST_F(SongEditorContextTest, AGenerateRefusedByABusyWindowStillMovesTheCursorToTheStart)
{
    TestWindow window;
    window.Adopt(page.get());
    v->SetTimelinePosition(3000, false, false);
    ASSERT_EQ(v->timeline_position.load(), 3000);
    v->show_idea_column = 0;
    const int32_t parts = song.rootFragment->CountChildren();
    window.BindLockElsewhere();
    PMessage generate(FourCC("Gen!"));
    EXPECT_TRUE(Send(generate));
    window.UnbindLock();
    EXPECT_EQ(context->ideas_generated, 0);
    EXPECT_NE(std::string(context->generation_feedback.String()).find("busy"), std::string::npos);
    EXPECT_EQ(song.rootFragment->CountChildren(), parts) << "nothing generated";
    EXPECT_EQ(v->timeline_position.load(), 0);
    EXPECT_EQ(v->show_idea_column, 1);
    UIElement::SetWindow(page.get(), nullptr);
}

TEST_F(SongEditorContextTest, WorkflowChoicesGoIntoTheSongsGenerationSettings)
{
    const struct
    {
        const char* code;
        int32_t id;
        int32_t workflow;
        int32_t melodyTrack;
    } rows[] = {{"wrk1", 7, 1, 7}, {"wrk2", 9, 2, 9}, {"wrk0", 3, 0, 9}};
    for (const auto& r : rows)
    {
        PMessage choice(FourCC(*reinterpret_cast<const char(*)[5]>(r.code)));
        choice.AddInt32("id", r.id);
        EXPECT_TRUE(Send(choice));
        EXPECT_EQ(song.generatorSettings.workflow, r.workflow) << r.code;
        EXPECT_EQ(song.generatorSettings.melodyTrackId, r.melodyTrack)
            << r.code << ": workflow 0 keeps the track";
    }
}
} // namespace

// The settings' "Default master track height:" resizes the open composition's master track at once: at the
// base text size the value is the height, never below the chord font's row and a line.
TEST_F(SongEditorContextTest, TheDefaultMasterTrackHeightSettingResizesTheOpenComposition)
{
    PreferenceCollectionItem* row = editor.PreferenceRows().MasterTrackHeightRow();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->changed) << "the row tells the editor of a new value";
    const int32_t offset = PFontManager::Get()->EffectiveSizeOffset();
    row->changed(96);
    const auto expected = static_cast<int32_t>(std::floor((12.0 + offset) * 96 / 12.0));
    EXPECT_EQ(v->master_track_height, expected);
    EXPECT_EQ(MasterBandHeight(), expected) << "the view is laid out again";
    row->changed(30);
    EXPECT_EQ(v->master_track_height, std::max(static_cast<int32_t>(std::floor((12.0 + offset) * 30 / 12.0)),
                                               v->chord_font_cell_height + v->line_height));
}

// Dragging an end of the horizontal thumb zooms the time axis: the far end keeps the tick at the view's left
// edge where it is, the near end the tick at its right edge; the content becomes as wide as the bar asks,
// never narrower than the view, at 1 to 1024 pixels per beat. A double click (neither end) fits the view and
// scrolls to the fraction it is given.
TEST_F(SongEditorContextTest, TheHorizontalBarsZoomKeepsTheTickAtTheHeldEdgeStill)
{
    UIScrollbar* bar = v->scroll_group->GetScrollbar(false);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->zoomCallback, nullptr);
    EXPECT_EQ(bar->zoomUserData, context);
    EXPECT_NE(bar->behaviourFlags & UISB_ZOOM_HANDLES, 0);
    v->UpdateLayout(true);
    // The data area starts where the lanes do.
    ASSERT_NE(v->DataPosition(), nullptr);
    EXPECT_FLOAT_EQ(v->DataPosition()->insets.left, static_cast<float>(v->header_width));
    const float shown = v->GetFrame().Width() - static_cast<float>(v->header_width);
    const float length = 7680; // the fixture's two parts
    ASSERT_EQ(v->shown_length, static_cast<int32_t>(length));
    auto leftTick = [&] { return v->GetDataPosition().x * 256 / v->pixels_per_beat; };
    auto rightTick = [&] { return (shown + v->GetDataPosition().x - 6) * 256 / v->pixels_per_beat; };
    constexpr float kNone = -1;
    const struct
    {
        const char* what;
        float scrollX;
        float size;
        float factor;
        int mode;
        float width;         // the content's new width (kNone: not checked)
        float pixelsPerBeat; // kNone: not checked
        float scrolledTo;    // kNone: not checked
    } rows[] = {
        {"far end out: zoom in", 300, 2000, 0, UIScrollbar::ZOOM_END_EDGE, 2000, kNone, kNone},
        {"far end in: zoom out", 100, 700, 0, UIScrollbar::ZOOM_END_EDGE, 700, kNone, kNone},
        {"near end out: zoom in", 200, 2000, 0, UIScrollbar::ZOOM_START_EDGE, 2000, kNone, kNone},
        {"near end in: zoom out", 300, 800, 0, UIScrollbar::ZOOM_START_EDGE, 800, kNone, kNone},
        {"narrower than the view: the view's width, from the start", 0, 300, 0, UIScrollbar::ZOOM_START_EDGE,
         shown, kNone, 0},
        {"double click: the view's width, at the start", 300, shown, 0, UIScrollbar::ZOOM_TOGGLE, shown,
         kNone, 0},
        {"double click back: the saved width, at its fraction", 0, 2000, 0.25f, UIScrollbar::ZOOM_TOGGLE,
         2000, kNone, 500},
        {"beyond the largest scale", 100, 1e6f, 0, UIScrollbar::ZOOM_END_EDGE, kNone, 1024, kNone},
    };
    for (const auto& r : rows)
    {
        v->fRowSizing.ChangeZoomKeepingScroll(32, r.scrollX);
        ASSERT_FLOAT_EQ(v->GetDataPosition().x, r.scrollX) << r.what;
        const float left = leftTick();
        const float right = rightTick();
        bar->zoomCallback(r.size, r.factor, bar->zoomUserData, r.mode);
        // One pixel of rounding in the new scroll offset.
        const float tickSlack = 256 / v->pixels_per_beat;
        if (r.mode == UIScrollbar::ZOOM_END_EDGE)
        {
            EXPECT_NEAR(leftTick(), left, tickSlack) << r.what;
        }
        if (r.mode == UIScrollbar::ZOOM_START_EDGE && r.scrolledTo == kNone)
        {
            EXPECT_NEAR(rightTick(), right, tickSlack) << r.what;
        }
        if (r.width != kNone)
        {
            EXPECT_NEAR(static_cast<float>(v->content_width), r.width, 1) << r.what;
        }
        if (r.pixelsPerBeat != kNone)
        {
            EXPECT_FLOAT_EQ(v->pixels_per_beat, r.pixelsPerBeat) << r.what;
        }
        if (r.scrolledTo != kNone)
        {
            EXPECT_FLOAT_EQ(v->GetDataPosition().x, r.scrolledTo) << r.what;
        }
        EXPECT_GE(v->GetDataPosition().x, 0) << r.what;
    }

    // A view too narrow for the song at one pixel per beat stops there.
    const PRect frame = v->GetFrame();
    v->SetFrame(
        PRect{frame.left, frame.top, frame.left + static_cast<float>(v->header_width) + 40, frame.bottom});
    v->UpdateLayout(true);
    bar->zoomCallback(10, 0, bar->zoomUserData, UIScrollbar::ZOOM_END_EDGE);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 1);
}

// Dragging an end of the vertical thumb zooms the rows: the lanes share the height the bar asks for, the
// rows of fixed height keep theirs, and the view scrolls to the fraction given, keeping its horizontal
// offset.
TEST_F(SongEditorContextTest, TheVerticalBarsZoomScalesTheLanesInProportion)
{
    UIScrollbar* bar = v->scroll_group->GetScrollbar(true);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->zoomCallback, nullptr);
    EXPECT_EQ(bar->zoomUserData, context);
    v->pixels_per_beat = 64;
    v->UpdateLayout(true);
    v->fRowSizing.ChangeZoomKeepingScroll(64, 100);
    auto laneHeights = [&]
    {
        std::vector<int32_t> heights;
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_TRACK) heights.push_back(band.height);
        return heights;
    };
    const size_t lanes = laneHeights().size();
    ASSERT_GT(lanes, 1u);
    const int32_t fixed = v->content_height - [&]
    {
        int32_t sum = 0;
        for (int32_t h : laneHeights())
            sum += h;
        return sum;
    }();
    const std::vector<int32_t> before = laneHeights();
    const float size = 2.0f * static_cast<float>(v->content_height);
    bar->zoomCallback(size, 0.25f, bar->zoomUserData, UIScrollbar::ZOOM_END_EDGE);
    const std::vector<int32_t> zoomed = laneHeights();
    ASSERT_EQ(zoomed.size(), lanes);
    // In proportion: the lanes take what the fixed rows leave of the size, each by the same factor.
    int32_t lanesBefore = 0;
    for (int32_t h : before)
        lanesBefore += h;
    const float factor = (size - static_cast<float>(fixed)) / static_cast<float>(lanesBefore);
    for (size_t i = 0; i < lanes; ++i)
        EXPECT_NEAR(static_cast<float>(zoomed[i]), static_cast<float>(before[i]) * factor, 0.5f) << i;
    EXPECT_NEAR(static_cast<float>(v->content_height), size, static_cast<float>(lanes)) << "fixed rows kept";
    EXPECT_FLOAT_EQ(v->GetDataPosition().y, std::floor(size * 0.25f + 0.5f));
    EXPECT_FLOAT_EQ(v->GetDataPosition().x, 100);

    // Asked for less than the lanes' smallest height: each at its smallest; the rows then fit the view, which
    // is not scrolled past their end.
    bar->zoomCallback(10, 0.5f, bar->zoomUserData, UIScrollbar::ZOOM_START_EDGE);
    const std::vector<int32_t> smallest = laneHeights();
    EXPECT_EQ(std::count(smallest.begin(), smallest.end(), smallest[0]), static_cast<long>(lanes));
    EXPECT_LT(smallest[0], zoomed[0]);
    ASSERT_LE(static_cast<float>(v->content_height), v->GetFrame().Height());
    EXPECT_FLOAT_EQ(v->GetDataPosition().y, 0);
}
