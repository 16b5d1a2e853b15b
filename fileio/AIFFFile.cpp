#include "fileio/AIFFFile.h"

#include "fileio/ExtendedFloat.h"
#include "fileio/SampleBuffers16.h"
#include "fileio/WAVFile.h"
#include "framework/FourCC.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

constexpr uint32_t kCommId = FourCC("COMM");
constexpr uint32_t kSoundId = FourCC("SSND");
constexpr uint32_t kVersionId = FourCC("FVER");
constexpr uint32_t kAiffJunkId = FourCC("JUNK");
constexpr uint32_t kAiffListId = FourCC("LIST");
constexpr uint32_t kAiffInfoType = FourCC("INFO");
constexpr uint32_t kAifcVersion1 = 0xA2805140;
constexpr uint32_t kLittleEndianPCM = FourCC("sowt");

constexpr std::array<uint32_t, 6> kTextChunkIds = {FourCC("NAME"), FourCC("AUTH"), FourCC("ANNO"),
                                                   FourCC("COMT"), FourCC("(c) "), kCommId};

struct Compression
{
    uint32_t type;
    uint32_t encoding;
};

constexpr std::array<Compression, 9> kCompressionsRead = {{{FourCC("NONE"), sound_encoding::kPCM},
                                                           {FourCC("twos"), sound_encoding::kPCM},
                                                           {FourCC("sowt"), sound_encoding::kPCM},
                                                           {FourCC("fl32"), sound_encoding::kFloat},
                                                           {FourCC("FL32"), sound_encoding::kFloat},
                                                           {FourCC("ulaw"), sound_encoding::kMuLaw},
                                                           {FourCC("alaw"), sound_encoding::kALaw},
                                                           {FourCC("ima4"), sound_encoding::kADPCM},
                                                           {0, sound_encoding::kUnknown}}};

struct TextIdMapping
{
    uint32_t infoId;
    uint32_t aiffId;
};

constexpr std::array<TextIdMapping, 4> kTextIdMappings = {{{FourCC("IART"), FourCC("AUTH")},
                                                           {FourCC("ICMT"), FourCC("ANNO")},
                                                           {FourCC("ICOP"), FourCC("(c) ")},
                                                           {FourCC("INAM"), FourCC("NAME")}}};

uint32_t MapTextId(uint32_t id)
{
    for (const TextIdMapping& mapping : kTextIdMappings)
        if (mapping.infoId == id) return mapping.aiffId;
    return 0;
}

uint32_t BigUInt32(const uint8_t* b)
{
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

} // namespace

AIFFFile::AIFFFile() : ChunkedSoundFile(FourCC("FORM"), true) {}

AIFFFile::~AIFFFile()
{
    Close();
}

bool AIFFFile::AcceptsForm(uint32_t formType) const
{
    return formType == FourCC("AIFF") || formType == FourCC("AIFC");
}

bool AIFFFile::LoadsData(uint32_t id) const
{
    for (uint32_t textId : kTextChunkIds)
        if (textId == id) return true;
    return false;
}

bool AIFFFile::IsSampleChunk(uint32_t id) const
{
    return id == kSoundId;
}

void AIFFFile::NoteChunk(AVChunk* chunk)
{
    if (chunk->depth == 1 && chunk->id == FourCC("FORM") && !fForm)
    {
        fForm = chunk;
        fFlags = chunk->formType == FourCC("AIFC") ? (fFlags | 1) : (fFlags & ~1u);
    }
    else if (chunk->id == kAiffListId && chunk->formType == kAiffInfoType && !fListInfo)
        fListInfo = chunk;
    else if (chunk->id == kCommId && !fComm)
    {
        fComm = chunk;
        chunk->role = chunk_role::kComm;
    }
    else if (chunk->id == kSoundId && !fSound)
    {
        fSound = chunk;
        chunk->role = chunk_role::kSsnd;
    }
    else if (chunk->id == kVersionId)
        chunk->role = chunk_role::kFver;
    else if (chunk->id == kAiffJunkId && !fJunk)
        fJunk = chunk;
}

void AIFFFile::ForgetChunks()
{
    fForm = fListInfo = fComm = fSound = fJunk = nullptr;
    fHasFormat = false;
    fFormat = {};
    fCompression = 0;
}

