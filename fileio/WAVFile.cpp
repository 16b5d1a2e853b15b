#include "fileio/WAVFile.h"

#include "framework/FourCC.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

constexpr uint32_t kFormatId = FourCC("fmt ");
constexpr uint32_t kDataId = FourCC("data");
constexpr uint32_t kSamplerId = FourCC("smpl");
constexpr uint32_t kWaveJunkId = FourCC("JUNK");
constexpr uint32_t kWaveListId = FourCC("LIST");
constexpr uint32_t kInfoType = FourCC("INFO");
// The sampler chunk up to and including the first loop's start and end.
constexpr uint32_t kSamplerWithLoopBytes = 52;

struct FormatTag
{
    uint16_t tag;
    uint32_t encoding;
};

// 0xFFFE (extensible) and 0xFFFF read as integer PCM whatever their sub-format says.
constexpr std::array<FormatTag, 7> kFormatTagsRead = {{{1, sound_encoding::kPCM},
                                                       {0xFFFE, sound_encoding::kPCM},
                                                       {0xFFFF, sound_encoding::kPCM},
                                                       {3, sound_encoding::kFloat},
                                                       {7, sound_encoding::kMuLaw},
                                                       {6, sound_encoding::kALaw},
                                                       {2, sound_encoding::kADPCM}}};

uint16_t FormatTagFor(uint32_t encoding)
{
    switch (encoding)
    {
    case sound_encoding::kPCM:
        return 1;
    case sound_encoding::kFloat:
        return 3;
    case sound_encoding::kMuLaw:
        return 7;
    case sound_encoding::kALaw:
        return 6;
    case sound_encoding::kADPCM:
        return 2;
    default:
        return 0;
    }
}

