/*
 * Changes the timing, lengths and levels of notes that are already rendered, working in place on
 * each phrase's rendered_notes. A callback picks the single phrase or the track range, and a
 * helper reads the parameters, mostly at the song tick of the note or chord concerned, so an
 * envelope can vary the effect inside a phrase. Two ticks matter for a note: its actual start and
 * the grid place it was written for, and chords and swing are judged by the grid place. Track runs
 * go through ForEachInWindow, and the length and monophonic passes also look at the phrases that
 * follow. Passes that move starts sort the list afterwards.
 */
#include "generate/variations/PlayingVariations.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/variations/NoteVariationSupport.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// Named rather than anonymous: the library builds in unity chunks, where helpers of equal names would meet.
namespace playing_variations_detail
{
using note_variation::EndInsideTickRange;
using note_variation::SaturatedTicks;
using note_variation::Truncated;
using note_variation::TruncatedTicks;

// Turns a phrase-relative start into the song tick at which parameters are read; the sum is made
// in 64 bits and held at the 32-bit limits rather than wrapping.
int32_t TickOf(const PhraseInstance& instance, int64_t start)
{
    return SaturatedTicks(int64_t{instance.GetPosition()} + start);
}

// The lower bound of 0 matters beyond loudness: negative levels are accent marks (see AccentBase),
// so a falling velocity run must not slip into them.
int8_t ClampLevel(int64_t level)
{
    return static_cast<int8_t>(std::clamp<int64_t>(level, 0, 127));
}

// ---- Strumming

struct StrumGroup
{
    // One chord to be strummed. It refers to its notes by index, so it holds only as long as no
    // event is added, removed or sorted.
    int64_t grid = 0;
    // Ticks between neighbouring strings. A negative delay makes it negative, and the later
    // strings then move earlier.
    int32_t stepDelay = 0;
    std::vector<int> entries; // note indices, ascending by rendered pitch
    // Added once per string place, so the first string played gets none of it.
    int32_t velocityChange = 0;
    // Below 1 means not set: each note then starts from its own level.
    int32_t firstVelocity = 0;
};

// The level a velocity change starts from when no first velocity is set.
int32_t AccentBase(int level)
{
    // Levels from 0 up are plain velocities. Below that the value is a mark that cannot be added
    // to, so a number stands in for it: a weak accent with a change of -10 gives 80, 70, 60 over
    // the places 0, 1, 2.
    if (level >= 0) return level;
    if (level == PhraseNoteEvent::kStrongAccent) return 120;
    if (level == PhraseNoteEvent::kWeakAccent) return 80;
    return 100;
}

// Gathers runs of neighbouring list entries that share one nominal start, so notes of a chord must
// stand next to each other in the list. Nothing is moved here; Strum needs all chords found on
// their unshifted places first.
std::vector<StrumGroup> FindChords(const PhraseController& self, const PhraseInstance& instance)
{
    const PhraseNoteList& notes = instance.rendered_notes;
    const int count = notes.CountEvents();
    std::vector<StrumGroup> groups;
    for (int i = 0; i < count;)
    {
        const PhraseNoteEvent& first = notes.EventAt(i);
        // A deleted or silent note cannot open a chord, though the run below steps over such notes
        // once one is open.
        if (first.IsDeleted() || first.note_rendered < 0)
        {
            ++i;
            continue;
        }
        const int32_t tick = TickOf(instance, first.start);
        // The delay is read once, at the first note's tick, and serves the whole chord.
        const int32_t delay = Truncated(self.ReadParameter(strumming_param::kDelay, tick));
        // Without a delay there is no group at all, so these notes get no velocity change and
        // later count as unstrummed.
        if (delay == 0)
        {
            ++i;
            continue;
        }
        const int64_t grid = PhraseNoteList::NominalStartOf(first);
        int j = i + 1;
        while (j < count && PhraseNoteList::NominalStartOf(notes.EventAt(j)) == grid)
            ++j;
        // A run of one entry is a single note and is left alone.
        if (j - i < 2)
        {
            ++i;
            continue;
        }
        StrumGroup group;
        group.grid = grid;
        // 100 is a quarter of a beat between two strings.
        group.stepDelay = TruncatedTicks(static_cast<double>(static_cast<float>(delay) * 0.64f));
        group.velocityChange = Truncated(self.ReadParameter(strumming_param::kVelocityChange, tick));
        group.firstVelocity = Truncated(self.ReadParameter(strumming_param::kFirstVelocity, tick));
        // Only sounding notes become strings. Once the limit is reached the rest of the run stays
        // where it is, and since the scan goes on at j, those notes do not form a second chord.
        for (int k = i; k < j && static_cast<int>(group.entries.size()) < kMaxStrumStrings; ++k)
            if (!notes.EventAt(k).IsDeleted() && PhraseNoteList::IsSounding(notes.EventAt(k)))
                group.entries.push_back(k);
        // The stable sort keeps notes of equal pitch in list order, so the same phrase strums the
        // same way each time.
        std::stable_sort(group.entries.begin(), group.entries.end(),
                         [&](int a, int b)
                         { return notes.EventAt(a).note_rendered < notes.EventAt(b).note_rendered; });
        groups.push_back(std::move(group));
        i = j;
    }
    return groups;
}

// Finds the chords, shifts their strings, sets the velocities, then cuts notes of one pitch that
// now collide. The indices in the groups and in strummed stay valid because deleted notes are only
// marked until the purge near the end.
void Strum(const PhraseController& self, PhraseInstance& instance)
{
    PhraseNoteList& notes = instance.rendered_notes;
    const int32_t position = instance.GetPosition();
    // Unlike the delay and the velocities of a chord, this and the direction are read once, at the
    // phrase's position.
    const int32_t unstrummed = Truncated(self.ReadParameter(strumming_param::kUnstrummedVelocity, position));
    const std::vector<StrumGroup> groups = FindChords(self, instance);
    const int32_t direction = self.CountParameters() == 0
                                  ? 0
                                  : Truncated(self.ReadParameter(strumming_param::kDirection, position));

    std::vector<bool> strummed(static_cast<size_t>(notes.CountEvents()), false);
    bool previousUp = false;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const StrumGroup& group = groups[g];
        bool up = false;
        bool plainDown = false;
        switch (direction)
        {
        case strum_direction::kUp:
            up = true;
            break;
        // The parity is that of the chord among the groups found; single notes and chords without
        // delay do not count.
        case strum_direction::kDownUp:
            up = g % 2 == 1;
            break;
        case strum_direction::kUpDown:
            up = g % 2 == 0;
            break;
        // A gap of 255 ticks still alternates and 256 does not: chords at 0, 128, 256 and 600 go
        // down, up, down, down, the last because 344 ticks have passed.
        case strum_direction::kAutomatic:
            // Short chords alternate; a chord more than a beat after the last starts on a down stroke.
            up = g == 0 || group.grid - groups[g - 1].grid > 255 ? false : !previousUp;
            break;
        default:
            // Plain down strokes let notes of one pitch sound together.
            plainDown = true;
            break;
        }
        previousUp = up;
        const int n = static_cast<int>(group.entries.size());
        int64_t place = 0;
        for (int r = 0; r < n; ++r)
        {
            // Entries ascend in pitch, so an up stroke reads them from the back and the highest
            // note sounds first.
            const int index = group.entries[static_cast<size_t>(up ? n - 1 - r : r)];
            PhraseNoteEvent& note = notes.EventAt(index);
            // With pitches 60, 60, 64 a plain down stroke gives the places 0, 0, 1, while the
            // other directions count every string: 0, 1, 2.
            if (plainDown && r > 0 &&
                note.note_rendered != notes.EventAt(group.entries[static_cast<size_t>(r - 1)]).note_rendered)
                ++place;
            const int64_t t = plainDown ? place : r;
            strummed[static_cast<size_t>(index)] = true;
            // With a step of 32 ticks the strings at places 0, 1, 2 move by 0, 32 and 64.
            const int64_t shift = t * group.stepDelay;
            note.start = SaturatedTicks(note.start + shift);
            // Moving the offset by the same amount as the start keeps start minus start_offset,
            // the grid place that swing reads, where it was.
            note.start_offset = SaturatedTicks(note.start_offset + shift);
            // An absolute first velocity replaces the levels: 100 with a change of -10 gives 100,
            // 90, 80. Otherwise the change is applied to each note's own level.
            if (group.firstVelocity >= 1)
            {
                note.expr = 1.0f;
                note.level = ClampLevel(group.firstVelocity + t * group.velocityChange);
            }
            else if (group.velocityChange != 0)
            {
                note.expr = 1.0f;
                note.level = ClampLevel(AccentBase(note.level) + t * group.velocityChange);
            }
            // A note without length is only marked here; removing it now would shift the indices
            // still in use.
            if (note.length < 1) note.flags = PhraseNoteEvent::kDeletedSlot;
        }
    }
    // Runs before the purge, while strummed still matches the list by index. A value below 1
    // leaves the other notes as they are.
    if (unstrummed >= 1)
        for (int i = 0; i < notes.CountEvents(); ++i)
        {
            PhraseNoteEvent& note = notes.EventAt(i);
            if (strummed[static_cast<size_t>(i)] || note.IsDeleted()) continue;
            note.expr = 1.0f;
            note.level = ClampLevel(unstrummed);
        }

