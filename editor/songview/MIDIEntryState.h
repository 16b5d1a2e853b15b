#pragma once

#include "editor/songview/MIDIEntryTimer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class Scale;
class SongFragment;
class UIElement;
class UIKeyboard;
class UIString;
class UIWindowBase;

// What the song view keeps of an open MIDI chord entry layer. The live input thread and the timer's thread
// change it and the slots it points at under the window lock; open is cleared (under that lock) when the
// layer closes, after which late input and due actions change nothing.
struct MIDIEntryState
{
    bool open = false;
    uint32_t session = 0;
    UIWindowBase* window = nullptr;
    UIString* label = nullptr;
    UIKeyboard* keyboard = nullptr;
    UIElement* scalesGroup = nullptr;
    UIString* scalesHeading = nullptr;
    SongFragment* target = nullptr;
    int32_t previousHeld = 0;
    bool refresh = false;
    bool chordSet = false;
    std::unique_ptr<MIDIEntryTimer> timer;
    // The scales the possible-scales group shows; its links point into them.
    std::vector<std::unique_ptr<Scale>> shownScales;
};
