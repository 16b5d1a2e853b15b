/*
 * Writes a gradual change from one phrase into another as a row of steps, each as long as the
 * source. MorphPhrase copies both phrases, moves the target onto the source's step raster and lets
 * BuildMorphOperations sort the notes into kept pairs and changes, meaning removals and additions.
 * The changes are shuffled and, if asked for, paired into replacements. Each step then
 * interpolates the kept pairs by its progress and carries out a growing front part of the change
 * list; what lies behind that part still plays the source's notes. Operations refer to notes by
 * list index, so neither note list may be reordered once they are built.
 */
#include "generate/generators/PhraseMorph.h"

#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace phrase_morph
{
namespace
{
using Note = PhraseNoteEvent;
// Larger than distances between real notes; it is also what FindNearestRelative reports when
// nothing was found.
constexpr double kNoDistance = 1e8;
// Searches start from this cost and accept only lower ones, so two notes of different kinds are
// never paired.
constexpr int kUnacceptableCost = 1'000'000;
constexpr uint32_t kLowKindBits = 0x3FF;
constexpr uint8_t kTaken = 1;
// Any mark hides a note from the nearest-note searches, but only kTaken means it has a partner. A
// source note that is merely visited still ends as a removal.
constexpr uint8_t kVisited = 2;
constexpr int kNoChordPitch = 60;

bool IsChordNote(const Note& n)
{
    return (n.flags & PhraseNoteEvent::kChordTone) != 0;
}
// A chord note can carry the absolute flag as well; it counts as a chord note, so that the two
// kinds never overlap.
bool IsAbsoluteOnly(const Note& n)
{
    return (n.flags & PhraseNoteEvent::kAbsolute) != 0 && !IsChordNote(n);
}
int64_t Nominal(const Note& n)
{
    return PhraseNoteList::NominalStartOf(n);
}

// Time in quarters and harmonic difference are combined as the two sides of a right triangle.
// Notes 256 ticks and one chord index apart give 1 and 4, so about 4.12: a neighbouring index
// weighs as much as four quarters.
double PairDistance(const Note& a, const Note& b)
{
    const double dt = (static_cast<double>(a.start) - static_cast<double>(b.start)) / 256.0;
    const double c = NoteIndexDistance(a.note_index, b.note_index) + std::abs(a.steps - b.steps) +
                     std::abs(a.semi - b.semi);
    return std::sqrt(dt * dt + c * c);
}

// One side of the morph: a phrase's live notes with its place, length and track. The target may be a moved
// and rotated copy; the notes are copies either way, so the phrases of the song are only read.
struct Side
{
    PhraseNoteList notes{PhraseNoteList::kEmpty};
    int64_t start = 0;
    int32_t length = 0;
    Track* track = nullptr;
};

// Works from the rendered notes. Deleted ones are purged before any index is taken, since
// operations keep indices into this list.
Side SideOf(const PhraseInstance& phrase)
{
    Side side;
    side.notes = phrase.rendered_notes;
    side.notes.PurgeDeletedEvents();
    side.start = phrase.start;
    side.length = const_cast<PhraseInstance&>(phrase).GetLength();
    side.track = phrase.track;
    return side;
}

// The groups of notes sharing a nominal position, in time order; each in list order.
std::vector<std::vector<int>> RhythmPositions(const PhraseNoteList& list)
{
    // The map sorts the positions by time and holds no empty groups, which lets MatchInPlace read
    // the front of each without a check.
    std::map<int64_t, std::vector<int>> byStart;
    for (int i = 0; i < list.CountEvents(); ++i)
        byStart[Nominal(list.EventAt(i))].push_back(i);
    std::vector<std::vector<int>> positions;
    positions.reserve(byStart.size());
    for (auto& [at, group] : byStart)
        positions.push_back(std::move(group));
    return positions;
}

// Removals (or additions) for every note of a position; with chords together the first chord note stands for
// all chord notes there.
void WholePosition(const PhraseNoteList& list, const std::vector<int>& group, bool isSource, uint32_t flags,
                   std::vector<Operation>& changes)
{
    bool chordDone = false;
    for (int i : group)
    {
        // The chord's other notes get no operation of their own here; when the first is placed,
        // PlaceChordMates brings along those without an offset.
        if ((flags & kChordsTogether) != 0 && IsChordNote(list.EventAt(i)))
        {
            if (chordDone) continue;
            chordDone = true;
        }
        changes.push_back(isSource ? Operation{kRemove, i, -1} : Operation{kAdd, -1, i});
    }
}

// Pairs two groups at the same position in two passes, each note used at most once. Exact pairs
// are taken for the whole group before any pitch change is considered, or a glide could take the
// note that another one matches exactly.
void MatchSamePosition(const PhraseNoteList& source, const PhraseNoteList& target, const std::vector<int>& sg,
                       const std::vector<int>& tg, bool vertical, std::vector<uint8_t>& sm,
                       std::vector<uint8_t>& tm, std::vector<Operation>& kept,
                       std::vector<Operation>& changes)
{
    // Exact pairs first.
    for (int s : sg)
    {
        const Note& a = source.EventAt(s);
        for (int t : tg)
        {
            if (tm[t] != 0) continue;
            const Note& b = target.EventAt(t);
            // Chord notes are compared by description, absolute ones by sounding pitch. A note
            // that is neither finds no partner here.
            const bool same =
                IsChordNote(a)
                    ? IsChordNote(b) && a.note_index == b.note_index && a.steps == b.steps && a.semi == b.semi
                    : IsAbsoluteOnly(a) && IsAbsoluteOnly(b) && a.note_rendered == b.note_rendered;
            if (!same) continue;
            sm[s] = tm[t] = kTaken;
            kept.push_back({kKeep, s, t});
            break;
        }
    }
    // Each source note left over takes the cheapest free target note of its kind: absolute pitch
    // 60 with 64 and 67 free goes to 64 at cost 4. On equal cost the earlier one in the list wins.
    if (vertical)
        for (int s : sg)
        {
            if (sm[s] != 0) continue;
            const Note& a = source.EventAt(s);
            int best = -1;
            int bestCost = kUnacceptableCost;
            for (int t : tg)
            {
                if (tm[t] != 0) continue;
                const Note& b = target.EventAt(t);
                int cost = kUnacceptableCost;
                if (IsChordNote(a) && IsChordNote(b) && a.note_index == b.note_index)
                    cost = std::abs(a.semi - b.semi) + std::abs(a.steps - b.steps);
                else if (IsAbsoluteOnly(a) && IsAbsoluteOnly(b))
                    cost = std::abs(a.note_rendered - b.note_rendered);
                if (cost < bestCost)
                {
                    bestCost = cost;
                    best = t;
                }
            }
            if (best < 0) continue;
            sm[s] = tm[best] = kTaken;
            kept.push_back({kChangePitch, s, best});
        }
    for (int s : sg)
        if (sm[s] == 0) changes.push_back({kRemove, s, -1});
    for (int t : tg)
        if (tm[t] == 0) changes.push_back({kAdd, -1, t});
}

void MatchInPlace(const PhraseNoteList& source, const PhraseNoteList& target, uint32_t flags,
                  std::vector<uint8_t>& sm, std::vector<uint8_t>& tm, std::vector<Operation>& kept,
                  std::vector<Operation>& changes)
{
    const bool vertical = (flags & kVerticalMask) != 0;
    const auto sp = RhythmPositions(source);
    const auto tp = RhythmPositions(target);
    // Walks both position lists in time order like a merge: the earlier position becomes removals
    // or additions as a whole, and equal positions are matched note by note.
    size_t i = 0;
    size_t j = 0;
    while (i < sp.size() && j < tp.size())
    {
        const int64_t at = Nominal(source.EventAt(sp[i].front()));
        const int64_t bt = Nominal(target.EventAt(tp[j].front()));
        if (at < bt)
            WholePosition(source, sp[i++], true, flags, changes);
        else if (bt < at)
            WholePosition(target, tp[j++], false, flags, changes);
        else
            MatchSamePosition(source, target, sp[i++], tp[j++], vertical, sm, tm, kept, changes);
    }
    // Only the current position of the phrase that is left becomes operations; later ones get none.
    if (i < sp.size())
        WholePosition(source, sp[i], true, flags, changes);
    else if (j < tp.size())
        WholePosition(target, tp[j], false, flags, changes);
}

// Combines what happens to the pitch with what happens in time: the same note at ticks 0 and 64
// becomes kKeep with kMoveInTime added.
Operation PairOperation(const Note& a, const Note& b, int s, int t)
{
    const bool sameTime = Nominal(a) == Nominal(b);
    const bool sameNote = a.note_index == b.note_index && a.steps == b.steps && a.semi == b.semi &&
                          (a.flags & kLowKindBits) == (b.flags & kLowKindBits);
    const int32_t kind = (sameNote ? kKeep : kChangePitch) | (sameTime ? 0 : kMoveInTime);
    return {kind, s, t};
}

// Pairs notes across time by mutual preference: a source note looks for its nearest target, and
// that target for its nearest source. Marks are set as pairs form, so earlier source notes choose
// first.
void MatchMoving(const PhraseNoteList& source, const PhraseNoteList& target, uint32_t flags,
                 std::vector<uint8_t>& sm, std::vector<uint8_t>& tm, std::vector<Operation>& kept)
{
    const bool vertical = (flags & kVerticalMask) != 0;
    const auto add = [&](int s, int t)
    {
        kept.push_back(PairOperation(source.EventAt(s), target.EventAt(t), s, t));
        sm[s] = tm[t] = kTaken;
    };
    for (int i = 0; i < source.CountEvents(); ++i)
    {
        // The note may already have been paired or visited as part of an earlier note's search.
        if (sm[i] != 0) continue;
        const int l = FindNearestRelative(source.EventAt(i), target, tm, nullptr);
        if (l < 0) continue;
        const int m = FindNearestRelative(target.EventAt(l), source, sm, nullptr);
        if (m < 0) continue;
        if (m == i)
        {
            const Operation op = PairOperation(source.EventAt(i), target.EventAt(l), i, l);
            // Without a vertical flag notes may move but not change pitch. Both stay unmarked and
            // are free for other partners.
            if ((op.kind & kChangePitch) != 0 && !vertical) continue;
            add(i, l);
            continue;
        }
        if (!vertical) continue;
        // The target l is closer to another source note m. If m prefers l too, those two pair up
        // and i is set aside; otherwise i gets l and m gets its own choice t. As t differs from l,
        // no target is used twice.
        const int t = FindNearestRelative(source.EventAt(m), target, tm, nullptr);
        if (t == l)
        {
            add(m, l);
            sm[i] |= kVisited;
        }
        else
        {
            add(i, l);
            if (t >= 0) add(m, t);
        }
    }
}

// About half of the entries are exchanged with a random place, so the list is loosened rather than
// fully mixed. The order fixes when each change happens, and an equal random state gives an equal
// order.
void Shuffle(std::vector<Operation>& changes, RandomState* random)
{
    const int n = static_cast<int>(changes.size());
    for (int i = 0; i < n; ++i)
    {
        if (RandomDouble(random) >= 0.5f) continue;
        int j = static_cast<int>(RandomDouble(random) * static_cast<float>(n));
        // Keeps the index in range should the product come out as n.
        if (j >= n) j = n - 1;
        if (j != i) std::swap(changes[static_cast<size_t>(i)], changes[static_cast<size_t>(j)]);
    }
}

// Merges the addition at `at` with the removal at `removal` into one replacement placed just after the
// addition's place; the index to go on scanning from.
size_t Merge(std::vector<Operation>& changes, size_t at, size_t removal)
{
    const Operation replacement{kReplace, changes[removal].source, changes[at].target};
    // The higher index is erased first, because erasing the lower one would shift it. A list of a,
    // addition, c, removal, e becomes a, c, replacement, e.
    changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(std::max(at, removal)));
    changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(std::min(at, removal)));
    const size_t place = std::min(at + 1, changes.size());
    changes.insert(changes.begin() + static_cast<std::ptrdiff_t>(place), replacement);
    return place + 1;
}

