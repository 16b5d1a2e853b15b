// A song played on a device that never makes the player wait (ALSA's "null" device), through each of the
// standalone's ALSA host APIs: the song moves on at its real pace, and neither the device's thread nor the
// render thread spins on a core while it plays, as on a machine without a sound card.
#include "framework/PString.h"
#include "platform/audio/AlsaPcmOutput.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AlsaBackends.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/AlsaTestConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace paced_alsa_playback_test
{

namespace
{
constexpr int32_t kPacedRate = 48000;

// Nanoseconds on a processor, so far, of this process's threads of that name (schedstat's first field).
int64_t ThreadCpuNanoseconds(const std::string& name)
{
    int64_t total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.') continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(folder + "/comm"), comm);
        if (comm != name) continue;
        int64_t onCpu = 0;
        std::ifstream(folder + "/schedstat") >> onCpu;
        total += onCpu;
    }
    closedir(tasks);
    return total;
}

bool WaitUntilPaced(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(PacedAlsaPlayback, ASongOnTheNullDeviceMovesOnInRealTimeWithoutSpinning)
{
    struct Case
    {
        const char* api;
        const char* deviceThread;
    };
    const Case cases[] = {
        {"ALSA", "WaveOutThread"}, {"ALSA Shared", "Pro Audio"}, {"ALSA Exclusive", "Pro Audio"}};
    AlsaTestConfig alsa;
    SF2Roster roster{0.5f, false, false, nullptr, kPacedRate};
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << roster.LastError();
    roster.SetChannelProgram(font, 0, 0, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.api);
        RTSongRendererHandler hub{&roster, kPacedRate};
        hub.SetInternalClock(true);
        AudioRenderer renderer;
        AudioBackends backends;
        AddAlsaBackends(backends);
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {};
        auto devices = std::make_unique<AudioDeviceEngine>(renderer, std::move(backends), std::move(options));
        AudioDeviceEngine* engine = devices.get();
        renderer.AttachDevices(std::move(devices));
        renderer.AttachASIO(nullptr);
        renderer.LinkToHub(&hub);
        PString opened;
        ASSERT_EQ(renderer.SetDevice(c.api, "null", kPacedRate, 10, 0, true, &opened), 0);
        {
            PString hostAPI;
            PString device;
            renderer.GetCurrentDevice(&hostAPI, &device);
            ASSERT_STREQ(hostAPI.String(), c.api);
            ASSERT_STREQ(device.String(), "null") << "opened " << opened.String();
        }

        // Four minutes of a note on every beat: it cannot end while it is measured.
        auto song = hub_test::MakeSong(120);
        std::vector<hub_test::NoteSpec> notes;
        for (int beat = 0; beat < 480; ++beat)
            notes.push_back({beat * 256, 128, 60 + beat % 12});
        hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 0, notes);
        song->RenderPhrases();
        Song* played = song.get();
        auto* songRenderer = new RTSongRenderer(song.release(), true, false);
        hub.AddRenderer(songRenderer, played);
        songRenderer->Prepare(0, 0, -1, false);
        ASSERT_TRUE(WaitUntilPaced([&] { return songRenderer->CurrentPosition() > kPacedRate / 10; },
                                   std::chrono::seconds(5)))
            << "the song did not start: at " << songRenderer->CurrentPosition() << ", playing "
            << songRenderer->IsPlaying() << ", the device at " << engine->OutputPosition();

        const int64_t deviceCpuBefore = ThreadCpuNanoseconds(c.deviceThread);
        const int64_t renderCpuBefore = ThreadCpuNanoseconds("AudioRenderer");
        const int64_t songBefore = songRenderer->CurrentPosition();
        const int64_t outputBefore = engine->OutputPosition();
        const int32_t block = engine->BlockFrames();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int64_t songMoved = songRenderer->CurrentPosition() - songBefore;
        const int64_t output = engine->OutputPosition() - outputBefore;
        const double deviceCpu =
            static_cast<double>(ThreadCpuNanoseconds(c.deviceThread) - deviceCpuBefore) * 1e-9;
        const double renderCpu =
            static_cast<double>(ThreadCpuNanoseconds("AudioRenderer") - renderCpuBefore) * 1e-9;
        renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);
        hub.RemoveAllRenderers();

        // Generous bounds: the pace is the device's rate within what a loaded machine shifts it by, and a
        // thread that spins takes the whole second.
        const double expected = kPacedRate * seconds;
        EXPECT_GT(static_cast<double>(songMoved), 0.75 * expected)
            << "the song moved " << songMoved << " frames";
        EXPECT_LT(static_cast<double>(songMoved), 1.25 * expected)
            << "the song moved " << songMoved << " frames";
        EXPECT_GT(static_cast<double>(output), 0.75 * expected) << "the device took " << output << " frames";
        EXPECT_LT(static_cast<double>(output), 1.25 * expected) << "the device took " << output << " frames";
        // The song follows the device block by block: blocks of changing sizes would make it skip.
        EXPECT_LE(std::abs(songMoved - output), 4 * block) << "the song moved " << songMoved << " frames";
        EXPECT_LT(deviceCpu, 0.5) << "the device's thread was on a processor " << deviceCpu << " s of "
                                  << seconds;
        EXPECT_LT(renderCpu, 0.5) << "the render thread was on a processor " << renderCpu << " s of "
                                  << seconds;
    }
}

