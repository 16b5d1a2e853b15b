#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <string>

#include "framework/PRect.h"

class SongFragment;
class Track;
class TESKEditor;
class UIElementWindow;
class UITimelineInspector;

// The drags of a track, or of the composition's chords, out of the song view's headers as a Standard MIDI
// File. The file is written into a drag folder of its own when the drag starts and is offered only to other
// programs: our own windows take none of it (a drop of it back on its own header would replace the track's
// phrases by their rendered notes). A drag that never leaves our windows removes its file when it ends.
namespace midi_file_drag
{
// The exported span, [from, to) in ticks (from = to = 0: the whole composition), and the name of the part or
// line it is (empty for the other kinds of span).
struct drag_span
{
    int32_t from = 0;
    int32_t to = 0;
    PString name;
};

// The span the "drag_midi_time" setting asks for: 0 the whole composition; 1 the timeline's range when the
// inspector (may be null) has one that starts before it ends; 2 the part or line shown (view, may be null,
// of level 1 or 2). Anything else is the whole composition.
drag_span SpanFor(int32_t setting, const UITimelineInspector* timeline, SongFragment* view);
// The bubble of a drag: what ("Dragging track as MIDI") and the span's words in parentheses. A span that is
// the whole composition (songLength its length in ticks) reads "(from start to end)" whatever the setting.
std::string BubbleText(const char* what, int32_t setting, const drag_span& span, int32_t songLength);
// A track's display name as a file name: control characters and " * / : < > ? \ ` | become "_".
std::string TrackFileName(const char* displayName);
// The bubble of a drag of the composition: "Dragging composition as MIDI (from start to end)" for the whole
// composition, else "Dragging timeline selection as MIDI" (setting 1) or "Dragging '<name>' as MIDI" (2).
std::string CompositionBubbleText(int32_t setting, const drag_span& span, int32_t songLength);
// The file name (without ".mid") of a drag of the track's selected phrases: the first one's name made safe as
// TrackFileName does, without a ".mid" of its own; "phrase" when nothing is left, "Velquor-Phrases" without a
// selected phrase.
std::string PhrasesFileName(const Track* track);
} // namespace midi_file_drag

// The song editor panel's MIDI drag of the composition: the tracks "drag_midi_what" chooses (all, the unmuted
// ones, or the first selected track) over the span "drag_midi_time" chooses, written as "Velquor-" + the
// song's name + ".mid" into a drag folder and dragged out to other programs. element: where the bubbles point
// (window units); activeView: the part or line the page shows (may be null). Window thread only.
void DragCompositionAsMIDI(TESKEditor& editor, UIElementWindow* window, PRect element,
                           SongFragment* activeView);
