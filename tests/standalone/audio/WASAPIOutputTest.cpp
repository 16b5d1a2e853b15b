#include "FakePcmDevices.h"
#include "FillRecorder.h"

#include "platform/audio/AlsaPcmOutput.h"
#include "platform/os/PlatformAlert.h"
#include "playback/AudioRenderer.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/CSoundOut.h"
#include "standalone/audio/StreamErrorCodes.h"
#include "standalone/audio/WASAPIOutput.h"
#include "tests/support/AlsaTestConfig.h"

#include <gtest/gtest.h>

#include "tests/support/RunProgram.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

TEST(StreamErrorCodes, AlsaErrorsByStage)
{
    struct Case
    {
        StreamStage stage;
        int32_t alsaError;
        bool exclusive;
        int32_t code;
    };
    const Case cases[] = {
        {StreamStage::Open, 0, true, stream_error::kNone},
        {StreamStage::Open, -EBUSY, true, stream_error::kDeviceInUse},
        {StreamStage::Open, -EBUSY, false, stream_error::kDeviceInUse},
        {StreamStage::Open, -EPERM, true, stream_error::kExclusiveNotAllowed},
        {StreamStage::Open, -EACCES, true, stream_error::kExclusiveNotAllowed},
        {StreamStage::Open, -EACCES, false, stream_error::kInitialisation},
        {StreamStage::Open, -ENOENT, true, stream_error::kInitialisation},
        {StreamStage::Configure, -EINVAL, true, stream_error::kNotAligned},
        {StreamStage::Configure, -EINVAL, false, stream_error::kInitialisation},
        {StreamStage::Configure, -EBUSY, true, stream_error::kDeviceInUse},
        {StreamStage::Configure, -EIO, true, stream_error::kInitialisation},
        {StreamStage::Prefill, -EIO, true, stream_error::kBufferError},
        {StreamStage::Prefill, -EAGAIN, false, stream_error::kBufferTooLarge},
        {StreamStage::Prefill, -EBADFD, true, stream_error::kBufferSizeError},
        {StreamStage::Prefill, -ENODEV, true, stream_error::kNone},
        {StreamStage::Prefill, -EPIPE, false, stream_error::kNone},
        {StreamStage::Prefill, -ESTRPIPE, true, stream_error::kNone},
        {StreamStage::Prefill, -EINVAL, true, stream_error::kInitialisation},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StreamErrorFor(c.stage, c.alsaError, c.exclusive), c.code)
            << static_cast<int>(c.stage) << " " << c.alsaError << (c.exclusive ? " exclusive" : " shared");
}