// The song moves on only with the blocks the device asks for. An ALSA stream whose thread is held past its
// buffer lets the device play silence the song never moved through: the output logs that stretch as a gap of
// the monotonic clock (which stamps ALSA sequencer input) where it lay, so that a note played after it is
// placed where the song was, and steady playback logs none.
TEST(PacedAlsaPlayback, AStreamHeldPastItsBufferLogsTheSilenceAsAGap)
{
    constexpr int32_t kHoldMillis = 150;
    AlsaTestConfig alsa;
    SF2Roster roster{0.5f, false, false, nullptr, kPacedRate};
    for (const char* api : {"ALSA", "ALSA Shared", "ALSA Exclusive"})
    {
        SCOPED_TRACE(api);
        RTSongRendererHandler hub{&roster, kPacedRate};
        hub.SetInternalClock(true);
        AudioRenderer renderer;
        AudioBackends backends;
        AddAlsaBackends(backends);
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {};
        auto devices = std::make_unique<AudioDeviceEngine>(renderer, std::move(backends), std::move(options));
        AudioDeviceEngine* engine = devices.get();
        std::atomic<bool> hold{false};
        std::atomic<int64_t> heldFrom{-1};
        std::atomic<int64_t> heldTo{-1};
        engine->SetCallbackHook(
            [&]
            {
                if (!hold.exchange(false)) return;
                heldFrom.store(vq::os::MonotonicMicros());
                std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMillis));
                heldTo.store(vq::os::MonotonicMicros());
            });
        renderer.AttachDevices(std::move(devices));
        renderer.AttachASIO(nullptr);
        renderer.LinkToHub(&hub);
        PString opened;
        ASSERT_EQ(renderer.SetDevice(api, "null", kPacedRate, 10, 0, true, &opened), 0);
        ASSERT_TRUE(WaitUntilPaced([&] { return engine->OutputPosition() > kPacedRate / 2; },
                                   std::chrono::seconds(5)))
            << "the device did not play: at " << engine->OutputPosition();
        // Only the stretches the device played without the program: the blocking output sheds a block or two
        // of the lead its start leaves in the ring, which the log holds too.
        const auto stretches = [&hub]
        {
            std::vector<output_gap> logged;
            hub.OutputGapsEndingAfter(0, logged);
            std::erase_if(logged, [](const output_gap& gap) { return gap.toMicros == gap.fromMicros; });
            return logged;
        };
        const std::vector<output_gap> steady = stretches();

        hold.store(true);
        ASSERT_TRUE(WaitUntilPaced([&] { return heldTo.load() >= 0; }, std::chrono::seconds(5)));
        const int64_t resumed = engine->OutputPosition();
        ASSERT_TRUE(WaitUntilPaced([&] { return engine->OutputPosition() > resumed + kPacedRate / 5; },
                                   std::chrono::seconds(5)));
        const std::vector<output_gap> gaps = stretches();
        const int32_t bufferMillis = engine->BlockFrames() * 1000 / kPacedRate;
        renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);

        EXPECT_TRUE(steady.empty()) << steady.size() << " gaps while nothing held the stream, the first "
                                    << steady.front().toMicros - steady.front().fromMicros << " µs";
        ASSERT_EQ(gaps.size(), steady.size() + 1);
        const output_gap& gap = gaps.back();
        // The device played what it held (at most its buffer, a period or two) and then silence until the
        // stream wrote again, at once after the hold.
        const int64_t silence = gap.toMicros - gap.fromMicros;
        EXPECT_GE(silence, (kHoldMillis - 4 * std::max(bufferMillis, 10)) * 1000) << "a gap of " << silence;
        EXPECT_LE(silence, (kHoldMillis + 20) * 1000) << "a gap of " << silence;
        EXPECT_GE(gap.fromMicros, heldFrom.load());
        EXPECT_GE(gap.toMicros, heldTo.load());
        EXPECT_LE(gap.toMicros, heldTo.load() + 4 * std::max(bufferMillis, 10) * 1000)
            << "the gap ends " << gap.toMicros - heldTo.load() << " µs after the hold";
    }
}

