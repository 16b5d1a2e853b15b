#pragma once

#include "framework/PSemaphore.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

// The clips the audio thread asked for and did not find: a file name not in the pool yet, or an entry whose
// clip was let go. Posting never waits and never allocates, so the audio thread can ask in the middle of its
// block; the pool's loader thread takes the requests and decodes the files.
//
// A request that is still waiting is not posted twice, so a phrase asking once per block fills no slots. When
// every slot is taken, a request is dropped: the phrase asks again in its next block.
//
// Each request carries the era of the pool it was meant for (the pool counts its clears), so that one made
// for a pool since cleared is not served into the new one; a name asked for in two eras is two requests.
class AudioClipRequests
{
public:
    static constexpr size_t kSlots = 32;
    // Longer names are not asked for; no file system gives paths this long in practice.
    static constexpr size_t kMaxNameLength = 4095;

    struct Request
    {
        int32_t id = 0;   // an entry to decode again, or 0
        std::string name; // a file to add, when id is 0
        uint64_t era = 0; // the pool's clears when it was asked for
    };

    AudioClipRequests() = default;
    AudioClipRequests(const AudioClipRequests&) = delete;
    AudioClipRequests& operator=(const AudioClipRequests&) = delete;

    // From any thread. False when the request was dropped (or the name is too long).
    bool PostName(const char* name, uint64_t era = 0);
    bool PostEntry(int32_t id, uint64_t era = 0);
    // Wakes Wait without a request, to stop the loader.
    void Wake();

    // The loader: waits for a post (or a Wake), then takes every request waiting, in slot order.
    void Wait();
    bool Take(Request* request);

private:
    enum SlotState : int
    {
        kFree,
        kWriting,
        kWaiting,
        kTaking,
    };
    struct Slot
    {
        std::atomic<int> state{kFree};
        std::atomic<uint64_t> key{0};
        int32_t id = 0;
        uint64_t era = 0;
        size_t length = 0;
        char name[kMaxNameLength + 1] = {};
    };

    bool Post(uint64_t key, int32_t id, uint64_t era, const char* name, size_t length);

    std::array<Slot, kSlots> fSlots;
    PSemaphore fPosted;
};
