#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <mutex>

// The last audio file rendered for a drag-out of a track or of the whole song: a second drag soon after
// drags that file instead of rendering again. It is written by the render job's thread and read by the
// window's, so every access takes its own lock.
class RenderedAudio
{
public:
    // How long a rendered file is offered again.
    static constexpr int64_t kFreshMicros = 60'000'000;

    RenderedAudio() = default;
    // A file still recorded when the record goes (its track deleted, the composition closed or replaced)
    // was never dropped into our windows and is asked for no more: it goes with the record, unless another
    // program was given it (drag_files::Release).
    ~RenderedAudio();
    RenderedAudio(const RenderedAudio&) = delete;
    RenderedAudio& operator=(const RenderedAudio&) = delete;

    // Records the path rendered with the format code at the time (µs; Store: now); returns the path recorded
    // before, which the caller may now release (empty when there was none, or it was the same path).
    PString StoreAt(const char* path, int32_t formatCode, int64_t nowMicros);
    PString Store(const char* path, int32_t formatCode);
    // True when a path is recorded, with this format code, no more than kFreshMicros before the time
    // (IsFresh: now). A stale record is cleared, its path given in *released (when asked) for the caller to
    // remove.
    bool IsFreshAt(int32_t formatCode, int64_t nowMicros, PString* released = nullptr);
    bool IsFresh(int32_t formatCode, PString* released = nullptr);
    // Empties the record; the path it held.
    PString Clear();

    PString Path() const;
    int32_t FormatCode() const;
    int64_t StoredAt() const;

private:
    mutable std::mutex fMutex;
    PString fPath;           // guarded by fMutex
    int32_t fFormatCode = 0; // guarded by fMutex
    int64_t fStoredAt = 0;   // guarded by fMutex
};
