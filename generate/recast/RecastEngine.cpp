#include "generate/recast/RecastEngine.h"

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

using Event = PhraseNoteEvent;

// Undo steps kept; older ones go first.
constexpr size_t kRecastHistoryLimit = 32;
// A voicing search over a wide range could otherwise enumerate millions of choices on the window thread.
constexpr size_t kRecastVoicingLimit = 200000;
// A silence shorter than this belongs to the notes before it, not to the rests.
constexpr int32_t kRecastShortestRest = 16;

int64_t RecastEnd(const Event& event)
{
    return PhraseNoteList::EndOf(event);
}

bool IsRecastLocked(const Event& event)
{
    return (event.flags & Event::kFrozen) != 0;
}

// The note becomes an absolute note of pitch, keeping its timing, loudness and marks.
void SetRecastPitch(Event& event, int pitch)
{
    constexpr uint32_t kDescription = Event::kKindMask | Event::kSemiOffset | Event::kStepOffset |
                                      Event::kNonExistent | Event::kFromTop | Event::kExtended;
    event.flags = (event.flags & ~kDescription) | Event::kAbsoluteNote;
    event.note_rendered = static_cast<int16_t>(pitch);
    event.note_fixed = static_cast<int16_t>(pitch);
    event.note_index = static_cast<int8_t>(std::clamp(pitch, -128, 127));
    event.steps = 0;
    event.semi = 0;
    event.oct = 0;
}

int32_t RecastRoundUpToBeat(int64_t ticks)
{
    const int64_t up = (std::max<int64_t>(ticks, 0) + 255) / 256 * 256;
    return static_cast<int32_t>(std::min<int64_t>(up, INT32_MAX - 255));
}

// One group of events starting within the tolerance of the group's first start, in a sorted list, and the
// silence that follows it.
struct RecastGroup
{
    int32_t start = 0;
    int32_t span = 0;      // from start to the end of its notes, at most to the next group's start
    int32_t restAfter = 0; // the silence up to the next group (or the phrase end)
    bool locked = false;
    std::vector<int> events;
};

struct RecastGroups
{
    int32_t leadingRest = 0; // silence before the first group
    std::vector<RecastGroup> groups;
};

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

// The events of a grouped phrase in time order: note groups and the rests between them.
struct RecastTimeEvent
{
    bool rest = false;
    int32_t start = 0;
    int32_t length = 0;
    int group = -1;
};

std::vector<RecastTimeEvent> ListRecastTimeEvents(const RecastGroups& grouped)
{
    std::vector<RecastTimeEvent> out;
    if (grouped.leadingRest > 0) out.push_back({true, 0, grouped.leadingRest, -1});
    for (size_t g = 0; g < grouped.groups.size(); ++g)
    {
        const RecastGroup& group = grouped.groups[g];
        out.push_back({false, group.start, group.span, static_cast<int>(g)});
        if (group.restAfter > 0) out.push_back({true, group.start + group.span, group.restAfter, -1});
    }
    return out;
}

// A place of a new rhythm: a hit that a note group takes, or a rest put back in.
struct RecastHit
{
    int32_t start = 0;
    int32_t length = 0;
    bool rest = false;
};

void SortRecastHits(std::vector<RecastHit>& hits)
{
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RecastHit& a, const RecastHit& b) { return a.start < b.start; });
}

// The input's rests go back into the rhythm at the places of their event indices, so that the rhythm made for
// the notes alone grows back to the phrase with its silences.
void InsertRecastRests(const std::vector<RecastTimeEvent>& input, std::vector<RecastHit>& rhythm,
                       int32_t& rhythmLength)
{
    for (size_t j = 0; j < input.size(); ++j)
    {
        if (!input[j].rest) continue;
        const int32_t restLength = input[j].length;
        const int32_t p = j < rhythm.size() ? rhythm[j].start : rhythmLength;
        rhythmLength += restLength;
        std::vector<RecastHit> moved;
        for (RecastHit hit : rhythm)
        {
            if (hit.start >= p) hit.start += restLength;
            if (hit.start >= rhythmLength) continue;
            hit.length =
                static_cast<int32_t>(std::min<int64_t>(hit.length, int64_t{rhythmLength} - hit.start));
            moved.push_back(hit);
        }
        moved.push_back({p, restLength, true});
        rhythm = std::move(moved);
        SortRecastHits(rhythm);
    }
}

// The input's note groups moved onto the rhythm's places in order (rests included, so the n-th event takes
// the n-th place); a locked group, or one past the rhythm's end, keeps its notes where they were.
PhraseNoteList MapRecastGroups(const PhraseNoteList& edit, const RecastGroups& grouped,
                               const std::vector<RecastTimeEvent>& timeEvents,
                               const std::vector<RecastHit>& rhythm, int32_t rhythmLength, int lengthMode)
{
    PhraseNoteList mapped(PhraseNoteList::kEmpty);
    mapped.length = rhythmLength;
    for (size_t k = 0; k < timeEvents.size(); ++k)
    {
        const RecastTimeEvent& event = timeEvents[k];
        if (event.rest) continue;
        const RecastGroup& group = grouped.groups[static_cast<size_t>(event.group)];
        const bool placed = k < rhythm.size() && !group.locked;
        const int64_t oldEnd = k + 1 < timeEvents.size() ? timeEvents[k + 1].start : edit.length;
        const int64_t oldLength = std::max<int64_t>(oldEnd - event.start, 1);
        const int64_t newStart = placed ? rhythm[k].start : event.start;
        const int64_t newEnd = k + 1 < rhythm.size() ? rhythm[k + 1].start : rhythmLength;
        const int64_t newLength = std::max<int64_t>(newEnd - newStart, 1);
        for (const int index : group.events)
        {
            Event copy(edit.EventAt(index));
            if (placed)
            {
                copy.start = static_cast<int32_t>(newStart + (copy.start - group.start));
                copy.start_offset = 0;
                int64_t length = copy.length;
                switch (lengthMode)
                {
                case recast_length_mode::kScale:
                    length = std::max<int64_t>(1, length * newLength / oldLength);
                    break;
                case recast_length_mode::kShorten:
                    length = std::min(length, newLength);
                    break;
                case recast_length_mode::kFromEvent:
                    length = newLength;
                    break;
                default:
                    break;
                }
                copy.length = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
            }
            mapped.AddEvent(std::move(copy));
        }
    }
    return mapped;
}

} // namespace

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

