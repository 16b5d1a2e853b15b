#include "fileio/ChunkedSoundFile.h"

#include "framework/FourCC.h"
#include "framework/SafeFileWriter.h"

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
// What an update's rewrite copies from the old file at a time.
constexpr int64_t kCopyBlockBytes = 1 << 16;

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
    CloseFileHandle(fSpool);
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

void ChunkedSoundFile::EncodeUInt16(uint8_t* b, uint16_t value) const
{
    b[fBigEndian ? 1 : 0] = static_cast<uint8_t>(value);
    b[fBigEndian ? 0 : 1] = static_cast<uint8_t>(value >> 8);
}

bool ChunkedSoundFile::IsContainerId(uint32_t id) const
{
    return id == kListId || id == FourCC("RIFF") || id == FourCC("FORM");
}

bool ChunkedSoundFile::IsLaidOutContainer(const AVChunk* chunk) const
{
    return IsContainerId(chunk->id) && chunk->formType != 0;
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
    fDamaged = false;
    fContainerEnd = 0;
    EndUpdate();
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
    if (mode == sound_file_mode::kUpdate) BeginUpdate();
    return fError;
}

bool ChunkedSoundFile::BeginUpdate()
{
    int64_t start = 0;
    int64_t end = 0;
    if (fError == sound_file_error::kOk &&
        (fDamaged || SampleChunk() == nullptr || BytesPerFrame() <= 0 || !SampleDataRange(start, end)))
        fError = sound_file_error::kDamaged;
    if (fError != sound_file_error::kOk)
    {
        // Nothing may be written to a file that is not what its chunks say.
        CloseFileHandle(fHandle);
        fHandle = kInvalidFileHandle;
        return false;
    }
    fSampleSource = start;
    fSampleBytes = end - start;
    return true;
}

void ChunkedSoundFile::EndUpdate()
{
    CloseFileHandle(fSpool);
    fSpool = kInvalidFileHandle;
    fSpoolBytes = 0;
    fWritePosition = 0;
    fUpdateChanged = false;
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
    const bool written =
        fMode != sound_file_mode::kUpdate || (!fWriteFailed && (!fUpdateChanged || Finalize() == 0));
    fFinishResult = written ? 0 : -1;
    EndUpdate();
    CloseFileHandle(fHandle);
    fHandle = kInvalidFileHandle;
}

void ChunkedSoundFile::Discard()
{
    if (fMode == sound_file_mode::kCreate) fWriteFailed = true;
    if (fMode == sound_file_mode::kUpdate) fUpdateChanged = false;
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
    fContainerEnd = ParseContainer(fRoot, 0, fFileLength, false);
    fRoot->size = static_cast<uint32_t>(std::min<int64_t>(fFileLength, 0xFFFFFFFF));
    if (fError == sound_file_error::kOk) AfterParse();
}

