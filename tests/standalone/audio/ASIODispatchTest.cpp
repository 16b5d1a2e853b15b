// The callback driver's dispatcher on a fake driver: its operations, the opening with the driver's answers,
// the channel selection, the conversions of every sample type around the device callback (driven from a
// thread of the test's, as a driver's own thread would), and the driver's requests.
#include "FakeAsioDriver.h"

#include "platform/os/PlatformAlert.h"
#include "standalone/audio/ASIODispatch.h"
#include "standalone/audio/ASIOSampleConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <thread>

namespace
{

void* AsPointer(int64_t value)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

int64_t ReadSigned(const uint8_t* bytes, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    const int shift = 64 - 8 * width;
    return static_cast<int64_t>(value << shift) >> shift;
}

void WriteSigned(uint8_t* bytes, int64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

std::vector<std::string> AlertTexts(const vq::os::ScopedAlertCapture& capture)
{
    std::vector<std::string> texts;
    for (const auto& alert : capture.Alerts())
        texts.push_back(alert.caption + ": " + alert.text);
    return texts;
}

// What the device callback saw, and what it plays: the pattern on the left, its negation on the right.
struct DeviceCallbackLog
{
    ASIODispatch* dispatch = nullptr;
    std::vector<int64_t> positions;
    std::vector<std::array<float, 3>> firstInputs;
    int inputCount = -1;
    int outputCount = -1;
    int frames = 0;
};
DeviceCallbackLog* gDeviceLog = nullptr;
constexpr std::array<float, 6> kPattern = {1.0f, -1.0f, 0.5f, -0.5f, 0.0f, 0.25f};

void LoggingDeviceCallback(float** inputs, float** outputs, int inputCount, int outputCount, int frames)
{
    DeviceCallbackLog& log = *gDeviceLog;
    log.positions.push_back(log.dispatch->SamplePosition());
    log.inputCount = inputCount;
    log.outputCount = outputCount;
    log.frames = frames;
    if (inputCount > 0) log.firstInputs.push_back({inputs[0][0], inputs[0][1], inputs[0][2]});
    for (int channel = 0; channel < outputCount; ++channel)
        for (int i = 0; i < frames; ++i)
            outputs[channel][i] =
                kPattern[static_cast<size_t>(i) % kPattern.size()] * (channel == 0 ? 1.0f : -1.0f);
}

// A dispatcher on one fake driver (or two, by name), set up as the engine leaves it before opening.
struct DispatchRig
{
    FakeAsioSetup setup;
    std::vector<std::string> names = {"Fake Driver", "Second Driver"};
    ASIODispatch dispatch{[this] { return std::make_unique<FakeAsioDriverList>(setup, names); }};
    DeviceCallbackLog log;

    DispatchRig()
    {
        log.dispatch = &dispatch;
        gDeviceLog = &log;
        dispatch.Dispatch(asio_operation::kInitialise, reinterpret_cast<intptr_t>(&LoggingDeviceCallback),
                          nullptr);
    }
    ~DispatchRig()
    {
        dispatch.Dispatch(asio_operation::kCloseDriver, 0, nullptr);
        gDeviceLog = nullptr;
    }

    int64_t Open(uint64_t inputMask = 0, uint64_t outputMask = 3)
    {
        dispatch.Dispatch(asio_operation::kChannelMasks, static_cast<int64_t>(inputMask),
                          AsPointer(static_cast<int64_t>(outputMask)));
        return dispatch.Dispatch(asio_operation::kOpenDriver, 0, nullptr);
    }

    // Buffer switches on a thread of their own, halves alternating from 0, as the driver's thread makes them.
    void Switch(int count)
    {
        AsioLikeCallbacks* callbacks = setup.callbacks;
        ASSERT_NE(callbacks, nullptr);
        std::thread driverThread(
            [callbacks, count]
            {
                for (int i = 0; i < count; ++i)
                    callbacks->BufferSwitch(i % 2, true);
            });
        driverThread.join();
    }
};

} // namespace

TEST(ASIOSampleConversion, FloatToEachIntegerTypeTruncatesTowardZero)
{
    struct Case
    {
        int32_t type;
        int width;
        std::array<int64_t, 6> expected; // kPattern converted
    };
    const Case cases[] = {
        {asio_sample_type::kInt16LSB, 2, {32767, -32767, 16383, -16383, 0, 8191}},
        {asio_sample_type::kInt24LSB, 3, {8388607, -8388607, 4194303, -4194303, 0, 2097151}},
        {asio_sample_type::kInt32LSB, 4, {2147483647, -2147483647, 1073741823, -1073741823, 0, 536870911}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        std::vector<uint8_t> bytes(kPattern.size() * static_cast<size_t>(c.width), 0xAB);
        FloatToASIO(c.type, kPattern.data(), bytes.data(), static_cast<int32_t>(kPattern.size()));
        for (size_t i = 0; i < kPattern.size(); ++i)
            EXPECT_EQ(ReadSigned(bytes.data() + i * static_cast<size_t>(c.width), c.width), c.expected[i])
                << i;
    }
    // Float is copied as it is; beyond full scale (which the device callback never hands on) the integer
    // types stay at full scale instead of wrapping.
    std::array<float, 2> loud = {1.5f, -3.0f};
    std::array<uint8_t, 4> int16Bytes{};
    FloatToASIO(asio_sample_type::kInt16LSB, loud.data(), int16Bytes.data(), 2);
    EXPECT_EQ(ReadSigned(int16Bytes.data(), 2), 32767);
    EXPECT_EQ(ReadSigned(int16Bytes.data() + 2, 2), -32767);
    float copied[2] = {};
    FloatToASIO(asio_sample_type::kFloat32LSB, loud.data(), copied, 2);
    EXPECT_EQ(copied[0], 1.5f);
    EXPECT_EQ(copied[1], -3.0f);
}

TEST(ASIOSampleConversion, TypesWithoutAConversionGetSilenceOfTheirWidthOrAreLeftAlone)
{
    struct Case
    {
        int32_t type;
        size_t zeroedBytes; // per sample; 0: untouched
    };
    const Case cases[] = {
        {0, 2}, {1, 3},  {2, 4}, {3, 4}, {8, 4},  {11, 4}, {24, 4}, {27, 4},
        {4, 8}, {20, 8}, {5, 0}, {7, 0}, {12, 0}, {21, 0}, {28, 0}, {99, 0},
    };
    const float samples[3] = {0.5f, -0.5f, 1.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        std::vector<uint8_t> bytes(3 * 8 + 4, 0xAB);
        FloatToASIO(c.type, samples, bytes.data(), 3);
        for (size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], i < 3 * c.zeroedBytes ? 0 : 0xAB) << "byte " << i;
    }
}

TEST(ASIOSampleConversion, EachIntegerTypeToFloatScalesByItsFullRange)
{
    struct Case
    {
        int32_t type;
        int width;
        std::array<int64_t, 3> samples;
        std::array<float, 3> expected;
    };
    const Case cases[] = {
        {asio_sample_type::kInt16LSB, 2, {32767, -32768, 16384}, {32767.0f / 32768.0f, -1.0f, 0.5f}},
        {asio_sample_type::kInt24LSB,
         3,
         {8388607, -8388608, -4194304},
         {8388607.0f / 8388608.0f, -1.0f, -0.5f}},
        {asio_sample_type::kInt32LSB, 4, {INT32_MAX, INT32_MIN, 1 << 30}, {1.0f, -1.0f, 0.5f}},
        {asio_sample_type::kInt32MSB, 4, {INT32_MAX, INT32_MIN, 1 << 30}, {0.0f, 0.0f, 0.0f}},
        {asio_sample_type::kInt16MSB, 2, {32767, -32768, 16384}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        std::vector<uint8_t> bytes(3 * static_cast<size_t>(c.width));
        for (size_t i = 0; i < 3; ++i)
            WriteSigned(bytes.data() + i * static_cast<size_t>(c.width), c.samples[i], c.width);
        float floats[3] = {9.0f, 9.0f, 9.0f};
        ASIOToFloat(c.type, bytes.data(), floats, 3);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(floats[i], c.expected[i]) << i;
    }
}

// Every sample type through the whole road: the driver's input half to float, the device callback, float to
// the driver's output half, on the driver's thread.
TEST(ASIODispatch, EverySampleTypeCrossesTheBufferSwitch)
{
    struct Case
    {
        int32_t type;
        int width;
        std::array<int64_t, 3> input; // the input half's first samples
        std::array<float, 3> heard;   // what the device callback gets
        std::array<int64_t, 6> left;  // kPattern as the output half holds it
    };
    const float floatInput[3] = {0.75f, -0.25f, 1.0f};
    int32_t floatBits[3];
    std::memcpy(floatBits, floatInput, sizeof(floatBits));
    const Case cases[] = {
        {asio_sample_type::kInt16LSB,
         2,
         {16384, -32768, 0},
         {0.5f, -1.0f, 0.0f},
         {32767, -32767, 16383, -16383, 0, 8191}},
        {asio_sample_type::kInt24LSB,
         3,
         {4194304, -8388608, 0},
         {0.5f, -1.0f, 0.0f},
         {8388607, -8388607, 4194303, -4194303, 0, 2097151}},
        {asio_sample_type::kInt32LSB,
         4,
         {1 << 30, INT32_MIN, 0},
         {0.5f, -1.0f, 0.0f},
         {2147483647, -2147483647, 1073741823, -1073741823, 0, 536870911}},
        {asio_sample_type::kFloat32LSB,
         4,
         {floatBits[0], floatBits[1], floatBits[2]},
         {0.75f, -0.25f, 1.0f},
         {}},
        {asio_sample_type::kInt32MSB, 4, {1 << 30, INT32_MIN, 5}, {0.0f, 0.0f, 0.0f}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        DispatchRig rig;
        rig.setup.sampleType = c.type;
        ASSERT_EQ(rig.Open(1, 3), 0);
        ASSERT_EQ(rig.setup.created.size(), 3u);
        EXPECT_TRUE(rig.setup.created[0].isInput);
        for (int half = 0; half < 2; ++half)
            for (size_t i = 0; i < 3; ++i)
                WriteSigned(rig.setup.Half(0, half) + i * static_cast<size_t>(c.width), c.input[i], c.width);
        rig.dispatch.Dispatch(asio_operation::kStart, 0, nullptr);
        const int32_t readyBefore = rig.setup.outputReadyCalls; // the open asked once whether it is wanted
        rig.Switch(3);

        ASSERT_EQ(rig.log.positions, (std::vector<int64_t>{0, 256, 512})); // the first switch reports 0
        EXPECT_EQ(rig.log.inputCount, 1);
        EXPECT_EQ(rig.log.outputCount, 2);
        EXPECT_EQ(rig.log.frames, 256);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(rig.log.firstInputs.back()[i], c.heard[i]) << i;
        EXPECT_EQ(rig.setup.outputReadyCalls - readyBefore, 3); // told whether or not the driver wants it
        for (int half = 0; half < 2; ++half)
        {
            const uint8_t* left = rig.setup.Half(1, half);
            const uint8_t* right = rig.setup.Half(2, half);
            for (size_t i = 0; i < kPattern.size(); ++i)
            {
                const size_t at = i * static_cast<size_t>(c.width);
                if (c.type == asio_sample_type::kFloat32LSB)
                {
                    float l = 0.0f, r = 0.0f;
                    std::memcpy(&l, left + at, 4);
                    std::memcpy(&r, right + at, 4);
                    EXPECT_EQ(l, kPattern[i]);
                    EXPECT_EQ(r, -kPattern[i]);
                }
                else
                {
                    EXPECT_EQ(ReadSigned(left + at, c.width), c.left[i])
                        << "half " << half << " sample " << i;
                    EXPECT_EQ(ReadSigned(right + at, c.width), -c.left[i])
                        << "half " << half << " sample " << i;
                }
            }
        }
    }
}

TEST(ASIODispatch, NothingIsForwardedOutsideStartAndStop)
{
    DispatchRig rig;
    ASSERT_EQ(rig.Open(), 0);
    rig.Switch(2);
    EXPECT_TRUE(rig.log.positions.empty());
    // The driver's halves stay as they were.
    EXPECT_EQ(rig.setup.Half(0, 0)[0], 0xAB);
    EXPECT_EQ(rig.setup.Half(1, 1)[0], 0xAB);

    rig.dispatch.Dispatch(asio_operation::kStart, 0, nullptr);
    rig.Switch(2);
    rig.dispatch.Dispatch(asio_operation::kStop, 0, nullptr);
    rig.Switch(2);
    EXPECT_EQ(rig.log.positions, (std::vector<int64_t>{0, 256}));
    // A restart begins at 0 again.
    rig.dispatch.Dispatch(asio_operation::kStart, 0, nullptr);
    rig.Switch(1);
    EXPECT_EQ(rig.log.positions.back(), 0);
}

TEST(ASIODispatch, OpeningFollowsTheDriversAnswers)
{
    struct Case
    {
        const char* name;
        void (*prepare)(FakeAsioSetup&);
        int64_t result;
        int32_t inputChannels, outputChannels, bufferFrames;
        std::vector<std::string> alerts;
        bool buffersCreated;
    };
    const Case cases[] = {
        {"plain", [](FakeAsioSetup&) {}, 0, 2, 2, 256, {}, true},
        {"preferred size 0 plays 512", [](FakeAsioSetup& s) { s.preferred = 0; }, 0, 2, 2, 512, {}, true},
        {"40 channels are treated as 32",
         [](FakeAsioSetup& s)
         {
             s.inputs = 40;
             s.outputs = 40;
         },
         0,
         32,
         32,
         256,
         {},
         true},
        {"getChannels fails",
         [](FakeAsioSetup& s) { s.channelsResult = asio_result::kHardwareMalfunction; },
         0,
         0,
         0,
         480,
         {"ASIO Error: getChannels failed"},
         true},
        {"getBufferSize fails keeps the size set before",
         [](FakeAsioSetup& s) { s.bufferSizeResult = asio_result::kNotPresent; },
         0,
         2,
         2,
         480,
         {"ASIO Error: getBufferSize failed"},
         true},
        {"a size asked before the open that the driver allows is kept",
         [](FakeAsioSetup& s) { s.granularity = 32; },
         0,
         2,
         2,
         480,
         {},
         true},
        {"a size the driver refuses gives way to its own, saying so",
         [](FakeAsioSetup& s)
         {
             s.granularity = 32;
             s.refuseOtherSizes = true;
         },
         0,
         2,
         2,
         256,
         {"ASIO Error: The driver refused a buffer of 480 samples and keeps its own of 256 samples"},
         true},
        {"createBuffers fails, the open answers the start",
         [](FakeAsioSetup& s) { s.createResult = asio_result::kInvalidMode; },
         0,
         2,
         2,
         256,
         {"ASIO Error: Failed to create buffers"},
         false},
        {"a channel query fails",
         [](FakeAsioSetup& s) { s.failChannelInfoOf = 1; },
         0,
         2,
         2,
         256,
         {"ASIO Error: Failed to create buffers"},
         false},
        {"the start's answer is the open's",
         [](FakeAsioSetup& s) { s.startResult = asio_result::kHardwareMalfunction; },
         asio_result::kHardwareMalfunction,
         2,
         2,
         256,
         {},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vq::os::ScopedAlertCapture capture;
        DispatchRig rig;
        c.prepare(rig.setup);
        rig.dispatch.Dispatch(asio_operation::kBufferSize, 480, nullptr);
        EXPECT_EQ(rig.Open(), c.result);
        EXPECT_EQ(rig.dispatch.InputChannels(), c.inputChannels);
        EXPECT_EQ(rig.dispatch.OutputChannels(), c.outputChannels);
        EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kBufferSize, 0, AsPointer(0)), c.bufferFrames);
        EXPECT_EQ(AlertTexts(capture), c.alerts);
        EXPECT_TRUE(rig.dispatch.IsOpened());
        EXPECT_TRUE(rig.dispatch.IsInitialised());
        EXPECT_EQ(rig.dispatch.Info().name, "Fake Driver");
        EXPECT_EQ(rig.dispatch.Info().asioVersion, 2);
        EXPECT_EQ(rig.dispatch.Info().driverVersion, 3);
        // Buffers are asked for whatever the channel and size queries answered; the driver still starts.
        EXPECT_NE(std::find(rig.setup.calls.begin(), rig.setup.calls.end(), "create"), rig.setup.calls.end());
        EXPECT_EQ(rig.setup.calls.back(), "start");
        if (c.buffersCreated)
        {
            EXPECT_EQ(rig.setup.createdFrames, c.bufferFrames);
        }
    }
}

TEST(ASIODispatch, ADriverThatCannotBeLoadedOrInitialisedLeavesNothingOpen)
{
    for (const bool loadFails : {true, false})
    {
        SCOPED_TRACE(loadFails ? "load" : "init");
        vq::os::ScopedAlertCapture capture;
        DispatchRig rig;
        rig.setup.loadFails = loadFails;
        rig.setup.initOK = false;
        EXPECT_EQ(rig.Open(), -1);
        EXPECT_FALSE(rig.dispatch.IsOpened());
        EXPECT_FALSE(rig.dispatch.IsInitialised());
        EXPECT_EQ(rig.setup.drivers, 0);
        EXPECT_EQ(std::find(rig.setup.calls.begin(), rig.setup.calls.end(), "start"), rig.setup.calls.end());
        EXPECT_TRUE(capture.Alerts().empty());
        // Closing what never opened, twice, is harmless.
        EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kCloseDriver, 0, nullptr), 0);
        EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kCloseDriver, 0, nullptr), 0);
    }
    // An open one index outside the list fails the same way.
    DispatchRig rig;
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kOpenDriver, 2, nullptr), -1);
}

