// The standalone's ALSA path at the pace of a real device: the "ALSA Shared" output writes into a FIFO card
// (FifoCard.h), read at 48,000 frames a second as a sound card would take them. A composition with a note on
// every beat plays while a window thread holds the song's lock at random moments: every note is heard, at its
// pitch, and on its beat.
#include "CaptureAnalysis.h"
#include "FifoCard.h"

#include "platform/audio/AlsaPcmOutput.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/WASAPIOutput.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace alsa_fifo_playback_test
{

namespace
{
using capture_analysis::OnsetsOf;
using capture_analysis::PitchStrength;
using capture_analysis::RandomSongLocker;
using capture_analysis::Silence;
using fifo_card::FifoCard;

constexpr int32_t kRate = capture_analysis::kCaptureRate;
static_assert(kRate == fifo_card::kCardRate);
// The shared stream's period (its default, 10 ms, whatever buffer is asked for).
constexpr int64_t kPeriodFrames = kRate / 100;
// What the stream asks for at each wake of that device: the whole buffer, two periods.
constexpr int64_t kStreamBlock = 2 * kPeriodFrames;

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(AlsaFifoPlayback, EveryNoteOfABeatIsHeardWhileWindowThreadsHoldTheSong)
{
    FifoCard card;
    ASSERT_TRUE(card.Ready());
    SF2Roster roster{0.5f, false, false, nullptr, kRate};
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << roster.LastError();
    roster.SetChannelProgram(font, 0, 0, 0);
    RTSongRendererHandler hub{&roster, kRate};
    hub.SetInternalClock(true);
    auto renderer = std::make_unique<AudioRenderer>();
    AudioBackends backends;
    backends.stream = std::make_unique<WASAPIOutput>(std::make_shared<vq::alsa::AlsaPcmDevices>());
    AudioDeviceEngine::Options options;
    options.sleep = [](int32_t) {};
    auto devices = std::make_unique<AudioDeviceEngine>(*renderer, std::move(backends), std::move(options));
    const AudioDeviceEngine* engine = devices.get();
    renderer->AttachDevices(std::move(devices));
    renderer->AttachASIO(nullptr);
    renderer->LinkToHub(&hub);
    ASSERT_EQ(renderer->SetDevice("ALSA Shared", "vqfifo", kRate, 10, 0, true, nullptr), 0);
    ASSERT_TRUE(WaitUntil([&] { return card.Frames() > kRate / 5; }, std::chrono::seconds(5)))
        << "the card took " << card.Frames() << " frames";

    constexpr int kBeats = 16;
    constexpr int64_t kBeatFrames = kRate / 4; // at 240
    std::vector<hub_test::NoteSpec> notes;
    for (int beat = 0; beat < kBeats; ++beat)
        notes.push_back({beat * 256, 96, 55 + beat * 7 % 24});
    const int plays = std::getenv("VQ_LONG_AUDIO_TESTS") != nullptr ? 30 : 2;
    int holds = 0;
    for (int play = 0; play < plays; ++play)
    {
        SCOPED_TRACE("play " + std::to_string(play));
        auto song = hub_test::MakeSong(kBeats / 4, 0, 240.0f);
        hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 0, notes);
        song->RenderPhrases();
        Song* played = song.get();
        const int64_t startedAt = card.Frames();
        const int32_t underrunsBefore = engine->UnderrunCount();
        const int32_t droppedBefore = engine->DroppedBlocks();
        auto* songRenderer = new RTSongRenderer(song.release(), true, false);
        {
            RandomSongLocker locker(*played, 2000u + static_cast<uint32_t>(play));
            hub.AddRenderer(songRenderer, played);
            songRenderer->Prepare(0, 0, -1, false);
            // The song, the last note's ring, and what the device still holds.
            ASSERT_TRUE(WaitUntil([&] { return card.Frames() > startedAt + kBeats * kBeatFrames + kRate; },
                                  std::chrono::seconds(20)));
            holds += locker.Holds();
        }
        hub.RemoveAllRenderers();

        const std::vector<float> mono = card.Mono();
        const std::vector<int64_t> onsets =
            OnsetsOf(mono, static_cast<size_t>(startedAt), mono.size(), Silence::kIsADropout);
        ASSERT_EQ(onsets.size(), notes.size()) << "notes heard: " << onsets.size();
        for (size_t n = 0; n < notes.size(); ++n)
        {
            const auto at = static_cast<size_t>(onsets[n] + 512);
            const double own = PitchStrength(mono, at, 4096, notes[n].pitch);
            for (const int step : {-2, -1, 1, 2})
                EXPECT_GT(own, PitchStrength(mono, at, 4096, notes[n].pitch + step))
                    << "note " << n << " (pitch " << notes[n].pitch << ") against " << step;
        }
        // Each beat where the song puts it, counted from the first: within the device's period and the
        // stretch the onsets are measured in. A window the busy song kept back would move a beat by whole
        // 960-frame blocks. So does a hiccup of the device side, which a loaded machine may cause (a block
        // the render thread was late with plays as silence, a block shed later brings the delay back): a
        // block more for each.
        const int64_t hiccups =
            (engine->UnderrunCount() - underrunsBefore) + (engine->DroppedBlocks() - droppedBefore);
        for (size_t n = 1; n < onsets.size(); ++n)
            EXPECT_LE(std::abs(onsets[n] - onsets[0] - static_cast<int64_t>(n) * kBeatFrames),
                      kPeriodFrames + static_cast<int64_t>(capture_analysis::kOnsetHop) +
                          hiccups * kStreamBlock)
                << "beat " << n << " heard at frame " << onsets[n] - onsets[0] << " of the play, " << hiccups
                << " hiccups";
    }
    EXPECT_GT(holds, plays * 100);
    renderer->SetDevice("None", "", 0, 0, 0, false, nullptr);
}
} // namespace
} // namespace alsa_fifo_playback_test
