#pragma once

#include "fileio/ChunkedSoundFile.h"
#include "framework/PString.h"

// A RIFF WAVE file: read as raw frames in the file's own byte order, written as a 44-byte header, the frames
// as given, and the text chunks in a LIST INFO after them. Updated, a text whose id the LIST INFO holds
// replaces that chunk's text (GetText reads the first of an id); another is added to the LIST INFO.
class WAVFile : public ChunkedSoundFile
{
public:
    WAVFile();
    ~WAVFile() override;

    int32_t SetFormat(const SoundFormat& format) override;
    const SoundFormat* GetFormat() override;
    int32_t SetText(uint32_t id, const char* text) override;
    const char* GetText(uint32_t id) const override;
    const char* GetTextAt(int32_t index, uint32_t* id) const override;
    int32_t WriteFrames(const void* buffer, int32_t count) override;
    int32_t Finalize() override;
    int64_t StoredFrames() const override;

    // Frames in the "data" chunk; -1 without "fmt " or "data".
    int64_t FrameCount() const;
    // The file offset of frame (bytesPerFrame gets the frame size); -1 for a negative frame or without the
    // chunks.
    int64_t ByteOffsetOfFrame(int64_t frame, int32_t* bytesPerFrame = nullptr) const;
    const AVChunk* SamplerChunk() const { return fSampler; }

protected:
    bool AcceptsForm(uint32_t formType) const override;
    bool LoadsData(uint32_t id) const override;
    bool IsSampleChunk(uint32_t id) const override;
    void NoteChunk(AVChunk* chunk) override;
    void ForgetChunks() override;
    void AfterParse() override;
    bool SampleDataRange(int64_t& start, int64_t& end) const override;
    const SoundFormat* FrameFormat() const override;
    AVChunk* SampleChunk() const override { return fData; }
    bool HasSampleChunk() const override { return fData != nullptr; }

private:
    bool DecodeFormat();

    AVChunk* fRiff = nullptr;
    AVChunk* fListInfo = nullptr;
    AVChunk* fFormatChunk = nullptr;
    AVChunk* fData = nullptr;
    AVChunk* fJunk = nullptr;
    AVChunk* fSampler = nullptr;
    SoundFormat fFormat;
    bool fHasFormat = false;
};

// "WAV stereo 16-bit PCM @ 44100 Hz"; on failure "WAV [prg error]" (null path) or "WAV [open error]" and
// false.
bool DescribeWAVFile(const char* path, PString& text);
// The first loop of the "smpl" chunk; true when its start lies below its end.
bool ReadWAVSampleLoop(const char* path, uint32_t& start, uint32_t& end);
// The channel and encoding words of the file descriptions.
const char* ChannelWord(int32_t channels);
const char* EncodingWord(uint32_t encoding);
