/*
 * Rewrites the notes already rendered into a phrase: it multiplies chord notes across octaves,
 * hides or drops notes, and exchanges which chord note an event refers to. Each callback reads its
 * settings from the controller and edits rendered_notes in place, telling kinds of notes apart by
 * their flags and note_index. The spreading, hiding and extracting callbacks go through
 * ForEachTargetPhrase and so serve a single instance or a whole track range, while swapping and
 * permuting need the chord at the instance's position and do nothing without an instance. Notes to
 * be dropped are first marked with kDeletedSlot and purged after the loop, so indices stay valid
 * while it runs.
 */
#include "generate/variations/ChordNoteVariations.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/variations/TrackRangeWalk.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <span>

namespace
{
using Event = PhraseNoteEvent;

// A parameter's integer part, held within the 32 bits; NaN reads as 0.
int32_t ChordVariationInt(float value)
{
    // std::clamp passes NaN through, and converting NaN to an integer is undefined, so it has to
    // be caught first.
    if (std::isnan(value)) return 0;
    // Truncation goes toward zero, so 2.9 gives 2 and -1.7 gives -1. The limits of two billion lie
    // inside the int32_t range, which keeps the cast defined for infinities as well.
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2.0e9f, 2.0e9f));
}

// ---- "Spread Out Chord Notes"

// The octave offsets of each chord note, one group per chord note index; the menu texts show the same
// schemes as voicing patterns.
struct SpreadScheme
{
    // The spans only refer to the constexpr offset arrays below, so whatever a scheme points at
    // must have static lifetime.
    std::array<std::span<const int8_t>, 3> groups;
};

constexpr int8_t kOffsets0M1[] = {0, -1};
constexpr int8_t kOffsets0M2[] = {0, -2};
constexpr int8_t kOffsetsM1P1[] = {-1, 1};
constexpr int8_t kOffsetsM1M2[] = {-1, -2};
constexpr int8_t kOffsets0P1[] = {0, 1};
constexpr int8_t kOffsetsP1to2[] = {1, 0, -1, -2};
constexpr int8_t kOffsets0toM3[] = {0, -1, -2, -3};
constexpr int8_t kOffsetsM1toM3[] = {-1, -2, -3};
constexpr int8_t kOffset0[] = {0};
constexpr int8_t kOffsetP1[] = {1};
constexpr int8_t kOffsetM1[] = {-1};
constexpr int8_t kOffsetM2[] = {-2};

// In the first row chord note 0 becomes two notes, one in place and one an octave down, note 1
// moves up an octave and note 2 keeps its octave. On a track, a note 0 rendered at 60 thus yields
// 60 and 48.
const std::array<SpreadScheme, 8> kSpreadSchemes{{
    {{kOffsets0M1, kOffsetP1, kOffset0}},     // [0,-1;1;0]
    {{kOffsets0M2, kOffsetM1, kOffset0}},     // [0,-2;-1;0]
    {{kOffsetM2, kOffset0, kOffsets0M1}},     // [-2;0;0,-1]
    {{kOffsetsM1P1, kOffset0, kOffsetM1}},    // [-1,1;0;-1]
    {{kOffsetsM1M2, kOffset0, kOffsets0P1}},  // [-1,-2;0;0,1]
    {{kOffsetsP1to2, kOffsets0M1, kOffset0}}, // [1,0,-1,-2;0,-1;0]
    {{kOffsetP1, kOffsets0toM3, kOffset0}},   // [1;0,-1,-2,-3;0]
    {{kOffset0, kOffset0, kOffsetsM1toM3}},   // [0;0;-1,-2,-3]
}};

