/*
 * Holds the editor's bound preferences to a fixed list of keys, types and defaults, and follows
 * their values through construction, load, store and a restart. A binding ties a member of
 * EditorPreferences to a name in the settings. The tests walk table rows and bindings side by side
 * and compare values as text, so one comparison covers the different types. The API key stands
 * apart: it has a row but no binding, and lives in a file of its own. Further cases check what
 * tracks, chord colours and generators take from the settings.
 */
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include "framework/LocaleFreeNumbers.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/PhraseDB.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/Track.h"
#include "tests/editor/PrefsTestEnvironment.h"
#include "theory/BasicChord.h"
#include "theory/ChordDisplayName.h"
#include "theory/TheorySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace
{
// The bound preferences as the settings have always listed them: key, type (L 'LONG', B 'BYTE', U 'UBYT',
// S 'SHRT', F 'FLOT', T text, R rectangle, P point, A a block of 'LONG' values stored as raw bytes, its first
// value given) and default, in registration order.
struct BoundKey
{
    // The full key, which can be longer than the name in the settings; StoredName gives the stored
    // form.
    const char* key;
    // TypeCode turns the letter into a bound_type. A and L end as the same code, so IsArray is
    // needed as well to tell a block from a single value.
    char type;
    // Read by ListedDefault according to the letter: "empty" stands for no text in a T row,
    // colours are written in hex, and R and P rows must already have the spacing that ValueText
    // prints.
    const char* initial;
};
// The position of a row matters: the tests step through the bindings with an index that advances
// for each row but ai_api_key. A row in the wrong place shifts the comparison for the rows after
// it, so a new preference goes where its binding is registered.
constexpr BoundKey kBoundKeys[] = {
    {"last_midi_export_directory", 'T', "empty"},
    {"last_audio_export_directory", 'T', "empty"},
    {"v5_2_reset_saving_vsti_states", 'B', "0"},
    {"set_notes_to_nearest_scale_chord_notes", 'L', "0"},
    {"compositions_directory", 'T', "empty"},
    {"custom_tracktemplates_directory", 'T', "empty"},
    {"pref_models_folder", 'T', "empty"},
    {"send_midi_reset_all_controllers", 'L', "1"},
    {"send_midi_reset_pan", 'L', "1"},
    {"send_midi_reset_volume", 'L', "1"},
    {"receive_midi_mcu", 'B', "0"},
    {"mcu_input_midi_port", 'T', "empty"},
    {"send_midi_mcu", 'B', "0"},
    {"mcu_output_midi_port", 'T', "empty"},
    {"open_browsers_in_separate_window", 'L', "0"},
    {"open_inspectors_in_separate_window", 'L', "0"},
    {"open_browsers_window_on_top", 'L', "0"},
    {"open_inspector_windows_on_top", 'L', "0"},
    {"default_instrument_for_new_tracks", 'L', "4"},
    {"add_midi_volume_to_new_tracks", 'L', "0"},
    {"add_midi_pan_to_new_tracks", 'L', "0"},
    {"add_transpose_to_new_tracks", 'L', "0"},
    {"add_expression_slider_to_new_tracks", 'L', "1"},
    {"add_audio_level_and_peak_to_tracks", 'L', "1"},
    {"font_scaling", 'L', "100"},
    {"ask_to_apply_changes_to_phrase", 'L', "0"},
    {"default_track_note_coloring", 'L', "139"},
    {"default_track_is_phrase_name_displayed", 'L', "1"},
    {"default_track_are_chord_notes_shown", 'L', "1"},
    {"default_track_are_chord_notes_editable", 'L', "0"},
    {"default_track_note_shading_option", 'L', "2"},
    {"default_track_phrase_shading_option", 'L', "2"},
    {"default_track_are_note_parameters_shown", 'L', "0"},
    {"default_track_is_cpe_shown", 'L', "0"},
    {"default_track_are_all_notes_names_shown", 'L', "0"},
    {"midi_import_scale_detection_kind", 'B', "1"},
    {"midi_chord_buttons_color_scheme", 'L', "5"},
    {"midi_chord_buttons_preview_option", 'L', "9"},
    {"midi_allow_name_editing_for_doubleclick", 'L', "0"},
    {"midi_must_select_next_button_for_midi_in", 'L', "0"},
    {"midi_must_add_new_button_at_the_end", 'L', "0"},
    {"midi_midi_in_is_enabled", 'L', "0"},
    {"use_utf8_for_sharp_flat", 'L', "1"},
    {"disable_auto_layout_during_phrase_dragging", 'L', "1"},
    {"app_highlight_c_note", 'L', "1"},
    {"allow_copy_paste_between_applications", 'L', "0"},
    {"auto_set_font_size", 'L', "1"},
    {"font_size_delta", 'L', "0"},
    {"fallback_font", 'T', kDefaultFallbackFontPath},
    {"vst_use_relative_sync_to_host", 'L', "0"},
    {"vst_reset_playback_position_when_relative_sync", 'L', "0"},
    {"preview_velocity", 'L', "100"},
    {"chord_preview_from_c4", 'L', "0"},
    {"invert_piano_roll_scrolling_direction", 'L', "0"},
    {"invert_scrolling_direction", 'B', "0"},
    {"vst_editor_windows_always_on_top", 'L', "0"},
    {"send_keystroke_to_velquor", 'L', "1"},
    {"guitar_preview_velocity", 'L', "100"},
    {"guitar_preview_phrase", 'B', "1"},
    {"midi_analysis_allowed_imprecision", 'L', "24"},
    {"track_convert_phrases_for_drummap_change", 'L', "0"},
    {"base_octave", 'L', "-1"},
    {"quick_suggestion_placement", 'L', "0"},
    {"show_markov_melody", 'L', "0"},
    {"cursor_jumps_to_playback_start_when_stopped", 'L', "0"},
    {"start_playback_from_timeline_selection", 'L', "0"},
    {"stop_playback_at_the_end_of_timeline_selection", 'L', "0"},
    {"show_random_note_generator", 'L', "0"},
    {"enable_tone_row", 'L', "0"},
    {"enable_sync_with_host", 'L', "0"},
    {"find_closest_match_for_chords", 'L', "0"},
    {"midi_export_always_use_0_noteoff_velocity", 'L', "0"},
    {"embed_program_change_in_exported_midi", 'L', "0"},
    {"show_history_for_phrases", 'L', "0"},
    {"past_history_states_to_store", 'L', "15"},
    {"master_track_maximum_font_size", 'F', "48.0"},
    {"newcomp_default_master_track_height", 'L', "48"},
    {"chord_note_style", 'L', "1"},
    {"chord_name_style", 'L', "32"},
    {"chord_inversion_style", 'L', "35"},
    {"allow_font_and_style_adjustments", 'L', "0"},
    {"use_slash_note_for_voicings", 'L', "1"},
    {"enable_lock_to_scale_for_all_phrases", 'L', "0"},
    {"history_keep_last_N_entries", 'L', "50"},
    {"chord_list_separator", 'L', "0"},
    {"tonality_major", 'L', "0xFFFF0000"},
    {"tonality_minor", 'L', "0xFF0070FF"},
    {"tonality_suspended", 'L', "0xFF00FF00"},
    {"tonality_diminished", 'L', "0xFFFFFF00"},
    {"tonality_augmented", 'L', "0xFF00FFFF"},
    {"tonality_saturation", 'L', "80"},
    {"tonality_value", 'L', "255"},
    {"tonality_value_decrease_for_unknown_triads", 'L', "40"},
    {"harmony_harmonic", 'L', "0xFF5BEF71"},
    {"harmony_medium", 'L', "0xFFFFE800"},
    {"harmony_disharmonic", 'L', "0xFFFF0000"},
    {"distance_close", 'L', "0xFF5BEF71"},
    {"distance_farther", 'L', "0xFFFFE800"},
    {"distance_distant", 'L', "0xFFFF0000"},
    {"rhythm_menu_setup_generator_for_note_count", 'L', "1"},
    {"db_display", 'L', "3"},
    {"voicing_track_note_shading", 'L', "0"},
    {"voicing_track_show_all_note_names", 'L', "0"},
    {"voicing_track_chord_preview", 'L', "3"},
    {"voicing_track_explanation_displayed", 'L', "0"},
    {"master_track_color_option", 'L', "5"},
    {"master_track_chord_preview", 'L', "0"},
    {"master_track_guitar_chord", 'B', "0"},
    {"allow_displaying_two_note_chords", 'L', "0"},
    {"seventh_chord_has_higher_priority", 'L', "0"},
    {"chord_detection_options", 'L', "13"},
    {"show_ff_rew_buttons", 'L', "1"},
    {"show_metronome_button", 'L', "1"},
    {"misc_list_editing_state", 'L', "1"},
    {"misc_list_chords_state", 'L', "1"},
    {"misc_list_inspectors_state", 'L', "1"},
    {"misc_list_newcomposition_state", 'L', "1"},
    {"misc_list_newtrack_state", 'L', "1"},
    {"misc_list_midiexport_state", 'L', "1"},
    {"misc_list_midirecording_state", 'L', "1"},
    {"misc_list_vstplugins_state", 'L', "1"},
    {"misc_list_vstvst3au_state", 'L', "1"},
    {"misc_list_analysis_state", 'L', "1"},
    {"misc_list_history_state", 'L', "1"},
    {"misc_list_help_state", 'L', "1"},
    {"misc_list_experimental_state", 'L', "1"},
    {"misc_list_rhythm_editing_state", 'L', "1"},
    {"misc_list_ai_functions_state", 'L', "1"},
    {"misc_list_models_state", 'L', "1"},
    {"ui_list_theme_state", 'L', "1"},
    {"ui_list_colors_state", 'L', "1"},
    {"ui_list_shapes_state", 'L', "1"},
    {"ui_list_font_state", 'L', "1"},
    {"ui_list_noteshading_state", 'L', "1"},
    {"ui_list_chordcoloring_state", 'L', "1"},
    {"keyboard_list_shortcuts_state", 'L', "1"},
    {"keyboard_list_trackheaders_state", 'L', "1"},
    {"keyboard_list_timeline_state", 'L', "1"},
    {"keyboard_list_mastertrack_state", 'L', "1"},
    {"keyboard_list_workspace_state", 'L', "1"},
    {"keyboard_list_phraseeditor_state", 'L', "1"},
    {"keyboard_list_melodyeditor_state", 'L', "1"},
    {"keyboard_list_chordselector_state", 'L', "1"},
    {"action_when_opening_line", 'L', "1"},
    {"action_when_restoring_line", 'L', "1"},
    {"global_default_voicing_apply_on_chord", 'L', "1"},
    {"song_start_timecode", 'L', "0"},
    {"midi_smpte_format", 'L', "24"},
    {"chord_operations_show_9_11_13", 'B', "9"},
    {"chord_operations_show_dim_aug", 'B', "1"},
    {"history_use_memory", 'L', "1"},
    {"last_edited_rule", 'T', "empty"},
    {"scrollbar_width_was_reset2", 'L', "0"},
    {"max_scrolling_delta_y", 'F', "50.0"},
    {"scrolling_delta_accelerate", 'F', "0.25"},
    {"scrolling_delta_decelerate", 'F', "0.5"},
    {"scrolling_delta_mousewheel", 'F', "4.0"},
    {"use_color_icons", 'L', "1"},
    {"open_default_vqcomp", 'L', "0"},
    {"reset_phrase_editor_for_new", 'L', "0"},
    {"chord_palette_always_on_top", 'L', "0"},
    {"default_paint_tool", 'B', "1"},
    {"pe_is_midi_cc_editing_shown", 'L', "1"},
    {"enable_mouse_wheel_on_track_sliders", 'L', "0"},
    {"show_vst_plugins", 'B', "1"},
    {"show_vst3_plugins", 'B', "1"},
    {"show_sf2", 'B', "1"},
    {"show_sfz", 'B', "1"},
    {"show_instrument_plugins", 'B', "1"},
    {"show_effect_plugins", 'B', "1"},
    {"use_chord_degree_for_labels", 'L', "1"},
    {"display_absolute_note_in_labels", 'L', "1"},
    {"display_octave_offset_in_labels", 'L', "0"},
    {"v47_color_chord_notes", 'B', "1"},
    {"chord_note_colors_v5", 'A', "0xFF55CC79"},
    {"info_displayed_about_cc_rubberbox", 'B', "0"},
    {"daw_reset_track_sizes", 'B', "1"},
    {"daw_reset_tracks_to_size", 'S', "3"},
    {"daw_set_track_colors", 'B', "1"},
    {"daw_hide_track_controllers", 'B', "1"},
    {"phrase_editor_daw_display_mute", 'B', "1"},
    {"phrase_editor_daw_display_name", 'B', "0"},
    {"default_rhythm_length_to_generate_option", 'L', "-1"},
    {"default_rhythm_length_variation_option32", 'L', "0"},
    {"default_rhythm_length_variation_order32", 'L', "33"},
    {"rhythm_display_velocity_bar", 'L', "1"},
    {"rhythm_edit_velocity", 'L', "3"},
    {"enable_ai_functions", 'L', "0"},
    {"ai_api_key", 'T', "empty"},
    {"ai_model", 'T', "empty"},
    {"all_tokens_used", 'L', "0"},
    {"all_sent_tokens_used", 'L', "0"},
    {"all_recv_tokens_used", 'L', "0"},
    {"ai_base_url", 'T', "https://api.openai.com/v1/"},
    {"ai_temperature", 'F', "0.5"},
    {"ai_max_reply_tokens", 'L', "1000"},
    {"ai_use_max_completion_tokens", 'B', "0"},
    {"ai_genre", 'T', "empty"},
    {"ai_mood", 'T', "empty"},
    {"ai_complexity", 'T', "empty"},
    {"ai_use_scale", 'B', "0"},
    {"ai_setup_track_structure", 'B', "1"},
    {"ai_setup_track_structure_complexity", 'B', "0"},
    {"ai_setup_track_progressions", 'B', "1"},
    {"ai_explain_chords", 'B', "0"},
    {"ai_chords_allow_additional_input", 'B', "0"},
    {"ai_chords_additional_input", 'T', "empty"},
    {"ai_must_display_right_click_message", 'B', "1"},
    {"ai_phrase_allow_additional_input", 'B', "0"},
    {"ai_phrase_note_kind", 'L', "6"},
    {"ai_explain_phrase", 'B', "0"},
    {"ai_phrase_additional_input", 'T', "empty"},
    {"ai_phrase_type", 'T', "empty"},
    {"ai_phrase_length", 'L', "2048"},
    {"ai_use_big_font", 'B', "0"},
    {"ai_rules_allow_additional_input", 'B', "0"},
    {"ai_explain_rules", 'B', "1"},
    {"ai_rules_additional_input", 'T', "empty"},
    {"ai_chat_last_frame", 'R', "(100, 100, 400, 400)"},
    {"pe_ai_local_genre", 'T', "empty"},
    {"pe_ai_local_mood", 'T', "empty"},
    {"pe_ai_local_complexity", 'T', "empty"},
    {"pe_ai_phrase_note_kind", 'L', "6"},
    {"pe_ai_local_explain_phrase", 'B', "0"},
    {"pe_ai_additional_input", 'T', "empty"},
    {"pe_ai_phrase_type", 'T', "empty"},
    {"pref_throw_away_redundant_cc", 'B', "1"},
    {"enable_midi_in_for_keyboard", 'B', "0"},
    {"source_track_id", 'L', "-3"},
    {"virtual_keyboard_play_mode", 'B', "0"},
    {"virtual_keyboard_minnote", 'S', "36"},
    {"virtual_keyboard_maxnote", 'S', "96"},
    {"virtual_keyboard_size", 'F', "6.0"},
    {"virtual_keyboard_position", 'P', "(0, 0)"},
    {"virtual_keyboard_chord_mode", 'B', "1"},
    {"virtual_keyboard_computer_keys", 'B', "0"},
    {"virtual_keyboard_key_layout", 'B', "0"},
    {"UIGuitarTabView_string_distance", 'F', "0.0"},
    {"UIGuitarTabView_to_fret", 'S', "21"},
    {"enable_mouse_wheel_over_tracks", 'L', "1"},
    {"display_midi_import_options", 'L', "1"},
    {"lines_can_be_renamed", 'B', "0"},
    {"link_phrase_replace_mode", 'B', "0"},
    {"app_note_editing_with_pencil", 'L', "1"},
    {"app_note_editing_and_transpose", 'L', "1"},
    {"global_phraseditor_show_2nd_cursor", 'L', "3"},
    {"right_hand_latency_compensation_1_per_64", 'S', "4"},
    {"right_hand_left_section_change_melody_option", 'S', "0"},
    {"using_master_track_info_count", 'B', "2"},
    {"midigen_instrument", 'U', "0"},
    {"midigen_length", 'L', "1024"},
    {"midigen_continue", 'L', "0"},
    {"midigen_use_current_track_instruments", 'U', "0"},
    {"midigen_last_create_or_continue_selection", 'U', "0"},
    {"midigen_composition_length", 'L', "4096"},
    {"midigen_composition_continue", 'L', "0"},
    {"midigen_temperature", 'F', "1.0"},
    {"midigen_top_p", 'F', "0.98"},
    {"midigen_top_k", 'L', "10"},
    {"midigen_creativity", 'F', "0.5"},
    {"midigen_show_expert_options", 'U', "0"},
    {"midigen_use_last_seed", 'U', "0"},
    {"midigen_composition_continue_add_new_tracks", 'U', "0"},
    {"midigen_composition_continue_delete_notes", 'U', "0"},
    {"unload_model_after_each_generation", 'U', "0"},
    {"use_new_variations_menu", 'B', "1"},
    {"primary_time_size", 'F', "2.0"},
    {"secondary_time_size", 'F', "1.0"},
    {"primary_time_color", 'L', "15925248"},
    {"secondary_time_color", 'L', "15925248"},
    {"drag_midi_what", 'B', "0"},
    {"drag_midi_time", 'B', "0"},
    {"audio_export_decay_seconds", 'F', "1.0"},
    {"audio_export_individual_tracks", 'B', "0"},
    {"audio_export_add_resolution_and_format", 'B', "0"},
    {"ai_restore_last_chat_messages", 'B', "1"},
    {"use_other_render_driver", 'U', "0"},
    {"phrase_preview_velocity_multiplier", 'F', "1.0"},
    {"scene_functions_to_store", 'L', "511"},
    {"last_pressed_scene_button", 'L', "-1"},
    {"optimize_loaded_phrases_memory", 'B', "0"},
    {"plugin_window_always_on_top", 'L', "0"},
    {"add_chord_scale_abs_track_buttons", 'B', "1"},
    {"rules_editor_set_scales", 'T', "empty"},
};

// Gives the code a binding should carry for a letter of the table. L and A share the default
// branch, as does a letter the switch doesn't know, so a mistyped letter is compared as Int32 and
// fails unless the member is one.
uint32_t TypeCode(char type)
{
    switch (type)
    {
    case 'B':
        return bound_type::Int8;
    case 'U':
        return bound_type::UInt8;
    case 'S':
        return bound_type::Int16;
    case 'F':
        return bound_type::Float;
    case 'T':
        return bound_type::String;
    case 'R':
        return bound_type::Rect;
    case 'P':
        return bound_type::Point;
    default:
        return bound_type::Int32;
    }
}

// Settings names keep 31 characters; the two rhythm variation keys would meet there.
std::string StoredName(const char* key)
{
    // Both variation keys begin with the same 31 characters, default_rhythm_length_variation. The
    // order key keeps that cut name, so the option key needs a name of its own or the two values
    // would land on one entry.
    if (std::strcmp(key, "default_rhythm_length_variation_option32") == 0) return kRhythmVariationOptionKey;
    // The cut can leave little between two keys: default_track_are_chord_notes_shown and
    // default_track_are_chord_notes_editable then differ in their last character alone, s against
    // e. Check a new key for this; NoTwoKeysShareAStoredName does so for the bound ones.
    return std::string(key).substr(0, 31);
}

// A bound member's value as text, whatever its type, so one comparison serves every row.
std::string ValueText(const bound_member& binding)
{
    const locale_free::NumericScope numbers; // the test reads and writes numbers with a dot too
    // Big enough for a rectangle: a %g number takes at most 13 characters, so four of them with
    // brackets and separators need 60, and one more for the closing zero.
    char text[96] = {};
    switch (binding.type)
    {
    case bound_type::Int8:
        // std::to_string takes the int8_t as an int, so a value of 1 reads "1" and not the
        // character with code 1.
        return std::to_string(*static_cast<const int8_t*>(binding.member));
    case bound_type::UInt8:
        return std::to_string(*static_cast<const uint8_t*>(binding.member));
    case bound_type::Int16:
        return std::to_string(*static_cast<const int16_t*>(binding.member));
    case bound_type::Int32:
        // For a bound array this is the first element, which is the one its table row lists.
        return std::to_string(*static_cast<const int32_t*>(binding.member));
    case bound_type::Float:
        // %g drops trailing zeros and rounds to six digits: 48.0 reads "48", and the float nearest
        // to 0.98 reads "0.98".
        std::snprintf(text, sizeof text, "%g", double(*static_cast<const float*>(binding.member)));
        return text;
    case bound_type::String:
        return std::string(static_cast<const PString*>(binding.member)->View());
    case bound_type::Rect:
    {
        const auto& r = *static_cast<const PRect*>(binding.member);
        std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", double(r.left), double(r.top), double(r.right),
                      double(r.bottom));
        return text;
    }
    case bound_type::Point:
    {
        const auto& p = *static_cast<const PPoint*>(binding.member);
        std::snprintf(text, sizeof text, "(%g, %g)", double(p.x), double(p.y));
        return text;
    }
    default:
        // Matches no numeric default, so a numeric member bound with a type that has no branch
        // above fails the comparison.
        return "?";
    }
}

