#include "model/song/RenderedAudio.h"

#include "framework/DragFiles.h"
#include "framework/PTime.h"

namespace
{
// An owned copy: a PString made from a bare C text only borrows it, and the record outlives the caller's.
PString OwnedCopy(const char* text)
{
    PString copy;
    copy.SetTo(text != nullptr ? text : "");
    return copy;
}
} // namespace

RenderedAudio::~RenderedAudio()
{
    if (!fPath.IsEmpty()) drag_files::Release(fPath.String());
}

PString RenderedAudio::StoreAt(const char* path, int32_t formatCode, int64_t nowMicros)
{
    PString next = OwnedCopy(path);
    std::lock_guard lock(fMutex);
    PString old = fPath;
    fPath = next;
    fFormatCode = formatCode;
    fStoredAt = nowMicros;
    return old == next ? PString() : old;
}

PString RenderedAudio::Store(const char* path, int32_t formatCode)
{
    return StoreAt(path, formatCode, SystemTimeMicros());
}

bool RenderedAudio::IsFreshAt(int32_t formatCode, int64_t nowMicros, PString* released)
{
    std::lock_guard lock(fMutex);
    if (fPath.IsEmpty()) return false;
    const int64_t age = nowMicros - fStoredAt;
    // A clock set back makes the age negative: that file is not known to be recent.
    if (fFormatCode == formatCode && age >= 0 && age <= kFreshMicros) return true;
    if (age < 0 || age > kFreshMicros)
    {
        if (released != nullptr) *released = fPath;
        fPath = PString();
        fStoredAt = 0;
    }
    return false;
}

bool RenderedAudio::IsFresh(int32_t formatCode, PString* released)
{
    return IsFreshAt(formatCode, SystemTimeMicros(), released);
}

PString RenderedAudio::Clear()
{
    std::lock_guard lock(fMutex);
    PString old = fPath;
    fPath = PString();
    fStoredAt = 0;
    return old;
}

PString RenderedAudio::Path() const
{
    std::lock_guard lock(fMutex);
    return fPath;
}

int32_t RenderedAudio::FormatCode() const
{
    std::lock_guard lock(fMutex);
    return fFormatCode;
}

int64_t RenderedAudio::StoredAt() const
{
    std::lock_guard lock(fMutex);
    return fStoredAt;
}