// Replaces each chord tone of index 0 to 2 by one copy per offset in its group; other notes,
// including chord notes of index 3 and up, are left alone.
void SpreadOut(PhraseNoteList& notes, const SpreadScheme& scheme, bool onTrack)
{
    // Taken before anything is appended, so the loop never visits its own copies and spreads them
    // again.
    const int n = notes.CountEvents();
    // The count the list will have after the purge, with slots deleted beforehand still included.
    // Replacing one note by a group of four raises it by three.
    int64_t live = n;
    for (int i = 0; i < n; ++i)
    {
        const Event& note = notes.EventAt(i);
        if (note.IsDeleted() || (note.flags & Event::kChordTone) == 0) continue;
        const int k = note.note_index;
        if (k < 0 || k >= static_cast<int>(scheme.groups.size())) continue;
        const std::span<const int8_t> group = scheme.groups[static_cast<size_t>(k)];
        // A list never grows past what a stored list may hold: the notes beyond stay as they are.
        if (live - 1 + static_cast<int64_t>(group.size()) > PhraseNoteList::kMaxStoredEvents) continue;
        for (const int8_t v : group)
        {
            // Fetched by index again for each copy, because Add may move the list's storage and
            // leave the reference taken above dangling.
            Event copy(notes.EventAt(i));
            if (onTrack)
            {
                // On a track the pitches are already rendered: the copy moves from where the note sounds.
                copy.oct = static_cast<int8_t>(copy.oct + v);
                copy.note_rendered = static_cast<int16_t>(copy.note_rendered + 12 * v);
            }
            else
            {
                // Off a track the offset replaces the note's octave instead of adding to it, and
                // note_rendered is not touched.
                copy.oct = v;
            }
            notes.events.Add(std::move(copy));
        }
        notes.EventAt(i).flags = Event::kDeletedSlot;
        live += static_cast<int64_t>(group.size()) - 1;
    }
    notes.PurgeDeletedEvents();
    notes.SortEvents();
}

// ---- "Extract Notes"

bool ExtractKeeps(const Event& note, std::span<const int32_t> selectors)
{
    // One matching selector is enough to keep a note.
    const auto any = [&](auto test) { return std::any_of(selectors.begin(), selectors.end(), test); };
    namespace code = note_selector_code;
    // The order of the tests matters: an absolute note is compared by its bare index whatever else
    // is flagged, and a bass note answers only to the bass selector even if it is also flagged as
    // a chord tone.
    if ((note.flags & Event::kAbsolute) != 0) return any([&](int32_t s) { return s == note.note_index; });
    if ((note.flags & Event::kBass) == 0)
    {
        if ((note.flags & Event::kChordTone) != 0)
            return any(
                [&](int32_t s)
                {
                    // The range check stops an index outside the chord note codes from matching a
                    // selector of another group. A negative index falls below kFirstChordNote and
                    // matches nothing.
                    return s >= code::kFirstChordNote && s <= code::kLastChordNote &&
                           s == code::kFirstChordNote + note.note_index;
                });
        if ((note.flags & Event::kScaleDegree) != 0)
            return any(
                [&](int32_t s) {
                    return s >= code::kFirstDegree && s <= code::kLastDegree &&
                           s == code::kFirstDegree + note.note_index;
                });
        return false; // a hit without pitch
    }
    return any([](int32_t s) { return s == code::kBass; });
}

// Calls action on the target phrase, or on every instance of the range walk, with whether it runs on a track
// and the tick the parameters are read at.
template <typename Action> void ForEachTargetPhrase(const RunTarget& target, Action action)
{
    // An instance takes precedence over a range; with neither set, action is not called.
    if (target.instance != nullptr)
        action(*target.instance, false, target.instance->GetPosition());
    else if (target.range != nullptr)
        ForEachRangeInstance(*target.range, [&](PhraseInstance& instance) { action(instance, true, 0); });
}

// ---- "Swap Chord Notes" and "Permute Chord Notes"

// The number of notes of the chord at the instance, 3 when there is none.
int ChordSizeAt(RenderContext& context, int32_t tick)
{
    const BasicChord* chord = context.GetChordAt(tick);
    const int size = chord != nullptr ? chord->intervals.Count() : 0;
    return size > 0 ? size : 3;
}

bool CountedFromBottom(const Event& note)
{
    return !note.IsDeleted() && (note.flags & (Event::kChordTone | Event::kFromTop)) == Event::kChordTone;
}

// Shares its value with the note_index that, together with kFromTop, denotes the highest chord
// note.
constexpr int kLastChordNote = -1; // "Last" in a swap pair

struct SwapPair
{
    int a;
    int b;
};

// Only a can be kLastChordNote; b is always a plain index from the bottom, and the swap loop
// relies on that. Unknown selections fall back to the two lowest notes.
SwapPair SwapPairOf(int selection)
{
    switch (selection)
    {
    case 1:
        return {2, 0};
    case 2:
        return {kLastChordNote, 0};
    case 3:
        return {2, 1};
    case 4:
        return {kLastChordNote, 1};
    case 5:
        return {kLastChordNote, 2};
    default:
        return {1, 0};
    }
}

constexpr int kPermutationSize = 12;
} // namespace

void SpreadOutChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    ForEachTargetPhrase(target,
                        [&](PhraseInstance& instance, bool onTrack, int32_t tick)
                        {
                            const int32_t e = ChordVariationInt(self.ReadParameter(0, tick));
                            if (e == 0) return;
                            // Selection 3 picks entry 2, and a value outside 1 to 8 picks the
                            // first scheme.
                            const size_t scheme = e >= 1 && e <= 8 ? static_cast<size_t>(e - 1) : 0;
                            SpreadOut(instance.rendered_notes, kSpreadSchemes[scheme], onTrack);
                        });
}

