#pragma once

#include "framework/Object.h"
#include "framework/PFontManager.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "generate/generators/GeneratorSettings.h"

#include <cstdint>

// The base URL the language-model client starts with: the OpenAI endpoint.
inline constexpr const char* kDefaultAIBaseURL = "https://api.openai.com/v1/";

// Settings names keep 31 characters, and "default_rhythm_length_variation_option32" and "…_order32" cut to
// the same one, so one of them always overwrote the other. The order keeps the cut name (the value older
// files hold is the order's, written last); the option gets a name of its own, the one the generators read.
inline constexpr const char* kRhythmVariationOptionKey = generator_settings::kDefaultRhythmVariations.key;

// The choices of "default_instrument_for_new_tracks": the preset a new instrument track starts with when the
// way it is made names none.
namespace new_track_instrument
{
inline constexpr int32_t kSoundFontPiano = 0;   // "Piano" of the piano sound font
inline constexpr int32_t kGeneralMIDIPiano = 1; // the piano of the General MIDI output (program 0)
inline constexpr int32_t kNoPatchChange = 2;    // the General MIDI output, sending no program change
inline constexpr int32_t kChordPreview = 3;     // what the chord preview plays
inline constexpr int32_t kGeneralUserGS = 4;    // "Stereo Grand" of the General MIDI sound font
} // namespace new_track_instrument

// The main editor's preferences that persist by name: each member is bound to the settings key of the same
// name (cut to 31 characters) and starts at its default, which is also what a load gives when the settings
// hold no entry of that name and type. Members are named after their keys so that the settings window, the
// commands and the panels can find them by the key the settings file shows.
//
// "ai_api_key" is the exception: it is a member here but never bound, since the key must not reach the
// settings file; the preference load and store move it through its own file.
// The chord note names that get a colour of their own, and their default colours (ARGB), in the order the
// "chord_note_colors_v5" setting keeps them.
inline constexpr int kChordNoteColorCount = 22;
inline constexpr const char* kChordNoteNames[kChordNoteColorCount] = {
    "1", "b2", "2",  "b3", "3",  "4",   "b5", "5",   "#5",  "6",  "b7",
    "7", "8",  "b9", "9",  "#9", "b11", "11", "#11", "b13", "13", "#13"};
inline constexpr uint32_t kDefaultChordNoteColors[kChordNoteColorCount] = {
    0xFF55CC79, 0xFFF9F100, 0xFFF9F100, 0xFF55CC79, 0xFF55CC79, 0xFFF9F100, 0xFF55CC79, 0xFF55CC79,
    0xFF55CC79, 0xFFFFC700, 0xFFFF9700, 0xFFFF9700, 0xFF55CC79, 0xFFEB4840, 0xFFEB4840, 0xFFEB4840,
    0xFFD8007E, 0xFFD8007E, 0xFFD8007E, 0xFFC900DB, 0xFFC900DB, 0xFFC900DB};

class EditorPreferences : public Object
{
public:
    EditorPreferences();

    // Folders and export.
    PString last_midi_export_directory;
    PString last_audio_export_directory;
    int8_t v5_2_reset_saving_vsti_states = 0;
    int32_t set_notes_to_nearest_scale_chord_notes = 0;
    PString compositions_directory;
    PString custom_tracktemplates_directory;
    PString pref_models_folder;

    // MIDI reset and control surface.
    int32_t send_midi_reset_all_controllers = 1;
    int32_t send_midi_reset_pan = 1;
    int32_t send_midi_reset_volume = 1;
    int8_t receive_midi_mcu = 0;
    PString mcu_input_midi_port;
    int8_t send_midi_mcu = 0;
    PString mcu_output_midi_port;