// The listed default written the way ValueText writes values.
std::string ListedDefault(const BoundKey& key)
{
    const locale_free::NumericScope numbers; // the test reads and writes numbers with a dot too
    const std::string text = key.initial;
    if (key.type == 'T') return text == "empty" ? std::string() : text;
    if (key.type == 'R' || key.type == 'P') return text;
    if (key.type == 'F')
    {
        char out[32];
        // The same route through float and %g as in ValueText, so both sides round alike: "48.0"
        // gives "48".
        std::snprintf(out, sizeof out, "%g", double(std::stof(text)));
        return out;
    }
    // Base 0 lets a row use decimal or 0x hex; a leading 0 would mean octal. The wide type is
    // needed because 0xFFFF0000 is 4294901760, more than a signed 32-bit number holds.
    const long long number = std::stoll(text, nullptr, 0);
    // Four-byte values are turned to signed, as the member holds them: 0xFFFF0000 becomes -65536,
    // which is the text ValueText gives for that member. The smaller types list plain numbers that
    // fit as they are.
    return std::to_string(key.type == 'L' || key.type == 'A' ? int32_t(uint32_t(number)) : int32_t(number));
}

// Looks a binding up by its stored name and gives null when there is none. A key longer than 31
// characters has to go through StoredName first; ai_api_key is short enough to be passed as it is.
const bound_member* FindBinding(const EditorPreferences& preferences, const std::string& name)
{
    for (int i = 0; i < preferences.CountBindings(); ++i)
        if (preferences.BindingAt(i)->name == name) return preferences.BindingAt(i);
    return nullptr;
}

