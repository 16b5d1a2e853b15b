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

namespace
{

using namespace recast_parts;

// Undo steps kept; older ones go first.
constexpr size_t kRecastHistoryLimit = 32;

} // namespace

namespace recast_parts
{

// A silence shorter than this belongs to the notes before it, not to the rests.
constexpr int32_t kRecastShortestRest = 16;

RecastGroups GroupRecastEvents(const PhraseNoteList& list, int32_t tolerance)
{
    RecastGroups out;
    const int count = list.CountEvents();
    int i = 0;
    while (i < count)
    {
        const Event& first = list.EventAt(i);
        if (first.IsDeleted())
        {
            ++i;
            continue;
        }
        RecastGroup group;
        group.start = first.start;
        int64_t maxEnd = first.start;
        while (i < count && (list.EventAt(i).IsDeleted() ||
                             int64_t{list.EventAt(i).start} - first.start < std::max(tolerance, 1)))
        {
            const Event& e = list.EventAt(i);
            if (!e.IsDeleted())
            {
                group.events.push_back(i);
                maxEnd = std::max(maxEnd, RecastEnd(e));
                group.locked = group.locked || IsRecastLocked(e);
            }
            ++i;
        }
        group.span = static_cast<int32_t>(std::max<int64_t>(maxEnd - group.start, 0));
        out.groups.push_back(std::move(group));
    }
    if (out.groups.empty()) return out;
    if (out.groups.front().start >= kRecastShortestRest) out.leadingRest = out.groups.front().start;
    for (size_t g = 0; g < out.groups.size(); ++g)
    {
        RecastGroup& group = out.groups[g];
        const int64_t next = g + 1 < out.groups.size() ? out.groups[g + 1].start : list.length;
        const int64_t room = std::max<int64_t>(next - group.start, 0);
        group.span = static_cast<int32_t>(std::min<int64_t>(group.span, room));
        group.restAfter = static_cast<int32_t>(room - group.span);
        if (group.restAfter < kRecastShortestRest)
        {
            group.span += group.restAfter;
            group.restAfter = 0;
        }
    }
    return out;
}

} // namespace recast_parts

using namespace recast_parts;

RecastEngine::RecastEngine()
{
    fScale.SetMajor();
    ResetToEmpty();
}

// ---- the phrase

void RecastEngine::LoadFromNoteList(const PhraseNoteList& list)
{
    fEdit = list;
    SortNotes();
    fAlgorithm = recast_algorithm::kNone;
    fAlgorithmInput = fEdit;
    ClearHistory();
    PushHistory();
}

void RecastEngine::LoadFromDroppedPhrase(const PhraseNoteList& list, bool removeSilence, int32_t maxBars)
{
    ScopedRandomOverride random(fRandom);
    PhraseNoteList notes = list;
    notes.PurgeDeletedEvents();
    notes.SortEvents();
    if (removeSilence) TrimToContent(notes);
    if (maxBars > 0)
    {
        const int64_t limit = std::min<int64_t>(int64_t{maxBars} * 1024, INT32_MAX / 2);
        TruncateAt(notes, static_cast<int>(limit));
        RemoveEventsFrom(notes, static_cast<int>(limit));
        notes.length = static_cast<int32_t>(limit);
    }
    for (Event& e : notes.events)
    {
        const int32_t toBeat = (256 - e.start % 256) % 256;
        e.start_offset = toBeat > 0 && toBeat < kAnticipation ? -toBeat : 0;
    }
    LoadFromNoteList(notes);
    fInitialPhrase = fEdit;
    fMarkov = MarkovState();
    fMarkov.LearnFromNoteList(fEdit, "MIDI Recaster");
}

void RecastEngine::RestoreInitialPhrase()
{
    ClearHistory();
    fAlgorithm = recast_algorithm::kNone;
    fEdit = fInitialPhrase;
    CommitRecast();
}

void RecastEngine::ResetToEmpty()
{
    fEdit = PhraseNoteList(PhraseNoteList::kEmpty);
    fEdit.length = kEmptyLength;
    fAlgorithm = recast_algorithm::kNone;
    ClearHistory();
    PushHistory();
}

void RecastEngine::Clear()
{
    ResetToEmpty();
    BasicChord tonic;
    fScale.GetTonicChord(&tonic);
    tonic.start = 0;
    tonic.length = fEdit.length;
    fChords = {tonic};
    ClearHistory();
    PushHistory();
}

// ---- selection

void RecastEngine::SelectAlgorithm(int32_t id, bool flagA, bool flagB)
{
    fAlgorithmInput = fEdit;
    fAlgorithm = id;
    fAlgorithmFlagA = flagA;
    fAlgorithmFlagB = flagB;
    fAlgorithmRandomState = fRandom;
    if (id != recast_algorithm::kContour) fContourFactor = 1.0f;
    if (id != recast_algorithm::kGroove)
        for (int g = 0; g < kGrooveAmounts; ++g)
            SetGrooveAmount(g, 0.0f);
}