// ---- rhythm

bool RecastEngine::RegenerateRhythm(int kind)
{
    ScopedRandomOverride random(fRandom);
    fMessage = PString();
    fMessageColour = 0;
    if (kind < 0)
    {
        if (fLastRhythmKind == 0) return true;
        RestartAlgorithm(recast_algorithm::kRhythm);
        kind = fLastRhythmKind;
    }
    else
    {
        if (kind < 1 || kind > kRhythmNotesAndRests) return false;
        // A rhythm button always works on the current notes.
        SelectAlgorithm(recast_algorithm::kRhythm, true, true);
    }
    fLastRhythmKind = kind;
    if (kind == kRhythmNotesAndRests)
        RearrangeNotesAndRests();
    else
        GenerateRhythm(kind);
    return true;
}

namespace
{

// The built-in rhythm generator behind each rhythm kind, and the parameter whose random state it draws from
// (-1: it has no randomness).
struct RecastRhythmGenerator
{
    const char* name;
    void (*initialize)(PhraseController&);
    void (*fill)(PhraseController&, PhraseNoteList&, int32_t, const RenderContext*, int32_t);
    int seedParameter;
};

constexpr RecastRhythmGenerator kRecastRhythmGenerators[] = {
    {"Probabilistic Rhythm", &InitializeProbabilisticRhythm, &FillProbabilisticRhythm, 2},
    {"Subdivision", &InitializeSubdivision, &FillSubdivision, 1},
    {"Generic Rhythm", &InitializeGenericRhythm, &FillGenericRhythm, 0},
    {"Euclidean Rhythm", &InitializeEuclideanRhythm, &FillEuclideanRhythm, -1},
    {"Polyrhythm", &InitializePolyrhythm, &FillPolyrhythm, -1},
    {"Modern Irregular Rhythm", &InitializeModernIrregularRhythm, &FillModernIrregularRhythm, 0},
};

std::unique_ptr<PhraseController> CreateRecastRhythmGenerator(const RecastRhythmGenerator& generator)
{
    // The registry's copy when the generator list is built; the generator's own set-up otherwise, so that
    // the engine also works where no library was loaded.
    std::unique_ptr<PhraseController> controller = CreateRhythmController(generator.name);
    if (!controller || controller->name.View() != generator.name)
    {
        controller = std::make_unique<PhraseController>();
        generator.initialize(*controller);
    }
    return controller;
}

} // namespace

void RecastEngine::GenerateRhythm(int kind)
{
    SortNotes();
    const RecastGroups grouped = GroupRecastEvents(fEdit, fGroupTolerance);
    const std::vector<RecastTimeEvent> timeEvents = ListRecastTimeEvents(grouped);
    int64_t rests = 0;
    for (const RecastTimeEvent& e : timeEvents)
        if (e.rest) rests += e.length;
    const auto notes = static_cast<int32_t>(grouped.groups.size());
    const int64_t space = int64_t{fEdit.length} - rests;
    if (notes == 0 || space <= 0) return;

    const RecastRhythmGenerator& generator = kRecastRhythmGenerators[kind - 1];
    std::unique_ptr<PhraseController> controller = CreateRecastRhythmGenerator(generator);
    switch (kind)
    {
    case 1:
        controller->SetParamValueByKey("division", 0.0f);
        controller->SetParamValueByKey("density", 0.8f);
        controller->SetParamValueByKey("randomness", options.fRhythmRandomness);
        controller->SetParamValueByKey("stresslevels", 2.0f);
        break;
    case 2:
        controller->SetParamValueByKey("mode", static_cast<float>(options.fSubdivisionMode));
        controller->SetParamValueByKey("numsub", 6.0f);
        break;
    case 3:
        controller->SetParamValueByKey("stresslevels", 2.0f);
        break;
    case 4:
        controller->SetParamValueByKey("offset", static_cast<float>(options.fEuclideanOffset));
        break;
    case 6:
        controller->SetParamValueByKey("division", options.fModernDivision);
        controller->SetParamValueByKey("divused", options.fModernLengths);
        controller->SetParamValueByKey("longnote", 0.0f);
        controller->SetParamValueByKey("longlen", 1.0f);
        controller->SetParamValueByKey("lengths", options.fModernEventLength);
        break;
    default:
        break;
    }
    // The rhythm is made for the notes alone (the rests go back in afterwards); with a repetition period
    // only one period is made and repeated.
    auto spaceTicks = static_cast<int32_t>(std::min<int64_t>(space, INT32_MAX / 2));
    int32_t madeLength = spaceTicks;
    int32_t madeNotes = notes;
    const int64_t period = int64_t{fSignature.BarTicks()} * options.fRhythmRepetition;
    if (kind != 6 && period > 0 && period < space)
    {
        madeLength = static_cast<int32_t>(period);
        madeNotes = static_cast<int32_t>((int64_t{notes} * period + space - 1) / space);
    }
    if (kind != 6) FitRhythmGenerator(controller.get(), madeLength, std::max(madeNotes, 1));
    if (generator.seedParameter >= 0 && controller->CountParameters() > 0)
    {
        const int parameter = std::min(generator.seedParameter, controller->CountParameters() - 1);
        RandomState seed;
        seed.s0 = RandomStep(fRandom);
        seed.s1 = RandomStep(fRandom);
        controller->ParameterAt(parameter)->random_state = seed;
    }
    RenderContext context;
    context.signature.numerator = static_cast<uint8_t>(std::clamp<int>(fSignature.numerator, 1, 16));
    context.signature.denominator = static_cast<uint8_t>(std::clamp<int>(fSignature.denominator, 1, 16));
    PhraseNoteList made(PhraseNoteList::kEmpty);
    generator.fill(*controller, made, madeLength, &context, 0);
    made.PurgeDeletedEvents();
    made.SortEvents();
    if (made.length != madeLength)
    {
        RemoveOverlaps(made, madeLength, false);
        made.MarkEventsDeleted(madeLength, INT32_MAX);
        made.PurgeDeletedEvents();
        made.length = madeLength;
    }
    if (madeLength < spaceTicks)
    {
        ChangeLength(made, madeLength, spaceTicks);
        made.length = spaceTicks;
    }
    PhraseNoteList merged(PhraseNoteList::kEmpty);
    CopyMergingChords(made, merged, std::max(fGroupTolerance, 1), -1);
    std::vector<RecastHit> rhythm;
    for (const Event& e : merged.events)
        if (!e.IsDeleted() && e.length > 0 && e.start < spaceTicks)
            rhythm.push_back({e.start, e.length, false});
    SortRecastHits(rhythm);
    if (rhythm.empty()) return;
    int32_t rhythmLength = spaceTicks;
    InsertRecastRests(timeEvents, rhythm, rhythmLength);
    if (rhythm.size() > timeEvents.size()) rhythm.resize(timeEvents.size());
    const int lengthMode = kind == 6 ? recast_length_mode::kFromEvent : options.fEventLengthMode;
    fEdit = MapRecastGroups(fEdit, grouped, timeEvents, rhythm, rhythmLength, lengthMode);
    SortNotes();
    CommitRecast();
}