using BoundPreferences = PrefsTest;
} // namespace

// No load runs here, so the values come from construction alone. Rows and bindings are compared
// pairwise, which catches a reordered registration as well as a wrong type or default.
TEST_F(BoundPreferences, EveryKeyIsBoundInOrderWithItsTypeAndHoldsItsDefaultFromConstruction)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    const EditorPreferences& preferences = editor.Preferences();
    int index = 0;
    for (const BoundKey& key : kBoundKeys)
    {
        SCOPED_TRACE(key.key);
        // This row has no binding, so its absence is checked and index stays where it is.
        // Advancing it would put the rows that follow one binding off.
        if (std::strcmp(key.key, "ai_api_key") == 0)
        {
            EXPECT_EQ(FindBinding(preferences, key.key), nullptr) << "the key never goes into the settings";
            EXPECT_TRUE(preferences.ai_api_key.IsEmpty());
            continue;
        }
        const bound_member* binding = preferences.BindingAt(index++);
        // Fatal, because the checks below read through the pointer.
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->name, StoredName(key.key));
        EXPECT_EQ(binding->type, TypeCode(key.type));
        EXPECT_EQ(binding->IsArray(), key.type == 'A');
        EXPECT_EQ(ValueText(*binding), ListedDefault(key));
    }
    // By now index is the number of rows less the API key's, so a binding added without a row
    // shows up here.
    EXPECT_EQ(preferences.CountBindings(), index) << "nothing bound beyond the list";
}

