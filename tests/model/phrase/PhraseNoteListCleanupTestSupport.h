#pragma once

#include "model/phrase/PhraseNoteList.h"

#include <initializer_list>
#include <ostream>
#include <vector>

namespace cleanup_test
{
// A note as the cleanup tables write it: start, length, sounding pitch, and a level that tells copies apart.
struct Note
{
    int start = 0;
    int length = 0;
    int pitch = 60;
    int level = -1;

    bool operator==(const Note&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Note& n)
{
    return out << "{" << n.start << ", " << n.length << ", " << n.pitch << ", " << n.level << "}";
}

// Absolute notes (note_index = note_rendered = pitch).
inline PhraseNoteList MakeList(int length, std::initializer_list<Note> notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const Note& n : notes)
        list.AddEventCopy(PhraseNoteEvent(n.start, n.length, n.pitch, n.level));
    return list;
}

inline std::vector<Note> Notes(const PhraseNoteList& list)
{
    std::vector<Note> out;
    for (const PhraseNoteEvent& e : list.events)
        out.push_back({e.start, e.length, e.note_rendered, e.level});
    return out;
}

// Eight eighth notes on middle C in one bar, levels 0..7 to tell them apart.
inline PhraseNoteList EighthsBar()
{
    return MakeList(1024, {{0, 128, 60, 0},
                           {128, 128, 60, 1},
                           {256, 128, 60, 2},
                           {384, 128, 60, 3},
                           {512, 128, 60, 4},
                           {640, 128, 60, 5},
                           {768, 128, 60, 6},
                           {896, 128, 60, 7}});
}
} // namespace cleanup_test
