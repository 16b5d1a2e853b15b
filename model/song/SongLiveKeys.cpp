#include "framework/PLock.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TempoMap.h"
#include "model/song/Track.h"

#include <algorithm>
#include <memory>

namespace
{

// The parameters of the "Transpose" variation that the live keys drive: semitones, octaves, scale steps.
constexpr int kLiveTransposeParameters = 3;

int32_t PhraseEnd(PhraseInstance* p)
{
    return p->start + p->GetLength();
}

// Visits the parameters the live keys drive on every note track that has a "Transpose" processor.
template <typename Tracks, typename Visit> void ForEachLiveTransposeParameter(Tracks& tracks, Visit&& visit)
{
    for (Track* track : tracks)
    {
        const int32_t type = track->GetType();
        if (type == Track::kTypeAudio || type == Track::kTypeFolder || type == Track::kTypeRhythm) continue;
        for (PhraseController* processor : track->processors)
            if (processor != nullptr && processor->name == "Transpose")
            {
                const int32_t count = processor->CountParameters();
                for (int i = 0; i < kLiveTransposeParameters && i < count; ++i)
                    if (PhraseParameter* parameter = processor->ParameterAt(i)) visit(*parameter);
                break;
            }
    }
}

} // namespace

void Song::UpdateLiveTriggers()
{
    liveKeyMap.MakeEmpty();
    // The octave is a signed byte: -1 starts the keys at 0.
    uint8_t key = static_cast<uint8_t>(static_cast<int8_t>(liveTriggerOctave) * 12 + 12);
    auto append = [&](SongFragment* fragment, int32_t start, int32_t length)
    {
        LiveTrigger trigger;
        trigger.fragment = fragment;
        trigger.start = start;
        trigger.length = length;
        trigger.key = key++;
        liveKeyMap.Add(trigger);
    };

    UpdateStructure();
    switch (keyAssignmentMode)
    {
    case kLiveKeysByBars:
    {
        const TempoMap map = tempoMap.Copy();
        for (const TempoSegment& segment : map.segments)
        {
            const int32_t bar = segment.signature.TicksPerBar();
            const int32_t end = segment.start + segment.length;
            for (int32_t at = segment.start; at < end; at += bar)
                append(GetFragmentAtClamped(at, -1), at, std::min(bar, end - at));
        }
        break;
    }
    case kLiveKeysByChords:
    {
        TList<SongFragment*> leaves;
        CollectLeafFragments(leaves);
        for (SongFragment* leaf : leaves)
            if (leaf->chord.intervals.Count() > 0) append(leaf, leaf->start, leaf->length);
        break;
    }
    case kLiveKeysByLines:
    case kLiveKeysByParts:
    {
        if (rootFragment == nullptr) break;
        const int level = keyAssignmentMode == kLiveKeysByLines ? 2 : 1;
        SongFragment::List sections;
        rootFragment->CollectByLevel(sections, level, level);
        for (SongFragment* section : sections)
            append(section, section->start, section->length);
        break;
    }
    default:
        break;
    }
    UpdateLivePhraseRuns();
}

void Song::UpdateLivePhraseRuns()
{
    livePhraseList.MakeEmpty();
    Track* track = GetTrackByID(liveInputTrackId);
    if (track == nullptr) return;
    for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
    {
        PhraseInstance* first = track->GetPhrase(i);
        if (first->start < 0) continue;
        const int32_t start = first->start;
        int32_t end = PhraseEnd(first);
        // A phrase that covers the run's end joins the run. An earlier phrase found there (one that reaches
        // past the end from before the run's last phrase) gives no later end: the run stops, so the walk
        // always moves on.
        for (int32_t found = track->FindPhraseIndexAt(end); found >= 0; found = track->FindPhraseIndexAt(end))
        {
            i = std::max(i, found);
            const int32_t next = PhraseEnd(track->GetPhrase(i));
            if (next <= end) break;
            end = next;
        }
        LiveTrigger run;
        run.start = start;
        run.length = end - start;
        run.phrase = first;
        livePhraseList.Add(run);
    }
}