bool AIFFFile::DecodeFormat()
{
    fFormat = {};
    fCompression = 0;
    fHasFormat = fComm != nullptr;
    if (!fHasFormat || !fComm->IsLoaded() || fComm->size < 18) return fHasFormat;
    const uint8_t* bytes = fComm->data.data();
    if (fComm->size < 19)
    {
        fFormat.encoding = sound_encoding::kPCM;
    }
    else if (fComm->size >= 22)
    {
        fCompression = BigUInt32(bytes + 18);
        for (const Compression& entry : kCompressionsRead)
            if (entry.type == fCompression) fFormat.encoding = entry.encoding;
    }
    fFormat.channels = static_cast<int16_t>((bytes[0] << 8) | bytes[1]);
    fFormat.bitsPerSample = static_cast<int16_t>((bytes[6] << 8) | bytes[7]);
    const double rate = ExtendedToDouble(bytes + 8);
    // Out-of-range rates are reported as 0, which opening then refuses.
    fFormat.sampleRate = rate >= 1.0 && rate <= kMaxSampleRate ? static_cast<int32_t>(rate) : 0;
    return true;
}

void AIFFFile::AfterParse()
{
    if (fForm == nullptr)
    {
        fError = sound_file_error::kNoContainer;
        return;
    }
    if (!DecodeFormat()) return;
    if (fFormat.encoding != sound_encoding::kPCM || !fFormat.HasUsableFrames() || fFormat.sampleRate <= 0)
        fError = sound_file_error::kUnsupported;
    // COMM counting more frames than SSND holds is a recording cut short: an update would write the count
    // back as if the frames were there.
    else if (fMode == sound_file_mode::kUpdate && fSound != nullptr && fSound->size >= 8 &&
             int64_t{SampleFrames()} * BytesPerFrame() > int64_t{fSound->size} - 8)
        fError = sound_file_error::kDamaged;
}

const SoundFormat* AIFFFile::GetFormat()
{
    if (!fHasFormat && !DecodeFormat()) return nullptr;
    return fHasFormat ? &fFormat : nullptr;
}

const SoundFormat* AIFFFile::FrameFormat() const
{
    if (fMode == sound_file_mode::kCreate) return fSound != nullptr ? &fWriteFormat : nullptr;
    return fHasFormat ? &fFormat : nullptr;
}

bool AIFFFile::IsLittleEndianData() const
{
    return fMode != sound_file_mode::kCreate && fCompression == kLittleEndianPCM;
}

int32_t AIFFFile::SetFormat(const SoundFormat& format)
{
    return SetFormat(format, format.encoding != sound_encoding::kPCM);
}

int32_t AIFFFile::SetFormat(const SoundFormat& format, bool aifc)
{
    if (!format.HasUsableFrames()) return sound_file_error::kUnsupported;
    if (fMode == sound_file_mode::kRead || fHandle == kInvalidFileHandle) return -1;
    if (fComm != nullptr)
    {
        if (!fComm->IsLoaded() || fComm->size < 18) return sound_file_error::kUnsupported;
        // The compression type is not rewritten: an update cannot turn the stored frames into another
        // encoding.
        if (fMode == sound_file_mode::kUpdate && format.encoding != fFormat.encoding)
            return sound_file_error::kUnsupported;
        uint8_t* bytes = fComm->data.data();
        EncodeUInt16(bytes, static_cast<uint16_t>(format.channels));
        EncodeUInt16(bytes + 6, static_cast<uint16_t>(format.bitsPerSample));
        DoubleToExtended(format.sampleRate, bytes + 8);
        fComm->dataDirty = true;
        if (fMode == sound_file_mode::kUpdate)
        {
            DecodeFormat();
            fUpdateChanged = true;
        }
        return 0;
    }
    if (fMode != sound_file_mode::kCreate) return -1;
    fFlags = aifc ? (fFlags | 1) : (fFlags & ~1u);
    if (fRoot == nullptr) AddChunk(nullptr, FourCC("FILE"), FourCC("FILE"), 0, 0, nullptr);
    AddChunk(fRoot, FourCC("FORM"), aifc ? FourCC("AIFC") : FourCC("AIFF"), 4, 0, nullptr);
    if (aifc)
    {
        uint8_t stamp[4];
        EncodeUInt32(stamp, kAifcVersion1);
        AddChunk(fForm, kVersionId, 0, 4, chunk_role::kFver, stamp);
    }
    const char* name = nullptr;
    uint32_t compression = 0;
    if (format.encoding == sound_encoding::kPCM)
    {
        compression = FourCC("NONE");
        name = "not compressed";
    }
    else if (format.encoding == sound_encoding::kFloat)
    {
        compression = FourCC("fl32");
        name = "IEEE 32-bit float";
    }
    else
    {
        return sound_file_error::kUnsupported;
    }
    std::vector<uint8_t> comm(18, 0);
    EncodeUInt16(comm.data(), static_cast<uint16_t>(format.channels));
    EncodeUInt16(comm.data() + 6, static_cast<uint16_t>(format.bitsPerSample));
    DoubleToExtended(format.sampleRate, comm.data() + 8);
    if (aifc)
    {
        const size_t length = std::strlen(name);
        comm.resize(22);
        EncodeUInt32(comm.data() + 18, compression);
        comm.push_back(static_cast<uint8_t>(length));
        comm.insert(comm.end(), name, name + length);
        if ((comm.size() & 1) != 0) comm.push_back(0);
    }
    AddChunk(fForm, kCommId, 0, static_cast<uint32_t>(comm.size()), chunk_role::kComm, comm.data());
    const uint8_t zeros[8] = {};
    AddChunk(fForm, kSoundId, 0, 8, chunk_role::kSsnd, zeros);
    fWriteFormat = format;
    return 0;
}