void PairChanges(const PhraseNoteList& source, const PhraseNoteList& target, std::vector<Operation>& changes)
{
    // First pass: an addition is merged with the first removal at the same nominal position. The
    // test is for exactly kAdd, so finished replacements are not merged again.
    for (size_t i = 0; i < changes.size();)
    {
        if (changes[i].kind != kAdd)
        {
            ++i;
            continue;
        }
        const int64_t at = Nominal(target.EventAt(changes[i].target));
        size_t found = changes.size();
        for (size_t r = 0; r < changes.size(); ++r)
            if (changes[r].kind == kRemove && Nominal(source.EventAt(changes[r].source)) == at)
            {
                found = r;
                break;
            }
        i = found < changes.size() ? Merge(changes, i, found) : i + 1;
    }
    // Second pass: additions still single take the removal nearest in time and harmony, however
    // far off it is. Running it first could use up a removal that belongs to an addition at its
    // own position.
    for (size_t i = 0; i < changes.size();)
    {
        if (changes[i].kind != kAdd)
        {
            ++i;
            continue;
        }
        const Note& added = target.EventAt(changes[i].target);
        size_t found = changes.size();
        double best = kNoDistance;
        for (size_t r = 0; r < changes.size(); ++r)
        {
            if (changes[r].kind != kRemove) continue;
            const double d = PairDistance(added, source.EventAt(changes[r].source));
            if (d < best)
            {
                best = d;
                found = r;
            }
        }
        i = found < changes.size() ? Merge(changes, i, found) : i + 1;
    }
}

