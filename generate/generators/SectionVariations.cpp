/*
 * Changes the notes of a melody section by small variations and decides which variations a section
 * gets. ApplySectionVariation picks the routine for a variation's type and runs it on a copy of
 * the stored seed, so equal input gives equal notes; lead-in notes go through AddLeadInNotes
 * instead, since they alter the notes before their target. DrawSectionVariations fills a section
 * from the settings' generator, where the order of the draws decides the outcome, and
 * MutateSectionVariations re-rolls a section without advancing that generator. Within the routines
 * a negative length marks a note that RemoveNegative will drop.
 */
#include "generate/generators/SectionVariations.h"

#include "model/melody/NoteList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace
{
using Segment = MelodyEditorSettings::MelodySegment;
using Variation = MelodyEditorSettings::MelodyVariation;

constexpr std::array<int32_t, 3> kVariationNoteLengths{256, 128, 64};
// The editor and the generator ask for at most three passes of a variation; a stored count beyond this (only
// damaged data holds one) would keep rendering busy for minutes.
constexpr int32_t kMaxVariationPasses = 64;

int32_t Passes(int32_t count)
{
    // A negative count becomes 0, so the loops that use it do not run.
    return std::clamp(count, 0, kMaxVariationPasses);
}

// trunc(draw × n) held below n: a draw of exactly 1.0 would otherwise pick one past the choices.
int32_t DrawBelow(RandomState* state, int32_t n)
{
    if (n <= 0)
    {
        // The value is not used, but the state still advances by one draw, whatever n is.
        RandomDouble(state);
        return 0;
    }
    // For n = 3 a draw of 0.5 gives 1, and a draw of 1.0 gives 3, which the clamp brings back to
    // 2.
    const auto k = static_cast<int32_t>(RandomDouble(state) * static_cast<float>(n));
    return std::clamp(k, 0, n - 1);
}

int32_t DrawNoteLength(RandomState* state)
{
    return kVariationNoteLengths[static_cast<size_t>(DrawBelow(state, 3))];
}

struct NoteGroup
{
    int32_t start = 0;
    // Distance to the next start, not a note's own length; zero or negative for a last group that
    // starts at or past the list's end.
    int32_t duration = 0;
    // True as soon as one note of the group is not a rest.
    bool sounding = false;
};

// Groups of notes with one start, in start order, each lasting to the next start or to the list's end.
std::vector<NoteGroup> StartGroupsOf(NoteList& list)
{
    // The scan below relies on start order; the sorting remains in the caller's list.
    list.Sort();
    std::vector<NoteGroup> groups;
    const int count = list.CountNotes();
    for (int i = 0; i < count;)
    {
        const int32_t start = list.notes.ItemAt(i)->start;
        NoteGroup group{start, 0, false};
        int j = i;
        for (; j < count && list.notes.ItemAt(j)->start == start; ++j)
            group.sounding = group.sounding || !list.notes.ItemAt(j)->IsRest();
        const int64_t next = j < count ? int64_t{list.notes.ItemAt(j)->start} : int64_t{list.length};
        // Starts 0, 0 and 256 in a list of length 1024 give two groups, with durations 256 and
        // 768.
        group.duration = static_cast<int32_t>(std::clamp<int64_t>(next - start, INT32_MIN, INT32_MAX));
        groups.push_back(group);
        i = j;
    }
    return groups;
}

// Lengths are kept within int32 whatever a damaged chunk put in a parameter.
int32_t Lengthen(int32_t length, int64_t by)
{
    // Starts and pitches go through here as well and stop at the limits in the same way.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{length} + by, INT32_MIN, INT32_MAX));
}

// Notes of length 0 are kept; only the negative mark removes a note.
void RemoveNegative(NoteList& list)
{
    TArray<BasicNote> kept;
    for (const BasicNote& note : list.notes)
        if (note.length >= 0) kept.Add(note);
    list.notes = std::move(kept);
}

// The largest amount that fits wins: 300 ticks give 256 at scale 1 but 128 at scale 2, where the
// shift takes at most half the duration. Below 32 × scale the result is 0, and the caller then
// leaves the list alone.
int32_t AutomaticShift(int32_t duration, int32_t scale)
{
    // scale 2 for a single group (256 from 512 ticks on), 1 for a range (256 from 256 on).
    for (const int32_t amount : {256, 128, 64, 32})
        if (duration >= amount * scale) return amount;
    return 0;
}

// A param1 of 1 shifts right, anything else left. A param2 of 1 moves one boundary of a single
// group, anything else moves the notes after it too. Param3 is the amount in ticks, with 0 or less
// meaning an automatic one.
void RhythmDisplacement(NoteList& list, const Variation& v, RandomState& state)
{
    const float draw = RandomDouble(&state);
    if (list.CountNotes() == 0) return;
    const bool right = v.param1 == 1;
    const bool single = v.param2 == 1;
    std::vector<NoteGroup> groups = StartGroupsOf(list);
    // Shifting a range left takes time out of the chosen group, so it must sound and last at least
    // 256 ticks; the other modes accept rests and short groups too.
    if (!right && !single)
    {
        std::vector<NoteGroup> candidates;
        for (const NoteGroup& g : groups)
            if (g.sounding && g.duration >= 256) candidates.push_back(g);
        groups = candidates;
    }
    if (groups.empty()) return;
    const auto k = std::clamp(static_cast<int32_t>(draw * static_cast<float>(groups.size())), 0,
                              static_cast<int32_t>(groups.size()) - 1);
    const NoteGroup group = groups[static_cast<size_t>(k)];
    if (group.duration <= 0) return;
    const int64_t s = group.start;
    int64_t amount = v.param3;
    if (!right && !single)
    {
        // The automatic amount is at most half the duration, as it is both the offset into the
        // group and the length taken out: 600 ticks give 256, and 256 + 256 still lies inside.
        if (amount <= 0) amount = group.duration < 512 ? 128 : group.duration < 1024 ? 256 : 512;
        list.RemoveTime(static_cast<int32_t>(s + amount), static_cast<int32_t>(amount), true);
        RemoveNegative(list);
        return;
    }
    if (amount <= 0) amount = AutomaticShift(group.duration, single ? 2 : 1);
    if (amount <= 0) return;
    if (right && single)
    {
        // The boundary at s moves right while the outer ends stay: with an amount of 256, notes at
        // 0–512 and 512–1024 become 0–768 and 768–1024. A note of the group shorter than the
        // amount turns negative and is removed at the end.
        for (BasicNote& note : list.notes)
        {
            if (note.start == s)
            {
                note.start = Lengthen(note.start, amount);
                note.length = Lengthen(note.length, -amount);
            }
            else if (note.End() == s)
                note.length = Lengthen(note.length, amount);
        }
    }
    else if (right)
    {
        // Notes sounding past s, the chosen group's among them, grow by the amount, and the later
        // ones move along by as much.
        for (BasicNote& note : list.notes)
        {
            if (note.start > s)
                note.start = Lengthen(note.start, amount);
            else if (note.End() > s)
                note.length = Lengthen(note.length, amount);
        }
        // The list keeps its length, so notes pushed to its end or beyond are dropped and those
        // crossing it are trimmed.
        for (BasicNote& note : list.notes)
        {
            if (note.start >= list.length)
                note.length = -1;
            else if (note.End() > list.length)
                note.length = list.length - note.start;
        }
    }
    else
    {
        // Here the boundary after the group moves left: notes ending at n give up ticks to those
        // starting there. After the last group nothing starts at n, so the notes ending there just
        // get shorter.
        const int64_t n = s + group.duration;
        for (BasicNote& note : list.notes)
        {
            if (note.start == n)
            {
                note.start = Lengthen(note.start, -amount);
                note.length = Lengthen(note.length, amount);
            }
            else if (note.End() == n)
                note.length = Lengthen(note.length, -amount);
        }
    }
    RemoveNegative(list);
}

void TransposeNotes(NoteList& list, const Variation& v, RandomState& state)
{
    if (list.CountNotes() == 0) return;
    const int32_t steps = std::max(v.param3, 1);
    // Each pass draws its note afresh, so one note can be moved more than once.
    for (int32_t i = 0; i < Passes(v.param1); ++i)
    {
        BasicNote& note = *list.notes.ItemAt(DrawBelow(&state, list.CountNotes()));
        bool down = v.param2 == 1;
        // From 2 on the direction is drawn in each pass; 1 is down, and anything lower is up.
        if (v.param2 >= 2) down = DrawBelow(&state, 2) == 1;
        note.note = Lengthen(note.note, down ? -int64_t{steps} : int64_t{steps});
    }
}

float DegreeWeight(int32_t pitch, int32_t scaleSize)
{
    static constexpr std::array<float, 7> kSeven{1.0f, 0.3f, 0.8f, 0.3f, 1.0f, 0.3f, 0.6f};
    static constexpr std::array<float, 12> kOther{1.0f, 0.1f, 0.3f, 0.1f, 0.8f, 0.3f,
                                                  0.1f, 1.0f, 0.1f, 0.3f, 0.1f, 0.2f};
    // Adding the size brings negative pitches into range: -1 in a scale of 7 gives degree 6,
    // weight 0.6. The size must be above 0.
    const int32_t m = ((pitch % scaleSize) + scaleSize) % scaleSize;
    if (scaleSize == 7) return kSeven[static_cast<size_t>(m)];
    // The second table serves the sizes other than 7; degrees from 12 on weigh nothing.
    return m < 12 ? kOther[static_cast<size_t>(m)] : 0.0f;
}

// Each pass merges two neighbouring groups into one, choosing the pair with the shortest joint
// duration and keeping the group whose degrees weigh more on average.
void Simplify(NoteList& list, Segment& section, const Variation& v, RandomState& state)
{
    // A size of 0 is replaced in the section itself, whereas a negative one is only overridden for
    // this call.
    if (section.scale_size == 0) section.scale_size = 7;
    const int32_t scaleSize = section.scale_size > 0 ? section.scale_size : 7;
    for (int32_t pass = 0; pass < Passes(v.param1); ++pass)
    {
        const std::vector<NoteGroup> groups = StartGroupsOf(list);
        if (groups.size() < 2) return;
        int64_t smallest = INT64_MAX;
        std::vector<size_t> pairs;
        for (size_t k = 1; k < groups.size(); ++k)
        {
            const int64_t sum = int64_t{groups[k - 1].duration} + groups[k].duration;
            // A smaller sum discards the pairs found so far, and equal sums collect for the draw:
            // durations 256, 128, 128 and 512 give the sums 384, 256 and 640, which leaves k = 2.
            if (sum < smallest)
            {
                smallest = sum;
                pairs.clear();
            }
            if (sum == smallest) pairs.push_back(k);
        }
        const size_t k = pairs[static_cast<size_t>(DrawBelow(&state, static_cast<int32_t>(pairs.size())))];
        const NoteGroup first = groups[k - 1];
        const NoteGroup second = groups[k];
        const auto weightOf = [&](int32_t start)
        {
            float sum = 0.0f;
            int count = 0;
            for (const BasicNote& note : list.notes)
                if (note.start == start)
                {
                    sum += DegreeWeight(note.note, scaleSize);
                    ++count;
                }
            return count > 0 ? sum / static_cast<float>(count) : 0.0f;
        };
        const int64_t secondEnd = int64_t{second.start} + second.duration;
        // The first group needs a strictly greater weight to survive; on a tie the second one
        // does. Surviving first notes that reach the second group are stretched to its end, and
        // shorter ones keep their length.
        if (weightOf(first.start) > weightOf(second.start))
        {
            for (BasicNote& note : list.notes)
            {
                if (note.start == second.start)
                    note.length = -1;
                else if (note.start == first.start && note.End() >= second.start)
                    note.length = Lengthen(0, secondEnd - note.start);
            }
        }
        else
        {
            // Removal and move share one loop because a moved note takes over the first group's
            // start; a separate removal loop afterwards would delete it too.
            for (BasicNote& note : list.notes)
            {
                if (note.start == first.start)
                    note.length = -1;
                else if (note.start == second.start)
                {
                    note.start = first.start;
                    // The end stays where it was: after a first group at 0 lasting 128, a note at
                    // 128 with length 64 now starts at 0 and lasts 192.
                    note.length = Lengthen(note.length, first.duration);
                }
            }
        }
        // Done within the pass, since the next one groups whatever is still in the list.
        RemoveNegative(list);
    }
}

void SplitLongNotes(NoteList& list, const Variation& v, RandomState& state)
{
    for (int32_t pass = 0; pass < Passes(v.param1); ++pass)
    {
        const std::vector<NoteGroup> groups = StartGroupsOf(list);
        int32_t longest = 0;
        // Rests count here too, so when only a rest is this long no candidate is found and the
        // variation ends.
        for (const NoteGroup& g : groups)
            longest = std::max(longest, g.duration);
        if (longest <= 0) return;
        std::vector<NoteGroup> candidates;
        for (const NoteGroup& g : groups)
            if (g.sounding && g.duration >= longest) candidates.push_back(g);
        if (candidates.empty()) return;
        const NoteGroup chosen =
            candidates[static_cast<size_t>(DrawBelow(&state, static_cast<int32_t>(candidates.size())))];
        // The split point is half the duration rounded down to a grid: 768 and 1000 ticks both
        // give 384, and 300 give 128. Below 128 ticks h is 0 and nothing is split.
        const int32_t half = longest / 2;
        const int32_t grid = longest >= 1024 ? 256 : longest < 512 ? 64 : 128;
        const int32_t h = half / grid * grid;
        if (h > 0) list.SplitAt(Lengthen(chosen.start, h));
    }
}

float MeanPitchAt(const NoteList& list, int64_t start)
{
    float sum = 0.0f;
    int count = 0;
    for (const BasicNote& note : list.notes)
        if (note.start == start)
        {
            sum += static_cast<float>(note.note);
            ++count;
        }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

void ConnectingNotes(NoteList& list, const Variation& v, RandomState& state)
{
    // Candidates come from this separate copy, so added notes never become candidates and a used
    // group can be struck out without silencing it in the melody.
    NoteList places = list;
    const int64_t length = v.param3;
    for (int32_t pass = 0; pass < Passes(v.param1); ++pass)
    {
        std::vector<NoteGroup> candidates;
        // The additional 64 ticks are what the chosen group keeps at the least once its end is cut
        // for the new note.
        for (const NoteGroup& g : StartGroupsOf(places))
            if (g.sounding && g.duration >= length + 64) candidates.push_back(g);
        if (candidates.size() < 2) return;
        // The last candidate is left out of the draw. A later group therefore exists, and next is
        // the start of a group rather than the end of the list.
        const NoteGroup chosen =
            candidates[static_cast<size_t>(DrawBelow(&state, static_cast<int32_t>(candidates.size()) - 1))];
        const int64_t s = chosen.start;
        const int64_t next = s + chosen.duration;
        // Frees the last length ticks before next; notes that end earlier are left as they are.
        for (BasicNote& note : list.notes)
            if (note.start == s && note.End() > next - length) note.length = Lengthen(0, next - length - s);
        const float a1 = MeanPitchAt(list, s);
        const float a2 = MeanPitchAt(list, next);
        int32_t offset = 0;
        // With mean pitches 0 and 4, a target note of 4 gets a 3 before it in mode 0, on the side
        // it is approached from, and a 5 in mode 1, beyond it. Modes 2 and 3 step above and below
        // regardless of direction, and other values repeat the target's pitch.
        switch (v.param2)
        {
        case 0:
            offset = a2 > a1 ? -1 : 1;
            break;
        case 1:
            offset = a2 > a1 ? 1 : -1;
            break;
        case 2:
            offset = 1;
            break;
        case 3:
            offset = -1;
            break;
        default:
            break;
        }
        // The count and the copy of the target are taken before AddNote changes the list being
        // read.
        const int count = list.CountNotes();
        for (int i = 0; i < count; ++i)
        {
            const BasicNote target = *list.notes.ItemAt(i);
            if (target.start != next) continue;
            BasicNote added = target;
            added.start = Lengthen(target.start, -length);
            added.length = static_cast<int32_t>(length);
            added.note = Lengthen(target.note, offset);
            list.AddNote(added);
        }
        list.Sort();
        // As rests these notes no longer make the group sounding, so a later pass picks a
        // different one.
        for (BasicNote& note : places.notes)
            if (note.start == s) note.note = kRestNote;
    }
    RemoveNegative(list);
}
} // namespace

void ApplySectionVariation(NoteList& notes, MelodyEditorSettings::MelodySegment& section,
                           const MelodyEditorSettings::MelodyVariation& variation)
{
    // Drawing from a copy leaves the stored seed ready for the next rendering.
    RandomState state = variation.seed;
    switch (variation.type)
    {
    case MelodyVariationType::RhythmDisplacement:
        RhythmDisplacement(notes, variation, state);
        break;
    case MelodyVariationType::TransposeNotes:
        TransposeNotes(notes, variation, state);
        break;
    case MelodyVariationType::Simplify:
        Simplify(notes, section, variation, state);
        break;
    case MelodyVariationType::SplitLongNotes:
        SplitLongNotes(notes, variation, state);
        break;
    case MelodyVariationType::ConnectingNotes:
        ConnectingNotes(notes, variation, state);
        break;
    // Lead-in notes end here without effect, because they need the pitch they lead to.
    default:
        break;
    }
}

void AddLeadInNotes(NoteList& previous, int32_t target_pitch,
                    const MelodyEditorSettings::MelodyVariation& variation)
{
    const int64_t count = variation.param1;
    const int64_t c = variation.param2;
    const int64_t e = count * c;
    const int64_t L = previous.length;
    // Two notes of 128 ticks before an end at 1024 take 256, so cut is 768.
    const int64_t cut = L - e;
    // Takes the span from cut to L out of the list. The test for a note reaching past L must come
    // first: the next test matches it too and would cut off all it holds after cut instead of
    // shortening it by e.
    for (BasicNote& note : previous.notes)
    {
        if (note.start < cut && note.End() > L)
            note.length = Lengthen(note.length, -e);
        else if (note.start < cut && note.End() > cut)
            note.length = Lengthen(0, cut - note.start);
        else if (note.start >= cut && note.start < L)
            note.length = -1;
        else if (note.start >= L)
            note.start = Lengthen(note.start, -e);
    }
    RemoveNegative(previous);

    // When no note ends at cut this stays at -10000, so an ordinary target is approached from
    // below.
    int32_t highest = -10000;
    for (const BasicNote& note : previous.notes)
        if (note.End() == cut) highest = std::max(highest, note.note);

    const auto add = [&previous, c](int64_t start, int64_t pitch)
    {
        BasicNote note;
        note.start = Lengthen(0, start);
        note.length = Lengthen(0, c);
        note.note = Lengthen(0, pitch);
        note.velocity = 1.0f;
        previous.AddNote(note);
    };
    const int64_t t = target_pitch;
    // Other counts add no notes.
    if (count == 1 || count == 2)
    {
        // The steps come from the side of the preceding note: with highest 7 and target 5, two
        // notes are 7 and 6. On equal pitches two notes come from above, while a single one lies a
        // step below.
        if (t < highest || (t == highest && count == 2))
        {
            if (count == 2) add(L - 2 * c, t + 2);
            add(L - c, t + 1);
        }
        else if (t > highest)
        {
            if (count == 2) add(L - 2 * c, t - 2);
            add(L - c, t - 1);
        }
        else
            add(L - c, t - 1);
    }
    previous.Sort();
}

namespace
{
// A variation the generator adds takes its seed from the settings' generator, so that a melody generated from
// one generator state always renders the same; a variation the section has already stays as it is.
void AddDrawnVariation(MelodyEditorSettings& settings, Segment& section, MelodyVariationType type,
                       int32_t param1, int32_t param2, int32_t param3)
{
    // The parameters have been drawn by now, so an existing variation saves only the two seed
    // draws.
    if (section.FindVariationByType(type) != nullptr) return;
    Variation& added = section.GetOrAddVariation(type, param1, param2, param3);
    added.seed.s0 = RandomStep(settings.rng);
    added.seed.s1 = RandomStep(settings.rng);
}
} // namespace

void DrawSectionVariations(MelodyEditorSettings& settings, MelodyEditorSettings::MelodySegment& section)
{
    RandomState* rng = &settings.rng;
    // A probability of 0 makes no draw at all, so switching a variation on or off also changes
    // what the later ones draw.
    const auto applies = [rng](float p) { return p > 0.0f && RandomDouble(rng) < p; };

    if (applies(settings.p_horizontal_offset)) section.shift = RandomDouble(rng) >= 0.5f ? 128 : 256;
    if (applies(settings.p_horizontal_inversion)) section.flags |= 1;
    if (!settings.use_global_chords && applies(settings.p_vertical_offset))
    {
        const bool up = RandomDouble(rng) >= 0.5f;
        const int32_t magnitude = DrawBelow(rng, 2) + 1;
        section.transpose = up ? magnitude : -magnitude;
    }
    if (applies(settings.p_contour))
    {
        const bool up = RandomDouble(rng) >= 0.5f;
        const float d = RandomDouble(rng);
        // Both ranges keep away from 0: a d of 0.4 gives 1.1 or -1.1, and the size runs from 0.5
        // to 2.
        section.contour = up ? d * 1.5f + 0.5f : -0.5f - d * 1.5f;
    }
    if (!settings.use_global_chords && applies(settings.p_vertical_inversion)) section.flags |= 2;

    // One draw decides both whether there is a caesura and which kind. With p_rest 0.2 and
    // p_held_note 0.3, 0.1 gives mode 1, 0.4 gives mode 2 and 0.6 gives none. It is made for short
    // sections too, which keeps the later draws in step.
    const float d = RandomDouble(rng);
    if (section.length > 512 && settings.p_rest + settings.p_held_note > d)
    {
        section.caesura_mode = settings.p_rest > d ? 1 : 2;
        section.caesura_end = section.length;
        // The section is longer than 512 here, so the start stays above 0.
        section.caesura_start = section.length - (RandomDouble(rng) >= 0.5f ? 512 : 256);
    }
    if (applies(settings.p_rhythm_displacement))
    {
        // Separate locals fix the order of the draws, since C++ does not specify the order in
        // which function arguments are evaluated.
        const float a = RandomDouble(rng);
        const float b = RandomDouble(rng);
        // The final 0 leaves the amount to RhythmDisplacement's automatic choice.
        AddDrawnVariation(settings, section, MelodyVariationType::RhythmDisplacement, b >= 0.5f ? 1 : 0,
                          a >= 0.5f ? 1 : 0, 0);
    }
    if (applies(settings.p_lead_in))
    {
        const int32_t length = DrawNoteLength(rng);
        const int32_t count = DrawBelow(rng, 2) + 1;
        AddDrawnVariation(settings, section, MelodyVariationType::LeadInNotes, count, length, 0);
    }
    if (applies(settings.p_split_long_notes))
        AddDrawnVariation(settings, section, MelodyVariationType::SplitLongNotes, DrawBelow(rng, 3) + 1, 0,
                          0);
    if (applies(settings.p_transpose_notes))
    {
        const float x = RandomDouble(rng);
        const float y = RandomDouble(rng);
        const float z = RandomDouble(rng);
        const auto pick = [](float draw, int32_t n)
        { return std::clamp(static_cast<int32_t>(draw * n), 0, n - 1); };
        // The last draw sets the passes and the first the step; exchanging them would change the
        // melody a given generator state produces.
        AddDrawnVariation(settings, section, MelodyVariationType::TransposeNotes, pick(z, 2) + 1, pick(y, 3),
                          pick(x, 2) + 1);
    }
    if (applies(settings.p_simplify))
        AddDrawnVariation(settings, section, MelodyVariationType::Simplify, DrawBelow(rng, 2) + 1, 0, 0);
    if (applies(settings.p_connecting_notes))
    {
        const float x = RandomDouble(rng);
        const float y = RandomDouble(rng);
        const float z = RandomDouble(rng);
        const auto pick = [](float draw, int32_t n)
        { return std::clamp(static_cast<int32_t>(draw * n), 0, n - 1); };
        // For x = 0.5 the index is 1 and the connecting note lasts 128 ticks.
        AddDrawnVariation(settings, section, MelodyVariationType::ConnectingNotes, pick(z, 3) + 1, pick(y, 4),
                          kVariationNoteLengths[static_cast<size_t>(pick(x, 3))]);
    }
}

void ReplaceSectionVariations(MelodyEditorSettings& settings, MelodyEditorSettings::MelodySegment& section)
{
    section.shift = 0;
    section.transpose = 0;
    section.flags = 0;
    // A contour of 0 would stay 0 in MutateSectionVariations, which multiplies it.
    section.contour = 1.0f;
    // Must be empty before the draw, because AddDrawnVariation skips the types already present.
    section.variations.clear();
    DrawSectionVariations(settings, section);
}

// Draws are made with a null state instead of the settings' one, so those settings still generate
// the same melody afterwards.
void MutateSectionVariations(const MelodyEditorSettings& settings,
                             MelodyEditorSettings::MelodySegment& section)
{
    const auto applies = [](float p) { return p > 0.0f && RandomDouble(nullptr) < p; };
    const auto setBit = [&section](int32_t bit, bool on)
    { section.flags = on ? section.flags | bit : section.flags & ~bit; };

    // Unlike the first draw this also clears the bit, so an inversion can vanish as well as
    // appear.
    setBit(1, applies(settings.p_horizontal_inversion));
    if (applies(settings.p_vertical_offset))
    {
        const bool up = RandomDouble(nullptr) >= 0.5f;
        const int32_t magnitude = DrawBelow(nullptr, 2) + 1;
        section.transpose = up ? magnitude : -magnitude;
    }
    // The factor lies between 0.6 and 1.5, so the sign is kept, and repeated mutations build on
    // each other.
    if (applies(settings.p_contour)) section.contour *= RandomDouble(nullptr) * 0.9f + 0.6f;
    setBit(2, applies(settings.p_vertical_inversion));

    // Variations are neither added nor removed. Disabled ones keep their parameters, and the seeds
    // stay, so a changed result comes from the new parameters alone.
    for (Variation& v : section.variations)
    {
        if (v.enabled == 0) continue;
        switch (v.type)
        {
        case MelodyVariationType::RhythmDisplacement:
            // Only direction and mode change; an amount set in param3 survives.
            v.param1 = RandomDouble(nullptr) >= 0.5f ? 1 : 0;
            v.param2 = RandomDouble(nullptr) >= 0.5f ? 1 : 0;
            break;
        case MelodyVariationType::TransposeNotes:
            v.param1 = DrawBelow(nullptr, 2) + 1;
            v.param2 = DrawBelow(nullptr, 3);
            v.param3 = DrawBelow(nullptr, 2) + 1;
            break;
        case MelodyVariationType::Simplify:
            v.param1 = DrawBelow(nullptr, 2) + 1;
            break;
        case MelodyVariationType::SplitLongNotes:
            v.param1 = DrawBelow(nullptr, 3) + 1;
            break;
        case MelodyVariationType::ConnectingNotes:
            v.param1 = DrawBelow(nullptr, 3) + 1;
            v.param2 = DrawBelow(nullptr, 4);
            v.param3 = DrawNoteLength(nullptr);
            break;
        case MelodyVariationType::LeadInNotes:
            // AddLeadInNotes reads these as the number of notes and the length of each.
            v.param1 = DrawBelow(nullptr, 2) + 1;
            v.param2 = DrawNoteLength(nullptr);
            break;
        }
    }
}
