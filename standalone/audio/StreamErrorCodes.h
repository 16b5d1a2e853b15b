#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

// The error codes of a stream (the "ALSA Shared" and "ALSA Exclusive" host APIs), as the device side turns
// them into its messages, and the one table that says which ALSA error at which step becomes which code.
namespace stream_error
{
constexpr int32_t kNone = 0;
constexpr int32_t kInitialisation = -1;
constexpr int32_t kExclusiveNotAllowed = -10;
constexpr int32_t kDeviceInUse = -11;
constexpr int32_t kNotAligned = -12;
constexpr int32_t kBufferError = -13;
constexpr int32_t kBufferTooLarge = -14;
constexpr int32_t kBufferSizeError = -15;
} // namespace stream_error

// What a failing event-driven stream tells the user: the caption names the mode the user chose, as the host
// API menu lists it.
inline constexpr const char* kStreamInitialisationText = "ALSA device initialization failed.\n";
constexpr const char* StreamAlertCaption(bool shared)
{
    return shared ? "ALSA Shared Error" : "ALSA Exclusive Error";
}

// Where in the start of a stream an ALSA call failed.
enum class StreamStage
{
    Open,      // snd_pcm_open of the device
    Configure, // the hardware and software parameters
    Prefill,   // the buffer of silence written before the render thread runs
};

struct StreamErrorRow
{
    StreamStage stage;
    int32_t alsaError;  // a negative errno as ALSA answers
    bool exclusiveOnly; // the row holds for an exclusive stream only
    int32_t code;       // stream_error; kNone: the error is let pass and the stream runs
};

inline constexpr StreamErrorRow kStreamErrorTable[] = {
    {StreamStage::Open, -EBUSY, false, stream_error::kDeviceInUse},
    {StreamStage::Open, -EPERM, true, stream_error::kExclusiveNotAllowed},
    {StreamStage::Open, -EACCES, true, stream_error::kExclusiveNotAllowed},
    {StreamStage::Configure, -EBUSY, false, stream_error::kDeviceInUse},
    // An exclusive period the device does not take, after the retries with other sizes.
    {StreamStage::Configure, -EINVAL, true, stream_error::kNotAligned},
    {StreamStage::Prefill, -EIO, false, stream_error::kBufferError},
    // The device had no room for the whole buffer.
    {StreamStage::Prefill, -EAGAIN, false, stream_error::kBufferTooLarge},
    {StreamStage::Prefill, -EBADFD, false, stream_error::kBufferSizeError},
    // Passing troubles the render thread copes with.
    {StreamStage::Prefill, -ENODEV, false, stream_error::kNone},
    {StreamStage::Prefill, -EPIPE, false, stream_error::kNone},
    {StreamStage::Prefill, -ESTRPIPE, false, stream_error::kNone},
    {StreamStage::Prefill, -EINTR, false, stream_error::kNone},
};

// The code of an ALSA result at a stage: kNone for success, the table's code, else kInitialisation.
constexpr int32_t StreamErrorFor(StreamStage stage, int32_t alsaError, bool exclusive)
{
    if (alsaError >= 0) return stream_error::kNone;
    for (const StreamErrorRow& row : kStreamErrorTable)
        if (row.stage == stage && row.alsaError == alsaError && (exclusive || !row.exclusiveOnly))
            return row.code;
    return stream_error::kInitialisation;
}

// The PCM a stream opens for a listed device name. Shared streams go through ALSA's plug layer, so a
// hardware name becomes its "plughw:" form; exclusive streams talk to the hardware as it is, so a "plughw:"
// name loses its plug. Other names ("default", a user's own PCMs) stay as they are.
inline std::string StreamPcmName(std::string_view name, bool shared)
{
    if (shared && name.substr(0, 3) == "hw:") return "plug" + std::string(name);
    if (!shared && name.substr(0, 7) == "plughw:") return std::string(name.substr(4));
    return std::string(name);
}
