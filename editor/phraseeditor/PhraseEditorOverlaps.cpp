// Layers of notes that hide each other: the same pitch at the same time in several shown instances (or, in
// the note editor, inside the edited phrase).
#include "editor/phraseeditor/OverlapGroups.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"

#include <algorithm>

using namespace editing_flags;

namespace
{
// Count and layer share one byte of editor_marks, four bits each, so neither may exceed 15.
constexpr int kMaxLayerField = 15;

// Ends are exclusive: notes at 0-480 and 480-960 give 480 < 480 and don't overlap. A note of
// length zero intersects nothing.
bool IntervalsIntersect(int64_t aStart, int64_t aEnd, int64_t bStart, int64_t bEnd)
{
    return std::max(aStart, bStart) < std::min(aEnd, bEnd);
}

void Mix(uint64_t& hash, uint64_t value)
{
    // FNV-1a over the value's eight bytes.
    for (int i = 0; i < 8; ++i)
    {
        hash ^= (value >> (i * 8)) & 0xFF;
        hash *= 0x100000001B3ull;
    }
}
} // namespace

// Picks which of the two marks in a note, and which layoutDirty and overlapSource entry, this
// element works with, so a sub-row view leaves the other set's layers alone.
int PhraseEditorElement2::OverlapLayerSet() const
{
    return (flags & EF_ALT_SUBROW) != 0 ? 1 : 0;
}

// In note editing the element's own instances count; otherwise it is the phrases of the shown
// tracks, whether or not they are in view. The order matters: groups are built along it, and it
// decides which phrase gets layer 0.
std::vector<PhraseInstance*> PhraseEditorElement2::OverlapInstances() const
{
    std::vector<PhraseInstance*> shown;
    if (mode == EM_EDIT_NOTES)
    {
        for (int i = 0; i < instances.CountItems(); ++i)
            if (instances.ItemAt(i) != nullptr) shown.push_back(instances.ItemAt(i));
        return shown;
    }
    for (int t = 0; t < tracks.CountItems(); ++t)
    {
        const Track* track = tracks.ItemAt(t);
        if (track == nullptr) continue;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
            if (track->phrases.ItemAt(i) != nullptr) shown.push_back(track->phrases.ItemAt(i));
    }
    return shown;
}

// Hashes what the layers depend on: the phrases and their lists by address, their place and
// length, and each note's start, length, pitch and deleted mark. A change of selection or level
// leaves the hash alone and causes no new layout.
uint64_t PhraseEditorElement2::OverlapSourceOf(const std::vector<PhraseInstance*>& shown) const
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (PhraseInstance* instance : shown)
    {
        PhraseNoteList* list = GetNoteList(instance);
        Mix(hash, reinterpret_cast<uintptr_t>(instance));
        Mix(hash, reinterpret_cast<uintptr_t>(list));
        Mix(hash, static_cast<uint64_t>(instance->start));
        Mix(hash, static_cast<uint64_t>(instance->GetLength()));
        if (list == nullptr) continue;
        for (const PhraseNoteEvent& note : list->events)
        {
            // The casts to 32 bits keep a negative value from spreading its sign over the other
            // half. Start 1 and length 2 pack to 0x100000002.
            Mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(note.start)) << 32 |
                          static_cast<uint32_t>(note.length));
            // The lowest bit carries the deleted mark: pitch 60 gives 120 while the note is live
            // and 121 once it is deleted.
            Mix(hash, static_cast<uint64_t>(static_cast<uint16_t>(note.note_rendered)) << 1 |
                          (note.IsDeleted() ? 1u : 0u));
        }
    }
    return hash;
}

// Leaves each note's editor_marks ready for DrawPhraseNotes. It runs in three steps: clear the
// marks, collect groups of overlapping notes, number the layers inside each group.
void PhraseEditorElement2::ComputeOverlapLayers()
{
    const int set = OverlapLayerSet();
    if (overlapStyle == 0) return;
    const std::vector<PhraseInstance*> shown = OverlapInstances();
    // The song changes a lane's phrases without telling the lane (a paste, a regeneration over new chords):
    // the layers follow what they are worked out from, not only the dirty mark.
    const uint64_t source = OverlapSourceOf(shown);
    if (layoutDirty[set] == 0 && source == overlapSource[set]) return;
    // Cleared first because AssignOverlapLayers writes marks for grouped notes alone; a note that
    // no longer overlaps would keep its old layer.
    for (PhraseInstance* instance : shown)
        if (PhraseNoteList* list = GetNoteList(instance); list != nullptr)
            for (PhraseNoteEvent& note : list->events)
                note.editor_marks[set] = 0;
    OverlapGroupList groups;
    for (PhraseInstance* instance : shown)
        CollectOverlapGroups(groups, instance);
    AssignOverlapLayers(groups);
    layoutDirty[set] = 0;
    overlapSource[set] = source;
}

