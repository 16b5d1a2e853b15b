// The standalone's ALSA path at the pace of a real device: the "ALSA Shared" output writes into a file PCM
// whose file is a FIFO, and the test reads the FIFO at 48,000 frames a second, as a sound card would take
// them, so that the device blocks and wakes the way a card makes it. A composition with a note on every
// beat plays while a window thread holds the song's lock at random moments: every note is heard, at its
// pitch, and on its beat.
#include "CaptureAnalysis.h"

#include "platform/audio/AlsaPcmOutput.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/WASAPIOutput.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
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

constexpr int32_t kRate = capture_analysis::kCaptureRate;
constexpr int kFrameBytes = 4; // 16-bit stereo
// The shared stream's period (its default, 10 ms, whatever buffer is asked for).
constexpr int64_t kPeriodFrames = kRate / 100;

// A card of our own: the file PCM "vqfifo" over "null", writing raw frames into a FIFO that a reader
// thread empties at the rate of a card. The reader opens the FIFO again whenever the writer closed it
// (listing and probing the device open it too).
class FifoCard
{
public:
    FifoCard()
    {
        fFifo = fFolder / "card.fifo";
        if (mkfifo(fFifo.c_str(), 0600) != 0) return;
        const std::string config = fFolder / "asoundrc";
        WriteTextFile(config, "pcm.null { type null }\n"
                              "pcm.vqfifo { type file slave.pcm \"null\" file \"" +
                                  fFifo + "\" format \"raw\" hint.description \"FIFO card\" }\n");
        fEnvironment.emplace("ALSA_CONFIG_PATH", config);
        snd_config_update_free_global();
        fReader = std::thread([this] { Read(); });
        fReady = true;
    }
    ~FifoCard()
    {
        fStop = true;
        // A reader still waiting for a writer is let through by one of our own.
        const int unblock = open(fFifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fReader.joinable()) fReader.join();
        if (unblock >= 0) close(unblock);
        fEnvironment.reset();
        snd_config_update_free_global();
    }
    FifoCard(const FifoCard&) = delete;
    FifoCard& operator=(const FifoCard&) = delete;

    bool Ready() const { return fReady; }
    // Frames taken since the start, and their mono mix (complete for the frames counted).
    int64_t Frames() const { return fFrames.load(); }
    std::vector<float> Mono() const
    {
        std::lock_guard lock(fLock);
        return fMono;
    }

private:
    void Read()
    {
        while (!fStop)
        {
            const int fd = open(fFifo.c_str(), O_RDONLY);
            if (fd < 0) return;
            // A small pipe: the writer is held back within a few milliseconds, as by a card's buffer.
            fcntl(fd, F_SETPIPE_SZ, 4096);
            auto next = std::chrono::steady_clock::now();
            std::vector<uint8_t> chunk(static_cast<size_t>(kRate / 200) * kFrameBytes); // 5 ms
            bool open = true;
            while (open && !fStop)
            {
                size_t got = 0;
                while (got < chunk.size())
                {
                    const ssize_t n = read(fd, chunk.data() + got, chunk.size() - got);
                    if (n <= 0)
                    {
                        open = false;
                        break;
                    }
                    got += static_cast<size_t>(n);
                }
                Keep(chunk.data(), got / kFrameBytes);
                next += std::chrono::milliseconds(5);
                std::this_thread::sleep_until(next);
            }
            close(fd);
        }
    }
    void Keep(const uint8_t* bytes, size_t frames)
    {
        std::lock_guard lock(fLock);
        for (size_t i = 0; i < frames; ++i)
        {
            const auto left = static_cast<int16_t>(bytes[4 * i] | bytes[4 * i + 1] << 8);
            const auto right = static_cast<int16_t>(bytes[4 * i + 2] | bytes[4 * i + 3] << 8);
            fMono.push_back(0.5f * (static_cast<float>(left) + static_cast<float>(right)) / 32768.0f);
        }
        fFrames.store(static_cast<int64_t>(fMono.size()));
    }

    ScratchFolder fFolder;
    std::string fFifo;
    std::optional<ScopedEnv> fEnvironment;
    std::thread fReader;
    std::atomic<bool> fStop{false};
    bool fReady = false;
    mutable std::mutex fLock;
    std::vector<float> fMono;
    std::atomic<int64_t> fFrames{0};
};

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
    renderer->AttachDevices(
        std::make_unique<AudioDeviceEngine>(*renderer, std::move(backends), std::move(options)));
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
        const std::vector<int64_t> onsets = OnsetsOf(mono, static_cast<size_t>(startedAt), mono.size());
        ASSERT_EQ(onsets.size(), notes.size()) << "notes heard: " << onsets.size();
        for (size_t n = 0; n < notes.size(); ++n)
        {
            const auto at = static_cast<size_t>(onsets[n] + 512);
            const double own = PitchStrength(mono, at, 4096, notes[n].pitch);
            for (const int step : {-2, -1, 1, 2})
                EXPECT_GT(own, PitchStrength(mono, at, 4096, notes[n].pitch + step))
                    << "note " << n << " (pitch " << notes[n].pitch << ") against " << step;
        }
        // Each beat where the song puts it, counted from the first: within the device's period, and the
        // stretch the onsets are measured in. A window the busy song kept back, or a block the device side
        // threw away, moves the beats after it by a whole 960-frame block.
        for (size_t n = 1; n < onsets.size(); ++n)
            EXPECT_LE(std::abs(onsets[n] - onsets[0] - static_cast<int64_t>(n) * kBeatFrames),
                      kPeriodFrames + static_cast<int64_t>(capture_analysis::kOnsetHop))
                << "beat " << n << " heard at frame " << onsets[n] - onsets[0] << " of the play";
    }
    EXPECT_GT(holds, plays * 100);
    renderer->SetDevice("None", "", 0, 0, 0, false, nullptr);
}
} // namespace
} // namespace alsa_fifo_playback_test
