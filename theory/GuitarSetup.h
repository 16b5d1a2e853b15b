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

// The setup of the composition's chords, program-wide and living until exit. The reference is for the window
// thread; a song load and the background fingering jobs go through the guarded copy and replacement below.
guitar_setup& GetGlobalGuitarSetup();
// A copy of the global setup taken under its guard.
guitar_setup CopyGlobalGuitarSetup();
// Replaces the global setup under its guard, each field of the new setup that a search cannot use keeping the
// value it had (see SanitiseGuitarSetup).
void SetGlobalGuitarSetup(const guitar_setup& setup);

// Whether a search can run on the setup: 1 to 12 strings with notes 0 to 127, from fret at most to fret (both
// within 0 to 24), the capo below the to fret, spread 0 to 12, fingers 0 to 5, minimum notes 3 to 6 and
// minimum interval 0 to 12.
bool IsSearchableGuitarSetup(const guitar_setup& setup);
// The candidate with every field a search could not use replaced by the fallback's: the tuning as a whole
// (strings and notes), each limit, then from and to frets as a pair and the capo against the to fret.
guitar_setup SanitiseGuitarSetup(const guitar_setup& candidate, const guitar_setup& fallback);

// The "GUIT" chunk: appended at the end of out. It holds neither the tuning's name nor the sorting.
void FlattenGuitarSetup(const guitar_setup& setup, PBuffer* out);
// Reads a "GUIT" chunk at in's read position. 0, or -1 (setup unchanged) for a wrong tag, a version other
// than 1 or data that ends before the version. Missing fields read as 0; a string count above 12 is clipped
// to 12 and the notes beyond are skipped. The tuning's name and the sorting keep their values.
int UnflattenGuitarSetup(guitar_setup& setup, PBuffer* in);

inline constexpr uint32_t kGuitarSetupChunkTag = 0x47554954; // 'GUIT'