void RecastEngine::RestartAlgorithm(int32_t id)
{
    if (id != fAlgorithm)
    {
        SelectAlgorithm(id, true, false);
        return;
    }
    fEdit = fAlgorithmInput;
    fRandom = fAlgorithmRandomState;
}

void RecastEngine::BeginAlgorithm(int32_t id, bool rerun, bool freshRandom)
{
    fMessage = PString();
    fMessageColour = 0;
    if (!rerun)
    {
        SelectAlgorithm(id, true, true);
        return;
    }
    const RandomState saved = fRandom;
    RestartAlgorithm(id);
    // The saved state has moved on by the draws of the last run: the same input, new numbers. They become
    // the algorithm's draws, so that an option change afterwards repeats the result on screen rather than
    // the first one.
    if (freshRandom)
    {
        fRandom = saved;
        fAlgorithmRandomState = saved;
    }
}

namespace
{
constexpr float GrooveSettings::*kRecastGrooveAmounts[RecastEngine::kGrooveAmounts] = {
    &GrooveSettings::offset_amount, &GrooveSettings::pick_offset_amount, &GrooveSettings::length_amount,
    &GrooveSettings::rest_amount,   &GrooveSettings::pick_rest_amount,   &GrooveSettings::split_amount,
    &GrooveSettings::join_amount,
};
} // namespace

float RecastEngine::GetGrooveAmount(int index) const
{
    return index >= 0 && index < kGrooveAmounts ? fGroove.*kRecastGrooveAmounts[index] : 0.0f;
}

void RecastEngine::SetGrooveAmount(int index, float amount)
{
    if (index >= 0 && index < kGrooveAmounts) fGroove.*kRecastGrooveAmounts[index] = amount;
}

int32_t RecastEngine::GridOffset(int32_t start, int32_t tolerance)
{
    if (tolerance <= 0) tolerance = 24;
    const int64_t s = start;
    const int64_t down = (s >= 0 ? s / kTimingGrid : -((-s + kTimingGrid - 1) / kTimingGrid)) * kTimingGrid;
    const int64_t up = down == s ? s : down + kTimingGrid;
    if (up - s < s - down) return up - s > tolerance ? 0 : static_cast<int32_t>(s - up);
    return s - down > tolerance ? 0 : static_cast<int32_t>(s - down);
}

void RecastEngine::CommitRecast()
{
    SortNotes();
    const int count = fEdit.CountEvents();
    bool overlap = false;
    for (int i = 0; i < count && !overlap; ++i)
    {
        const Event& a = fEdit.EventAt(i);
        if (a.IsDeleted()) continue;
        for (int j = i + 1; j < count && fEdit.EventAt(j).start < RecastEnd(a); ++j)
        {
            const Event& b = fEdit.EventAt(j);
            if (!b.IsDeleted() && b.note_rendered == a.note_rendered && b.start >= a.start)
            {
                overlap = true;
                break;
            }
        }
    }
    if (overlap)
    {
        // The cleanup would cut whichever note comes first; a locked note must not be the one that gives way.
        for (int i = 0; i < count; ++i)
        {
            const Event& held = fEdit.EventAt(i);
            if (held.IsDeleted() || !IsRecastLocked(held)) continue;
            for (Event& other : fEdit.events)
            {
                if (other.IsDeleted() || IsRecastLocked(other) || other.note_rendered != held.note_rendered)
                    continue;
                if (other.start >= RecastEnd(held) || RecastEnd(other) <= held.start) continue;
                if (other.start < held.start)
                    other.length = held.start - other.start;
                else
                    other.flags = Event::kDeletedSlot;
            }
        }
        SortNotes();
        CleanupOverlaps(fEdit);
    }
    for (Event& e : fEdit.events)
        if (!e.IsDeleted()) e.start_offset = GridOffset(e.start, fGroupTolerance);
    PushHistory();
}

// ---- analysis

void RecastEngine::DetectScales()
{
    fScaleCandidates.clear();
    ScaleDB* library = GetScaleDB();
    if (library == nullptr) return;
    std::array<int64_t, 12> weights{};
    for (const Event& e : fEdit.events)
        if (!e.IsDeleted() && PhraseNoteList::IsSounding(e))
            weights[static_cast<size_t>(e.note_rendered % 12)] += std::max(e.length, 0);
    TList<Scale*> found;
    library->FindScalesForNoteWeights(weights, &found, 7);
    int heaviest = 0;
    for (int pc = 1; pc < 12; ++pc)
        if (weights[static_cast<size_t>(pc)] > weights[static_cast<size_t>(heaviest)]) heaviest = pc;
    const bool many = found.CountItems() > 9;
    for (int k = 0; k < found.CountItems(); ++k)
    {
        Scale* scale = found.ItemAt(k);
        if (scale && (!many || ((scale->root % 12) + 12) % 12 == heaviest))
            fScaleCandidates.push_back(*scale);
        delete scale;
    }
}