    // Later strings of one chord can now reach the next chord's notes of the same pitch: a note ends where
    // the earliest later-placed note of its pitch starts, and goes when that one starts no later than it.
    std::unordered_map<int, int32_t> earliestOfPitch;
    // Walks the list backwards, in its order before the strum, so the map holds for each pitch the
    // earliest start among the notes already passed. A note of 256 ticks at 64, with the same
    // pitch again at 256, is cut to 192.
    for (int i = notes.CountEvents(); i-- > 0;)
    {
        PhraseNoteEvent& a = notes.EventAt(i);
        if (a.IsDeleted()) continue;
        const auto [at, fresh] = earliestOfPitch.try_emplace(a.note_rendered, a.start);
        const int32_t earliest = at->second;
        // The value to compare with was copied before this update, so a note is measured against
        // later-placed notes and not against itself.
        if (!fresh) at->second = std::min(at->second, a.start);
        // The last note of a pitch has nothing after it to collide with, and silent notes are not
        // cut.
        if (fresh || a.note_rendered < 0) continue;
        if (earliest <= a.start)
            a.flags = PhraseNoteEvent::kDeletedSlot;
        else if (earliest <= PhraseNoteList::EndOf(a))
            a.length = earliest - a.start;
    }
    notes.PurgeDeletedEvents();
    // Later strings may now start after the next chord: the list stays in start order.
    notes.SortEvents();
}

