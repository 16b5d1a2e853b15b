#include "fileio/AudioClipRequests.h"

#include <cstring>

namespace
{

// Tells requests apart without reading another thread's name: names hash with FNV-1a, their era folded in
// after them, entries take the top bit so that they never meet a name's key (an entry's id is never given
// again, so its era need not be part of its key). Two names of one key lose only the second's post of this
// block.
uint64_t NameKey(const char* name, size_t length, uint64_t era)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(name[i])) * 1099511628211ull;
    for (int byte = 0; byte < 8; ++byte)
        hash = (hash ^ ((era >> (8 * byte)) & 0xFF)) * 1099511628211ull;
    return (hash & ~(1ull << 63)) | 1; // never 0, the key of a free slot
}

uint64_t EntryKey(int32_t id)
{
    return (1ull << 63) | static_cast<uint32_t>(id);
}

} // namespace

bool AudioClipRequests::PostName(const char* name, uint64_t era)
{
    if (name == nullptr || name[0] == 0) return false;
    const size_t length = strnlen(name, kMaxNameLength + 1);
    if (length > kMaxNameLength) return false;
    return Post(NameKey(name, length, era), 0, era, name, length);
}

bool AudioClipRequests::PostEntry(int32_t id, uint64_t era)
{
    if (id <= 0) return false;
    return Post(EntryKey(id), id, era, nullptr, 0);
}

bool AudioClipRequests::Post(uint64_t key, int32_t id, uint64_t era, const char* name, size_t length)
{
    for (const Slot& slot : fSlots)
        if (slot.state.load(std::memory_order_acquire) == kWaiting &&
            slot.key.load(std::memory_order_relaxed) == key)
            return true;
    for (Slot& slot : fSlots)
    {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) continue;
        slot.id = id;
        slot.era = era;
        slot.length = length;
        if (length > 0) std::memcpy(slot.name, name, length);
        slot.key.store(key, std::memory_order_relaxed);
        slot.state.store(kWaiting, std::memory_order_release);
        fPosted.Release();
        return true;
    }
    return false;
}

void AudioClipRequests::Wake()
{
    fPosted.Release();
}

void AudioClipRequests::Wait()
{
    fPosted.Acquire();
}

bool AudioClipRequests::Take(Request* request)
{
    for (Slot& slot : fSlots)
    {
        int expected = kWaiting;
        if (!slot.state.compare_exchange_strong(expected, kTaking, std::memory_order_acquire)) continue;
        request->id = slot.id;
        request->era = slot.era;
        request->name.assign(slot.name, slot.length);
        slot.key.store(0, std::memory_order_relaxed);
        slot.state.store(kFree, std::memory_order_release);
        return true;
    }
    return false;
}
