#pragma once

#include "fileio/AudioFile.h"
#include "framework/PString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class AudioByteSource;

// An audio file decoded in order a block at a time, as AudioFile decodes it whole: WAV, AIFF, MP3, FLAC or
// Ogg Vorbis, the decoder the name's extension points to tried first and the others after it; the first two
// channels, at 16-bit precision, at the file's own rate. Only a block of frames is held, so that a long clip
// can be read through without being held (an Ogg Vorbis file's compressed bytes are held whole, as its
// decoder reads from memory).
//
// Not locked: one thread at a time.
class AudioFileReader
{
public:
    // Opens path; Status and ErrorText say why when it cannot be read, in AudioFile's words.
    explicit AudioFileReader(const char* path);
    // Opens a file held in memory, which must outlast the reader; extension (without the dot) chooses the
    // first decoder to try.
    AudioFileReader(std::span<const uint8_t> bytes, const char* extension);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    bool IsOpen() const { return fStatus == audio_status::kOk; }
    int32_t Status() const { return fStatus; }
    const PString& ErrorText() const { return fErrorText; }
    int32_t Decoder() const { return fDecoder; }
    // The channels given (1 or 2) and the file's rate.
    int32_t Channels() const { return fChannels; }
    int32_t SampleRate() const { return fRate; }

    // Up to frames next frames, interleaved, into out; how many, 0 at the end. A float file's NaN or
    // infinity ends the reading there (NonFinite says so): the block that holds it is not given.
    size_t ReadFrames(float* out, size_t frames);
    bool NonFinite() const { return fNonFinite; }
    // Back to the first frame; false when the file cannot be opened again (it is then at its end).
    bool Rewind();

private:
    void Open(const char* extension);
    bool OpenWith(int32_t decoder);
    void Fail(int32_t status, const char* text);
    // Decodes the next block; false at the end.
    bool NextBlock();

    std::unique_ptr<AudioByteSource> fSource;
    struct Decoding;
    std::unique_ptr<Decoding> fDecoding;
    int32_t fStatus = audio_status::kOk;
    PString fErrorText;
    int32_t fDecoder = audio_decoder::kNone;
    int32_t fChannels = 0;
    int32_t fFileChannels = 0;
    int32_t fRate = 0;
    std::vector<float> fBlock; // the frames of the block decoded last, as given
    size_t fBlockAt = 0;       // in frames
    size_t fBlockFrames = 0;
    bool fEnded = false;
    bool fNonFinite = false;
};
