#pragma once

#include "fileio/ChunkedSoundFile.h"
#include "framework/PString.h"

#include <vector>

// An AIFF or AIFC file. Reading takes integer PCM only and returns frames as stored (big-endian, or
// little-endian for "sowt"); writing takes frames in host (little-endian) order and stores them big-endian:
// integer PCM as AIFF, 32-bit float as AIFC "fl32". Updated, frames are stored in the file's own order
// ("sowt" little-endian, big-endian otherwise), its compression type stays, and a text whose chunk FORM holds
// replaces that chunk's text.
class AIFFFile : public ChunkedSoundFile
{
public:
    // The rates a COMM chunk may hold; anything else (0, negative, NaN, infinity) is refused.
    static constexpr double kMaxSampleRate = 1000000.0;

    AIFFFile();
    ~AIFFFile() override;

    // AIFC when the encoding is not integer PCM.
    int32_t SetFormat(const SoundFormat& format) override;
    int32_t SetFormat(const SoundFormat& format, bool aifc);
    const SoundFormat* GetFormat() override;
    int32_t SetText(uint32_t id, const char* text) override;
    const char* GetText(uint32_t id) const override;
    const char* GetTextAt(int32_t index, uint32_t* id) const override;
    int32_t WriteFrames(const void* buffer, int32_t count) override;
    int32_t Finalize() override;
    // COMM's count, never more than the SSND chunk holds.
    int64_t StoredFrames() const override;

    // Sample frames as COMM counts them (0 without COMM).
    uint32_t SampleFrames() const;
    bool IsAIFC() const { return (fFlags & 1) != 0; }
    // Whether the sample data read is little-endian (AIFC 'sowt'); AIFF data is big-endian otherwise.
    bool IsLittleEndianData() const;

protected:
    bool AcceptsForm(uint32_t formType) const override;
    bool LoadsData(uint32_t id) const override;
    bool IsSampleChunk(uint32_t id) const override;
    void NoteChunk(AVChunk* chunk) override;
    void ForgetChunks() override;
    void AfterParse() override;
    bool SampleDataRange(int64_t& start, int64_t& end) const override;
    const SoundFormat* FrameFormat() const override;
    AVChunk* SampleChunk() const override { return fSound; }
    bool HasSampleChunk() const override { return fSound != nullptr; }

private:
    bool DecodeFormat();

    uint32_t fFlags = 0;
    std::vector<uint8_t> fStaging;
    SoundFormat fWriteFormat;
    SoundFormat fFormat;
    bool fHasFormat = false;
    uint32_t fCompression = 0;
    AVChunk* fForm = nullptr;
    AVChunk* fListInfo = nullptr;
    AVChunk* fComm = nullptr;
    AVChunk* fSound = nullptr;
    AVChunk* fJunk = nullptr;
};

// "AIFF stereo 16-bit PCM @ 44100 Hz"; on failure "AIFF [prg error]" or "AIFF [open error]" and false.
bool DescribeAIFFFile(const char* path, PString& text);
