#include "platform/audio/AlsaPcmOutput.h"
#include "tests/support/AlsaTestConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

using vq::alsa::AlsaPcmDevices;
using vq::alsa::PcmAccess;

namespace
{
// The clock ALSA sequencer input is stamped by.
int64_t MonotonicMicrosNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::vector<std::string> ListedNames(AlsaPcmDevices& devices)
{
    std::vector<std::string> names;
    for (const vq::alsa::PcmDeviceName& device : devices.List())
        names.push_back(device.name);
    return names;
}

// With less than a period (480 frames at 48 kHz) of room or of recorded frames, a wait of no time times out.
// The clock runs on between the two calls: a thread held up there past the moment the period is due may
// rightly be told the device is ready, so a "ready" counts as a fault only if the two calls together took
// less time.
void ExpectAnImmediateWaitToTimeOutBeforeAPeriod(vq::alsa::AlsaPcmOutput& pcm)
{
    const auto before = std::chrono::steady_clock::now();
    const int64_t frames = pcm.Available();
    if (frames >= 480) return;
    const int32_t waited = pcm.Wait(0);
    const auto elapsed = std::chrono::steady_clock::now() - before;
    const auto untilPeriod = std::chrono::microseconds((480 - frames) * 1'000'000 / 48000);
    if (waited == vq::alsa::pcm_wait::kReady && elapsed >= untilPeriod) return;
    EXPECT_EQ(waited, vq::alsa::pcm_wait::kTimeout)
        << frames << " frames, " << std::chrono::duration<double, std::milli>(elapsed).count() << " ms";
}
} // namespace

// The user is offered "default" first and never a PCM that only discards or records.
TEST(AlsaPcmDevices, ListsDefaultFirstAndNoSinks)
{
    AlsaTestConfig alsa;
    AlsaPcmDevices devices;
    const std::vector<std::string> names = ListedNames(devices);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "default");
    EXPECT_EQ(std::count(names.begin(), names.end(), "default"), 1);
    for (const char* sink : {"null", "vqrecord", "vqplain"})
        EXPECT_EQ(std::find(names.begin(), names.end(), sink), names.end()) << sink;
    EXPECT_TRUE(AlsaPcmDevices::IsSinkOnly("vqrecord"));
    EXPECT_TRUE(AlsaPcmDevices::IsSinkOnly("null"));
    EXPECT_FALSE(AlsaPcmDevices::IsSinkOnly("default"));
}

TEST(AlsaPcmOutput, RecordsWhatIsWrittenAndReportsErrors)
{
    AlsaTestConfig alsa;
    AlsaPcmDevices devices;
    int32_t error = 0;
    EXPECT_EQ(devices.Open("nosuchpcm", PcmAccess::Converted, &error), nullptr);
    EXPECT_LT(error, 0);

    std::vector<int16_t> written;
    {
        auto pcm = devices.Open("vqrecord", PcmAccess::Direct, &error);
        ASSERT_NE(pcm, nullptr) << error;
        EXPECT_TRUE(pcm->SupportsFormat(44100, 2, 16));
        EXPECT_FALSE(pcm->SupportsFormat(44100, 2, 20));
        EXPECT_GT(pcm->Limits().preferredRate, 0);
        vq::alsa::PcmRequest request;
        request.rate = 44100;
        request.periodFrames = 256;
        request.bufferFrames = 1024;
        request.exactPeriod = true;
        vq::alsa::PcmGranted granted;
        ASSERT_EQ(pcm->Configure(request, &granted), 0);
        EXPECT_EQ(granted.rate, 44100);
        EXPECT_EQ(granted.periodFrames, 256);
        EXPECT_GE(granted.bufferFrames, 1024);

        // An interrupt ends a wait at once, as the closing thread needs.
        pcm->Interrupt();
        EXPECT_EQ(pcm->Wait(5000), vq::alsa::pcm_wait::kWoken);
        for (int block = 0; block < 8; ++block)
        {
            ASSERT_NE(pcm->Wait(1000), vq::alsa::pcm_wait::kTimeout);
            std::vector<int16_t> samples(2 * 256);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>((block * 512 + static_cast<int>(i)) * (i % 2 ? -1 : 1));
            ASSERT_EQ(pcm->Write(samples.data(), 256), 256);
            written.insert(written.end(), samples.begin(), samples.end());
        }
        EXPECT_EQ(pcm->Pause(true), 0);
        EXPECT_EQ(pcm->Pause(false), 0);
    }
    EXPECT_EQ(alsa.Recorded(), written);
}