// Holds copies, since CalculateNotes works on the chord and must not touch the one in the track.
struct Harmony
{
    BasicChord chord;
    Scale scale;
};

Harmony HarmonyAt(const Side& side, const Note& note)
{
    Harmony h;
    // A side without a track gets the default chord and scale.
    if (side.track == nullptr) return h;
    // Summed in 64 bits and clamped, because the track is asked with a 32-bit position. The scale
    // has to be known before the chord's notes are worked out from it.
    const int64_t at = std::clamp<int64_t>(side.start + Nominal(note), INT32_MIN, INT32_MAX);
    h.chord = *side.track->GetChordAt(static_cast<int32_t>(at));
    h.scale = *side.track->GetScaleAt(static_cast<int32_t>(at));
    h.chord.CalculateNotes(&h.scale);
    return h;
}

// A note written as a chord-note index plus an offset in semitones; the flags say what the index
// counts from.
struct Description
{
    int index = 0;
    int offset = 0;
    uint32_t flags = 0;
};

Description Describe(const Note& note, Harmony& h)
{
    Description d{note.note_index, note.semi, note.flags};
    // A note without the absolute flag and without scale steps already has its offset in semitones
    // and is taken as it stands.
    if ((note.flags & PhraseNoteEvent::kAbsolute) == 0 && note.steps == 0) return d;
    const int pitch = note.note_rendered;
    int index = -1;
    // Other notes are described anew from their sounding pitch: relative to the chord note they
    // belong to, or else to the bass. Pitch 62 over a bass of 48 that is no chord note becomes
    // index 0 with offset 14.
    if (h.chord.ContainsPitch(pitch, &h.scale, &index) && index >= 0)
    {
        d.index = index;
        d.offset = pitch - h.chord.GetNotePitch(index, &h.scale);
        d.flags = PhraseNoteEvent::kChordToneSemi;
    }
    else
    {
        d.index = 0;
        d.offset = pitch - h.chord.GetBassPitch(&h.scale);
        d.flags = PhraseNoteEvent::kBassSemi;
    }
    return d;
}

