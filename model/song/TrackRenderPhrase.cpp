#include "model/song/Track.h"

#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/MorphSources.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace
{
// Definition flags: a generated phrase (0x100) with 0x2000 reads the next phrase's first note.
constexpr uint32_t kWantsNextNote = 0x2100;
constexpr int32_t kDefaultHintPitch = 60;
// Phrase ticks far enough out to take in every note of a phrase, yet safe to add to a start.
constexpr int64_t kFar = INT32_MAX / 4;

// A transition phrase (definition flag) is voiced between the phrases its note generator names in its first
// parameter: a morpher's source and target in that parameter's envelope, or a list of attached phrases.
constexpr uint32_t kTransitionPhrase = 0x10000;
constexpr int32_t kPhraseListParameter = 11;
constexpr int kTransitionReach = 48;
constexpr int kNoReferencePitch = 60;

constexpr std::array<uint32_t, 4> kHintTags = {RenderContext::kNextNote, RenderContext::kNextFlags,
                                               RenderContext::kNextIndex, RenderContext::kNextOffset};

void RemoveHints(RenderContext& context)
{
    auto isHint = [](const RenderContext::Extra& extra)
    { return std::find(kHintTags.begin(), kHintTags.end(), extra.tag) != kHintTags.end(); };
    context.extras.erase(std::remove_if(context.extras.begin(), context.extras.end(), isHint),
                         context.extras.end());
}

bool WantsHints(const PhraseInstance& p)
{
    if ((p.definition.flags & kWantsNextNote) == kWantsNextNote) return true;
    for (const auto& variation : p.variations)
        if (variation && (variation->flags & PhraseControllerFlags::kReadsNextPhrase) != 0) return true;
    return false;
}

const PhraseNoteEvent* FirstNote(const PhraseInstance& p)
{
    for (const PhraseNoteEvent& note : p.rendered_notes.events)
        if (!note.IsDeleted()) return &note;
    return nullptr;
}

// The phrases a transition's note generator lists, in order: the source and target of a morpher when its
// source is still a phrase of the track (a missing target is the source again), else the phrases attached
// to a first parameter of the phrase-list kind. None when the phrase is linked or has no note generator.
std::vector<const PhraseInstance*> ListedPhrases(const PhraseInstance& p,
                                                 const TObjectList<PhraseInstance*>& trackPhrases)
{
    std::vector<const PhraseInstance*> listed;
    const PhraseController* generator = p.definition.note_generator.get();
    if (p.IsGhost() || generator == nullptr || generator->CountParameters() == 0) return listed;

    // The references are borrowed: one is followed only while the track still holds its phrase.
    const auto onTrack = [&](const PhraseInstance* q)
    { return q != nullptr && q != &p && trackPhrases.IndexOf(const_cast<PhraseInstance*>(q)) >= 0; };
    const MorphSources sources = GetMorphSources(p);
    if (onTrack(sources.source))
    {
        listed.push_back(sources.source);
        listed.push_back(onTrack(sources.target) ? sources.target : sources.source);
        return listed;
    }

    if (generator->ParameterAt(0)->kind != kPhraseListParameter) return listed;
    for (const auto& companion : generator->phrase_instances)
        if (const PhraseInstance* phrase = PhraseInstanceOf(companion.get())) listed.push_back(phrase);
    return listed;
}

int ReferencePitch(const PhraseInstance& phrase)
{
    const int highest = phrase.rendered_notes.GetHighestPitch();
    return highest > 0 ? highest : kNoReferencePitch;
}

// The transposition a transition phrase takes in its first line, and the one it had, restored once that
// line is resolved: the transition keeps its own settings, only its notes move.
struct TransitionVoicing
{
    bool found = false;
    int amount = 0;
    int savedAmount = 0;
    int savedMode = 0;

    void Apply(PhraseInstance& p) const
    {
        if (!found) return;
        p.transpose_amount = amount;
        p.transpose_mode = PhraseInstance::kTransposePhrase;
    }
    void Restore(PhraseInstance& p) const
    {
        if (!found) return;
        p.transpose_amount = savedAmount;
        p.transpose_mode = savedMode;
    }
};

// The amount (in "Phrase" mode, within the reach either way) whose highest note among the notes starting in
// [from, from + length) comes nearest target, searched from 0 towards the target until a trial passes it; a
// tie goes to the upper amount, and nothing sounding at a trial ends the search at 0.
int SearchTransitionAmount(PhraseInstance& p, int from, int length, float target, const BasicChord& chord,
                           const Scale& scale)
{
    const auto highestAt = [&](int amount)
    {
        p.transpose_amount = amount;
        p.transpose_mode = PhraseInstance::kTransposePhrase;
        p.CalculateNotePitches(from, length, &chord, &scale, true, false, false);
        return static_cast<int>(p.rendered_notes.GetHighestPitchIn(from, length));
    };
    const int atZero = highestAt(0);
    if (atZero == 0) return 0;
    const int direction = target <= static_cast<float>(atZero) ? -1 : 1;
    int nearAmount = 0;
    int nearPitch = atZero;
    for (int step = 1; step <= kTransitionReach; ++step)
    {
        const int a = step * direction;
        const int h = highestAt(a);
        if (h == 0) return 0;
        const bool passed = direction < 0 ? static_cast<float>(h) <= target : static_cast<float>(h) >= target;
        if (!passed)
        {
            nearAmount = a;
            nearPitch = h;
            continue;
        }
        const float beyond = std::abs(static_cast<float>(h) - target);
        const float before = std::abs(target - static_cast<float>(nearPitch));
        // The upper of the two wins a tie.
        if (beyond < before || (beyond == before && a > nearAmount)) return a;
        return nearAmount;
    }
    return nearAmount;
}

// Replaces the notes of scratch whose nominal start lies in [from, to) by those of run there.
void SpliceWindow(PhraseNoteList& scratch, const PhraseNoteList& run, int64_t from, int64_t to)
{
    for (PhraseNoteEvent& note : scratch.events)
    {
        if (note.IsDeleted()) continue;
        const int64_t at = note.NominalStart();
        if (at >= from && at < to) note.flags = PhraseNoteEvent::kDeletedSlot;
    }
    for (const PhraseNoteEvent& note : run.events)
    {
        if (note.IsDeleted()) continue;
        const int64_t at = note.NominalStart();
        if (at >= from && at < to) scratch.InsertEventSorted(note, false);
    }
    scratch.PurgeDeletedEvents();
}
} // namespace

