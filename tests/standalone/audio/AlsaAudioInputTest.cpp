// The standalone's audio input on ALSA, with no sound card: ALSA's file PCM "vqcapture" records the samples
// of a file of the test's own, opened beside an output on the null device, and the input's history holds
// them one after another near the output's clock.
#include "framework/PString.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AlsaBackends.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "tests/support/AlsaTestConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace alsa_audio_input_test
{

namespace
{
constexpr int32_t kRate = 48000;

bool WaitForInput(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// How far the output fell behind the clock: the frames handed to the device against the time that passed,
// at its most behind against its most ahead before, as often as the test looks. On the clock the position
// runs up to a buffer ahead (a wake hands a whole buffer at once) and a period behind between its steps; only
// a device left to run dry falls further behind, by the time it played silence.
class OutputClockWatch
{
public:
    explicit OutputClockWatch(const AudioDeviceEngine& engine) : fEngine(engine) {}

    void Sample()
    {
        // Read between two readings of the clock, so that a test thread held up between them is not taken
        // for an output that fell behind.
        const auto before = std::chrono::steady_clock::now();
        const int64_t position = fEngine.OutputPosition();
        const auto after = std::chrono::steady_clock::now();
        if (after - before > std::chrono::milliseconds(1)) return;
        const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(before - fStart).count();
        const int64_t behind = micros * kRate / 1'000'000 - position;
        fLeast = std::min(fLeast, behind);
        fLargestFall = std::max(fLargestFall, behind - fLeast);
    }

    int64_t LargestFall() const { return fLargestFall; }

private:
    const AudioDeviceEngine& fEngine;
    std::chrono::steady_clock::time_point fStart = std::chrono::steady_clock::now();
    int64_t fLeast = std::numeric_limits<int64_t>::max();
    int64_t fLargestFall = 0;
};
} // namespace

TEST(AlsaAudioInput, TheCaptureDeviceOpensBesideTheOutputAndFillsTheHistoryInOrder)
{
    AlsaTestConfig alsa;
    // Ten seconds of a 440 Hz sine, 16-bit mono, with a rising level so that no two stretches of it match.
    std::vector<int16_t> file(static_cast<size_t>(kRate) * 10);
    std::string bytes(file.size() * 2, '\0');
    for (size_t i = 0; i < file.size(); ++i)
    {
        const double level = 0.2 + 0.5 * static_cast<double>(i) / static_cast<double>(file.size());
        file[i] = static_cast<int16_t>(std::lround(
            level * 32767.0 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kRate)));
        bytes[2 * i] = static_cast<char>(file[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>((file[i] >> 8) & 0xFF);
    }
    WriteTextFile(alsa.CapturePath(), bytes);

    SF2Roster roster{0.5f, false, false, nullptr, kRate};
    RTSongRendererHandler hub{&roster, kRate};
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

    // Without a chosen input nothing records.
    ASSERT_EQ(renderer.SetDevice("ALSA Shared", "null", kRate, 10, 0, true, nullptr), 0);
    EXPECT_FALSE(engine->IsInputOpen());

    engine->SetInputDevice("vqcapture");
    ASSERT_EQ(renderer.SetDevice("ALSA Shared", "null", kRate, 10, 0, true, nullptr), 0);
    ASSERT_TRUE(engine->IsInputOpen());
    LiveAudioInput& input = engine->Input();
    OutputClockWatch watch(*engine);
    ASSERT_TRUE(WaitForInput(
        [&]
        {
            watch.Sample();
            return input.EndPosition() > uint64_t{kRate};
        },
        std::chrono::seconds(10)))
        << "the input reached " << input.EndPosition();

    // The capture device keeps time with the output (both follow the clock here): the history's end stays
    // near the output's position.
    const auto lag =
        static_cast<int64_t>(engine->OutputPosition()) - static_cast<int64_t>(input.EndPosition());
    EXPECT_LT(std::abs(lag), kRate / 10) << "the input is " << lag << " frames behind the output";

    // A quarter of a second of the history is one stretch of the file, sample for sample.
    std::vector<float> held(static_cast<size_t>(kRate / 4));
    const uint64_t from = input.EndPosition() - held.size();
    ASSERT_TRUE(input.ReadAt(from, held));
    const auto sampleOf = [&](size_t i) { return static_cast<float>(file[i]) / 32768.0f; };
    size_t start = file.size();
    for (size_t j = 0; j + held.size() <= file.size() && start == file.size(); ++j)
        if (sampleOf(j) == held[0] && sampleOf(j + 1) == held[1] && sampleOf(j + 2) == held[2] &&
            sampleOf(j + 3) == held[3])
            start = j;
    ASSERT_LT(start, file.size()) << "the history does not start anywhere in the file";
    size_t wrong = 0;
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i] != sampleOf(start + i)) ++wrong;
    EXPECT_EQ(wrong, 0u) << "samples lost or doubled after file frame " << start;

    // On one clock the input is never put back: the distance between the two devices wavers by less than
    // half the tolerance (by a period of the output's at most in runs here, 480 of 2,880 frames). An output
    // that a loaded machine holds up past its buffer plays silence and goes on from where it was, so that
    // the song, and the input beside it, truly move by that much, and the aligner is right to put the input
    // back: the output device tells such a dry run as an underrun.
    watch.Sample();
    const CaptureClockAligner& alignment = engine->CaptureAlignment();
    const vq::alsa::PcmUnderruns underruns = engine->StreamDeviceUnderruns();
    if (underruns.count == 0)
    {
        EXPECT_EQ(alignment.Realignments(), 0)
            << "the output fell " << watch.LargestFall() << " frames behind";
        EXPECT_LE(alignment.LargestDeviation() * 2, alignment.Tolerance())
            << "the distance moved by " << alignment.LargestDeviation() << " frames; the output fell "
            << watch.LargestFall()
            << " frames behind the clock (up to a buffer and a period, 1,440 frames, on time)";
    }
    else
    {
        // The distance moves by the silence the output played, besides its usual waver.
        std::cout << "The output ran dry " << underruns.count << " times for " << underruns.silentFrames
                  << " frames (the machine held its thread up past its buffer)\n";
        EXPECT_LE(alignment.LargestDeviation() * 2, alignment.Tolerance() + 2 * underruns.silentFrames)
            << "the distance moved by " << alignment.LargestDeviation() << " frames, the output ran dry for "
            << underruns.silentFrames;
    }

    // The output closed, the input goes with it.
    renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);
    EXPECT_FALSE(engine->IsInputOpen());
}

} // namespace alsa_audio_input_test