// The pitch of chord-note index in chord; a negative index counts back from the highest note when fromTop.
int ChordNotePitch(Harmony& h, int index, bool fromTop)
{
    if (h.chord.intervals.IsEmpty()) return kNoChordPitch;
    // Only notes counted from the top may use a negative index; for others it falls back to the
    // first chord note.
    if (index < 0 && !fromTop) index = 0;
    return h.chord.GetNotePitch(index, &h.scale);
}

int PitchUnder(const Note& note, Harmony& h)
{
    // Worked out on a copy, so the listed note stays unchanged. If the harmony makes it silent,
    // the pitch it was rendered with is used instead.
    Note copy(note);
    const int pitch = copy.CalculatePitch(&h.chord, &h.scale, false, true, 0, 0, false);
    return pitch == PhraseNoteEvent::kSilentPitch ? note.note_rendered : pitch;
}

// Both offsets are brought to semitones against one base before they are interpolated, so the glide never
// mixes scale steps with semitones.
// How a pitch-changing pair glides: the morphed note's index and description, and the two offsets it moves
// between. It does not depend on the progress, so it is worked out once per pair.
struct PitchGlide
{
    int index = 0;
    uint32_t kind = 0;
    int from = 0;
    int to = 0;
};

// Two offsets can be interpolated only over the same chord note, so the lower of the two indices
// becomes the base for both. With equal indices the offsets are used as they are.
PitchGlide GlideOf(const Note& s, const Side& sourceSide, const Note& t, const Side& targetSide)
{
    Harmony hs = HarmonyAt(sourceSide, s);
    Harmony ht = HarmonyAt(targetSide, t);
    Description ds = Describe(s, hs);
    Description dt = Describe(t, ht);
    PitchGlide glide{ds.index, ds.flags, ds.offset, dt.offset};
    if (ds.index < dt.index)
    {
        // The target is measured from the source's index in the target's harmony: with chord notes
        // 60, 64 and 67, a source on index 0 and a target sounding 67 give a glide that ends at 7.
        const int base = ChordNotePitch(ht, ds.index, (t.flags & PhraseNoteEvent::kFromTop) != 0);
        glide.to = PitchUnder(t, ht) - base;
    }
    else if (dt.index < ds.index)
    {
        // The reverse case: the source's sounding pitch is measured from the target's index in the
        // source's harmony, and the description becomes the target's.
        const int base = ChordNotePitch(hs, dt.index, (s.flags & PhraseNoteEvent::kFromTop) != 0);
        glide.from = s.note_rendered - base;
        glide.kind = (t.flags & PhraseNoteEvent::kFromTop) | PhraseNoteEvent::kChordToneSemi;
        glide.index = dt.index;
    }
    return glide;
}

