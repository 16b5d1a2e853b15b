#pragma once

class MIDIDeviceManager;
class Song;

// The Mackie Control lights of the first eight mixer tracks, sent on the MCU output when the song says they
// changed: mute (notes 16-23) and solo (8-15) after a mute or solo change, select (24-31) after a selection
// change; each note-on (velocity 127 lit, 0 dark) is followed by its note-off. Both change flags are cleared.
// The caller holds the song's lock; the meter thread calls it every tick while "send_midi_mcu" is on.
void SendMCUFeedback(Song& song, MIDIDeviceManager& devices);
