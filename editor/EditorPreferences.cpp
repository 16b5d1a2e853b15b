/*
 * Constructing the object ties its persisted members to settings entries, giving each a name, a
 * type and, in most calls, a default. Values from a settings file arrive later, in a load, and an
 * entry that is absent or of another type leaves the default in place. The order of use matters:
 * this constructor runs first, EditorPreferenceRows is then built while the members still hold
 * these defaults, and after a load its ClampValues brings the values back within what the rows
 * offer. The rows keep pointers to the members, so the object has to stay at one address for as
 * long as they exist.
 */
#include "editor/EditorPreferences.h"

// Registered in the order the settings have always listed them; the settings window and the tests rely on it.
EditorPreferences::EditorPreferences()
{
    // The number after the member follows its type: 16 for a PString or PRect, 8 for a PPoint, 4
    // for a 32-bit integer or a float, 2 and 1 for the smaller integers. For strings it is no
    // limit on the text, since kDefaultAIBaseURL alone has 26 characters. When a member changes
    // type, the Bind function, this number and the declaration have to change together.
    BindString(this, &last_midi_export_directory, 16, "last_midi_export_directory", "");
    BindString(this, &last_audio_export_directory, 16, "last_audio_export_directory", "");
    // The defaults in these calls are also written as initialisers in the class, so a change to
    // one needs the same change in the other. EditorPreferenceRows records what a member holds
    // when its row is built, and that recorded value is what an unlisted choice falls back to.
    BindInt8(this, &v5_2_reset_saving_vsti_states, 1, "v5_2_reset_saving_vsti_states", 0);
    // Names are cut to 31 characters, so this one is stored as "set_notes_to_nearest_scale_chor".
    // A new setting must differ from the existing ones within its first 31 characters, or the two
    // share one entry and the later write replaces the earlier. The type counts as well: moving a
    // setting from BindInt8 to BindInt32 means entries already saved no longer match, and the user
    // is back at the default.
    BindInt32(this, &set_notes_to_nearest_scale_chord_notes, 4, "set_notes_to_nearest_scale_chord_notes", 0);
    BindString(this, &compositions_directory, 16, "compositions_directory", "");
    BindString(this, &custom_tracktemplates_directory, 16, "custom_tracktemplates_directory", "");
    BindString(this, &pref_models_folder, 16, "pref_models_folder", "");
    BindInt32(this, &send_midi_reset_all_controllers, 4, "send_midi_reset_all_controllers", 1);
    BindInt32(this, &send_midi_reset_pan, 4, "send_midi_reset_pan", 1);
    BindInt32(this, &send_midi_reset_volume, 4, "send_midi_reset_volume", 1);
    BindInt8(this, &receive_midi_mcu, 1, "receive_midi_mcu", 0);
    // The port is kept as text in an entry of its own, apart from the switch before it, so turning
    // the switch off does not lose the chosen port. The output pair below works the same way.
    BindString(this, &mcu_input_midi_port, 16, "mcu_input_midi_port", "");
    BindInt8(this, &send_midi_mcu, 1, "send_midi_mcu", 0);
    BindString(this, &mcu_output_midi_port, 16, "mcu_output_midi_port", "");
    BindInt32(this, &open_browsers_in_separate_window, 4, "open_browsers_in_separate_window", 0);
    BindInt32(this, &open_inspectors_in_separate_window, 4, "open_inspectors_in_separate_window", 0);
    BindInt32(this, &open_browsers_window_on_top, 4, "open_browsers_window_on_top", 0);
    BindInt32(this, &open_inspector_windows_on_top, 4, "open_inspector_windows_on_top", 0);
    // The 4 is new_track_instrument::kGeneralUserGS, the "Stereo Grand" of the General MIDI sound
    // font. Those constants are stored in users' settings as plain numbers, so renumbering them
    // would change the meaning of values already saved.
    BindInt32(this, &default_instrument_for_new_tracks, 4, "default_instrument_for_new_tracks", 4);
    BindInt32(this, &add_midi_volume_to_new_tracks, 4, "add_midi_volume_to_new_tracks", 0);
    BindInt32(this, &add_midi_pan_to_new_tracks, 4, "add_midi_pan_to_new_tracks", 0);
    BindInt32(this, &add_transpose_to_new_tracks, 4, "add_transpose_to_new_tracks", 0);
    BindInt32(this, &add_expression_slider_to_new_tracks, 4, "add_expression_slider_to_new_tracks", 1);
    BindInt32(this, &add_audio_level_and_peak_to_tracks, 4, "add_audio_level_and_peak_to_tracks", 1);
    BindInt32(this, &font_scaling, 4, "font_scaling", 100);
    BindInt32(this, &ask_to_apply_changes_to_phrase, 4, "ask_to_apply_changes_to_phrase", 0);
    BindInt32(this, &default_track_note_coloring, 4, "default_track_note_coloring", 139);
    BindInt32(this, &default_track_is_phrase_name_displayed, 4, "default_track_is_phrase_name_displayed", 1);
    // This name and the next share their first 30 characters and differ only in the last one kept:
    // they are stored as "default_track_are_chord_notes_s" and "default_track_are_chord_notes_e".
    // A third setting with this beginning and a last word starting with s or e would land on one
    // of these two entries.
    BindInt32(this, &default_track_are_chord_notes_shown, 4, "default_track_are_chord_notes_shown", 1);
    BindInt32(this, &default_track_are_chord_notes_editable, 4, "default_track_are_chord_notes_editable", 0);
    BindInt32(this, &default_track_note_shading_option, 4, "default_track_note_shading_option", 2);
    BindInt32(this, &default_track_phrase_shading_option, 4, "default_track_phrase_shading_option", 2);
    BindInt32(this, &default_track_are_note_parameters_shown, 4, "default_track_are_note_parameters_shown",
              0);
    BindInt32(this, &default_track_is_cpe_shown, 4, "default_track_is_cpe_shown", 0);
    BindInt32(this, &default_track_are_all_notes_names_shown, 4, "default_track_are_all_notes_names_shown",
              0);
    BindInt8(this, &midi_import_scale_detection_kind, 1, "midi_import_scale_detection_kind", 1);
    // From here to midi_midi_in_is_enabled the six chord button options are only carried through
    // load and save. The Chord Selector keeps its own, so changing a default here does not change
    // how it behaves.
    BindInt32(this, &midi_chord_buttons_color_scheme, 4, "midi_chord_buttons_color_scheme", 5);
    BindInt32(this, &midi_chord_buttons_preview_option, 4, "midi_chord_buttons_preview_option", 9);
    BindInt32(this, &midi_allow_name_editing_for_doubleclick, 4, "midi_allow_name_editing_for_doubleclick",
              0);
    BindInt32(this, &midi_must_select_next_button_for_midi_in, 4, "midi_must_select_next_button_for_midi_in",
              0);
    BindInt32(this, &midi_must_add_new_button_at_the_end, 4, "midi_must_add_new_button_at_the_end", 0);
    BindInt32(this, &midi_midi_in_is_enabled, 4, "midi_midi_in_is_enabled", 0);
    BindInt32(this, &use_utf8_for_sharp_flat, 4, "use_utf8_for_sharp_flat", 1);
    BindInt32(this, &disable_auto_layout_during_phrase_dragging, 4,
              "disable_auto_layout_during_phrase_dragging", 1);
    BindInt32(this, &app_highlight_c_note, 4, "app_highlight_c_note", 1);
    BindInt32(this, &allow_copy_paste_between_applications, 4, "allow_copy_paste_between_applications", 0);
    BindInt32(this, &auto_set_font_size, 4, "auto_set_font_size", 1);
    // This is an offset and not a size, so 0 adds nothing. FontSizeDeltaForScreen returns a value
    // of the same kind, chosen from the width of the widest window.
    BindInt32(this, &font_size_delta, 4, "font_size_delta", 0);
    // The class initialiser uses the same constant, so a new fallback path needs changing only
    // where kDefaultFallbackFontPath is defined.
    BindString(this, &fallback_font, 16, "fallback_font", kDefaultFallbackFontPath);
    BindInt32(this, &vst_use_relative_sync_to_host, 4, "vst_use_relative_sync_to_host", 0);
    BindInt32(this, &vst_reset_playback_position_when_relative_sync, 4,
              "vst_reset_playback_position_when_relative_sync", 0);
    BindInt32(this, &preview_velocity, 4, "preview_velocity", 100);
    BindInt32(this, &chord_preview_from_c4, 4, "chord_preview_from_c4", 0);
    BindInt32(this, &invert_piano_roll_scrolling_direction, 4, "invert_piano_roll_scrolling_direction", 0);
    // A separate setting from the piano roll one above, and of another type: int8_t here, int32_t
    // there. The names stay apart after the cut, because the longer one is stored as
    // "invert_piano_roll_scrolling_dir".
    BindInt8(this, &invert_scrolling_direction, 1, "invert_scrolling_direction", 0);
    BindInt32(this, &vst_editor_windows_always_on_top, 4, "vst_editor_windows_always_on_top", 0);
    BindInt32(this, &send_keystroke_to_velquor, 4, "send_keystroke_to_velquor", 1);
    BindInt32(this, &guitar_preview_velocity, 4, "guitar_preview_velocity", 100);
    BindInt8(this, &guitar_preview_phrase, 1, "guitar_preview_phrase", 1);
    BindInt32(this, &midi_analysis_allowed_imprecision, 4, "midi_analysis_allowed_imprecision", 24);
    BindInt32(this, &track_convert_phrases_for_drummap_change, 4, "track_convert_phrases_for_drummap_change",
              0);
    // The default is below zero, so the member has to stay a signed type, and code that uses the
    // value must expect a negative number.
    BindInt32(this, &base_octave, 4, "base_octave", -1);
    BindInt32(this, &quick_suggestion_placement, 4, "quick_suggestion_placement", 0);
    BindInt32(this, &show_markov_melody, 4, "show_markov_melody", 0);
    BindInt32(this, &cursor_jumps_to_playback_start_when_stopped, 4,
              "cursor_jumps_to_playback_start_when_stopped", 0);
    BindInt32(this, &start_playback_from_timeline_selection, 4, "start_playback_from_timeline_selection", 0);
    BindInt32(this, &stop_playback_at_the_end_of_timeline_selection, 4,
              "stop_playback_at_the_end_of_timeline_selection", 0);
    BindInt32(this, &show_random_note_generator, 4, "show_random_note_generator", 0);
    BindInt32(this, &enable_tone_row, 4, "enable_tone_row", 0);
    BindInt32(this, &enable_sync_with_host, 4, "enable_sync_with_host", 0);
    BindInt32(this, &find_closest_match_for_chords, 4, "find_closest_match_for_chords", 0);
    BindInt32(this, &midi_export_always_use_0_noteoff_velocity, 4,
              "midi_export_always_use_0_noteoff_velocity", 0);
    BindInt32(this, &embed_program_change_in_exported_midi, 4, "embed_program_change_in_exported_midi", 0);
    BindInt32(this, &show_history_for_phrases, 4, "show_history_for_phrases", 0);
    BindInt32(this, &past_history_states_to_store, 4, "past_history_states_to_store", 15);
    // The font size here and the track height below both start at 48, one as a float and the other
    // as an integer. They are independent entries, so changing one default or one saved value does
    // not move the other.
    BindFloat(this, &master_track_maximum_font_size, 4, "master_track_maximum_font_size", 48.0f);
    BindInt32(this, &newcomp_default_master_track_height, 4, "newcomp_default_master_track_height", 48);
    BindInt32(this, &chord_note_style, 4, "chord_note_style", 1);
    BindInt32(this, &chord_name_style, 4, "chord_name_style", 32);
    BindInt32(this, &chord_inversion_style, 4, "chord_inversion_style", 35);
    BindInt32(this, &allow_font_and_style_adjustments, 4, "allow_font_and_style_adjustments", 0);
    BindInt32(this, &use_slash_note_for_voicings, 4, "use_slash_note_for_voicings", 1);
    BindInt32(this, &enable_lock_to_scale_for_all_phrases, 4, "enable_lock_to_scale_for_all_phrases", 0);
    BindInt32(this, &history_keep_last_N_entries, 4, "history_keep_last_N_entries", 50);
    BindInt32(this, &chord_list_separator, 4, "chord_list_separator", 0);
    // The colour literals have their top bit set and are therefore unsigned values above the
    // int32_t range. The cast keeps the same 32 bits in the signed member: 0xFFFF0000 is held as
    // -65536. Code that shifts such a value to reach the top byte should go back to uint32_t
    // first, since a right shift of a negative number brings in the sign.
    BindInt32(this, &tonality_major, 4, "tonality_major", static_cast<int32_t>(0xFFFF0000u));
    BindInt32(this, &tonality_minor, 4, "tonality_minor", static_cast<int32_t>(0xFF0070FFu));
    BindInt32(this, &tonality_suspended, 4, "tonality_suspended", static_cast<int32_t>(0xFF00FF00u));
    BindInt32(this, &tonality_diminished, 4, "tonality_diminished", static_cast<int32_t>(0xFFFFFF00u));
    BindInt32(this, &tonality_augmented, 4, "tonality_augmented", static_cast<int32_t>(0xFF00FFFFu));
    BindInt32(this, &tonality_saturation, 4, "tonality_saturation", 80);
    // The value needs more room than the one-byte settings have: int8_t ends at 127, so 255 would
    // not fit if this were narrowed to BindInt8.
    BindInt32(this, &tonality_value, 4, "tonality_value", 255);
    BindInt32(this, &tonality_value_decrease_for_unknown_triads, 4,
              "tonality_value_decrease_for_unknown_triads", 40);
    BindInt32(this, &harmony_harmonic, 4, "harmony_harmonic", static_cast<int32_t>(0xFF5BEF71u));
    BindInt32(this, &harmony_medium, 4, "harmony_medium", static_cast<int32_t>(0xFFFFE800u));
    BindInt32(this, &harmony_disharmonic, 4, "harmony_disharmonic", static_cast<int32_t>(0xFFFF0000u));
    // The three distance colours start out equal to the three harmony colours above, in the same
    // order, but have entries of their own. A new default for one set has to be repeated in the
    // other if they are to keep matching.
    BindInt32(this, &distance_close, 4, "distance_close", static_cast<int32_t>(0xFF5BEF71u));
    BindInt32(this, &distance_farther, 4, "distance_farther", static_cast<int32_t>(0xFFFFE800u));
    BindInt32(this, &distance_distant, 4, "distance_distant", static_cast<int32_t>(0xFFFF0000u));
    BindInt32(this, &rhythm_menu_setup_generator_for_note_count, 4,
              "rhythm_menu_setup_generator_for_note_count", 1);
    BindInt32(this, &db_display, 4, "db_display", 3);
    BindInt32(this, &voicing_track_note_shading, 4, "voicing_track_note_shading", 0);
    BindInt32(this, &voicing_track_show_all_note_names, 4, "voicing_track_show_all_note_names", 0);
    BindInt32(this, &voicing_track_chord_preview, 4, "voicing_track_chord_preview", 3);
    BindInt32(this, &voicing_track_explanation_displayed, 4, "voicing_track_explanation_displayed", 0);
    BindInt32(this, &master_track_color_option, 4, "master_track_color_option", 5);
    BindInt32(this, &master_track_chord_preview, 4, "master_track_chord_preview", 0);
    BindInt8(this, &master_track_guitar_chord, 1, "master_track_guitar_chord", 0);
    BindInt32(this, &allow_displaying_two_note_chords, 4, "allow_displaying_two_note_chords", 0);
    BindInt32(this, &seventh_chord_has_higher_priority, 4, "seventh_chord_has_higher_priority", 0);
    BindInt32(this, &chord_detection_options, 4, "chord_detection_options", 13);
    BindInt32(this, &show_ff_rew_buttons, 4, "show_ff_rew_buttons", 1);
    BindInt32(this, &show_metronome_button, 4, "show_metronome_button", 1);
    // From here to keyboard_list_chordselector_state each group of the settings window has its own
    // entry, all starting at 1. The fixed ending uses up part of the 31 characters:
    // "keyboard_list_mastertrack_state" fits exactly, while longer group names lose the end of
    // "state". A new group name must therefore be distinct before that point.
    BindInt32(this, &misc_list_editing_state, 4, "misc_list_editing_state", 1);
    BindInt32(this, &misc_list_chords_state, 4, "misc_list_chords_state", 1);
    BindInt32(this, &misc_list_inspectors_state, 4, "misc_list_inspectors_state", 1);
    BindInt32(this, &misc_list_newcomposition_state, 4, "misc_list_newcomposition_state", 1);
    BindInt32(this, &misc_list_newtrack_state, 4, "misc_list_newtrack_state", 1);
    BindInt32(this, &misc_list_midiexport_state, 4, "misc_list_midiexport_state", 1);
    BindInt32(this, &misc_list_midirecording_state, 4, "misc_list_midirecording_state", 1);
    BindInt32(this, &misc_list_vstplugins_state, 4, "misc_list_vstplugins_state", 1);
    BindInt32(this, &misc_list_vstvst3au_state, 4, "misc_list_vstvst3au_state", 1);
    BindInt32(this, &misc_list_analysis_state, 4, "misc_list_analysis_state", 1);
    BindInt32(this, &misc_list_history_state, 4, "misc_list_history_state", 1);
    BindInt32(this, &misc_list_help_state, 4, "misc_list_help_state", 1);
    BindInt32(this, &misc_list_experimental_state, 4, "misc_list_experimental_state", 1);
    BindInt32(this, &misc_list_rhythm_editing_state, 4, "misc_list_rhythm_editing_state", 1);
    BindInt32(this, &misc_list_ai_functions_state, 4, "misc_list_ai_functions_state", 1);
    BindInt32(this, &misc_list_models_state, 4, "misc_list_models_state", 1);
    BindInt32(this, &ui_list_theme_state, 4, "ui_list_theme_state", 1);
    BindInt32(this, &ui_list_colors_state, 4, "ui_list_colors_state", 1);
    BindInt32(this, &ui_list_shapes_state, 4, "ui_list_shapes_state", 1);
    BindInt32(this, &ui_list_font_state, 4, "ui_list_font_state", 1);
    BindInt32(this, &ui_list_noteshading_state, 4, "ui_list_noteshading_state", 1);
    BindInt32(this, &ui_list_chordcoloring_state, 4, "ui_list_chordcoloring_state", 1);
    BindInt32(this, &keyboard_list_shortcuts_state, 4, "keyboard_list_shortcuts_state", 1);
    BindInt32(this, &keyboard_list_trackheaders_state, 4, "keyboard_list_trackheaders_state", 1);
    BindInt32(this, &keyboard_list_timeline_state, 4, "keyboard_list_timeline_state", 1);
    BindInt32(this, &keyboard_list_mastertrack_state, 4, "keyboard_list_mastertrack_state", 1);
    BindInt32(this, &keyboard_list_workspace_state, 4, "keyboard_list_workspace_state", 1);
    BindInt32(this, &keyboard_list_phraseeditor_state, 4, "keyboard_list_phraseeditor_state", 1);
    BindInt32(this, &keyboard_list_melodyeditor_state, 4, "keyboard_list_melodyeditor_state", 1);
    BindInt32(this, &keyboard_list_chordselector_state, 4, "keyboard_list_chordselector_state", 1);
    BindInt32(this, &action_when_opening_line, 4, "action_when_opening_line", 1);
    BindInt32(this, &action_when_restoring_line, 4, "action_when_restoring_line", 1);
    BindInt32(this, &global_default_voicing_apply_on_chord, 4, "global_default_voicing_apply_on_chord", 1);
    BindInt32(this, &song_start_timecode, 4, "song_start_timecode", 0);
    BindInt32(this, &midi_smpte_format, 4, "midi_smpte_format", 24);
    // Despite a name that reads like a switch, the default is 9, so code must not assume that the
    // value is 0 or 1. The setting after it does start at 1.
    BindInt8(this, &chord_operations_show_9_11_13, 1, "chord_operations_show_9_11_13", 9);
    BindInt8(this, &chord_operations_show_dim_aug, 1, "chord_operations_show_dim_aug", 1);
    BindInt32(this, &history_use_memory, 4, "history_use_memory", 1);
    BindString(this, &last_edited_rule, 16, "last_edited_rule", "");
    BindInt32(this, &scrollbar_width_was_reset2, 4, "scrollbar_width_was_reset2", 0);
    BindFloat(this, &max_scrolling_delta_y, 4, "max_scrolling_delta_y", 50.0f);
    BindFloat(this, &scrolling_delta_accelerate, 4, "scrolling_delta_accelerate", 0.25f);
    BindFloat(this, &scrolling_delta_decelerate, 4, "scrolling_delta_decelerate", 0.5f);
    BindFloat(this, &scrolling_delta_mousewheel, 4, "scrolling_delta_mousewheel", 4.0f);
    BindInt32(this, &use_color_icons, 4, "use_color_icons", 1);
    BindInt32(this, &open_default_vqcomp, 4, "open_default_vqcomp", 0);
    BindInt32(this, &reset_phrase_editor_for_new, 4, "reset_phrase_editor_for_new", 0);
    BindInt32(this, &chord_palette_always_on_top, 4, "chord_palette_always_on_top", 0);
    BindInt8(this, &default_paint_tool, 1, "default_paint_tool", 1);
    BindInt32(this, &pe_is_midi_cc_editing_shown, 4, "pe_is_midi_cc_editing_shown", 1);
    BindInt32(this, &enable_mouse_wheel_on_track_sliders, 4, "enable_mouse_wheel_on_track_sliders", 0);
    // The six instrument menu filters are separate entries. A settings file that holds only some
    // of them leaves the others at 1.
    BindInt8(this, &show_vst_plugins, 1, "show_vst_plugins", 1);
    BindInt8(this, &show_vst3_plugins, 1, "show_vst3_plugins", 1);
    BindInt8(this, &show_sf2, 1, "show_sf2", 1);
    BindInt8(this, &show_sfz, 1, "show_sfz", 1);
    BindInt8(this, &show_instrument_plugins, 1, "show_instrument_plugins", 1);
    BindInt8(this, &show_effect_plugins, 1, "show_effect_plugins", 1);
    BindInt32(this, &use_chord_degree_for_labels, 4, "use_chord_degree_for_labels", 1);
    BindInt32(this, &display_absolute_note_in_labels, 4, "display_absolute_note_in_labels", 1);
    BindInt32(this, &display_octave_offset_in_labels, 4, "display_octave_offset_in_labels", 0);
    BindInt8(this, &v47_color_chord_notes, 1, "v47_color_chord_notes", 1);
    // The member is declared zero-filled and the bind call below is handed only the first colour,
    // so this loop is what supplies the full set; without it entries 1 to 21 would have no default
    // of their own. Index 9, for example, is the note name "6" and receives 0xFFFFC700. Names and
    // colours are matched by position alone, so both tables must keep the same order, which is
    // also the order inside the stored block of 22 times 4, or 88, bytes.
    for (int i = 0; i < kChordNoteColorCount; ++i)
        chord_note_colors_v5[i] = static_cast<int32_t>(kDefaultChordNoteColors[i]);
    // All 22 colours in one block; an older setting of a single colour is no block and leaves the defaults.
    BindInt32Sized(this, chord_note_colors_v5, sizeof chord_note_colors_v5, "chord_note_colors_v5",
                   static_cast<int32_t>(kDefaultChordNoteColors[0]));
    BindInt8(this, &info_displayed_about_cc_rubberbox, 1, "info_displayed_about_cc_rubberbox", 0);
    BindInt8(this, &daw_reset_track_sizes, 1, "daw_reset_track_sizes", 1);
    BindInt16(this, &daw_reset_tracks_to_size, 2, "daw_reset_tracks_to_size", 3);
    BindInt8(this, &daw_set_track_colors, 1, "daw_set_track_colors", 1);
    BindInt8(this, &daw_hide_track_controllers, 1, "daw_hide_track_controllers", 1);
    BindInt8(this, &phrase_editor_daw_display_mute, 1, "phrase_editor_daw_display_mute", 1);
    BindInt8(this, &phrase_editor_daw_display_name, 1, "phrase_editor_daw_display_name", 0);
    // The -1 lies outside the natural range of a length or an index, so code must check for it
    // before using the value as either. The stored name is "default_rhythm_length_to_genera",
    // which stays clear of the two variation settings that follow.
    BindInt32(this, &default_rhythm_length_to_generate_option, 4, "default_rhythm_length_to_generate_option",
              -1);
    // The key comes from the generator settings and not from the member's name. Spelling the
    // member's name here would cut it to "default_rhythm_length_variation", the very entry the
    // order setting below uses, and the two would overwrite each other.
    BindInt32(this, &default_rhythm_length_variation_option32, 4, kRhythmVariationOptionKey, 0);
    BindInt32(this, &default_rhythm_length_variation_order32, 4, "default_rhythm_length_variation_order32",
              33);
    BindInt32(this, &rhythm_display_velocity_bar, 4, "rhythm_display_velocity_bar", 1);
    BindInt32(this, &rhythm_edit_velocity, 4, "rhythm_edit_velocity", 3);
    BindInt32(this, &enable_ai_functions, 4, "enable_ai_functions", 0);
    // The class declares ai_api_key just before this member, and it is left out here on purpose: a
    // Bind call for it would put the key into the settings file. Its load and store go through a
    // file of its own.
    BindString(this, &ai_model, 16, "ai_model", "");
    // The three token counts are stored as independent numbers, and nothing in this constructor
    // ties the total to the sent and received counts. Code that adds to one has to update the
    // others itself.
    BindInt32(this, &all_tokens_used, 4, "all_tokens_used", 0);
    BindInt32(this, &all_sent_tokens_used, 4, "all_sent_tokens_used", 0);
    BindInt32(this, &all_recv_tokens_used, 4, "all_recv_tokens_used", 0);
    // The default address begins with https, so the unencrypted-key warning of
    // EditorPreferenceRows has no cause to appear until the user enters a plain http address on
    // another computer.
    BindString(this, &ai_base_url, 16, "ai_base_url", kDefaultAIBaseURL);
    BindFloat(this, &ai_temperature, 4, "ai_temperature", 0.5f);
    BindInt32(this, &ai_max_reply_tokens, 4, "ai_max_reply_tokens", 1000);
    BindInt8(this, &ai_use_max_completion_tokens, 1, "ai_use_max_completion_tokens", 0);
    BindString(this, &ai_genre, 16, "ai_genre", "");
    BindString(this, &ai_mood, 16, "ai_mood", "");
    BindString(this, &ai_complexity, 16, "ai_complexity", "");
    BindInt8(this, &ai_use_scale, 1, "ai_use_scale", 0);
    BindInt8(this, &ai_setup_track_structure, 1, "ai_setup_track_structure", 1);
    BindInt8(this, &ai_setup_track_structure_complexity, 1, "ai_setup_track_structure_complexity", 0);
    BindInt8(this, &ai_setup_track_progressions, 1, "ai_setup_track_progressions", 1);
    BindInt8(this, &ai_explain_chords, 1, "ai_explain_chords", 0);
    BindInt8(this, &ai_chords_allow_additional_input, 1, "ai_chords_allow_additional_input", 0);
    BindString(this, &ai_chords_additional_input, 16, "ai_chords_additional_input", "");
    BindInt8(this, &ai_must_display_right_click_message, 1, "ai_must_display_right_click_message", 1);
    BindInt8(this, &ai_phrase_allow_additional_input, 1, "ai_phrase_allow_additional_input", 0);
    BindInt32(this, &ai_phrase_note_kind, 4, "ai_phrase_note_kind", 6);
    BindInt8(this, &ai_explain_phrase, 1, "ai_explain_phrase", 0);
    BindString(this, &ai_phrase_additional_input, 16, "ai_phrase_additional_input", "");
    BindString(this, &ai_phrase_type, 16, "ai_phrase_type", "");
    BindInt32(this, &ai_phrase_length, 4, "ai_phrase_length", 2048);
    BindInt8(this, &ai_use_big_font, 1, "ai_use_big_font", 0);
    BindInt8(this, &ai_rules_allow_additional_input, 1, "ai_rules_allow_additional_input", 0);
    BindInt8(this, &ai_explain_rules, 1, "ai_explain_rules", 1);
    BindString(this, &ai_rules_additional_input, 16, "ai_rules_additional_input", "");
    {
        // BindRect takes its default by address, and the address of a temporary cannot be taken in
        // C++, so the rectangle needs a named object. The braces keep that name out of the rest of
        // the constructor. The class initialiser repeats the same four numbers.
        const PRect frame(100, 100, 400, 400);
        BindRect(this, &ai_chat_last_frame, 16, "ai_chat_last_frame", &frame);
    }
    // The pe_ai_ settings belong to the local generator in the phrase editor and repeat several of
    // the ai_ ones above under their own names. A genre or mood chosen in one place is therefore
    // not carried over to the other.
    BindString(this, &pe_ai_local_genre, 16, "pe_ai_local_genre", "");
    BindString(this, &pe_ai_local_mood, 16, "pe_ai_local_mood", "");
    BindString(this, &pe_ai_local_complexity, 16, "pe_ai_local_complexity", "");
    BindInt32(this, &pe_ai_phrase_note_kind, 4, "pe_ai_phrase_note_kind", 6);
    BindInt8(this, &pe_ai_local_explain_phrase, 1, "pe_ai_local_explain_phrase", 0);
    BindString(this, &pe_ai_additional_input, 16, "pe_ai_additional_input", "");
    BindString(this, &pe_ai_phrase_type, 16, "pe_ai_phrase_type", "");
    BindInt8(this, &pref_throw_away_redundant_cc, 1, "pref_throw_away_redundant_cc", 1);
    BindInt8(this, &enable_midi_in_for_keyboard, 1, "enable_midi_in_for_keyboard", 0);
    // The default is negative, so the value cannot serve as an array index without a check first.
    BindInt32(this, &source_track_id, 4, "source_track_id", -3);
    BindInt8(this, &virtual_keyboard_play_mode, 1, "virtual_keyboard_play_mode", 0);
    // The lowest and highest notes are two entries and fall back separately: a file that holds
    // only the lowest note loads it beside the default 96. With both defaults the range spans 60
    // semitones, or five octaves.
    BindInt16(this, &virtual_keyboard_minnote, 2, "virtual_keyboard_minnote", 36);
    BindInt16(this, &virtual_keyboard_maxnote, 2, "virtual_keyboard_maxnote", 96);
    BindFloat(this, &virtual_keyboard_size, 4, "virtual_keyboard_size", 6.0f);
    {
        // As with the chat frame, the default is passed by address and so needs a named object,
        // kept local by the braces.
        const PPoint position(0, 0);
        BindPoint(this, &virtual_keyboard_position, 8, "virtual_keyboard_position", &position);
    }
    BindInt8(this, &virtual_keyboard_chord_mode, 1, "virtual_keyboard_chord_mode", 1);
    BindInt8(this, &virtual_keyboard_computer_keys, 1, "virtual_keyboard_computer_keys", 0);
    BindInt8(this, &virtual_keyboard_key_layout, 1, "virtual_keyboard_key_layout", 0);
    BindFloat(this, &UIGuitarTabView_string_distance, 4, "UIGuitarTabView_string_distance", 0.0f);
    BindInt16(this, &UIGuitarTabView_to_fret, 2, "UIGuitarTabView_to_fret", 21);
    BindInt32(this, &enable_mouse_wheel_over_tracks, 4, "enable_mouse_wheel_over_tracks", 1);
    BindInt32(this, &display_midi_import_options, 4, "display_midi_import_options", 1);
    BindInt8(this, &lines_can_be_renamed, 1, "lines_can_be_renamed", 0);
    BindInt8(this, &link_phrase_replace_mode, 1, "link_phrase_replace_mode", 0);
    BindInt32(this, &app_note_editing_with_pencil, 4, "app_note_editing_with_pencil", 1);
    BindInt32(this, &app_note_editing_and_transpose, 4, "app_note_editing_and_transpose", 1);
    BindInt32(this, &global_phraseditor_show_2nd_cursor, 4, "global_phraseditor_show_2nd_cursor", 3);
    // The first 31 characters end exactly at "right_hand_latency_compensation", so the unit in the
    // member's name never reaches the settings file. Changing the unit and its suffix would leave
    // the stored name as it is, and old values would then be read in the new unit.
    BindInt16(this, &right_hand_latency_compensation_1_per_64, 2, "right_hand_latency_compensation_1_per_64",
              4);
    BindInt16(this, &right_hand_left_section_change_melody_option, 2,
              "right_hand_left_section_change_melody_option", 0);
    BindInt8(this, &using_master_track_info_count, 1, "using_master_track_info_count", 2);
    // The BindUInt8 calls pass no default, unlike the signed calls around them. The starting value
    // given for these members is the 0 in their declarations, so a setting that should begin at
    // another value needs more than a copy of this line.
    BindUInt8(this, &midigen_instrument, 1, "midigen_instrument");
    BindInt32(this, &midigen_length, 4, "midigen_length", 1024);
    BindInt32(this, &midigen_continue, 4, "midigen_continue", 0);
    BindUInt8(this, &midigen_use_current_track_instruments, 1, "midigen_use_current_track_instruments");
    BindUInt8(this, &midigen_last_create_or_continue_selection, 1,
              "midigen_last_create_or_continue_selection");
    BindInt32(this, &midigen_composition_length, 4, "midigen_composition_length", 4096);
    BindInt32(this, &midigen_composition_continue, 4, "midigen_composition_continue", 0);
    // Separate from ai_temperature, which belongs to the language-model service and starts at 0.5.
    // This one is for the local MIDI generator, as are the settings around it.
    BindFloat(this, &midigen_temperature, 4, "midigen_temperature", 1.0f);
    BindFloat(this, &midigen_top_p, 4, "midigen_top_p", 0.98f);
    BindInt32(this, &midigen_top_k, 4, "midigen_top_k", 10);
    BindFloat(this, &midigen_creativity, 4, "midigen_creativity", 0.5f);
    BindUInt8(this, &midigen_show_expert_options, 1, "midigen_show_expert_options");
    BindUInt8(this, &midigen_use_last_seed, 1, "midigen_use_last_seed");
    // The beginning shared with midigen_composition_continue is 28 characters long, which leaves
    // three to tell the names apart: this one is stored ending in "_ad" and the next in "_de".
    // Another option with this beginning must differ from both within those three characters.
    BindUInt8(this, &midigen_composition_continue_add_new_tracks, 1,
              "midigen_composition_continue_add_new_tracks");
    BindUInt8(this, &midigen_composition_continue_delete_notes, 1,
              "midigen_composition_continue_delete_notes");
    BindUInt8(this, &unload_model_after_each_generation, 1, "unload_model_after_each_generation");
    BindInt8(this, &use_new_variations_menu, 1, "use_new_variations_menu", 1);
    BindFloat(this, &primary_time_size, 4, "primary_time_size", 2.0f);
    BindFloat(this, &secondary_time_size, 4, "secondary_time_size", 1.0f);
    // In hexadecimal the number is 0x00F30000, so its top byte is 0, where the chord colours above
    // have 0xFF. That is also why it fits int32_t without a cast.
    BindInt32(this, &primary_time_color, 4, "primary_time_color", 15925248);
    BindInt32(this, &secondary_time_color, 4, "secondary_time_color", 15925248);
    BindInt8(this, &drag_midi_what, 1, "drag_midi_what", 0);
    BindInt8(this, &drag_midi_time, 1, "drag_midi_time", 0);
    BindFloat(this, &audio_export_decay_seconds, 4, "audio_export_decay_seconds", 1.0f);
    BindInt8(this, &audio_export_individual_tracks, 1, "audio_export_individual_tracks", 0);
    BindInt8(this, &audio_export_add_resolution_and_format, 1, "audio_export_add_resolution_and_format", 0);
    // This assistant setting is registered among the export ones, away from the other ai_
    // settings. The order of the calls is relied on elsewhere, so regrouping them by topic would
    // not be a harmless tidy-up.
    BindInt8(this, &ai_restore_last_chat_messages, 1, "ai_restore_last_chat_messages", 1);
    BindUInt8(this, &use_other_render_driver, 1, "use_other_render_driver");
    // As a factor, 1.0 leaves a velocity as it was, while 0 would silence it to zero.
    BindFloat(this, &phrase_preview_velocity_multiplier, 4, "phrase_preview_velocity_multiplier", 1.0f);
    BindInt32(this, &scene_functions_to_store, 4, "scene_functions_to_store", 511);
    // The -1 is no valid position in a zero-based list, so a reader must test for it before
    // looking up a button.
    BindInt32(this, &last_pressed_scene_button, 4, "last_pressed_scene_button", -1);
    BindInt8(this, &optimize_loaded_phrases_memory, 1, "optimize_loaded_phrases_memory", 0);
    BindInt32(this, &plugin_window_always_on_top, 4, "plugin_window_always_on_top", 0);
    BindInt8(this, &add_chord_scale_abs_track_buttons, 1, "add_chord_scale_abs_track_buttons", 1);
    // Registered last, although the class declares the member beside last_edited_rule. The order
    // of registration comes from the calls in this constructor, so moving a declaration in the
    // class does not change it.
    BindString(this, &rules_editor_set_scales, 16, "rules_editor_set_scales", "");
}
