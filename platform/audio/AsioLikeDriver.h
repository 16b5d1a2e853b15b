#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What the standalone's callback dispatcher expects of a callback audio driver: a list of installed drivers
// to load one from, and the driver itself with its channels, buffer sizes, sample rate, double buffers and a
// buffer-switch callback on the driver's own thread. JACK sits under it on Linux (JackAsioDriver).

// How a driver stores the samples of one channel. Only the codes are fixed; the dispatcher converts the
// little-endian integer and float types and writes silence of the right width into the others.
namespace asio_sample_type
{
constexpr int32_t kInt16MSB = 0;
constexpr int32_t kInt24MSB = 1;
constexpr int32_t kInt32MSB = 2;
constexpr int32_t kFloat32MSB = 3;
constexpr int32_t kFloat64MSB = 4;
constexpr int32_t kInt32MSB16 = 8; // 8 to 11: 32-bit containers with 16 to 24 significant bits
constexpr int32_t kInt32MSB24 = 11;
constexpr int32_t kInt16LSB = 16;
constexpr int32_t kInt24LSB = 17;
constexpr int32_t kInt32LSB = 18;
constexpr int32_t kFloat32LSB = 19;
constexpr int32_t kFloat64LSB = 20;
constexpr int32_t kInt32LSB16 = 24; // 24 to 27, as 8 to 11 little-endian
constexpr int32_t kInt32LSB24 = 27;
} // namespace asio_sample_type

// Answers of the driver calls: 0 is success, anything negative a failure.
namespace asio_result
{
constexpr int32_t kOK = 0;
constexpr int32_t kNotPresent = -1000;
constexpr int32_t kHardwareMalfunction = -999;
constexpr int32_t kInvalidParameter = -998;
constexpr int32_t kInvalidMode = -997;
constexpr int32_t kNoMemory = -994;
} // namespace asio_result

// The driver's requests to its host (AsioLikeCallbacks::Message).
namespace asio_selector
{
constexpr int32_t kSelectorSupported = 1;
constexpr int32_t kEngineVersion = 2;
constexpr int32_t kResetRequest = 3;
constexpr int32_t kBufferSizeChange = 4;
constexpr int32_t kResyncRequest = 5;
constexpr int32_t kLatenciesChanged = 6;
constexpr int32_t kSupportsTimeInfo = 7;
} // namespace asio_selector

// One channel's double buffer: the host fills (or reads) buffers[half] in the buffer switch of that half.
struct AsioBufferInfo
{
    bool isInput = false;
    int32_t channel = 0;
    void* buffers[2] = {nullptr, nullptr};
};

struct AsioChannelInfo
{
    int32_t channel = 0;
    bool isInput = false;
    bool isActive = false;
    int32_t group = 0;
    int32_t type = asio_sample_type::kFloat32LSB;
    char name[32] = {};
};

// The time information of one buffer switch.
struct AsioTimeInfo
{
    static constexpr uint32_t kSystemTimeValid = 1;
    static constexpr uint32_t kSamplePositionValid = 2;

    int64_t samplePosition = 0;
    int64_t systemTime = 0; // nanoseconds
    double sampleRate = 0.0;
    uint32_t flags = 0;
};

// The host side of the driver: called on the driver's thread (BufferSwitch, BufferSwitchTimeInfo) or on any
// thread of the driver's (SampleRateChanged, Message).
class AsioLikeCallbacks
{
public:
    virtual ~AsioLikeCallbacks() = default;
    virtual void BufferSwitch(int32_t half, bool directProcess) = 0;
    virtual void SampleRateChanged(double rate) = 0;
    virtual int64_t Message(int32_t selector, int64_t value) = 0;
    virtual void BufferSwitchTimeInfo(AsioTimeInfo* time, int32_t half, bool directProcess) = 0;
};

class AsioLikeDriver
{
public:
    virtual ~AsioLikeDriver() = default;

    // Connects to the device; false when it cannot be used. systemReference is the host's notification
    // target, which the driver may ignore.
    virtual bool Init(void* systemReference) = 0;
    virtual std::string DriverName() const = 0;
    virtual int32_t DriverVersion() const = 0;
    // The text of the last failure, for the driver info.
    virtual std::string ErrorMessage() const = 0;

    virtual int32_t Start() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t GetChannels(int32_t* inputs, int32_t* outputs) = 0;
    virtual int32_t GetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                  int32_t* granularity) = 0;
    virtual int32_t GetSampleRate(double* rate) = 0;
    virtual int32_t SetSampleRate(double rate) = 0;
    // info->channel and info->isInput say which channel; the rest is filled in.
    virtual int32_t GetChannelInfo(AsioChannelInfo* info) = 0;
    // Creates a double buffer of frames samples for each description (filling in its buffers) and installs
    // the callbacks, which must outlive the buffers.
    virtual int32_t CreateBuffers(AsioBufferInfo* infos, int32_t count, int32_t frames,
                                  AsioLikeCallbacks* callbacks) = 0;
    virtual int32_t DisposeBuffers() = 0;
    virtual int32_t ControlPanel() = 0;
    // kOK when the driver wants to hear that the output half is ready.
    virtual int32_t OutputReady() = 0;
    // The device's frame and time (ns, the monotonic clock) at the start of the current buffer; a position
    // below 0 when the driver does not count the device's frames.
    virtual int32_t GetSamplePosition(int64_t* position, int64_t* systemTime) = 0;
    // The device went away under the driver (a server that died, a card unplugged): every call fails
    // from then on, and only closing it is left.
    virtual bool IsLost() const { return false; }
};

// The installed drivers; a driver is loaded from the list by index and closed through it.
class AsioLikeDriverList
{
public:
    virtual ~AsioLikeDriverList() = default;
    virtual int32_t Count() = 0;
    virtual std::string Name(int32_t index) = 0;
    // Null when the index names no driver or the driver cannot be made.
    virtual std::unique_ptr<AsioLikeDriver> Load(int32_t index) = 0;
};
