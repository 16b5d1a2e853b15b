#include "fileio/ChunkedSoundFile.h"

#include "framework/FourCC.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr uint32_t kListId = FourCC("LIST");
constexpr uint32_t kJunkId = FourCC("JUNK");
constexpr uint32_t kRootId = FourCC("FILE");
// A data chunk's size is a uint32; room is kept for the headers in front of it.
constexpr int64_t kMaxSampleBytes = 0xFFFFFFFFLL - 0x10000;

uint32_t FourCCFromBytes(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

void FourCCToBytes(uint32_t code, uint8_t* bytes)
{
    bytes[0] = static_cast<uint8_t>(code >> 24);
    bytes[1] = static_cast<uint8_t>(code >> 16);
    bytes[2] = static_cast<uint8_t>(code >> 8);
    bytes[3] = static_cast<uint8_t>(code);
}

} // namespace

ChunkedSoundFile::ChunkedSoundFile(uint32_t containerId, bool bigEndian)
    : fContainerId(containerId), fBigEndian(bigEndian)
{
}

ChunkedSoundFile::~ChunkedSoundFile()
{
    // A derived class has closed already; this only catches a file whose derived part never got that far.
    CloseFileHandle(fHandle);
    if (!fTemporaryPath.empty()) ::unlink(fTemporaryPath.c_str());
}