// A ring that stays past its lower threshold loses a block, whichever ALSA output plays it: each such block
// is logged at the buffer that skipped it, as the song moving a block ahead of the device's clock.
TEST(PacedAlsaPlayback, ABlockShedFromAFullRingIsLoggedAsTheSongMovingAhead)
{
    AlsaTestConfig alsa;
    SF2Roster roster{0.5f, false, false, nullptr, kPacedRate};
    for (const char* api : {"ALSA", "ALSA Shared", "ALSA Exclusive"})
    {
        SCOPED_TRACE(api);
        RTSongRendererHandler hub{&roster, kPacedRate};
        hub.SetInternalClock(true);
        AudioRenderer renderer;
        AudioBackends backends;
        AddAlsaBackends(backends);
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {};
        auto devices = std::make_unique<AudioDeviceEngine>(renderer, std::move(backends), std::move(options));
        AudioDeviceEngine* engine = devices.get();
        // Two blocks of silence more in the ring, written where the device thread reads it: the 16-bit
        // outputs shed from three blocks waiting, one in twenty-one callbacks, so one block goes.
        std::atomic<bool> topUp{false};
        std::atomic<int64_t> toppedUpAt{-1};
        engine->SetCallbackHook(
            [&]
            {
                if (!topUp.exchange(false)) return;
                const std::vector<float> silence(static_cast<size_t>(engine->BlockFrames()) * 2 * 2, 0.0f);
                toppedUpAt.store(vq::os::MonotonicMicros());
                engine->Ring().Write(silence.data(), engine->BlockFrames() * 2);
            });
        renderer.AttachDevices(std::move(devices));
        renderer.AttachASIO(nullptr);
        renderer.LinkToHub(&hub);
        PString opened;
        ASSERT_EQ(renderer.SetDevice(api, "null", kPacedRate, 10, 0, true, &opened), 0);
        // Past the blocks the blocking output sheds after its start.
        ASSERT_TRUE(WaitUntilPaced([&] { return engine->OutputPosition() > kPacedRate * 3 / 4; },
                                   std::chrono::seconds(5)))
            << "the device did not play: at " << engine->OutputPosition();
        const int32_t droppedBefore = engine->DroppedBlocks();
        topUp.store(true);
        ASSERT_TRUE(
            WaitUntilPaced([&] { return engine->DroppedBlocks() > droppedBefore; }, std::chrono::seconds(5)))
            << "no block shed";
        const int32_t block = engine->BlockFrames();
        const int32_t dropped = engine->DroppedBlocks() - droppedBefore;
        std::vector<output_gap> gaps;
        hub.OutputGapsEndingAfter(toppedUpAt.load(), gaps);
        renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);

        std::vector<output_gap> sheds;
        for (const output_gap& gap : gaps)
            if (gap.aheadMicros != 0) sheds.push_back(gap);
        ASSERT_EQ(static_cast<int32_t>(sheds.size()), dropped);
        EXPECT_EQ(sheds[0].aheadMicros, int64_t{block} * 1'000'000 / kPacedRate);
        // At the buffer it was dropped from, after the silence went in.
        EXPECT_GE(sheds[0].toMicros, toppedUpAt.load());
    }
}