// Both offsets are in semitones against one base, so the glide never mixes scale steps with semitones.
void MorphPitch(Note& out, const PitchGlide& glide, float p, uint32_t flags)
{
    const float exact = static_cast<float>(glide.from) + static_cast<float>(glide.to - glide.from) * p;
    // Rounds halves upwards: from 0 to 7 at p 0.5 gives 3.5 and so 4.
    const int rounded =
        glide.from + static_cast<int>(std::floor(static_cast<float>(glide.to - glide.from) * p + 0.5f));
    constexpr uint32_t kDescription = PhraseNoteEvent::kKindMask | PhraseNoteEvent::kSemiOffset |
                                      PhraseNoteEvent::kStepOffset | PhraseNoteEvent::kFromTop |
                                      PhraseNoteEvent::kSnapToScale | PhraseNoteEvent::kSnapTieBreak;
    // Only the bits that describe the pitch are exchanged; the note's other flags survive.
    out.flags = (out.flags & ~kDescription) | (glide.kind & kDescription);
    out.note_index = static_cast<int8_t>(std::clamp(glide.index, -128, 127));
    // The whole distance is in the semitone offset, so steps and octave left from the source would
    // be added on top of it.
    out.steps = 0;
    out.oct = 0;
    out.semi = static_cast<int8_t>(std::clamp(rounded, -128, 127));
    if ((flags & kSnapToScale) != 0)
    {
        out.flags |= PhraseNoteEvent::kSnapToScale;
        // Records that rounding went down, which the rounded offset alone cannot tell: from 0 to 7
        // at p 0.2, 1.4 becomes 1 and the flag is set; at p 0.5, 3.5 becomes 4 and it is not.
        if (exact > static_cast<float>(rounded)) out.flags |= PhraseNoteEvent::kSnapTieBreak;
    }
}

int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Inserts note moved by shift and cut at the output's end; false (nothing inserted) when it starts there or
// later.
bool Place(PhraseNoteList& out, Note note, int64_t shift, int64_t end)
{
    // Added in 64 bits, so a late step cannot overflow before the comparison with the end.
    const int64_t start = int64_t{note.start} + shift;
    if (start >= end) return false;
    note.start = Saturate(start);
    // With the end at 1024, a note at 960 of length 128 is cut to 64.
    if (start + note.length > end) note.length = Saturate(end - start);
    out.InsertEventSorted(note, false);
    return true;
}

bool IsPlainChordNote(const Note& n)
{
    return IsChordNote(n) && n.steps == 0 && n.semi == 0;
}

// The chord notes without offset that start with note at, other than at itself; stops at the first that
// cannot be placed.
void PlaceChordMates(PhraseNoteList& out, const PhraseNoteList& list, int at, int64_t shift, int64_t end)
{
    const int32_t start = list.EventAt(at).start;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        if (i == at) continue;
        const Note& n = list.EventAt(i);
        if (n.start != start || !IsPlainChordNote(n)) continue;
        if (!Place(out, n, shift, end)) return;
    }
}
} // namespace

