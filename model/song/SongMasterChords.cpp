#include "framework/TimeRange.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/ChordProgression.h"

#include <algorithm>
#include <limits>

namespace
{
void AppendLeaves(SongFragment* fragment, TList<SongFragment*>& out)
{
    if (!fragment->children)
    {
        out.AddItem(fragment);
        return;
    }
    for (SongFragment* child : *fragment->children)
        AppendLeaves(child, out);
}

void Stamp(BasicChord& chord, const SongFragment& leaf)
{
    chord.start = leaf.start;
    chord.length = leaf.length;
}

// Whether a collected list holds no null and its starts never decrease.
template <typename List> bool InStartOrder(const List& list)
{
    using Item = decltype(*list.begin());
    return std::is_sorted(list.begin(), list.end(),
                          [](Item a, Item b)
                          { return a != nullptr && b != nullptr && a->start < b->start; }) &&
           std::none_of(list.begin(), list.end(), [](Item item) { return item == nullptr; });
}

int32_t EndOf(int32_t start, int32_t length)
{
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(start) + length,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
} // namespace

void Song::CollectLeafFragments(TList<SongFragment*>& out, SongFragment* from)
{
    UpdateStructure();
    if (from == nullptr) from = rootFragment;
    if (from != nullptr) AppendLeaves(from, out);
}

void Song::CollectChords(TList<BasicChord*>& out)
{
    TList<SongFragment*> leaves;
    CollectLeafFragments(leaves);
    for (SongFragment* leaf : leaves)
    {
        Stamp(leaf->chord, *leaf);
        out.AddItem(&leaf->chord);
    }
}

void Song::CopyChords(TList<BasicChord*>& out)
{
    TList<SongFragment*> leaves;
    CollectLeafFragments(leaves);
    for (SongFragment* leaf : leaves)
    {
        auto* copy = new BasicChord(leaf->chord);
        Stamp(*copy, *leaf);
        out.AddItem(copy);
    }
}

void Song::CopyChordsToProgression(ChordProgression& progression)
{
    TList<SongFragment*> leaves;
    CollectLeafFragments(leaves);
    progression.chords.MakeEmpty();
    for (SongFragment* leaf : leaves)
    {
        BasicChord copy(leaf->chord);
        Stamp(copy, *leaf);
        progression.InsertChord(copy, -1);
    }
}

void Song::CollectScales(TList<Scale*>& out)
{
    TList<SongFragment*> leaves;
    CollectLeafFragments(leaves);
    Scale* previous = nullptr;
    for (SongFragment* leaf : leaves)
    {
        const Scale* inForce = leaf->GetScale(0);
        // Both invalid counts as equal too.
        if (previous != nullptr && previous->IsSameAs(inForce)) continue;
        if (previous != nullptr) previous->length = leaf->start - previous->start;
        // Assignment, not the copy constructor: an invalid scale must stay invalid in the list.
        auto* copy = new Scale;
        *copy = *inForce;
        copy->start = leaf->start;
        copy->length = leaf->length;
        out.AddItem(copy);
        previous = copy;
    }
    if (previous != nullptr && !leaves.IsEmpty())
    {
        const SongFragment* last = leaves.LastItem();
        previous->length = EndOf(last->start, last->length) - previous->start;
    }
}

void Song::RefreshChordCache()
{
    if (chordCacheStale == 0) return;
    chordCache.MakeEmpty();
    CollectChords(chordCache);
    chordCacheStale = 0;
    chordCacheSorted = InStartOrder(chordCache);
}

void Song::RefreshScaleCache()
{
    if (scaleCacheStale == 0) return;
    scaleCache.MakeEmpty();
    CollectScales(scaleCache);
    scaleCacheStale = 0;
    scaleCacheSorted = InStartOrder(scaleCache);
}

void Song::GetChordsInRange(int32_t start, int32_t length, ChordProgression& progression)
{
    UpdateStructure();
    RefreshChordCache();
    progression.chords.MakeEmpty();
    const TimeRange<int32_t> range{start, EndOf(start, length)};
    for (const BasicChord* chord : chordCache)
    {
        const TimeRange<int32_t> overlap =
            range.Intersect({chord->start, EndOf(chord->start, chord->length)});
        if (overlap.IsEmpty()) continue;
        BasicChord clipped(*chord);
        clipped.start = overlap.start;
        clipped.length = overlap.end - overlap.start;
        progression.InsertChord(clipped, -1);
    }
    if (progression.CountChords() == 0) return;
    const int32_t first = progression.GetChord(0)->start;
    for (BasicChord* chord : progression.chords)
        chord->start -= first;
}

void Song::RecalculateChordNotes()
{
    TList<SongFragment*> leaves;
    CollectLeafFragments(leaves);
    for (SongFragment* leaf : leaves)
        leaf->chord.CalculateNotes(leaf->GetScale(0));
}

int Song::RefreshChords(SongFragment* fragment)
{
    UpdateStructure();
    if (fragment == nullptr) fragment = rootFragment;
    if (fragment != nullptr) fragment->RefreshChords();
    return 0;
}

int Song::SetChordNaming(bool universal, PString& message)
{
    message = PString();
    if (rootFragment == nullptr) return 0;
    const bool letters = rootFragment->GetInheritedValue() <= 0;
    int result = 0;
    if (universal && letters)
        result = CheckChordsFitScale(rootFragment, message);
    else if (!universal && !letters)
        RefreshChords(rootFragment);
    rootFragment->chordNaming = universal ? 1 : 0;
    InvalidateAll();
    return result;
}

int Song::CheckChordsFitScale(SongFragment* fragment, PString& message)
{
    UpdateStructure();
    if (fragment == nullptr) fragment = rootFragment;
    int misfits = 0;
    if (fragment != nullptr) fragment->ConvertChordsToDegrees(&misfits);
    message = PString();
    if (misfits == 0) return 0;
    message = PString::Format("%d chord%s did not fit the scale.", misfits, misfits >= 2 ? "s" : "");
    return -1;
}