int32_t AIFFFile::WriteFrames(const void* buffer, int32_t count)
{
    if (buffer == nullptr || count <= 0 || fMode == sound_file_mode::kRead || fSound == nullptr ||
        fHandle == kInvalidFileHandle)
        return -1;
    const SoundFormat* format = FrameFormat();
    const int32_t bytesPerFrame = BytesPerFrame();
    if (format == nullptr || bytesPerFrame <= 0) return -1;
    const int64_t bytes = int64_t{count} * bytesPerFrame;
    if (static_cast<int64_t>(fStaging.size()) < bytes) fStaging.resize(static_cast<size_t>(bytes));
    std::memcpy(fStaging.data(), buffer, static_cast<size_t>(bytes));
    const int64_t samples = int64_t{count} * format->channels;
    // Host order is the order of "sowt" data already.
    switch (IsLittleEndianData() ? 0 : format->bitsPerSample)
    {
    case 16:
        SwapSamples16(fStaging.data(), samples);
        break;
    case 24:
        ReverseSamples24(fStaging.data(), samples);
        break;
    case 32:
        SwapSamples32(fStaging.data(), samples);
        break;
    default:
        break;
    }
    if (fMode == sound_file_mode::kCreate)
        return AppendSampleBytes(fStaging.data(), bytes, fSound->dataOffset + 8);
    if (WriteUpdateFrames(fStaging.data(), count) != 0) return -1;
    fSound->size = static_cast<uint32_t>(UpdateSampleBytes() + 8);
    if (fComm != nullptr && fComm->IsLoaded() && WritePosition() > SampleFrames())
    {
        EncodeUInt32(fComm->data.data() + 2, static_cast<uint32_t>(WritePosition()));
        fComm->dataDirty = true;
    }
    return 0;
}

int64_t AIFFFile::StoredFrames() const
{
    if (fMode == sound_file_mode::kCreate) return fFramesWritten;
    const int32_t bytesPerFrame = BytesPerFrame();
    if (fSound == nullptr || fSound->size < 8 || bytesPerFrame <= 0) return 0;
    const int64_t bytes = fMode == sound_file_mode::kUpdate ? UpdateSampleBytes() : int64_t{fSound->size} - 8;
    return std::min<int64_t>(SampleFrames(), bytes / bytesPerFrame);
}

