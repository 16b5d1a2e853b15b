#pragma once

#include "editor/ComputerKeyLayouts.h"

#include <array>
#include <atomic>
#include <cstdint>

// What the virtual keyboard shows of the notes a track plays, passed from the renderer's thread to the
// keyboard's display worker as one 32-bit display word each:
//   bits 0-7 note, 8-9 kind (0 plain note, 1 scale degree, 2 chord interval), 10-15 carried, 16-23 the kind's
//   number c (signed), 24-29 the magnitude of its alteration d, 30 d negative, 31 key on.
// The word -1 clears the keys.
namespace vkeyboard
{
inline constexpr uint32_t kClearKeys = 0xFFFFFFFFu;
inline constexpr int kPlainNote = 0;
inline constexpr int kScaleDegree = 1;
inline constexpr int kChordInterval = 2;

// The word of one renderer event. An info word whose lowest byte is 100 carries nothing; otherwise its bits
// 0-1 are the kind, 8-13 are carried, 16-23 are c and the value shifted right by 24 is d.
uint32_t MakeDisplayWord(uint8_t status, uint8_t note, int32_t info);

struct display_event
{
    int key = 0; // 0 … 127
    int kind = kPlainNote;
    int number = 0;     // c
    int alteration = 0; // d
    bool keyOn = false;
};
display_event ReadDisplayWord(uint32_t word);

// A bounded queue of display words from one producer (the render thread) to one consumer (the display
// worker), without locks or allocation. A full queue drops a word, as a refused post is dropped; but a key's
// note-off and a clearing of the keys are never lost: a dropped one is remembered in atomic flags that the
// consumer takes after the queue, so no key stays lit after its note ended.
class DisplayQueue
{
public:
    static constexpr uint32_t kCapacity = 1024; // a power of two

    // Render thread. False when the word was dropped (a note-off or a clearing is then kept as a flag).
    bool Push(uint32_t word);
    // Display worker: the next word, false when none is left. After the queue the kept note-offs come out as
    // note-off words and a kept clearing as kClearKeys.
    bool Pop(uint32_t* word);
    int DroppedWords() const { return fDropped.load(std::memory_order_relaxed); }
    // Nothing left to pop, kept note-offs and clearing included (a snapshot: the producer may add more).
    bool Empty() const
    {
        return fHead.load(std::memory_order_acquire) == fTail.load(std::memory_order_acquire) &&
               !fPendingClear.load(std::memory_order_acquire) &&
               fPendingOffs[0].load(std::memory_order_acquire) == 0 &&
               fPendingOffs[1].load(std::memory_order_acquire) == 0;
    }

private:
    std::array<uint32_t, kCapacity> fWords{};
    std::atomic<uint32_t> fHead{0}; // next to read
    std::atomic<uint32_t> fTail{0}; // next to write
    std::array<std::atomic<uint64_t>, 2> fPendingOffs{};
    std::atomic<bool> fPendingClear{false};
    std::atomic<int> fDropped{0};
};

// The keyboard's range after the user chose a lowest note or an upper bound (one above the highest key): it
// always spans at least one octave, the choice not made giving way.
struct keyboard_range
{
    int lowest;
    int upper;
};
keyboard_range AfterLowestChosen(int lowest, int upper);
keyboard_range AfterUpperChosen(int lowest, int upper);

// The base C after octave steps, kept on a C inside the keyboard's keys (lowest … highest, both shown).
int TypedBaseAfterShift(int base, int steps, int lowest, int highest);

// One key's look in live mode.
struct live_key
{
    uint32_t tint = 0;
    const char* label = ""; // at most 7 characters
};

// The live-mode settings the key colours read.
struct live_layout
{
    int splitPoint = 60;
    int leftLowest = 48;  // the C of the base key octave
    int leftHighest = 48; // the last trigger key, or the lowest without any
    int playMode = 0;     // 0 Normal, 1 Scale, 6 Scale from chord, 7 Phrase
    int melodyPhrases = 0;
};
// The tint and label of every key: the left-hand zone and the rest below the split point, and the right hand
// by the play mode.
std::array<live_key, 128> LiveKeyColours(const live_layout& layout);

} // namespace vkeyboard