// A value is stored under this name, so two members sharing one could take each other's value at
// the next load. With j starting past i, a pair is compared once and no binding meets itself.
// EXPECT_STRNE compares the characters, where EXPECT_NE would compare pointers.
TEST_F(BoundPreferences, NoTwoKeysShareAStoredName)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    const EditorPreferences& preferences = editor.Preferences();
    for (int i = 0; i < preferences.CountBindings(); ++i)
        for (int j = i + 1; j < preferences.CountBindings(); ++j)
            EXPECT_STRNE(preferences.BindingAt(i)->name, preferences.BindingAt(j)->name);
}

// What the store writes here comes from the defaults, apart from the two members that the load
// changes. The lookup goes by name and type together, so a right name with a wrong type fails.
TEST_F(BoundPreferences, EmptySettingsKeepTheDefaultsAndTheStoreWritesEveryKeyWithItsType)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(editor.LoadEditorPreferences(), 0);
    ASSERT_EQ(editor.StoreEditorPreferences(), 0);
    const EditorPreferences& preferences = editor.Preferences();
    int index = 0;
    for (const BoundKey& key : kBoundKeys)
    {
        if (std::strcmp(key.key, "ai_api_key") == 0) continue;
        SCOPED_TRACE(key.key);
        const bound_member* binding = preferences.BindingAt(index++);
        // These two leave their listed value during the load and are checked after the loop. Their
        // stored type is still checked with the rest.
        if (std::strcmp(key.key, "compositions_directory") != 0 &&
            std::strcmp(key.key, "v5_2_reset_saving_vsti_states") != 0)
        {
            EXPECT_EQ(ValueText(*binding), ListedDefault(key));
        }
        // The block is looked up as a Buffer of raw bytes although its elements are bound as
        // Int32, and text goes by the message's own string type. The remaining letters are stored
        // with the type they are bound with.
        const uint32_t stored = key.type == 'T'   ? message_type::String
                                : key.type == 'A' ? bound_type::Buffer
                                                  : TypeCode(key.type);
        EXPECT_NE(settings().IndexOf(binding->name, stored), -1);
    }
    // The two that a first load changes on purpose: the compositions folder is made, the one-time reset done.
    EXPECT_EQ(std::string(preferences.compositions_directory.View()), DataFolder() + "/Compositions");
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder() + "/Compositions"));
    EXPECT_EQ(preferences.v5_2_reset_saving_vsti_states, 1);
}

