#pragma once

#include <cstdint>

// The behaviour bits a phrase editor element is created with. Every owner of the element (song-view lanes,
// the phrase editor page, the browsers, the thumbnails) differs from the others only by these bits and the
// editing mode, so their values are the element's contract with its owners.
using EditingFlags2 = uint64_t;

namespace editing_flags
{
constexpr EditingFlags2 EF_LEFT_INSET = 0x1;
constexpr EditingFlags2 EF_BEAT_GRID = 0x2;
constexpr EditingFlags2 EF_PHRASE_OUTLINES = 0x4;
constexpr EditingFlags2 EF_TRACK_COLOUR = 0x8;
constexpr EditingFlags2 EF_KEYBOARD_IN_PARENT = 0x10;
constexpr EditingFlags2 EF_OWNS_INSTANCES = 0x20;
constexpr EditingFlags2 EF_NO_SELECTION_HIGHLIGHT = 0x40;
constexpr EditingFlags2 EF_MARGIN = 0x80;
constexpr EditingFlags2 EF_HARMONY_ROWS_A = 0x100;
constexpr EditingFlags2 EF_HARMONY_ROWS_B = 0x200;
constexpr EditingFlags2 EF_EDIT_ALL_INSTANCES = 0x800;
constexpr EditingFlags2 EF_NOTE_HIT = 0x1000;
constexpr EditingFlags2 EF_CENTER_VERTICALLY = 0x4000;
constexpr EditingFlags2 EF_AUTO_ZOOM_WIDTH = 0x8000;
constexpr EditingFlags2 EF_AUTO_FIT_HEIGHT = 0x10000;
constexpr EditingFlags2 EF_KEYBOARD = 0x20000;
constexpr EditingFlags2 EF_GREY_GENERATED_NOTES = 0x40000;
constexpr EditingFlags2 EF_HIT_GENERATED_NOTES = 0x80000;
constexpr EditingFlags2 EF_COMPACT = 0x100000;
constexpr EditingFlags2 EF_FIRST_PAINT_PASS = 0x200000;
constexpr EditingFlags2 EF_NOTE_EDITING = 0x400000;
constexpr EditingFlags2 EF_TRACK_NAME_IN_HEADER = 0x800000;
constexpr EditingFlags2 EF_AUDIO_TRACK = 0x1000000;
constexpr EditingFlags2 EF_EDIT_SELECTED_INSTANCE = 0x2000000;
constexpr EditingFlags2 EF_ALT_SUBROW = 0x4000000;
constexpr EditingFlags2 EF_RHYTHM_VIEW = 0x8000000;
constexpr EditingFlags2 EF_KEYBOARD_CLICKS = 0x10000000;
constexpr EditingFlags2 EF_POSITION_MARKER = 0x20000000;
constexpr EditingFlags2 EF_RHYTHM_NO_EDIT = 0x40000000;
constexpr EditingFlags2 EF_COMPACT_KEEPS_LENGTHS = 0x80000000;
constexpr EditingFlags2 EF_DRUMS = 0x100000000;
constexpr EditingFlags2 EF_RHYTHM_DRAG_OUT = 0x200000000;
constexpr EditingFlags2 EF_DROP_STRIP = 0x400000000;
constexpr EditingFlags2 EF_NO_NOTE_RUBBER_BAND = 0x800000000;
constexpr EditingFlags2 EF_SHADE_WHITE_KEYS = 0x1000000000;
constexpr EditingFlags2 EF_OWN_PITCH_ALGORITHM = 0x2000000000;
constexpr EditingFlags2 EF_NO_MIDDLE_C = 0x4000000000;
constexpr EditingFlags2 EF_CLICKABLE_REGIONS = 0x8000000000;
constexpr EditingFlags2 EF_REGION_HIGHLIGHT = 0x10000000000;
constexpr EditingFlags2 EF_LINKED_TRACK_COLOUR = 0x20000000000;
constexpr EditingFlags2 EF_NO_FIT_TO_PHRASES = 0x40000000000;
constexpr EditingFlags2 EF_KEEP_EMPTY_PHRASES = 0x80000000000;
constexpr EditingFlags2 EF_NO_CHORD_STACK = 0x100000000000;
constexpr EditingFlags2 EF_NO_PHRASE_HEADERS = 0x200000000000;
constexpr EditingFlags2 EF_CLICK_MOVES_POSITION = 0x400000000000;
constexpr EditingFlags2 EF_CLICK_SETS_MARKER = 0x800000000000;
constexpr EditingFlags2 EF_NO_WHEEL = 0x1000000000000;
constexpr EditingFlags2 EF_NO_EDITED_BADGE = 0x2000000000000;
} // namespace editing_flags

// Which note list of each phrase instance the element shows and edits. Owners may pass any value: one
// outside this list simply selects no note list.
enum EditingMode2 : int32_t
{
    EM_DISPLAY = 1,
    EM_EDIT_NOTES = 2,
    EM_EDIT_RHYTHM = 3,
    EM_LANE_EDIT = 4,
    EM_EDIT_RHYTHM_LENGTH = 5,
    EM_PREVIEW = 6,
    EM_GLOBAL_ENVELOPE = 10,
    EM_TRACK_ENVELOPE = 11,
    EM_TAB_DISPLAY = 100,
    EM_TAB_EDIT = 101,
};
