#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class PhraseInstance;
class PhraseNoteEvent;

// Notes of different phrase instances (or of one phrase, in the note editor) that sound the same pitch at
// the same time, gathered so that each can be given a layer of its row. Built and dropped by one layer
// computation.
struct OverlapGroupList
{
    // A group holds at most this many notes; further overlapping notes are left out of it.
    static constexpr int kMaxNotes = 31;

    struct Entry
    {
        PhraseNoteEvent* note = nullptr;
        PhraseInstance* instance = nullptr;
        int64_t start = 0; // absolute tick
    };
    struct Group
    {
        std::vector<Entry> entries;
        bool removed = false;
    };

    std::vector<Group> groups;
    // The group each linked note is in, by index into groups.
    std::unordered_map<const PhraseNoteEvent*, int> groupOf;

    int GroupOf(const PhraseNoteEvent* note) const
    {
        auto found = groupOf.find(note);
        return found == groupOf.end() ? -1 : found->second;
    }
    int NewGroup()
    {
        groups.emplace_back();
        return static_cast<int>(groups.size()) - 1;
    }
    // Adds the note unless the group holds it already or is full; links it to the group either way.
    void Add(int group, const Entry& entry)
    {
        Group& target = groups[static_cast<size_t>(group)];
        groupOf[entry.note] = group;
        for (const Entry& present : target.entries)
            if (present.note == entry.note) return;
        if (static_cast<int>(target.entries.size()) < kMaxNotes) target.entries.push_back(entry);
    }
};