    // Windows and new tracks.
    int32_t open_browsers_in_separate_window = 0;
    int32_t open_inspectors_in_separate_window = 0;
    int32_t open_browsers_window_on_top = 0;
    int32_t open_inspector_windows_on_top = 0;
    int32_t default_instrument_for_new_tracks = 4;
    int32_t add_midi_volume_to_new_tracks = 0;
    int32_t add_midi_pan_to_new_tracks = 0;
    int32_t add_transpose_to_new_tracks = 0;
    int32_t add_expression_slider_to_new_tracks = 1;
    int32_t add_audio_level_and_peak_to_tracks = 1;
    int32_t font_scaling = 100;
    int32_t ask_to_apply_changes_to_phrase = 0;

    // Default track display.
    int32_t default_track_note_coloring = 139;
    int32_t default_track_is_phrase_name_displayed = 1;
    int32_t default_track_are_chord_notes_shown = 1;
    int32_t default_track_are_chord_notes_editable = 0;
    int32_t default_track_note_shading_option = 2;
    int32_t default_track_phrase_shading_option = 2;
    int32_t default_track_are_note_parameters_shown = 0;
    int32_t default_track_is_cpe_shown = 0;
    int32_t default_track_are_all_notes_names_shown = 0;

    // MIDI import, and chord buttons: their six options are stored only, the Chord Selector keeps its own.
    int8_t midi_import_scale_detection_kind = 1;
    int32_t midi_chord_buttons_color_scheme = 5;
    int32_t midi_chord_buttons_preview_option = 9;
    int32_t midi_allow_name_editing_for_doubleclick = 0;
    int32_t midi_must_select_next_button_for_midi_in = 0;
    int32_t midi_must_add_new_button_at_the_end = 0;
    int32_t midi_midi_in_is_enabled = 0;
    int32_t use_utf8_for_sharp_flat = 1;

    // Editing and fonts.
    int32_t disable_auto_layout_during_phrase_dragging = 1;
    int32_t app_highlight_c_note = 1;
    int32_t allow_copy_paste_between_applications = 0;
    int32_t auto_set_font_size = 1;
    int32_t font_size_delta = 0;
    PString fallback_font = kDefaultFallbackFontPath;

    // Host synchronisation and previews.
    int32_t vst_use_relative_sync_to_host = 0;
    int32_t vst_reset_playback_position_when_relative_sync = 0;
    int32_t preview_velocity = 100;
    int32_t chord_preview_from_c4 = 0;
    int32_t invert_piano_roll_scrolling_direction = 0;
    int8_t invert_scrolling_direction = 0;
    int32_t vst_editor_windows_always_on_top = 0;
    int32_t send_keystroke_to_velquor = 1;
    int32_t guitar_preview_velocity = 100;
    int8_t guitar_preview_phrase = 1;

    // Analysis, chords and history.
    int32_t midi_analysis_allowed_imprecision = 24;
    int32_t track_convert_phrases_for_drummap_change = 0;
    int32_t base_octave = -1;
    int32_t quick_suggestion_placement = 0;
    int32_t show_markov_melody = 0;
    int32_t cursor_jumps_to_playback_start_when_stopped = 0;
    int32_t start_playback_from_timeline_selection = 0;
    int32_t stop_playback_at_the_end_of_timeline_selection = 0;
    int32_t show_random_note_generator = 0;
    int32_t enable_tone_row = 0;
    int32_t enable_sync_with_host = 0;
    int32_t find_closest_match_for_chords = 0;
    int32_t midi_export_always_use_0_noteoff_velocity = 0;
    int32_t embed_program_change_in_exported_midi = 0;
    int32_t show_history_for_phrases = 0;
    int32_t past_history_states_to_store = 15;
    float master_track_maximum_font_size = 48.0f;
    int32_t newcomp_default_master_track_height = 48;
    int32_t chord_note_style = 1;
    int32_t chord_name_style = 32;
    int32_t chord_inversion_style = 35;
    int32_t allow_font_and_style_adjustments = 0;
    int32_t use_slash_note_for_voicings = 1;
    int32_t enable_lock_to_scale_for_all_phrases = 0;
    int32_t history_keep_last_N_entries = 50;
    int32_t chord_list_separator = 0;

