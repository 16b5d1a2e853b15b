#pragma once

#include "platform/audio/PcmOutput.h"

#include <cstdint>
#include <functional>
#include <memory>

// What the device side of the AudioRenderer needs of its back-ends. The back-ends and the renderer meet
// only through the two device callbacks: the callback driver (JACK, through the numbered operations of its
// dispatcher) calls one of the ASIODeviceCallback shape with float channel buffers, the stream back-ends
// (ALSA blocking writes, ALSA PCM) call one of the StreamFillCallback shape with interleaved 16-bit stereo.

// outputs[0] and outputs[1]: the left and right buffers of frames floats; inputs[0], when inputCount is above
// 0, the block of the chosen input that came with them.
using ASIODeviceCallbackFunction = void (*)(float** inputs, float** outputs, int inputCount, int outputCount,
                                            int frames);
// Within a device callback of the callback driver, on its thread: when the driver says the buffer being
// filled began (the monotonic clock, µs), -1 when it did not say. The dispatcher sets it for each callback.
int64_t ASIOBufferStartMicros();
// The same buffer's first frame on the driver's own count of the device's frames, -1 when it did not say.
int64_t ASIOBufferStartFrame();
// A buffer of frames interleaved 16-bit stereo frames to fill, and when its first frame will be heard (the
// monotonic clock, µs), -1 when the device cannot say.
using StreamFillCallbackFunction = void (*)(int16_t* interleavedStereo, int frames, int64_t bufferMicros);

// Frames of captured interleaved PCM as the device gave it: channels × bits / 8 bytes a frame, little-endian
// (24 bits packed in three bytes), and how many frames the device still held for the next read when these
// were taken (a reader held up finds the time it lost there). Called on the stream's thread.
using StreamCaptureCallbackFunction = void (*)(void* context, const uint8_t* interleaved, int frames,
                                               int channels, int bits, int waiting);
struct StreamCapture
{
    StreamCaptureCallbackFunction callback = nullptr;
    void* context = nullptr;
};

// The callback driver's dispatcher: operation, value, pointer → result (asio_operation).
using ASIODispatchFunction = std::function<int64_t(int32_t operation, int64_t value, void* pointer)>;

// The dispatcher's operations. Where an operation takes two numbers, the second travels in the pointer
// (an integer cast to a pointer): the query of 9 and the output mask of 15. Operation 0 takes the device
// callback as its value.
namespace asio_operation
{
constexpr int32_t kInitialise = 0;
constexpr int32_t kOpenDriver = 1;
constexpr int32_t kCloseDriver = 2;
constexpr int32_t kStart = 3;
constexpr int32_t kStop = 4;
constexpr int32_t kReleaseDriverList = 5;
constexpr int32_t kControlPanel = 6;
constexpr int32_t kDriverCount = 7;
constexpr int32_t kDriverName = 8;  // index / char buffer of at least kDriverNameBytes
constexpr int32_t kBufferSize = 9;  // size (0: query) / query: 0 current, 1 minimum, 2 maximum, 3 granularity
constexpr int32_t kSampleRate = 10; // rate (0: query) / float* that receives the rate
constexpr int32_t kChannelCounts = 13;     // int32_t* inputs (in the value) / int32_t* outputs
constexpr int32_t kOutputChannelName = 14; // channel / char buffer of at least kChannelNameBytes
constexpr int32_t kChannelMasks = 15;
constexpr int32_t kInputChannelName = 16; // as kOutputChannelName
constexpr int32_t kForgetFormat = 17;     // current buffer size and sample rate back to 0

constexpr int32_t kDriverNameBytes = 260;
constexpr int32_t kChannelNameBytes = 32;
} // namespace asio_operation

// ALSA blocking writes, as the renderer drives them (the waveOut back-end).
class BlockingOutputBackend
{
public:
    virtual ~BlockingOutputBackend() = default;
    virtual int32_t GetDeviceCount() = 0;
    // The text lives until the next call.
    virtual const char* GetDeviceName(int32_t index) = 0;
    // 0, or negative when nothing was opened. Rate 0 or less: the device's own.
    virtual int32_t OpenDevice(const char* name, int32_t sampleRate, int32_t milliseconds,
                               StreamFillCallbackFunction fill, int32_t bufferCount) = 0;
    // The name of the device it holds (empty when none).
    virtual const char* GetOpenDeviceName() = 0;
    virtual int32_t GetOpenedRate() = 0;
    virtual int32_t GetFramesPerBuffer() = 0;
    virtual void Reset() = 0;
    virtual void Close() = 0;
    // The next OpenDevice configures the device but neither fills nor writes a buffer: its first block
    // waits for StartDevice (the device's rate and block size are known in between). For that open only.
    virtual void HoldNextStart() {}
    // Starts a device opened held: 0, or negative when it could not start (nothing is open then).
    virtual int32_t StartDevice() { return 0; }
};

// ALSA PCM, event-driven, shared or exclusive (the WASAPI back-end).
class StreamOutputBackend
{
public:
    virtual ~StreamOutputBackend() = default;
    virtual int32_t GetRenderDeviceCount() = 0;
    // Null outside the list; the text lives until the next call.
    virtual const char* GetRenderDeviceName(int32_t index) = 0;
    // The stream's error code, or -1 when the name was not found (no stream).
    virtual int32_t OpenStream(const char* name, int32_t sampleRate, int32_t milliseconds,
                               StreamFillCallbackFunction fill, bool shared) = 0;
    virtual bool HasStream() = 0;
    virtual int32_t GetStreamErrorCode() = 0;
    virtual int32_t GetStreamSampleRate() = 0;
    virtual int32_t GetStreamBufferFrames() = 0;
    virtual void StopStream() = 0;
    // How often the stream's device ran dry and played silence since it opened, and for how many frames.
    virtual vq::alsa::PcmUnderruns GetStreamUnderruns() { return {}; }
    // The next OpenStream configures the stream but holds its thread before its first block, until
    // StartHeldStream. For that open only.
    virtual void HoldNextStart() {}
    virtual void StartHeldStream() {}

    // The capture side, beside whatever plays: the devices an input can open, and one input stream at a
    // time that hands what it records to capture on a thread of its own. The name lives until the next call.
    virtual int32_t GetInputDeviceCount() { return 0; }
    virtual const char* GetInputDeviceName(int32_t index)
    {
        (void)index;
        return nullptr;
    }
    // 0, or negative when the input did not open (none is open then).
    virtual int32_t OpenInput(const char* name, int32_t sampleRate, int32_t milliseconds,
                              StreamCapture capture)
    {
        (void)name;
        (void)sampleRate;
        (void)milliseconds;
        (void)capture;
        return -1;
    }
    virtual void CloseInput() {}
};

// The back-ends of one AudioDeviceEngine; any may be missing (that host API then has no devices).
struct AudioBackends
{
    ASIODispatchFunction asio;
    std::unique_ptr<BlockingOutputBackend> blocking;
    std::unique_ptr<StreamOutputBackend> stream;
};
