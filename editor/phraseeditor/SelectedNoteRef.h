#pragma once

#include <cstdint>

class PhraseInstance;
class PhraseNoteList;

// One selected note collected for a drag: its phrase, the list the element edits in it and its index there,
// and what the drag started from (the absolute start for a move, the length for a resize; the pitch).
struct SelectedNoteRef
{
    PhraseInstance* phrase = nullptr;
    PhraseNoteList* events = nullptr;
    int32_t index = 0;
    int32_t saved = 0;
    int16_t savedPitch = 0;
};