void RecastEngine::RearrangeNotesAndRests()
{
    SortNotes();
    const RecastGroups grouped = GroupRecastEvents(fEdit, fGroupTolerance);
    const auto& groups = grouped.groups;
    if (groups.empty()) return;
    const bool paired = options.fPairNoteAndRest != 0;

    std::vector<int> order(groups.size());
    for (size_t u = 0; u < order.size(); ++u)
        order[u] = static_cast<int>(u);
    auto locked = [&](int position)
    { return groups[static_cast<size_t>(order[static_cast<size_t>(position)])].locked; };

    bool failed = false;
    const int changes = std::max<int>(options.fOrderChangeCount, 0);
    if (options.fOrderChange == 1)
    {
        std::vector<int> candidates;
        for (int n = 0; n + 1 < static_cast<int>(order.size()); ++n)
            if (!locked(n) && !locked(n + 1)) candidates.push_back(n);
        if (candidates.empty())
            failed = changes > 0;
        else if (candidates.size() == 1)
            std::swap(order[static_cast<size_t>(candidates[0])],
                      order[static_cast<size_t>(candidates[0] + 1)]);
        else
            for (int k = 0; k < changes; ++k)
            {
                const int n = candidates[static_cast<size_t>(
                    RandomIndex(static_cast<int32_t>(candidates.size()), nullptr))];
                std::swap(order[static_cast<size_t>(n)], order[static_cast<size_t>(n + 1)]);
            }
    }
    else if (options.fOrderChange == 2)
    {
        std::vector<int> candidates;
        for (int n = 0; n < static_cast<int>(order.size()); ++n)
            if (!locked(n)) candidates.push_back(n);
        const auto c = static_cast<int32_t>(candidates.size());
        if (c <= 1)
            failed = changes > 0;
        else if (c == 2)
            std::swap(order[static_cast<size_t>(candidates[0])], order[static_cast<size_t>(candidates[1])]);
        else
            for (int k = 0; k < changes; ++k)
            {
                const int a = RandomIndex(c, nullptr);
                int b = RandomIndex(c, nullptr);
                for (int draw = 2; draw <= 3 && b == a; ++draw)
                    b = RandomIndex(c, nullptr);
                if (b == a) b = a == 0 ? 1 : a - 1;
                std::swap(order[static_cast<size_t>(candidates[static_cast<size_t>(a)])],
                          order[static_cast<size_t>(candidates[static_cast<size_t>(b)])]);
            }
    }
    if (failed)
    {
        ShowMessage("Rearranging notes is not possible due to conditions.", kMessageColour);
        return;
    }

    // The silence after each unit in its new place, and one before the first unit.
    std::vector<int32_t> restAfter(order.size(), 0);
    int32_t leading = 0;
    if (paired)
    {
        for (size_t u = 0; u < order.size(); ++u)
            restAfter[u] = groups[static_cast<size_t>(order[u])].restAfter;
        leading = grouped.leadingRest;
    }
    else
    {
        std::vector<int32_t> rests;
        if (grouped.leadingRest > 0) rests.push_back(grouped.leadingRest);
        for (const RecastGroup& group : groups)
            if (group.restAfter > 0) rests.push_back(group.restAfter);
        size_t r = 0;
        if (rests.size() == order.size() + 1) leading = rests[r++];
        if (rests.size() < order.size())
        {
            std::vector<int> open(order.size());
            for (size_t u = 0; u < open.size(); ++u)
                open[u] = static_cast<int>(u);
            for (; r < rests.size(); ++r)
            {
                const int pick =
                    RandomIndexFromFraction(static_cast<int32_t>(open.size()), RandomGlobalFraction15());
                restAfter[static_cast<size_t>(open[static_cast<size_t>(pick)])] = rests[r];
                open.erase(open.begin() + pick);
            }
        }
        else
            for (size_t u = 0; r < rests.size() && u < order.size(); ++r, ++u)
                restAfter[u] = rests[r];
    }

    PhraseNoteList rebuilt(PhraseNoteList::kEmpty);
    rebuilt.length = fEdit.length;
    int64_t position = leading;
    for (size_t u = 0; u < order.size(); ++u)
    {
        const RecastGroup& group = groups[static_cast<size_t>(order[u])];
        if (group.locked)
        {
            // A locked unit stays where it is; the units after it follow it.
            for (const int index : group.events)
                rebuilt.AddEventCopy(fEdit.EventAt(index));
            position = int64_t{group.start} + group.span + restAfter[u];
            continue;
        }
        for (const int index : group.events)
        {
            Event copy(fEdit.EventAt(index));
            copy.start = static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
            copy.start_offset = 0;
            copy.length = group.span;
            rebuilt.AddEvent(std::move(copy));
        }
        position += int64_t{group.span} + restAfter[u];
    }
    fEdit = std::move(rebuilt);
    SortNotes();
    CommitRecast();
}

