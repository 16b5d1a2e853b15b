/*
 * Adds, splits, joins, rescales and removes nodes of a song's fragment tree, where level 1 is a
 * part, 2 a line and 3 a chord slot. SongFragment_AddAfter, SplitAt, Delete and DetachInto finish
 * with a structure update; the other edits leave it to their caller. Nodes taken out are not freed
 * at once, since pointers to them may still be in use: they are retired with the root, held until
 * the update has run, or handed to the caller.
 */
#include "model/phrase/GridQuantisation.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// Edits change child lists and lengths only; the song's structure update recomputes starts, parent lengths,
// names and colours afterwards.
namespace
{
// A tree without a song is edited all the same; there is just nothing to update.
void InvalidateAndUpdate(Song* song)
{
    if (song == nullptr) return;
    song->InvalidateAll();
    song->UpdateStructure();
}

// A detached node is its own root, so look the root up from a node that is still in the tree.
SongFragment* RootOfTree(SongFragment* node)
{
    while (node->parent != nullptr)
        node = node->parent;
    return node;
}

// True for the only slot of the only line of the only part. Delete refuses that one, so a song
// cannot lose its last chord.
bool IsLastChordSlot(const SongFragment& slot)
{
    const SongFragment* line = slot.parent;
    const SongFragment* part = line != nullptr ? line->parent : nullptr;
    const SongFragment* root = part != nullptr ? part->parent : nullptr;
    return slot.level == 3 && line != nullptr && line->CountChildren() == 1 && part != nullptr &&
           part->CountChildren() == 1 && root != nullptr && root->CountChildren() == 1;
}

// The product is taken in 64 bits and clamped before it is rounded. With to 768, from 1024 and a
// grid of 256, 768 ticks become 576 and then 512. A from of 0 skips the scaling.
int32_t ScaleTicks(int64_t ticks, int32_t to, int32_t from, int32_t grid)
{
    const int64_t scaled = from != 0 ? ticks * to / from : ticks;
    return QuantizeTicksNearest(static_cast<int32_t>(std::clamp<int64_t>(scaled, 0, INT32_MAX)), grid);
}

// Rounds the slots' offsets rather than their lengths, so rounding errors do not add up along the
// line. Going from a bar of 1024 to one of 768 with a beat of 256, slots of 768 and 256 ticks
// start at 0 and 512 and get lengths 512 and 256.
void RescaleLine(SongFragment& line, TimeSignature from, TimeSignature to, bool keepLength)
{
    const int count = line.CountChildren();
    if (count == 0) return;
    const int32_t oldBar = from.TicksPerBar();
    const int32_t newBar = to.TicksPerBar();
    const int32_t newBeat = to.TicksPerBeat();
    int64_t oldLength = 0;
    for (int i = 0; i < count; ++i)
        oldLength += line.ChildAt(i)->length;
    const int32_t width = ScaleTicks(oldLength, newBar, oldBar, newBeat);

    // New starts from the old offsets in the line, then lengths from the starts.
    std::vector<int32_t> starts;
    int64_t offset = 0;
    for (int i = 0; i < count; ++i)
    {
        starts.push_back(ScaleTicks(offset, newBar, oldBar, newBeat));
        offset += line.ChildAt(i)->length;
    }
    for (int i = 0; i < count; ++i)
    {
        SongFragment* slot = line.ChildAt(i);
        slot->start = line.start + starts[i];
        // The last slot has no follower to measure against and takes what is left of the scaled
        // width.
        slot->length = i + 1 < count ? starts[i + 1] - starts[i] : starts[0] + width - starts[i];
    }
    // Two offsets can round to the same beat, which leaves a slot without length. Going backwards
    // keeps the indices still to be visited valid.
    for (int i = line.CountChildren() - 1; i >= 0; --i)
        if (line.ChildAt(i)->length <= 0) line.RemoveChild(line.ChildAt(i));
    if (!keepLength || line.CountChildren() == 0) return;

    SongFragment* first = line.ChildAt(0);
    SongFragment* last = line.ChildAt(line.CountChildren() - 1);
    // A shorter bar leaves the line short, so the last slot grows to the old end: with 1024 ticks
    // before and a last start of 512 it gets 512.
    if (newBar < oldBar)
    {
        last->length = static_cast<int32_t>(oldLength + first->start - last->start);
        return;
    }
    // Slots stretched by a longer bar are cut at the old length. From a bar of 768 to one of 1024,
    // slots of 512 and 256 become 768 and 256; the first fills the old 768 ticks and the second is
    // retired.
    int64_t sum = 0;
    SongFragment* root = RootOfTree(&line);
    // The index moves only past a slot that stays, as a removal brings the next one to the same
    // place.
    for (int i = 0; i < line.CountChildren();)
    {
        SongFragment* slot = line.ChildAt(i);
        if (sum >= oldLength)
        {
            // Out of the line, kept alive until the next structure update lets go of it.
            line.children->RemoveItem(slot);
            slot->parent = nullptr;
            root->RetireNode(slot);
            continue;
        }
        if (sum + slot->length > oldLength) slot->length = static_cast<int32_t>(oldLength - sum);
        sum += slot->length;
        ++i;
    }
}
} // namespace

