#include "framework/PLock.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <cstdint>

namespace
{
// The parent that receives a fragment dropped in front of target: target's own, or with intoPrevious and
// target the first of its parent's children, the sibling before that parent (when there is one).
SongFragment* ReceivingParent(SongFragment* target, bool intoPrevious)
{
    SongFragment* parent = target->parent;
    if (!intoPrevious || parent == nullptr || parent->IndexOfChild(target) != 0) return parent;
    SongFragment* grand = parent->parent;
    const int index = grand != nullptr ? grand->IndexOfChild(parent) : -1;
    return index > 0 ? grand->ChildAt(index - 1) : parent;
}
} // namespace

bool SongFragment_MoveBefore(SongFragment* fragment, SongFragment* target, bool intoPrevious)
{
    if (fragment == nullptr) return false;
    if (fragment == target) return true;
    Song* song = fragment->song;
    SongFragment* oldParent = fragment->parent;
    if (song == nullptr || oldParent == nullptr) return false;
    // Without a target the fragment goes to the end of the last fragment of its parent's level.
    SongFragment* parent = nullptr;
    if (target != nullptr)
    {
        if (target->song != song || target->parent == nullptr) return false;
        // In front of its own descendant the fragment would become its own ancestor.
        if (target->IsDescendantOf(fragment)) return false;
        parent = ReceivingParent(target, intoPrevious);
    }
    else
    {
        SongFragment::List same;
        song->rootFragment->CollectByLevel(same, oldParent->level, oldParent->level);
        parent = same.CountItems() > 0 ? same.ItemAt(same.CountItems() - 1) : nullptr;
    }
    if (parent == nullptr || parent->level + 1 != fragment->level) return false;

    // One lock over the whole move: the tracks' own time edits lock it again (it is recursive), so none of
    // them can be refused half way and leave its phrases behind while the structure moves. Tried, not
    // waited for: the caller normally holds it already, and a drag step simply tries again.
    if (!song->trackLock.TryLock()) return false;
    struct unlock_at_end
    {
        PLock& lock;
        ~unlock_at_end() { lock.Unlock(); }
    } unlock{song->trackLock};

    song->UpdateStructure();
    const int32_t oldStart = fragment->start;
    const int32_t length = fragment->length;

    oldParent->children->RemoveItem(fragment);
    if (target != nullptr && parent == target->parent)
        parent->InsertChildBefore(fragment, target);
    else
        parent->AddChild(fragment);
    fragment->parent = parent;
    // A line takes its new part's colour; a part keeps its own, the composition having none to give.
    if (parent->level > 0) fragment->colour = parent->colour;

    song->SetStructureChanged(true);
    song->currentFragment = nullptr;
    song->InvalidateTracks(0, Song::kWholeSongEnd, true);
    song->UpdateStructure();

    const int32_t newStart = fragment->start;
    song->CutTrackContent(oldStart, length);
    song->InsertTime(newStart, length);
    song->PasteTrackContentOver(newStart);
    return true;
}