TEST(ASIODispatch, ASelectionBeyondTheLastStereoPairBecomesThatPair)
{
    struct Case
    {
        int32_t inputs, outputs;
        uint64_t inputMask, outputMask;
        uint64_t keptOutputMask;
        std::vector<int32_t> outputChannels; // the buffers made, in order; empty with failed
        bool created;
    };
    const Case cases[] = {
        {2, 2, 0, 0xC, 0x3, {0, 1}, true}, // pair 1 on a stereo device
        {2, 2, 0, 0x3, 0x3, {0, 1}, true},
        {2, 4, 0, 0xC, 0xC, {2, 3}, true}, // a real second pair
        {2, 4, 0, 0x30, 0xC, {2, 3}, true},
        {2, 3, 0, 0xC, 0x3, {0, 1}, true},                                // an odd last channel is not a pair
        {2, 40, 0, uint64_t{3} << 62, uint64_t{3} << 30, {30, 31}, true}, // 40 outputs, 32 used
        {2, 1, 0, 0x3, 0x3, {0}, true},                                   // a mono device plays one channel
        {2, 2, 0x4, 0x3, 0x3, {}, false},                                 // an input beyond the device
        {2, 4, 0, 0x1C, 0xC, {}, false}, // three channels asked, two possible
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.outputs << " outputs, mask " << std::hex << c.outputMask);
        vq::os::ScopedAlertCapture capture;
        DispatchRig rig;
        rig.setup.inputs = c.inputs;
        rig.setup.outputs = c.outputs;
        EXPECT_EQ(rig.Open(c.inputMask, c.outputMask), 0);
        EXPECT_EQ(rig.dispatch.OutputMask(), c.keptOutputMask);
        std::vector<int32_t> channels;
        for (const AsioBufferInfo& info : rig.dispatch.BufferInfos())
            if (!info.isInput) channels.push_back(info.channel);
        if (c.created)
        {
            EXPECT_EQ(channels, c.outputChannels);
            EXPECT_EQ(rig.setup.created.size(), c.outputChannels.size());
            EXPECT_TRUE(capture.Alerts().empty());
        }
        else
        {
            EXPECT_TRUE(rig.setup.created.empty());
            EXPECT_EQ(AlertTexts(capture), std::vector<std::string>{"ASIO Error: Failed to create buffers"});
        }
    }
}

