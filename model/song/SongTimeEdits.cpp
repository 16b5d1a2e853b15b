#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cstdint>

// Time edits work on two layers: the fragment tree, split at the range's edges and trimmed, consumed or
// extended; and the tracks with the global envelope, whose phrases and points shift, drop, copy or paste.
namespace
{
constexpr int32_t kMaxRemovedLength = 0x7FFF0000;
constexpr int32_t kInsertedChordLength = 1024;
constexpr int32_t kChordGrid = 32;

int64_t SongEnd(const Song& song)
{
    const SongFragment* root = song.rootFragment;
    return root != nullptr ? int64_t{root->start} + root->length : 0;
}

int64_t FragmentEnd(const SongFragment& fragment)
{
    return int64_t{fragment.start} + fragment.length;
}

SongFragment* DeepestAt(Song& song, int64_t tick)
{
    if (tick < INT32_MIN || tick > INT32_MAX) return nullptr;
    return SongFragment::FindFragmentAt(static_cast<int32_t>(tick), song.rootFragment, -1, false);
}

MIDICCCurve* GlobalCurve(Song& song)
{
    return song.globalEnvelope.parameters.empty() ? nullptr : &song.globalEnvelope.parameters[0].curve;
}

bool InTree(SongFragment* root, const SongFragment* node)
{
    return root != nullptr && root->FindInTree(node) != nullptr;
}

// One part holding one line holding one bar-long chord slot "AA": what is left when everything went.
void BuildMinimalComposition(SongFragment* root)
{
    auto* part = new SongFragment;
    part->name = "Part 1";
    auto* line = new SongFragment;
    line->name = "Line 1";
    auto* slot = new SongFragment;
    slot->name = "AA";
    slot->length = 256;
    root->AddChild(part);
    part->AddChild(line);
    line->AddChild(slot);
}

// A copy of a chord slot for the structure clipboard: its values without children or selection.
SongFragment* ClipboardCopy(const SongFragment& from)
{
    auto* copy = new SongFragment(from);
    copy->parent = nullptr;
    copy->selected = false;
    copy->pendingFlag = false;
    return copy;
}
} // namespace

void Song::InsertTime(int32_t start, int32_t length)
{
    if (length <= 0) return;
    for (Track* track : tracks)
        track->InsertTime(start, length);
    if (MIDICCCurve* curve = GlobalCurve(*this)) curve->InsertTime(start, length);
    InvalidateTracks(0, kWholeSongEnd, true);
}

void Song::InsertTimeInChordSlot(int32_t start, int32_t length)
{
    if (length <= 0) return;
    InsertTime(start, length);
    SongFragment* slot = GetFragmentAtClamped(start, 3);
    if (slot == nullptr || slot->level != 3) return;
    slot->length = static_cast<int32_t>(std::min<int64_t>(int64_t{slot->length} + length, INT32_MAX));
    positionsStale = 1;
    currentFragment = nullptr;
    UpdateStructure();
}

void Song::InsertTimeAndExtend(int32_t start, int32_t length)
{
    const int64_t end = SongEnd(*this);
    if (length <= 0 || rootFragment == nullptr || end <= 0) return;
    // Never past what a tick position can hold.
    if (end + length > INT32_MAX) length = static_cast<int32_t>(INT32_MAX - end);
    if (length <= 0) return;
    start = static_cast<int32_t>(std::clamp<int64_t>(start, rootFragment->start, end));
    SongFragment* grown = DeepestAt(*this, start < end ? start : end - 1);
    if (grown == nullptr) grown = rootFragment;
    InsertTime(start, length);
    grown->length += length;
    positionsStale = 1;
    currentFragment = nullptr;
    UpdateStructure();
}

void Song::RemoveTime(int32_t start, int32_t length)
{
    UpdateStructure();
    if (start < 0) start = 0;
    const int64_t end = SongEnd(*this);
    if (start >= end || length <= 0) return;
    if (length > kMaxRemovedLength || int64_t{start} + length > end)
        length = static_cast<int32_t>(end - start);
    const int32_t endTick = start + length;

    for (Track* track : tracks)
        track->RemoveTime(start, length);
    if (MIDICCCurve* curve = GlobalCurve(*this)) curve->DeleteRange(start, length);

    SongFragment* first = DeepestAt(*this, start);
    SongFragment* last = DeepestAt(*this, endTick);
    if (last == nullptr) last = DeepestAt(*this, endTick - 1);
    if (first != nullptr && last != nullptr)
    {
        if (last->start == endTick)
            last = DeepestAt(*this, endTick - 1);
        else
            last->SplitAt(endTick - last->start, nullptr);
        if (first->start < start) first->SplitAt(start - first->start, nullptr);

        int64_t removed = 0;
        while (SongFragment* taken = DeepestAt(*this, start))
        {
            const bool wasLast = taken == last;
            removed += taken->length;
            taken->Delete(false);
            // The last chord slot of a song stays, and so does the composition itself.
            if (InTree(rootFragment, taken) || removed >= length || wasLast) break;
        }
    }

    if (rootFragment->CountChildren() == 0) BuildMinimalComposition(rootFragment);
    InvalidateAll();
    UpdateStructure();
}

