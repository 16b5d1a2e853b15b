/*
 * Finds chords for a melody and writes them into a song as chord slots, in three steps that
 * HarmonizeMelody runs back to back. PrepareMelodyHarmony copies what the search needs into a job,
 * FindMelodyHarmony works on that job without being given the song, and WriteMelodyHarmony puts
 * the chords into a target line or the song's own structure. The steps must run in this order.
 * Track::HarmonizeToFragment first merges a track's phrases into one melody and then takes the
 * same path.
 */
#include "model/song/Harmonizer.h"

#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/Scale.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace
{
constexpr int32_t kHarmonyQuarter = 256;
// Notes this close before a quarter are heard as anticipating it.
constexpr int32_t kEarlyWindow = 256 - 232;

// The start is not set, since the writers place the slot in their own ways. The caller owns it
// until a fragment or the song takes it.
SongFragment* NewChordSlot(Song* song, const BasicChord& chord, int32_t length)
{
    auto* slot = new SongFragment;
    slot->level = 3;
    slot->song = song;
    slot->chord = chord;
    slot->length = length;
    slot->tempo = -1.0f;
    slot->signature = TimeSignature(0, 0);
    return slot;
}

// Lays the chords end to end by their lengths and ignores their starts. In a target of 1024 ticks,
// chords of 768 and 512 become 768 and 256, while 512 and 384 become 512 and 512. A target without
// length takes every chord uncut.
void WriteIntoTarget(Song* song, SongFragment* target, const std::vector<BasicChord>& chords, PString* report)
{
    const int64_t total = target->length;
    int64_t written = 0;
    for (const BasicChord& chord : chords)
    {
        if (total > 0 && written >= total) break;
        int64_t length = chord.length;
        if (total > 0 && written + length > total) length = total - written;
        target->AddChild(NewChordSlot(song, chord, static_cast<int32_t>(length)));
        written += length;
    }
    if (target->CountChildren() > 0)
    {
        // Counts the target's children afresh, so slots it held before the call are included.
        int64_t sum = 0;
        for (int i = 0; i < target->CountChildren(); ++i)
            sum += target->ChildAt(i)->length;
        SongFragment* last = target->ChildAt(target->CountChildren() - 1);
        if (sum < total)
            last->length = static_cast<int32_t>(std::min<int64_t>(last->length + total - sum, INT32_MAX));
        // Here the structure update is left to the caller; only the placeholder below brings its
        // own.
        return;
    }
    if (report != nullptr) *report += harmonize::kNoChordsText;
    target->AddChild(NewChordSlot(song, BasicChord("tmp"), target->length));
    song->InvalidateAll();
    song->UpdateStructure();
}

// Places each chord by its own start, rounded down to a quarter: a chord at 700 goes to 512.
void WriteIntoMasterTrack(Song* song, const std::vector<BasicChord>& chords)
{
    // Inserting slots cuts and replaces the ones there: the phrases go back to the lines they sat in.
    song->AssignPhrasesToFragments();
    for (const BasicChord& chord : chords)
    {
        SongFragment* slot = NewChordSlot(song, chord, chord.length);
        // A slot the song does not take (no length, no line there) stays ours.
        if (!song->InsertFragmentAt(QuantizeTicksDown(chord.start, kHarmonyQuarter), slot)) delete slot;
    }
    // The phrases can follow their lines only after the slots are in, so this closes what
    // AssignPhrasesToFragments opened.
    song->InvalidateAll();
    song->ApplyStructureToTracks();
}
} // namespace

MelodyHarmonyJob::MelodyHarmonyJob() = default;
MelodyHarmonyJob::~MelodyHarmonyJob() = default;

