#pragma once

#include "framework/PString.h"

// The one-line description the file browser shows under a selected MIDI, WAV or AIFF file.

// "MIDI 120.00 BPM, 4/4, 3 tracks" for a file that imports (tempo and division above 0): the last tempo and
// time signature of the file and the track count of its header. False and an empty text otherwise.
bool MIDIInfoText(const char* path, PString& text);
// The description chosen by the file's extension (exact case): ".mid", ".MID", ".midi", ".MIDI", ".smf" and
// ".SMF" are imported as MIDI; one that does not import falls through to the audio descriptions
// (AudioFileInfoText), which look at their own extensions only. False and an empty text when nothing fits.
bool FileInfoText(const char* path, PString& text);
