#pragma once

#include "model/melody/NoteList.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace notelist_test
{

// A note with a source that tells it apart after sorting and cutting.
inline BasicNote Note(int32_t start, int32_t length, int32_t source = 0, int32_t note = 60)
{
    return BasicNote{.start = start, .length = length, .note = note, .velocity = 0.5f, .source = source};
}

inline BasicNote Rest(int32_t start, int32_t length, int32_t source = 0)
{
    return Note(start, length, source, kRestNote);
}

inline NoteList ListOf(int32_t length, std::initializer_list<BasicNote> notes)
{
    NoteList list(length);
    for (const BasicNote& note : notes)
        list.AddNote(note);
    return list;
}

// (start, length) of every note in array order.
using Spans = std::vector<std::pair<int32_t, int32_t>>;

inline Spans SpansOf(const NoteList& list)
{
    Spans spans;
    for (const BasicNote& note : list.notes)
        spans.emplace_back(note.start, note.length);
    return spans;
}

inline std::vector<int32_t> SourcesOf(const NoteList& list)
{
    std::vector<int32_t> sources;
    for (const BasicNote& note : list.notes)
        sources.push_back(note.source);
    return sources;
}

} // namespace notelist_test