// ---- Swing

int32_t TripletTest(uint32_t q)
{
    // Scales a 512-tick span by 3/2 so that its first third, about 170.67, lands on 256. Thirds
    // are not whole ticks, so a small window is snapped: q from 166 to 175 gives 256, while the
    // second third, 341, gives 511 and is not taken.
    const int32_t c = static_cast<int32_t>(((q & 511u) * 3u) / 2u);
    return c >= 249 && c <= 263 ? 256 : c;
}

// Shifts each note by its own amount and division, read at the note's tick. The caller sorts
// afterwards, since a shifted note can pass one that stays.
void SwingNotes(const PhraseController& self, PhraseInstance& instance)
{
    const int64_t position = instance.GetPosition();
    for (PhraseNoteEvent& note : instance.rendered_notes.events)
    {
        if (note.IsDeleted()) continue;
        const int32_t tick = TickOf(instance, note.start);
        const float amount = self.ReadParameter(swing_param::kAmount, tick);
        if (std::isnan(amount) || amount == 0.0f) continue;
        const int32_t k = Truncated(self.ReadParameter(swing_param::kDivision, tick));
        // The grid place decides whether a note swings, so a note already displaced by its offset
        // is still recognised; the shift is then added to its actual start.
        note.start = SaturatedTicks(int64_t{note.start} +
                                    SwingShift(position + note.start - note.start_offset, k, amount));
        EndInsideTickRange(note);
    }
}
// ---- Staccato-Legato

constexpr int32_t kStaccatoLength = 64;

// Negative amounts draw the length toward 64 ticks: 256 at -50 gives 160, at -100 gives 64, and a
// note of 32 grows to 64. Amounts up to 100 fill the room: 100 ticks with a room of 256 at 50
// gives 178. The result can be negative, so it has to pass through FittedLength.
int32_t NewLength(int32_t length, float v, int64_t room)
{
    const float l = static_cast<float>(length);
    float result = l;
    if (v < 0.0f)
        result = static_cast<float>(int64_t{length} - kStaccatoLength) * v * 0.01f + l;
    else if (v > 100.0f)
        result = (v - 100.0f) * 6.4f + l;
    else if (v > 0.0f)
        result = static_cast<float>(room - length) * v * 0.01f + l;
    return TruncatedTicks(static_cast<double>(result));
}

