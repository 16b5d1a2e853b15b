// The host learns of the user's edits: the plug-in object made in the test's process, given a song as a
// host's session gives it, with its view open and its transport rolled. An edit in its editor and an undo
// each call the host's IComponentHandler2::setDirty on the host's UI thread (the test's, which made the
// plug-in's platform); opening the view, a song given by the host, rolling and stopping do not.
#include "tests/plugin/InProcessPlugin.h"
#include "tests/plugin/VST3TestHost.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/vst/PlugByteChunk.h"
#include "plugin/PluginStateChunk.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace plugin_host_dirty_test
{

namespace
{
using namespace vst3_test_host;

// The host's side of the controller: counts setDirty(true) and notes whether each came on the UI thread.
class DirtyCountingHandler : public IComponentHandler, public IComponentHandler2
{
public:
    tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
    tresult PLUGIN_API setDirty(TBool state) override
    {
        if (state != 0) ++dirty;
        if (std::this_thread::get_id() != uiThread) ++offThread;
        return kResultOk;
    }
    tresult PLUGIN_API requestOpenEditor(FIDString) override { return kNotImplemented; }
    tresult PLUGIN_API startGroupEdit() override { return kNotImplemented; }
    tresult PLUGIN_API finishGroupEdit() override { return kNotImplemented; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
        QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
        QUERY_INTERFACE(iid, obj, IComponentHandler2::iid, IComponentHandler2)
        *obj = nullptr;
        return kNoInterface;
    }
    // Lives on the test's stack, longer than the plug-in.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::thread::id uiThread = std::this_thread::get_id();
    int32_t dirty = 0;
    int32_t offThread = 0;
};

std::vector<uint8_t> TwoBarChunk(int32_t pitch)
{
    auto song = hub_test::MakeSong(2);
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {{0, 256, pitch}, {512, 256, pitch + 2}});
    PBuffer body;
    EXPECT_EQ(song->FlattenBinary(&body), 0);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20},
                     std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
    return std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end());
}

class PluginHostDirty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        plugin.component = owned(in_process_plugin::Create());
        ASSERT_EQ(plugin.component->initialize(&host), kResultOk);
        plugin.processor = FUnknownPtr<IAudioProcessor>(plugin.component);
        plugin.controller = FUnknownPtr<IEditController>(plugin.component);
        ASSERT_TRUE(plugin.Ok());
        ASSERT_EQ(plugin.controller->setComponentHandler(&handler), kResultTrue);
        ASSERT_EQ(SetState(plugin, TwoBarChunk(60)), kResultOk);
        ASSERT_TRUE(StartProcessing(plugin, 512));
        view = owned(plugin.controller->createView(ViewType::kEditor));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->attached(nullptr, "X11EmbedWindowID"), kResultTrue);
        platform = dynamic_cast<HeadlessPlatform*>(Platform::Current());
        ASSERT_NE(platform, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return TracksInState() == 1; })) << "the host's song never came in";
        // Until the start-up job has taken the host's song, the state read back is the stored chunk and an
        // edit would be replaced by that song (a slow start, as under the address checker on a busy machine).
        ASSERT_TRUE(PumpUntil([&] { return in_process_plugin::StartupHandedOver(plugin.component.get()); }))
            << "the editor's start-up never took the host's song";
    }
    void TearDown() override
    {
        if (view)
        {
            view->removed();
            view = nullptr;
        }
        if (plugin.component)
        {
            StopProcessing(plugin);
            Terminate(plugin);
        }
    }

    TESKEditor* Editor() { return in_process_plugin::EditorOf(plugin.component.get()); }

    // Runs the platform's main-thread jobs, as a host's run loop does, until done or 60 s.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            platform->PumpPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The same for a while, whatever happens.
    void Pump(int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }

    int32_t TracksInState()
    {
        const std::vector<uint8_t> state = GetState(plugin);
        const ParsedStateChunk parsed = ParseStateChunk(state, 0);
        if (parsed.result <= 0 || parsed.stateLength == 0) return -1;
        PBuffer body = PBuffer::Borrow(state.data() + parsed.stateStart, parsed.stateLength);
        Song song;
        if (song.Unflatten(&body) != 0) return -1;
        int32_t count = 0;
        for (Track* track : song.tracks)
            if (track != nullptr && track->type != Track::kTypeFolder) ++count;
        return count;
    }

    // The host rolls for a number of 512-frame blocks from its start, then stops there.
    void RollAndStop(int32_t blocks)
    {
        for (int32_t i = 0; i <= blocks; ++i)
        {
            Block block(512);
            const bool playing = i < blocks;
            const int64 samples = playing ? int64(i) * 512 : 0;
            block.SetTransport(playing, samples, static_cast<double>(samples) / 24000.0);
            ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
        }
    }

    // A message to the editor's window, as its menu or a shortcut sends it.
    void SendToEditor(uint32_t code)
    {
        TESKEditor* editor = Editor();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->GetWindow(), nullptr);
        PMessage message(code);
        editor->GetWindow()->PostMessage(message);
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    NamedHost host{"Test Host"};
    DirtyCountingHandler handler;
    Instance plugin;
    IPtr<IPlugView> view;
    HeadlessPlatform* platform = nullptr;
};

