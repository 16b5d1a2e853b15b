#pragma once

class Song;
class TESKEditor;

// Before a browser plays a preview song: every MIDI-kind track of it sends its bank and program to its
// output, so an outside synthesiser plays the preview with the preset's sound rather than whatever it had.
// Nothing without MIDI outputs (the plug-in sends its notes to the host, which owns the programs).
void SendPreviewProgramChanges(TESKEditor* editor, Song* song);