void RecastEngine::RhythmFromDroppedMidi(bool rerun)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kDroppedRhythm, rerun, false);
    if (fDroppedRhythm.length <= 0 || fDroppedRhythm.CountEvents() == 0)
    {
        ShowMessage("Drop a MIDI file first", kMessageColour);
        return;
    }
    SortNotes();
    const RecastGroups grouped = GroupRecastEvents(fEdit, fGroupTolerance);
    const std::vector<RecastTimeEvent> timeEvents = ListRecastTimeEvents(grouped);
    int64_t rests = 0;
    for (const RecastTimeEvent& e : timeEvents)
        if (e.rest) rests += e.length;
    const auto needed = grouped.groups.size();
    if (needed == 0 || fEdit.length - rests <= 0) return;

    // The dropped notes, a chord counting as one hit.
    PhraseNoteList dropped(fDroppedRhythm);
    dropped.PurgeDeletedEvents();
    dropped.SortEvents();
    PhraseNoteList merged(PhraseNoteList::kEmpty);
    CopyMergingChords(dropped, merged, std::max(fGroupTolerance, 1), -1);
    std::vector<RecastHit> hits;
    for (const Event& e : merged.events)
        if (!e.IsDeleted() && e.length > 0) hits.push_back({e.start, e.length, false});
    SortRecastHits(hits);
    if (hits.empty())
    {
        ShowMessage("Drop a MIDI file first", kMessageColour);
        return;
    }

    if (options.fRhythmSkip > 0)
    {
        const auto skip = std::min<size_t>(static_cast<size_t>(options.fRhythmSkip), hits.size() - 1);
        hits.erase(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(skip));
        const int32_t shift = hits.front().start;
        std::vector<RecastHit> kept;
        for (RecastHit hit : hits)
        {
            const int64_t start = int64_t{hit.start} - shift;
            const int64_t end = start + hit.length;
            if (end <= 0) continue;
            if (start > dropped.length) continue;
            hit.start = static_cast<int32_t>(std::max<int64_t>(start, 0));
            hit.length = static_cast<int32_t>(end - hit.start);
            kept.push_back(hit);
        }
        hits = std::move(kept);
    }

    const int64_t period = int64_t{fSignature.BarTicks()} * options.fRhythmRepetition;
    if (period > 0)
    {
        std::vector<RecastHit> inPeriod;
        for (RecastHit hit : hits)
        {
            if (hit.start >= period) continue;
            hit.length = static_cast<int32_t>(std::min<int64_t>(hit.length, period - hit.start));
            inPeriod.push_back(hit);
        }
        if (!inPeriod.empty())
        {
            hits.clear();
            for (int64_t offset = 0; hits.size() < needed && offset < INT32_MAX / 2; offset += period)
                for (const RecastHit& hit : inPeriod)
                    hits.push_back({static_cast<int32_t>(hit.start + offset), hit.length, false});
        }
    }
    if (hits.empty()) return;
    // Too few hits: the rhythm repeats after its last note, on the next beat.
    const size_t baseCount = hits.size();
    while (hits.size() < needed)
    {
        int64_t lastEnd = 0;
        for (const RecastHit& hit : hits)
            lastEnd = std::max<int64_t>(lastEnd, int64_t{hit.start} + hit.length);
        const int32_t shift = RecastRoundUpToBeat(lastEnd);
        if (shift <= 0 || shift >= INT32_MAX / 2) break;
        for (size_t k = 0; k < baseCount && hits.size() < needed; ++k)
            hits.push_back({hits[k].start + shift, hits[k].length, false});
        if (hits.size() == baseCount) break;
    }
    if (hits.size() > needed) hits.resize(needed);
    int64_t lastEnd = 0;
    for (const RecastHit& hit : hits)
        lastEnd = std::max<int64_t>(lastEnd, int64_t{hit.start} + hit.length);
    int32_t rhythmLength = RecastRoundUpToBeat(lastEnd);

    std::vector<RecastHit> rhythm = std::move(hits);
    InsertRecastRests(timeEvents, rhythm, rhythmLength);
    if (rhythm.size() > timeEvents.size()) rhythm.resize(timeEvents.size());

    PhraseNoteList mapped =
        MapRecastGroups(fEdit, grouped, timeEvents, rhythm, rhythmLength, options.fEventLengthMode);
    fEdit = std::move(mapped);
    SortNotes();
    CommitRecast();
}

void RecastEngine::SliceAndRearrange(bool rerun, bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kSlice, rerun, freshRandom);
    SortNotes();
    PhraseNoteList result(PhraseNoteList::kEmpty);
    const int slices = SliceAndReorder(fEdit, options.fSliceCount, options.fSliceBoundary,
                                       options.fSliceSteps, options.fSliceNoteMode, fEdit.length, result);
    if (slices == 0)
    {
        result = fEdit;
        ShowMessage("Slicing is not possible with these settings.\nDecrease the slice minimal size to have a "
                    "few slices",
                    kSliceMessageColour);
    }
    fEdit = std::move(result);
    SortNotes();
    CleanupOverlaps(fEdit);
    CommitRecast();
}

void RecastEngine::RetimeNotes(const TimingMap& before, const TimingMap& after)
{
    RestartAlgorithm(recast_algorithm::kBeatTiming);
    fBeatTiming = after;
    for (Event& e : fEdit.events)
    {
        const int32_t s = before.UnmapTime(e.start);
        const int32_t end = before.UnmapTime(e.start + e.length);
        e.start = s;
        e.start_offset = 0;
        e.length = end - s;
    }
    for (Event& e : fEdit.events)
    {
        const int32_t s = after.MapTime(e.start);
        const int32_t end = after.MapTime(e.start + e.length);
        e.start = s;
        e.start_offset = 0;
        e.length = end - s;
    }
}

void RecastEngine::ApplyGroove()
{
    fMessage = PString();
    fMessageColour = 0;
    RestartAlgorithm(recast_algorithm::kGroove);
    fGroove.Apply(fEdit);
    SortNotes();
    CommitRecast();
}

void RecastEngine::ApplyRests(const PhraseNoteList& list, PhraseNoteList& out, const PhraseNoteList& source,
                              const RandomState& random, int32_t tolerance)
{
    out = list;
    out.PurgeDeletedEvents();
    out.SortEvents();
    PhraseNoteList sorted(source);
    sorted.PurgeDeletedEvents();
    sorted.SortEvents();
    std::vector<int32_t> rests;
    for (int i = 0; i + 1 < sorted.CountEvents(); ++i)
    {
        const Event& e = sorted.EventAt(i);
        const int64_t gap = int64_t{sorted.EventAt(i + 1).start} - e.start - e.length;
        rests.push_back(static_cast<int32_t>(std::max<int64_t>(gap, 0)));
    }
    const auto count = static_cast<int32_t>(rests.size());
    if (count == 2)
    {
        std::swap(rests[0], rests[1]);
    }
    else if (count > 2)
    {
        RandomState draws = random;
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t j = RandomIndexFromFraction(count, RandomFraction31(RandomStep(draws)));
            if (j == i) j = i + 1 < count ? i + 1 : i - 1;
            std::swap(rests[static_cast<size_t>(i)], rests[static_cast<size_t>(j)]);
        }
    }
    const RecastGroups grouped = GroupRecastEvents(out, tolerance);
    if (grouped.groups.empty()) return;
    int64_t start = grouped.groups.front().start;
    for (size_t g = 0; g < grouped.groups.size(); ++g)
    {
        const RecastGroup& group = grouped.groups[g];
        const int64_t shift = start - group.start;
        for (int index : group.events)
            out.EventAt(index).start = static_cast<int32_t>(out.EventAt(index).start + shift);
        const int32_t rest = g < rests.size() ? rests[g] : group.restAfter;
        start += int64_t{group.span} + rest;
    }
    out.length = static_cast<int32_t>(std::clamp<int64_t>(start, 1, INT32_MAX));
    out.SortEvents();
}