TEST(ASIODispatch, OperationsAnswerAsTheEngineReadsThem)
{
    vq::os::ScopedAlertCapture capture;
    DispatchRig rig;
    char text[asio_operation::kDriverNameBytes] = "untouched";

    // Without a driver.
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kDriverCount, 0, nullptr), 2);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kDriverName, 1, text), 0);
    EXPECT_STREQ(text, "Second Driver");
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kDriverName, 2, text), -1);
    EXPECT_STREQ(text, "Out Of Range");
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kDriverName, -1, text), -1);
    int32_t inputs = 9, outputs = 9;
    EXPECT_EQ(
        rig.dispatch.Dispatch(asio_operation::kChannelCounts, reinterpret_cast<intptr_t>(&inputs), &outputs),
        -1);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kOutputChannelName, 0, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kControlPanel, 0, nullptr), 0);
    EXPECT_EQ(AlertTexts(capture), std::vector<std::string>{"ASIO Control Panel: Driver is not active"});
    EXPECT_EQ(rig.dispatch.Dispatch(11, 5, nullptr), 0);
    EXPECT_EQ(rig.dispatch.Dispatch(12, 5, nullptr), 0);
    float rate = 0.0f;
    rig.dispatch.Dispatch(asio_operation::kSampleRate, 44100, nullptr);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kSampleRate, 0, &rate), 0);
    EXPECT_EQ(rate, 44100.0f);

    // With one: the driver's sizes, rate and channels.
    rig.setup.rateIsFixed = true;
    ASSERT_EQ(rig.Open(), 0);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kBufferSize, 0, AsPointer(1)), 64);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kBufferSize, 0, AsPointer(2)), 2048);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kBufferSize, 0, AsPointer(3)), 64);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kBufferSize, 0, AsPointer(4)), 0);
    // A rate the driver refuses reads back as the driver's own.
    rig.dispatch.Dispatch(asio_operation::kSampleRate, 96000, nullptr);
    rig.dispatch.Dispatch(asio_operation::kSampleRate, 0, &rate);
    EXPECT_EQ(rate, 48000.0f);
    EXPECT_EQ(
        rig.dispatch.Dispatch(asio_operation::kChannelCounts, reinterpret_cast<intptr_t>(&inputs), &outputs),
        0);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kOutputChannelName, 1, text), 0);
    EXPECT_STREQ(text, "Out 2");
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kInputChannelName, 0, text), 0);
    EXPECT_STREQ(text, "In 1");
    rig.setup.failChannelInfoOf = 1;
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kInputChannelName, 1, text), 0);
    EXPECT_STREQ(text, "In 1"); // a failing query leaves the text
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kControlPanel, 0, nullptr), 7);

    rig.dispatch.Dispatch(asio_operation::kForgetFormat, 0, nullptr);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kBufferSize, 0, AsPointer(0)), 0);
    rig.dispatch.Dispatch(asio_operation::kSampleRate, 0, &rate);
    EXPECT_EQ(rate, 0.0f);

    // Closing stops, disposes and unloads, once.
    rig.dispatch.Dispatch(asio_operation::kCloseDriver, 0, nullptr);
    rig.dispatch.Dispatch(asio_operation::kCloseDriver, 0, nullptr);
    EXPECT_EQ(std::count(rig.setup.calls.begin(), rig.setup.calls.end(), "stop"), 1);
    EXPECT_EQ(std::count(rig.setup.calls.begin(), rig.setup.calls.end(), "dispose"), 1);
    EXPECT_EQ(rig.setup.drivers, 0);
    EXPECT_EQ(rig.dispatch.DriverIndex(), -1);
    // Releasing the list leaves no drivers to name.
    rig.dispatch.Dispatch(asio_operation::kReleaseDriverList, 0, nullptr);
    EXPECT_EQ(rig.dispatch.Dispatch(asio_operation::kDriverCount, 0, nullptr), 0);
}