// A length the amount asks for, as a note can hold it: never below 0 (a far negative amount would
// otherwise turn the note round) and ending inside the tick range.
int32_t FittedLength(const PhraseNoteEvent& note, int32_t length)
{
    // A negative start counts as 0 here; otherwise the room would exceed what a 32-bit length can
    // hold.
    const int64_t room = int64_t{std::numeric_limits<int32_t>::max()} - std::max<int64_t>(note.start, 0);
    return static_cast<int32_t>(std::clamp<int64_t>(length, 0, room));
}

// Measures each note against what follows within its own phrase. Only lengths change, so the
// starts read for later notes stay valid throughout the loop.
void StaccatoLegatoInstance(const PhraseController& self, PhraseInstance& instance)
{
    PhraseNoteList& notes = instance.rendered_notes;
    const int count = notes.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent& note = notes.EventAt(i);
        if (note.IsDeleted()) continue;
        const int64_t end = PhraseNoteList::EndOf(note);
        // With no later note the phrase's end is the target. A last note that passes it is
        // shortened at 100: start 448, length 128 in a phrase of 512 becomes 64.
        int64_t next = notes.length;
        for (int j = i + 1; j < count; ++j)
        {
            const PhraseNoteEvent& later = notes.EventAt(j);
            // Notes that begin before this one ends, such as the rest of its chord, are skipped;
            // the first that begins at or after the end is taken.
            if (!later.IsDeleted() && later.start >= end)
            {
                next = later.start;
                break;
            }
        }
        const float v = self.ReadParameter(staccato_legato_param::kAmount, TickOf(instance, note.start));
        if (std::isnan(v)) continue;
        note.length = FittedLength(note, NewLength(note.length, v, next - note.start));
    }
}

// The earliest start of the notes of a list whose nominal start lies past a tick: the notes by nominal
// start, each with the earliest start from it on.
class EarliestStartPast
{
public:
    // Sorts pairs of nominal and actual start, then carries the smallest actual start from back to
    // front: (0, 0), (128, 140), (256, 120) become (0, 0), (128, 120), (256, 120). One binary
    // search then answers for all the notes past a tick.
    explicit EarliestStartPast(const PhraseNoteList& notes)
    {
        for (const PhraseNoteEvent& note : notes.events)
            if (!note.IsDeleted()) fNotes.emplace_back(PhraseNoteList::NominalStartOf(note), note.start);
        std::sort(fNotes.begin(), fNotes.end());
        for (size_t k = fNotes.size(); k-- > 1;)
            fNotes[k - 1].second = std::min(fNotes[k - 1].second, fNotes[k].second);
    }

    std::optional<int64_t> After(int64_t tick) const
    {
        // Pairing the tick with the largest second value skips every note whose nominal start
        // equals it, so the match lies strictly past the tick. Past the last nominal start there
        // is no answer.
        const auto at = std::upper_bound(fNotes.begin(), fNotes.end(), std::pair{tick, INT64_MAX});
        if (at == fNotes.end()) return std::nullopt;
        return at->second;
    }

private:
    // Nominal start first; second is the earliest actual start from this entry to the end, not the
    // entry's own.
    std::vector<std::pair<int64_t, int64_t>> fNotes;
};

// For each note of a list, the earliest start of the later-placed notes whose nominal start lies past its
// own: the notes are taken from the last, each entered under the rank of its nominal start in a tree of
// earliest starts over the ranks from the highest down.
std::vector<std::optional<int64_t>> EarliestLaterStarts(const PhraseNoteList& notes)
{
    // The tree is a binary indexed tree that keeps minimums, so each note costs a logarithmic
    // number of steps instead of a scan of all later ones. It works because entries only ever get
    // smaller.
    const int count = notes.CountEvents();
    std::vector<int64_t> ranks;
    for (const PhraseNoteEvent& note : notes.events)
        if (!note.IsDeleted()) ranks.push_back(PhraseNoteList::NominalStartOf(note));
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    const size_t m = ranks.size();
    std::vector<int64_t> tree(m + 1, INT64_MAX); // by rank from the highest, 1-based
    // How many distinct nominal starts lie above this one: with 0, 128 and 256 it gives 2, 1 and
    // 0.
    const auto fromTop = [&](int64_t nominal) {
        return m - static_cast<size_t>(std::upper_bound(ranks.begin(), ranks.end(), nominal) - ranks.begin());
    };
    std::vector<std::optional<int64_t>> earliest(static_cast<size_t>(count));
    for (int i = count; i-- > 0;)
    {
        const PhraseNoteEvent& note = notes.EventAt(i);
        if (note.IsDeleted()) continue;
        const int64_t nominal = PhraseNoteList::NominalStartOf(note);
        // The ranks above this note's nominal start are the first fromTop(nominal) of the tree.
        int64_t best = INT64_MAX;
        // Each step drops the lowest set bit of k, covering places 1 to fromTop(nominal). The
        // note's own rank lies just beyond, so chord partners on the same nominal start are not
        // seen.
        for (size_t k = fromTop(nominal); k > 0; k -= k & (~k + 1))
            best = std::min(best, tree[k]);
        if (best != INT64_MAX) earliest[static_cast<size_t>(i)] = best;
        // Entered after the query, at the note's own place, and passed up by adding the lowest set
        // bit. Notes nearer the front of the list will find it.
        for (size_t k = fromTop(nominal) + 1; k <= m; k += k & (~k + 1))
            tree[k] = std::min<int64_t>(tree[k], note.start);
    }
    return earliest;
}