uint32_t ChunkedSoundFile::DecodeUInt32(const uint8_t* b) const
{
    return fBigEndian ? (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]
                      : (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

void ChunkedSoundFile::EncodeUInt32(uint8_t* b, uint32_t value) const
{
    for (int i = 0; i < 4; ++i)
        b[fBigEndian ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t ChunkedSoundFile::DecodeUInt16(const uint8_t* b) const
{
    return static_cast<uint16_t>(fBigEndian ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0]);
}

void ChunkedSoundFile::EncodeUInt16(uint8_t* b, uint16_t value) const
{
    b[fBigEndian ? 1 : 0] = static_cast<uint8_t>(value);
    b[fBigEndian ? 0 : 1] = static_cast<uint8_t>(value >> 8);
}

bool ChunkedSoundFile::IsContainerId(uint32_t id) const
{
    return id == kListId || id == FourCC("RIFF") || id == FourCC("FORM");
}

int32_t ChunkedSoundFile::Open(const char* path, int32_t mode)
{
    Close();
    fChunks.MakeEmpty();
    ForgetChunks();
    fRoot = nullptr;
    fMode = mode;
    fError = sound_file_error::kOk;
    fReadPosition = 0;
    fFramesWritten = 0;
    fBytesWritten = 0;
    fPlaceholderWritten = false;
    fWriteFailed = false;
    fFinishResult = -1;
    fPath = path != nullptr ? path : "";
    if (path == nullptr || *path == '\0' || mode < sound_file_mode::kRead || mode > sound_file_mode::kUpdate)
    {
        fError = sound_file_error::kCannotOpen;
        return fError;
    }
    if (mode == sound_file_mode::kCreate)
    {
        fTemporaryPath = fPath + ".XXXXXX";
        fHandle = ::mkstemp(fTemporaryPath.data());
        if (fHandle < 0)
        {
            fHandle = kInvalidFileHandle;
            fTemporaryPath.clear();
            fError = sound_file_error::kCannotOpen;
            return fError;
        }
        ::fchmod(fHandle, 0644);
        return fError;
    }
    fHandle = OpenFileHandle(
        path, mode == sound_file_mode::kUpdate ? file_open_flags::kReadWrite : file_open_flags::kRead, 0);
    if (fHandle == kInvalidFileHandle)
    {
        fError = sound_file_error::kCannotOpen;
        return fError;
    }
    Parse();
    return fError;
}

int32_t ChunkedSoundFile::Reparse()
{
    if (fHandle == kInvalidFileHandle || fMode == sound_file_mode::kCreate) return fError;
    fChunks.MakeEmpty();
    ForgetChunks();
    fError = sound_file_error::kOk;
    Parse();
    return fError;
}

void ChunkedSoundFile::Close()
{
    if (fHandle == kInvalidFileHandle) return;
    if (fMode == sound_file_mode::kCreate)
    {
        const bool complete = HasSampleChunk() && Finalize() == 0 && !fWriteFailed;
        CloseFileHandle(fHandle);
        fHandle = kInvalidFileHandle;
        const bool placed = complete && std::rename(fTemporaryPath.c_str(), fPath.c_str()) == 0;
        if (!placed) ::unlink(fTemporaryPath.c_str());
        fFinishResult = placed ? 0 : -1;
        fTemporaryPath.clear();
        return;
    }
    const bool written = fMode != sound_file_mode::kUpdate || WriteDirtyChunks();
    fFinishResult = written ? 0 : -1;
    CloseFileHandle(fHandle);
    fHandle = kInvalidFileHandle;
}

void ChunkedSoundFile::Discard()
{
    if (fMode == sound_file_mode::kCreate) fWriteFailed = true;
    Close();
}

int32_t ChunkedSoundFile::Finish()
{
    if (fHandle == kInvalidFileHandle) return fFinishResult;
    Close();
    return fFinishResult;
}

bool ChunkedSoundFile::ReadAt(int64_t position, void* buffer, int64_t n)
{
    return SeekFile(fHandle, position, 0) == position && ReadFromFile(fHandle, buffer, n) == n;
}

void ChunkedSoundFile::Parse()
{
    auto root = std::make_unique<AVChunk>();
    root->id = root->formType = kRootId;
    root->dataOffset = 0;
    fRoot = fChunks.Append(std::move(root));
    fFileLength = FileLength(fHandle);

    uint8_t header[12];
    if (fFileLength < 12 || !ReadAt(0, header, 12) || FourCCFromBytes(header) != fContainerId ||
        !AcceptsForm(FourCCFromBytes(header + 8)))
    {
        fError = sound_file_error::kNoContainer;
        return;
    }
    ParseContainer(fRoot, 0, fFileLength, false);
    fRoot->size = static_cast<uint32_t>(std::min<int64_t>(fFileLength, 0xFFFFFFFF));
    if (fError == sound_file_error::kOk) AfterParse();
}

int64_t ChunkedSoundFile::ParseContainer(AVChunk* parent, int64_t position, int64_t limit, bool loadAll)
{
    uint8_t header[12];
    if (position + 12 > limit || !ReadAt(position, header, 12)) return limit;
    const uint32_t id = FourCCFromBytes(header);
    const int64_t size = DecodeUInt32(header + 4);
    const uint32_t formType = FourCCFromBytes(header + 8);
    // A container may claim more than the file holds (streaming writers leave 0xFFFFFFFF); its children
    // are read as far as the bytes go.
    const int64_t end = std::min(position + 8 + size + (size & 1), limit);

    auto container = std::make_unique<AVChunk>();
    container->id = id;
    container->formType = formType;
    container->size = static_cast<uint32_t>(size);
    container->dataOffset = position + 8;
    container->parent = parent;
    container->depth = parent->depth + 1;
    AVChunk* added = fChunks.Append(std::move(container));
    NoteChunk(added);
    loadAll = loadAll || (id == kListId && formType == FourCC("INFO"));

    int64_t at = position + 12;
    while (at + 8 <= end)
    {
        uint8_t chunkHeader[8];
        if (!ReadAt(at, chunkHeader, 8)) break;
        const uint32_t chunkId = FourCCFromBytes(chunkHeader);
        int64_t chunkSize = DecodeUInt32(chunkHeader + 4);
        if (chunkId == kListId && at + 12 <= end && added->depth < kMaxDepth)
        {
            at = ParseContainer(added, at, end, loadAll);
            continue;
        }
        const int64_t left = end - (at + 8);
        if (chunkSize > left)
        {
            if (!IsSampleChunk(chunkId)) break;
            chunkSize = left;
        }
        auto chunk = std::make_unique<AVChunk>();
        chunk->id = chunkId;
        chunk->size = static_cast<uint32_t>(chunkSize);
        chunk->dataOffset = at + 8;
        chunk->parent = added;
        chunk->depth = added->depth + 1;
        if ((loadAll || LoadsData(chunkId)) && chunkId != kJunkId)
        {
            chunk->data.assign(static_cast<size_t>(chunkSize) + 1, 0);
            if (!ReadAt(at + 8, chunk->data.data(), chunkSize)) break;
        }
        NoteChunk(fChunks.Append(std::move(chunk)));
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return end;
}

AVChunk* ChunkedSoundFile::AddChunk(AVChunk* parent, uint32_t id, uint32_t formType, uint32_t size,
                                    int32_t role, const void* data)
{
    auto chunk = std::make_unique<AVChunk>();
    chunk->id = id;
    chunk->formType = formType;
    chunk->size = size;
    chunk->parent = parent;
    chunk->depth = parent != nullptr ? parent->depth + 1 : 0;
    chunk->role = role;
    chunk->headerDirty = true;
    if (data != nullptr)
    {
        chunk->data.assign(static_cast<size_t>(size) + 1, 0);
        std::memcpy(chunk->data.data(), data, size);
        chunk->dataDirty = true;
    }
    // After the parent's last descendant, so the list stays in document order.
    int32_t index = -1;
    const int32_t parentIndex = fChunks.IndexOf(parent);
    if (parentIndex >= 0)
        for (int32_t i = parentIndex + 1; i < fChunks.Count(); ++i)
            if (fChunks.ItemAt(i)->depth <= parent->depth)
            {
                index = i;
                break;
            }
    AVChunk* added = fChunks.Insert(index, std::move(chunk));
    NoteChunk(added);
    if (fRoot == nullptr && parent == nullptr) fRoot = added;
    Layout();
    return added;
}

AVChunk* ChunkedSoundFile::AddTextChunk(AVChunk* parent, uint32_t id, const char* text)
{
    const size_t length = std::strlen(text);
    if (length >= 0x1000000) return nullptr;
    std::vector<uint8_t> data(length + 2, 0);
    std::memcpy(data.data(), text, length);
    const uint32_t size = static_cast<uint32_t>((length + 2) & ~size_t{1});
    return AddChunk(parent, id, 0, size, 0, data.data());
}

int64_t ChunkedSoundFile::LayoutChildren(AVChunk* parent)
{
    int64_t position = parent->dataOffset + 12;
    const int32_t parentIndex = fChunks.IndexOf(parent);
    for (int32_t i = parentIndex + 1; i < fChunks.Count(); ++i)
    {
        AVChunk* child = fChunks.ItemAt(i);
        if (child->depth <= parent->depth) break;
        if (child->parent != parent) continue;
        if (child->dataOffset != position) child->headerDirty = true;
        child->dataOffset = position;
        if (IsContainerId(child->id) && child->formType != 0)
        {
            const int64_t sum = LayoutChildren(child);
            const uint32_t size = static_cast<uint32_t>(sum + 4);
            if (child->size != size) child->headerDirty = true;
            child->size = size;
            position += 12 + sum;
        }
        else
        {
            position += 8 + int64_t{child->size} + (child->size & 1);
        }
    }
    return position - parent->dataOffset - 12;
}

void ChunkedSoundFile::Layout()
{
    if (fRoot == nullptr) return;
    fRoot->dataOffset = -4;
    fRoot->size = static_cast<uint32_t>(LayoutChildren(fRoot) + 4);
    fRoot->dataOffset = 0;
}

int64_t ChunkedSoundFile::LaidOutLength() const
{
    return fRoot != nullptr ? fRoot->size : 0;
}

bool ChunkedSoundFile::WriteDirtyChunks()
{
    bool ok = true;
    for (int32_t i = 1; i < fChunks.Count(); ++i)
    {
        AVChunk* chunk = fChunks.ItemAt(i);
        if (!chunk->headerDirty && !chunk->dataDirty) continue;
        uint8_t header[12];
        FourCCToBytes(chunk->id, header);
        EncodeUInt32(header + 4, chunk->size);
        FourCCToBytes(chunk->formType, header + 8);
        const int64_t headerBytes = chunk->formType != 0 ? 12 : 8;
        ok = ok && SeekFile(fHandle, chunk->dataOffset - 8, 0) == chunk->dataOffset - 8 &&
             WriteToFile(fHandle, header, headerBytes) == headerBytes;
        chunk->headerDirty = false;
        if (chunk->dataDirty && chunk->IsLoaded())
        {
            const int64_t bytes =
                std::min<int64_t>(chunk->size, static_cast<int64_t>(chunk->data.size()) - 1);
            ok = ok && WriteToFile(fHandle, chunk->data.data(), bytes) == bytes;
            chunk->dataDirty = false;
        }
    }
    fWriteFailed = fWriteFailed || !ok;
    return ok;
}

int32_t ChunkedSoundFile::AppendSampleBytes(const void* bytes, int64_t n, int64_t sampleStart)
{
    if (fBytesWritten + n > kMaxSampleBytes) return -1;
    if (!fPlaceholderWritten)
    {
        const std::vector<uint8_t> zeros(static_cast<size_t>(sampleStart), 0);
        if (SeekFile(fHandle, 0, 0) != 0 || WriteToFile(fHandle, zeros.data(), sampleStart) != sampleStart)
        {
            fWriteFailed = true;
            return -1;
        }
        fPlaceholderWritten = true;
    }
    const int64_t at = sampleStart + fBytesWritten;
    if (SeekFile(fHandle, at, 0) != at || WriteToFile(fHandle, bytes, n) != n)
    {
        fWriteFailed = true;
        return -1;
    }
    fBytesWritten += n;
    const int32_t bytesPerFrame = BytesPerFrame();
    if (bytesPerFrame > 0) fFramesWritten += static_cast<int32_t>(n / bytesPerFrame);
    return 0;
}

bool ChunkedSoundFile::WriteSamplePad(int64_t sampleStart)
{
    if ((fBytesWritten & 1) == 0) return true;
    const uint8_t zero = 0;
    const int64_t at = sampleStart + fBytesWritten;
    const bool ok = SeekFile(fHandle, at, 0) == at && WriteToFile(fHandle, &zero, 1) == 1;
    fWriteFailed = fWriteFailed || !ok;
    return ok;
}

int32_t ChunkedSoundFile::BytesPerFrame() const
{
    const SoundFormat* format = FrameFormat();
    return format != nullptr && format->HasUsableFrames() ? format->BytesPerFrame() : 0;
}

int32_t ChunkedSoundFile::SetReadPosition(int32_t frame)
{
    fReadPosition = frame;
    return 0;
}

int32_t ChunkedSoundFile::ReadFrames(void* buffer, int32_t* count)
{
    if (count == nullptr) return -1;
    const int32_t bytesPerFrame = BytesPerFrame();
    int64_t start = 0;
    int64_t end = 0;
    if (*count < 0 || buffer == nullptr || fMode == sound_file_mode::kCreate || fReadPosition < 0 ||
        bytesPerFrame <= 0 || fHandle == kInvalidFileHandle || !SampleDataRange(start, end))
    {
        *count = 0;
        return -1;
    }
    const int64_t from = start + int64_t{fReadPosition} * bytesPerFrame;
    const int64_t wanted = std::min(int64_t{*count} * bytesPerFrame, end - from);
    const int64_t got =
        wanted > 0 && SeekFile(fHandle, from, 0) == from ? ReadFromFile(fHandle, buffer, wanted) : 0;
    const int64_t frames = got > 0 ? got / bytesPerFrame : 0;
    if (frames == 0)
    {
        *count = 0;
        return -1;
    }
    *count = static_cast<int32_t>(frames);
    fReadPosition += *count;
    return 0;
}

int32_t ChunkedSoundFile::IndexOfChunk(uint32_t id) const
{
    for (int32_t i = 0; i < fChunks.Count(); ++i)
        if (fChunks.ItemAt(i)->id == id) return i;
    return -1;
}

int64_t ChunkedSoundFile::ReadChunkData(int32_t index, void* buffer, int64_t capacity)
{
    const AVChunk* chunk = fChunks.ItemAt(index);
    if (chunk == nullptr || buffer == nullptr || capacity < 0 || fHandle == kInvalidFileHandle) return -1;
    const int64_t bytes = std::min<int64_t>(chunk->size, capacity);
    if (SeekFile(fHandle, chunk->dataOffset, 0) != chunk->dataOffset) return -1;
    return ReadFromFile(fHandle, buffer, bytes);
}

int32_t ChunkedSoundFile::WriteChunk(int32_t index, const void* data, uint32_t size)
{
    AVChunk* chunk = fChunks.ItemAt(index);
    if (chunk == nullptr || index == 0 || (data == nullptr && size > 0) || fMode == sound_file_mode::kRead ||
        fHandle == kInvalidFileHandle)
        return -1;
    uint8_t header[8];
    FourCCToBytes(chunk->id, header);
    EncodeUInt32(header + 4, size);
    const int64_t at = chunk->dataOffset - 8;
    if (SeekFile(fHandle, at, 0) != at || WriteToFile(fHandle, header, 8) != 8 ||
        (size > 0 && WriteToFile(fHandle, data, size) != size))
    {
        fWriteFailed = true;
        return -1;
    }
    chunk->headerDirty = false;
    return 0;
}