// Has to run while the song holds still, as it reads the song and sets note offsets in the phrase
// itself. The scale, the rule set name and the melody are copied, so the job does not depend on
// the arguments afterwards. Returns null without a song or a phrase.
std::unique_ptr<MelodyHarmonyJob> PrepareMelodyHarmony(Song* song, int algorithm, const Scale* scale,
                                                       const char* ruleSetName, PhraseInstance* phrase,
                                                       uint32_t flags, int chordChange, int inversion,
                                                       int allowSecondary, int allowOption, int expectedness)
{
    if (song == nullptr || phrase == nullptr) return nullptr;
    auto job = std::make_unique<MelodyHarmonyJob>();

    // Every choice of one call draws from a state of its own, seeded by two global steps.
    RandomState global = GetGlobalRandomState();
    job->random.s0 = RandomStep(global);
    job->random.s1 = RandomStep(global);
    // Written back so that the next call draws other seeds; the same global state gives the same
    // seeds again.
    SetGlobalRandomState(global);

    // Notes just before a quarter belong to it. The offset is set, not added to, so that harmonising the
    // same phrase again leaves it where it is.
    for (PhraseNoteEvent& note : phrase->definition.notes.events)
    {
        if (note.IsDeleted()) continue;
        // A note at 1016 lies 248 into its quarter, beyond the limit of 232, and gets an offset of
        // -8. One at 1000 lies exactly on 232 and is left alone.
        const int32_t within = note.start % kHarmonyQuarter;
        if (within > kHarmonyQuarter - kEarlyWindow) note.start_offset = within - kHarmonyQuarter;
    }

    // Four-four stands in both when no fragment is found and when the fragment's signature is not
    // valid.
    TimeSignature signature = TimeSignature::FourFour();
    if (const SongFragment* fragment = song->GetFragmentAtClamped(phrase->start, -1))
        signature = fragment->GetTimeSignature();
    if (!signature.IsValid()) signature = TimeSignature::FourFour();
    // With a numerator of 1 a bar is just one beat long for the section calls that take this
    // signature.
    if (chordChange == harmonize::kOnBeats) signature.numerator = 1;
    job->signature = signature;

    // The search reads only this copy: the song may change while it runs.
    job->melody = std::make_unique<PhraseInstance>(*phrase, false);
    job->melody->start = phrase->start;
    job->melody->SetLengthOnly(phrase->GetLength());
    job->melody->rendered_notes = phrase->rendered_notes;
    // Without its track the copy gives the search no way back into the song.
    job->melody->track = nullptr;
    if (scale != nullptr) job->scale.emplace(*scale);
    job->ruleSetName = ruleSetName != nullptr ? ruleSetName : "";
    job->algorithm = algorithm;
    job->flags = flags;
    job->chordChange = chordChange;
    job->inversion = inversion;
    job->allowSecondary = allowSecondary;
    job->allowOption = allowOption;
    job->expectedness = expectedness;
    return job;
}

// May be run again on the same job: chords and the unsolved mark start afresh, but messages are
// added to those already there.
void FindMelodyHarmony(MelodyHarmonyJob& job, const RuleSearchLimits& limits)
{
    if (job.melody == nullptr) return;
    PhraseInstance* phrase = job.melody.get();
    const Scale* scale = job.scale ? &*job.scale : nullptr;
    PString& messages = job.messages;
    NoteSections sections;
    BuildNoteSections(phrase, sections, job.signature, phrase->start);
    RegroupNoteSections(sections, job.chordChange, scale, job.signature);

    // An algorithm that matches none of the three leaves every section without intervals, and so
    // marks the job unsolved below.
    if (job.algorithm == harmonize::kBasicFunctional)
        HarmonizeMelodyBasicFunctional(scale, sections, &job.random, job.flags, job.allowSecondary,
                                       job.allowOption, job.inversion, messages);
    else if (job.algorithm == harmonize::kRuleBased)
        HarmonizeMelodyRuleBased(scale, job.ruleSetName.String(), sections, &job.random, job.flags,
                                 job.allowSecondary, job.allowOption, job.inversion, job.expectedness,
                                 messages, limits);
    else if (job.algorithm == harmonize::kAdaptive)
        HarmonizeMelodyAdaptive(scale, sections, &job.random, job.flags, job.allowSecondary, job.allowOption,
                                job.inversion, messages);
    else
        for (auto& section : sections)
            section->chord.intervals.Clear();

    const int64_t phraseEnd = int64_t{phrase->start} + phrase->GetLength();
    job.chords.clear();
    job.unsolved = false;
    for (auto& section : sections)
    {
        // A section must not reach past the phrase: with the phrase ending at 1000, one from 768
        // to 1024 is cut to 232 ticks. One that starts after the end gets length 0.
        if (section->End() > phraseEnd)
            section->length = static_cast<int32_t>(std::max<int64_t>(0, phraseEnd - section->start));
        section->chord.start = section->start;
        section->chord.length = section->length;
        // A chord without intervals is kept too, so the chords after it stay in place when they
        // are laid end to end.
        job.chords.push_back(section->chord);
        if (section->chord.intervals.Count() == 0) job.unsolved = true;
    }
}

// The report gets the search's messages first, then those of the writing, then the note that some
// section found no chord. Without a report they go to a scratch string.
void WriteMelodyHarmony(Song* song, MelodyHarmonyJob& job, SongFragment* target, PString* report)
{
    if (song == nullptr) return;
    PString scratch;
    PString& messages = report != nullptr ? *report : scratch;
    messages += job.messages;
    if (target != nullptr)
        WriteIntoTarget(song, target, job.chords, &messages);
    else
        WriteIntoMasterTrack(song, job.chords);
    if (job.unsolved) messages += harmonize::kNoSolutionText;
}

