/*
 * Rewrites the pitches that sound under each chord, and adds or removes notes at the top or bottom
 * of the texture. For voicing, the notes are sorted and split into one section per chord, a plan
 * settles which chord pitches are free and how many voices to place, and the search lists the
 * voicings to draw from. New notes are copies of sounding ones, so they take over their rhythm.
 * Sections, groups and outer notes all hold indices into fEdit, so the edits first collect their
 * copies and only then add events, sort and commit.
 */
#include "generate/recast/RecastEngine.h"
#include "generate/recast/RecastEngineParts.h"

#include "framework/TList.h"
#include "generate/generators/DivisionRhythms.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/GeneratorSetups.h"
#include "generate/generators/ModernRhythms.h"
#include "generate/generators/PatternRhythms.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmFitting.h"
#include "generate/generators/StressRhythms.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PhraseSlicing.h"
#include "theory/ChordDetection.h"
#include "theory/ScaleDB.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

using namespace recast_parts;

namespace
{
// A voicing search over a wide range could otherwise enumerate millions of choices on the window thread.
constexpr size_t kRecastVoicingLimit = 200000;
} // namespace

// ---- chords and voicing

std::vector<RecastEngine::NoteSection> RecastEngine::CollectNoteSections() const
{
    // The sections hold indices into fEdit, which stay good only until its events are added,
    // removed or sorted again. Callers sort first and change the list last.
    std::vector<NoteSection> sections;
    for (const BasicChord& chord : fChords)
    {
        NoteSection section;
        section.start = chord.start;
        section.length = chord.length;
        // In 64 bits, so that a late start plus a long chord cannot overflow.
        const int64_t end = int64_t{chord.start} + chord.length;
        for (int i = 0; i < fEdit.CountEvents(); ++i)
        {
            const Event& e = fEdit.EventAt(i);
            if (e.IsDeleted()) continue;
            // A note belongs to a section only when it lies wholly inside the chord. One held
            // across a chord change is in neither section, so voicing leaves it as it is.
            if (PhraseNoteList::NominalStartOf(e) >= chord.start && RecastEnd(e) <= end)
                section.notes.push_back(i);
        }
        // Walking the pitches upwards keeps candidates, and with them allowed, in ascending order;
        // the plan, the search and the walk downwards in ExtendVoicingDown rely on it.
        for (int pitch = 0; pitch <= 127; ++pitch)
        {
            int index = 0;
            if (!chord.ContainsPitch(pitch, &fScale, &index)) continue;
            VoicingCandidate candidate;
            candidate.pitch = static_cast<int16_t>(pitch);
            candidate.chordNoteIndex = static_cast<int16_t>(index);
            // One pitch may sound several times within the chord. A single locked note among them
            // takes the whole pitch out of the choice.
            for (const int n : section.notes)
                if (fEdit.EventAt(n).note_rendered == pitch)
                {
                    candidate.notes.push_back(n);
                    if (IsRecastLocked(fEdit.EventAt(n))) candidate.free = false;
                }
            // Chord pitches outside the note range stay candidates, because their notes can still
            // serve as a source to copy; they are just not offered as new pitches.
            if (pitch >= options.fChordNoteLow && pitch <= options.fChordNoteHigh)
                section.allowed.push_back(static_cast<int>(section.candidates.size()));
            section.candidates.push_back(std::move(candidate));
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

namespace
{

// The candidates a section's voicing chooses from, and how many voices it takes.
struct RecastVoicingPlan
{
    std::vector<int> available; // indices into the section's candidates, ascending pitch
    int voices = 0;
    int tones = 0;
};

// Settles the size of the search. A plan with no voices means there is nothing to choose, because
// the range holds no chord pitch or locked notes use up the voices or places.
RecastVoicingPlan PlanRecastVoicing(const RecastEngine::NoteSection& section, const RecastOptions& options)
{
    RecastVoicingPlan plan;
    const auto n = static_cast<int>(section.allowed.size());
    if (n == 0) return plan;
    // The density is a share of the allowed pitches, rounded to the nearest, with at least three
    // voices: 12 pitches at 0.5 give 6, and 4 pitches at 0.5 give 2, raised to 3.
    int voices =
        std::max(3, static_cast<int>(std::floor(static_cast<float>(n) * options.fVoicingDensity + 0.5f)));
    int tones = 0;
    // One more than the highest chord note index within the range; EnumerateVoicings wants every
    // index below it sounded.
    for (const int a : section.allowed)
        tones = std::max<int>(tones, section.candidates[static_cast<size_t>(a)].chordNoteIndex + 1);
    // A smaller range drops pitches from the bottom, but counts only those beyond one per chord
    // note: 12 pitches, 4 chord notes and a range of 0.5 skip 4. With fewer pitches than chord
    // notes the difference is negative and nothing is skipped.
    const int skip =
        std::max(0, static_cast<int>((1.0f - options.fVoicingRange) * static_cast<float>(n - tones)));
    int available = n - skip;
    // A locked pitch goes on sounding, so it uses up one voice and one place among the pitches.
    for (const int a : section.allowed)
        if (!section.candidates[static_cast<size_t>(a)].free)
        {
            --available;
            --voices;
        }
    if (available <= 0 || voices <= 0) return plan;
    for (int k = skip; k < n && static_cast<int>(plan.available.size()) < available; ++k)
        if (section.candidates[static_cast<size_t>(section.allowed[static_cast<size_t>(k)])].free)
            plan.available.push_back(section.allowed[static_cast<size_t>(k)]);
    // The minimum of three may exceed what is left, so the free pitches cap it.
    plan.voices = std::min<int>(voices, static_cast<int>(plan.available.size()));
    plan.tones = tones;
    return plan;
}

} // namespace

// Lists the voicings that keep the rules, as rising pitches with a score for their spread. Take
// free pitches 48, 52, 55 and 60 of a C major triad and three voices: 48-52-60 lacks the fifth and
// 48-55-60 the third, so only 52-55-60 is left, if the distance rule allows its steps of 3 and 5.
std::vector<RecastEngine::Voicing> RecastEngine::EnumerateVoicings(const NoteSection& section) const
{
    std::vector<Voicing> out;
    const RecastVoicingPlan plan = PlanRecastVoicing(section, options);
    const auto count = static_cast<int>(plan.available.size());
    if (plan.voices <= 0 || count == 0) return out;
    auto pitchOf = [&](int k)
    { return section.candidates[static_cast<size_t>(plan.available[static_cast<size_t>(k)])].pitch; };
    auto indexOf = [&](int k) {
        return section.candidates[static_cast<size_t>(plan.available[static_cast<size_t>(k)])].chordNoteIndex;
    };
    // With no choice to make, all pitches are taken as they are: neither the distance rule nor the
    // demand for every chord note is applied here.
    if (plan.voices == count || count == 1)
    {
        Voicing all;
        for (int k = 0; k < count; ++k)
            all.pitches.push_back(pitchOf(k));
        all.score = 1.0f;
        out.push_back(std::move(all));
        return out;
    }
    const int top = count - 1;
    std::vector<int> firsts{0};
    // When the lowest and the highest pitch are the same chord note, the top already supplies it,
    // so the voicing may also start one candidate higher. This is what admits 52-55-60 in the
    // example above.
    if (indexOf(0) == indexOf(top) && count > 2) firsts.push_back(1);
    const int minDistance = options.fMinChordNoteDistance;
    const bool repeats = options.fAllowRepeatedChordNote != 0;
    std::vector<int> chosen;
    // Depth-first: the lowest chosen first, the top candidate always last.
    auto accept = [&]()
    {
        // Sized to at least one, though with no tones the check below passes at once.
        std::vector<bool> seen(static_cast<size_t>(std::max(plan.tones, 1)), false);
        float score = 0.0f;
        for (size_t c = 0; c < chosen.size(); ++c)
        {
            const int index = indexOf(chosen[c]);
            if (index >= 0 && index < plan.tones) seen[static_cast<size_t>(index)] = true;
            // The square root favours even spacing over one wide gap: an octave split 6 + 6 scores
            // about 4.90, split 1 + 11 only about 4.32.
            if (c > 0) score += std::sqrt(static_cast<float>(pitchOf(chosen[c]) - pitchOf(chosen[c - 1])));
        }
        for (int t = 0; t < plan.tones; ++t)
            if (!seen[static_cast<size_t>(t)]) return;
        Voicing v;
        for (const int c : chosen)
            v.pitches.push_back(pitchOf(c));
        v.score = score;
        out.push_back(std::move(v));
    };
    auto fits = [&](int lower, int upper)
    {
        // Only neighbouring voices are compared. With repeats off, a step of exactly 12 is
        // refused, but the same chord note may return an octave higher with another voice in
        // between.
        const int distance = pitchOf(upper) - pitchOf(lower);
        if (!repeats && distance == 12) return false;
        return minDistance <= 0 || distance >= minDistance;
    };
    std::function<void(int)> extend = [&](int from)
    {
        // The limit counts accepted voicings. Once it is reached the recursion unwinds and the
        // ones found so far, which begin with the low candidates, are the whole choice.
        if (out.size() >= kRecastVoicingLimit) return;
        const int remaining = plan.voices - static_cast<int>(chosen.size());
        if (remaining == 1)
        {
            if (fits(chosen.back(), top))
            {
                chosen.push_back(top);
                accept();
                chosen.pop_back();
            }
            return;
        }
        // Leaves enough candidates above k for the voices still to come: with top at 5 and three
        // voices remaining, k stops at 3, so that 4 and 5 are left. As k only rises, no set of
        // pitches comes up twice.
        for (int k = from; k <= top - (remaining - 1); ++k)
        {
            if (!fits(chosen.back(), k)) continue;
            chosen.push_back(k);
            extend(k + 1);
            chosen.pop_back();
        }
    };
    for (const int first : firsts)
    {
        // extend and fits read chosen.back(), so the bottom voice has to be in place before the
        // search starts.
        chosen.assign(1, first);
        if (plan.voices == 1)
        {
            if (first == top) accept();
            continue;
        }
        extend(first + 1);
    }
    return out;
}

namespace
{

// The candidate whose notes a new voicing note copies: the same chord note when the section sounds it, else
// the nearest lower one down to the root, else the nearest higher one up to the seventh.
const RecastEngine::VoicingCandidate* FindRecastSource(const RecastEngine::NoteSection& section,
                                                       int chordNoteIndex)
{
    // Candidates rise in pitch, so of several octaves that sound this chord note the lowest one is
    // found. Those outside the note range count too.
    auto withIndex = [&](int index) -> const RecastEngine::VoicingCandidate*
    {
        for (const auto& candidate : section.candidates)
            if (!candidate.notes.empty() && candidate.chordNoteIndex == index) return &candidate;
        return nullptr;
    };
    for (int index = chordNoteIndex; index >= 0; --index)
        if (const auto* found = withIndex(index)) return found;
    if (chordNoteIndex < 7)
        for (int index = chordNoteIndex + 1; index <= 7; ++index)
            if (const auto* found = withIndex(index)) return found;
    return nullptr;
}

} // namespace

// Replaces the free notes of each section by a voicing drawn at random, or with widen by one of
// those with the highest score. Sections without notes, or without a free voice, stay as they are
// and are not reported.
void RecastEngine::VoiceChords(bool widen)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kVoicing, false, false);
    // Has to come before the sections are collected, since sorting would make their indices point
    // to other events.
    SortNotes();
    const std::vector<NoteSection> sections = CollectNoteSections();
    PString report;
    std::vector<Event> added;
    std::vector<int> replaced;
    for (const NoteSection& section : sections)
    {
        if (section.notes.empty()) continue;
        // The same plan EnumerateVoicings makes for itself. Asking here first tells a section with
        // nothing to choose from one where the rules refuse every voicing; only the latter gets a
        // message.
        const RecastVoicingPlan plan = PlanRecastVoicing(section, options);
        if (plan.voices <= 0 || plan.available.empty()) continue;
        const std::vector<Voicing> voicings = EnumerateVoicings(section);
        if (voicings.empty())
        {
            // 256 ticks are a quarter note: a chord at 1024 lasting 512 is reported as from 4/4,
            // length 2/4.
            report += PString::Format(
                "Notes unchanged from %d/4, length: %d/4 (no voicing found based on the rules)\n",
                section.start / 256, section.length / 256);
            continue;
        }
        size_t pick = 0;
        if (widen)
        {
            // The best score is copied from one of the voicings, so the exact comparison below
            // finds at least one, and equal ones share the draw.
            float best = voicings.front().score;
            for (const Voicing& v : voicings)
                best = std::max(best, v.score);
            std::vector<size_t> tops;
            for (size_t v = 0; v < voicings.size(); ++v)
                if (voicings[v].score == best) tops.push_back(v);
            pick = tops[static_cast<size_t>(RandomIndex(static_cast<int32_t>(tops.size()), nullptr))];
        }
        else
            pick = static_cast<size_t>(RandomIndex(static_cast<int32_t>(voicings.size()), nullptr));
        for (const int16_t pitch : voicings[pick].pitches)
        {
            int chordNoteIndex = 0;
            // A voicing carries pitches only, so the chord note is looked up again to find what to
            // copy.
            for (const auto& candidate : section.candidates)
                if (candidate.pitch == pitch) chordNoteIndex = candidate.chordNoteIndex;
            const VoicingCandidate* source = FindRecastSource(section, chordNoteIndex);
            // Happens when no chord note sounds, for instance when all the notes of the section
            // are foreign to the chord; then there are no candidate notes to replace either.
            if (!source) continue;
            // Every note of the source pitch is copied: a pitch struck four times within the chord
            // gives the new voice four notes, with the same starts and lengths.
            for (const int n : source->notes)
            {
                Event copy(fEdit.EventAt(n));
                SetRecastPitch(copy, pitch);
                copy.expr = 1.0f;
                // A copy that kept the hidden mark would be deleted with the replaced notes by
                // RemoveHiddenEvents.
                copy.flags &= ~(Event::kFrozen | Event::kHidden);
                added.push_back(std::move(copy));
            }
        }
        // Covers every free pitch in the range, also those the plan skipped at the bottom, so no
        // old note stays beside the new voicing. Locked notes and notes outside the range are
        // kept.
        for (const int a : section.allowed)
        {
            const VoicingCandidate& candidate = section.candidates[static_cast<size_t>(a)];
            if (candidate.free)
                replaced.insert(replaced.end(), candidate.notes.begin(), candidate.notes.end());
        }
    }
    // Marks the old notes while their indices still hold; adding comes after, and the removal last
    // of all.
    for (const int n : replaced)
        fEdit.EventAt(n).flags |= Event::kHidden;
    for (Event& e : added)
        fEdit.AddEvent(std::move(e));
    if (!report.IsEmpty()) ShowMessage(report, kMessageColour);
    fEdit.RemoveHiddenEvents();
    SortNotes();
    CommitRecast();
}

// Adds one voice below the lowest sounding pitch within the note range of each section and removes
// nothing.
void RecastEngine::ExtendVoicingDown()
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kExtendVoicingDown, false, false);
    SortNotes();
    const std::vector<NoteSection> sections = CollectNoteSections();
    std::vector<Event> added;
    for (const NoteSection& section : sections)
    {
        // A position in allowed, not a pitch, so that the search for the target can go on
        // downwards from it.
        int lowest = -1;
        for (size_t k = 0; k < section.allowed.size() && lowest < 0; ++k)
            if (!section.candidates[static_cast<size_t>(section.allowed[k])].notes.empty())
                lowest = static_cast<int>(k);
        if (lowest < 0) continue;
        const VoicingCandidate& sounding =
            section.candidates[static_cast<size_t>(section.allowed[static_cast<size_t>(lowest)])];
        // A locked bottom voice leaves the whole section unchanged.
        if (!sounding.free) continue;
        const VoicingCandidate* target = nullptr;
        for (int k = lowest - 1; k >= 0 && !target; --k)
        {
            const VoicingCandidate& c =
                section.candidates[static_cast<size_t>(section.allowed[static_cast<size_t>(k)])];
            // The nearest pitch that meets both rules wins. With 60 sounding, 55, 52 and 48 below
            // it and a minimum distance of 7, 55 is too close and 52 is taken.
            if (sounding.pitch - c.pitch < options.fMinChordNoteDistance) continue;
            if (options.fAllowRepeatedChordNote == 0 && c.chordNoteIndex == sounding.chordNoteIndex) continue;
            target = &c;
        }
        if (!target) continue;
        const VoicingCandidate* source = FindRecastSource(section, target->chordNoteIndex);
        // The sounding pitch has at least one note, so there is something to copy in any case.
        if (!source) source = &sounding;
        for (const int n : source->notes)
        {
            Event copy(fEdit.EventAt(n));
            SetRecastPitch(copy, target->pitch);
            copy.flags &= ~(Event::kFrozen | Event::kHidden);
            added.push_back(std::move(copy));
        }
    }
    for (Event& e : added)
        fEdit.AddEvent(std::move(e));
    SortNotes();
    CommitRecast();
}