// The chord colours read the settings themselves, with defaults of their own where a key is missing (a
// saturation of 100 where the editor's is 80): the first start, before anything was stored, colours a chord
// as every later start does.
TEST_F(BoundPreferences, AFirstStartColoursChordsAsEveryLaterStart)
{
    EXPECT_EQ(ReadTheorySetting(chord_display_settings::kTonalitySaturation), 100) << "nothing loaded yet";
    // Semitones above the root: the root itself, the major third and the fifth.
    const int16_t major[] = {0, 4, 7};
    const BasicChord chord("major", 3, major);
    uint32_t first = 0;
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(editor.LoadEditorPreferences(), 0);
        // Still before the store: the load alone puts the editor's defaults where the chord code
        // reads them, so the colour taken next already uses 80.
        EXPECT_EQ(ReadTheorySetting(chord_display_settings::kTonalitySaturation), 80);
        first = chord.GetTonalityColor();
        ASSERT_EQ(editor.StoreEditorPreferences(), 0);
    }
    // A fatal failure inside a helper ends just the helper. This macro ends the test too, so the
    // comparison below doesn't run on settings that failed to come back.
    ASSERT_NO_FATAL_FAILURE(RestartThroughSettingsFile());
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(editor.LoadEditorPreferences(), 0);
    EXPECT_EQ(chord.GetTonalityColor(), first);
    // Saturation 80 of 255 at full value: red, and green and blue 175.
    EXPECT_EQ(first, 0xFFFFAFAFu);
}

