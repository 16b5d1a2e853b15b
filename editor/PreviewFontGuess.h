#pragma once

#include <string>
#include <vector>

class SF2Roster;

// The SF2 fonts the preview slots will most likely play, guessed before the libraries that say so are read:
// the font each slot names where the roster lists one of that file name or the data folder's sound-font
// folder holds it, and the system's General MIDI font when a slot's own font is not there (a stand-in then
// plays the slot, which on a first start is one of that font's presets). A wrong guess costs only the load.
// slotFonts: the file name each slot's settings name (its group); soundFontFolder: the data folder's.
std::vector<std::string> GuessPreviewFonts(const SF2Roster& roster, const std::vector<std::string>& slotFonts,
                                           const std::string& soundFontFolder);