// Meant for the root, with a node already out of its parent's child list; null is ignored.
void SongFragment::RetireNode(SongFragment* node)
{
    if (node != nullptr) fRetired.emplace_back(node);
}

// A part is copied with everything below it and all colours cleared, a line with only its own
// colour cleared, and any other level gets a fresh node one bar long in f's time signature.
// Returns null when f has no parent.
SongFragment* SongFragment_AddAfter(SongFragment* f)
{
    if (f == nullptr || f->parent == nullptr) return nullptr;
    SongFragment* parent = f->parent;
    // Asked for before the insertion, so the new node is not yet among the siblings.
    const PString name = parent->GetNextChildName();
    SongFragment* fresh = nullptr;
    switch (f->level)
    {
    case 1:
        fresh = f->Clone(nullptr);
        fresh->ForEach([](SongFragment* node) { node->colour = 0; });
        break;
    case 2:
        fresh = f->Clone(nullptr);
        fresh->colour = 0;
        break;
    default:
        fresh = new SongFragment;
        fresh->length = f->GetTimeSignature().TicksPerBar();
        break;
    }
    fresh->name = name;
    parent->InsertChildAfter(fresh, f);
    InvalidateAndUpdate(f->song);
    return fresh;
}

// The offset counts from this fragment's start and must leave both halves at least one tick. A
// fragment at 1024 with length 1024, split at 256, keeps 256 ticks, and the rest starts at 1280
// with 768. Children stay with the first half.
bool SongFragment::SplitAt(int32_t offset, SongFragment** out)
{
    if (offset < 1 || offset >= length || parent == nullptr) return false;
    auto* rest = new SongFragment;
    rest->name = parent->GetNextChildName();
    rest->level = level;
    rest->parent = parent;
    rest->song = song;
    rest->userValue = userValue;
    rest->chord = chord;
    rest->scale = scale;
    rest->tempo = tempo;
    rest->signature = signature;
    rest->length = length - offset;
    rest->start = start + offset;
    length = offset;

    if (!parent->children) parent->children = std::make_unique<List>();
    const int index = parent->IndexOfChild(this);
    parent->children->AddItem(rest, index < 0 ? 0 : index + 1);
    if (out != nullptr) *out = rest;
    InvalidateAndUpdate(song);
    return true;
}

// Takes an absolute tick and returns the slot that begins there, cutting one in two only when the
// tick falls inside it. Null means this is no line or no slot holds the tick.
SongFragment* SongFragment::SplitChordSlotAt(int32_t tick)
{
    if (level != 2) return nullptr;
    SongFragment* slot = nullptr;
    for (int i = 0; i < CountChildren() && slot == nullptr; ++i)
    {
        SongFragment* each = ChildAt(i);
        // A slot without length can only be hit at its exact start. The end is summed in 64 bits,
        // as start plus length may pass the 32-bit range.
        const bool holds = each->length > 0
                               ? tick >= each->start && int64_t{tick} < int64_t{each->start} + each->length
                               : tick == each->start;
        if (holds) slot = each;
    }
    if (slot == nullptr) return nullptr;
    if (tick == slot->start) return slot;

    auto* rest = new SongFragment(*slot);
    const int64_t oldEnd = int64_t{slot->start} + slot->length;
    slot->length = tick - slot->start;
    rest->start = tick;
    rest->length = static_cast<int32_t>(oldEnd - tick);
    InsertChildAfter(rest, slot);
    // Set after the copy was made, so rest has only the mark the slot carried before.
    slot->mergeCandidate = true;
    return rest;
}

// Moves everything from tick on into a new line behind this one. A tick at the line's end needs no
// split and succeeds; one at the first slot's start moves all slots and leaves this line empty.
bool SongFragment::SplitLine(int32_t tick)
{
    if (level != 2 || parent == nullptr || int64_t{tick} > int64_t{start} + length) return false;
    if (int64_t{tick} == int64_t{start} + length) return true;

    // Cloning brings the line's own settings along; its copied slots are dropped because the real
    // ones move in.
    SongFragment* fresh = Clone(nullptr);
    fresh->DeleteChildren();
    if (!fresh->children) fresh->children = std::make_unique<List>();
    fresh->name = parent->GetNextChildName();
    parent->InsertChildAfter(fresh, this);

    SongFragment* first = SplitChordSlotAt(tick);
    if (first == nullptr) return false; // the empty line goes at the next structure update
    const int index = IndexOfChild(first);
    // Collected first, since each move shrinks the child list the index runs over.
    std::vector<SongFragment*> moving;
    for (int i = index; i < CountChildren(); ++i)
        moving.push_back(ChildAt(i));
    for (SongFragment* slot : moving)
    {
        children->RemoveItem(slot);
        fresh->AddChild(slot);
    }
    return true;
}