// Both members are Int32, while the entries are a float and a string that even reads as a number.
// Neither is converted, or 7 and 150 would show in place of 0 and 100.
TEST_F(BoundPreferences, AKeyOfAnotherTypeLeavesTheDefaultAndIsReplacedAtTheStore)
{
    settings().AddFloat("font_size_delta", 7.0f);
    settings().AddString("font_scaling", "150");
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    EXPECT_EQ(editor.Preferences().font_size_delta, 0);
    EXPECT_EQ(editor.Preferences().font_scaling, 100);
    editor.StoreEditorPreferences();
    // The store has to drop the old entry as well as write the new one, or the name would stay in
    // the settings under two types.
    EXPECT_EQ(settings().IndexOf("font_size_delta", message_type::Float), -1);
    EXPECT_EQ(settings().GetInt32("font_size_delta"), 0);
    EXPECT_EQ(settings().GetInt32("font_scaling"), 100);
}

// Every bound member changed away from its default, then carried by the settings file into a new process.
TEST_F(BoundPreferences, EveryBoundMemberRoundTripsThroughTheSettingsFile)
{
    // The values as the first editor holds them after its own reload, as text and in binding
    // order. Declared outside the block so that it outlives that editor and can be compared after
    // the restart.
    std::vector<std::string> expected;
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        EditorPreferences& preferences = editor.Preferences();
        for (int i = 0; i < preferences.CountBindings(); ++i)
        {
            const bound_member& binding = *preferences.BindingAt(i);
            // A value the row of the member offers, when it has one; otherwise a step from the default.
            const PreferenceCollectionItem* row = nullptr;
            // A row is matched by address: its value points at the same member as the binding. The
            // loop has no break, so the last match counts if several rows share a member.
            for (int r = 0; r < editor.PreferenceRows().CountRows(); ++r)
            {
                const auto& value = editor.PreferenceRows().RowAt(r)->value;
                const void* address = std::visit(
                    [](auto v) -> const void*
                    {
                        // A row without a value holds std::monostate and yields null, which
                        // matches no bound member. The other alternatives convert to const void*,
                        // so pointers of different types can be compared with the binding's.
                        if constexpr (std::is_same_v<decltype(v), std::monostate>)
                            return nullptr;
                        else
                            return v;
                    },
                    value);
                if (address == binding.member) row = editor.PreferenceRows().RowAt(r);
            }
            int32_t rowValue = 0;
            if (row != nullptr)
            {
                // The starting pick for a row. Its choices, then the bit set case, then the switch
                // case may override it, so the order of these steps decides which value holds.
                rowValue = int32_t(row->maximum);
                // Ends on the last choice that differs from the current value: of 1, 2 and 3 with
                // 3 in force it picks 2. A value the row offers is wanted because the load may
                // correct one that is out of range.
                for (const PreferenceChoice& choice : row->choices)
                    if (std::to_string(choice.value) != ValueText(binding)) rowValue = choice.value;
                if (row->kind == preference_kind::BitSetChoice) rowValue = 1;
                // Flips it, so a switch that starts at 1 goes to 0 and counts as changed too.
                if (row->kind == preference_kind::Switch) rowValue = ValueText(binding) == "0" ? 1 : 0;
            }
            switch (binding.type)
            {
            // Without a row the member moves one up from its default, for example from 0 to 1.
            // With a row, the picked value has to fit eight bits to survive the cast.
            case bound_type::Int8:
                *static_cast<int8_t*>(binding.member) =
                    int8_t(row ? rowValue : *static_cast<int8_t*>(binding.member) + 1);
                break;
            // The U rows of the table default to 0, so 1 is a change for each of them. A new one
            // that defaults to 1 would need another value here, or the last check of this test
            // fails.
            case bound_type::UInt8:
                *static_cast<uint8_t*>(binding.member) = 1;
                break;
            case bound_type::Int16:
                *static_cast<int16_t*>(binding.member) += 1;
                break;
            // For chord_note_colors_v5 this changes the first element alone, which is also the one
            // ValueText reads back.
            case bound_type::Int32:
                *static_cast<int32_t*>(binding.member) =
                    row ? rowValue : *static_cast<int32_t*>(binding.member) + 1;
                break;
            // Without a row, a default of 0.98 would step to 1.23, far more than the rounding of
            // %g could hide.
            case bound_type::Float:
                *static_cast<float*>(binding.member) =
                    row ? float(row->maximum) : *static_cast<float*>(binding.member) + 0.25f;
                break;
            // The name is part of the text, so two string members swapped on their way through the
            // file would not pass.
            case bound_type::String:
                static_cast<PString*>(binding.member)
                    ->SetTo((std::string("value of ") + binding.name).c_str());
                break;
            // Four different numbers, so two swapped sides show up.
            case bound_type::Rect:
                *static_cast<PRect*>(binding.member) = PRect(1, 2, 3, 4);
                break;
            case bound_type::Point:
                *static_cast<PPoint*>(binding.member) = PPoint(5, 6);
                break;
            }
        }
        // The scrolling values are the toolkit's, process-wide: the editor's members only carry them to the
        // file.
        toolkit_options::SetMaxScrollingDeltaY(preferences.max_scrolling_delta_y);
        toolkit_options::SetScrollingDeltaMousewheel(preferences.scrolling_delta_mousewheel);
        toolkit_options::SetScrollingDeltaDecelerate(preferences.scrolling_delta_decelerate);
        toolkit_options::SetScrollingDeltaAccelerate(preferences.scrolling_delta_accelerate);
        editor.StoreEditorPreferences();
        // What a load keeps of those values (clamped where a value left its range) is what must come back.
        editor.LoadEditorPreferences();
        for (int i = 0; i < preferences.CountBindings(); ++i)
            expected.push_back(ValueText(*preferences.BindingAt(i)));
        // Writes the values as the load left them, so the settings file that the restart reads
        // agrees with expected.
        editor.StoreEditorPreferences();
    }
    RestartThroughSettingsFile();
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    const EditorPreferences& preferences = editor.Preferences();
    // Counts bindings, not rows. It fits expected as well, because that list was filled from the
    // bindings and so has no place for the API key.
    int index = 0;
    for (const BoundKey& key : kBoundKeys)
    {
        if (std::strcmp(key.key, "ai_api_key") == 0) continue;
        SCOPED_TRACE(key.key);
        const std::string value = ValueText(*preferences.BindingAt(index));
        EXPECT_EQ(value, expected[size_t(index)]);
        EXPECT_NE(value, ListedDefault(key)) << "the round trip must carry a changed value";
        ++index;
    }
}

