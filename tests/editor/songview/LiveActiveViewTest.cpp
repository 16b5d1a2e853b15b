// 'Togl' and 'TogP' through the editor's window commands: from a part to the whole composition and back to
// the part with the view it was left in, playing afterwards for 'TogP'.
#include "SongViewFixture.h"

#include "editor/EditorCommands.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"

namespace
{

// Runs the song editor's context and panel without a window: commands go straight into the main
// window's handler and view changes straight into the context.
class ActiveViewSwitch : public SongViewTest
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
        // The view is asked for only after CreatePanel, and its frame is set by hand because no
        // window lays it out here.
        v = context->GetSongView();
        v->SetFrame(PRect{100, 80, 900, 580});
        hub.AddRenderer(new RTSongRenderer(&song, false, false), &editor);
        // Playback gets the song through a callback, so the fixture must outlive the connection's
        // use of it.
        editor.ConnectPlayback({&hub, &output, nullptr, [this] { return &song; }});
    }
    void TearDown() override
    {
        // A test may end while still playing, as the 'TogP' one does, so playback stops while the
        // page, the context and the renderers still exist.
        editor.StopPlayback(false, false);
        page.reset();
        root = ContextRef();
        hub.RemoveAllRenderers();
    }

    // A direct call instead of a posted message: the handler has returned by the time the test
    // checks the result.
    void Post(uint32_t code)
    {
        PMessage message(code);
        mainwindow_message_handler(&editor, &message);
    }
    // Imitates the structure view's announcement that another fragment is active; the fragment
    // travels as a bare pointer and must stay alive during the call.
    void Show(SongFragment* fragment)
    {
        PMessage event(FourCC("Evnt"));
        event.AddString("name", "Structure:ActiveViewChanged");
        event.AddInt32("state", 0);
        event.AddPointer("object", fragment);
        context->MessageReceived(&event);
    }

    ContextRef root;
    SongEditorContext* context = nullptr;
    std::unique_ptr<UIElement> page;
    SongView* v = nullptr;
    RTSongRendererHandler hub{nullptr, 48000};
    AudioRenderer output;
};

TEST_F(ActiveViewSwitch, TogglingLeavesAPartForTheWholeCompositionAndComesBack)
{
    // This local hides the fixture's context reference of the same name; here root is the whole
    // composition.
    SongFragment* root = song.rootFragment;
    SongFragment* chorus = root->ChildAt(1);

    // Nothing was left yet: the whole composition stays.
    Post(FourCC("Togl"));
    EXPECT_EQ(context->ActiveView(), root);
    EXPECT_FALSE(editor.IsSongPlaying());

    Show(chorus);
    // Cursor, zoom, selection and loop get values that differ from those expected for the whole
    // composition, so a switch that kept them would show.
    v->timeline_position = 4500;
    v->pixels_per_beat = 0.25f; // below the smallest zoom the view is given back
    editor.GetTimelinePort().SetSelection(4096, 6144);
    editor.GetTransportPort().SetLoop(true);

    Post(FourCC("Togl"));
    EXPECT_EQ(context->ActiveView(), root);
    EXPECT_EQ(v->ActiveViewFragment(), root);
    EXPECT_EQ(editor.GetSongViewPort().Cursor(), root->start);
    EXPECT_FALSE(editor.GetTimelinePort().HasSelectionFlag());
    // With the selection flag off, the range still ends at the composition's end instead of the
    // part's 6144.
    EXPECT_EQ(editor.GetTimelinePort().SelectionEnd(), root->start + root->length);
    EXPECT_FALSE(editor.GetTransportPort().Loop());
    EXPECT_FALSE(editor.IsSongPlaying());

    Post(FourCC("Togl"));
    EXPECT_EQ(context->ActiveView(), chorus);
    EXPECT_EQ(editor.GetSongViewPort().Cursor(), 4500);
    EXPECT_TRUE(editor.GetTimelinePort().HasSelectionFlag());
    EXPECT_EQ(editor.GetTimelinePort().SelectionStart(), 4096);
    EXPECT_EQ(editor.GetTimelinePort().SelectionEnd(), 6144);
    // The zoom does not come back as left: 0.25 is raised to 1.0, while the cursor and selection
    // return exactly.
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 1.0f);
}

TEST_F(ActiveViewSwitch, TogglingWithPlayStartsFromTheCompositionsStart)
{
    Show(song.rootFragment->ChildAt(1));
    v->timeline_position = 4500;
    Post(FourCC("TogP"));
    EXPECT_EQ(context->ActiveView(), song.rootFragment);
    // Fatal, because the second switch below is only meaningful if it starts from running
    // playback.
    ASSERT_TRUE(editor.IsSongPlaying());
    // The part's cursor at 4500 must not leak into the whole composition's start.
    EXPECT_EQ(editor.GetPlaybackStartPosition(), song.rootFragment->start);

    // Switching while playing stops first; with play it starts again from the part's remembered cursor.
    Post(FourCC("TogP"));
    EXPECT_EQ(context->ActiveView(), song.rootFragment->ChildAt(1));
    EXPECT_TRUE(editor.IsSongPlaying());
    EXPECT_EQ(editor.GetPlaybackStartPosition(), 4500);
}

} // namespace
