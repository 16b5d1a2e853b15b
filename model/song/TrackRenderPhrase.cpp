#include "model/song/Track.h"

#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace
{
// Definition flags: a generated phrase (0x100) with 0x2000 reads the next phrase's first note.
constexpr uint32_t kWantsNextNote = 0x2100;
constexpr int32_t kDefaultHintPitch = 60;
// Phrase ticks far enough out to take in every note of a phrase, yet safe to add to a start.
constexpr int64_t kFar = INT32_MAX / 4;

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

    // Transition voicing waits for the attached-phrase list of the note generators it reads its two
    // reference pitches from: a transition phrase keeps its plain voicing.
    (void)transition;

    const PhraseNoteList saved = p->rendered_notes;
    p->RunVariations(&renderContext);
    scratchNotes = p->rendered_notes;
    if (ghostSource && ghostCopy)
    {
        RenderPhrase(p, index, ghostSource, false, false, false, false, start, end);
        p->snapshot_notes = p->rendered_notes;
    }

    // Each line resolves its own part with its chord; variations run again per line so that what they do
    // with the harmony follows the line (the chord velocity pattern of a line's chord is not applied: chords
    // carry no velocity pattern yet).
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
            p->RunVariations(&renderContext);
            SpliceWindow(scratchNotes, p->rendered_notes, from, to);
            p->rendered_notes = scratchNotes;
        }
        else if (first)
        {
            p->rendered_notes = scratchNotes;
        }
        p->CalculateNotePitches(static_cast<int>(from), static_cast<int>(to - from), &chord, &scale, true,
                                false, false);
        // A chord voiced plainly sounds some tones in further octaves: the phrase's chord tones under it are
        // duplicated there, and the duplicates take their own pitches.
        if (p->ApplyChordVoicingIn(chord, from, to))
            p->CalculateNotePitches(static_cast<int>(from), static_cast<int>(to - from), &chord, &scale, true,
                                    false, false);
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