void RecastEngine::RestsFromDroppedMidi()
{
    fMessage = PString();
    fMessageColour = 0;
    SelectAlgorithm(recast_algorithm::kDroppedRhythm, true, true);
    if (fDroppedRests.CountEvents() == 0)
    {
        ShowMessage("Drop a MIDI file first", kMessageColour);
        return;
    }
    PhraseNoteList result(PhraseNoteList::kEmpty);
    ApplyRests(fEdit, result, fDroppedRests, fRandom, fGroupTolerance);
    fEdit = result;
    SortNotes();
    CommitRecast();
}

void RecastEngine::DisplaceRhythm(bool rerun, bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kDisplacement, rerun, freshRandom);
    SortNotes();
    const PhraseNoteList before = fEdit;
    NoteList notes = before.ToNoteList();
    for (int k = 0; k < options.fDisplaceCount; ++k)
    {
        int direction = options.fDisplaceDirection;
        if (direction == 2) direction = RandomDouble(nullptr) >= 0.5f ? 1 : 0;
        notes.DoRhythmDisplacement(direction, options.fDisplaceScope, options.fDisplaceOffset, nullptr);
    }
    notes.PurgeRemoved();
    // Back to phrase events: each moved note keeps everything of the event it came from but its timing.
    PhraseNoteList moved(PhraseNoteList::kEmpty);
    moved.length = notes.length > 0 ? notes.length : before.length;
    for (const BasicNote& note : notes.notes)
    {
        if (note.length <= 0 || note.source < 0 || note.source >= before.CountEvents()) continue;
        Event copy(before.EventAt(note.source));
        if (!IsRecastLocked(copy))
        {
            copy.start = note.start;
            copy.length = note.length;
            copy.start_offset = 0;
        }
        moved.AddEvent(std::move(copy));
    }
    fEdit = std::move(moved);
    SortNotes();
    CommitRecast();
}

// ---- melody

void RecastEngine::RandomizePitches(bool rerun, bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kRandomPitches, rerun, freshRandom);
    if (options.fPitchOffsetsUp == 0 && options.fPitchOffsetsDown == 0)
    {
        options.fPitchOffsetsUp = 3;
        options.fPitchOffsetsDown = 3;
    }
    const bool chromatic = options.fPitchChromatic != 0;
    // Scale steps move a note's degree: a note off the scale keeps its semitones from the degree.
    if (!chromatic) EncodeNotesAsKind0();
    const bool anySelected = AnySelected();
    std::vector<int> candidates;
    for (int i = 0; i < fEdit.CountEvents(); ++i)
        if (Touches(fEdit.EventAt(i), anySelected) && PhraseNoteList::IsSounding(fEdit.EventAt(i)))
            candidates.push_back(i);
    if (options.fPitchRandomCount > 0)
        while (candidates.size() > static_cast<size_t>(options.fPitchRandomCount))
            candidates.erase(
                candidates.begin() +
                RandomIndexFromFraction(static_cast<int32_t>(candidates.size()), RandomGlobalFraction15()));
    const int range = chromatic ? 12 : 7;
    const auto up = static_cast<uint16_t>(options.fPitchOffsetsUp);
    const auto down = static_cast<uint16_t>(options.fPitchOffsetsDown);
    std::vector<int> offsets;
    for (int k = 1; k <= range; ++k)
        if ((up & (1u << (k - 1))) != 0) offsets.push_back(k);
    for (int k = 0; k < range; ++k)
        if ((down & (1u << k)) != 0) offsets.push_back(-(k + 1));
    // Masks that enable no offset of the current unit leave every pitch as it is: nothing to draw from.
    if (!offsets.empty())
        for (const int index : candidates)
        {
            const int offset = offsets[static_cast<size_t>(
                RandomIndexFromFraction(static_cast<int32_t>(offsets.size()), RandomGlobalFraction15()))];
            Event& e = fEdit.EventAt(index);
            if (chromatic)
            {
                const int pitch = e.note_rendered + offset;
                if (pitch >= 0 && pitch <= 127) SetRecastPitch(e, pitch);
            }
            else
                MoveByScaleSteps(e, offset);
        }
    if (!chromatic) EncodeNotesAsKind6();
    SortNotes();
    CommitRecast();
}

void RecastEngine::RemoveShortNotes(bool rerun)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kRemoveShortNotes, rerun, false);
    const int64_t threshold = int64_t{options.fShortNoteThreshold} * 32;
    const bool anySelected = AnySelected();
    for (Event& e : fEdit.events)
        if (Touches(e, anySelected) && e.length < threshold) e.flags = Event::kDeletedSlot;
    SortNotes();
    CommitRecast();
}