// The null device, a file device and the plug layer over null take every frame at once. A writer that waits
// for room, as the stream threads do, is held to the device's rate by the clock: over a second it writes a
// second of frames (and the buffer), and its thread stays mostly asleep instead of spinning on a core. An
// interrupt still ends a wait at once, and what a file device records is still every frame written. Writes
// smaller than the start threshold never start the null device (it stays prepared and takes them all).
TEST(AlsaPcmOutput, ADeviceThatNeverWaitsIsPacedByTheClock)
{
    AlsaTestConfig alsa;
    struct Case
    {
        const char* name;
        int64_t piece; // the largest write
    };
    const Case cases[] = {
        {"null", 960}, {"null", 256}, {"vqrecord", 960}, {"vqrecord", 256}, {"default", 960}};
    for (const auto& [name, piece] : cases)
    {
        SCOPED_TRACE(testing::Message() << name << ", writes of " << piece);
        int32_t error = 0;
        auto pcm = vq::alsa::AlsaPcmOutput::Open(name, PcmAccess::Converted, &error);
        ASSERT_NE(pcm, nullptr) << error;
        vq::alsa::PcmRequest request;
        request.rate = 48000;
        request.periodFrames = 480;
        request.bufferFrames = 960;
        vq::alsa::PcmGranted granted;
        ASSERT_EQ(pcm->Configure(request, &granted), 0);
        ASSERT_GT(granted.bufferFrames, 0);

        std::vector<int16_t> block(2 * static_cast<size_t>(granted.bufferFrames), 0);
        timespec cpuBefore{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
        const auto start = std::chrono::steady_clock::now();
        int64_t written = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        {
            const int32_t waited = pcm->Wait(1000);
            ASSERT_GE(waited, 0);
            const int64_t room = pcm->Available();
            ASSERT_GE(room, 0);
            if (room == 0) continue;
            const int64_t taken =
                pcm->Write(block.data(), static_cast<int32_t>(std::min<int64_t>(room, piece)));
            ASSERT_GT(taken, 0);
            written += taken;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        timespec cpuAfter{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
        const double cpu = static_cast<double>(cpuAfter.tv_sec - cpuBefore.tv_sec) +
                           static_cast<double>(cpuAfter.tv_nsec - cpuBefore.tv_nsec) * 1e-9;
        EXPECT_TRUE(pcm->IsPacedByClock());
        // Generous bounds: a functional check that the writer is paced, not a measurement of how well.
        EXPECT_GT(written, static_cast<int64_t>(0.8 * 48000 * seconds));
        EXPECT_LT(written, static_cast<int64_t>(48000 * seconds) + 2 * granted.bufferFrames + 4800);
        EXPECT_LT(cpu, 0.25) << "the writer spun for " << cpu << " s of " << seconds << " s";

        // The buffer is full now: a wait would last a period, and an interrupt ends it at once.
        pcm->Write(block.data(), static_cast<int32_t>(std::min<int64_t>(pcm->Available(), piece)));
        pcm->Interrupt();
        const auto waitStart = std::chrono::steady_clock::now();
        EXPECT_EQ(pcm->Wait(5000), vq::alsa::pcm_wait::kWoken);
        EXPECT_LT(std::chrono::steady_clock::now() - waitStart, std::chrono::seconds(1));
        // A wait shorter than the time to room times out instead of claiming room.
        ExpectAnImmediateWaitToTimeOutBeforeAPeriod(*pcm);

        // A writer held up past the buffer lets the device run dry, which it tells as an underrun.
        const int64_t bufferMicros = int64_t{granted.bufferFrames} * 1'000'000 / granted.rate;
        const int64_t periodMicros = int64_t{granted.periodFrames} * 1'000'000 / granted.rate;
        const int64_t nextBefore = pcm->NextFrameMicros();
        EXPECT_GT(nextBefore, MonotonicMicrosNow()) << "what the buffer holds plays first";
        EXPECT_LE(nextBefore, MonotonicMicrosNow() + bufferMicros);
        const vq::alsa::PcmUnderruns before = pcm->Underruns();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(pcm->Available(), granted.bufferFrames);
        const vq::alsa::PcmUnderruns after = pcm->Underruns();
        EXPECT_EQ(after.count, before.count + 1);
        // At least the 40 ms past the full buffer's 20 ms played as silence.
        EXPECT_GE(after.silentFrames - before.silentFrames, 48000 * 40 / 1000 - granted.periodFrames);
        // The next frame plays at once, that silence later than the end of what was written.
        const int64_t nextAfter = pcm->NextFrameMicros();
        const int64_t now = MonotonicMicrosNow();
        EXPECT_LE(std::abs(nextAfter - now), periodMicros) << nextAfter - now << " µs from now";
        EXPECT_GE(nextAfter - nextBefore, 60'000 - bufferMicros - periodMicros);
    }
    EXPECT_GT(alsa.Recorded().size(), 2u * 48000 * 8 / 10)
        << "the file device recorded what its last run was given";
}

// The null device and a file device reading a file hand over any number of frames at once. A reader that
// waits for frames, as the capture stream's thread does, is held to the device's rate by the clock: over a
// second it reads a second of frames (and the buffer), its thread stays mostly asleep, and a file device's
// frames still come in their order, none lost or doubled. An interrupt still ends a wait at once.
TEST(AlsaPcmOutput, ACaptureDeviceThatNeverWaitsIsPacedByTheClock)
{
    AlsaTestConfig alsa;
    // Three seconds of a running count: a lost, doubled or shifted frame shows.
    std::string bytes;
    for (int32_t frame = 0; frame < 3 * 48000; ++frame)
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto sample = static_cast<uint16_t>(frame * 2 + channel);
            bytes.push_back(static_cast<char>(sample & 0xFF));
            bytes.push_back(static_cast<char>(sample >> 8));
        }
    WriteTextFile(alsa.CapturePath(), bytes);
    struct Case
    {
        const char* name;
        int32_t piece; // the largest read
    };
    const Case cases[] = {{"null", 960}, {"null", 256}, {"vqcapture", 960}, {"vqcapture", 300}};
    for (const auto& [name, piece] : cases)
    {
        SCOPED_TRACE(testing::Message() << name << ", reads of " << piece);
        int32_t error = 0;
        auto pcm = vq::alsa::AlsaPcmOutput::Open(name, PcmAccess::Converted, &error, true);
        ASSERT_NE(pcm, nullptr) << error;
        vq::alsa::PcmRequest request;
        request.rate = 48000;
        request.periodFrames = 480;
        request.bufferFrames = 960;
        vq::alsa::PcmGranted granted;
        ASSERT_EQ(pcm->Configure(request, &granted), 0);
        ASSERT_GT(granted.bufferFrames, 0);
        EXPECT_TRUE(pcm->IsPacedByClock());
        EXPECT_LT(pcm->Available(), granted.bufferFrames) << "a started recording holds no buffer yet";

        std::vector<int16_t> block(2 * static_cast<size_t>(granted.bufferFrames), 0);
        std::vector<int16_t> captured;
        timespec cpuBefore{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        {
            const int32_t waited = pcm->Wait(1000);
            ASSERT_GE(waited, 0);
            const int64_t read = pcm->Read(block.data(), piece);
            ASSERT_GE(read, 0);
            captured.insert(captured.end(), block.begin(), block.begin() + 2 * read);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        timespec cpuAfter{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
        const double cpu = static_cast<double>(cpuAfter.tv_sec - cpuBefore.tv_sec) +
                           static_cast<double>(cpuAfter.tv_nsec - cpuBefore.tv_nsec) * 1e-9;
        // Generous bounds: a functional check that the reader is paced, not a measurement of how well.
        const auto frames = static_cast<int64_t>(captured.size() / 2);
        EXPECT_GT(frames, static_cast<int64_t>(0.8 * 48000 * seconds));
        EXPECT_LT(frames, static_cast<int64_t>(48000 * seconds) + 2 * granted.bufferFrames + 4800);
        EXPECT_LT(cpu, 0.25) << "the reader spun for " << cpu << " s of " << seconds << " s";
        if (std::string(name) == "vqcapture")
        {
            size_t wrong = 0;
            for (size_t i = 0; i < captured.size(); ++i)
                wrong += static_cast<uint16_t>(captured[i]) != static_cast<uint16_t>(i) ? 1 : 0;
            EXPECT_EQ(wrong, 0u) << "the file's frames in their order";
        }

        // Nothing waits now: a wait would last a period, and an interrupt ends it at once.
        while (pcm->Read(block.data(), piece) > 0)
        {
        }
        pcm->Interrupt();
        const auto waitStart = std::chrono::steady_clock::now();
        EXPECT_EQ(pcm->Wait(5000), vq::alsa::pcm_wait::kWoken);
        EXPECT_LT(std::chrono::steady_clock::now() - waitStart, std::chrono::seconds(1));
        ExpectAnImmediateWaitToTimeOutBeforeAPeriod(*pcm);
    }
}
