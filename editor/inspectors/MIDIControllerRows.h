#pragma once

#include <cstdint>
#include <functional>

class AudioRenderer;
class MIDICCCurve;
class TESKEditor;
class Track;
class UIList;

// What the controller rows report once they have written a curve. An empty function is not called.
struct controller_row_callbacks
{
    // The slider moved; final on the release (the one undo step).
    std::function<void(Track*, MIDICCCurve*, bool final)> valueChanged;
    std::function<void(Track*, MIDICCCurve*)> envelopeModeChanged;
    std::function<void(Track*, MIDICCCurve*)> showToggled;
    std::function<void(Track*, MIDICCCurve*)> muteToggled;
};

// Refills list with one row per curve of the track (a mute box with the controller's name, and under it the
// envelope and show buttons and the single value's slider); note-on velocity curves are not listed. The row
// of selected is selected and scrolled to. Every control keeps the track and its curve: the caller refills
// the list whenever curves are added or removed.
void AddMIDIControllersV4(TESKEditor* editor, UIList* list, Track* track, const MIDICCCurve* selected,
                          const controller_row_callbacks& callbacks);

// The slider's top for a controller: 16383 for 14-bit ones (pitch bend among them), else 127.
int32_t ControllerSliderMaximum(int controller);

// The value as the track's sound hears it now, through the editor's audio renderer: pitch bend, channel
// pressure or a control change (a 14-bit one as its coarse then its fine part) on the track's channel,
// routed as the track's notes are (a sound-font or SFZ slot, a MIDI device or the host). Nothing for a track
// played by a hosted plug-in instance, for a sound-font track outside the synthesiser's 64 slots, for other
// pseudo-controllers, or without a renderer.
void SendControllerLive(TESKEditor* editor, Track* track, int controller, int32_t value);
void SendControllerLive(AudioRenderer* renderer, Track* track, int controller, int32_t value);