uint32_t LittleUInt32(const uint8_t* b)
{
    return (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

} // namespace

WAVFile::WAVFile() : ChunkedSoundFile(FourCC("RIFF"), false) {}

WAVFile::~WAVFile()
{
    Close();
}

bool WAVFile::AcceptsForm(uint32_t formType) const
{
    return formType == FourCC("WAVE");
}

bool WAVFile::LoadsData(uint32_t id) const
{
    return id == kFormatId || id == kSamplerId;
}

bool WAVFile::IsSampleChunk(uint32_t id) const
{
    return id == kDataId;
}

void WAVFile::NoteChunk(AVChunk* chunk)
{
    if (chunk->depth == 1 && chunk->id == FourCC("RIFF") && chunk->formType == FourCC("WAVE") && !fRiff)
        fRiff = chunk;
    else if (chunk->id == kWaveListId && chunk->formType == kInfoType && !fListInfo)
        fListInfo = chunk;
    else if (chunk->id == kFormatId && !fFormatChunk)
    {
        fFormatChunk = chunk;
        chunk->role = chunk_role::kFormat;
    }
    else if (chunk->id == kDataId && !fData)
        fData = chunk;
    else if (chunk->id == kSamplerId && !fSampler)
        fSampler = chunk;
    else if (chunk->id == kWaveJunkId && !fJunk)
        fJunk = chunk;
}

void WAVFile::ForgetChunks()
{
    fRiff = fListInfo = fFormatChunk = fData = fJunk = fSampler = nullptr;
    fHasFormat = false;
    fFormat = {};
}

bool WAVFile::DecodeFormat()
{
    fFormat = {};
    fHasFormat = fFormatChunk != nullptr;
    if (!fHasFormat) return false;
    const auto& data = fFormatChunk->data;
    // Shorter than 16 bytes, or never loaded: no usable format.
    if (fFormatChunk->size < 16 || data.size() < 17) return true;
    const uint8_t* bytes = data.data();
    const uint16_t tag = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    for (const FormatTag& entry : kFormatTagsRead)
        if (entry.tag == tag) fFormat.encoding = entry.encoding;
    fFormat.channels = static_cast<int16_t>(bytes[2] | (bytes[3] << 8));
    fFormat.sampleRate = static_cast<int32_t>(LittleUInt32(bytes + 4));
    fFormat.bitsPerSample = static_cast<int16_t>(bytes[14] | (bytes[15] << 8));
    return true;
}

void WAVFile::AfterParse()
{
    if (!DecodeFormat()) return;
    const bool usableEncoding =
        fFormat.encoding == sound_encoding::kPCM || fFormat.encoding == sound_encoding::kFloat;
    // No channels or no bits would make a zero frame size, with nothing to read and nothing to step by.
    if (!usableEncoding || !fFormat.HasUsableFrames()) fError = sound_file_error::kUnsupported;
}

const SoundFormat* WAVFile::GetFormat()
{
    if (!fHasFormat && !DecodeFormat()) return nullptr;
    return fHasFormat ? &fFormat : nullptr;
}

const SoundFormat* WAVFile::FrameFormat() const
{
    return fHasFormat ? &fFormat : nullptr;
}

int32_t WAVFile::SetFormat(const SoundFormat& format)
{
    if (!format.HasUsableFrames()) return sound_file_error::kUnsupported;
    if (fMode == sound_file_mode::kRead || fHandle == kInvalidFileHandle) return -1;
    std::array<uint8_t, 16> fields{};
    EncodeUInt16(fields.data(), FormatTagFor(format.encoding));
    EncodeUInt16(fields.data() + 2, static_cast<uint16_t>(format.channels));
    EncodeUInt32(fields.data() + 4, static_cast<uint32_t>(format.sampleRate));
    EncodeUInt32(fields.data() + 8,
                 static_cast<uint32_t>(format.BytesPerFrame()) * static_cast<uint32_t>(format.sampleRate));
    EncodeUInt16(fields.data() + 12, static_cast<uint16_t>(format.BytesPerFrame()));
    EncodeUInt16(fields.data() + 14, static_cast<uint16_t>(format.bitsPerSample));
    if (fFormatChunk != nullptr)
    {
        // Rewritten in place: the first 16 bytes of whatever size the chunk has.
        if (!fFormatChunk->IsLoaded() || fFormatChunk->size < 16) return sound_file_error::kUnsupported;
        std::memcpy(fFormatChunk->data.data(), fields.data(), fields.size());
        fFormatChunk->dataDirty = true;
        if (fMode == sound_file_mode::kUpdate) fUpdateChanged = true;
    }
    else
    {
        if (fMode != sound_file_mode::kCreate) return -1;
        if (fRoot == nullptr) AddChunk(nullptr, FourCC("FILE"), FourCC("FILE"), 0, 0, nullptr);
        AddChunk(fRoot, FourCC("RIFF"), FourCC("WAVE"), 4, 0, nullptr);
        AddChunk(fRiff, kFormatId, 0, 16, chunk_role::kFormat, fields.data());
        AddChunk(fRiff, kDataId, 0, 0, 0, nullptr);
    }
    fFormat = format;
    fHasFormat = true;
    return 0;
}

int32_t WAVFile::WriteFrames(const void* buffer, int32_t count)
{
    if (buffer == nullptr || count <= 0 || fMode == sound_file_mode::kRead || fData == nullptr ||
        fHandle == kInvalidFileHandle)
        return -1;
    const int32_t bytesPerFrame = BytesPerFrame();
    if (bytesPerFrame <= 0) return -1;
    if (fMode == sound_file_mode::kUpdate)
    {
        if (WriteUpdateFrames(buffer, count) != 0) return -1;
        fData->size = static_cast<uint32_t>(UpdateSampleBytes());
        return 0;
    }
    return AppendSampleBytes(buffer, int64_t{count} * bytesPerFrame, fData->dataOffset);
}

int64_t WAVFile::StoredFrames() const
{
    if (fMode == sound_file_mode::kCreate) return fFramesWritten;
    return std::max<int64_t>(FrameCount(), 0);
}

int32_t WAVFile::Finalize()
{
    if (fMode == sound_file_mode::kRead || fData == nullptr || fHandle == kInvalidFileHandle) return -1;
    if (fMode == sound_file_mode::kUpdate)
    {
        fData->size = static_cast<uint32_t>(UpdateSampleBytes());
        return CommitUpdate() ? 0 : -1;
    }
    fData->size = static_cast<uint32_t>(fBytesWritten);
    fData->headerDirty = true;
    WriteSamplePad(fData->dataOffset);
    Layout();
    if (fFormatChunk != nullptr) fFormatChunk->headerDirty = fFormatChunk->dataDirty = true;
    if (fRiff != nullptr) fRiff->headerDirty = true;
    return WriteDirtyChunks() && !fWriteFailed ? 0 : -1;
}

int32_t WAVFile::SetText(uint32_t id, const char* text)
{
    if (fRiff == nullptr || text == nullptr || fMode == sound_file_mode::kRead ||
        fHandle == kInvalidFileHandle)
        return -1;
    if (fMode == sound_file_mode::kUpdate && fListInfo != nullptr)
    {
        AVChunk* existing = ChildWithId(fListInfo, id);
        if (existing != nullptr && existing->IsLoaded()) return ReplaceText(existing, text) ? 0 : -1;
    }
    if (fListInfo == nullptr) AddChunk(fRiff, kWaveListId, kInfoType, 4, 0, nullptr);
    return AddTextChunk(fListInfo, id, text) != nullptr ? 0 : -1;
}

const char* WAVFile::GetText(uint32_t id) const
{
    for (int32_t i = 1; i < fChunks.Count(); ++i)
    {
        const AVChunk* chunk = fChunks.ItemAt(i);
        if (chunk->id == id)
            return chunk->IsLoaded() ? reinterpret_cast<const char*>(chunk->data.data()) : nullptr;
    }
    return nullptr;
}

const char* WAVFile::GetTextAt(int32_t index, uint32_t* id) const
{
    if (fListInfo == nullptr || index < 0) return nullptr;
    int32_t seen = 0;
    for (int32_t i = fChunks.IndexOf(fListInfo) + 1; i < fChunks.Count(); ++i)
    {
        const AVChunk* chunk = fChunks.ItemAt(i);
        if (chunk->depth <= fListInfo->depth) break;
        if (chunk->parent != fListInfo || !chunk->IsLoaded()) continue;
        if (seen++ == index)
        {
            if (id != nullptr) *id = chunk->id;
            return reinterpret_cast<const char*>(chunk->data.data());
        }
    }
    return nullptr;
}

bool WAVFile::SampleDataRange(int64_t& start, int64_t& end) const
{
    if (fData == nullptr) return false;
    start = fData->dataOffset;
    end = start + fData->size;
    return true;
}

int64_t WAVFile::FrameCount() const
{
    const int32_t bytesPerFrame = BytesPerFrame();
    if (fData == nullptr || bytesPerFrame <= 0) return -1;
    return fData->size / bytesPerFrame;
}

int64_t WAVFile::ByteOffsetOfFrame(int64_t frame, int32_t* bytesPerFrame) const
{
    const int32_t frameBytes = BytesPerFrame();
    if (bytesPerFrame != nullptr) *bytesPerFrame = frameBytes;
    if (frame < 0 || fData == nullptr || frameBytes <= 0) return -1;
    return fData->dataOffset + frame * frameBytes;
}

const char* ChannelWord(int32_t channels)
{
    switch (channels)
    {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 3:
        return "3-channel";
    case 4:
        return "4-channel";
    default:
        return ">4-channel";
    }
}

const char* EncodingWord(uint32_t encoding)
{
    switch (encoding)
    {
    case sound_encoding::kPCM:
        return "PCM";
    case sound_encoding::kFloat:
        return "float";
    case sound_encoding::kMuLaw:
        return "u-law";
    case sound_encoding::kALaw:
        return "a-law";
    case sound_encoding::kADPCM:
        return "ADPCM";
    default:
        return "unknown";
    }
}

bool DescribeWAVFile(const char* path, PString& text)
{
    if (path == nullptr)
    {
        text = "WAV [prg error]";
        return false;
    }
    WAVFile file;
    const SoundFormat* format = file.Open(path, sound_file_mode::kRead) == 0 ? file.GetFormat() : nullptr;
    if (format == nullptr)
    {
        text = "WAV [open error]";
        return false;
    }
    text = PString::Format("WAV %s %d-bit %s @ %d Hz", ChannelWord(format->channels), format->bitsPerSample,
                           EncodingWord(format->encoding), format->sampleRate);
    return true;
}

bool ReadWAVSampleLoop(const char* path, uint32_t& start, uint32_t& end)
{
    WAVFile file;
    if (path == nullptr || file.Open(path, sound_file_mode::kRead) != 0) return false;
    const AVChunk* sampler = file.SamplerChunk();
    if (sampler == nullptr || !sampler->IsLoaded() || sampler->size < kSamplerWithLoopBytes) return false;
    const uint8_t* bytes = sampler->data.data();
    if (LittleUInt32(bytes + 28) == 0) return false;
    start = LittleUInt32(bytes + 44);
    end = LittleUInt32(bytes + 48);
    return start < end;
}