bool RecastEngine::GenerateMelodyV2()
{
    ScopedRandomOverride random(fRandom);
    fMessage = PString();
    fMessageColour = 0;
    SelectAlgorithm(recast_algorithm::kMelody, true, true);
    SortNotes();
    if (fPhraseLibrary == nullptr || fEdit.length <= 0) return false;
    PhraseDef def;
    if (fPhraseLibrary->FindGenerator("Melody Generator v2", &def) != 0 || !def.note_generator) return false;
    // The rhythm is the phrase's own: its onsets, a chord counting once.
    def.rhythm_generator.reset();
    def.flags &= ~PhraseDef::kRhythmGenerated;
    PhraseController& generator = *def.note_generator;
    generator.SetParamValueByKey("scaleprob", options.fMelodyChordNotes);
    generator.SetParamValueByKey("allowedmotion", static_cast<float>(options.fAllowedMotion));
    generator.SetParamValueByKey("firstnote", 1.0f);
    generator.SetParamValueByKey("lastnote", 7.0f);
    generator.SetParamValueByKey("afterleap", static_cast<float>(options.fAfterLeap));
    generator.SetParamValueByKey("stepleapprop", options.fStepLeapRatio * 100.0f);
    generator.SetParamValueByKey("repetition", options.fRepetitionProbability * 100.0f);
    generator.SetParamValueByKey("noterange", static_cast<float>(options.fMelodyLow));
    if (const int32_t range = generator.FindParameter("noterange"); range >= 0)
        generator.SetParamValue2(range, static_cast<float>(options.fMelodyHigh));
    generator.SetParamValueByKey("expectedmovemnt", options.fExpectedMovement * 100.0f);

    constexpr int32_t kOnsetTolerance = 4;
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    CopyMergingChords(fEdit, rhythm, kOnsetTolerance, -1);
    auto lockedAt = [&](int32_t onset) -> const Event*
    {
        for (const Event& e : fEdit.events)
            if (!e.IsDeleted() && IsRecastLocked(e) && e.start >= onset && e.start < onset + kOnsetTolerance)
                return &e;
        return nullptr;
    };
    int leading = 0;
    while (leading < rhythm.CountEvents() && lockedAt(rhythm.EventAt(leading).start))
        ++leading;
    if (leading == rhythm.CountEvents()) return false; // every onset locked (or none at all)
    if (leading > 0)
    {
        // The melody goes on from the last locked note of the opening.
        generator.SetParamValueByKey("firstnote",
                                     lockedAt(rhythm.EventAt(leading - 1).start)->note_rendered + 100.0f);
        for (int k = 0; k < leading - 1; ++k)
            rhythm.EventAt(k).flags = Event::kDeletedSlot;
        rhythm.PurgeDeletedEvents();
    }
    rhythm.length = fEdit.length;
    def.rhythm = rhythm;
    def.length = fEdit.length;
    def.notes.length = fEdit.length;
    if (generator.CountParameters() > 1)
    {
        RandomState seed;
        seed.s0 = RandomStep(fRandom);
        seed.s1 = RandomStep(fRandom);
        generator.ParameterAt(1)->random_state = seed;
    }
    PhraseInstance phrase(&def);
    phrase.SetLengthOnly(fEdit.length);

    RenderContext context;
    auto scale = std::make_unique<Scale>(fScale);
    scale->start = 0;
    scale->length = fEdit.length;
    std::vector<BasicChord> chords = fChords;
    if (chords.empty())
    {
        BasicChord tonic;
        fScale.GetTonicChord(&tonic);
        tonic.start = 0;
        tonic.length = fEdit.length;
        chords.push_back(tonic);
    }
    for (const BasicChord& chord : chords)
    {
        auto copy = std::make_unique<BasicChord>(chord);
        copy->CalculateNotes(scale.get());
        context.AddChord(std::move(copy));
    }
    context.AddScale(std::move(scale));
    context.signature.numerator = static_cast<uint8_t>(std::clamp<int>(fSignature.numerator, 1, 16));
    context.signature.denominator = static_cast<uint8_t>(std::clamp<int>(fSignature.denominator, 1, 16));
    phrase.definition.flags |= PhraseDef::kRegenerate;
    phrase.Regenerate(&context);
    const PhraseNoteList& made = phrase.rendered_notes;

    // One melody note per onset; locked notes as they were; a note whose onset got no melody note goes.
    const PhraseNoteList old = fEdit;
    PhraseNoteList rebuilt(PhraseNoteList::kEmpty);
    rebuilt.length = old.length;
    for (const Event& e : old.events)
    {
        if (e.IsDeleted()) continue;
        if (IsRecastLocked(e))
        {
            rebuilt.AddEventCopy(e);
            continue;
        }
        const Event* note = nullptr;
        for (const Event& m : made.events)
            if (!m.IsDeleted() && PhraseNoteList::IsSounding(m) && m.start <= e.start &&
                e.start < m.start + kOnsetTolerance)
            {
                note = &m;
                break;
            }
        if (!note) continue;
        bool present = false;
        for (const Event& r : rebuilt.events)
            present = present || (r.start == note->start && r.length == note->length && !IsRecastLocked(r));
        if (present) continue;
        Event copy(e);
        copy.start = note->start;
        copy.length = note->length;
        SetRecastPitch(copy, note->note_rendered);
        rebuilt.AddEvent(std::move(copy));
    }
    fEdit = std::move(rebuilt);
    SortNotes();
    CommitRecast();
    return true;
}