void Song::CutTime(int32_t start, int32_t length)
{
    CopyStructureRange(start, length, nullptr);
    CopyTrackContent(start, length);
    RemoveTime(start, length);
}

void Song::CutTrackContent(int32_t start, int32_t length)
{
    CopyTrackContent(start, length);
    for (Track* track : tracks)
        track->RemoveTime(start, length);
    if (MIDICCCurve* curve = GlobalCurve(*this)) curve->DeleteRange(start, length);
    InvalidateTracks(0, kWholeSongEnd, true);
}

void Song::CopyTrackContent(int32_t start, int32_t length)
{
    for (Track* track : tracks)
        track->CopyRangeToClipboard(start, length);
    MIDICCCurve* curve = GlobalCurve(*this);
    envelopeClipboard = curve != nullptr ? curve->CopyTimeRange(start, length) : std::vector<MIDICCPoint>{};
    envelopeClipboardLength = std::max(length, 0);
}

int32_t Song::PasteTime(int32_t start)
{
    InsertStructureAt(start);
    for (Track* track : tracks)
        track->PasteClipboard(start);
    // The envelope makes room as the tracks do, so that what follows keeps its place against them.
    if (MIDICCCurve* curve = GlobalCurve(*this))
    {
        curve->InsertTime(start, envelopeClipboardLength);
        curve->PlaceTimeRange(start, envelopeClipboardLength, envelopeClipboard);
    }
    InvalidateTracks(0, kWholeSongEnd, true);
    return clipboardLength;
}

void Song::PasteTrackContentOver(int32_t at)
{
    for (Track* track : tracks)
        track->PasteClipboardOver(at);
    if (MIDICCCurve* curve = GlobalCurve(*this))
        curve->PlaceTimeRange(at, envelopeClipboardLength, envelopeClipboard);
    InvalidateTracks(0, kWholeSongEnd, true);
}

void Song::CopyStructureRange(int32_t start, int32_t length, Song* target)
{
    Song& into = target != nullptr ? *target : *this;
    into.structureClipboard.MakeEmpty();
    into.clipboardLength = length;

    UpdateStructure();
    if (start < 0) start = 0;
    const int64_t end = SongEnd(*this);
    if (start >= end || length <= 0) return;
    if (int64_t{start} + length > end) length = static_cast<int32_t>(end - start);
    const int32_t endTick = start + length;

    if (DeepestAt(*this, start) == nullptr) return;
    SongFragment* last = DeepestAt(*this, endTick);
    if (last == nullptr) last = DeepestAt(*this, endTick - 1);
    if (last == nullptr) return;
    bool cutLast = true;
    if (last->start == endTick)
    {
        last = DeepestAt(*this, endTick - 1);
        cutLast = false;
    }

    int64_t position = start;
    int64_t sum = 0;
    while (SongFragment* each = DeepestAt(*this, position))
    {
        SongFragment* copy = ClipboardCopy(*each);
        if (each->start < position)
        {
            copy->start = static_cast<int32_t>(position);
            copy->length = static_cast<int32_t>(FragmentEnd(*each) - position);
        }
        if (each == last && cutLast) copy->length = static_cast<int32_t>(endTick - copy->start);
        into.structureClipboard.AddItem(copy);
        position += copy->length;
        sum += copy->length;
        if (each == last || sum >= length || copy->length <= 0) break;
    }
}

void Song::CopySelectedFragments(int32_t* outStart, int32_t* outEnd)
{
    structureClipboard.MakeEmpty();
    clipboardLength = 0;
    if (rootFragment == nullptr) return;
    UpdateStructure();
    SongFragment::List selected;
    rootFragment->CollectSelected(selected, 3, 3);
    if (selected.IsEmpty()) return;
    if (outStart != nullptr) *outStart = selected.ItemAt(0)->start;
    if (outEnd != nullptr)
        *outEnd = static_cast<int32_t>(FragmentEnd(*selected.ItemAt(selected.CountItems() - 1)));
    for (SongFragment* slot : selected)
    {
        structureClipboard.AddItem(slot->Clone(nullptr));
        clipboardLength += slot->length;
    }
}