    // Chord colours.
    int32_t tonality_major = static_cast<int32_t>(0xFFFF0000u);
    int32_t tonality_minor = static_cast<int32_t>(0xFF0070FFu);
    int32_t tonality_suspended = static_cast<int32_t>(0xFF00FF00u);
    int32_t tonality_diminished = static_cast<int32_t>(0xFFFFFF00u);
    int32_t tonality_augmented = static_cast<int32_t>(0xFF00FFFFu);
    int32_t tonality_saturation = 80;
    int32_t tonality_value = 255;
    int32_t tonality_value_decrease_for_unknown_triads = 40;
    int32_t harmony_harmonic = static_cast<int32_t>(0xFF5BEF71u);
    int32_t harmony_medium = static_cast<int32_t>(0xFFFFE800u);
    int32_t harmony_disharmonic = static_cast<int32_t>(0xFFFF0000u);
    int32_t distance_close = static_cast<int32_t>(0xFF5BEF71u);
    int32_t distance_farther = static_cast<int32_t>(0xFFFFE800u);
    int32_t distance_distant = static_cast<int32_t>(0xFFFF0000u);

    // Tracks and displays.
    int32_t rhythm_menu_setup_generator_for_note_count = 1;
    int32_t db_display = 3; // stored only: no display reads it
    int32_t voicing_track_note_shading = 0;
    int32_t voicing_track_show_all_note_names = 0;
    int32_t voicing_track_chord_preview = 3;
    int32_t voicing_track_explanation_displayed = 0;
    int32_t master_track_color_option = 5;
    int32_t master_track_chord_preview = 0;
    int8_t master_track_guitar_chord = 0;
    int32_t allow_displaying_two_note_chords = 0;
    int32_t seventh_chord_has_higher_priority = 0;
    int32_t chord_detection_options = 13;
    int32_t show_ff_rew_buttons = 1;
    int32_t show_metronome_button = 1;

    // Open or closed state of the settings window's groups, each 1.
    int32_t misc_list_editing_state = 1;
    int32_t misc_list_chords_state = 1;
    int32_t misc_list_inspectors_state = 1;
    int32_t misc_list_newcomposition_state = 1;
    int32_t misc_list_newtrack_state = 1;
    int32_t misc_list_midiexport_state = 1;
    int32_t misc_list_midirecording_state = 1;
    int32_t misc_list_vstplugins_state = 1;
    int32_t misc_list_vstvst3au_state = 1;
    int32_t misc_list_analysis_state = 1;
    int32_t misc_list_history_state = 1;
    int32_t misc_list_help_state = 1;
    int32_t misc_list_experimental_state = 1;
    int32_t misc_list_rhythm_editing_state = 1;
    int32_t misc_list_ai_functions_state = 1;
    int32_t misc_list_models_state = 1; // stored only: the settings have no Models group
    int32_t ui_list_theme_state = 1;
    int32_t ui_list_colors_state = 1;
    int32_t ui_list_shapes_state = 1;
    int32_t ui_list_font_state = 1;
    int32_t ui_list_noteshading_state = 1;
    int32_t ui_list_chordcoloring_state = 1;
    int32_t keyboard_list_shortcuts_state = 1;
    int32_t keyboard_list_trackheaders_state = 1;
    int32_t keyboard_list_timeline_state = 1;
    int32_t keyboard_list_mastertrack_state = 1;
    int32_t keyboard_list_workspace_state = 1;
    int32_t keyboard_list_phraseeditor_state = 1;
    int32_t keyboard_list_melodyeditor_state = 1;
    int32_t keyboard_list_chordselector_state = 1;