void RecastEngine::AddConnectingNotes(bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kConnectingNotes, true, freshRandom);
    SortNotes();
    const int32_t length = std::clamp<int32_t>(options.fConnectLength, 1, 4096);
    constexpr int32_t kShortestKept = 32;
    // The melody line: one note per start (the highest), in time order.
    std::vector<int> line;
    for (int i = 0; i < fEdit.CountEvents(); ++i)
    {
        const Event& e = fEdit.EventAt(i);
        if (e.IsDeleted() || !PhraseNoteList::IsSounding(e)) continue;
        if (!line.empty() && fEdit.EventAt(line.back()).start == e.start)
        {
            if (e.note_rendered > fEdit.EventAt(line.back()).note_rendered) line.back() = i;
            continue;
        }
        line.push_back(i);
    }
    std::vector<size_t> places;
    for (size_t k = 1; k < line.size(); ++k)
    {
        const Event& before = fEdit.EventAt(line[k - 1]);
        const Event& next = fEdit.EventAt(line[k]);
        if (IsRecastLocked(before) || IsRecastLocked(next)) continue;
        // Room for the new note, and for what the note before keeps of itself.
        if (int64_t{next.start} - length - before.start >= kShortestKept) places.push_back(k);
    }
    const int wanted = std::max<int>(options.fConnectCount, 0);
    std::vector<size_t> chosen;
    while (static_cast<int>(chosen.size()) < wanted && !places.empty())
    {
        const auto pick = static_cast<size_t>(RandomIndex(static_cast<int32_t>(places.size()), nullptr));
        chosen.push_back(places[pick]);
        places.erase(places.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    std::vector<Event> added;
    for (const size_t k : chosen)
    {
        Event& before = fEdit.EventAt(line[k - 1]);
        const Event& next = fEdit.EventAt(line[k]);
        const int from = before.note_rendered;
        const int to = next.note_rendered;
        int side = 0; // +1: the new note lies above the next one
        switch (options.fConnectPosition)
        {
        case 0:
            side = from > to ? 1 : -1;
            break;
        case 1:
            side = from > to ? -1 : 1;
            break;
        case 2:
            side = 1;
            break;
        default:
            side = -1;
            break;
        }
        const int pitch = fScale.TransposeByDegrees(to, side);
        if (pitch < 0 || pitch > 127 || pitch == to) continue;
        const int32_t start = next.start - length;
        if (RecastEnd(before) > start) before.length = start - before.start;
        Event note(next);
        note.start = start;
        note.start_offset = 0;
        note.length = length;
        note.flags &= ~(Event::kFrozen | Event::kSelected | Event::kHidden);
        SetRecastPitch(note, pitch);
        added.push_back(std::move(note));
    }
    for (Event& e : added)
        fEdit.AddEvent(std::move(e));
    SortNotes();
    CleanupOverlaps(fEdit);
    CommitRecast();
}

void RecastEngine::RegenerateWithMarkov()
{
    ScopedRandomOverride random(fRandom);
    fMessage = PString();
    fMessageColour = 0;
    if (fMarkov.notes.empty()) return;
    SortNotes();
    // The locked notes at the start lead the walk into the new melody.
    std::vector<MarkovState::MarkovNote> generated;
    int kept = 0;
    int32_t start = 0;
    const int count = fEdit.CountEvents();
    while (kept < count && IsRecastLocked(fEdit.EventAt(kept)))
    {
        const Event& e = fEdit.EventAt(kept);
        MarkovState::MarkovNote note;
        note.step = fMarkov.StepOfNearest(e.note_rendered, note.chroma);
        note.pitch = e.note_rendered;
        note.velocity = static_cast<int8_t>(std::clamp(e.MidiVelocity(), 0, 127));
        note.length = e.length;
        note.start = e.start;
        note.ioi = kept + 1 < count ? fEdit.EventAt(kept + 1).start - e.start : e.length;
        generated.push_back(note);
        ++kept;
    }
    // Every note locked: nothing is left to write.
    if (kept == count && count > 0) return;
    if (kept < count) start = kept > 0 ? fEdit.EventAt(kept).start : 0;
    const int32_t limit = fEdit.length - start;
    if (limit <= 0) return;

    fMarkov.rng.s0 = RandomStep(fRandom);
    fMarkov.rng.s1 = RandomStep(fRandom);
    fMarkov.ResetGeneration();
    if (generated.empty()) fMarkov.ChooseStartNote(generated);
    fMarkov.Generate(limit, generated);
    PhraseDef made;
    made.notes.Clear(0);
    fMarkov.RenderToPhrase(generated, made, fEdit.length, kept, start);

    PhraseNoteList result(PhraseNoteList::kEmpty);
    result.length = fEdit.length;
    for (const Event& e : fEdit.events)
        if (IsRecastLocked(e)) result.AddEventCopy(e);
    for (const Event& e : made.notes.events)
        if (!e.IsDeleted() && e.start >= start && e.start < fEdit.length && e.length > 0)
            result.AddEventCopy(e);
    fEdit = std::move(result);
    SortNotes();
    CommitRecast();
}

// ---- chords and voicing

std::vector<RecastEngine::NoteSection> RecastEngine::CollectNoteSections() const
{
    std::vector<NoteSection> sections;
    for (const BasicChord& chord : fChords)
    {
        NoteSection section;
        section.start = chord.start;
        section.length = chord.length;
        const int64_t end = int64_t{chord.start} + chord.length;
        for (int i = 0; i < fEdit.CountEvents(); ++i)
        {
            const Event& e = fEdit.EventAt(i);
            if (e.IsDeleted()) continue;
            if (PhraseNoteList::NominalStartOf(e) >= chord.start && RecastEnd(e) <= end)
                section.notes.push_back(i);
        }
        for (int pitch = 0; pitch <= 127; ++pitch)
        {
            int index = 0;
            if (!chord.ContainsPitch(pitch, &fScale, &index)) continue;
            VoicingCandidate candidate;
            candidate.pitch = static_cast<int16_t>(pitch);
            candidate.chordNoteIndex = static_cast<int16_t>(index);
            for (const int n : section.notes)
                if (fEdit.EventAt(n).note_rendered == pitch)
                {
                    candidate.notes.push_back(n);
                    if (IsRecastLocked(fEdit.EventAt(n))) candidate.free = false;
                }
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

RecastVoicingPlan PlanRecastVoicing(const RecastEngine::NoteSection& section, const RecastOptions& options)
{
    RecastVoicingPlan plan;
    const auto n = static_cast<int>(section.allowed.size());
    if (n == 0) return plan;
    int voices =
        std::max(3, static_cast<int>(std::floor(static_cast<float>(n) * options.fVoicingDensity + 0.5f)));
    int tones = 0;
    for (const int a : section.allowed)
        tones = std::max<int>(tones, section.candidates[static_cast<size_t>(a)].chordNoteIndex + 1);
    const int skip =
        std::max(0, static_cast<int>((1.0f - options.fVoicingRange) * static_cast<float>(n - tones)));
    int available = n - skip;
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
    plan.voices = std::min<int>(voices, static_cast<int>(plan.available.size()));
    plan.tones = tones;
    return plan;
}

} // namespace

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
    if (indexOf(0) == indexOf(top) && count > 2) firsts.push_back(1);
    const int minDistance = options.fMinChordNoteDistance;
    const bool repeats = options.fAllowRepeatedChordNote != 0;
    std::vector<int> chosen;
    // Depth-first: the lowest chosen first, the top candidate always last.
    auto accept = [&]()
    {
        std::vector<bool> seen(static_cast<size_t>(std::max(plan.tones, 1)), false);
        float score = 0.0f;
        for (size_t c = 0; c < chosen.size(); ++c)
        {
            const int index = indexOf(chosen[c]);
            if (index >= 0 && index < plan.tones) seen[static_cast<size_t>(index)] = true;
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
        const int distance = pitchOf(upper) - pitchOf(lower);
        if (!repeats && distance == 12) return false;
        return minDistance <= 0 || distance >= minDistance;
    };
    std::function<void(int)> extend = [&](int from)
    {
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

void RecastEngine::VoiceChords(bool widen)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kVoicing, false, false);
    SortNotes();
    const std::vector<NoteSection> sections = CollectNoteSections();
    PString report;
    std::vector<Event> added;
    std::vector<int> replaced;
    for (const NoteSection& section : sections)
    {
        if (section.notes.empty()) continue;
        const RecastVoicingPlan plan = PlanRecastVoicing(section, options);
        if (plan.voices <= 0 || plan.available.empty()) continue;
        const std::vector<Voicing> voicings = EnumerateVoicings(section);
        if (voicings.empty())
        {
            report += PString::Format(
                "Notes unchanged from %d/4, length: %d/4 (no voicing found based on the rules)\n",
                section.start / 256, section.length / 256);
            continue;
        }
        size_t pick = 0;
        if (widen)
        {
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
            for (const auto& candidate : section.candidates)
                if (candidate.pitch == pitch) chordNoteIndex = candidate.chordNoteIndex;
            const VoicingCandidate* source = FindRecastSource(section, chordNoteIndex);
            if (!source) continue;
            for (const int n : source->notes)
            {
                Event copy(fEdit.EventAt(n));
                SetRecastPitch(copy, pitch);
                copy.expr = 1.0f;
                copy.flags &= ~(Event::kFrozen | Event::kHidden);
                added.push_back(std::move(copy));
            }
        }
        for (const int a : section.allowed)
        {
            const VoicingCandidate& candidate = section.candidates[static_cast<size_t>(a)];
            if (candidate.free)
                replaced.insert(replaced.end(), candidate.notes.begin(), candidate.notes.end());
        }
    }
    for (const int n : replaced)
        fEdit.EventAt(n).flags |= Event::kHidden;
    for (Event& e : added)
        fEdit.AddEvent(std::move(e));
    if (!report.IsEmpty()) ShowMessage(report, kMessageColour);
    fEdit.RemoveHiddenEvents();
    SortNotes();
    CommitRecast();
}

void RecastEngine::ExtendVoicingDown()
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kExtendVoicingDown, false, false);
    SortNotes();
    const std::vector<NoteSection> sections = CollectNoteSections();
    std::vector<Event> added;
    for (const NoteSection& section : sections)
    {
        int lowest = -1;
        for (size_t k = 0; k < section.allowed.size() && lowest < 0; ++k)
            if (!section.candidates[static_cast<size_t>(section.allowed[k])].notes.empty())
                lowest = static_cast<int>(k);
        if (lowest < 0) continue;
        const VoicingCandidate& sounding =
            section.candidates[static_cast<size_t>(section.allowed[static_cast<size_t>(lowest)])];
        if (!sounding.free) continue;
        const VoicingCandidate* target = nullptr;
        for (int k = lowest - 1; k >= 0 && !target; --k)
        {
            const VoicingCandidate& c =
                section.candidates[static_cast<size_t>(section.allowed[static_cast<size_t>(k)])];
            if (sounding.pitch - c.pitch < options.fMinChordNoteDistance) continue;
            if (options.fAllowRepeatedChordNote == 0 && c.chordNoteIndex == sounding.chordNoteIndex) continue;
            target = &c;
        }
        if (!target) continue;
        const VoicingCandidate* source = FindRecastSource(section, target->chordNoteIndex);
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

void RecastEngine::FormNewChords(bool rerun, bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kNewChords, rerun, freshRandom);
    SortNotes();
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
    for (size_t g = 1; g < grouped.groups.size(); ++g)
    {
        const RecastGroup& group = grouped.groups[g];
        if (group.locked) continue;
        bool touched = true;
        for (const int n : group.events)
            touched = touched && Touches(fEdit.EventAt(n), anySelected);
        if (touched && pitchesOf(group) == pitchesOf(grouped.groups[g - 1])) candidates.push_back(g);
    }
    for (int k = 0; k < options.fNewChordCount && !candidates.empty(); ++k)
    {
        const auto pick = static_cast<size_t>(RandomIndex(static_cast<int32_t>(candidates.size()), nullptr));
        const int draw = RandomIndex(8, nullptr);
        const int steps = draw < 4 ? draw - 4 : draw - 3; // -4 … -1, 1 … 4
        for (const int n : grouped.groups[candidates[pick]].events)
            MoveByScaleSteps(fEdit.EventAt(n), steps);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    EncodeNotesAsKind6();
    SortNotes();
    CommitRecast();
}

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
            if (best < 0 || (side < 0 ? e.note_rendered < fEdit.EventAt(best).note_rendered
                                      : e.note_rendered > fEdit.EventAt(best).note_rendered))
                best = i;
        }
        if (best >= 0 && best != previous) out.push_back(best);
        if (best >= 0) previous = best;
    }
    return out;
}

