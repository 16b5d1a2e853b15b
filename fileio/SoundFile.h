#pragma once

#include "fileio/ChunkedSoundFile.h"
#include "fileio/SoundFormat.h"

#include <cstdint>
#include <memory>

// The handle callers use for WAV (kind 3) and AIFF/AIFC (kind 4) files. Reading: open in mode 0, GetFormat,
// ReadFrames until it returns -1 or fewer frames than asked. Writing: open in mode 1, SetFormat once,
// optional SetText, WriteFrames any number of times; destroying the handle writes the headers and puts the
// file in place. Updating: open in mode 2 (an error of kDamaged refuses a file its chunks do not describe),
// then SetFormat, SetText (an id the file has gets its text replaced), SetWritePosition and WriteFrames (over
// the stored frames, or after them from GetFrameCount() on) in any order; closing writes what changed
// (ChunkedSoundFile says how a failure leaves the file).
class SoundFile
{
public:
    SoundFile(const char* path, int32_t kind, int32_t mode);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    int32_t GetError() const { return fError; }
    int32_t Open(const char* path, int32_t kind, int32_t mode);
    int32_t SetFormat(const SoundFormat& format);
    const SoundFormat* GetFormat();
    int32_t SetText(uint32_t id, const char* text);
    const char* GetText(uint32_t id) const;
    const char* GetTextAt(int32_t index, uint32_t* id) const;
    int32_t SetReadPosition(int32_t frame);
    int32_t ReadFrames(void* buffer, int32_t* count);
    int32_t WriteFrames(const void* buffer, int32_t count);
    // Update mode: where the next WriteFrames starts, 0 … GetFrameCount(); 0 or -1.
    int32_t SetWritePosition(int32_t frame);
    // The frames the file holds (with those written since it opened); 0 without.
    int64_t GetFrameCount() const;
    // Writes the headers and closes the file now: 0 when a created file was written whole and put in place,
    // -1 when it was not (nothing is left under its path then but an older file); for an update, 0 when every
    // change reached the file. Later calls answer the same.
    int32_t Close();
    // Closes a created file without putting it in place (a render that failed): an older file stays.
    void Discard();
    int32_t GetKind() const { return fKind; }
    ChunkedSoundFile* Implementation() const { return fImplementation.get(); }

private:
    std::unique_ptr<ChunkedSoundFile> fImplementation;
    int32_t fKind = 0;
    int32_t fError = sound_file_error::kUnknownKind;
};
