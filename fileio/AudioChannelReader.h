#pragma once

#include "fileio/AudioFileReader.h"
#include "framework/PString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MonoResampleStream;

// One channel of an audio file at a chosen rate, decoded and converted as it is read: the values of that
// channel of AudioFile(path, 0), converted with ResampleMono, while only a block of the file and of the
// converter is held. Opening reads the file through once, for the number of frames the converter needs
// before it starts and to refuse a float file's NaN or infinity before any work is done on its audio.
//
// Not locked: one thread at a time.
class AudioChannelReader
{
public:
    // Opens and measures path; Status and ErrorText say why when it cannot be read, in AudioFile's words.
    explicit AudioChannelReader(const char* path);
    ~AudioChannelReader();
    AudioChannelReader(const AudioChannelReader&) = delete;
    AudioChannelReader& operator=(const AudioChannelReader&) = delete;

    bool IsOpen() const { return fStatus == audio_status::kOk; }
    int32_t Status() const { return fStatus; }
    const PString& ErrorText() const { return fErrorText; }
    // The file's channels as AudioFile keeps them (1 or 2), its rate and its frames.
    int32_t Channels() const { return fFile.Channels(); }
    int32_t FileSampleRate() const { return fFile.SampleRate(); }
    size_t FileFrameCount() const { return fFrames; }

    // Reads channel (of Channels()) at rate (0: the file's) from the first frame on; false, with the reason
    // in ErrorText, for a channel the file lacks or a rate that would make a clip too long to convert.
    bool Start(int32_t channel, int32_t rate);
    // Back to the first value of the channel started.
    void Rewind();
    // Up to count next values into out; how many, 0 at the end. Should the file change under the reader so
    // that it holds a NaN or an infinity now, such a value is given in its place, for the caller's check to
    // refuse; a file cut shorter reads as silence to its measured end.
    size_t Read(float* out, size_t count);

private:
    // The channel's values [first, first + count) of the file, decoded as far as needed.
    void Fetch(size_t first, size_t count, float* out);
    void RestartDecoding();

    AudioFileReader fFile;
    int32_t fStatus = audio_status::kOk;
    PString fErrorText;
    size_t fFrames = 0;
    size_t fChannel = 0;
    std::unique_ptr<MonoResampleStream> fStream; // null at the file's rate
    size_t fAt = 0;                              // the next value, at the file's rate
    // The channel's decoded values from fWindowStart on; the values before what was asked last are dropped.
    std::vector<float> fWindow;
    size_t fWindowStart = 0;
    std::vector<float> fFrameBlock;
    bool fDecodingEnded = false;
    bool fChanged = false; // a NaN or an infinity met after the measuring pass
};