// Breaks up repeated chords: draws up to fNewChordCount groups that repeat the one before them and
// moves each as a whole by one to four scale steps, up or down.
void RecastEngine::FormNewChords(bool rerun, bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kNewChords, rerun, freshRandom);
    SortNotes();
    // The grouping and the moves work on this encoding; EncodeNotesAsKind6 follows once they are
    // done.
    EncodeNotesAsKind0();
    const RecastGroups grouped = GroupRecastEvents(fEdit, fGroupTolerance);
    const bool anySelected = AnySelected();
    auto pitchesOf = [&](const RecastGroup& group)
    {
        std::vector<int16_t> pitches;
        for (const int n : group.events)
            pitches.push_back(fEdit.EventAt(n).note_rendered);
        std::sort(pitches.begin(), pitches.end());
        return pitches;
    };
    // Events that repeat the chord before them: moving one makes a new chord.
    std::vector<size_t> candidates;
    // Starts at 1 because the first group has none before it. The list is settled before any move,
    // so of three equal chords in a row the second and the third are both candidates, whatever
    // becomes of the other.
    for (size_t g = 1; g < grouped.groups.size(); ++g)
    {
        const RecastGroup& group = grouped.groups[g];
        if (group.locked) continue;
        // One note that may not be touched rules out the group, since moving only the others would
        // change the chord's shape.
        bool touched = true;
        for (const int n : group.events)
            touched = touched && Touches(fEdit.EventAt(n), anySelected);
        if (touched && pitchesOf(group) == pitchesOf(grouped.groups[g - 1])) candidates.push_back(g);
    }
    for (int k = 0; k < options.fNewChordCount && !candidates.empty(); ++k)
    {
        const auto pick = static_cast<size_t>(RandomIndex(static_cast<int32_t>(candidates.size()), nullptr));
        const int draw = RandomIndex(8, nullptr);
        // Leaves out 0, which would move nothing: a draw of 3 gives -1 and a draw of 4 gives 1.
        const int steps = draw < 4 ? draw - 4 : draw - 3; // -4 … -1, 1 … 4
        for (const int n : grouped.groups[candidates[pick]].events)
            MoveByScaleSteps(fEdit.EventAt(n), steps);
        // A group moves at most once per run; when the candidates run out before the count does,
        // the loop ends early.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    EncodeNotesAsKind6();
    SortNotes();
    CommitRecast();
}