TEST_F(PluginHostDirty, AnEditAndItsUndoTellTheHostOnItsThreadWhileOpeningPlayingAndTheHostsOwnSongDoNot)
{
    // Opened with the host's song, rolled and stopped, given another song by the host: nothing the user did.
    RollAndStop(40);
    ASSERT_EQ(SetState(plugin, TwoBarChunk(72)), kResultOk);
    Pump(1500);
    EXPECT_EQ(handler.dirty, 0) << "the host was told of a change nobody made";

    // Two tracks added in the editor, one after the other, as its menu adds them: each is told once.
    TESKEditor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    for (int32_t added = 1; added <= 2; ++added)
    {
        editor->GetWindow()->PostLambda(
            [editor](PMessage*, void*)
            {
                editor->AddNewTrack(nullptr, Track::kTypeMIDI, true, 0);
                return true;
            });
        ASSERT_TRUE(PumpUntil([&] { return handler.dirty >= added; })) << "edit " << added << " was not told";
        ASSERT_TRUE(PumpUntil([&] { return TracksInState() == 1 + added; }));
        Pump(300);
        EXPECT_EQ(handler.dirty, added) << "one edit is told once";
    }

    // Undone: the state the host would save changed again; and redone.
    ASSERT_NO_FATAL_FAILURE(SendToEditor(FourCC("HUnd")));
    EXPECT_TRUE(PumpUntil([&] { return handler.dirty >= 3; })) << "the undo was not told";
    EXPECT_TRUE(PumpUntil([&] { return TracksInState() == 2; }));
    ASSERT_NO_FATAL_FAILURE(SendToEditor(FourCC("HRed")));
    EXPECT_TRUE(PumpUntil([&] { return handler.dirty >= 4; })) << "the redo was not told";
    EXPECT_TRUE(PumpUntil([&] { return TracksInState() == 3; }));
    EXPECT_EQ(handler.offThread, 0) << "the host was called off its UI thread";

    // Playing again tells nothing more.
    const int32_t told = handler.dirty;
    RollAndStop(20);
    Pump(500);
    EXPECT_EQ(handler.dirty, told);
}

