/*
 * Builds, copies, searches and destroys the tree of song nodes. A node owns what its two child
 * lists hold, while the parent and song pointers only refer back. New main children go through
 * Adopt, which gives them place, parent, level and song before any colouring starts. Nodes taken
 * out while others may still point at them wait in fRetired until ReleaseRetired. The searches and
 * selection calls walk the main children only, so secondary slots stay outside them.
 */
#include "model/song/SongFragment.h"

#include <utility>

SongFragment::SongFragment() = default;

SongFragment::~SongFragment()
{
    // The lists hold raw pointers, so dropping a list would not destroy its nodes; each is deleted
    // here and takes its own subtree with it. Retired nodes follow when fRetired is destroyed.
    if (children)
        for (SongFragment* child : *children)
            delete child;
    if (secondaryChildren)
        for (SongFragment* slot : *secondaryChildren)
            delete slot;
}

SongFragment::SongFragment(const SongFragment& other)
{
    CopyFields(other);
}

SongFragment& SongFragment::operator=(const SongFragment& other)
{
    if (this != &other) CopyFields(other);
    return *this;
}

// Pointers are copied as they are: the parent's list does not gain this node, and the marker
// sources still name the original nodes. The recording and being-edited fields are left alone, as
// are both child lists and the retired nodes.
void SongFragment::CopyFields(const SongFragment& other)
{
    name = other.name;
    parent = other.parent;
    level = other.level;
    song = other.song;
    userValue = other.userValue;
    selected = other.selected;
    marked = other.marked;
    pendingFlag = other.pendingFlag;
    mergeCandidate = other.mergeCandidate;
    scale = other.scale;
    tempo = other.tempo;
    signature = other.signature;
    length = other.length;
    start = other.start;
    colour = other.colour;
    nextPartHue = other.nextPartHue;
    chord = other.chord;
    chordNaming = other.chordNaming;
    voiceLeadingMode = other.voiceLeadingMode;
    scaleMarkerSource = other.scaleMarkerSource;
    scaleMarker = other.scaleMarker;
    tempoMarkerSource = other.tempoMarkerSource;
    tempoMarker = other.tempoMarker;
    signatureMarkerSource = other.signatureMarkerSource;
    signatureMarker = other.signatureMarker;
    forceScaleMarker = other.forceScaleMarker;
    forceTempoMarker = other.forceTempoMarker;
    forceSignatureMarker = other.forceSignatureMarker;
    ruleSetName = other.ruleSetName;
    ruleSetOverride = other.ruleSetOverride;
    secondaryScale = other.secondaryScale;
    secondaryTempo = other.secondaryTempo;
    secondarySignature = other.secondarySignature;
}

SongFragment* SongFragment::Clone(const SongFragment* source) const
{
    if (source == nullptr) source = this;
    auto* copy = new SongFragment(*source);
    copy->selected = false;
    copy->pendingFlag = false;
    // Each child is cloned with its whole subtree before AddChild links it, which sets its parent,
    // level and song from the copy.
    if (source->children)
        for (const SongFragment* child : *source->children)
            copy->AddChild(child->Clone(nullptr));
    if (source->secondaryChildren)
    {
        copy->secondaryChildren = std::make_unique<List>();
        for (const SongFragment* slot : *source->secondaryChildren)
        {
            // Secondary slots bypass AddChild, so they keep the level and song copied from their
            // source and start no colouring. Only the parent has to be redirected to the copy.
            SongFragment* slotCopy = slot->Clone(nullptr);
            slotCopy->parent = copy;
            copy->secondaryChildren->AddItem(slotCopy);
        }
    }
    return copy;
}

// ---- children

int SongFragment::IndexOfChild(const SongFragment* child) const
{
    return children ? children->IndexOf(const_cast<SongFragment*>(child)) : -1;
}

namespace
{
// Where a new child goes: its place in the list, then its parent, level and song; the colours follow.
void Adopt(SongFragment* parent, SongFragment::List& list, SongFragment* child, int index)
{
    child->parent = parent;
    list.AddItem(child, index);
    child->level = parent->level + 1;
    child->song = parent->song;
}
} // namespace

void SongFragment::AddChild(SongFragment* child)
{
    InsertChildBefore(child, nullptr);
}

void SongFragment::InsertChildBefore(SongFragment* child, const SongFragment* before)
{
    if (child == nullptr) return;
    if (!children) children = std::make_unique<List>();
    // No place to go before appends: without a search of the children for it, which made a song of
    // thousands of chord slots take a search per slot.
    InsertChildAt(child, before != nullptr ? IndexOfChild(before) : -1); // -1 appends
}

