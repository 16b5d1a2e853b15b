#pragma once

class UIString;

// The file browser's label under a selected file: its one-line description (FileInfoText) in the list text
// colour at reduced opacity. A new label owned by the caller, or null when the path is no readable MIDI,
// WAV or AIFF file.
UIString* FileInfoElement(const char* path);