// Toggles a flag only, so hidden notes stay in the list and a later run with the parameter at 0
// brings them back.
void ShowHideChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    ForEachTargetPhrase(target,
                        [&](PhraseInstance& instance, bool, int32_t tick)
                        {
                            const bool hide = ChordVariationInt(self.ReadParameter(0, tick)) != 0;
                            for (Event& note : instance.rendered_notes.events)
                            {
                                if (note.IsDeleted()) continue;
                                if (hide)
                                    note.flags |= Event::kNonExistent;
                                else
                                    note.flags &= ~Event::kNonExistent;
                            }
                        });
}

void ExtractNotesCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    ForEachTargetPhrase(target,
                        [&](PhraseInstance& instance, bool, int32_t tick)
                        {
                            std::array<int32_t, 4> selectors{};
                            for (int32_t i = 0; i < 4; ++i)
                                selectors[static_cast<size_t>(i)] =
                                    ChordVariationInt(self.ReadParameter(i, tick));
                            PhraseNoteList& notes = instance.rendered_notes;
                            for (Event& note : notes.events)
                                if (!note.IsDeleted() && !ExtractKeeps(note, selectors))
                                    note.flags = Event::kDeletedSlot;
                            notes.PurgeDeletedEvents();
                        });
}

void SwapChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    const int32_t position = instance.GetPosition();
    const int k = ChordSizeAt(context, position);
    const SwapPair pair = self.CountParameters() > 0
                              ? SwapPairOf(ChordVariationInt(self.ReadParameter(0, position)))
                              : SwapPair{1, 0};
    // Each note takes at most one branch, so a note just moved from b to a is not moved back in
    // the same pass.
    for (Event& note : instance.rendered_notes.events)
    {
        if (note.IsDeleted()) continue;
        const int i = note.note_index;
        if (i == pair.b && CountedFromBottom(note))
        {
            if (pair.a == kLastChordNote)
            {
                note.note_index = -1;
                note.flags |= Event::kFromTop;
            }
            else
            {
                note.note_index = static_cast<int8_t>(pair.a);
            }
        }
        else if (pair.a == kLastChordNote)
        {
            // The highest note can be written two ways, as index k - 1 or as -1 with kFromTop, and
            // both must become b. In a four-note chord, index 3 and index -1 from the top are the
            // same note.
            if ((note.flags & Event::kChordTone) != 0 &&
                (i + 1 == k || (i == -1 && (note.flags & Event::kFromTop) != 0)))
            {
                // Without clearing this flag, the new index would still be counted from the top.
                note.flags &= ~Event::kFromTop;
                note.note_index = static_cast<int8_t>(pair.b);
            }
        }
        else if (i == pair.a && CountedFromBottom(note))
        {
            note.note_index = static_cast<int8_t>(pair.b);
        }
    }
}

void PermuteChordNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    // The cap keeps the shuffle inside the table; entries from k upward keep mapping to
    // themselves.
    const int k = std::min(ChordSizeAt(context, instance.GetPosition()), kPermutationSize);
    RandomState state = GeneratorDrawState(self, 0);
    std::array<int, kPermutationSize> table{};
    std::iota(table.begin(), table.end(), 0);
    for (int i = 0; i < k; ++i)
    {
        // Swapping entries keeps the table a permutation, so no two indices end up on one chord
        // note. With k = 3 and draws 2, 2, 2 the table goes from 0,1,2 to 2,1,0 and then 2,0,1:
        // note 0 becomes 2, note 1 becomes 0 and note 2 becomes 1.
        const int j = PickIndex(k, RandomDouble(&state));
        std::swap(table[static_cast<size_t>(i)], table[static_cast<size_t>(j)]);
    }
    std::array<int, kPermutationSize> identity{};
    std::iota(identity.begin(), identity.end(), 0);
    // A permutation that changes nothing would make the variation silent: the two lowest notes trade.
    if (table == identity) std::swap(table[0], table[1]);
    for (Event& note : instance.rendered_notes.events)
    {
        // Indices beyond the table (which the note data does not reach) keep their place.
        if (!CountedFromBottom(note) || note.note_index < 0 || note.note_index >= kPermutationSize) continue;
        note.note_index = static_cast<int8_t>(table[static_cast<size_t>(note.note_index)]);
    }
}