// The host's song is where the editor's history starts: the first edit after it is undone back to it (and
// the host told), and redone; a second song from the host starts the history again at that song.
TEST_F(PluginHostDirty, TheFirstEditAfterTheHostsSongIsUndoneBackToThatSong)
{
    TESKEditor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    const auto addTrack = [&]
    {
        editor->GetWindow()->PostLambda(
            [editor](PMessage*, void*)
            {
                editor->AddNewTrack(nullptr, Track::kTypeMIDI, true, 0);
                return true;
            });
    };
    for (const int32_t round : {1, 2})
    {
        SCOPED_TRACE(::testing::Message() << "host song " << round);
        if (round == 2)
        {
            ASSERT_EQ(SetState(plugin, TwoBarChunk(72)), kResultOk);
            ASSERT_TRUE(PumpUntil([&] { return TracksInState() == 1; }))
                << "the host's second song never came in";
        }
        Pump(1500);
        const int32_t told = handler.dirty;
        addTrack();
        ASSERT_TRUE(PumpUntil([&] { return TracksInState() == 2; }));
        Pump(300);
        ASSERT_NO_FATAL_FAILURE(SendToEditor(FourCC("HUnd")));
        EXPECT_TRUE(PumpUntil([&] { return TracksInState() == 1; })) << "the first edit was not undone";
        EXPECT_TRUE(PumpUntil([&] { return handler.dirty >= told + 2; })) << "the undo was not told";
        ASSERT_NO_FATAL_FAILURE(SendToEditor(FourCC("HRed")));
        EXPECT_TRUE(PumpUntil([&] { return TracksInState() == 2; })) << "the undone edit was not redone";
        // Nothing before the host's song: a second undo stays at it.
        ASSERT_NO_FATAL_FAILURE(SendToEditor(FourCC("HUnd")));
        ASSERT_NO_FATAL_FAILURE(SendToEditor(FourCC("HUnd")));
        Pump(800);
        EXPECT_EQ(TracksInState(), 1);
    }
}

// The same plug-in in a host that asks which sizes the editor takes before it resizes the view.
class PluginViewSizes : public PluginHostDirty
{
};

// A page whose smallest size is larger than the plug-in's least (as the wider pages are) narrows what the
// host is offered: a size the host checked first is one the editor's window takes as it is, so the view the
// host draws around it never cuts the editor.
TEST_F(PluginViewSizes, ASizeTheHostCheckedIsOneTheEditorsWindowTakes)
{
    auto* window = dynamic_cast<UIKitWindow*>(Editor()->GetWindow());
    ASSERT_NE(window, nullptr);
    // A host without a display draws nothing, so the window lays itself out when asked (its layout is the
    // window lock's, as its own thread and the library loaders take it).
    ASSERT_TRUE(window->LockWindow());
    window->SetMinimumSizeOverride(900, 650);
    window->RequestLayout(nullptr, 0, 0);
    window->UnlockWindow();
    window->RecalculateLayout2(true);
    float least[2] = {0, 0};
    window->GetSizeLimits(&least[0], nullptr, &least[1], nullptr);
    ASSERT_EQ(least[0], 900);
    ASSERT_EQ(least[1], 650);
    const float scale = window->GetUIScale();
    ViewRect small(0, 0, 100, 50);
    ASSERT_EQ(view->checkSizeConstraint(&small), kResultTrue);
    EXPECT_EQ(small.getWidth(), static_cast<int32>(std::ceil(900 * scale)));
    EXPECT_EQ(small.getHeight(), static_cast<int32>(std::ceil(650 * scale)));
    ASSERT_EQ(view->onSize(&small), kResultTrue);
    ViewRect took;
    ASSERT_EQ(view->getSize(&took), kResultTrue);
    EXPECT_EQ(took.getWidth(), small.getWidth());
    EXPECT_EQ(took.getHeight(), small.getHeight());
    // A larger size inside the plug-in's range stays as asked.
    ViewRect large(0, 0, 1500, 900);
    ASSERT_EQ(view->checkSizeConstraint(&large), kResultTrue);
    EXPECT_EQ(large.getWidth(), 1500);
    EXPECT_EQ(large.getHeight(), 900);
}

} // namespace
} // namespace plugin_host_dirty_test
