#pragma once

#include "theory/GuitarFingering.h"
#include "theory/GuitarTuning.h"

#include <cstdint>
#include <vector>

// One event of a guitar track, sorted by time: the start or the release of a note.
struct guitar_decision_tree_node
{
    // The note event the node stands for; the caller's handle, never read here.
    void* note = nullptr;
    // A position the user fixed for the note (string and fret 0 or more).
    bool fixedPosition = false;
    int8_t fixedString = -1;
    int8_t fixedFret = -1;

    int16_t pitch = 0;
    uint8_t isRelease = 0;
    int32_t time = 0;
    std::vector<guitar_position> candidates;
    guitar_position chosen;
};

// The settings and the sounding strings of one assignment run.
struct guitar_tab_state
{
    guitar_tuning tuning;
    int8_t fromFret = 0;
    int8_t toFret = 24;
    int8_t maxSpread = 3;
    int8_t maxFingers = 4;
    int8_t maxFretJump = 24;
    int8_t windowNotes = 8;
    int8_t contextNotes = 2;
    int8_t keepNotes = 2;
    int8_t spare = 4;
    guitar_position strings[kGuitarMaxStrings];
    int8_t lastFret = -1;
    int8_t lastString = -1;
};

// The program's one state record; runs must not overlap.
guitar_tab_state& GetGuitarTabState();
// Fills the state for a run over a track with this setup: the five constants and free strings.
void ResetGuitarTabState(const guitar_tuning& tuning, int8_t fromFret, int8_t toFret, int8_t maxSpread,
                         int8_t maxFingers);

// A string and fret for every start node, chosen for the least hand movement with a look-ahead window.
// Returns 0, the octave-move flags (0x03, 0x05, 0x09, 0x11 combined) or -1 when some note cannot be placed.
guitar_error_t AssignGuitarPositions(std::vector<guitar_decision_tree_node>& nodes);
