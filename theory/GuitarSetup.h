#pragma once

#include "theory/GuitarFingering.h"
#include "theory/GuitarTuning.h"

#include <cstdint>

class PBuffer;

// A tuning and the limits of the chord search; a new one holds the defaults of the global setup.
struct guitar_setup
{
    guitar_tuning tuning;
    int8_t fromFret = 0;
    int8_t toFret = 24;
    int8_t maxSpread = 3;
    int8_t maxFingers = 4;
    guitar_fingering_sorting sorting = guitar_sort_by_position;
    int8_t minNotes = 3;
    int8_t minInterval = 2;
    bool updateAllChords = true; // "Update fingerings in all chords"

    // Setups are the same when they search alike: the string count, the notes of the strings in use and
    // every search limit agree. The tuning's name, the capo and updateAllChords are not compared.
    bool operator==(const guitar_setup& other) const;
    bool operator!=(const guitar_setup& other) const { return !(*this == other); }
};

// The setup of the composition's chords, program-wide and living until exit.
guitar_setup& GetGlobalGuitarSetup();

// The "GUIT" chunk: appended at the end of out. It holds neither the tuning's name nor the sorting.
void FlattenGuitarSetup(const guitar_setup& setup, PBuffer* out);
// Reads a "GUIT" chunk at in's read position. 0, or -1 (setup unchanged) for a wrong tag, a version other
// than 1 or data that ends before the version. Missing fields read as 0; a string count above 12 is clipped
// to 12 and the notes beyond are skipped. The tuning's name and the sorting keep their values.
int UnflattenGuitarSetup(guitar_setup& setup, PBuffer* in);

inline constexpr uint32_t kGuitarSetupChunkTag = 0x47554954; // 'GUIT'