const BasicChord* Track::LedChordBefore(const SongFragment& line)
{
    if (!fLedChordsValid)
    {
        fLedChordsValid = true;
        fLedChords.clear();
        if (song == nullptr) return nullptr;
        // The caller has just found line in the structure as it stands: no update runs here.
        TList<SongFragment*> lines;
        song->CollectLeafFragments(lines);
        fLedChords.reserve(static_cast<size_t>(lines.CountItems()));
        const BasicChord* previous = leadInChord.voicedNotes.Count() > 0 ? &leadInChord : nullptr;
        for (SongFragment* each : lines)
        {
            BasicChord chord;
            Scale scale;
            GetChordAndScale(chord, scale, each, nullptr);
            LedChord& led = fLedChords.emplace_back();
            led.line = each;
            led.start = each->start;
            FindBestChordInversion(&led.chord, &chord, &scale, previous);
            // A chord that sounds nothing gives the next one nothing to lead from: it starts afresh.
            previous = led.chord.voicedNotes.Count() > 0 ? &led.chord : nullptr;
        }
    }
    auto at = std::lower_bound(fLedChords.begin(), fLedChords.end(), line.start,
                               [](const LedChord& led, int32_t start) { return led.start < start; });
    // Slots of no length share a start with the next one: the line itself decides.
    while (at != fLedChords.end() && at->start == line.start && at->line != &line)
        ++at;
    if (at == fLedChords.end() || at->line != &line) return nullptr;
    if (at == fLedChords.begin()) return leadInChord.voicedNotes.Count() > 0 ? &leadInChord : nullptr;
    const BasicChord& before = std::prev(at)->chord;
    return before.voicedNotes.Count() > 0 ? &before : nullptr;
}