int64_t ChunkedSoundFile::ParseContainer(AVChunk* parent, int64_t position, int64_t limit, bool loadAll)
{
    uint8_t header[12];
    if (position + 12 > limit || !ReadAt(position, header, 12))
    {
        fDamaged = true;
        return limit;
    }
    const uint32_t id = FourCCFromBytes(header);
    const int64_t size = DecodeUInt32(header + 4);
    const uint32_t formType = FourCCFromBytes(header + 8);
    // A container may claim more than the file holds (streaming writers leave 0xFFFFFFFF); its children
    // are read as far as the bytes go. Only its last pad byte may be missing for an update; nor may a
    // container lack its form type, which the layout needs to lay its children out.
    const int64_t end = std::min(position + 8 + size + (size & 1), limit);
    if (position + 8 + size > limit || formType == 0) fDamaged = true;

    auto container = std::make_unique<AVChunk>();
    container->id = id;
    container->formType = formType;
    container->size = static_cast<uint32_t>(size);
    container->dataOffset = position + 8;
    container->sourceOffset = container->dataOffset;
    container->sourceSize = container->size;
    container->parent = parent;
    container->depth = parent->depth + 1;
    AVChunk* added = fChunks.Append(std::move(container));
    NoteChunk(added);
    loadAll = loadAll || (id == kListId && formType == FourCC("INFO"));

    int64_t at = position + 12;
    while (at + 8 <= end)
    {
        uint8_t chunkHeader[8];
        if (!ReadAt(at, chunkHeader, 8))
        {
            fDamaged = true;
            break;
        }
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
            fDamaged = true;
            if (!IsSampleChunk(chunkId)) break;
            chunkSize = left;
        }
        auto chunk = std::make_unique<AVChunk>();
        chunk->id = chunkId;
        chunk->size = static_cast<uint32_t>(chunkSize);
        chunk->dataOffset = at + 8;
        chunk->sourceOffset = chunk->dataOffset;
        chunk->sourceSize = chunk->size;
        chunk->parent = added;
        chunk->depth = added->depth + 1;
        if ((loadAll || LoadsData(chunkId)) && chunkId != kJunkId)
        {
            chunk->data.assign(static_cast<size_t>(chunkSize) + 1, 0);
            if (!ReadAt(at + 8, chunk->data.data(), chunkSize))
            {
                fDamaged = true;
                break;
            }
        }
        NoteChunk(fChunks.Append(std::move(chunk)));
        at += 8 + chunkSize + (chunkSize & 1);
    }
    // Bytes too few for a chunk header (a last pad byte that is missing is no loss).
    if (at < end) fDamaged = true;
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
    if (fMode == sound_file_mode::kUpdate) fUpdateChanged = true;
    Layout();
    return added;
}

AVChunk* ChunkedSoundFile::ChildWithId(const AVChunk* parent, uint32_t id) const
{
    const int32_t parentIndex = fChunks.IndexOf(parent);
    if (parentIndex < 0) return nullptr;
    for (int32_t i = parentIndex + 1; i < fChunks.Count(); ++i)
    {
        AVChunk* chunk = fChunks.ItemAt(i);
        if (chunk->depth <= parent->depth) break;
        if (chunk->parent == parent && chunk->id == id) return chunk;
    }
    return nullptr;
}

