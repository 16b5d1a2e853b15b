#pragma once

#include <cstdint>

// Sample encodings as the audio-file classes report them (2 is not used).
namespace sound_encoding
{
constexpr uint32_t kUnknown = 0;
constexpr uint32_t kPCM = 1;
constexpr uint32_t kFloat = 3;
constexpr uint32_t kMuLaw = 4;
constexpr uint32_t kALaw = 5;
constexpr uint32_t kADPCM = 6;
} // namespace sound_encoding

// The kinds of SoundFile.
namespace sound_file_kind
{
constexpr int32_t kWAV = 3;
constexpr int32_t kAIFF = 4;
} // namespace sound_file_kind

// Open modes and the errors of the audio-file classes.
namespace sound_file_mode
{
constexpr int32_t kRead = 0;
constexpr int32_t kCreate = 1;
constexpr int32_t kUpdate = 2;
} // namespace sound_file_mode

namespace sound_file_error
{
constexpr int32_t kOk = 0;
constexpr int32_t kCannotOpen = -1;
constexpr int32_t kNoContainer = -2;
constexpr int32_t kUnsupported = -3;
// Opened for updating, a file whose chunks do not account for its bytes (cut short, a chunk past its
// container, bytes left over, no format or sample chunk): it still reads as far as it goes, but rewriting it
// would drop or misplace what the chunk list misses, so it is left as it is.
constexpr int32_t kDamaged = -4;
constexpr int32_t kUnknownKind = -10;
} // namespace sound_file_error

struct SoundFormat
{
    uint32_t encoding = sound_encoding::kUnknown;
    int16_t channels = 0;
    int16_t bitsPerSample = 0;
    int32_t sampleRate = 0;

    // No sample format is wider than 64 bits, and a frame above 64 KiB (hundreds of channels) is a hostile
    // header: reading a few frames of it would ask for gigabytes.
    static constexpr int16_t kMaxBitsPerSample = 64;
    static constexpr int32_t kMaxBytesPerFrame = 65536;

    // channels × whole bytes per sample: the one frame-size rule of every file format here.
    int32_t BytesPerFrame() const { return int32_t{channels} * ((int32_t{bitsPerSample} + 7) / 8); }
    // Positive channels and bits within the limits above.
    bool HasUsableFrames() const
    {
        return channels > 0 && bitsPerSample > 0 && bitsPerSample <= kMaxBitsPerSample &&
               BytesPerFrame() <= kMaxBytesPerFrame;
    }
};
