#pragma once

#include <cstdint>

class PString;

// The device side of the output interface: host APIs and their devices, the open device and the audio path
// to it. The engine floor declares it so that the editor speaks to one AudioRenderer in both builds; the
// standalone implements it (back-ends, ring buffer, render thread) and attaches it to the AudioRenderer. The
// plug-in has none: its host owns the device.
//
// Host APIs and devices are named by index in the listing calls and by name in SetDevice. The device code
// says what is open: -1 nothing yet, -2 audio disabled, -3 … -6 one host API's device (device_code).
class AudioOutputDevices
{
public:
    virtual ~AudioOutputDevices() = default;

    // Initialises the callback-driven back-end with its notification target; the number of its drivers.
    virtual int32_t AttachASIO(void* notificationWindow) = 0;

    virtual int32_t GetHostAPICount() = 0;
    // Null for an index outside the list.
    virtual const char* GetHostAPIName(int32_t index) = 0;
    virtual int32_t GetDeviceCount(int32_t hostAPIIndex) = 0;
    // Null for an unknown index. The text lives until the next call.
    virtual const char* GetDeviceName(int32_t hostAPIIndex, int32_t deviceIndex) = 0;
    virtual bool IsDeviceAvailable(int32_t hostAPIIndex, int32_t deviceIndex) = 0;

    // Opens deviceName of hostAPI ("None" or "Audio Disabled" turn audio off): 0, or -1 when nothing was
    // opened. resultName (may be null) receives the name of the device chosen where the API reports one.
    virtual int32_t SetDevice(const char* hostAPI, const char* deviceName, int32_t sampleRate,
                              int32_t bufferMilliseconds, int32_t channelPair, bool start,
                              PString* resultName) = 0;
    virtual void ReopenASIO(int32_t sampleRate, int32_t bufferMilliseconds) = 0;
    virtual int32_t Start() = 0;
    virtual void Stop() = 0;
    virtual void CloseDevice() = 0;
    virtual void GetCurrentDevice(PString* hostAPI, PString* device) = 0;
    virtual int32_t OpenASIOControlPanel() = 0;

    virtual int32_t DeviceCode() const = 0;
    virtual int32_t SampleRate() const = 0;
    virtual int32_t BlockFrames() const = 0;
    // While suspended the device hears silence and the render thread is not woken (rendering to a file).
    virtual void SetSuspended(bool suspended) = 0;
    virtual bool IsSuspended() const = 0;
};

// What the device code of the output says is open.
namespace device_code
{
constexpr int32_t kDefault = -1;
constexpr int32_t kDisabled = -2;
constexpr int32_t kJack = -3;          // callback driver (JACK)
constexpr int32_t kAlsa = -4;          // ALSA blocking writes
constexpr int32_t kAlsaShared = -5;    // ALSA PCM, event-driven, shared
constexpr int32_t kAlsaExclusive = -6; // ALSA PCM, event-driven, exclusive (hw:)
} // namespace device_code
