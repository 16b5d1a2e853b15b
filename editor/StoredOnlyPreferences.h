#pragma once

// The bound preferences that are kept in the settings file and read back by nothing but their own settings
// row: each keeps its value between runs for a later use or an older settings file. Every other bound
// preference has a reader in the program; tests/docs/bound_preferences_read.py holds both to that.
struct stored_only_preference
{
    const char* key;
    const char* reason;
};

inline constexpr const char* kSettingsGroupState = "a settings group's open state: only its heading shows it";
// A track's audio gain shows a plain factor; the level meters and the master and sound-font gains show
// decibels.
inline constexpr const char* kOneScaleEach =
    "kept for older settings files: each level and gain display has one scale, with none to switch to";
inline constexpr const char* kLocalPhraseOption =
    "a choice of the phrase editor's local generator that its model takes no input for";

inline constexpr stored_only_preference kStoredOnlyPreferences[] = {
    {"db_display", kOneScaleEach},
    {"misc_list_editing_state", kSettingsGroupState},
    {"misc_list_chords_state", kSettingsGroupState},
    {"misc_list_inspectors_state", kSettingsGroupState},
    {"misc_list_newcomposition_state", kSettingsGroupState},
    {"misc_list_newtrack_state", kSettingsGroupState},
    {"misc_list_midiexport_state", kSettingsGroupState},
    {"misc_list_midirecording_state", kSettingsGroupState},
    {"misc_list_vstplugins_state", kSettingsGroupState},
    {"misc_list_vstvst3au_state", kSettingsGroupState},
    {"misc_list_analysis_state", kSettingsGroupState},
    {"misc_list_history_state", kSettingsGroupState},
    {"misc_list_help_state", kSettingsGroupState},
    {"misc_list_experimental_state", kSettingsGroupState},
    {"misc_list_rhythm_editing_state", kSettingsGroupState},
    {"misc_list_ai_functions_state", kSettingsGroupState},
    {"misc_list_models_state", "a settings group's open state, of a group the settings window does not have"},
    {"ui_list_theme_state", kSettingsGroupState},
    {"ui_list_colors_state", kSettingsGroupState},
    {"ui_list_shapes_state", kSettingsGroupState},
    {"ui_list_font_state", kSettingsGroupState},
    {"ui_list_noteshading_state", kSettingsGroupState},
    {"ui_list_chordcoloring_state", kSettingsGroupState},
    {"keyboard_list_shortcuts_state", kSettingsGroupState},
    {"keyboard_list_trackheaders_state", kSettingsGroupState},
    {"keyboard_list_timeline_state", kSettingsGroupState},
    {"keyboard_list_mastertrack_state", kSettingsGroupState},
    {"keyboard_list_workspace_state", kSettingsGroupState},
    {"keyboard_list_phraseeditor_state", kSettingsGroupState},
    {"keyboard_list_melodyeditor_state", kSettingsGroupState},
    {"keyboard_list_chordselector_state", kSettingsGroupState},
    {"pe_ai_local_genre", kLocalPhraseOption},
    {"pe_ai_local_mood", kLocalPhraseOption},
    {"pe_ai_local_complexity", kLocalPhraseOption},
    {"pe_ai_phrase_note_kind", kLocalPhraseOption},
    {"pe_ai_local_explain_phrase", kLocalPhraseOption},
    {"pe_ai_additional_input", kLocalPhraseOption},
    {"pe_ai_phrase_type", kLocalPhraseOption},
};
