#pragma once

// What the playback tests read from a capture of the program's output: where notes begin and which pitch
// sounds, and a window thread that holds a song's lock at random moments, as drawing and editing do.
#include "fileio/SoundFile.h"
#include "framework/PLock.h"
#include "model/song/Song.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace capture_analysis
{
inline constexpr int32_t kCaptureRate = 48000;
// The stretch OnsetsOf measures in: an onset lies up to about one stretch after the note's first frame.
inline constexpr size_t kOnsetHop = 256;

// What a run of hops of exact silence between sounds is to OnsetsOf. A device that found nothing to play
// (the render thread held up for a few periods) plays zeros and then the same notes on: the sound after such
// a dropout is measured against the sound before it, so that one note cut by it is one onset. Where the
// program itself goes quiet and plays again (a stop, then the next preview), the silence stands.
enum class Silence
{
    kSeparates,
    kIsADropout
};

// A capture kept for a listen or a look once a case fails on it: a mono 32-bit float WAV at the capture rate
// in the test artifacts' "audio" folder (a temporary folder's in a program without one), named after the
// case and what. The path, empty when it could not be written.
inline std::string KeepCapture(const std::vector<float>& mono, const std::string& what)
{
#ifdef VQ_TEST_ARTIFACTS_DIR
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_ARTIFACTS_DIR) / "audio";
#else
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vq-test-audio";
#endif
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "case";
    std::replace(name.begin(), name.end(), '/', '-');
    const std::filesystem::path path = folder / (name + "-" + what + ".wav");
    SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kCreate);
    SoundFormat format;
    format.encoding = sound_encoding::kFloat;
    format.channels = 1;
    format.bitsPerSample = 32;
    format.sampleRate = kCaptureRate;
    const bool written =
        file.GetError() == sound_file_error::kOk && file.SetFormat(format) == sound_file_error::kOk &&
        file.WriteFrames(mono.data(), static_cast<int32_t>(mono.size())) == 0 && file.Close() == 0;
    return written ? path.string() : std::string();
}

// The frames where notes begin in a capture: a 256-frame stretch whose peak rises well above the stretches
// shortly before it (a piano's attack on a quiet tail). One onset per note: a rise within kNoteGap of the
// last one is the same note.
inline std::vector<int64_t> OnsetsOf(const std::vector<float>& samples, size_t from, size_t to,
                                     Silence silence = Silence::kSeparates)
{
    constexpr size_t kHop = kOnsetHop;
    constexpr int64_t kNoteGap = 4000;
    // The longest dropout looked across: about 200 ms, far longer than any hold-up a test excuses.
    constexpr size_t kMaxDropoutHops = 40;
    std::vector<float> peaks;
    for (size_t at = from; at + kHop <= to; at += kHop)
        peaks.push_back(PeakOf(samples, at, at + kHop));
    std::vector<int64_t> onsets;
    for (size_t hop = 0; hop < peaks.size(); ++hop)
    {
        // The stretch just before may hold the attack's first frames already.
        float before = 0.0f;
        size_t counted = 0;
        size_t skipped = 0;
        for (size_t back = 2; counted < 3 && back <= hop; ++back)
        {
            const float peak = peaks[hop - back];
            if (silence == Silence::kIsADropout && peak == 0.0f && skipped < kMaxDropoutHops)
            {
                ++skipped;
                continue;
            }
            before = std::max(before, peak);
            ++counted;
        }
        if (peaks[hop] < 0.02f || peaks[hop] < 2.5f * before) continue;
        const auto frame = static_cast<int64_t>(from + hop * kHop);
        if (!onsets.empty() && frame - onsets.back() < kNoteGap) continue;
        onsets.push_back(frame);
    }
    return onsets;
}

// The strength of the frequency of a MIDI pitch in samples [from, from + length) (Goertzel's filter).
inline double PitchStrength(const std::vector<float>& samples, size_t from, size_t length, int pitch)
{
    const double frequency = 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / kCaptureRate);
    double previous = 0.0;
    double before = 0.0;
    for (size_t i = from; i < std::min(from + length, samples.size()); ++i)
    {
        const double current = samples[i] + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    return previous * previous + before * before - coefficient * previous * before;
}

// The count pitch classes strongest in samples [from, from + length), over octaves 2 to 6.
inline std::set<int> StrongestClasses(const std::vector<float>& samples, size_t from, size_t length,
                                      size_t count)
{
    std::vector<std::pair<double, int>> strengths(12);
    for (int pitch = 36; pitch < 96; ++pitch)
    {
        strengths[static_cast<size_t>(pitch % 12)].first += PitchStrength(samples, from, length, pitch);
        strengths[static_cast<size_t>(pitch % 12)].second = pitch % 12;
    }
    std::sort(strengths.rbegin(), strengths.rend());
    std::set<int> classes;
    for (size_t i = 0; i < count && i < strengths.size(); ++i)
        classes.insert(strengths[i].second);
    return classes;
}

// A window thread that takes the song's lock at random moments for a few milliseconds, as drawing and
// editing do, so that the audio thread's tries of the lock are refused now and then.
class RandomSongLocker
{
public:
    RandomSongLocker(Song& song, uint32_t seed) : fSong(song), fRandom(seed)
    {
        fThread = std::thread(
            [this]
            {
                std::uniform_int_distribution<int> pause(0, 12000);
                std::uniform_int_distribution<int> hold(500, 8000);
                while (!fStop)
                {
                    std::this_thread::sleep_for(std::chrono::microseconds(pause(fRandom)));
                    PAutoLock lock(fSong.trackLock);
                    ++fHolds;
                    std::this_thread::sleep_for(std::chrono::microseconds(hold(fRandom)));
                }
            });
    }
    ~RandomSongLocker()
    {
        fStop = true;
        fThread.join();
    }
    int Holds() const { return fHolds; }

private:
    Song& fSong;
    std::mt19937 fRandom;
    std::atomic<bool> fStop{false};
    std::atomic<int> fHolds{0};
    std::thread fThread;
};
} // namespace capture_analysis
