// A host that calls exit() with the plug-in loaded while its audio thread renders: hosts that end without
// unloading their plug-ins are common, and their exit handlers then run while the audio thread is still
// inside our module. The bundle is loaded by a process of its own (this program again, running only the child
// case below), which plays a song on a render thread of its own, with the editor open or never opened, and
// calls exit(0) in the middle of a block; that process must end with its own status 0, not with a crash in
// the module's exit-time destructors (the synthesiser's roster among them), however the checkers build it.
#include "tests/plugin/VST3TestHost.h"

#include "framework/PBuffer.h"
#include "model/song/Song.h"
#include "platform/vst/PlugByteChunk.h"
#include "plugin/PluginStateChunk.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace plugin_exit_test
{

namespace
{
using namespace vst3_test_host;

constexpr const char* kChildMode = "VQ_PLUGIN_EXIT_CHILD";

std::vector<uint8_t> BusySongChunk()
{
    auto song = hub_test::MakeSong(4);
    std::vector<hub_test::NoteSpec> notes;
    for (int32_t beat = 0; beat < 16; ++beat)
        for (int32_t voice = 0; voice < 3; ++voice)
            notes.push_back({beat * 256, 200, 48 + beat + 4 * voice});
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, notes);
    hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 1, notes);
    PBuffer body;
    EXPECT_EQ(song->FlattenBinary(&body), 0);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20},
                     std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
    return std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end());
}

// The host's process: exits 0 in the middle of a render, or with a status of its own when it got nowhere.
[[noreturn]] void RunHostAndExit(bool withView)
{
    std::string error;
    // Never released: the host exits with the module loaded and its objects alive.
    auto* module = new VST3::Hosting::Module::Ptr(VST3::Hosting::Module::create(BundlePath(), error));
    if (!*module) std::exit(3);
    static NamedHost host{"Test Host"};
    auto* plugin = new Instance(Create(**module, &host));
    if (!plugin->Ok() || SetState(*plugin, BusySongChunk()) != kResultOk || !StartProcessing(*plugin, 512))
        std::exit(4);
    if (withView)
    {
        IPlugView* view = plugin->controller->createView(ViewType::kEditor);
        if (view == nullptr || view->attached(nullptr, "X11EmbedWindowID") != kResultTrue) std::exit(5);
    }
    static std::atomic<int32_t> notesHeard{0};
    static std::atomic<int64_t> blocks{0};
    // The host's audio thread: one block after the other, the transport rolling over the four bars.
    new std::thread(
        [plugin]
        {
            int64 samples = 0;
            for (;;)
            {
                Block block(512);
                block.SetTransport(true, samples, static_cast<double>(samples) / 24000.0);
                plugin->processor->process(block.data);
                for (const Event& event : block.Events())
                    if (event.type == Event::kNoteOnEvent) notesHeard.fetch_add(1);
                blocks.fetch_add(1);
                samples = samples + 512 < 16 * 24000 ? samples + 512 : 0;
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (notesHeard.load() == 0)
    {
        if (std::chrono::steady_clock::now() > deadline) std::exit(6);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Well into the song, and then at a moment the render thread is inside a block.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int64_t before = blocks.load();
    while (blocks.load() == before)
        std::this_thread::yield();
    std::exit(0);
}

// The child's case: does nothing unless the case below started this process to run it.
TEST(PluginExitChild, RendersOnAThreadOfItsOwnAndExits)
{
    const char* mode = std::getenv(kChildMode);
    if (mode == nullptr) GTEST_SKIP() << "runs only in the process PluginExit starts";
    RunHostAndExit(std::string(mode) == "view");
}

class PluginExit : public ::testing::TestWithParam<bool>
{
};

TEST_P(PluginExit, AHostsExitWhileItsAudioThreadRendersEndsWithTheHostsOwnStatus)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    ScopedEnv child{kChildMode, GetParam() ? "view" : "no view"};
    // The objects the host never released, and the threads of ours it never let us join, are no leak of
    // ours: the process ends with them on purpose. The checkers still look at everything else.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ScopedEnv leaks{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"};
    const char* tsan = std::getenv("TSAN_OPTIONS");
    ScopedEnv threads{"TSAN_OPTIONS", std::string(tsan != nullptr ? tsan : "") + ":report_thread_leaks=0"};
    std::string output;
    for (int run = 0; run < 3; ++run)
    {
        const int status = test_support::RunProgramCapturing(
            {"/proc/self/exe", "--gtest_filter=PluginExitChild.*"}, scratch / "output.txt", &output);
        ASSERT_EQ(status, 0) << "run " << run << ":\n" << output;
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTheEditor, PluginExit, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("ViewOpen") : std::string("NeverOpened"); });

} // namespace
} // namespace plugin_exit_test