    // Song structure and time.
    int32_t action_when_opening_line = 1;
    int32_t action_when_restoring_line = 1;
    int32_t global_default_voicing_apply_on_chord = 1;
    int32_t song_start_timecode = 0;
    int32_t midi_smpte_format = 24;
    int8_t chord_operations_show_9_11_13 = 9;
    int8_t chord_operations_show_dim_aug = 1;
    int32_t history_use_memory = 1;
    PString last_edited_rule;
    // The scale the user picked for each rule set in the Chord Rules Editor (rule_editing::WithChosenScale);
    // a set's file holds none.
    PString rules_editor_set_scales;
    int32_t scrollbar_width_was_reset2 = 0;

    // Scrolling and icons.
    float max_scrolling_delta_y = 50.0f;
    float scrolling_delta_accelerate = 0.25f;
    float scrolling_delta_decelerate = 0.5f;
    float scrolling_delta_mousewheel = 4.0f;
    int32_t use_color_icons = 1;
    int32_t open_default_vqcomp = 0;
    int32_t reset_phrase_editor_for_new = 0;
    int32_t chord_palette_always_on_top = 0;
    int8_t default_paint_tool = 1;
    int32_t pe_is_midi_cc_editing_shown = 1;
    int32_t enable_mouse_wheel_on_track_sliders = 0;

    // Instrument menu filters.
    int8_t show_vst_plugins = 1;
    int8_t show_vst3_plugins = 1;
    int8_t show_sf2 = 1;
    int8_t show_sfz = 1;
    int8_t show_instrument_plugins = 1;
    int8_t show_effect_plugins = 1;

    // Labels and note colours.
    int32_t use_chord_degree_for_labels = 1;
    int32_t display_absolute_note_in_labels = 1;
    int32_t display_octave_offset_in_labels = 0;
    int8_t v47_color_chord_notes = 1;
    // One colour per chord note name, in kChordNoteNames order.
    int32_t chord_note_colors_v5[kChordNoteColorCount] = {};
    int8_t info_displayed_about_cc_rubberbox = 0;

    // Host track view.
    int8_t daw_reset_track_sizes = 1;
    int16_t daw_reset_tracks_to_size = 3;
    int8_t daw_set_track_colors = 1;
    int8_t daw_hide_track_controllers = 1;
    int8_t phrase_editor_daw_display_mute = 1;
    int8_t phrase_editor_daw_display_name = 0;

    // Rhythm generation.
    int32_t default_rhythm_length_to_generate_option = -1;
    int32_t default_rhythm_length_variation_option32 = 0;
    int32_t default_rhythm_length_variation_order32 = 33;
    int32_t rhythm_display_velocity_bar = 1;
    int32_t rhythm_edit_velocity = 3;

    // Language-model assistant.
    int32_t enable_ai_functions = 0;
    // Held here while the program runs; never bound: it lives in its own file (EditorAPIKeyFile.h).
    PString ai_api_key;
    PString ai_model;
    int32_t all_tokens_used = 0;
    int32_t all_sent_tokens_used = 0;
    int32_t all_recv_tokens_used = 0;
    PString ai_base_url = kDefaultAIBaseURL;
    float ai_temperature = 0.5f;
    int32_t ai_max_reply_tokens = 1000;
    int8_t ai_use_max_completion_tokens = 0;
    PString ai_genre;
    PString ai_mood;
    PString ai_complexity;
    int8_t ai_use_scale = 0;
    int8_t ai_setup_track_structure = 1;
    int8_t ai_setup_track_structure_complexity = 0;
    int8_t ai_setup_track_progressions = 1;
    int8_t ai_explain_chords = 0;
    int8_t ai_chords_allow_additional_input = 0;
    PString ai_chords_additional_input;
    int8_t ai_must_display_right_click_message = 1;
    int8_t ai_phrase_allow_additional_input = 0;
    int32_t ai_phrase_note_kind = 6;
    int8_t ai_explain_phrase = 0;
    PString ai_phrase_additional_input;
    PString ai_phrase_type;
    int32_t ai_phrase_length = 2048;
    int8_t ai_use_big_font = 0;
    int8_t ai_rules_allow_additional_input = 0;
    int8_t ai_explain_rules = 1;
    PString ai_rules_additional_input;
    PRect ai_chat_last_frame = PRect(100, 100, 400, 400);