void Song::SelectMasterTrack(int which)
{
    if (which == activeMasterTrack || rootFragment == nullptr) return;
    // Switching to B for the first time: B starts as a copy of A.
    if (which == 1 && !SongFragment::IsScaleSet(rootFragment->secondaryScale))
        rootFragment->CopyToSecondary();
    rootFragment->SwapWithSecondary();
    activeMasterTrack = static_cast<uint8_t>(which);
    SetStructureChanged(false);
    InvalidateTracks(0, kWholeSongEnd, true);
    UpdateLiveTriggers();
}

void Song::CopyMasterTrack(int source)
{
    if (rootFragment == nullptr) return;
    if (source == activeMasterTrack)
        rootFragment->CopyToSecondary();
    else
    {
        rootFragment->CopyFromSecondary();
        SetStructureChanged(false);
        InvalidateTracks(0, kWholeSongEnd, true);
    }
}

void Song::SaveTrackPhraseNotes()
{
    PAutoLock lock(trackLock);
    if (!lock) return;
    for (Track* track : tracks)
    {
        const int32_t type = track->GetType();
        if (type == Track::kTypeAudio || type == Track::kTypeFolder) continue;
        if (type == Track::kTypeGuitarTab && track->tabEditable == 1) track->ConvertToRendered();
        for (PhraseInstance* p : track->phrases)
            p->CopyNotesToEditList();
        // A track already dirty over everything keeps its pending state as it is.
        if (track->dirty && track->dirtyStart <= 0 && track->dirtyEnd >= Track::kWholeTrackEnd) continue;
        track->MarkAllDirty(true);
        track->ClearStatus();
    }
}

void Song::RestoreTrackPhraseNotes()
{
    PAutoLock lock(trackLock);
    if (!lock) return;
    for (Track* track : tracks)
    {
        const int32_t type = track->GetType();
        if (type == Track::kTypeAudio || type == Track::kTypeFolder) continue;
        if (type == Track::kTypeGuitarTab && track->tabEditable == 0) continue;
        track->FitPhraseLengths(false);
        track->MarkPhrasesChanged(false);
    }
}

void Song::PrepareTransposeProcessors()
{
    for (Track* track : tracks)
    {
        const int32_t type = track->GetType();
        if (type == Track::kTypeAudio || type == Track::kTypeFolder || type == Track::kTypeRhythm) continue;
        PhraseController* transpose = nullptr;
        for (PhraseController* processor : track->processors)
            if (processor != nullptr && processor->name == "Transpose")
            {
                transpose = processor;
                break;
            }
        std::unique_ptr<PhraseController> added;
        if (transpose == nullptr)
        {
            added = controller_templates::Create(TemplateKind::Variation, "Transpose");
            if (!added) continue;
            transpose = added.get();
        }
        const int32_t count = transpose->CountParameters();
        for (int i = 0; i < kLiveTransposeParameters && count > 0; ++i)
            if (PhraseParameter* parameter = transpose->ParameterAt(std::min(i, count - 1)))
                parameter->flags |= kLiveTransposeFlag;
        if (added)
        {
            track->processors.AddItem(added.release());
            track->processorsChanged = 1;
        }
    }
    liveTransposeMarked = 1;
}

std::vector<PhraseParameter*> Song::LiftLiveTransposeMarks()
{
    std::vector<PhraseParameter*> lifted;
    if (liveTransposeMarked == 0) return lifted;
    ForEachLiveTransposeParameter(tracks,
                                  [&](PhraseParameter& parameter)
                                  {
                                      if ((parameter.flags & kLiveTransposeFlag) == 0) return;
                                      parameter.flags &= ~kLiveTransposeFlag;
                                      lifted.push_back(&parameter);
                                  });
    return lifted;
}

void Song::RestoreLiveTransposeMarks(const std::vector<PhraseParameter*>& lifted)
{
    for (PhraseParameter* parameter : lifted)
        parameter->flags |= kLiveTransposeFlag;
}

void Song::ClearLiveTransposeMarks()
{
    liveTransposeMarked = 0;
    ForEachLiveTransposeParameter(tracks,
                                  [](PhraseParameter& parameter) { parameter.flags &= ~kLiveTransposeFlag; });
}