// Runs the whole job in the calling thread. When it cannot be prepared, nothing is written and
// nothing reported.
void HarmonizeMelody(Song* song, int algorithm, const Scale* scale, const char* ruleSetName,
                     PhraseInstance* phrase, uint32_t flags, int chordChange, int inversion,
                     int allowSecondary, int allowOption, int expectedness, SongFragment* target,
                     PString* report)
{
    std::unique_ptr<MelodyHarmonyJob> job =
        PrepareMelodyHarmony(song, algorithm, scale, ruleSetName, phrase, flags, chordChange, inversion,
                             allowSecondary, allowOption, expectedness);
    if (job == nullptr) return;
    FindMelodyHarmony(*job);
    WriteMelodyHarmony(song, *job, target, report);
}

// The source gives the time range and the scale, the target receives the chords. The target's
// lines are deleted only once phrases to harmonise have been found.
void Track::HarmonizeToFragment(SongFragment* source, SongFragment* target, PString* report)
{
    if (source == nullptr || target == nullptr || song == nullptr) return;
    const int64_t rangeStart = source->start;
    const int64_t rangeEnd = rangeStart + source->length;

    std::vector<PhraseInstance*> taken;
    for (PhraseInstance* p : phrases)
    {
        const int64_t start = p->start;
        const int64_t end = start + p->GetLength();
        // Takes phrases that start in the range or reach into it from before and end there. For
        // 1024 to 2048, a phrase from 512 to 1536 counts, but one from 512 to 3072 does not.
        if ((start >= rangeStart && start < rangeEnd) ||
            (start < rangeStart && end > rangeStart && end <= rangeEnd))
            taken.push_back(p);
    }
    if (taken.empty())
    {
        if (report != nullptr)
            *report +=
                PString::Format("No phrases found to harmonize in track '%s'!\n", GetDisplayName().String());
        return;
    }

    // The merge below reads rendered notes, so they have to be brought up to date first.
    Regenerate();
    // Only notes with a rendered pitch from 0 to 127 count towards the length. A phrase without
    // one gives INT64_MIN, which any real end replaces.
    auto latestEnd = [](const PhraseInstance& p)
    {
        int64_t latest = INT64_MIN;
        for (const PhraseNoteEvent& note : p.rendered_notes.events)
            if (!note.IsDeleted() && note.note_rendered >= 0 && note.note_rendered <= 127)
                latest = std::max(latest, int64_t{p.start} + note.start + note.length);
        return latest;
    };
    PhraseInstance merged(*taken.front(), false);
    int64_t mergedEnd = std::max<int64_t>(latestEnd(merged), merged.start);
    for (size_t i = 1; i < taken.size(); ++i)
    {
        const PhraseInstance& p = *taken[i];
        mergedEnd = std::max(mergedEnd, latestEnd(p));
        // Note starts are relative to their phrase. With the merged phrase at 1024 and this one at
        // 1536, a note at 100 moves to 612.
        const int64_t offset = int64_t{p.start} - merged.start;
        for (const PhraseNoteEvent& note : p.rendered_notes.events)
        {
            if (note.IsDeleted()) continue;
            PhraseNoteEvent moved(note);
            moved.start =
                static_cast<int32_t>(std::clamp<int64_t>(note.start + offset, INT32_MIN, INT32_MAX));
            merged.rendered_notes.InsertEventSorted(moved, false);
        }
    }
    const int32_t length = static_cast<int32_t>(std::clamp<int64_t>(mergedEnd - merged.start, 0, INT32_MAX));
    // The phrase and both its note lists carry a length of their own, so all three are set
    // together.
    merged.length = length;
    merged.definition.length = length;
    merged.rendered_notes.length = length;

    // The target's lines give way to one line over its whole length; the song's cached lookups may point at
    // them, so the structure is marked changed before they go.
    song->SetStructureChanged(false);
    target->DeleteChildren();
    // Start and length are set by hand because the chords are fitted to the line before the next
    // structure update runs.
    auto* line = new SongFragment;
    line->level = target->level + 1;
    line->song = song;
    line->start = target->start;
    line->length = target->length;
    target->AddChild(line);

    const Scale scale(*source->GetScale(0));
    // HarmonizeMelody has one option parameter, and the algorithm decides which of the track's
    // three settings fills it.
    const int option = algo == 0 ? allowdom7 : algo == 1 ? allow6th7th : simplifyc;
    HarmonizeMelody(song, algo, &scale, rulename.String(), &merged,
                    static_cast<uint32_t>(startwith | endwith), chrdpos, 0, allow23and6, option, expectedness,
                    line, report);

    // Writing into a target line leaves the structure as it is, so the update happens here. Chord
    // notes are recalculated last, once the new slots are in place.
    song->InvalidateAll();
    song->UpdateStructure();
    song->RecalculateChordNotes();
}