void RecastEngine::AddChordNote(int interval)
{
    fMessage = PString();
    SortNotes();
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
            pitch = in(e + 4) || !in(e + 3) ? e + 4 : e + 3;
            break;
        case 5:
            pitch = in(e + 7) ? e + 7 : in(e + 6) ? e + 6 : in(e + 8) ? e + 8 : e + 7;
            break;
        case 7:
            pitch = in(e + 11) ? e + 11 : in(e + 10) ? e + 10 : e + 11;
            break;
        case -3:
            pitch = in(e + 8) || !in(e + 9) ? e - 4 : e - 3;
            break;
        case -5:
            pitch = in(e + 5) ? e - 7 : in(e + 6) ? e - 6 : in(e + 4) ? e - 8 : e - 7;
            break;
        case -7:
            pitch = in(e + 1) ? e - 11 : in(e + 2) ? e - 10 : e - 11;
            break;
        default:
            return;
        }
        if (pitch < 0 || pitch > 127) continue;
        Event copy(fEdit.EventAt(n));
        SetRecastPitch(copy, pitch);
        copy.expr = 1.0f;
        copy.flags &= ~(Event::kFrozen | Event::kHidden | Event::kSelected);
        added.push_back(std::move(copy));
    }
    for (Event& e : added)
        fEdit.AddEvent(std::move(e));
    SortNotes();
    CommitRecast();
}

void RecastEngine::RemoveOuterNotes(int side)
{
    fMessage = PString();
    SortNotes();
    const std::vector<int> outer = OuterNotes(side < 0 ? -1 : 1);
    for (Event& e : fEdit.events)
        e.flags &= ~Event::kHidden;
    for (const int n : outer)
    {
        const Event& e = fEdit.EventAt(n);
        bool together = false;
        for (int i = 0; i < fEdit.CountEvents() && !together; ++i)
        {
            const Event& other = fEdit.EventAt(i);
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
