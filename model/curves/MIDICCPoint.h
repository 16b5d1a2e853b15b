#pragma once

#include <cstdint>

class PhraseInstance;
class SongFragment;
class PhraseNoteEvent;
class PhraseNoteList;

// One point of a controller curve. A plain record: copying it copies the note bindings and the phrase
// reference as borrowed pointers.
struct MIDICCPoint
{
    static constexpr uint8_t kSelected = 0x04;
    // A second editor mark, cleared together with the selection.
    static constexpr uint8_t kMarked = 0x08;

    int32_t tick = 0;     // relative to the curve's owner
    float value = 0.0f;   // 0.0-1.0
    float tension = 1.0f; // curvature of the segment that starts here; 1.0 is straight
    uint8_t shape = 0;    // MIDICCShape of the segment that starts here
    uint8_t flags = 0;
    int32_t savedTick = 0; // where a drag started
    float savedValue = 0.0f;
    // A velocity point stands for one note, or for every note of a list whose start plus noteTickOffset is
    // the point's tick. Neither is owned.
    PhraseNoteList* noteList = nullptr;
    PhraseNoteEvent* note = nullptr;
    int32_t noteTickOffset = 0;
    // A point of a generator's envelope may stand for a phrase of the generator's track (a morpher's source
    // and target). Not owned and not stored: the track sets it whenever it checks its phrase list, and a
    // reader follows it only while the track still holds that phrase.
    const PhraseInstance* phrase = nullptr;
    // The line an envelope point was anchored to before a structure edit, and its offset from the line's
    // start; the song sets both and clears the line again once the point has followed it. Not owned, not
    // stored.
    const SongFragment* line = nullptr;
    int32_t lineOffset = 0;

    bool IsSelected() const { return (flags & kSelected) != 0; }
};