int32_t AIFFFile::Finalize()
{
    if (fMode == sound_file_mode::kRead || fSound == nullptr || fHandle == kInvalidFileHandle) return -1;
    if (fMode == sound_file_mode::kUpdate)
    {
        // Frames added are counted with their pad byte, as below; a chunk that only had frames written over
        // its own keeps its size.
        const int64_t bytes = UpdateSampleBytes();
        fSound->size = static_cast<uint32_t>(UpdateAppended() ? (bytes + 8 + 1) & ~int64_t{1} : bytes + 8);
        const int32_t bytesPerFrame = BytesPerFrame();
        // Frames rewritten larger leave fewer of them.
        const uint32_t frames = static_cast<uint32_t>(
            std::min<int64_t>(SampleFrames(), bytesPerFrame > 0 ? bytes / bytesPerFrame : 0));
        if (fComm != nullptr && fComm->IsLoaded() && fComm->size >= 6 && frames != SampleFrames())
        {
            EncodeUInt32(fComm->data.data() + 2, frames);
            fComm->dataDirty = true;
        }
        return CommitUpdate() ? 0 : -1;
    }
    // The size as written counts the pad byte, as the AIFF layout has always done here.
    fSound->size = static_cast<uint32_t>((fBytesWritten + 8 + 1) & ~int64_t{1});
    fSound->headerDirty = true;
    WriteSamplePad(fSound->dataOffset + 8);
    Layout();
    if (fComm != nullptr && fComm->IsLoaded())
    {
        EncodeUInt32(fComm->data.data() + 2, static_cast<uint32_t>(fFramesWritten));
        fComm->headerDirty = fComm->dataDirty = true;
    }
    if (fForm != nullptr) fForm->headerDirty = true;
    return WriteDirtyChunks() && !fWriteFailed ? 0 : -1;
}

int32_t AIFFFile::SetText(uint32_t id, const char* text)
{
    const uint32_t aiffId = MapTextId(id);
    if (fForm == nullptr || text == nullptr || aiffId == 0 || fMode == sound_file_mode::kRead ||
        fHandle == kInvalidFileHandle)
        return -1;
    if (fMode == sound_file_mode::kUpdate)
    {
        AVChunk* existing = ChildWithId(fForm, aiffId);
        if (existing != nullptr && existing->IsLoaded()) return ReplaceText(existing, text) ? 0 : -1;
    }
    return AddTextChunk(fForm, aiffId, text) != nullptr ? 0 : -1;
}

const char* AIFFFile::GetText(uint32_t id) const
{
    const uint32_t aiffId = MapTextId(id);
    if (aiffId == 0) return nullptr;
    for (int32_t i = 1; i < fChunks.Count(); ++i)
    {
        const AVChunk* chunk = fChunks.ItemAt(i);
        if (chunk->id == aiffId)
            return chunk->IsLoaded() ? reinterpret_cast<const char*>(chunk->data.data()) : nullptr;
    }
    return nullptr;
}

const char* AIFFFile::GetTextAt(int32_t index, uint32_t* id) const
{
    if (fForm == nullptr || index < 0) return nullptr;
    int32_t seen = 0;
    for (int32_t i = fChunks.IndexOf(fForm) + 1; i < fChunks.Count(); ++i)
    {
        const AVChunk* chunk = fChunks.ItemAt(i);
        if (chunk->depth <= fForm->depth) break;
        const bool isText = chunk->id != kCommId && LoadsData(chunk->id);
        if (chunk->parent != fForm || !isText || !chunk->IsLoaded()) continue;
        if (seen++ == index)
        {
            if (id != nullptr) *id = chunk->id;
            return reinterpret_cast<const char*>(chunk->data.data());
        }
    }
    return nullptr;
}

bool AIFFFile::SampleDataRange(int64_t& start, int64_t& end) const
{
    if (fSound == nullptr || fSound->size < 8) return false;
    start = fSound->dataOffset + 8;
    end = fSound->dataOffset + fSound->size;
    return true;
}

uint32_t AIFFFile::SampleFrames() const
{
    if (fComm == nullptr || !fComm->IsLoaded() || fComm->size < 6) return 0;
    return BigUInt32(fComm->data.data() + 2);
}

bool DescribeAIFFFile(const char* path, PString& text)
{
    if (path == nullptr)
    {
        text = "AIFF [prg error]";
        return false;
    }
    AIFFFile file;
    const SoundFormat* format = file.Open(path, sound_file_mode::kRead) == 0 ? file.GetFormat() : nullptr;
    if (format == nullptr)
    {
        text = "AIFF [open error]";
        return false;
    }
    text = PString::Format("AIFF %s %d-bit %s @ %d Hz", ChannelWord(format->channels), format->bitsPerSample,
                           EncodingWord(format->encoding), format->sampleRate);
    return true;
}
