#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Lengths, positions and the tempo map follow the edit at once: the next step looks fragments up by tick.
void RebuildMarkAndUpdate(Song& song)
{
    song.InvalidateAll();
    song.UpdateStructure();
}

// The line that starts exactly at tick; null when none does.
SongFragment* RebuildLineStartingAt(Song& song, int32_t tick)
{
    SongFragment* found = SongFragment::FindFragmentAt(tick, song.GetRootFragment(), 2);
    if (found == nullptr || found->level != 2 || found->start != tick) return nullptr;
    song.currentFragment = found;
    return found;
}

// Takes line out of its part and gives it a new empty part of its own at the end of the composition.
void RebuildMoveIntoNewPart(Song& song, SongFragment* line)
{
    SongFragment* root = song.GetRootFragment();
    if (line->parent != nullptr && line->parent->children) line->parent->children->RemoveItem(line);
    line->parent = nullptr;
    auto* part = new SongFragment;
    root->AddChild(part);
    part->AddChild(line);
    song.InvalidateAll();
    song.SetStructureChanged(false);
    song.UpdateStructure();
}
} // namespace

void Song::RebuildStructure(int16_t introBars, int16_t barsPerLine, int16_t linesPerPart, int16_t oneLongLine)
{
    SongFragment* root = GetRootFragment();
    if (root == nullptr) return;
    UpdateStructure();
    const int32_t bar = root->signature.TicksPerBar();
    const int32_t end = root->length;
    SongFragment* part = root->ChildAt(0);
    SongFragment* line = part != nullptr ? part->ChildAt(0) : nullptr;
    if (line == nullptr) return;

    // Everything into the first line: its following line (of the same part or the next) joins it until no
    // fragment starts at its end.
    for (;;)
    {
        UpdateStructure();
        SongFragment* next = SongFragment::FindFragmentAt(line->start + line->length, root, -1);
        if (next == nullptr) break;
        currentFragment = next;
        if (next->level == 3) next = next->parent;
        if (next == nullptr || next == line || next->level != 2) break;
        const int before = line->CountChildren();
        line->JoinWithNext(next);
        RebuildMarkAndUpdate(*this);
        // A pair the join refuses would loop for ever.
        if (line->CountChildren() == before && next->parent != nullptr) break;
    }
    if (oneLongLine != 0) return;

    const int32_t step = bar * std::max<int16_t>(barsPerLine, 1);
    const int16_t perPart = std::max<int16_t>(linesPerPart, 1);
    if (introBars > 0)
    {
        const int32_t at = line->start + bar * introBars;
        const bool split = line->SplitLine(at);
        RebuildMarkAndUpdate(*this);
        // A split at the line's end succeeds without making a line: the intro then covers the whole song.
        SongFragment* rest = split ? RebuildLineStartingAt(*this, at) : nullptr;
        if (rest != nullptr && rest != line)
        {
            RebuildMoveIntoNewPart(*this, rest);
            line = rest;
        }
    }

    int16_t left = perPart;
    for (int32_t t = line->start + step; t < end; t += step)
    {
        line->SplitLine(t);
        RebuildMarkAndUpdate(*this);
        UpdateStructure();
        SongFragment* next = RebuildLineStartingAt(*this, t);
        if (next == nullptr) break;
        line = next;
        if (left >= 2)
        {
            --left;
            continue;
        }
        RebuildMoveIntoNewPart(*this, line);
        left = perPart;
    }
}
