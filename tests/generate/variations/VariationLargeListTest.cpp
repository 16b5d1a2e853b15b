// The variations that once searched the whole list for every note, on phrases of 20,000 notes, each pinned by
// a digest of every field of its result. The digests were taken from those first implementations; the ones
// that replaced them must leave the very same notes in the same order.
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/AddedNoteVariations.h"
#include "generate/variations/EchoVariation.h"
#include "generate/variations/JoinNotes.h"
#include "generate/variations/PlayingVariations.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace variation_large_list_test
{

namespace
{
using Event = PhraseNoteEvent;

constexpr int kNotes = 20'000;

struct Xorshift
{
    uint64_t state;
    uint64_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

// Chords and runs of a few pitches, overlapping, some notes held to the end of the phrase, some of no length,
// some of a description only, some off their nominal start, some silent: every case the searches met.
void Fill(PhraseNoteList& list, uint64_t seed, int32_t length)
{
    Xorshift random{seed};
    int32_t start = 0;
    for (int i = 0; i < kNotes; ++i)
    {
        start += random.Below(3) == 0 ? 0 : 4 * random.Below(40);
        const int kind = random.Below(20);
        const int32_t noteLength = kind == 0 ? length - start : kind == 1 ? 0 : 8 * random.Below(100) + 1;
        Event e(start, std::max(noteLength, 0), 48 + random.Below(6) * 2, random.Below(127));
        if (kind == 2)
        {
            e.note_rendered = 0;
            e.flags = Event::kChordTone;
            e.note_index = static_cast<int8_t>(random.Below(3));
        }
        if (kind == 3) e.note_rendered = Event::kSilentPitch;
        if (kind == 4) e.start_offset = random.Below(21) - 10;
        list.AddEventCopy(e);
    }
    list.SortEvents();
    list.length = length;
}

uint64_t Mix(uint64_t hash, uint64_t value)
{
    for (int k = 0; k < 8; ++k, value >>= 8)
    {
        hash ^= value & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

uint64_t Digest(const PhraseNoteList& list, uint64_t hash)
{
    hash = Mix(hash, static_cast<uint32_t>(list.length));
    hash = Mix(hash, static_cast<uint32_t>(list.CountEvents()));
    for (const Event& e : list.events)
    {
        hash = Mix(hash, (uint64_t{static_cast<uint32_t>(e.start)} << 32) | static_cast<uint32_t>(e.length));
        hash = Mix(hash, (uint64_t{static_cast<uint32_t>(e.start_offset)} << 32) | e.flags);
        hash = Mix(hash, (uint64_t{std::bit_cast<uint32_t>(e.expr)} << 32) |
                             (uint64_t{static_cast<uint16_t>(e.note_rendered)} << 16) |
                             static_cast<uint8_t>(e.level));
    }
    return hash;
}

struct Row
{
    const char* label;
    const char* variation;
    std::vector<std::pair<int, float>> values;
    bool onRange;
    uint64_t expected;
};

// Runs the row's variation on one phrase, or over a range of two phrases placed end to end, and digests
// every phrase it leaves.
uint64_t RunRow(const Row& row)
{
    std::unique_ptr<PhraseController> variation = BuildVariation(row.variation);
    if (!variation) return 0;
    for (const auto& [index, value] : row.values)
        variation->ParameterAt(index)->value = value;
    RenderContext context;
    context.Reset();
    constexpr int32_t kLength = 100'000;
    PhraseInstance first;
    first.start = 0;
    first.length = kLength;
    Fill(first.rendered_notes, 0x243F6A8885A308D3ull, kLength);
    if (!row.onRange)
    {
        variation->Run(&first, context);
        return Digest(first.rendered_notes, 0xCBF29CE484222325ull);
    }
    PhraseInstance second;
    second.start = kLength;
    second.length = kLength;
    Fill(second.rendered_notes, 0x13198A2E03707344ull, kLength);
    first.UpdateDisplayRange();
    second.UpdateDisplayRange();
    const std::vector<RangePhrase> phrases{
        {&first, first.start, first.first_note_start, first.GetLinkedLength()},
        {&second, second.start, second.first_note_start, second.GetLinkedLength()}};
    const TrackRange range{phrases, nullptr, 0, std::numeric_limits<int32_t>::max(), nullptr, nullptr};
    variation->flags |= PhraseControllerFlags::kRunningOnRange;
    variation->Run(range, context);
    return Digest(second.rendered_notes, Digest(first.rendered_notes, 0xCBF29CE484222325ull));
}

const Row kRows[] = {
    {"Join Notes on a phrase",
     "Join Notes",
     {{join_notes_param::kTolerance, 10.0f}},
     false,
     0x8D7195D4DB6F1345ull},
    {"Join Notes on a phrase, every gap bridged",
     "Join Notes",
     {{join_notes_param::kTolerance, 1.0e9f}},
     false,
     0x8635C5D3077F503ull},
    {"Join Notes over two phrases", "Join Notes", {}, true, 0x4909345C425E8C46ull},
    {"MIDI Echo, four repetitions",
     "MIDI Echo",
     {{midi_echo_param::kDelay, 2.0f}, {midi_echo_param::kRepetitions, 4.0f}},
     false,
     0x17273B1FDD573C68ull},
    {"Staccato-Legato over two phrases, legato",
     "Staccato-Legato",
     {{staccato_legato_param::kAmount, 60.0f}},
     true,
     0x17CE7E308876D912ull},
    {"Add Chord Notes, three above",
     "Add Chord Notes",
     {{added_note_param::kInterval, 2.0f}},
     false,
     0x7931D8D50E645D3Cull},
    {"Strumming up and down",
     "Strumming",
     {{strumming_param::kDirection, static_cast<float>(strum_direction::kDownUp)},
      {strumming_param::kDelay, 20.0f}},
     false,
     0x9D20FDBD54BC2C55ull},
};

TEST(VariationLargeList, EachVariationKeepsItsResult)
{
    RegisterPhraseBuiltIns();
    for (const Row& row : kRows)
    {
        const uint64_t digest = RunRow(row);
        EXPECT_EQ(digest, row.expected)
            << row.label << ": got 0x" << std::hex << std::uppercase << digest << "ull";
    }
}

} // namespace
} // namespace variation_large_list_test