    // Local generator in the phrase editor.
    PString pe_ai_local_genre;
    PString pe_ai_local_mood;
    PString pe_ai_local_complexity;
    int32_t pe_ai_phrase_note_kind = 6;
    int8_t pe_ai_local_explain_phrase = 0;
    PString pe_ai_additional_input;
    PString pe_ai_phrase_type;
    int8_t pref_throw_away_redundant_cc = 1;

    // Virtual keyboard and guitar view.
    int8_t enable_midi_in_for_keyboard = 0;
    int32_t source_track_id = -3;
    int8_t virtual_keyboard_play_mode = 0;
    int16_t virtual_keyboard_minnote = 36;
    int16_t virtual_keyboard_maxnote = 96;
    float virtual_keyboard_size = 6.0f;
    PPoint virtual_keyboard_position = PPoint(0, 0);
    int8_t virtual_keyboard_chord_mode = 1;
    // The computer keyboard plays the virtual keyboard while its panel is shown.
    int8_t virtual_keyboard_computer_keys = 0;
    // Which keys play which notes (vkeyboard::TypedKeySemitone's layouts).
    int8_t virtual_keyboard_key_layout = 0;
    float UIGuitarTabView_string_distance = 0.0f;
    int16_t UIGuitarTabView_to_fret = 21;

    // Workspace.
    int32_t enable_mouse_wheel_over_tracks = 1;
    int32_t display_midi_import_options = 1;
    int8_t lines_can_be_renamed = 0;
    int8_t link_phrase_replace_mode = 0;
    int32_t app_note_editing_with_pencil = 1;
    int32_t app_note_editing_and_transpose = 1;
    int32_t global_phraseditor_show_2nd_cursor = 3;
    int16_t right_hand_latency_compensation_1_per_64 = 4;
    int16_t right_hand_left_section_change_melody_option = 0;
    int8_t using_master_track_info_count = 2;

    // Local MIDI generator.
    uint8_t midigen_instrument = 0;
    int32_t midigen_length = 1024;
    int32_t midigen_continue = 0;
    uint8_t midigen_use_current_track_instruments = 0;
    uint8_t midigen_last_create_or_continue_selection = 0;
    int32_t midigen_composition_length = 4096;
    int32_t midigen_composition_continue = 0;
    float midigen_temperature = 1.0f;
    float midigen_top_p = 0.98f;
    int32_t midigen_top_k = 10;
    float midigen_creativity = 0.5f;
    uint8_t midigen_show_expert_options = 0;
    uint8_t midigen_use_last_seed = 0;
    uint8_t midigen_composition_continue_add_new_tracks = 0;
    uint8_t midigen_composition_continue_delete_notes = 0;
    uint8_t unload_model_after_each_generation = 0;
    int8_t use_new_variations_menu = 1;

    // Time display, dragging and export.
    float primary_time_size = 2.0f;
    float secondary_time_size = 1.0f;
    int32_t primary_time_color = 15925248;
    int32_t secondary_time_color = 15925248;
    int8_t drag_midi_what = 0;
    int8_t drag_midi_time = 0;
    float audio_export_decay_seconds = 1.0f;
    int8_t audio_export_individual_tracks = 0;
    int8_t audio_export_add_resolution_and_format = 0;
    int8_t ai_restore_last_chat_messages = 1;
    uint8_t use_other_render_driver = 0;
    float phrase_preview_velocity_multiplier = 1.0f;

    // Scenes and plug-in windows.
    int32_t scene_functions_to_store = 511;
    int32_t last_pressed_scene_button = -1;
    int8_t optimize_loaded_phrases_memory = 0;
    int32_t plugin_window_always_on_top = 0;
    int8_t add_chord_scale_abs_track_buttons = 1;
};

// The font size offset that suits a screen whose widest window is maximumWidth pixels: larger screens get
// larger text.
int32_t FontSizeDeltaForScreen(int32_t maximumWidth);
