#pragma once

#include "framework/TArray.h"
#include "framework/TObjectList.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <cstdint>

class PhraseNoteList;

// One note group: the events of a phrase that start (nearly) together, with the time the group lasts. The
// recaster and the feel transforms move groups and rebuild the list from them.
struct PhraseNoteGroup
{
    int32_t is_rest = 0; // the builders below never make rests; the feel transforms do
    int32_t start = 0;
    int32_t length = 0;
    int32_t first_start = 0;
    int32_t last_start = 0;
    int32_t end = 0;
    int32_t prev_length = 0; // the previous group's length as first computed
    bool has_frozen = false;
    bool is_first = false;
    bool is_last = false;
    bool prev_has_frozen = false;
    float velocity = 0.0f; // mean level / 127
    TArray<int> events;    // ascending
    TArray<PhraseNoteEvent> own_events;
};

// The groups of list (sorted first), each taking the events within tolerance ticks of its first start.
// startToStart: each group lasts to the next group's start. Otherwise a group lasts to the end of its notes
// and the silences between groups are appended to rests, except that a silence shorter than 16 ticks is
// given to the group before it; a silence before the first group is a rest too. Neither output is emptied.
void GetNoteGroups(PhraseNoteList& list, TArray<PhraseNoteGroup>& groups, TArray<int>& rests,
                   bool startToStart);