bool Track::LedChordFor(SongFragment& line, PhraseInstance& p, BasicChord& led, Scale& scale)
{
    if (p.lock_to_scale == PhraseInstance::kLockOff) return false;
    BasicChord chord;
    GetChordAndScale(chord, scale, &line, &p);
    FindBestChordInversion(&led, &chord, &scale, LedChordBefore(line));
    return led.voicedNotes.Count() > 0;
}

void Track::PrepareContextWithHints(SongFragment* line, PhraseInstance* p, int32_t index, bool hints,
                                    bool renderNext, int32_t& start, int32_t& end)
{
    PhraseInstance* next = nullptr;
    int32_t nextIndex = -1;
    if (hints)
    {
        const int64_t phraseEnd = int64_t{p->start} + p->GetLength();
        for (int i = std::max(index, -1) + 1; i < phrases.CountItems(); ++i)
        {
            PhraseInstance* candidate = phrases.ItemAt(i);
            if (candidate != p && candidate->start >= phraseEnd)
            {
                next = candidate;
                nextIndex = i;
                break;
            }
        }
    }
    if (next != nullptr && renderNext)
        RenderPhrase(next, nextIndex, false, false, false, true, false, start, end);

    PrepareRenderContext(line, p);
    RemoveHints(renderContext);
    if (next == nullptr) return;
    const PhraseNoteEvent* first = FirstNote(*next);
    renderContext.AddExtra(RenderContext::kNextNote,
                           first != nullptr ? first->note_rendered : kDefaultHintPitch);
    renderContext.AddExtra(RenderContext::kNextFlags,
                           first != nullptr ? static_cast<int32_t>(first->flags) : 0);
    renderContext.AddExtra(RenderContext::kNextIndex, first != nullptr ? first->note_index : 0);
    renderContext.AddExtra(RenderContext::kNextOffset, first != nullptr ? first->steps : 0);
}