TEST(ASIODispatch, TheDriversRequestsAreAnsweredAndPosted)
{
    struct Case
    {
        int32_t selector;
        int64_t value;
        int64_t answer;
        uint32_t posted; // 0: none
    };
    const Case cases[] = {
        {asio_selector::kSelectorSupported, 1, 0, 0},
        {asio_selector::kSelectorSupported, 2, 1, 0},
        {asio_selector::kSelectorSupported, 7, 1, 0},
        {asio_selector::kSelectorSupported, 8, 0, 0},
        {asio_selector::kEngineVersion, 0, 2, 0},
        {asio_selector::kResetRequest, 0, 1, 2011},
        {asio_selector::kBufferSizeChange, 0, 1, 2012},
        {asio_selector::kResyncRequest, 0, 1, 0},
        {asio_selector::kLatenciesChanged, 0, 1, 0},
        {asio_selector::kSupportsTimeInfo, 0, 1, 0},
        {8, 0, 0, 0},
        {0, 0, 0, 0},
    };
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    FakeAsioSetup setup;
    ASIODispatch dispatch(
        [&] { return std::make_unique<FakeAsioDriverList>(setup, std::vector<std::string>{"Fake"}); });
    dispatch.Dispatch(asio_operation::kInitialise, 0, looper);
    std::vector<uint32_t> expected;
    for (const Case& c : cases)
    {
        EXPECT_EQ(dispatch.Message(c.selector, c.value), c.answer) << c.selector << "/" << c.value;
        if (c.posted != 0) expected.push_back(c.posted);
    }
    EXPECT_TRUE(dispatch.IsResetRequested());
    dispatch.SampleRateChanged(44100.0);
    expected.push_back(2013);
    ASSERT_TRUE(record.WaitFor(2013, std::chrono::seconds(5)));
    EXPECT_EQ(record.Codes(), expected);
    looper->Quit();
}