// The track form looks past the phrase's end, so a last note can be tied to the first one of a
// following phrase. Here a later note on a later grid place counts even when it begins before this
// one ends, so overlaps are shortened too.
void StaccatoLegatoRange(const PhraseController& self, const TrackRange& range)
{
    const auto phrases = range.phrases;
    // The following phrases' notes are read by nominal start, built when first asked for: their starts stay.
    std::vector<std::optional<EarliestStartPast>> followingStarts(phrases.size());
    note_variation::ForEachInWindow(
        range,
        [&](PhraseInstance& instance, size_t at)
        {
            PhraseNoteList& notes = instance.rendered_notes;
            const int64_t position = instance.GetPosition();
            const int count = notes.CountEvents();
            const std::vector<std::optional<int64_t>> laterStarts = EarliestLaterStarts(notes);
            for (int i = 0; i < count; ++i)
            {
                PhraseNoteEvent& note = notes.EventAt(i);
                if (note.IsDeleted()) continue;
                const int64_t grid = PhraseNoteList::NominalStartOf(note);
                // Every later-placed note counts, in this phrase and in the ones that follow it.
                std::optional<int64_t> next;
                if (const std::optional<int64_t>& later = laterStarts[static_cast<size_t>(i)])
                    next = position + *later;
                for (size_t k = at + 1; k < phrases.size(); ++k)
                {
                    PhraseInstance* following = phrases[k].instance;
                    if (following == nullptr) continue;
                    const int64_t start = following->GetPosition();
                    // Once a target lies before a following phrase's start, the search ends there;
                    // a target at or below tick 0 does not end it.
                    if (next && *next > 0 && *next < start) break;
                    if (!followingStarts[k]) followingStarts[k].emplace(following->rendered_notes);
                    // Converts this note's grid place into the following phrase's ticks. For a
                    // grid place of 960 in a phrase at 0 and a following phrase at 1024 it is -64,
                    // so a note at that phrase's very start is found.
                    if (const std::optional<int64_t> later =
                            followingStarts[k]->After(grid + position - start))
                    {
                        const int64_t tick = start + *later;
                        if (!next || tick < *next) next = tick;
                    }
                }
                // Song ticks, as are all the candidates above; with no later note, the phrase's
                // own end serves.
                const int64_t target = next ? *next : position + instance.GetLength();
                const float v =
                    self.ReadParameter(staccato_legato_param::kAmount, TickOf(instance, note.start));
                if (std::isnan(v)) continue;
                if (v > 0.0f)
                {
                    // The gap between the note's end and the target, negative when they overlap.
                    // At 100 the note ends on the target: length 100 with the target 256 ticks
                    // after its start becomes 256, and length 300 becomes 256 as well.
                    const float room = static_cast<float>(target - position - note.start - note.length);
                    note.length =
                        FittedLength(note, TruncatedTicks(static_cast<double>(
                                               room * v * 0.01f + static_cast<float>(note.length))));
                }
                else
                {
                    // Only zero and negative amounts arrive here, for which NewLength does not use
                    // the room, hence the 0.
                    note.length = FittedLength(note, NewLength(note.length, v, 0));
                }
            }
        });
}

// ---- Make Monophonic