void Track::RenderPhrase(PhraseInstance* p, int32_t index, bool ghostSource, bool ghostCopy, bool nextNotes,
                         bool singleLine, bool transition, int32_t& start, int32_t& end)
{
    if (p == nullptr) return;
    const int32_t length = p->GetLength();
    SongFragment* line = FindRenderLine(p->start);
    if (line == nullptr) return;

    BasicChord chord;
    Scale scale;
    GetChordAndScale(chord, scale, line, p);

    PrepareContextWithHints(line, p, index, nextNotes && WantsHints(*p), true, start, end);
    p->Regenerate(&renderContext);
    ApplyMagnet(p, index, chord, scale);

    p->rendered_lowest = PhraseInstance::kEmptyRangeLowest;
    p->rendered_highest = PhraseInstance::kEmptyRangeHighest;
    p->CalculateNotePitches(0, length, &chord, &scale, true, false, false);

    start = std::min(start, p->start);
    end = static_cast<int32_t>(std::clamp<int64_t>(int64_t{p->start} + length, end, INT32_MAX));

    // A transition moves its part in the line towards the pitch between the highest notes of the first and
    // the last phrase its generator lists, by where the line starts between the end of the first and the
    // start of the last.
    TransitionVoicing voicing;
    const std::vector<const PhraseInstance*> listed =
        transition ? ListedPhrases(*p, phrases) : std::vector<const PhraseInstance*>{};
    const bool ownGuitarVoicing = pitch_resolution::TrackUsesOwnGuitarVoicing(this);
    if (!listed.empty() && (p->definition.flags & kTransitionPhrase) != 0 && !ownGuitarVoicing)
    {
        const PhraseInstance& firstListed = *listed.front();
        const PhraseInstance& lastListed = *listed.back();
        const int64_t from = int64_t{firstListed.start} + firstListed.length;
        const int64_t span = int64_t{lastListed.start} - from;
        const float position =
            span > 0
                ? std::clamp(static_cast<float>(line->start - from) / static_cast<float>(span), 0.0f, 1.0f)
                : 0.0f;
        const float low = static_cast<float>(ReferencePitch(firstListed));
        const float target = low + position * (static_cast<float>(ReferencePitch(lastListed)) - low);
        const int windowStart =
            static_cast<int>(std::clamp<int64_t>(int64_t{line->start} - p->start, -kFar, kFar));
        const int windowLength = std::max(line->length, 0);
        voicing.savedAmount = p->transpose_amount;
        voicing.savedMode = p->transpose_mode;
        voicing.amount = SearchTransitionAmount(*p, windowStart, windowLength, target, chord, scale);
        voicing.found = true;
        voicing.Apply(*p);
        p->CalculateNotePitches(windowStart, windowLength, &chord, &scale, true, false, false);
        voicing.Restore(*p);
    }

    // The notes before the variations and after them are kept aside only for what reads them again: the
    // variations' run per line and the ghost's second rendering. A phrase without either resolves its lines
    // on its rendered notes as they stand (a long song's notes are cold: every copy is read from memory).
    const bool ghostRerender = ghostSource && ghostCopy;
    const bool varied = p->GetVariationCount() > 0;
    PhraseNoteList saved{PhraseNoteList::kEmpty};
    if (varied) saved = p->rendered_notes;
    p->RunVariations(&renderContext);
    const bool scratched = varied || ghostRerender;
    if (scratched) scratchNotes = p->rendered_notes;
    if (ghostRerender)
    {
        RenderPhrase(p, index, ghostSource, false, false, false, false, start, end);
        p->snapshot_notes = p->rendered_notes;
    }

    // Each line resolves its own part with its chord and lends it the chord's velocity pattern; variations
    // run again per line (after the pattern) so that what they do with the harmony follows the line. A
    // transition keeps its voicing in its first line.
    const bool perLineVariations = p->GetVariationCount() > 0;
    const int64_t phraseEnd = int64_t{p->start} + length;
    SongFragment* segment = line;
    bool first = true;
    while (true)
    {
        const int64_t segmentEnd = int64_t{segment->start} + segment->length;
        const bool last = singleLine || segmentEnd >= phraseEnd;
        const int64_t from = first ? -kFar : int64_t{segment->start} - p->start;
        const int64_t to = last ? kFar : segmentEnd - p->start;
        if (perLineVariations)
        {
            p->rendered_notes = saved;
            p->ApplyChordVelocityIn(chord, INT64_MIN, INT64_MAX);
            p->RunVariations(&renderContext);
            SpliceWindow(scratchNotes, p->rendered_notes, from, to);
            p->rendered_notes = scratchNotes;
        }
        else
        {
            if (first && scratched) p->rendered_notes = scratchNotes;
            p->ApplyChordVelocityIn(chord, from, to);
        }
        if (first) voicing.Apply(*p);
        p->CalculateNotePitches(static_cast<int>(from), static_cast<int>(to - from), &chord, &scale, true,
                                false, false);
        // A chord voiced plainly sounds some tones in further octaves: the phrase's chord tones under it are
        // duplicated there, and the duplicates take their own pitches.
        if (p->ApplyChordVoicingIn(chord, from, to))
            p->CalculateNotePitches(static_cast<int>(from), static_cast<int>(to - from), &chord, &scale, true,
                                    false, false);
        // The lock (voice-leading) switch: the line's chord sounds nearest the chord before it.
        if (p->lock_to_scale != PhraseInstance::kLockOff)
            p->ApplyLockToScale(static_cast<int>(from), static_cast<int>(to - from), &chord, &scale,
                                LedChordBefore(*segment));
        if (first) voicing.Restore(*p);
        // The next line starts again from scratchNotes: it must hold what this line resolved.
        if (perLineVariations) scratchNotes = p->rendered_notes;
        if (last) break;
        SongFragment* next = FindRenderLine(static_cast<int32_t>(segmentEnd));
        if (next == nullptr || next->start <= segment->start) break;
        segment = next;
        first = false;
        GetChordAndScale(chord, scale, segment, p);
    }

    for (const auto& variation : p->variations)
        if (variation && (variation->flags & PhraseControllerFlags::kSkippedByInstance) != 0)
            variation->Run(p, renderContext);

    p->UpdatePitchRange(&lowestNote, &highestNote);
    if (p->rendered_lowest > p->rendered_highest && p->edit_lowest <= p->edit_highest)
    {
        if (lowestNote == 255 || lowestNote > p->edit_lowest) lowestNote = p->edit_lowest;
        if (highestNote == 255 || highestNote < p->edit_highest) highestNote = p->edit_highest;
    }
}