void Song::PasteStructureAt(int32_t start, Song* source)
{
    Song& from = source != nullptr ? *source : *this;
    if (from.structureClipboard.IsEmpty()) return;
    UpdateStructure();
    if (start < 0) start = 0;
    if (start >= SongEnd(*this)) return;

    if (SongFragment* at = DeepestAt(*this, start); at != nullptr && at->start < start)
        at->SplitAt(start - at->start, nullptr);
    rootFragment->ClearSelection();

    int64_t tick = start;
    for (SongFragment* entry : from.structureClipboard)
    {
        SongFragment* at = DeepestAt(*this, tick);
        if (at == nullptr || at->level < 2) break;
        SongFragment* clone = entry->Clone(nullptr);
        clone->selected = true;
        if (!InsertFragmentAt(static_cast<int32_t>(tick), clone))
        {
            delete clone;
            break;
        }
        tick += clone->length;
        UpdateStructure();
    }
    InvalidateAll();
    UpdateStructure();
}

int32_t Song::InsertStructureAt(int32_t start)
{
    if (structureClipboard.IsEmpty()) return 0;
    UpdateStructure();
    if (start < 0) start = 0;
    if (start >= SongEnd(*this)) return 0;

    SongFragment* anchor = DeepestAt(*this, start);
    if (anchor == nullptr || anchor->level < 2) return 0;
    if (anchor->start < start)
    {
        SongFragment* rest = nullptr;
        if (anchor->SplitAt(start - anchor->start, &rest)) anchor = rest;
    }
    rootFragment->ClearSelection();
    SongFragment* line = anchor->level == 3 ? anchor->parent : anchor;
    SongFragment* before = anchor->level == 3 ? anchor : line->ChildAt(0);
    for (SongFragment* entry : structureClipboard)
    {
        SongFragment* clone = entry->Clone(nullptr);
        clone->name = line->GetNextChildName();
        clone->selected = true;
        line->InsertChildBefore(clone, before);
    }
    InvalidateAll();
    UpdateStructure();
    return clipboardLength;
}

int32_t Song::SetChordsFrom(int32_t start, const TList<BasicChord*>& chords)
{
    if (chords.IsEmpty()) return 0;
    UpdateStructure();
    if (start < 0) start = 0;
    if (start >= SongEnd(*this) || DeepestAt(*this, start) == nullptr) return 0;
    rootFragment->ClearSelection();

    int64_t tick = start;
    for (const BasicChord* chord : chords)
    {
        SongFragment* slot = DeepestAt(*this, tick);
        if (slot == nullptr) break;
        if (chord != nullptr)
        {
            slot->chord.Assign(*chord, false);
            slot->chord.start = slot->start;
            slot->chord.length = slot->length;
        }
        tick = FragmentEnd(*slot);
    }
    chordCache.MakeEmpty();
    chordCacheStale = 1;
    InvalidateTracks(0, kWholeSongEnd, true);
    return static_cast<int32_t>(std::min<int64_t>(tick, INT32_MAX));
}

int32_t Song::InsertChordsAt(int32_t start, const TList<BasicChord*>& chords, float tempo, const Scale* scale)
{
    if (chords.IsEmpty()) return 0;
    UpdateStructure();
    if (start < 0) start = 0;
    if (start >= SongEnd(*this)) return 0;
    SongFragment* at = DeepestAt(*this, start);
    if (at == nullptr) return 0;
    if (at->start < start) at->SplitAt(start - at->start, nullptr);
    rootFragment->ClearSelection();

    const int32_t naming = rootFragment->chordNaming;
    int64_t tick = start;
    for (const BasicChord* chord : chords)
    {
        if (chord == nullptr) continue;
        SongFragment* here = DeepestAt(*this, tick);
        if (here == nullptr || tick > INT32_MAX) break;
        auto* slot = new SongFragment;
        slot->level = 3;
        slot->chord.Assign(*chord, false);
        const Scale* inForce = scale != nullptr ? scale : here->GetScale(0);
        // The slot's chord is written the way the song names its chords: degrees or absolute notes.
        if (naming != 0 && slot->chord.degreeMode == 0 && !slot->chord.name.IsEmpty())
            slot->chord.ConvertToScaleDegree(inForce);
        else if (naming == 0 && slot->chord.degreeMode != 0)
            slot->chord.ResolveScaleDegree(inForce, false);
        slot->length = chord->length > 0 ? chord->length : kInsertedChordLength;
        if (scale != nullptr) slot->scale = *scale;
        slot->tempo = tempo;
        slot->signature = TimeSignature();
        const int32_t placed = static_cast<int32_t>(tick / kChordGrid * kChordGrid);
        const int32_t length = slot->length;
        if (!InsertFragmentAt(placed, slot))
        {
            delete slot;
            break;
        }
        tick += length;
        UpdateStructure();
    }
    InvalidateAll();
    UpdateStructure();
    return static_cast<int32_t>(std::min<int64_t>(tick, INT32_MAX));
}
