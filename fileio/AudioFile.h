#pragma once

#include "framework/PString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class AudioFileReader;
struct AudioClip;

// Interleaved float frames as diagnostic text, one line a frame ("[label]: " first when firstLabel is 0 or
// more, counting up from it), each value with five decimals.
PString DumpFloatFrames(const float* values, int32_t channels, int32_t frames, int32_t firstLabel);

// Results of loading an AudioFile.
namespace audio_status
{
constexpr int32_t kOk = 0;
constexpr int32_t kFileMissing = static_cast<int32_t>(0x80006002u);
constexpr int32_t kUnsupported = -1;
// The text of a float file refused for samples that are not numbers; the transcribers refuse such audio
// with the same words.
inline constexpr const char* kNonFiniteText =
    "the audio holds samples that are not numbers (NaN or infinite)";
} // namespace audio_status

// The decoder that opened a file.
namespace audio_decoder
{
constexpr int32_t kNone = 0;
constexpr int32_t kWav = 1; // WAV and AIFF
constexpr int32_t kMp3 = 2;
constexpr int32_t kFlac = 3;
constexpr int32_t kOggVorbis = 4;
} // namespace audio_decoder

// An audio clip in memory: interleaved float samples, nominally within ±1, one or two channels once loaded
// from a file (any count for a buffer made empty). Files decode from WAV, AIFF, MP3, FLAC or Ogg Vorbis and
// may be converted to another rate on load. Empty clips serve as mix and work buffers.
//
// Not locked: one thread at a time, or shared read-only.
class AudioFile
{
public:
    // A file larger than this many sample values (frames × channels, 2 GiB as floats), before or after
    // resampling, is refused.
    static constexpr size_t kMaxSamples = size_t{1} << 29;
    // Fades last this long.
    static constexpr double kFadeSeconds = 0.04;

    // Decodes path; targetRate 0 keeps the file's rate. Status and ErrorText say how it went: a float file
    // holding a NaN or an infinity is refused (kUnsupported, audio_status::kNonFiniteText).
    AudioFile(const char* path, int32_t targetRate);
    // Decodes a file held in memory; extension (without the dot) chooses the first decoder to try as a file
    // name would.
    AudioFile(std::span<const uint8_t> bytes, const char* extension, int32_t targetRate);
    // A zero-filled buffer.
    AudioFile(size_t frames, int32_t channels, int32_t rate);
    AudioFile(const AudioFile& other);
    AudioFile& operator=(const AudioFile& other);
    ~AudioFile();

    // Zero-filled samples of the new size; status ok.
    void Reset(size_t frames, int32_t channels, int32_t rate);

    // 0.5 × sin on every channel of every frame, from phase 0.
    void MakeSine(float frequency);
    // One-pole low-pass in place. The first call fixes the coefficient: later calls keep it whatever cutoff
    // they pass, and carry the running value on.
    void LowPass(float cutoff);
    // Linear fades over the first or last 40 ms (the whole clip when it is shorter).
    void FadeIn();
    void FadeOut();
    // Decimation by 2 or 4 through a short smoothing filter; rate and frame count drop with it. A clip
    // shorter than the filter (5 or 7 frames) becomes empty.
    void HalveRate();
    void QuarterRate();
    // The frames each filter reads for output k, from frame k × 2 (k × 4) on: the overlap a clip decimated a
    // piece at a time needs between its pieces.
    static constexpr size_t kHalveRateSpan = 5;
    static constexpr size_t kQuarterRateSpan = 7;
    // Per-block peaks (blocks of rate / 128 frames) for drawing a waveform; null for a clip that failed to
    // load or has no rate to divide.
    std::unique_ptr<AudioFile> MakePeakEnvelope() const;

    // The buffer as diagnostic text: its address, frames, channels and rate, then every frame's values.
    PString Dump() const;

    std::span<float> Samples() { return fSamples; }
    std::span<const float> Samples() const { return fSamples; }
    size_t FrameCount() const { return fFrameCount; }
    int32_t Channels() const { return fChannels; }
    int32_t SampleRate() const { return fSampleRate; }
    size_t FileFrameCount() const { return fFileFrameCount; }
    int32_t FileSampleRate() const { return fFileSampleRate; }
    int32_t Status() const { return fStatus; }
    int32_t Decoder() const { return fDecoder; }
    const PString& ErrorText() const { return fErrorText; }
    bool IsLoaded() const { return fStatus == audio_status::kOk; }

private:
    struct LowPassState
    {
        float rate = 0.0f;
        float cutoff = 0.0f;
        float coefficient = 0.0f;
        float running = 0.0f;
    };
    void Load(AudioFileReader& reader, int32_t targetRate);
    void Fail(int32_t status, const char* text);
    void ConvertRate(int32_t targetRate);
    void Decimate(size_t factor, std::span<const float> taps);

    std::vector<float> fSamples;
    int32_t fFileSampleRate = 0;
    size_t fFileFrameCount = 0;
    int32_t fSampleRate = 0;
    size_t fFrameCount = 0;
    int32_t fChannels = 0;
    int32_t fStatus = audio_status::kOk;
    int32_t fDecoder = audio_decoder::kNone;
    PString fErrorText;
    std::unique_ptr<LowPassState> fLowPass;
};

// Integer PCM of a run of float samples (what a render to an audio file writes), in order: each sample × full
// scale, truncated toward zero. 16 and 24 bits clamp to their symmetric range (-32767..32767,
// -8388607..8388607); 24 bits are stored as three bytes, least significant first. 32 bits use double
// precision and hold samples beyond ±1 at ±2147483647. A sample that is not a number gives 0. out holds one
// value (three bytes for 24 bits) per sample.
void ConvertFloatTo16Bit(std::span<const float> samples, int16_t* out);
void ConvertFloatTo24Bit(std::span<const float> samples, uint8_t* out);
void ConvertFloatTo32Bit(std::span<const float> samples, int32_t* out);

// audio's samples as a clip that does not own them: valid while audio lives and keeps its size.
AudioClip AudioClipOf(const AudioFile& audio);