// Follows a key through its life: typed, stored in its own file, read back after a restart and
// emptied. The settings are examined in two ways, by name and as raw bytes.
TEST_F(BoundPreferences, TheAPIKeyLivesInAPrivateFileAndNeverInTheSettings)
{
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        editor.Preferences().ai_api_key.SetTo("sk-test-0123456789");
        editor.StoreEditorPreferences();
    }
    EXPECT_EQ(settings().IndexOf("ai_api_key", message_type::Any), -1);
    // Searching the flattened bytes would also find the key under another name. Building the
    // string from iterators keeps zero bytes, so the search doesn't stop at the first one.
    const std::vector<uint8_t> flat = settings().Flattened();
    EXPECT_EQ(std::string(flat.begin(), flat.end()).find("sk-test"), std::string::npos);
    // The struct keyword is needed because the function stat has the same name and hides the type.
    struct stat file;
    ASSERT_EQ(::stat(KeyPath().c_str(), &file), 0);
    // The mask leaves out the file type bits that st_mode also carries. 0600 is read and write for
    // the owner and nothing for group or others.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder;
    ASSERT_EQ(::stat((fScratch / "config/velquor").c_str(), &folder), 0);
    // A folder needs the execute bit to be entered, hence 7 for the owner where the file has 6.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Compared whole, so a newline added by the writer would fail it.
    EXPECT_EQ(ReadTextFile(KeyPath()), "sk-test-0123456789");

    // The first editor has ended with its block, so the key checked below comes from the load and
    // not from a member still in memory.
    RestartThroughSettingsFile();
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    EXPECT_EQ(std::string(editor.Preferences().ai_api_key.View()), "sk-test-0123456789");
    // Emptying the key removes its file.
    editor.Preferences().ai_api_key.SetTo("");
    editor.StoreEditorPreferences();
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
}

// The load does the move by itself: no store runs here, yet the entry is gone from the settings
// and the key is in its file. A later write of the settings then has no key to carry along.
TEST_F(BoundPreferences, APlainKeyFromAnOlderSettingsFileMovesToItsOwnFile)
{
    settings().AddString("ai_api_key", "sk-legacy-key");
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    EXPECT_EQ(std::string(editor.Preferences().ai_api_key.View()), "sk-legacy-key");
    EXPECT_EQ(settings().IndexOf("ai_api_key", message_type::Any), -1);
    EXPECT_EQ(ReadTextFile(KeyPath()), "sk-legacy-key");
}

