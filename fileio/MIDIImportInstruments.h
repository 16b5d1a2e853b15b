#pragma once

#include "framework/PString.h"

#include <cstdint>

class Instrument;

// The instrument choices of an import ("use_instrument"), as the panel offers them.
namespace import_instrument
{
inline constexpr int32_t kPiano = 0;          // "VQPiano.sf2"
inline constexpr int32_t kNoPatchChange = 1;  // "General MIDI: No patch change"
inline constexpr int32_t kGeneralMIDI = 2;    // "General MIDI Program"
inline constexpr int32_t kSoundFontGroup = 3; // "Use GM SoundFont:"
} // namespace import_instrument

// What decides the instrument of an imported track.
struct ImportInstrumentRules
{
    int32_t useInstrument = import_instrument::kSoundFontGroup;
    // The instrument group (file) chosen in the panel's soundfont menu; empty when there is none, and then
    // kSoundFontGroup behaves as kGeneralMIDI.
    PString soundFontGroup;
    // The standalone plays its own instruments where the plug-in sends MIDI to its host.
    bool standalone = false;
    // The fixed rules of a dropped file in place of the panel's.
    bool dropped = false;
};

// The preset of the program's instrument database for an imported track of a General MIDI program (0 … 127,
// or -1 for none); null only when there is no database. The track copies it.
const Instrument* ChooseImportInstrument(const ImportInstrumentRules& rules, int32_t program,
                                         bool percussion);
