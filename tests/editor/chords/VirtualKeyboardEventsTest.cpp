/*
 * Tests the pieces behind the virtual keyboard's display: packing a note event into one 32-bit
 * word, the queue that takes such words from one thread to another, the rule for the shown key
 * range, and the tints and labels for live playing. The queue tests build on the packing, since
 * they push packed words and unpack them after popping. The range and colour tests call plain
 * functions that compute a result from their arguments, without the queue.
 */
#include "editor/chords/VirtualKeyboardEvents.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace virtual_keyboard_events_test
{

namespace
{
using namespace vkeyboard;

TEST(VirtualKeyboardWord, EventsPackAndReadBack)
{
    struct Case
    {
        const char* what;
        uint8_t status;
        uint8_t note;
        int32_t info;
        int kind;
        int number;
        int alteration;
        bool on;
    };
    // The low byte of info gives the kind, bits 16 to 23 a signed number and the top byte a signed
    // alteration: 2 | (3 << 16) | 0xFF000000 reads as kind 2, number 3, alteration -1, and 0xFE in
    // the number's place is -2. A plain 100 matches neither kind 1 nor 2 and reads as kind 0 with
    // no extras. Status 0x91 is a note-on for another MIDI channel and still counts as key down.
    const Case cases[] = {
        {"plain note on", 0x90, 60, 100, 0, 0, 0, true},
        {"note off carries nothing either", 0x80, 60, 100, 0, 0, 0, false},
        {"scale degree 5", 0x91, 67, 1 | (5 << 16), 1, 5, 0, true},
        {"chord interval 3, flat", 0x90, 63, static_cast<int32_t>(2u | (3u << 16) | 0xFF000000u), 2, 3, -1,
         true},
        {"sharp ninth", 0x90, 74, 2 | (9 << 16) | (1 << 24), 2, 9, 1, true},
        {"negative number", 0x90, 50, 1 | (0xFE << 16), 1, -2, 0, true},
    };
    for (const Case& c : cases)
    {
        const display_event e = ReadDisplayWord(MakeDisplayWord(c.status, c.note, c.info));
        EXPECT_EQ(e.key, c.note) << c.what;
        EXPECT_EQ(e.kind, c.kind) << c.what;
        EXPECT_EQ(e.number, c.number) << c.what;
        EXPECT_EQ(e.alteration, c.alteration) << c.what;
        EXPECT_EQ(e.keyOn, c.on) << c.what;
    }
}

// 1,000 note-ons in one render block, then their note-offs, against a display worker draining meanwhile: the
// queue drops what does not fit, but no key stays lit.
TEST(VirtualKeyboardWord, AFloodOfNotesLeavesNoHungKey)
{
    DisplayQueue queue;
    // Just the display thread touches this array until join returns, so it needs no lock.
    std::array<bool, 128> lit{};
    std::atomic<bool> done{false};
    std::thread display(
        [&]
        {
            uint32_t word = 0;
            for (;;)
            {
                // The flag is read before the queue is drained. Read afterwards, it could hide
                // words pushed between the last Pop and the flag, and the thread would leave them
                // behind. It ends after a pass that saw the flag set and found nothing to pop.
                const bool finished = done.load(std::memory_order_acquire);
                bool any = false;
                while (queue.Pop(&word))
                {
                    any = true;
                    // The clearing word is a command for the whole keyboard and not a packed key,
                    // so it is handled before unpacking.
                    if (word == kClearKeys)
                    {
                        lit.fill(false);
                        continue;
                    }
                    const display_event e = ReadDisplayWord(word);
                    lit[static_cast<size_t>(e.key)] = e.keyOn;
                }
                if (finished && !any) return;
                std::this_thread::yield();
            }
        });
    // 1,000 is 7 * 128 + 104, so keys 0 to 103 are struck eight times and the others seven. The
    // results of Push are ignored because refused words are expected here.
    for (int i = 0; i < 1000; ++i)
        queue.Push(MakeDisplayWord(0x90, static_cast<uint8_t>(i % 128), 100));
    for (int i = 0; i < 1000; ++i)
        queue.Push(MakeDisplayWord(0x80, static_cast<uint8_t>(i % 128), 100));
    // The release store pairs with the acquire load in the thread: once it sees the flag, the
    // pushes made before it are visible too.
    done.store(true, std::memory_order_release);
    display.join();
    for (size_t key = 0; key < lit.size(); ++key)
        EXPECT_FALSE(lit[key]) << key;
}

TEST(VirtualKeyboardWord, AFullQueueKeepsNoteOffsAndTheClearing)
{
    DisplayQueue queue;
    for (uint32_t i = 0; i < DisplayQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.Push(MakeDisplayWord(0x90, 10, 100)));
    // With the queue full, each Push returns false and counts as dropped, but with different
    // effects: the note-on for key 20 is lost, while the note-off for key 30 and the clearing are
    // remembered. They come out after the queued words, the clearing first although it was pushed
    // last.
    EXPECT_FALSE(queue.Push(MakeDisplayWord(0x90, 20, 100))) << "a note-on is dropped";
    EXPECT_FALSE(queue.Push(MakeDisplayWord(0x80, 30, 100)));
    EXPECT_FALSE(queue.Push(kClearKeys));
    EXPECT_EQ(queue.DroppedWords(), 3);
    uint32_t word = 0;
    for (uint32_t i = 0; i < DisplayQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.Pop(&word));
    ASSERT_TRUE(queue.Pop(&word));
    EXPECT_EQ(word, kClearKeys);
    ASSERT_TRUE(queue.Pop(&word));
    EXPECT_EQ(ReadDisplayWord(word).key, 30);
    EXPECT_FALSE(ReadDisplayWord(word).keyOn);
    EXPECT_FALSE(queue.Pop(&word));
}

TEST(VirtualKeyboardRange, TheKeyboardAlwaysSpansAnOctave)
{
    struct Case
    {
        const char* what;
        bool lowestChosen;
        int lowest;
        int upper;
        int expectLowest;
        int expectUpper;
    };
    const Case cases[] = {
        {"84 under 96 stays", true, 84, 96, 84, 96},
        {"96 under 96 moves back to 84", true, 96, 96, 84, 96},
        {"an upper bound below lowest + 12 rises", false, 60, 66, 60, 72},
        {"a wide range stays", false, 36, 96, 36, 96},
    };
    for (const Case& c : cases)
    {
        // The bound just chosen decides which one gives way. Choosing the lowest key keeps the
        // upper bound, so 96 under 96 becomes 84; choosing the upper one keeps the lowest, so 66
        // over 60 becomes 72. A span of exactly 12 is enough.
        const keyboard_range r =
            c.lowestChosen ? AfterLowestChosen(c.lowest, c.upper) : AfterUpperChosen(c.lowest, c.upper);
        EXPECT_EQ(r.lowest, c.expectLowest) << c.what;
        EXPECT_EQ(r.upper, c.expectUpper) << c.what;
    }
}

TEST(VirtualKeyboardLiveColours, SplitPointScaleFromChordAndPhraseKeys)
{
    live_layout layout;
    layout.splitPoint = 60;
    layout.leftLowest = 48;
    layout.leftHighest = 52;
    layout.playMode = 6;
    const auto keys = LiveKeyColours(layout);
    // The left-hand range includes both ends: 48 and 52 are tinted, while their neighbours 47 and
    // 53 are grey.
    EXPECT_EQ(keys[47].tint, 0xA0AAAAAAu);
    EXPECT_EQ(keys[48].tint, 0x60FFE314u);
    EXPECT_EQ(keys[52].tint, 0x60FFE314u);
    EXPECT_EQ(keys[53].tint, 0xA0AAAAAAu);
    struct White
    {
        int key;
        const char* label;
        uint32_t tint;
    };
    // Labels follow the distance from the split key, 60: 64 is 4 semitones up and shows 3, 79 is
    // 19 up, or 7 within its octave, and shows 5. The tint's top byte alternates per octave, 0x80
    // from 60, 0x60 from 72 and 0x80 again from 84.
    for (const White& w :
         {White{60, "R", 0x8082D1FFu}, White{64, "3", 0x8082D1FFu}, White{71, "7", 0x8082D1FFu},
          White{72, "R", 0x6082D1FFu}, White{79, "5", 0x6082D1FFu}, White{84, "R", 0x8082D1FFu}})
    {
        EXPECT_STREQ(keys[static_cast<size_t>(w.key)].label, w.label) << w.key;
        EXPECT_EQ(keys[static_cast<size_t>(w.key)].tint, w.tint) << w.key;
    }
    EXPECT_EQ(keys[61].tint, 0xA0AAAAAAu) << "black keys are grey";
    EXPECT_STREQ(keys[61].label, "");

    // In this mode three phrases light three neighbouring keys from the split key on, the black
    // key 61 included, and key 63 is grey again.
    layout.playMode = 7;
    layout.melodyPhrases = 3;
    auto phrases = LiveKeyColours(layout);
    for (int key : {60, 61, 62})
        EXPECT_EQ(phrases[static_cast<size_t>(key)].tint, 0x80FD8EFFu) << key;
    EXPECT_EQ(phrases[63].tint, 0xA0AAAAAAu);
    EXPECT_STREQ(phrases[60].label, "");
    layout.melodyPhrases = 0;
    phrases = LiveKeyColours(layout);
    EXPECT_EQ(phrases[60].tint, 0x80FD8EFFu) << "no melody track: the split key alone";
    EXPECT_STREQ(phrases[60].label, "?");
    EXPECT_EQ(phrases[61].tint, 0xA0AAAAAAu);

    // This mode leaves the split key without tint or label, although the split point is still set.
    layout.playMode = 1;
    const auto scale = LiveKeyColours(layout);
    EXPECT_EQ(scale[60].tint, 0u);
    EXPECT_STREQ(scale[60].label, "");
}

} // namespace
} // namespace virtual_keyboard_events_test