TEST(ASIODispatch, ALostDeviceIsReportedWhenItsReopenFails)
{
    vq::os::ScopedAlertCapture capture;
    DispatchRig rig;
    ASSERT_EQ(rig.Open(), 0);
    EXPECT_FALSE(rig.dispatch.IsDeviceLost());
    rig.setup.lost = true;
    EXPECT_TRUE(rig.dispatch.IsDeviceLost());
    // The engine's reopen: stop, close, release, initialise, open.
    rig.dispatch.Dispatch(asio_operation::kStop, 0, nullptr);
    rig.dispatch.Dispatch(asio_operation::kCloseDriver, 0, nullptr);
    rig.dispatch.Dispatch(asio_operation::kReleaseDriverList, 0, nullptr);
    rig.names.clear();
    rig.dispatch.Dispatch(asio_operation::kInitialise, reinterpret_cast<intptr_t>(&LoggingDeviceCallback),
                          nullptr);
    EXPECT_EQ(rig.Open(), -1);
    EXPECT_TRUE(rig.dispatch.IsDeviceLost());
    EXPECT_EQ(AlertTexts(capture),
              std::vector<std::string>{"Audio Error: Error when setting audio device:\nFake Driver\n"});

    // Back again: the next open succeeds and the loss is over.
    rig.setup.lost = false;
    rig.names = {"Fake Driver"};
    rig.dispatch.Dispatch(asio_operation::kReleaseDriverList, 0, nullptr);
    rig.dispatch.Dispatch(asio_operation::kInitialise, reinterpret_cast<intptr_t>(&LoggingDeviceCallback),
                          nullptr);
    EXPECT_EQ(rig.Open(), 0);
    EXPECT_FALSE(rig.dispatch.IsDeviceLost());
    EXPECT_EQ(capture.Alerts().size(), 1u);
}