// Grows fast for close indices and by 4 for each index beyond four: 1 and 3 are two apart and give
// 7, 0 and 5 give 20.
int NoteIndexDistance(int a, int b)
{
    static constexpr int kNear[] = {0, 4, 7, 11, 13};
    const int d = std::abs(a - b);
    return d <= 4 ? kNear[d] : 4 * d;
}

int FindNearestRelative(const PhraseNoteEvent& note, const PhraseNoteList& other,
                        const std::vector<uint8_t>& marks, double* distance)
{
    int best = -1;
    double bestDistance = kNoDistance;
    for (int i = 0; i < other.CountEvents(); ++i)
    {
        // A marks list shorter than the note list leaves the remaining notes unmarked.
        if (static_cast<size_t>(i) < marks.size() && marks[static_cast<size_t>(i)] != 0) continue;
        const Note& candidate = other.EventAt(i);
        // Chord indices more than two apart do not count as relatives, even at the same time.
        if (std::abs(candidate.note_index - note.note_index) > 2) continue;
        const double d = PairDistance(note, candidate);
        // On equal distance the earlier note in the list stays chosen.
        if (best < 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    if (distance != nullptr) *distance = best < 0 ? kNoDistance : bestDistance;
    return best;
}

// Appends to both lists without clearing them. Every index stored refers to the lists as passed
// in.
void BuildMorphOperations(const PhraseNoteList& source, const PhraseNoteList& target, uint32_t flags,
                          std::vector<Operation>& kept, std::vector<Operation>& changes)
{
    std::vector<uint8_t> sm(static_cast<size_t>(source.CountEvents()), 0);
    std::vector<uint8_t> tm(static_cast<size_t>(target.CountEvents()), 0);
    // With notes fixed in time, MatchInPlace writes the changes itself; the moving case returns
    // only pairs, and the leftovers are collected below.
    if ((flags & kGridMask) == kNoTimeMovement)
    {
        MatchInPlace(source, target, flags, sm, tm, kept, changes);
        return;
    }
    MatchMoving(source, target, flags, sm, tm, kept);
    for (int s = 0; s < source.CountEvents(); ++s)
        if ((sm[static_cast<size_t>(s)] & kTaken) == 0) changes.push_back({kRemove, s, -1});
    for (int t = 0; t < target.CountEvents(); ++t)
        if ((tm[static_cast<size_t>(t)] & kTaken) == 0) changes.push_back({kAdd, -1, t});
}

void MorphPhrase(PhraseInstance* output, const PhraseInstance* source, const PhraseInstance* target,
                 uint32_t flags, RandomState* random)
{
    if (output == nullptr || source == nullptr || source->track == nullptr) return;
    const Side from = SideOf(*source);
    const int64_t L = from.length;
    // The length is a divisor and the loop's step width below.
    if (L <= 0) return;
    const int64_t S = from.start;
    const int64_t N = output->GetLength();

    // The target, lined up with the source's steps.
    Side to;
    if (target != nullptr)
    {
        to = SideOf(*target);
        const int64_t T = to.start;
        // F counts the whole steps between the source's end and the target, R the ticks left over.
        // With S 0, L 1024 and T 3328, F is 2 and R is 256.
        const int64_t F = (T - L - S) / L;
        const int64_t R = T - (F * L + L + S);
        if (R >= 1 || to.length < L)
        {
            // The target moves on to the next step boundary, 4096 in that example.
            to.start = S + L + L * (F + 1);
            if (to.length < L)
            {
                ChangeLength(to.notes, to.length, static_cast<int>(L));
                to.notes.length = static_cast<int32_t>(L);
                to.length = static_cast<int32_t>(L);
            }
            if (R > 0)
            {
                // Turning the notes by R keeps them where they sounded on the step raster: with R
                // 256, a note at 0 goes to 256 and one at 900 to 1156, which wraps to 132.
                // Wrapping breaks the time order, hence the sort.
                for (Note& n : to.notes.events)
                {
                    int64_t start = int64_t{n.start} + R;
                    if (start >= L) start %= L;
                    n.start = static_cast<int32_t>(start);
                }
                to.notes.SortEvents();
            }
        }
    }
    else
    {
        // Without a target the source morphs into itself. Its end point lies behind the output: S
        // 0, L 1024 and N 4096 put it at 5120, so all four steps are filled.
        to = from;
        to.start = S + L + (N >= 1 ? N / L * L : L);
    }

    std::vector<Operation> kept;
    std::vector<Operation> changes;
    BuildMorphOperations(from.notes, to.notes, flags, kept, changes);
    // Shuffled before pairing, so that the replacements come in random order too.
    Shuffle(changes, random);
    if ((flags & kPairChanges) != 0) PairChanges(from.notes, to.notes, changes);

    const int grid = static_cast<int>(flags & kGridMask);
    const bool together = (flags & kChordsTogether) != 0;
    const int64_t E = S + L;
    const int64_t targetStart = to.start;
    const int n = static_cast<int>(changes.size());
    PhraseNoteList& out = output->definition.notes;
    out.Clear();
    // Marks, for one step, the source notes already removed by a change that has been carried out.
    std::vector<uint8_t> gone(static_cast<size_t>(from.notes.CountEvents()), 0);
    std::vector<PitchGlide> glides(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        if ((kept[i].kind & kChangePitch) != 0)
            glides[i] =
                GlideOf(from.notes.EventAt(kept[i].source), from, to.notes.EventAt(kept[i].target), to);
    // tk is the step's place in the song and shift its place in the output, which is taken to
    // begin where the source ends. The loop stops at the target or at the output's end, whichever
    // comes first.
    for (int64_t tk = E; tk < targetStart && tk - E < N; tk += L)
    {
        // Measured from the source's start to the target's, so neither 0 nor 1 is reached: with S
        // 0, L 1024 and the target at 4096, the steps get 0.25, 0.5 and 0.75.
        const float p =
            static_cast<float>(static_cast<double>(tk - S) / static_cast<double>(targetStart - S));
        const int applied = static_cast<int>(p * static_cast<float>(n));
        const int64_t shift = tk - E;

        for (size_t k = 0; k < kept.size(); ++k)
        {
            const Operation& op = kept[k];
            const Note& s = from.notes.EventAt(op.source);
            const Note& t = to.notes.EventAt(op.target);
            Note note(s);
            if ((op.kind & kMoveInTime) != 0)
            {
                // Length and start move in proportion to p: a start going from 0 to 256 is at 128
                // for p 0.5. Only a grid from 1 to 256 ticks then snaps the start.
                note.length = Saturate(int64_t{s.length} +
                                       static_cast<int64_t>(static_cast<float>(t.length - s.length) * p));
                int start =
                    Saturate(int64_t{s.start} +
                             static_cast<int64_t>(static_cast<double>(int64_t{t.start} - s.start) * p));
                if (grid >= 1 && grid <= 256) start = QuantizeTicksNearest(start, grid);
                note.start = start;
            }
            if ((op.kind & kChangePitch) != 0) MorphPitch(note, glides[k], p, flags);
            if (!Place(out, std::move(note), shift, N)) break;
        }

        // Each step is built from the source afresh, so the marks of the step before must go.
        std::fill(gone.begin(), gone.end(), 0);
        // Includes the entry at index applied: with 8 changes and p 0.25, applied is 2 and changes
        // 0 to 2 are carried out. Even the first step therefore shows a change if there is one.
        for (int i = 0; i <= applied && i < n; ++i)
        {
            const Operation& op = changes[static_cast<size_t>(i)];
            if ((op.kind & kAdd) != 0 && Place(out, to.notes.EventAt(op.target), shift, N) && together)
                PlaceChordMates(out, to.notes, op.target, shift, N);
            if ((op.kind & kRemove) != 0) gone[static_cast<size_t>(op.source)] = 1;
        }
        // Changes not yet due leave the source's note sounding, for a replacement as well as a
        // removal. An addition not yet due plays nothing.
        for (int i = applied + 1; i < n; ++i)
        {
            const Operation& op = changes[static_cast<size_t>(i)];
            if ((op.kind & kRemove) == 0 || gone[static_cast<size_t>(op.source)] != 0) continue;
            if (!Place(out, from.notes.EventAt(op.source), shift, N)) break;
            if (together) PlaceChordMates(out, from.notes, op.source, shift, N);
        }
    }
    if ((flags & kAutoTranspose) != 0) output->definition.flags |= kAutoTranspose;
    // With chords together, a note can be placed by its own operation and again as a chord mate of
    // another.
    RemoveDuplicates(out);
    out.length = static_cast<int32_t>(std::clamp<int64_t>(N, 0, INT32_MAX));
}
} // namespace phrase_morph
