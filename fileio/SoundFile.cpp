#include "fileio/SoundFile.h"

#include "fileio/AIFFFile.h"
#include "fileio/WAVFile.h"

SoundFile::SoundFile(const char* path, int32_t kind, int32_t mode)
{
    Open(path, kind, mode);
}

SoundFile::~SoundFile() = default;

int32_t SoundFile::Open(const char* path, int32_t kind, int32_t mode)
{
    fKind = kind;
    if (kind != sound_file_kind::kWAV && kind != sound_file_kind::kAIFF)
    {
        fImplementation.reset();
        fError = sound_file_error::kUnknownKind;
        return fError;
    }
    // Another kind needs another implementation; the old one closes (and finishes its file) first.
    const bool isWAV = dynamic_cast<WAVFile*>(fImplementation.get()) != nullptr;
    if (fImplementation == nullptr || isWAV != (kind == sound_file_kind::kWAV))
    {
        fImplementation.reset();
        if (kind == sound_file_kind::kWAV)
            fImplementation = std::make_unique<WAVFile>();
        else
            fImplementation = std::make_unique<AIFFFile>();
    }
    fError = fImplementation->Open(path, mode);
    return fError;
}

int32_t SoundFile::SetFormat(const SoundFormat& format)
{
    return fImplementation ? fImplementation->SetFormat(format) : sound_file_error::kUnknownKind;
}

const SoundFormat* SoundFile::GetFormat()
{
    return fImplementation ? fImplementation->GetFormat() : nullptr;
}

int32_t SoundFile::SetText(uint32_t id, const char* text)
{
    return fImplementation ? fImplementation->SetText(id, text) : sound_file_error::kUnknownKind;
}

const char* SoundFile::GetText(uint32_t id) const
{
    return fImplementation ? fImplementation->GetText(id) : nullptr;
}

const char* SoundFile::GetTextAt(int32_t index, uint32_t* id) const
{
    return fImplementation ? fImplementation->GetTextAt(index, id) : nullptr;
}

int32_t SoundFile::SetReadPosition(int32_t frame)
{
    return fImplementation ? fImplementation->SetReadPosition(frame) : sound_file_error::kUnknownKind;
}

int32_t SoundFile::ReadFrames(void* buffer, int32_t* count)
{
    if (!fImplementation)
    {
        if (count != nullptr) *count = 0;
        return sound_file_error::kUnknownKind;
    }
    return fImplementation->ReadFrames(buffer, count);
}

int32_t SoundFile::WriteFrames(const void* buffer, int32_t count)
{
    return fImplementation ? fImplementation->WriteFrames(buffer, count) : sound_file_error::kUnknownKind;
}

int32_t SoundFile::SetWritePosition(int32_t frame)
{
    return fImplementation ? fImplementation->SetWritePosition(frame) : sound_file_error::kUnknownKind;
}

int64_t SoundFile::GetFrameCount() const
{
    return fImplementation ? fImplementation->StoredFrames() : 0;
}

int32_t SoundFile::Close()
{
    return fImplementation ? fImplementation->Finish() : sound_file_error::kUnknownKind;
}

void SoundFile::Discard()
{
    if (fImplementation) fImplementation->Discard();
}
