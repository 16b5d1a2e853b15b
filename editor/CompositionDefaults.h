#pragma once

#include "framework/PPoint.h"
#include "framework/PString.h"

#include <cstdint>

// The editor settings that shape a new composition, new tracks, the history and the file commands. The
// preference store binds them by key; the defaults are the ones a fresh installation has.
struct CompositionDefaults
{
    int32_t newDefaultLength = 4;           // "new_deflen": chord slots (bars) of the first line
    int32_t newDefaultSignature = 0x40004;  // "new_defsig": numerator in bits 16-23, denominator below
    int32_t newDefaultNoChords = 0;         // "new_defnochd": above 0 every slot holds the tonic
    int32_t useRelativeChords = 0;          // "userelchd"
    int32_t newTrackHeight = 200;           // "new_defnewtrk", times the window's UI scale
    PString lastComposer = "Composer Name"; // "last_comp"
    int32_t openDefaultComposition = 0;     // "open_default_vqcomp"
    int32_t historyUseMemory = 1;           // "history_use_memory"
    int32_t historyWithPluginStates = 0;    // "histvsti"
    int32_t resetPhraseEditorForNew = 0;    // "reset_phrase_editor_for_new"
    int32_t addMidiVolume = 0;              // "add_midi_volume_to_new_tracks"
    int32_t addMidiPan = 0;                 // "add_midi_pan_to_new_tracks"
    int32_t addTranspose = 0;               // "add_transpose_to_new_tracks"
    int32_t addExpressionSlider = 1;        // "add_expression_slider_to_new_tracks"
    int32_t dawTrackSize = 3;               // "daw_reset_tracks_to_size"
    int32_t dawSetTrackColours = 1;         // "daw_set_track_colors"

    // A stored "new_defsig" is taken only when both halves are 0, or the numerator is below 17 and the
    // denominator is 1, 2, 4, 8 or 16; otherwise the previous value stays. Whether it was taken.
    bool SetNewDefaultSignature(int32_t packed)
    {
        const int32_t numerator = (packed >> 16) & 0xFF;
        const int32_t denominator = packed & 0xFF;
        const bool bothZero = numerator == 0 && denominator == 0;
        const bool valid = numerator < 17 && denominator <= 16 && ((0x10116 >> denominator) & 1) != 0;
        if (!bothZero && !valid) return false;
        newDefaultSignature = packed;
        return true;
    }
};

// The virtual keyboard's settings that travel with a composition.
struct EditorKeyboardState
{
    bool open = false;       // "kb_open"
    bool midiIn = false;     // "kb_midiin" (enable_midi_in_for_keyboard)
    int32_t sourceTrack = 0; // "kb_srctrk" (source_track_id)
    int16_t minNote = 36;    // "kb_minnote" (virtual_keyboard_minnote)
    int16_t maxNote = 96;    // "kb_maxnote" (virtual_keyboard_maxnote)
    float size = 1.0f;       // "kb_size" (virtual_keyboard_size)
    PPoint position{0, 0};   // "kb_pos" (virtual_keyboard_position)
    bool chordMode = false;  // "kb_toggle" (virtual_keyboard_chord_mode)
};