TEST(StreamErrorCodes, SharedStreamsGoThroughThePlugLayer)
{
    struct Case
    {
        const char* name;
        bool shared;
        const char* pcm;
    };
    const Case cases[] = {
        {"hw:CARD=PCH,DEV=0", true, "plughw:CARD=PCH,DEV=0"},
        {"hw:CARD=PCH,DEV=0", false, "hw:CARD=PCH,DEV=0"},
        {"plughw:1,0", false, "hw:1,0"},
        {"plughw:1,0", true, "plughw:1,0"},
        {"default", true, "default"},
        {"default", false, "default"},
        {"front:CARD=PCH,DEV=0", true, "front:CARD=PCH,DEV=0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StreamPcmName(c.name, c.shared), c.pcm) << c.name << (c.shared ? " shared" : " exclusive");
}

// The stream codes as OpenStream reports them for what the device answered at each step.
TEST(WASAPIOutput, OpenStreamReportsTheDevicesErrors)
{
    struct Case
    {
        const char* what;
        bool shared;
        int32_t openError, configureError, firstWriteError;
        int32_t code;
        bool runs;
    };
    const Case cases[] = {
        {"plays", false, 0, 0, 0, stream_error::kNone, true},
        {"in use", false, -EBUSY, 0, 0, stream_error::kDeviceInUse, false},
        {"exclusive refused", false, -EACCES, 0, 0, stream_error::kExclusiveNotAllowed, false},
        {"shared refused", true, -EACCES, 0, 0, stream_error::kInitialisation, false},
        {"set-up fails", true, 0, -EIO, 0, stream_error::kInitialisation, false},
        {"buffer error", false, 0, 0, -EIO, stream_error::kBufferError, true},
        {"no room", true, 0, 0, -EAGAIN, stream_error::kBufferTooLarge, true},
        {"bad state", false, 0, 0, -EBADFD, stream_error::kBufferSizeError, true},
        {"gone at prefill", false, 0, 0, -EPIPE, stream_error::kNone, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto record = std::make_shared<FakePcmRecord>();
        record->openError = c.openError;
        record->configureError = c.configureError;
        record->firstWriteError = c.firstWriteError;
        WASAPIOutput output(std::make_shared<FakePcmDevices>(record));
        EXPECT_EQ(output.OpenStream("hw:CARD=Test,DEV=0", 48000, 10, &CountingFill, c.shared), c.code);
        ASSERT_TRUE(output.HasStream()); // a stream with an error code still exists
        EXPECT_EQ(output.GetStreamErrorCode(), c.code);
        EXPECT_EQ(output.Stream()->IsRunning(), c.runs);
        if (!c.runs)
        {
            EXPECT_EQ(output.GetStreamBufferFrames(), 0);
        }
        output.StopStream();
        EXPECT_FALSE(output.HasStream());
    }
}

TEST(WASAPIOutput, ListsRenderDevicesWithLoopbackCopies)
{
    auto record = std::make_shared<FakePcmRecord>();
    record->listed = {{"default", true, true}, {"", true, false}, {"hw:CARD=Mic,DEV=0", false, true}};
    WASAPIOutput output(std::make_shared<FakePcmDevices>(record));
    ASSERT_EQ(output.GetRenderDeviceCount(), 2);
    EXPECT_STREQ(output.GetRenderDeviceName(0), "default");
    EXPECT_STREQ(output.GetRenderDeviceName(1), "baddev3"); // ids: default 1, its loopback 2, then 3
    EXPECT_EQ(output.GetRenderDeviceName(2), nullptr);
    EXPECT_EQ(output.GetRenderDeviceName(-1), nullptr);

    struct Expected
    {
        int32_t id;
        const char* name;
        bool capture, loopback;
    };
    const Expected expected[] = {
        {1, "default", false, false},          {3, "baddev3", false, false},
        {2, "default (loopback)", true, true}, {4, "baddev3 (loopback)", true, true},
        {5, "hw:CARD=Mic,DEV=0", true, false},
    };
    for (const Expected& e : expected)
    {
        WASAPIDeviceRecord found;
        ASSERT_EQ(output.FindDevice(e.id, &found), 0) << e.id;
        EXPECT_EQ(found.name, e.name);
        EXPECT_EQ(found.capture, e.capture);
        EXPECT_EQ(found.loopback, e.loopback);
    }
    EXPECT_EQ(output.FindDevice(6, nullptr), -1);

    // A name nobody knows: no stream. Without a loopback card the loopback entries stay listed, with the
    // reason, and open as a stream that failed.
    EXPECT_EQ(output.OpenStream("front:CARD=Gone", 48000, 10, &CountingFill, true), -1);
    EXPECT_FALSE(output.HasStream());
    for (const WASAPIDeviceRecord& entry : output.CaptureList())
        EXPECT_EQ(entry.unavailable, entry.loopback ? WASAPIOutput::kNoLoopbackCard : "") << entry.name;
    EXPECT_EQ(output.OpenStream("default (loopback)", 48000, 10, &CountingFill, true),
              stream_error::kInitialisation);
    EXPECT_TRUE(output.HasStream());
    {
        std::lock_guard guard(record->lock);
        EXPECT_EQ(record->opens, 0);
    }
}

// With a loopback card each loopback entry captures what its own device plays: a device of the card on the
// other device's same substream, in the entry's own form of the name. The entries of other cards stay listed
// with the reason and are not offered as inputs; capture entries open their own capture side.
TEST(WASAPIOutput, EachLoopbackEntryCapturesItsOwnDevice)
{
    auto record = std::make_shared<FakePcmRecord>();
    record->loopbackCard = {"Loopback", 2};
    record->listed = {{"default", true, true},
                      {"hw:CARD=Test,DEV=0", true, false},
                      {"hw:CARD=Loopback,DEV=0", true, true},
                      {"hw:CARD=Loopback,DEV=1", true, true},
                      {"plughw:CARD=Loopback,DEV=0,SUBDEV=3", true, false},
                      {"front:CARD=Loopback,DEV=1", true, false},
                      {"hw:CARD=Mic,DEV=0", false, true},
                      {"hw:CARD=Loopback,DEV=1,SUBDEV=3", false, true}};
    WASAPIOutput output(std::make_shared<FakePcmDevices>(record));
    struct Entry
    {
        const char* name;
        const char* heard;  // the capture PCM it records; null: cannot open
        const char* direct; // what an exclusive stream opens of it, without ALSA's plug layer
    };
    const Entry entries[] = {
        {"hw:CARD=Mic,DEV=0", "hw:CARD=Mic,DEV=0", "hw:CARD=Mic,DEV=0"},
        {"hw:CARD=Loopback,DEV=1,SUBDEV=3", "hw:CARD=Loopback,DEV=1,SUBDEV=3",
         "hw:CARD=Loopback,DEV=1,SUBDEV=3"},
        {"default (loopback)", nullptr, nullptr},
        {"hw:CARD=Test,DEV=0 (loopback)", nullptr, nullptr},
        {"hw:CARD=Loopback,DEV=0 (loopback)", "hw:CARD=Loopback,DEV=1", "hw:CARD=Loopback,DEV=1"},
        {"hw:CARD=Loopback,DEV=1 (loopback)", "hw:CARD=Loopback,DEV=0", "hw:CARD=Loopback,DEV=0"},
        {"plughw:CARD=Loopback,DEV=0,SUBDEV=3 (loopback)", "plughw:CARD=Loopback,DEV=1,SUBDEV=3",
         "hw:CARD=Loopback,DEV=1,SUBDEV=3"},
        {"front:CARD=Loopback,DEV=1 (loopback)", "plughw:CARD=Loopback,DEV=0", "hw:CARD=Loopback,DEV=0"},
    };
    ASSERT_EQ(output.CaptureList().size(), std::size(entries));
    std::vector<std::string> offered;
    for (int32_t i = 0; i < output.GetInputDeviceCount(); ++i)
        offered.emplace_back(output.GetInputDeviceName(i));
    std::vector<std::string> openable;
    for (size_t i = 0; i < std::size(entries); ++i)
    {
        const Entry& e = entries[i];
        const WASAPIDeviceRecord& entry = output.CaptureList()[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(entry.name, e.name);
        if (e.heard == nullptr)
        {
            EXPECT_EQ(entry.unavailable, WASAPIOutput::kNotOnLoopbackCard);
            EXPECT_EQ(output.OpenStream(e.name, 48000, 10, &CountingFill, false),
                      stream_error::kInitialisation);
            output.StopStream();
            continue;
        }
        openable.emplace_back(e.name);
        EXPECT_EQ(entry.unavailable, "");
        EXPECT_EQ(entry.endpointId, e.heard);
        EXPECT_EQ(output.OpenStream(e.name, 48000, 10, &CountingFill, false), 0);
        ASSERT_TRUE(output.HasStream());
        EXPECT_TRUE(output.Stream()->IsCapture());
        output.StopStream();
        std::lock_guard guard(record->lock);
        ASSERT_FALSE(record->captureNames.empty());
        EXPECT_EQ(record->captureNames.back(), e.direct);
    }
    EXPECT_EQ(offered, openable);

    // Shared, a loopback entry goes through the plug layer as a capture entry does.
    for (const char* name : {"hw:CARD=Mic,DEV=0", "hw:CARD=Loopback,DEV=0 (loopback)"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(output.OpenStream(name, 48000, 10, &CountingFill, true), 0);
        output.StopStream();
    }
    {
        std::lock_guard guard(record->lock);
        const size_t n = record->captureNames.size();
        ASSERT_GE(n, 2u);
        EXPECT_EQ(record->captureNames[n - 2], "plughw:CARD=Mic,DEV=0");
        EXPECT_EQ(record->captureNames[n - 1], "plughw:CARD=Loopback,DEV=1");
        EXPECT_TRUE(record->openedNames.empty()); // nothing was opened for playback
    }
}

// The device's own format is in the lists before any stream opened it.
TEST(WASAPIOutput, ListsTheDevicesOwnFormat)
{
    auto record = std::make_shared<FakePcmRecord>();
    record->preferredRate = 44100;
    record->bits = {16, 24};
    WASAPIOutput output(std::make_shared<FakePcmDevices>(record));
    ASSERT_FALSE(output.RenderList().empty());
    for (const auto* list : {&output.RenderList(), &output.CaptureList()})
        for (const WASAPIDeviceRecord& entry : *list)
        {
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(entry.sampleRate, 44100u);
            EXPECT_EQ(entry.channels, 2u);
            EXPECT_EQ(entry.bitsPerSample, 24u);
        }
    {
        std::lock_guard guard(record->lock);
        EXPECT_EQ(record->opens, 0); // probed, not held
    }

    // And on ALSA itself, for the plug layer's "default".
    AlsaTestConfig alsa;
    WASAPIOutput system(std::make_shared<vq::alsa::AlsaPcmDevices>());
    ASSERT_GE(system.GetRenderDeviceCount(), 1);
    const WASAPIDeviceRecord& first = system.RenderList()[0];
    EXPECT_EQ(first.name, "default");
    EXPECT_GT(first.sampleRate, 0u);
    EXPECT_EQ(first.channels, 2u);
    EXPECT_NE(first.bitsPerSample, 0u);
}

namespace
{
// What a capture stream delivered, byte for byte.
struct CaptureLog
{
    std::mutex lock;
    std::vector<uint8_t> bytes;
    std::atomic<size_t> size{0};
    int channels = 0, bits = 0;
};

void CollectCapture(void* context, const uint8_t* interleaved, int frames, int channels, int bits, int)
{
    auto* log = static_cast<CaptureLog*>(context);
    std::lock_guard guard(log->lock);
    log->channels = channels;
    log->bits = bits;
    log->bytes.insert(log->bytes.end(), interleaved,
                      interleaved + static_cast<size_t>(frames) * channels * bits / 8);
    log->size = log->bytes.size();
}

void AppendLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A PCM wave file of interleaved stereo samples of the given width.
std::string WaveFile(const std::vector<int32_t>& samples, int bits)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * static_cast<uint32_t>(bits / 8);
    std::string out = "RIFF";
    AppendLittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    AppendLittleEndian(out, 16, 4);
    AppendLittleEndian(out, 1, 2); // PCM
    AppendLittleEndian(out, 2, 2);
    AppendLittleEndian(out, 48000, 4);
    AppendLittleEndian(out, 48000u * 2 * static_cast<uint32_t>(bits / 8), 4);
    AppendLittleEndian(out, static_cast<uint32_t>(2 * bits / 8), 2);
    AppendLittleEndian(out, static_cast<uint32_t>(bits), 2);
    out += "data";
    AppendLittleEndian(out, dataBytes, 4);
    for (const int32_t sample : samples)
        AppendLittleEndian(out, static_cast<uint32_t>(sample), bits / 8);
    return out;
}
} // namespace

// A capture stream delivers what the device recorded bit for bit, in each width: a file PCM reads a wave
// file's frames (as Python's wave module reads them back) for its capture side.
TEST(WASAPIOutput, CaptureDeliversTheRecordedFramesBitExact)
{
    for (const int bits : {16, 24, 32})
        for (const bool shared : {true, false})
        {
            SCOPED_TRACE(bits);
            SCOPED_TRACE(shared ? "shared" : "exclusive");
            AlsaTestConfig alsa;
            // Extremes, both signs, and a running pattern that shows a lost, doubled or shifted frame.
            const int64_t full = (int64_t{1} << (bits - 1)) - 1;
            std::vector<int32_t> samples = {static_cast<int32_t>(full), static_cast<int32_t>(-full - 1), 0,
                                            -1};
            for (int32_t i = 0; i < 9000; ++i)
                samples.push_back(static_cast<int32_t>((int64_t{i} * 7919 * (bits == 16 ? 1 : 257)) % full) *
                                  (i % 2 == 0 ? 1 : -1));
            const std::string wave = alsa.Path("input.wav");
            WriteTextFile(wave, WaveFile(samples, bits));
            ASSERT_EQ(test_support::RunProgram(
                          {"/usr/bin/python3", "-c",
                           "import sys, wave\n"
                           "w = wave.open(sys.argv[1], 'rb')\n"
                           "assert w.getnchannels() == 2 and w.getsampwidth() == int(sys.argv[3])\n"
                           "open(sys.argv[2], 'wb').write(w.readframes(w.getnframes()))\n",
                           wave, alsa.CapturePath(), std::to_string(bits / 8)}),
                      0);
            const std::string expected = ReadTextFile(alsa.CapturePath());
            ASSERT_EQ(expected.size(), samples.size() * static_cast<size_t>(bits / 8));

            CaptureLog log;
            {
                WASAPIOutput output(std::make_shared<vq::alsa::AlsaPcmDevices>());
                output.SetCaptureCallback({&CollectCapture, &log});
                ASSERT_EQ(output.OpenCaptureStream("vqcapture", {48000, 2, static_cast<uint32_t>(bits)}, 10,
                                                   shared),
                          0);
                EXPECT_TRUE(output.Stream()->IsCapture());
                ASSERT_TRUE(WaitUntil([&] { return log.size.load() >= expected.size(); }));
                output.StopStream();
            }
            std::lock_guard guard(log.lock);
            EXPECT_EQ(log.channels, 2);
            EXPECT_EQ(log.bits, bits);
            ASSERT_GE(log.bytes.size(), expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), log.bytes.begin(),
                                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
                << "the captured frames differ from the file's";
        }
    // A format the capture side does not take, and a name ALSA does not know.
    AlsaTestConfig alsa;
    WASAPIOutput output(std::make_shared<vq::alsa::AlsaPcmDevices>());
    EXPECT_EQ(output.OpenCaptureStream("vqcapture", {48000, 2, 20}, 10, true), stream_error::kInitialisation);
    EXPECT_EQ(output.OpenCaptureStream("vqnothing", {48000, 2, 16}, 10, true), -1);
    EXPECT_FALSE(output.HasStream());
}

// A recording from a device that never makes its reader wait (the null device, a file device) runs at the
// device's rate, as one from a sound card does: over half a second it delivers about half a second of
// frames, not as many as the thread could read.
TEST(WASAPIOutput, ACaptureFromADeviceThatNeverWaitsRunsAtItsRate)
{
    for (const char* name : {"null", "vqcapture"})
        for (const bool shared : {true, false})
        {
            SCOPED_TRACE(name);
            SCOPED_TRACE(shared ? "shared" : "exclusive");
            AlsaTestConfig alsa;
            WriteTextFile(alsa.CapturePath(), std::string(48000 * 4 * 3, '\x11'));
            CaptureLog log;
            const auto start = std::chrono::steady_clock::now();
            {
                WASAPIOutput output(std::make_shared<vq::alsa::AlsaPcmDevices>());
                output.SetCaptureCallback({&CollectCapture, &log});
                ASSERT_EQ(output.OpenCaptureStream(name, {48000, 2, 16}, 10, shared), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                output.StopStream();
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::lock_guard guard(log.lock);
            const auto frames = static_cast<int64_t>(log.bytes.size() / 4);
            EXPECT_GT(frames, static_cast<int64_t>(0.3 * 48000)) << "it records";
            EXPECT_LT(frames, static_cast<int64_t>(48000 * seconds) + 9600) << "in " << seconds << " s";
        }
}

TEST(WASAPIOutput, SharedAndExclusiveOpenTheDeviceTheirWay)
{
    auto record = std::make_shared<FakePcmRecord>();
    WASAPIOutput output(std::make_shared<FakePcmDevices>(record));
    ASSERT_EQ(output.OpenStream("hw:CARD=Test,DEV=0", 44100, 0, &CountingFill, true), 0);
    ASSERT_EQ(output.OpenStream("hw:CARD=Test,DEV=0", 44100, 0, &CountingFill, false), 0);
    std::lock_guard guard(record->lock);
    ASSERT_EQ(record->openedNames.size(), 2u);
    EXPECT_EQ(record->openedNames[0], "plughw:CARD=Test,DEV=0");
    EXPECT_EQ(record->accesses[0], vq::alsa::PcmAccess::Converted);
    EXPECT_EQ(record->openedNames[1], "hw:CARD=Test,DEV=0");
    EXPECT_EQ(record->accesses[1], vq::alsa::PcmAccess::Direct);
    // No buffer asked for: the default period of 10 ms, at the stream's rate.
    EXPECT_EQ(record->requests[0].periodFrames, 441);
    EXPECT_FALSE(record->requests[0].exactPeriod);
    EXPECT_EQ(record->requests[1].periodFrames, 441);
    EXPECT_TRUE(record->requests[1].exactPeriod);
}

// A shared stream whose wake finds more than one period free (a late wake: here every wake finds the whole
// buffer free) fills a period at a time: the engine's render thread keeps its block size and its place in the
// song, where one fill of the whole free part would change the block size on every late wake.
TEST(WASAPIOutput, ASharedStreamFillsOnePeriodAtATimeAfterALateWake)
{
    auto record = std::make_shared<FakePcmRecord>();
    gFills.Clear();
    int32_t period = 0;
    {
        WASAPIOutput output(std::make_shared<FakePcmDevices>(record));
        ASSERT_EQ(output.OpenStream("hw:CARD=Test,DEV=0", 48000, 0, &CountingFill, true), 0);
        ASSERT_TRUE(WaitUntil([] { return gFills.calls.load() > 8; }));
        const int32_t buffer = output.GetStreamBufferFrames();
        output.StopStream();
        std::lock_guard guard(record->lock);
        ASSERT_FALSE(record->requests.empty());
        period = record->requests.front().periodFrames;
        EXPECT_GT(buffer, period) << "the shared buffer holds more than one period";
    }
    std::lock_guard guard(gFills.lock);
    ASSERT_GT(period, 0);
    for (const int32_t size : gFills.sizes)
        EXPECT_EQ(size, period);
}

// Exclusive periods: the requested frames on a grid of 32, never below the device's minimum; a period the
// device refuses is tried on a grid of 128, then at the minimum, before the stream gives up.
TEST(WASAPIOutput, ExclusivePeriodRetries)
{
    struct Case
    {
        int32_t frames;   // asked for, at 48000 Hz
        int32_t minimum;  // the device's minimum period
        int32_t multiple; // the device takes periods that are multiples of this
        std::vector<int32_t> tried;
        int32_t code;
        int32_t bufferFrames;
    };
    const Case cases[] = {
        {100, 64, 32, {96}, 0, 96},        // on the grid of 32
        {100, 160, 32, {160}, 0, 160},     // the minimum is longer
        {100, 64, 64, {96, 0, 64}, 0, 64}, // 96 refused, 0 (100 on the grid of 128) refused, the minimum
        {100, 96, 128, {96, 0, 96}, stream_error::kNotAligned, 0},
        {480, 64, 128, {480, 384}, 0, 384}, // 480 refused, 384 on the grid of 128 taken
        {0, 64, 32, {64}, 0, 64},           // nothing asked for: the minimum period
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        SCOPED_TRACE(c.minimum);
        SCOPED_TRACE(c.multiple);
        auto record = std::make_shared<FakePcmRecord>();
        record->minimumPeriodFrames = c.minimum;
        record->periodMultiple = c.multiple;
        FakePcmDevices devices(record);
        WASAPIDeviceRecord device;
        device.id = 1;
        device.name = device.endpointId = "default";
        WASAPIStream stream(device, false, devices, &CountingFill);
        ASSERT_EQ(stream.SetFormat({48000, 2, 16}), 0);
        stream.SetBufferFrames(c.frames);
        stream.Start();
        EXPECT_EQ(stream.GetErrorCode(), c.code);
        EXPECT_EQ(stream.GetBufferFrames(), c.bufferFrames);
        EXPECT_EQ(stream.IsRunning(), c.code == 0);
        std::vector<int32_t> tried;
        {
            std::lock_guard guard(record->lock);
            for (const vq::alsa::PcmRequest& request : record->requests)
                tried.push_back(request.periodFrames);
        }
        EXPECT_EQ(tried, c.tried);
    }
}

TEST(WASAPIOutput, FormatsComeFromTheDevice)
{
    auto record = std::make_shared<FakePcmRecord>();
    record->rates = {44100, 48000};
    record->bits = {16, 24};
    WASAPIOutput output(std::make_shared<FakePcmDevices>(record));
    // A rate of 0 leaves the stream without a format: it cannot be set up.
    EXPECT_EQ(output.OpenStream("default", 0, 10, &CountingFill, true), stream_error::kInitialisation);
    EXPECT_EQ(output.GetStreamBufferFrames(), 0);
    EXPECT_EQ(output.GetStreamSampleRate(), 0);
    const WASAPIStream& stream = *output.Stream();
    ASSERT_EQ(stream.GetSupportedFormatCount(), 4); // stereo only, two rates, two widths
    EXPECT_EQ(stream.GetSupportedFormat(0), (WASAPIFormat{44100, 2, 16}));
    EXPECT_EQ(stream.GetSupportedFormat(3), (WASAPIFormat{48000, 2, 24}));
    EXPECT_EQ(stream.GetSupportedFormat(4), WASAPIFormat{});
    // A rate the device lacks: no format either.
    EXPECT_EQ(output.OpenStream("default", 96000, 10, &CountingFill, true), stream_error::kInitialisation);
    EXPECT_EQ(output.OpenStream("default", 48000, 10, &CountingFill, true), 0);
    EXPECT_EQ(output.GetStreamSampleRate(), 48000);
}

// The file PCM records every byte: a buffer of silence, then exactly the fills, in pieces of at most 8192
// frames, in both modes.
TEST(WASAPIOutput, RecordsExactlyTheFillsOnAFilePcm)
{
    struct Case
    {
        bool shared;
        int32_t milliseconds;
    };
    const Case cases[] = {{true, 10}, {false, 10}, {false, 200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shared ? "shared" : "exclusive");
        SCOPED_TRACE(c.milliseconds);
        AlsaTestConfig alsa;
        gFills.Clear();
        int32_t bufferFrames = 0;
        {
            WASAPIOutput output(std::make_shared<vq::alsa::AlsaPcmDevices>());
            // Not offered, but ALSA knows the name.
            for (int32_t i = 0; i < output.GetRenderDeviceCount(); ++i)
                EXPECT_STRNE(output.GetRenderDeviceName(i), "vqrecord");
            ASSERT_EQ(output.OpenStream("vqrecord", 48000, c.milliseconds, &CountingFill, c.shared), 0);
            bufferFrames = output.GetStreamBufferFrames();
            if (!c.shared)
            {
                EXPECT_EQ(bufferFrames, 48 * c.milliseconds / 32 * 32);
            }
            ASSERT_TRUE(WaitUntil([] { return gFills.calls.load() > 12; }));
            output.StopStream();
        }
        std::vector<int16_t> expected(static_cast<size_t>(bufferFrames) * 2, 0);
        {
            std::lock_guard guard(gFills.lock);
            expected.insert(expected.end(), gFills.samples.begin(), gFills.samples.end());
            for (const int32_t size : gFills.sizes)
                EXPECT_LE(size, WASAPIStream::kMaxFillFrames);
        }
        const std::vector<int16_t> recorded = alsa.Recorded();
        EXPECT_EQ(recorded.size(), expected.size());
        EXPECT_TRUE(recorded == expected) << "the device did not get the silence and then the fills";
    }
}

// A device that goes away: the stream says so once, lets the device go and opens it again on its own
// thread, as often as the reopen interval allows, until the device is back; then it plays on. Playback in
// both modes and capture go the same way.
TEST(WASAPIOutput, ALostDeviceIsOpenedAgainWhenItReturns)
{
    struct Case
    {
        const char* name;
        bool shared;
    };
    const Case cases[] = {{"default", false}, {"default", true}, {"hw:CARD=Mic,DEV=0", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.shared);
        vq::os::ScopedAlertCapture alerts;
        auto record = std::make_shared<FakePcmRecord>();
        record->writesBeforeLoss = 5; // the prefill and four wakes
        record->failOpensAfterLoss = 3;
        WASAPIOutput output(std::make_shared<FakePcmDevices>(record));
        output.SetReopenInterval(0);
        ASSERT_EQ(output.OpenStream(c.name, 48000, 10, &CountingFill, c.shared), 0);
        const WASAPIStream& stream = *output.Stream();
        ASSERT_TRUE(WaitUntil([&] { return stream.Reopens() == 1; }));
        EXPECT_EQ(stream.ReopenAttempts(), 4); // three while the device was still away
        EXPECT_FALSE(stream.IsDeviceLost());
        EXPECT_TRUE(stream.IsRunning());
        EXPECT_EQ(output.GetStreamErrorCode(), stream_error::kNone);
        int32_t writes = 0;
        {
            std::lock_guard guard(record->lock);
            writes = record->writes;
            EXPECT_EQ(record->opens + static_cast<int32_t>(record->captureNames.size()), 2);
        }
        // It plays (or records) again.
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                std::lock_guard guard(record->lock);
                return record->writes > writes + 3;
            }));
        ASSERT_EQ(alerts.Alerts().size(), 1u);
        EXPECT_EQ(alerts.Alerts()[0].caption, c.shared ? "ALSA Shared Error" : "ALSA Exclusive Error");
        EXPECT_EQ(alerts.Alerts()[0].text, "ALSA device initialization failed.\n");
        output.StopStream();
        EXPECT_FALSE(output.HasStream());
    }
}

// Closing a stream whose device is away ends the wait before the next attempt at once; a device that stops
// answering for the whole time-out ends the thread without a reopen.
TEST(WASAPIOutput, ClosingALostStreamDoesNotWaitForTheNextAttempt)
{
    vq::os::ScopedAlertCapture alerts;
    auto record = std::make_shared<FakePcmRecord>();
    record->writesBeforeLoss = 5;
    WASAPIOutput output(std::make_shared<FakePcmDevices>(record));
    output.SetReopenInterval(24 * 3600 * 1000);
    ASSERT_EQ(output.OpenStream("default", 48000, 10, &CountingFill, false), 0);
    ASSERT_TRUE(WaitUntil([&] { return output.Stream()->IsDeviceLost(); }));
    EXPECT_EQ(output.GetStreamErrorCode(), stream_error::kInitialisation);
    output.StopStream(); // would wait a day if the wait were not cut short
    EXPECT_FALSE(output.HasStream());

    record->waitTimesOut = true;
    ASSERT_EQ(output.OpenStream("default", 48000, 10, &CountingFill, true), 0);
    EXPECT_TRUE(WaitUntil([&] { return !output.Stream()->IsRunning(); }));
    EXPECT_FALSE(output.Stream()->IsDeviceLost());
    EXPECT_EQ(output.Stream()->ReopenAttempts(), 0);
}

// On ALSA itself: a file PCM whose file refuses what it is given (/dev/full) loses the stream; once the
// definition names a file that takes it, the stream opens the device again and plays into it: the silence it
// starts from, then the fills without a gap.
TEST(WASAPIOutput, AnAlsaDeviceThatComesBackPlaysAgain)
{
    const auto definition = [](const std::string& file)
    { return "pcm.vqlose { type file slave.pcm \"null\" file \"" + file + "\" format \"raw\" }\n"; };
    for (const bool shared : {false, true})
    {
        SCOPED_TRACE(shared ? "shared" : "exclusive");
        vq::os::ScopedAlertCapture alerts;
        AlsaTestConfig alsa(definition("/dev/full"));
        const std::string back = alsa.Path("back.raw");
        gFills.Clear();
        {
            WASAPIOutput output(std::make_shared<vq::alsa::AlsaPcmDevices>());
            output.SetReopenInterval(1);
            output.OpenStream("vqlose", 48000, 10, &CountingFill, shared);
            ASSERT_TRUE(output.HasStream());
            const WASAPIStream& stream = *output.Stream();
            ASSERT_TRUE(WaitUntil([&] { return stream.IsDeviceLost(); }));
            alsa.Redefine(definition(back));
            ASSERT_TRUE(WaitUntil([&] { return ReadTextFile(back).size() > 48000u * 4 / 10; }));
            EXPECT_GE(stream.Reopens(), 1);
            EXPECT_TRUE(stream.IsRunning());
            output.StopStream();
        }
        ASSERT_FALSE(alerts.Alerts().empty());
        EXPECT_EQ(alerts.Alerts().size(), 1u); // told once, however often the device failed again
        EXPECT_EQ(alerts.Alerts()[0].text, "ALSA device initialization failed.\n");
        const std::vector<int16_t> played = AlsaTestConfig::Samples(back);
        size_t first = 0;
        while (first < played.size() && played[first] == 0)
            ++first;
        ASSERT_LT(first + 2, played.size());
        EXPECT_EQ(first % 2, 0u) << "the silence is whole frames";
        for (size_t i = first + 1; i < played.size(); ++i)
            ASSERT_EQ(played[i], played[i - 1] == 32000 ? 1 : played[i - 1] + 1) << "a gap at sample " << i;
    }
}

// "ALSA Shared" and "ALSA Exclusive" through the device side: the engine's audio reaches the recording PCM.
TEST(WASAPIOutput, PlaysTheEngineThroughSetDevice)
{
    for (const char* api : {"ALSA Shared", "ALSA Exclusive"})
    {
        SCOPED_TRACE(api);
        AlsaTestConfig alsa;
        {
            AudioRenderer renderer;
            AudioBackends backends;
            backends.stream = std::make_unique<WASAPIOutput>(std::make_shared<vq::alsa::AlsaPcmDevices>());
            AudioDeviceEngine::Options options;
            options.sleep = [](int32_t) {};
            auto devices =
                std::make_unique<AudioDeviceEngine>(renderer, std::move(backends), std::move(options));
            AudioDeviceEngine* engine = devices.get();
            renderer.AttachDevices(std::move(devices));
            renderer.AttachASIO(nullptr);
            std::atomic<int> blocks{0};
            engine->SetBlockSource(
                [&blocks](int64_t, int32_t frames, float* stereo)
                {
                    for (int32_t i = 0; i < frames; ++i)
                    {
                        stereo[2 * i] = 0.5f;
                        stereo[2 * i + 1] = -0.25f;
                    }
                    blocks.fetch_add(1);
                });
            PString opened;
            ASSERT_EQ(renderer.SetDevice(api, "vqrecord", 48000, 10, 0, true, &opened), 0);
            PString hostAPI;
            PString device;
            renderer.GetCurrentDevice(&hostAPI, &device);
            EXPECT_STREQ(hostAPI.String(), api);
            EXPECT_STREQ(device.String(), "vqrecord");
            EXPECT_EQ(engine->SampleRate(), 48000);
            EXPECT_GT(engine->BlockFrames(), 0);
            // The recording PCM takes frames as fast as they come, so on a busy machine a whole second can
            // pass as silence before the render thread first runs. Once a second block is asked for, the
            // first is in the ring, and the device reads in order: a few blocks on, it has been played.
            // The file grows as fast as the disk takes it: a render thread that never runs fails the test
            // before the file takes a hundred megabytes.
            constexpr int64_t kMostFrames = 25'000'000;
            WaitUntil([&] { return blocks.load() >= 2 || engine->OutputPosition() > kMostFrames; }, 20000);
            ASSERT_GE(blocks.load(), 2)
                << "nothing was rendered while the device played " << engine->OutputPosition() << " frames";
            const int64_t until =
                std::max<int64_t>(48000, engine->OutputPosition() + 8 * engine->BlockFrames());
            ASSERT_TRUE(WaitUntil([&] { return engine->OutputPosition() > until; }))
                << "the device played " << engine->OutputPosition() << " frames; underruns "
                << engine->UnderrunCount();
            renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);
        }
        const std::vector<int16_t> recorded = alsa.Recorded();
        ASSERT_GT(recorded.size(), 2u * 48000);
        size_t sounding = 0;
        for (size_t i = 0; i + 1 < recorded.size(); i += 2)
        {
            if (recorded[i] == 0 && recorded[i + 1] == 0) continue;
            ++sounding;
            ASSERT_EQ(recorded[i], 16383) << "frame " << i / 2;
            ASSERT_EQ(recorded[i + 1], -8191) << "frame " << i / 2;
        }
        EXPECT_GT(sounding, 0u);
    }
}

// PCM names typed in by the user, of every shape, on ALSA itself: none opens, none crashes or hangs, none
// leaves a file behind, and each back-end stays usable for a good name afterwards.
TEST(WASAPIOutput, HostileTypedPcmNamesFailCleanly)
{
    vq::os::ScopedAlertCapture alerts;
    AlsaTestConfig alsa;
    const std::string folder = alsa.Path("a-folder");
    std::filesystem::create_directories(folder);
    std::string controls = "vq";
    for (char c = 1; c < 32; ++c)
        controls.push_back(c);
    const std::vector<std::string> names = {
        "",
        std::string(4096, 'x'),
        controls,
        "file:" + folder,
        "file:'" + folder + "'",
        "file:/nonexistent-folder/out.raw",
        "hw:99,99",
        "plughw:CARD=Nothing",
        "default:CARD=\\\"",
        "{",
        "vqrecord}",
        std::string("vq\0record", 9),
    };
    for (const std::string& name : names)
    {
        SCOPED_TRACE(testing::PrintToString(name.substr(0, 64)));
        for (const bool shared : {true, false})
        {
            WASAPIOutput output(std::make_shared<vq::alsa::AlsaPcmDevices>());
            const int32_t result = output.OpenStream(name.c_str(), 48000, 10, &CountingFill, shared);
            EXPECT_NE(result, 0);
            if (output.HasStream())
            {
                EXPECT_FALSE(output.Stream()->IsRunning());
            }
            EXPECT_NE(output.OpenCaptureStream(name.c_str(), {48000, 2, 16}, 10, shared), 0);
            output.StopStream();
            EXPECT_EQ(output.OpenStream("vqrecord", 48000, 10, &CountingFill, shared), 0) << "still usable";
        }
        // The blocking writer takes an empty name for its first device, as the settings store "no choice".
        CSoundOut blocking(16, std::make_shared<vq::alsa::AlsaPcmDevices>());
        const int32_t opened = blocking.OpenDevice(name.c_str(), 48000, 20, &CountingFill, 3);
        if (name.empty())
        {
            EXPECT_EQ(opened, 0);
            EXPECT_STREQ(blocking.GetOpenDeviceName(), "default");
        }
        else
        {
            EXPECT_LT(opened, 0);
            EXPECT_FALSE(blocking.IsOpen());
        }
        blocking.Close();
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing was written into the folder";
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder"));
}