bool ChunkedSoundFile::ReplaceText(AVChunk* chunk, const char* text)
{
    const size_t length = std::strlen(text);
    if (length >= 0x1000000) return false;
    const uint32_t size = static_cast<uint32_t>((length + 2) & ~size_t{1});
    chunk->data.assign(static_cast<size_t>(size) + 1, 0);
    std::memcpy(chunk->data.data(), text, length);
    if (chunk->size != size) chunk->headerDirty = true;
    chunk->size = size;
    chunk->dataDirty = true;
    if (fMode == sound_file_mode::kUpdate) fUpdateChanged = true;
    Layout();
    return true;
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
        if (IsLaidOutContainer(child))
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

int32_t ChunkedSoundFile::SetWritePosition(int32_t frame)
{
    if (fMode != sound_file_mode::kUpdate || fHandle == kInvalidFileHandle || frame < 0 ||
        frame > StoredFrames())
        return -1;
    fWritePosition = frame;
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
    if (fMode == sound_file_mode::kUpdate)
    {
        // The frames as they will be: the file's, then those waiting in the spool.
        const int64_t offset = int64_t{fReadPosition} * bytesPerFrame;
        const int64_t frames =
            std::min(int64_t{*count}, std::max<int64_t>(UpdateSampleBytes() - offset, 0) / bytesPerFrame);
        if (frames == 0 || !ReadUpdateBytes(offset, buffer, frames * bytesPerFrame))
        {
            *count = 0;
            return -1;
        }
        *count = static_cast<int32_t>(frames);
        fReadPosition += *count;
        return 0;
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

bool ChunkedSoundFile::ReadUpdateBytes(int64_t offset, void* buffer, int64_t n)
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (offset < fSampleBytes)
    {
        const int64_t inFile = std::min(n, fSampleBytes - offset);
        if (!ReadAt(fSampleSource + offset, out, inFile)) return false;
        out += inFile;
        offset += inFile;
        n -= inFile;
    }
    if (n == 0) return true;
    const int64_t at = offset - fSampleBytes;
    return fSpool != kInvalidFileHandle && SeekFile(fSpool, at, 0) == at && ReadFromFile(fSpool, out, n) == n;
}

int32_t ChunkedSoundFile::WriteUpdateFrames(const void* bytes, int32_t count)
{
    const int32_t bytesPerFrame = BytesPerFrame();
    if (bytes == nullptr || count <= 0 || bytesPerFrame <= 0 || fHandle == kInvalidFileHandle) return -1;
    int64_t at = fWritePosition * bytesPerFrame;
    int64_t n = int64_t{count} * bytesPerFrame;
    // A format rewritten to larger frames can leave the position past the end: no gap is ever written.
    if (at > UpdateSampleBytes() || std::max(at + n, UpdateSampleBytes()) > kMaxSampleBytes) return -1;
    fUpdateChanged = true;
    const auto* in = static_cast<const uint8_t*>(bytes);
    if (at < fSampleBytes)
    {
        // Over the stored frames, in place: the file stays what its chunks say.
        const int64_t inFile = std::min(n, fSampleBytes - at);
        const int64_t position = fSampleSource + at;
        if (SeekFile(fHandle, position, 0) != position || WriteToFile(fHandle, in, inFile) != inFile)
        {
            fWriteFailed = true;
            return -1;
        }
        in += inFile;
        at += inFile;
        n -= inFile;
    }
    if (n > 0)
    {
        // Past them: into the spool, since the chunks after the sample data lie there until the file is
        // rewritten at close. The spool has no name, so nothing of it outlives the handle.
        if (fSpool == kInvalidFileHandle)
        {
            std::string spoolPath = fPath + ".XXXXXX";
            const FileHandle spool = ::mkstemp(spoolPath.data());
            if (spool >= 0)
            {
                ::unlink(spoolPath.c_str());
                fSpool = spool;
            }
        }
        const int64_t position = at - fSampleBytes;
        if (fSpool == kInvalidFileHandle || SeekFile(fSpool, position, 0) != position ||
            WriteToFile(fSpool, in, n) != n)
        {
            fWriteFailed = true;
            return -1;
        }
        fSpoolBytes = std::max(fSpoolBytes, position + n);
    }
    fWritePosition += count;
    return 0;
}

bool ChunkedSoundFile::CommitUpdate()
{
    if (fMode != sound_file_mode::kUpdate || fHandle == kInvalidFileHandle || fWriteFailed) return false;
    if (!fUpdateChanged) return true;
    Layout();
    // A container that ends elsewhere than before (one whose last pad byte was missing) is rewritten whole
    // too: in place, it would claim a byte the file does not hold.
    const AVChunk* container = fChunks.ItemAt(1);
    bool inPlace = fSpoolBytes == 0 && container != nullptr &&
                   container->dataOffset + container->size + (container->size & 1) == fContainerEnd;
    for (int32_t i = 1; inPlace && i < fChunks.Count(); ++i)
    {
        const AVChunk* chunk = fChunks.ItemAt(i);
        inPlace = chunk->sourceOffset == chunk->dataOffset &&
                  (IsLaidOutContainer(chunk) || chunk->size == chunk->sourceSize);
    }
    // In place, only headers and loaded chunks of unchanged sizes are written over themselves.
    if (!(inPlace ? WriteDirtyChunks() : ComposeUpdatedFile())) return false;
    NoteCommitted();
    return true;
}

bool ChunkedSoundFile::ComposeUpdatedFile()
{
    SafeFileWriter writer(fPath.c_str());
    if (!writer.IsOpen()) return false;
    std::vector<uint8_t> block(static_cast<size_t>(kCopyBlockBytes));
    const auto copy = [&](FileHandle from, int64_t at, int64_t n)
    {
        while (n > 0)
        {
            const int64_t step = std::min(n, kCopyBlockBytes);
            if (SeekFile(from, at, 0) != at || ReadFromFile(from, block.data(), step) != step ||
                !writer.Write(block.data(), static_cast<size_t>(step)))
                return false;
            at += step;
            n -= step;
        }
        return true;
    };
    const uint8_t zeros[2] = {};
    const AVChunk* sample = SampleChunk();
    int64_t position = 0;
    bool ok = true;
    for (int32_t i = 1; ok && i < fChunks.Count(); ++i)
    {
        const AVChunk* chunk = fChunks.ItemAt(i);
        // The list is in document order, so each chunk starts where the one before it ended.
        ok = chunk->dataOffset - 8 == position;
        uint8_t header[12];
        FourCCToBytes(chunk->id, header);
        EncodeUInt32(header + 4, chunk->size);
        if (IsLaidOutContainer(chunk))
        {
            FourCCToBytes(chunk->formType, header + 8);
            ok = ok && writer.Write(header, 12);
            position += 12;
            continue;
        }
        ok = ok && writer.Write(header, 8);
        int64_t written = 0;
        if (chunk == sample)
        {
            // What lies before the frames (AIFF's offset and block size), the frames, those of the spool.
            const int64_t prefix = fSampleSource - chunk->sourceOffset;
            ok = ok && prefix >= 0 && copy(fHandle, chunk->sourceOffset, prefix + fSampleBytes) &&
                 copy(fSpool, 0, fSpoolBytes);
            written = prefix + fSampleBytes + fSpoolBytes;
        }
        else if (chunk->IsLoaded())
        {
            written = std::min<int64_t>(chunk->size, static_cast<int64_t>(chunk->data.size()) - 1);
            ok = ok && writer.Write(chunk->data.data(), static_cast<size_t>(written));
        }
        else
        {
            written = std::min<int64_t>(chunk->size, chunk->sourceSize);
            ok = ok && copy(fHandle, chunk->sourceOffset, written);
        }
        const int64_t padded = int64_t{chunk->size} + (chunk->size & 1);
        for (int64_t left = padded - written; ok && left > 0; left -= 2)
            ok = writer.Write(zeros, static_cast<size_t>(std::min<int64_t>(left, 2)));
        ok = ok && written <= padded;
        position += 8 + padded;
    }
    const int64_t trailing = std::max<int64_t>(fFileLength - fContainerEnd, 0);
    ok = ok && copy(fHandle, fContainerEnd, trailing);
    if (!ok || writer.Commit() != 0) return false;
    // The file under the path is the new one now; the old one's handle goes with it.
    CloseFileHandle(fHandle);
    fHandle = OpenFileHandle(fPath.c_str(), file_open_flags::kReadWrite, 0);
    if (fHandle == kInvalidFileHandle)
    {
        // The new file is in place and whole; only this update can go on no further.
        fError = sound_file_error::kCannotOpen;
        return false;
    }
    fContainerEnd = position;
    fFileLength = position + trailing;
    return true;
}

void ChunkedSoundFile::NoteCommitted()
{
    for (int32_t i = 1; i < fChunks.Count(); ++i)
    {
        AVChunk* chunk = fChunks.ItemAt(i);
        chunk->sourceOffset = chunk->dataOffset;
        chunk->sourceSize = chunk->size;
        chunk->headerDirty = chunk->dataDirty = false;
    }
    int64_t start = 0;
    int64_t end = 0;
    if (SampleDataRange(start, end))
    {
        fSampleSource = start;
        fSampleBytes = end - start;
    }
    CloseFileHandle(fSpool);
    fSpool = kInvalidFileHandle;
    fSpoolBytes = 0;
    fUpdateChanged = false;
}