// Gives the index of the lowest (side below 0) or else the highest sounding note that starts in
// each window of 128 ticks, an eighth note. Notes at 0 and 100 compete with each other, one at 128
// belongs to the next window. Windows without a start give nothing, even while a longer note goes
// on.
std::vector<int> RecastEngine::OuterNotes(int side) const
{
    std::vector<int> out;
    int previous = -1;
    for (int64_t step = 0; step < std::max(fEdit.length, 1); step += 128)
    {
        int best = -1;
        for (int i = 0; i < fEdit.CountEvents(); ++i)
        {
            const Event& e = fEdit.EventAt(i);
            if (e.IsDeleted() || e.start < step || e.start >= step + 128 || !PhraseNoteList::IsSounding(e))
                continue;
            // The comparison is strict, so of equal pitches the first in the list is kept.
            if (best < 0 || (side < 0 ? e.note_rendered < fEdit.EventAt(best).note_rendered
                                      : e.note_rendered > fEdit.EventAt(best).note_rendered))
                best = i;
        }
        if (best >= 0 && best != previous) out.push_back(best);
        if (best >= 0) previous = best;
    }
    return out;
}

// Puts a third, fifth or seventh above the top notes, or below the bottom notes when interval is
// negative. The size in semitones follows the scale where it can.
void RecastEngine::AddChordNote(int interval)
{
    fMessage = PString();
    SortNotes();
    // The sign of interval picks the side, so the new note lies outside the texture at that point.
    const std::vector<int> outer = OuterNotes(interval);
    auto in = [&](int pitch) { return fScale.ContainsNote(pitch); };
    std::vector<Event> added;
    for (const int n : outer)
    {
        const int e = fEdit.EventAt(n).note_rendered;
        int pitch = e;
        switch (interval)
        {
        case 3:
            // The major third is taken when the scale has it or has neither third; the minor one
            // only when it alone fits. In C major, 60 gets 64 and 62 gets 65.
            pitch = in(e + 4) || !in(e + 3) ? e + 4 : e + 3;
            break;
        case 5:
            // Tries the perfect, the diminished and then the augmented fifth, and falls back to
            // the perfect one.
            pitch = in(e + 7) ? e + 7 : in(e + 6) ? e + 6 : in(e + 8) ? e + 8 : e + 7;
            break;
        case 7:
            pitch = in(e + 11) ? e + 11 : in(e + 10) ? e + 10 : e + 11;
            break;
        case -3:
            // The downward cases test the note an octave above the one they would add, as e + 8
            // and e - 4 share a name. In C major, 60 fails at 68 and passes at 69, so the third
            // below is 57.
            pitch = in(e + 8) || !in(e + 9) ? e - 4 : e - 3;
            break;
        case -5:
            pitch = in(e + 5) ? e - 7 : in(e + 6) ? e - 6 : in(e + 4) ? e - 8 : e - 7;
            break;
        case -7:
            pitch = in(e + 1) ? e - 11 : in(e + 2) ? e - 10 : e - 11;
            break;
        default:
            // Another interval leaves without adding or committing, though the message is already
            // cleared and the notes sorted.
            return;
        }
        // Near the ends of the pitch range the note is left out rather than folded back by an
        // octave.
        if (pitch < 0 || pitch > 127) continue;
        Event copy(fEdit.EventAt(n));
        SetRecastPitch(copy, pitch);
        copy.expr = 1.0f;
        // The new note starts unselected even when its source is selected.
        copy.flags &= ~(Event::kFrozen | Event::kHidden | Event::kSelected);
        added.push_back(std::move(copy));
    }
    for (Event& e : added)
        fEdit.AddEvent(std::move(e));
    SortNotes();
    CommitRecast();
}

// Thins the texture from one side, but only where another note overlaps the outer one, so a
// passage of single notes is not emptied.
void RecastEngine::RemoveOuterNotes(int side)
{
    fMessage = PString();
    SortNotes();
    const std::vector<int> outer = OuterNotes(side < 0 ? -1 : 1);
    // Marks left from earlier would otherwise be deleted along with the ones set below.
    for (Event& e : fEdit.events)
        e.flags &= ~Event::kHidden;
    for (const int n : outer)
    {
        const Event& e = fEdit.EventAt(n);
        bool together = false;
        for (int i = 0; i < fEdit.CountEvents() && !together; ++i)
        {
            const Event& other = fEdit.EventAt(i);
            // Notes that only meet do not overlap: one from 0 to 256 and another starting at 256
            // each count as standing alone.
            together =
                i != n && !other.IsDeleted() && other.start < RecastEnd(e) && RecastEnd(other) > e.start;
        }
        // A locked note stays even here: locking promises the note to the user.
        if (together && !IsRecastLocked(e)) fEdit.EventAt(n).flags |= Event::kHidden;
    }
    fEdit.RemoveHiddenEvents();
    SortNotes();
    CommitRecast();
}
