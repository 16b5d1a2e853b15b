/*
 * Holds one constant table that ties the text key of each integer preference to the member of
 * EditorOptionValues it fills, with a default and limits. One function hands out the whole table
 * for a pass over all the keys, the other picks a single row by its key. Both give access to the
 * same static rows, so a row added to the table shows up in both. Nothing here touches a settings
 * file or an EditorOptionValues object: a caller applies a row's member pointer to its own object,
 * as in values.*option.field.
 */
#include "editor/EditorOptionKeys.h"

#include <cstring>

namespace
{
using V = EditorOptionValues;
// The int32_t ceiling, for a row that needs a lower limit but no real upper one: the update
// interval may be anything from 0 up.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// Ticks of a snap or grid: none below 0, and nothing coarser than a long bar.
constexpr int32_t kMaxGrid = 1 << 16;

// Columns are positional: key, member, default, minimum, maximum. A row that stops after the
// default takes the full int32_t range from IntOptionKey, so its limits hold nothing back and code
// using that field can't count on a small range. With limits, as in noteheight2 (32, 4, 512), a
// stored 2 becomes 4 and a stored 1000 becomes 512, while a missing key gives 32. The key texts
// are what gets matched, so renaming one leaves a value stored under the old name unfound. Moving
// a row changes the load order.
constexpr IntOptionKey kIntOptionKeys[] = {
    {"transpose_mode", &V::transposeMode, 2},
    {"move_mode", &V::moveMode, 0},
    {"snap", &V::snap, 256, 0, kMaxGrid},
    {"grid", &V::grid, 256, 0, kMaxGrid},
    {"mrsnap", &V::recasterSnap, 64, 0, kMaxGrid},
    {"mrgrid", &V::recasterGrid, 0, 0, kMaxGrid},
    {"start_timecode", &V::startTimecode, 0},
    {"pesnap", &V::phraseEditorSnap, 64, 0, kMaxGrid},
    {"pegrid", &V::phraseEditorGrid, 64, 0, kMaxGrid},
    {"pebeatwidthoption", &V::phraseEditorBeatWidth, 2},
    {"pe_chord_color_option", &V::phraseEditorChordColor, 2},
    {"pe_chord_show_all_notes_option", &V::phraseEditorChordShowAllNotes, 0},
    {"pe_chord_sort_option", &V::phraseEditorChordSort, 0},
    {"pe_chord_count_option", &V::phraseEditorChordCount, 2},
    {"pe_show_parameters", &V::phraseEditorShowParameters, 1},
    {"pe_play_chords", &V::phraseEditorPlayChords, 0},
    {"pe_play_n_times_option", &V::phraseEditorPlayNTimes, 0},
    {"pe_auto_extend_phrase", &V::phraseEditorAutoExtend, 1},
    {"pe_color_notes", &V::phraseEditorColorNotes, 1},
    {"pe_show_all_keyboard_notes", &V::phraseEditorShowAllKeyboardNotes, 0},
    {"pe_shade_chord_notes", &V::phraseEditorShadeChordNotes, 1},
    {"pe_shade_scale_notes", &V::phraseEditorShadeScaleNotes, 1},
    {"pe_algo", &V::phraseEditorAlgorithm, 3},
    {"new_chord_naming_convention", &V::chordNamingConvention, 3},
    {"au_cr_MIDI", &V::auCrMIDI, 1},
    {"sf2_reverb", &V::sf2Reverb, 1, 0, 1},
    {"sf2_chorus", &V::sf2Chorus, 1, 0, 1},
    {"varia_apply_at_least_one", &V::variationApplyAtLeastOne, 1},
    {"varia_allow_multiple", &V::variationAllowMultiple, 1},
    {"deselect_other_phrases", &V::deselectOtherPhrases, 1},
    {"chord_notation", &V::chordNotation, 0},
    {"traditional_notation", &V::traditionalNotation, 0},
    {"sf2usevqpiano", &V::sf2UseVQPiano, 1, 0, 1},
    {"enable_help", &V::enableHelp, 1},
    {"num_recent", &V::recentCount, 10, 0, 100},
    {"open_last", &V::openLast, 1},
    {"auto_save", &V::autoSave, 1},
    {"histvsti", &V::historyPluginStates, 0},
    {"noteheight2", &V::noteHeight, 32, 4, 512},
    {"midiaddtodb", &V::midiAddToLibrary, 1},
    {"midireplace", &V::midiReplace, 0},
    {"PRPinst", &V::previewInstrumentIndex, -1},
    {"CPcolor", &V::chordListColor, 2},
    {"CPsort", &V::chordListSort, 0},
    {"CPshowall", &V::chordListShowAll, 1},
    {"CPnumchd", &V::chordListCount, 2, 1, 64},
    {"CPshowhdr", &V::chordListShowHeader, 1},
    {"MRECConvert2Par", &V::recordConvertToParts, 0},
    {"MRECAlgo", &V::recordAlgorithm, 3},
    {"MRECreplmtc", &V::recordReplaceMatching, 0},
    {"MRECReplaceChords", &V::recordReplaceChords, 0},
    {"MRECPPAdjustOffset", &V::recordAdjustOffset, 0},
    {"MRECPPConvBPM", &V::recordConvertBPM, 0},
    {"MRECJoinChords", &V::recordJoinChords, 0},
    {"MRECAddQ", &V::recordAddQuantization, 0},
    // -1: never treat the lowest note as the bass.
    {"ALowestBass", &V::lowestBass, 48, -1, 127},
    {"autohide", &V::autoHide, 0},
    {"notepreview", &V::notePreview, 255},
    {"phrasepreview", &V::phrasePreview, 255},
    {"enablepreview", &V::enablePreview, 0},
    {"MRECrecCC", &V::recordControllers, 1},
    {"snapcursor", &V::snapCursor, 1},
    {"clickmove", &V::clickMoves, 1},
    {"overlap", &V::overlap, 2},
    {"trkhdr_theme", &V::trackHeaderTheme, 3},
    {"trkhdr_theme_reset_62", &V::trackHeaderThemeReset62, 0},
    {"userelchd", &V::universalChords, 0},
    {"disablescrl", &V::disableScrolling, 0},
    {"mupal", &V::relativePlacement, 0},
    {"updlastchk", &V::lastUpdateCheck, 0},
    {"updchkint", &V::updateCheckInterval, 604800, 0, kMax},
    {"resetxpose", &V::resetTranspose, 1},
    {"sendallnoff", &V::sendAllNotesOff, 0},
    {"compstaterestored", &V::compositionStateRestored, 65535},
    {"pe_persist", &V::phraseEditorPersist, 0},
    {"pe_autoinc", &V::phraseEditorAutoIncrement, 0},
    {"helpdly", &V::helpDelayLevel, 2},
    {"genlenbar", &V::generatedBars, 1, 0, 1024},
    {"genlenbeat", &V::generatedBeats, 0, 0, 64},
    {"guitxpose", &V::guitarTranspose, 1},
    {"openvstiw", &V::openPluginWindow, 0},
    {"autoscal", &V::autoScale, 0},
    {"noteshp", &V::noteShape, 2},
    {"velo0dhue", &V::velocity0Hue, 0},
    {"velo127dhue", &V::velocity127Hue, 0},
    {"velo0sat", &V::velocity0Saturation, 128, 0, 255},
    {"velo64sat", &V::velocity64Saturation, 64, 0, 255},
    {"velo128sat", &V::velocity128Saturation, 255, 0, 255},
    {"velo0bri", &V::velocity0Brightness, 90, 0, 255},
    {"velo64bri", &V::velocity64Brightness, 200, 0, 255},
    {"velo128bri", &V::velocity128Brightness, 230, 0, 255},
    {"send_mmc", &V::sendMMC, 0},
    {"recv_mmc", &V::receiveMMC, 0},
    {"rec_midistart", &V::receiveMIDIStart, 0},
    {"rec_midispp", &V::receiveMIDISPP, 0},
    {"send_midistart", &V::sendMIDIStart, 0},
    {"send_midi_spp", &V::sendMIDISPP, 0},
    {"send_midiclk", &V::sendMIDIClock, 0},
    {"new_deflen", &V::newDefaultLength, 4, 1, 999},
    {"new_deftmp", &V::newDefaultTempo, 120, 1, 999},
    {"new_defnochd", &V::newNoChords, 0},
    {"new_deftrk", &V::newTrackHeight, 300, 16, 4096},
    {"new_defnewtrk", &V::newCreatedTrackHeight, 200, 16, 4096},
    {"xprtchordsasmarker", &V::exportChordsAsMarkers, 0},
    {"importmarkersaschd", &V::importMarkersAsChords, 1},
};
} // namespace

// The span is a view of the static table, not a copy: it stays valid for the whole run and its
// rows are read-only.
std::span<const IntOptionKey> IntOptionKeys()
{
    // The array converts to a span that takes its length from the array type, so no count needs
    // updating when rows change.
    return kIntOptionKeys;
}

// A linear search by exact, case-sensitive text: "snap" finds its own row, not "mrsnap" or
// "snapcursor". The key must be a non-null, terminated string, since strcmp reads it directly. The
// result points into the static table, so the caller must not free it.
const IntOptionKey* FindIntOptionKey(const char* key)
{
    // Iterating by reference matters: the address returned must be that of the table's row, not of
    // a loop copy that ends with the iteration. If two rows shared a key, the earlier one would
    // win.
    for (const IntOptionKey& option : kIntOptionKeys)
        if (std::strcmp(option.key, key) == 0) return &option;
    return nullptr;
}