// An empty key at the store can mean two things: the user cleared it, or the load could not take
// it from the file. The store deletes the file in the first case and must keep it in the second,
// so the two have to be told apart.
TEST_F(BoundPreferences, AKeyFileThatCannotBeReadIsLeftAloneByTheStore)
{
    // Nothing a service hands out is this long: the file is not taken for a key, and not thrown away either.
    std::filesystem::create_directories(fScratch / "config/velquor");
    // Plain letters throughout: nothing but the length sets this text apart from a key.
    const std::string odd(20000, 'k');
    WriteTextFile(KeyPath(), odd);
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        EXPECT_TRUE(editor.Preferences().ai_api_key.IsEmpty());
        editor.StoreEditorPreferences();
    }
    EXPECT_EQ(ReadTextFile(KeyPath()), odd);

    // A key the user types replaces it.
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    // This editor meets the same long file and starts with an empty key again. Text in the member
    // is what makes the store write over the file.
    editor.LoadEditorPreferences();
    editor.Preferences().ai_api_key.SetTo("sk-new");
    editor.StoreEditorPreferences();
    EXPECT_EQ(ReadTextFile(KeyPath()), "sk-new");
}

// The "default_track_…" preferences are what a track made after the load starts with; the defaults give the
// tracks of a first start, whose chord notes are shown but not editable.
TEST_F(BoundPreferences, ANewTrackStartsWithTheStoredTrackDisplayDefaults)
{
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        // No editor is handed to the track. It picks up the defaults in force when it is
        // constructed, so the load has to come first.
        const Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
        EXPECT_EQ(track.showChordNotes, 1);
        EXPECT_EQ(track.showAllNotes, 0) << "chord notes not editable";
        EXPECT_EQ(track.noteColouring, 139);
    }
    // Settings names keep 31 characters.
    const std::pair<const char*, int32_t> stored[] = {
        {"default_track_are_chord_notes_editable", 1},  {"default_track_note_coloring", 12},
        {"default_track_is_phrase_name_displayed", 2},  {"default_track_phrase_shading_option", 0},
        {"default_track_note_shading_option", 3},       {"default_track_are_all_notes_names_shown", 1},
        {"default_track_are_note_parameters_shown", 3}, {"default_track_is_cpe_shown", 1},
    };
    // The names are cut as those of the bindings are, so that the load finds the entries. The
    // eight values differ from their defaults, such as 12 against 139, so a member that missed its
    // key would show.
    for (const auto& [key, value] : stored)
        settings().SetInt32(std::string(key).substr(0, 31).c_str(), value);
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    const Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    // Not among the stored keys: default_track_are_chord_notes_shown stays at its default of 1,
    // while its editable counterpart changes.
    EXPECT_EQ(track.showChordNotes, 1);
    EXPECT_EQ(track.showAllNotes, 1) << "chord notes shown and editable";
    EXPECT_EQ(track.noteColouring, 12);
    EXPECT_EQ(track.phraseLabels, 2);
    EXPECT_EQ(track.phraseBackground, 0);
    EXPECT_EQ(track.noteShading, 3);
    EXPECT_EQ(track.keyboardNoteNames, 1);
    EXPECT_EQ(track.noteLabels, 3);
    EXPECT_EQ(track.showPhraseEnvelope, 1);
}

// The rhythm of a pitch generator repeats a pattern shorter than the phrase with the variations and the
// order the settings file holds, in both rhythm set-ups (a Rhythm Lab of its own, a copied rhythm generator).
TEST_F(BoundPreferences, GeneratorRhythmsRepeatWithTheStoredVariationsAndOrder)
{
    // Collects the repetition values of the rhythm inside two generators, in the order of the
    // names below. They are copied out as numbers, so the result outlives the generators.
    const auto repetition = []
    {
        std::vector<std::pair<int32_t, uint32_t>> found;
        // Built anew in each call, so that the generators are set up with the settings of that
        // moment.
        auto phrases = std::make_unique<PhraseDB>();
        for (const char* name : {"Generic Generator", "Markov Melody Generator"})
        {
            PhraseDef copy;
            EXPECT_EQ(phrases->FindGenerator(name, &copy), 0) << name;
            // A generator without a rhythm adds no pair, and the shorter list then fails the
            // comparison.
            if (copy.rhythm_generator)
                found.emplace_back(copy.rhythm_generator->repeat_variations,
                                   copy.rhythm_generator->repeat_variation_amount);
        }
        // The database goes first, then the generator list, and both before the next call, so that
        // no generator set up from the earlier settings is used again.
        phrases.reset();
        ClearGeneratorList();
        return found;
    };
    // A first start: plain repetition, in the order "A A1...".
    using Pairs = std::vector<std::pair<int32_t, uint32_t>>;
    // 33 is the listed default of the order key, 0x21. Read by hex digit from the low end, the two
    // orders named in this test agree: 1 is A, 2 is A1, and the 4 in 0x4121 is A11.
    EXPECT_EQ(repetition(), (Pairs{{0, 33u}, {0, 33u}}));
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        // The two keys would share a name after the cut to 31 characters. Different values for
        // them show that neither took the other's entry.
        editor.Preferences().default_rhythm_length_variation_option32 = 0x05050505; // change and insert
        editor.Preferences().default_rhythm_length_variation_order32 = 0x4121;      // "A A1 A A11..."
        ASSERT_EQ(editor.StoreEditorPreferences(), 0);
    }
    RestartThroughSettingsFile();
    // No editor exists at this point, so the reloaded settings alone have to reach the generators.
    // There is one pair for each generator, and both must carry the stored values.
    EXPECT_EQ(repetition(), (Pairs{{0x05050505, 0x4121u}, {0x05050505, 0x4121u}}));
}