void RecastEngine::DetectChords(bool detectScale)
{
    fMonophonic = fEdit.IsMonophonic();
    const int32_t length = std::max(fEdit.length, 1);
    if (fMonophonic)
    {
        Scale scale = fScale;
        if (detectScale)
        {
            DetectScales();
            if (!fScaleCandidates.empty()) scale = fScaleCandidates.front();
        }
        BasicChord tonic;
        scale.GetTonicChord(&tonic);
        tonic.start = 0;
        tonic.length = length;
        fChords = {tonic};
        AmendHistoryChords();
        return;
    }
    std::array<int64_t, 12> weights{};
    TArray<noteinfo> spans;
    for (const Event& e : fEdit.events)
    {
        if (e.IsDeleted() || !PhraseNoteList::IsSounding(e)) continue;
        if (detectScale) weights[static_cast<size_t>(e.note_rendered % 12)] += std::max(e.length, 0);
        noteinfo span;
        span.start = e.start;
        span.end = static_cast<int32_t>(std::min<int64_t>(RecastEnd(e) - 1, INT32_MAX));
        span.pitch = e.note_rendered;
        spans.Add(span);
    }
    if (!detectScale)
        for (int pc = 0; pc < 12; ++pc)
            weights[static_cast<size_t>(pc)] = fScale.ContainsNote(pc) ? 256 : 0;
    TList<BasicChord*> found;
    constexpr uint32_t kRecastDetectionMode = 5;
    BasicChord::DetectChords(spans, 0, length, found, fSignature, kRecastDetectionMode, weights.data());
    std::vector<BasicChord> chords;
    for (int k = 0; k < found.CountItems(); ++k)
    {
        BasicChord* chord = found.ItemAt(k);
        if (chord && chord->start < length) chords.push_back(*chord);
        delete chord;
    }
    if (chords.empty())
    {
        BasicChord tonic;
        fScale.GetTonicChord(&tonic);
        tonic.start = 0;
        chords.push_back(tonic);
    }
    // Fitted to the phrase: the first chord from 0, each to the next one's start, the last to the end.
    chords.front().start = 0;
    for (size_t k = 0; k < chords.size(); ++k)
    {
        const int32_t end = k + 1 < chords.size() ? chords[k + 1].start : length;
        chords[k].length = std::max(end - chords[k].start, 0);
    }
    fChords = std::move(chords);
    AmendHistoryChords();
}

// The detected chords belong to the notes of the current step: an undo to it gives them back, not the chords
// in force before the notes were loaded.
void RecastEngine::AmendHistoryChords()
{
    if (fHistoryPosition >= 0 && fHistoryPosition < static_cast<int>(fHistory.size()))
        fHistory[static_cast<size_t>(fHistoryPosition)].chords = fChords;
}

void RecastEngine::RedetectScaleAndChords()
{
    DetectChords(true);
    DetectScales();
    if (!fScaleCandidates.empty()) fScale = fScaleCandidates.front();
}

// ---- history

void RecastEngine::PushHistory()
{
    if (fHistoryPosition + 1 < static_cast<int>(fHistory.size()))
        fHistory.erase(fHistory.begin() + (fHistoryPosition + 1), fHistory.end());
    fHistory.push_back(HistoryEntry{fEdit, fChords});
    if (fHistory.size() > kRecastHistoryLimit) fHistory.erase(fHistory.begin());
    fHistoryPosition = static_cast<int>(fHistory.size()) - 1;
}

void RecastEngine::ClearHistory()
{
    fHistory.clear();
    fHistoryPosition = -1;
}

bool RecastEngine::Undo()
{
    if (!CanUndo()) return false;
    const HistoryEntry& entry = fHistory[static_cast<size_t>(--fHistoryPosition)];
    fEdit = entry.notes;
    fChords = entry.chords;
    return true;
}

bool RecastEngine::Redo()
{
    if (!CanRedo()) return false;
    const HistoryEntry& entry = fHistory[static_cast<size_t>(++fHistoryPosition)];
    fEdit = entry.notes;
    fChords = entry.chords;
    return true;
}

// ---- helpers

void RecastEngine::ShowMessage(PString text, uint32_t colour)
{
    fMessage = std::move(text);
    fMessageColour = colour;
}

bool RecastEngine::AnySelected() const
{
    for (const Event& e : fEdit.events)
        if (!e.IsDeleted() && (e.flags & Event::kSelected) != 0) return true;
    return false;
}

bool RecastEngine::Touches(const Event& event, bool anySelected) const
{
    if (event.IsDeleted() || IsRecastLocked(event)) return false;
    return !anySelected || (event.flags & Event::kSelected) != 0;
}

void RecastEngine::SortNotes()
{
    fEdit.PurgeDeletedEvents();
    fEdit.SortEvents();
}