void MakeMonophonicRange(const PhraseController& self, const TrackRange& range, RandomState& state)
{
    const auto phrases = range.phrases;
    note_variation::ForEachInWindow(range,
                                    [&](PhraseInstance& instance, size_t at)
                                    {
                                        const int32_t position = instance.GetPosition();
                                        const int choice = Truncated(
                                            self.ReadParameter(monophonic_param::kConcurrent, position));
                                        // Stays in force when no following phrase begins later
                                        // than this one; the single-phrase run passes the same
                                        // value.
                                        int limit = -256;
                                        for (size_t k = at + 1; k < phrases.size(); ++k)
                                        {
                                            // The phrase that follows ends this one's last note where it
                                            // begins.
                                            if (phrases[k].instance == nullptr) continue;
                                            const int64_t next = phrases[k].instance->GetPosition();
                                            // Relative to this phrase: with phrases at 1024 and
                                            // 3072 the limit is 2048. Only the nearest following
                                            // phrase with an instance is looked at, even if it
                                            // starts on the same tick.
                                            if (next > position) limit = SaturatedTicks(next - position);
                                            break;
                                        }
                                        MakeMonophonic(instance.rendered_notes, choice, limit, &state);
                                    });
}
} // namespace playing_variations_detail

// Returns the shift in ticks for a grid position, or 0 when it is not an off-beat of the division.
// Even k are straight divisions, odd k triplet ones, and each pair of k halves the spacing. At 100
// percent the shift is half that spacing: k = 0 moves the places 256 and 768 by 128, k = 2 moves
// 128 and 384 by 64.
int32_t SwingShift(int64_t g, int32_t k, float percent)
{
    static constexpr float kFactors[10] = {1.28f,     0.853333f, 0.64f,     0.426667f, 0.32f,
                                           0.213333f, 0.16f,     0.106667f, 0.08f,     0.053333f};
    // An unknown division falls back to the coarsest one, which also keeps the index inside the
    // table.
    if (k < 1 || k > 9) k = 0;
    // Unsigned arithmetic lets positions before the song's start wrap consistently: -256 masks to
    // 768 and swings like any other off-beat.
    const auto grid = static_cast<uint32_t>(static_cast<int32_t>(g)); // the 32-bit song grid position
    const uint32_t scaled = grid << (k / 2);
    const int32_t x =
        k % 2 == 0 ? static_cast<int32_t>(scaled & 1023u) : playing_variations_detail::TripletTest(scaled);
    // Straight divisions need an exact hit, so position 257 stays put at k = 0; triplets were
    // already snapped by TripletTest.
    if (x != 256 && x != 768) return 0;
    return note_variation::TruncatedTicks(
        static_cast<double>(std::clamp(percent, -1.0e7f, 1.0e7f) * kFactors[k]));
}

void StrummingCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    // Called per phrase: the track's chain walks its instances itself.
    if (target.instance != nullptr) playing_variations_detail::Strum(self, *target.instance);
}

void SwingCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr)
    {
        playing_variations_detail::SwingNotes(self, *target.instance);
        RemoveDuplicates(target.instance->rendered_notes);
        // Swung notes may have passed their neighbours: at 100 percent a note at 256 goes to 384,
        // beyond one at 320 that does not move.
        target.instance->rendered_notes.SortEvents();
    }
    else if (target.range != nullptr)
    {
        note_variation::ForEachInWindow(*target.range,
                                        [&](PhraseInstance& instance, size_t)
                                        {
                                            playing_variations_detail::SwingNotes(self, instance);
                                            instance.rendered_notes.SortEvents();
                                        });
    }
}

// The two forms choose their targets differently, so a phrase can come out with other lengths
// alone than as part of a track.
void StaccatoLegatoCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr)
        playing_variations_detail::StaccatoLegatoInstance(self, *target.instance);
    else if (target.range != nullptr)
        playing_variations_detail::StaccatoLegatoRange(self, *target.range);
}

void MakeMonophonicCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    // One copy of the stored state serves every phrase of a track, so the draws go on from phrase to phrase
    // and the same state gives the same lines each time.
    RandomState state = GeneratorDrawState(self, 0);
    // A single phrase has no following one to look at, so no distance is worked out for it.
    if (target.instance != nullptr)
    {
        const int choice = note_variation::Truncated(
            self.ReadParameter(monophonic_param::kConcurrent, target.instance->GetPosition()));
        MakeMonophonic(target.instance->rendered_notes, choice, -256, &state);
    }
    else if (target.range != nullptr)
    {
        playing_variations_detail::MakeMonophonicRange(self, *target.range, state);
    }
}
