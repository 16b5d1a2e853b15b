/*
 * Runs note variations with extreme parameter values over random note lists and checks the results
 * for start order and size. Tangle builds the same awkward input on every call, and kHostile
 * supplies values that break naive clamping or integer conversion. The first test applies each
 * variation to one phrase and then, with the same variation object, to two adjoining phrases as a
 * range. The second puts a huge count on ten thousand notes.
 */
#include "framework/PRandom.h"
#include "tests/generate/variations/NoteVariationFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace note_variation_limits_test
{

using namespace note_fixture;

namespace
{
constexpr const char* kVariations[] = {
    "Transpose",       "Limit Note Range", "Quantize",     "Humanize",
    "Delay Notes",     "Rotate Notes",     "Strumming",    "Swing",
    "Staccato-Legato", "Make Monophonic",  "Add Interval", "Add Chord Notes"};

// Overlapping notes, notes of length 0, chords, and pitches outside the MIDI range.
std::vector<Note> Tangle(int count)
{
    // The fixed seed makes every call with the same count return the same list, so a failing
    // combination can be repeated.
    RandomState state{0x1234567, 0x89ABCDEF};
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i)
    {
        // Clearing the low three bits puts starts on multiples of 8, so in a long list many notes
        // share a start and form chords.
        const int32_t start = static_cast<int32_t>(RandomDouble(&state) * 2048.0f) & ~7;
        // Subtracting 50 makes the shortest draws negative, and std::max below turns those into
        // length 0.
        const int32_t length = static_cast<int32_t>(RandomDouble(&state) * 600.0f) - 50;
        const int pitch = static_cast<int>(RandomDouble(&state) * 140.0f) - 6;
        notes.push_back(
            {start, std::max(length, 0), pitch, static_cast<int>(RandomDouble(&state) * 130.0f) - 3});
    }
    // The stable sort keeps notes with equal starts in the order drawn.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.start < b.start; });
    return notes;
}

// NaN fails every ordered comparison, so it slips through a clamp written with < and >, and
// 1.0e30f does not fit in an int32_t.
const float kHostile[] = {
    std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f, 1000.0f, -1000.0f, 0.5f};

// Whatever the values, every variation gives a list in start order that stays within what a stored list
// holds, on one phrase and across a track.
TEST(NoteVariationLimitsTest, HostileValuesKeepTheListsSound)
{
    RenderContext context;
    TwoBarContext(context);
    for (const char* name : kVariations)
        for (const float value : kHostile)
            for (const int count : {0, 1, 400})
            {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(value) + " " + std::to_string(count));
                auto variation = Variation(name, {});
                for (int32_t i = 0; i < variation->CountParameters(); ++i)
                    variation->SetParamValue(i, value);
                const std::vector<Note> notes = Tangle(count);
                auto alone = Instance(512, 2048, notes);
                variation->Run(alone.get(), context);
                EXPECT_TRUE(SortedByStart(alone->rendered_notes));
                // The bound is twelve notes per input note: 4800 for 400 notes. With no input it
                // is 12 rather than 0.
                EXPECT_LE(alone->rendered_notes.CountEvents(), 12 * std::max(count, 1));

                auto first = Instance(0, 2048, notes);
                auto second = Instance(2048, 2048, notes);
                Range range({first.get(), second.get()});
                variation->Run(range.range, context);
                EXPECT_TRUE(SortedByStart(first->rendered_notes));
                EXPECT_TRUE(SortedByStart(second->rendered_notes));
                EXPECT_LE(first->rendered_notes.CountEvents(), 12 * std::max(count, 1));
            }
}

// A run with huge values on ten thousand notes ends, and the added-note variations stop at twelve voices.
TEST(NoteVariationLimitsTest, ManyNotesAndHugeCounts)
{
    RenderContext context;
    TwoBarContext(context);
    // Starts are multiples of 8, so thousands of these notes must share a start with others.
    const std::vector<Note> notes = Tangle(10'000);
    for (const char* name : {"Add Interval", "Add Chord Notes"})
    {
        auto instance = Instance(0, 4096, notes);
        // 1.0e9f still fits in an int32_t, but multiplied by the number of notes it would not.
        Variation(name, {0, 1.0e9f, 0})->Run(instance.get(), context);
        EXPECT_LE(instance->rendered_notes.CountEvents(), 12 * 10'000) << name;
        EXPECT_TRUE(SortedByStart(instance->rendered_notes)) << name;
    }
}
} // namespace
} // namespace note_variation_limits_test
