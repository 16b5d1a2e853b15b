/*
 * Packs the renderer's note events into 32-bit words, passes them between two threads, and works
 * out the keyboard's ranges and key colours. A word from MakeDisplayWord goes through
 * DisplayQueue::Push and Pop and is taken apart by ReadDisplayWord. Push alone advances fTail and
 * Pop alone advances fHead, so the queue holds good for one producer and one consumer. The range
 * and colour functions keep no state.
 */
#include "editor/chords/VirtualKeyboardEvents.h"

#include <algorithm>

namespace vkeyboard
{
namespace
{
constexpr uint32_t kNoteOnStatus = 0x90;
constexpr int32_t kEmptyInfo = 100;
constexpr uint32_t kGreyTint = 0xA0AAAAAA;
constexpr uint32_t kLeftZoneTint = 0x60FFE314;
constexpr uint32_t kOddOctaveTint = 0x6082D1FF;
constexpr uint32_t kEvenOctaveTint = 0x8082D1FF;
constexpr uint32_t kPhraseTint = 0x80FD8EFF;
constexpr int kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr const char* kWhiteLabels[7] = {"R", "2", "3", "4", "5", "6", "7"};
} // namespace

uint32_t MakeDisplayWord(uint8_t status, uint8_t note, int32_t info)
{
    // Note 60 switched on with info 0xFF030002 has kind 2, c 3 and d -1 and becomes 0xC103023C.
    // The note must stay below 128: bit 7 is then clear and no event can equal kClearKeys.
    uint32_t word = note;
    if ((status & 0xF0) == kNoteOnStatus) word |= 0x80000000u;
    if ((info & 0xFF) == kEmptyInfo) return word;
    const auto bits = static_cast<uint32_t>(info);
    word |= (bits & 0x3u) << 8;
    word |= ((bits >> 8) & 0x3Fu) << 10;
    word |= ((bits >> 16) & 0xFFu) << 16;
    const int32_t d = info >> 24;
    const uint32_t magnitude = static_cast<uint32_t>(d < 0 ? -d : d) & 0x3Fu;
    word |= magnitude << 24;
    if (info < 0) word |= 0x40000000u;
    return word;
}

display_event ReadDisplayWord(uint32_t word)
{
    display_event event;
    event.key = static_cast<int>(word & 0x7F);
    event.kind = static_cast<int>((word >> 8) & 0x3);
    event.number = static_cast<int8_t>((word >> 16) & 0xFF);
    const int magnitude = static_cast<int>((word >> 24) & 0x3F);
    event.alteration = (word & 0x40000000u) != 0 ? -magnitude : magnitude;
    event.keyOn = (word & 0x80000000u) != 0;
    return event;
}

bool DisplayQueue::Push(uint32_t word)
{
    // Both counters run on unmasked, and their unsigned difference is the fill level even after a
    // wrap: tail 2 and head 0xFFFFFFFE mean 4 words. The release store below publishes the slot
    // after it is written.
    const uint32_t tail = fTail.load(std::memory_order_relaxed);
    const uint32_t head = fHead.load(std::memory_order_acquire);
    if (tail - head < kCapacity)
    {
        fWords[tail & (kCapacity - 1)] = word;
        fTail.store(tail + 1, std::memory_order_release);
        return true;
    }
    fDropped.fetch_add(1, std::memory_order_relaxed);
    // kClearKeys has bit 31 set like a note-on, so it needs a test of its own; a dropped note-on
    // leaves no flag.
    if (word == kClearKeys)
        fPendingClear.store(true, std::memory_order_release);
    else if ((word & 0x80000000u) == 0)
    {
        // Key 70 sets bit 6 of the second half, which Pop turns back into 1 * 64 + 6.
        const uint32_t key = word & 0x7F;
        fPendingOffs[key >> 6].fetch_or(uint64_t{1} << (key & 63), std::memory_order_release);
    }
    return false;
}

bool DisplayQueue::Pop(uint32_t* word)
{
    const uint32_t head = fHead.load(std::memory_order_relaxed);
    const uint32_t tail = fTail.load(std::memory_order_acquire);
    if (head != tail)
    {
        *word = fWords[head & (kCapacity - 1)];
        // The slot is given back after its word has been copied out; from here on the producer may
        // overwrite it.
        fHead.store(head + 1, std::memory_order_release);
        return true;
    }
    if (fPendingClear.exchange(false, std::memory_order_acq_rel))
    {
        *word = kClearKeys;
        return true;
    }
    for (uint32_t half = 0; half < 2; ++half)
    {
        uint64_t pending = fPendingOffs[half].load(std::memory_order_acquire);
        while (pending != 0)
        {
            const int bit = __builtin_ctzll(pending);
            const uint64_t mask = uint64_t{1} << bit;
            if (fPendingOffs[half].fetch_and(~mask, std::memory_order_acq_rel) & mask)
            {
                *word = half * 64 + static_cast<uint32_t>(bit);
                return true;
            }
            pending &= ~mask;
        }
    }
    return false;
}

keyboard_range AfterLowestChosen(int lowest, int upper)
{
    if (upper - 12 < lowest) lowest = upper - 12;
    return {lowest, upper};
}

keyboard_range AfterUpperChosen(int lowest, int upper)
{
    if (upper < lowest + 12) upper = lowest + 12;
    return {lowest, upper};
}

int TypedBaseAfterShift(int base, int steps, int lowest, int highest)
{
    // The first C at or above the lowest key, the last at or below the highest: a range always holds one.
    const int first = (std::clamp(lowest, 0, 127) + 11) / 12 * 12;
    // max keeps the bounds in order, which std::clamp requires. For keys 49 to 84 first is 60 and
    // last is 84, so base 64 goes to 72 one octave up and stops at 84 three octaves up.
    const int last = std::max(first, std::clamp(highest, 0, 127) / 12 * 12);
    const int shifted = base / 12 * 12 + 12 * steps;
    return std::clamp(shifted, first, last);
}

std::array<live_key, 128> LiveKeyColours(const live_layout& layout)
{
    std::array<live_key, 128> keys{};
    const int split = std::clamp(layout.splitPoint, 0, 128);
    for (int key = 0; key < split; ++key)
        keys[static_cast<size_t>(key)].tint =
            key >= layout.leftLowest && key <= layout.leftHighest ? kLeftZoneTint : kGreyTint;
    if (layout.playMode == 6)
    {
        for (int key = split; key < 128; ++key)
        {
            live_key& out = keys[static_cast<size_t>(key)];
            const int* white = std::find(std::begin(kWhiteKeys), std::end(kWhiteKeys), key % 12);
            if (white == std::end(kWhiteKeys))
            {
                out.tint = kGreyTint;
                continue;
            }
            out.label = kWhiteLabels[white - std::begin(kWhiteKeys)];
            // Octaves are counted from the split point, not from C: with a split of 65, keys 65 to
            // 76 share one tint and 77 starts the other.
            out.tint = ((key - split) / 12) % 2 == 1 ? kOddOctaveTint : kEvenOctaveTint;
        }
    }
    else if (layout.playMode == 7)
    {
        // Three phrases from a split of 60 tint keys 60 to 62. With none, max still leaves the
        // split key tinted, to carry the "?".
        const int last = std::max(split, split + layout.melodyPhrases - 1);
        for (int key = split; key < 128; ++key)
        {
            live_key& out = keys[static_cast<size_t>(key)];
            if (key <= last)
            {
                out.tint = kPhraseTint;
                if (layout.melodyPhrases < 1) out.label = "?";
            }
            else
                out.tint = kGreyTint;
        }
    }
    // In the other modes the right-hand keys keep tint 0 and an empty label.
    return keys;
}

} // namespace vkeyboard