// Compares each live note with those of the partner phrases and puts notes of equal pitch and
// overlapping time in one group. Groups are transitive: if A overlaps B and B overlaps C, the
// three share a group even when A and C never meet.
void PhraseEditorElement2::CollectOverlapGroups(OverlapGroupList& groups, PhraseInstance* instance)
{
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr) return;

    std::vector<PhraseInstance*> partners;
    if (mode == EM_EDIT_NOTES)
    {
        // In note editing the partner is the first phrase, which may be this very instance, so its
        // notes are compared with one another.
        PhraseInstance* first = instances.ItemAt(0);
        if (first == nullptr && tracks.ItemAt(0) != nullptr) first = tracks.ItemAt(0)->phrases.ItemAt(0);
        if (first != nullptr) partners.push_back(first);
    }
    else
    {
        const int64_t start = instance->start;
        const int64_t end = start + instance->GetLength();
        for (int t = 0; t < tracks.CountItems(); ++t)
        {
            const Track* track = tracks.ItemAt(t);
            if (track == nullptr) continue;
            for (int i = 0; i < track->phrases.CountItems(); ++i)
            {
                PhraseInstance* other = track->phrases.ItemAt(i);
                if (other == nullptr) continue;
                if (other->start >= end) break; // the track's phrases are in start order
                // The phrase itself is left out here, so outside note editing two overlapping
                // notes of one phrase don't form a group by themselves.
                if (other != instance && start < int64_t{other->start} + other->GetLength())
                    partners.push_back(other);
            }
        }
    }

    for (PhraseNoteEvent& note : list->events)
    {
        if (note.IsDeleted() || note.note_rendered < 0) continue;
        const int64_t s = int64_t{instance->start} + note.start;
        const int64_t e = s + note.length;
        for (PhraseInstance* partner : partners)
        {
            PhraseNoteList* partnerList = GetNoteList(partner);
            if (partnerList == nullptr) continue;
            for (PhraseNoteEvent& other : partnerList->events)
            {
                // The partner's list can be the list being walked, so a note has to be kept from
                // pairing with itself.
                if (&other == &note || other.IsDeleted() || other.note_rendered != note.note_rendered)
                    continue;
                const int64_t os = int64_t{partner->start} + other.start;
                if (!IntervalsIntersect(s, e, os, os + other.length)) continue;
                const OverlapGroupList::Entry otherEntry{&other, partner, os};
                int group = groups.GroupOf(&note);
                if (group >= 0)
                {
                    const int otherGroup = groups.GroupOf(&other);
                    // Both notes may already sit in different groups. These are joined before the
                    // entry is added, so that a note doesn't end up in two groups.
                    if (otherGroup >= 0 && otherGroup != group) MergeOverlapGroups(otherGroup, group, groups);
                    groups.Add(group, otherEntry);
                    continue;
                }
                // The note has no group yet: it joins the other's, or both start a new one.
                group = groups.GroupOf(&other);
                if (group < 0) group = groups.NewGroup();
                groups.Add(group, OverlapGroupList::Entry{&note, instance, s});
                groups.Add(group, otherEntry);
            }
        }
    }
}

// The emptied group stays in the vector and is marked removed; erasing it would shift the indices
// by which the later groups are known.
void PhraseEditorElement2::MergeOverlapGroups(int oldGroup, int newGroup, OverlapGroupList& groups)
{
    if (oldGroup == newGroup) return;
    OverlapGroupList::Group& old = groups.groups[static_cast<size_t>(oldGroup)];
    const std::vector<OverlapGroupList::Entry> moving = std::move(old.entries);
    old.entries.clear();
    old.removed = true;
    for (const OverlapGroupList::Entry& entry : moving)
        groups.Add(newGroup, entry);
}

// Writes count and layer into one byte, count in the high half. The second of two layers becomes
// 0x21. From a count of 8 the int8_t turns negative, which is why DrawPhraseNotes casts it to
// uint8_t before splitting it.
void PhraseEditorElement2::AssignOverlapLayers(OverlapGroupList& groups)
{
    const int set = OverlapLayerSet();
    for (OverlapGroupList::Group& group : groups.groups)
    {
        if (group.removed || group.entries.size() < 2) continue;
        if (mode == EM_EDIT_NOTES)
        {
            const int count = std::min(static_cast<int>(group.entries.size()), kMaxLayerField);
            for (size_t k = 0; k < group.entries.size(); ++k)
            {
                // In note editing each entry has a layer of its own; entries from the sixteenth on
                // share layer 15.
                const int layer = std::min(static_cast<int>(k), kMaxLayerField);
                group.entries[k].note->editor_marks[set] = static_cast<int8_t>(count << 4 | layer);
            }
            continue;
        }
        // Here a layer belongs to a phrase, not a note. Entries from phrases P, Q, P get layers 0,
        // 1, 0 with a count of 2, so the notes of one phrase stay on one level within the group.
        std::vector<PhraseInstance*> order;
        for (const OverlapGroupList::Entry& entry : group.entries)
            if (std::find(order.begin(), order.end(), entry.instance) == order.end())
                order.push_back(entry.instance);
        const int count = std::min(static_cast<int>(order.size()), kMaxLayerField);
        for (const OverlapGroupList::Entry& entry : group.entries)
        {
            const auto at = std::find(order.begin(), order.end(), entry.instance) - order.begin();
            const int layer = std::min(static_cast<int>(at), kMaxLayerField);
            entry.note->editor_marks[set] = static_cast<int8_t>(count << 4 | layer);
        }
    }
}
