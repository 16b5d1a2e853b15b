#pragma once

#include "framework/PRect.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>

class RenderedAudio;
class TESKEditor;
class UIElementWindow;
class UIWindowBase;

// The drags of rendered audio files out of the song view and the song editor panel. The window layer carries
// a '_DRP' drag of the file into our own windows, and once it leaves them to other programs' (the file as a
// text/uri-list, by XDND). Dropped into our windows, the file is removed and its record cleared, after the
// window has handled the drop it posted to itself; dropped on another program, file and record stay (that
// program may read the file late). Window thread (UI-kit thread) only.
namespace audio_file_drag
{
// A feedback bubble of the kind above the middle of element's top edge, hidden after 2 s; the window's id of
// its layer.
uint32_t ShowBubble(UIWindowBase& window, const PRect& element, const char* text, int32_t kind);
// The audio file's extension for an export format code.
const char* ExtensionFor(int32_t format);
// Starts the window's drag of the recorded file at path. When it has been dropped into our windows, the
// record find gives then (the track may be gone by that time) is cleared if it still holds path, and the file
// is removed.
void DragRecordedFile(UIElementWindow* window, const PString& path, std::function<RenderedAudio*()> find);
// Lets go of a recorded file once nobody can ask for it any more: afterMicros from now (its minute and a
// moment), on the window's looper, the record find gives then (the track or the song may be gone) is cleared
// when it still holds path and has gone stale, and the file goes with it unless another program was given
// it. A record that holds another file by then is left alone.
void ExpireRecordedFile(UIWindowBase& window, const PString& path, std::function<RenderedAudio*()> find,
                        int64_t afterMicros);
} // namespace audio_file_drag

// The song editor panel's audio drag of the whole composition (its Drag button with Ctrl): the file rendered
// within the last minute in the current format is dragged ("Dragging composition as audio"), otherwise the
// standalone renders "Velquor-" + the song's name in the drag folder. element: where the bubbles point
// (window units). In the plug-in, which renders no audio, a warning bubble says so.
void DragCompositionAsAudio(TESKEditor& editor, UIElementWindow* window, PRect element);