void SongFragment::InsertChildAt(SongFragment* child, int index)
{
    if (child == nullptr) return;
    if (!children) children = std::make_unique<List>();
    // With 3 children, index 1 goes in front of the second, while 3 or -2 becomes -1 and appends.
    Adopt(this, *children, child, index >= 0 && index < children->CountItems() ? index : -1);
    // A new part is coloured itself; a new line has its whole part coloured again. Children added
    // at deeper levels change no colours.
    if (level == 0)
        AssignColours(child, false);
    else if (level == 1)
        AssignColours(this, false);
}

void SongFragment::InsertChildAfter(SongFragment* child, const SongFragment* after)
{
    if (child == nullptr) return;
    if (!children) children = std::make_unique<List>();
    const int found = IndexOfChild(after);
    // Behind after; at the front when after is not a child. Behind the last item is an append.
    const int index = found < 0 ? 0 : found + 1;
    // With 3 children, after at place 0 gives index 1; after at place 2 gives 3, which equals the
    // count and turns into -1. An empty list also ends in an append.
    Adopt(this, *children, child, index < children->CountItems() ? index : -1);
    if (level == 0)
        AssignColours(child, false);
    else if (level == 1)
        AssignColours(this, false);
}

void SongFragment::RemoveChild(SongFragment* child)
{
    if (!children || child == nullptr) return;
    // Deletes only what was really in the list, so a node owned elsewhere survives the call.
    if (children->RemoveItem(child)) delete child;
}

void SongFragment::DeleteChildren()
{
    if (!children) return;
    // Moving the nodes out first means this node's list no longer shows them while they are being
    // destroyed.
    List doomed(std::move(*children));
    for (SongFragment* child : doomed)
        delete child;
}

// Hands ownership from the list to fRetired. The list must be emptied afterwards, or its nodes
// would have two owners and be deleted twice.
void SongFragment::Retire(List& list)
{
    for (SongFragment* node : list)
        fRetired.emplace_back(node);
    list.MakeEmpty();
}

void SongFragment::ReleaseRetired()
{
    fRetired.clear();
    if (children)
        for (SongFragment* child : *children)
            child->ReleaseRetired();
    if (secondaryChildren)
        for (SongFragment* slot : *secondaryChildren)
            slot->ReleaseRetired();
}

// Compares addresses only and does not read through node.
SongFragment* SongFragment::FindInTree(const SongFragment* node)
{
    if (node == nullptr) return nullptr;
    if (node == this) return this;
    if (children)
        for (SongFragment* child : *children)
            if (SongFragment* hit = child->FindInTree(node)) return hit;
    return nullptr;
}

SongFragment* SongFragment::FindByName(const char* text)
{
    if (text == nullptr) return nullptr;
    // GetName may first rename a line to its position, so this search can write to the nodes it
    // visits. The first match in pre-order wins.
    if (GetName() == text) return this;
    if (children)
        for (SongFragment* child : *children)
            if (SongFragment* hit = child->FindByName(text)) return hit;
    return nullptr;
}

bool SongFragment::IsDescendantOf(const SongFragment* node) const
{
    if (node == nullptr) return false;
    for (const SongFragment* up = parent; up != nullptr; up = up->parent)
        if (up == node) return true;
    return false;
}

void SongFragment::CollectByLevel(List& out, int minLevel, int maxLevel, SongFragment* node)
{
    if (node == nullptr) node = this;
    if (node->level >= minLevel && node->level <= maxLevel) out.AddItem(node);
    // Stops descending at maxLevel, relying on levels growing downwards. From the root with 2 and
    // 2, the parts are passed through, the lines collected and the chord slots not visited.
    if (node->level < maxLevel && node->children)
        for (SongFragment* child : *node->children)
            CollectByLevel(out, minLevel, maxLevel, child);
}

void SongFragment::CollectSelected(List& out, int minLevel, int maxLevel, SongFragment* node)
{
    if (node == nullptr) node = this;
    node->ForEach(
        [&](SongFragment* each)
        {
            if (each->selected && each->level >= minLevel && each->level <= maxLevel) out.AddItem(each);
        });
}

void SongFragment::ClearSelection(SongFragment* node)
{
    if (node == nullptr) node = this;
    node->ForEach([](SongFragment* each) { each->selected = false; });
}

void SongFragment::SelectRange(int32_t from, int32_t to, SongFragment* node)
{
    if (node == nullptr) node = this;
    node->ForEach(
        [&](SongFragment* each)
        {
            // Half-open overlap on the stored start: a node at 960 with length 480 is hit by
            // [1439, 2000) but not by [1440, 2000) or [0, 960).
            if (from < each->start + each->length && each->start < to) each->selected = true;
        });
}