// Appends next's children to this fragment and retires next. Only direct neighbours are joined;
// otherwise nothing changes. Lengths are not adjusted here, and next's parent may be left without
// children.
void SongFragment::JoinWithNext(SongFragment* next)
{
    if (next == nullptr || next == this || parent == nullptr || next->parent == nullptr) return;
    if (next->parent == parent)
    {
        if (parent->IndexOfChild(next) != parent->IndexOfChild(this) + 1) return;
    }
    else
    {
        // Across parents: this fragment closes its parent and next opens the one right after it. Any
        // other pair would carry next's slots over the fragments between the two.
        SongFragment* grand = parent->parent;
        if (grand == nullptr || next->parent->IndexOfChild(next) != 0 ||
            parent->IndexOfChild(this) != parent->CountChildren() - 1 ||
            grand->IndexOfChild(next->parent) != grand->IndexOfChild(parent) + 1)
            return;
    }

    if (next->children)
    {
        if (!children) children = std::make_unique<List>();
        for (SongFragment* child : *next->children)
            children->AddItem(child);
        // Emptied so that the children are in one list only when next is let go.
        next->children->MakeEmpty();
    }
    if (children)
        for (SongFragment* child : *children)
            child->parent = this;
    SongFragment* oldParent = next->parent;
    oldParent->children->RemoveItem(next);
    next->parent = nullptr;
    // Looked up from this fragment, because next no longer has a parent to climb.
    RootOfTree(this)->RetireNode(next);
}

// Goes down to the lines, which rescale their slots as a group; a chord slot alone has no line to
// be measured in.
void SongFragment::RescaleToSignature(TimeSignature from, TimeSignature to, bool keepLength)
{
    if (level == 3) return;
    if (level == 2)
    {
        RescaleLine(*this, from, to, keepLength);
        return;
    }
    for (int i = 0; i < CountChildren(); ++i)
        ChildAt(i)->RescaleToSignature(from, to, keepLength);
}

// Does nothing when the track lock is refused. The fragment itself is freed on return, so the
// caller must not use it afterwards.
void SongFragment::Delete(bool contentFollows)
{
    Song* owner = song;
    if (parent == nullptr || owner == nullptr) return;
    PAutoLock lock(owner->trackLock);
    if (!lock) return;
    if (IsLastChordSlot(*this)) return;
    if (contentFollows) owner->AssignPhrasesToFragments();

    // The taken-out nodes live until the content has followed its lines: until then the phrases' anchors
    // may still name them, and a freed address must not come back as a new fragment meanwhile.
    std::vector<std::unique_ptr<SongFragment>> removed;
    // Each node leaves its parent's list before the vector takes it, so it has a single owner. The
    // vector is declared after the lock and is therefore freed while the lock is still held.
    SongFragment* node = this;
    while (node != nullptr && node->parent != nullptr)
    {
        SongFragment* up = node->parent;
        up->children->RemoveItem(node);
        node->parent = nullptr;
        removed.emplace_back(node);
        // An emptied line or part goes too; a chord slot's line is left to the structure update.
        node = node->level != 3 && up->CountChildren() == 0 && up->parent != nullptr ? up : nullptr;
    }

    // The update has to come before the content moves, because only then do the remaining lines
    // have the starts the phrases follow.
    owner->InvalidateAll();
    owner->UpdateStructure();
    if (contentFollows) owner->ApplyStructureToTracks();
}

// Unlike Delete, the fragment survives and belongs to whoever owns out. When there is no parent or
// the lock is refused, out stays unchanged. Without a song no lock is needed.
void SongFragment::DetachInto(TList<SongFragment*>& out)
{
    Song* owner = song;
    SongFragment* up = parent;
    if (up == nullptr) return;
    PAutoLock lock(owner != nullptr ? &owner->trackLock : nullptr);
    if (owner != nullptr && !lock) return;
    up->children->RemoveItem(this);
    parent = nullptr;
    out.AddItem(this);
    // Delete takes the same lock again, which works because it is recursive. up may be gone
    // afterwards, so only owner is used from here.
    if (up->CountChildren() == 0) up->Delete(true);
    InvalidateAndUpdate(owner);
}
