#include "model/song/SongFragment.h"

#include <cstring>

namespace
{
// Scale has no move and its copy constructor drops the valid flag: swap through assignment, which keeps it.
void SwapScales(Scale& a, Scale& b)
{
    Scale held;
    held = a;
    a = b;
    b = held;
}
} // namespace

bool SongFragment::IsScaleSet(const Scale& s)
{
    return !s.name.IsEmpty() && s.intervals.Count() > 0 && s.valid != 0;
}

bool SongFragment::IsChordSet(const BasicChord& c)
{
    return !c.name.IsEmpty() && c.intervals.Count() > 0 && c.valid != 0;
}

const Scale& SongFragment::DefaultScale()
{
    static const Scale major("Major", 0, nullptr);
    return major;
}

const BasicChord& SongFragment::DefaultChord()
{
    static const BasicChord triad("tmp");
    return triad;
}

const Scale* SongFragment::GetScale(int which, SongFragment** supplier) const
{
    for (const SongFragment* node = this; node != nullptr; node = node->parent)
    {
        const Scale& own = which == 0 ? node->scale : node->secondaryScale;
        // IsScaleSet, with the name read once: a render asks at every line, and most lines inherit.
        if (own.valid == 0 || own.intervals.Count() <= 0) continue;
        const char* name = own.name.String();
        if (name[0] == 0) continue;
        if (supplier != nullptr) *supplier = const_cast<SongFragment*>(node);
        if (name[0] != 'A' || std::strcmp(name, "Auto") != 0) return &own;
        // One slot per master track and thread: the result stays valid until the next "Auto" lookup of the
        // same kind on this thread, and the audio thread never shares a slot with the editor.
        thread_local Scale autoScales[2];
        Scale& slot = autoScales[which == 0 ? 0 : 1];
        slot = own;
        slot.SetFromChord(GetChord());
        return &slot;
    }
    if (supplier != nullptr) *supplier = nullptr;
    return &DefaultScale();
}

const BasicChord* SongFragment::GetChord(SongFragment** supplier) const
{
    for (const SongFragment* node = this; node != nullptr; node = node->parent)
        if (IsChordSet(node->chord))
        {
            if (supplier != nullptr) *supplier = const_cast<SongFragment*>(node);
            return &node->chord;
        }
    if (supplier != nullptr) *supplier = nullptr;
    return &DefaultChord();
}

float SongFragment::GetTempo(SongFragment** supplier) const
{
    for (const SongFragment* node = this; node != nullptr; node = node->parent)
    {
        if (node->tempo > 0.0f || node->tempo == -2.0f)
        {
            if (supplier != nullptr) *supplier = const_cast<SongFragment*>(node);
            return node->tempo > 0.0f ? node->tempo : external_time::Tempo();
        }
    }
    if (supplier != nullptr) *supplier = nullptr;
    return external_time::TempoOrDefault();
}

TimeSignature SongFragment::GetTimeSignature(SongFragment** supplier) const
{
    for (const SongFragment* node = this; node != nullptr; node = node->parent)
    {
        if (node->signature.IsValid())
        {
            if (supplier != nullptr) *supplier = const_cast<SongFragment*>(node);
            return node->signature;
        }
        if (node->signature.IsExternalMarker()) break;
    }
    if (supplier != nullptr) *supplier = nullptr;
    return external_time::DefaultSignature();
}

int32_t SongFragment::GetInheritedValue() const
{
    for (const SongFragment* node = this; node != nullptr; node = node->parent)
        if (node->chordNaming >= 0) return node->chordNaming;
    return -1;
}

PString& SongFragment::GetRuleSetName(PString& out, SongFragment** supplier) const
{
    const SongFragment* root = this;
    for (const SongFragment* node = this; node != nullptr; node = node->parent)
    {
        if (!node->ruleSetName.IsEmpty())
        {
            out = node->ruleSetName;
            if (supplier != nullptr) *supplier = const_cast<SongFragment*>(node);
            return out;
        }
        root = node;
    }
    out = PString();
    if (supplier != nullptr) *supplier = const_cast<SongFragment*>(root);
    return out;
}

// ---- the two master tracks

namespace
{
// The chord slots of from as new nodes of line: copies without child lists, unselected, owned by line.
void CopySlots(SongFragment* line, const SongFragment::List& from, SongFragment::List& to)
{
    for (const SongFragment* slot : from)
    {
        auto* copy = new SongFragment(*slot);
        copy->selected = false;
        copy->pendingFlag = false;
        copy->parent = line;
        to.AddItem(copy);
    }
}
} // namespace

void SongFragment::SwapWithSecondary(SongFragment* node)
{
    if (node == nullptr) node = this;
    SwapScales(node->scale, node->secondaryScale);
    std::swap(node->tempo, node->secondaryTempo);
    std::swap(node->signature, node->secondarySignature);
    if (node->level == 2)
    {
        if (node->children) std::swap(node->children, node->secondaryChildren);
        return;
    }
    if (node->children)
        for (SongFragment* child : *node->children)
            SwapWithSecondary(child);
}

void SongFragment::CopyToSecondary(SongFragment* node)
{
    if (node == nullptr) node = this;
    node->secondaryScale = node->scale;
    node->secondaryTempo = node->tempo;
    node->secondarySignature = node->signature;
    if (node->level == 2)
    {
        if (!node->secondaryChildren) node->secondaryChildren = std::make_unique<List>();
        node->Retire(*node->secondaryChildren);
        if (node->children) CopySlots(node, *node->children, *node->secondaryChildren);
        return;
    }
    if (node->children)
        for (SongFragment* child : *node->children)
            CopyToSecondary(child);
}

void SongFragment::CopyFromSecondary(SongFragment* node)
{
    if (node == nullptr)
    {
        node = this;
        // The other master track was never stored: store the active one instead.
        if (parent == nullptr && !IsScaleSet(secondaryScale))
        {
            CopyToSecondary(nullptr);
            return;
        }
    }
    node->scale = node->secondaryScale;
    node->tempo = node->secondaryTempo;
    node->signature = node->secondarySignature;
    if (node->level == 2)
    {
        if (!node->children) node->children = std::make_unique<List>();
        node->Retire(*node->children);
        if (node->secondaryChildren) CopySlots(node, *node->secondaryChildren, *node->children);
        return;
    }
    if (node->children)
        for (SongFragment* child : *node->children)
            CopyFromSecondary(child);
}
