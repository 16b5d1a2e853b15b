#pragma once

#include "model/phrase/PhraseNoteList.h"
#include "tests/support/NoteListFields.h"

#include <initializer_list>
#include <ostream>
#include <vector>

// Events as the transform tables write them: timing, the note description and the loudness. Fields left out
// keep the values of an absolute note that the constructor of the table rows gives.
namespace transform_test
{
struct N
{
    int start = 0;
    int length = 128;
    int index = 60; // note_index
    uint32_t flags = PhraseNoteEvent::kAbsoluteNote;
    int steps = 0;
    int semi = 0;
    int oct = 0;
    int level = -1;
    int rendered = 60;
    int startOffset = 0;

    bool operator==(const N&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const N& n)
{
    return out << "{start " << n.start << ", len " << n.length << ", idx " << n.index << ", flags 0x"
               << std::hex << n.flags << std::dec << ", steps " << n.steps << ", semi " << n.semi << ", oct "
               << n.oct << ", level " << n.level << ", rendered " << n.rendered << ", offset "
               << n.startOffset << "}";
}

// An absolute note with its rendered pitch.
inline N Abs(int start, int length, int pitch, int level = -1)
{
    return N{.start = start, .length = length, .index = pitch, .level = level, .rendered = pitch};
}

inline PhraseNoteEvent MakeEvent(const N& n)
{
    PhraseNoteEvent e;
    e.start = n.start;
    e.length = n.length;
    e.note_index = static_cast<int8_t>(n.index);
    e.flags = n.flags;
    e.steps = static_cast<int8_t>(n.steps);
    e.semi = static_cast<int8_t>(n.semi);
    e.oct = static_cast<int8_t>(n.oct);
    e.level = static_cast<int8_t>(n.level);
    e.note_rendered = static_cast<int16_t>(n.rendered);
    e.note_fixed = static_cast<int16_t>(n.rendered);
    e.start_offset = n.startOffset;
    return e;
}

inline PhraseNoteList MakeList(int length, std::initializer_list<N> notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const N& n : notes)
        list.AddEventCopy(MakeEvent(n));
    return list;
}

inline N Read(const PhraseNoteEvent& e)
{
    return N{e.start, e.length, e.note_index, e.flags,         e.steps,
             e.semi,  e.oct,    e.level,      e.note_rendered, e.start_offset};
}

inline std::vector<N> Notes(const PhraseNoteList& list)
{
    std::vector<N> out;
    for (const PhraseNoteEvent& e : list.events)
        out.push_back(Read(e));
    return out;
}

inline constexpr uint32_t kSel = PhraseNoteEvent::kSelected;
inline constexpr uint32_t kFrozen = PhraseNoteEvent::kFrozen;
inline constexpr uint32_t kAbsNote = PhraseNoteEvent::kAbsoluteNote;
} // namespace transform_test