// A render thread late for its blocks (held here for two and a half of them) leaves the device playing
// silence, and the song then goes on from where it stood, the blocks it owes rendered one after another:
// whichever ALSA output plays it, each buffer's silence is logged where it was heard, as long as the device
// played it, and the block the output then sheds from its fuller ring after it.
TEST(PacedAlsaPlayback, ARenderThreadLateForItsBlocksIsLoggedAsTheSilenceItLeftAndTheShedAfter)
{
    AlsaTestConfig alsa;
    SF2Roster roster{0.5f, false, false, nullptr, kPacedRate};
    for (const char* api : {"ALSA", "ALSA Shared", "ALSA Exclusive"})
    {
        SCOPED_TRACE(api);
        RTSongRendererHandler hub{&roster, kPacedRate};
        hub.SetInternalClock(true);
        AudioRenderer renderer;
        AudioBackends backends;
        AddAlsaBackends(backends);
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {};
        auto devices = std::make_unique<AudioDeviceEngine>(renderer, std::move(backends), std::move(options));
        AudioDeviceEngine* engine = devices.get();
        std::atomic<int64_t> holdMicros{0};
        std::atomic<int64_t> heldFrom{-1};
        engine->SetBlockChoiceHook(
            [&]
            {
                const int64_t micros = holdMicros.exchange(0);
                if (micros <= 0) return;
                heldFrom.store(vq::os::MonotonicMicros());
                std::this_thread::sleep_for(std::chrono::microseconds(micros));
            });
        renderer.AttachDevices(std::move(devices));
        renderer.AttachASIO(nullptr);
        renderer.LinkToHub(&hub);
        PString opened;
        ASSERT_EQ(renderer.SetDevice(api, "null", kPacedRate, 10, 0, true, &opened), 0);
        // Past the blocks the blocking output sheds after its start.
        ASSERT_TRUE(WaitUntilPaced([&] { return engine->OutputPosition() > kPacedRate * 3 / 4; },
                                   std::chrono::seconds(5)))
            << "the device did not play: at " << engine->OutputPosition();
        const int32_t block = engine->BlockFrames();
        const int32_t droppedBefore = engine->DroppedBlocks();
        const int64_t missingBefore = engine->MissingFrames();
        holdMicros.store(int64_t{block} * 2'500'000 / kPacedRate);
        ASSERT_TRUE(
            WaitUntilPaced([&] { return engine->DroppedBlocks() > droppedBefore; }, std::chrono::seconds(5)))
            << "no block shed";
        const int64_t missing = engine->MissingFrames() - missingBefore;
        std::vector<output_gap> gaps;
        hub.OutputGapsEndingAfter(heldFrom.load(), gaps);
        renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);

        ASSERT_GE(missing, block) << "the ring did not run dry";
        int64_t quiet = 0;
        int32_t quietBuffers = 0;
        int64_t quietBeforeShed = 0;
        int32_t sheds = 0;
        for (const output_gap& gap : gaps)
        {
            if (gap.aheadMicros != 0) ++sheds;
            if (gap.quietToMicros <= gap.quietFromMicros) continue;
            quiet += gap.quietToMicros - gap.quietFromMicros;
            ++quietBuffers;
            if (sheds == 0) quietBeforeShed = quiet;
            // After the frames the buffer played.
            EXPECT_GE(gap.quietFromMicros, gap.toMicros);
            EXPECT_GE(gap.quietFromMicros, heldFrom.load());
        }
        // Each buffer's silence rounds down to a microsecond.
        const int64_t silence = missing * 1'000'000 / kPacedRate;
        EXPECT_LE(quiet, silence);
        EXPECT_GE(quiet, silence - quietBuffers);
        EXPECT_GE(quietBeforeShed, int64_t{block} * 1'000'000 / kPacedRate - 1)
            << "no silence before the shed";
        EXPECT_GE(sheds, 1) << "the shed was not logged";
    }
}

} // namespace
} // namespace paced_alsa_playback_test
