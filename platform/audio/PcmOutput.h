#pragma once

#include "platform/audio/LoopbackCapture.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The little the standalone's stream back-ends need of a PCM device: interleaved 16-bit stereo written
// without blocking (or, from a capture device, interleaved PCM of the width asked for read without
// blocking), a wait for room or data that another thread can cut short, and the device's format limits.
// ALSA lies under it (AlsaPcmOutput); tests put devices of their own under it.
namespace vq::alsa
{

// How a PCM is opened. Converted: ALSA's plug layers may convert rate, channels and format (the shared
// stream, the blocking writer). Direct: the device must take the format as it is (the exclusive stream).
enum class PcmAccess
{
    Converted,
    Direct,
};

struct PcmRequest
{
    int32_t rate = 48000;
    int32_t periodFrames = 0;
    int32_t bufferFrames = 0;
    // True: the period must be periodFrames exactly (-EINVAL otherwise); false: the nearest the device has.
    bool exactPeriod = false;
    // The sample format; a playback device is always written 16-bit stereo, a capture device is read in
    // this one (16, 24 packed or 32 bits, little-endian).
    int32_t channels = 2;
    int32_t bits = 16;
};

struct PcmGranted
{
    int32_t rate = 0;
    int32_t periodFrames = 0;
    int32_t bufferFrames = 0;
};

// What a device offers before it is configured.
struct PcmLimits
{
    int32_t preferredRate = 0;       // the device's own rate nearest 48000
    int32_t minimumPeriodFrames = 0; // at the preferred rate
    int32_t channels = 0;            // the device's own channel count nearest 2
    int32_t bits = 0;                // the widest of 16, 24 and 32 bits the device takes
};

// Results of Wait.
namespace pcm_wait
{
constexpr int32_t kReady = 1;   // room to write (data to read, for a capture device)
constexpr int32_t kTimeout = 0; // nothing within the time
constexpr int32_t kWoken = 2;   // Interrupt was called
} // namespace pcm_wait

// A playback device's underruns: how many, and the frames of silence they played where the device knows
// (a device paced by the clock does; a card tells only that it ran dry, which counts no frames).
struct PcmUnderruns
{
    int32_t count = 0;
    int64_t silentFrames = 0;

    PcmUnderruns& operator+=(const PcmUnderruns& other)
    {
        count += other.count;
        silentFrames += other.silentFrames;
        return *this;
    }
};

// One open PCM, playback or capture. Errors are negative errno values as ALSA gives them (-EPIPE underrun,
// -ESTRPIPE suspended, -ENODEV gone, -EBUSY in use, -EINVAL refused). All calls but Interrupt come from one
// thread at a time.
class PcmOutput
{
public:
    virtual ~PcmOutput() = default;

    virtual PcmLimits Limits() = 0;
    // Whether the device takes PCM of that rate, channel count and sample width (16, 24 or 32 bits).
    virtual bool SupportsFormat(int32_t rate, int32_t channels, int32_t bits) = 0;
    // Sets up 16-bit interleaved stereo and prepares the device: 0 or a negative error.
    virtual int32_t Configure(const PcmRequest& request, PcmGranted* granted) = 0;
    // Frames the device has room for, or a negative error.
    virtual int64_t Available() = 0;
    // Writes up to frames frames without blocking: the frames taken, or a negative error.
    virtual int64_t Write(const int16_t* interleaved, int32_t frames) = 0;
    // A capture device: reads up to frames frames of the configured format without blocking: the frames
    // read (0 when none are there yet), or a negative error. A playback device has nothing to read.
    virtual int64_t Read(void* interleaved, int32_t frames)
    {
        (void)interleaved;
        (void)frames;
        return -EBADFD;
    }
    // Waits at most timeoutMilliseconds for room: a pcm_wait value or a negative error.
    virtual int32_t Wait(int32_t timeoutMilliseconds) = 0;
    // Ends a Wait on another thread early (safe from any thread).
    virtual void Interrupt() = 0;
    // After an underrun or a suspend: makes the device writable again; 0 or the error that remains.
    virtual int32_t Recover(int32_t error) = 0;
    // Holds or resumes playback; where the device cannot hold, drops what is queued and prepares again.
    virtual int32_t Pause(bool pause) = 0;
    // Stops at once, dropping what is queued; the device then takes writes again from a fresh start.
    virtual void Drop() = 0;
    // A playback device: how often it ran dry since it opened and played silence (its underruns), as far as
    // it tells. Safe from any thread.
    virtual PcmUnderruns Underruns() const { return {}; }
    // A playback device: when the next frame written will be heard (the monotonic clock, µs), -1 when the
    // device cannot say (nor while it has not started, or started again after an underrun). After an
    // underrun it is later than the end of what was written before by the silence the device played.
    virtual int64_t NextFrameMicros() { return -1; }
};

struct PcmDeviceName
{
    std::string name;
    bool playback = true;
    bool capture = false;
};

// The devices of the system and the way to open them.
class PcmDevices
{
public:
    virtual ~PcmDevices() = default;
    // The devices to offer the user, "default" first when the system has it.
    virtual std::vector<PcmDeviceName> List() = 0;
    // Null and a negative error in *error when the device does not open.
    virtual std::unique_ptr<PcmOutput> Open(const std::string& name, PcmAccess access, int32_t* error) = 0;
    // The same for the device's capture side.
    virtual std::unique_ptr<PcmOutput> OpenCapture(const std::string& name, PcmAccess access, int32_t* error)
    {
        (void)name;
        (void)access;
        if (error != nullptr) *error = -ENOENT;
        return nullptr;
    }
    // The device's own format without configuring it (a playback device; capture when capture is set);
    // zeros when it does not open.
    virtual PcmLimits Probe(const std::string& name, bool capture)
    {
        (void)name;
        (void)capture;
        return {};
    }
    // ALSA's loopback card (snd-aloop), the one card whose playback can be captured back; an empty id when
    // it is not loaded.
    virtual LoopbackCard FindLoopbackCard() { return {}; }
};

} // namespace vq::alsa
