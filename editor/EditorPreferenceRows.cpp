/*
 * Builds the rows of the settings list, tying a label, a help text and the permitted values to a
 * variable that lives in the caller's preferences or options. The constructor adds the rows one
 * after another, and Add records what the variable holds at that moment as the row's default.
 * ClampValues later goes over the same rows and repairs stored values in place, falling back on
 * those defaults. So the object has to be built while the variables still hold their defaults,
 * before saved settings are read into them. Rows point straight into the two structures, which
 * therefore have to outlive this object.
 */
#include "editor/EditorPreferenceRows.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferences.h"

#include <algorithm>
#include <cmath>

namespace
{
// The value a row points at, as a number; texts have none.
double RowNumber(const PreferenceCollectionItem::Value& value)
{
    // The variant holds a pointer and get_if returns a pointer to that, hence the double
    // dereference. The bound pointer itself is not checked, so a row must not be built on null.
    if (auto* i = std::get_if<int32_t*>(&value)) return **i;
    if (auto* b = std::get_if<int8_t*>(&value)) return **b;
    if (auto* f = std::get_if<float*>(&value)) return **f;
    // Text rows end up here. The zero is a placeholder that still fills their slot in fDefaults.
    return 0.0;
}

// Writes through the bound pointer; the const covers the variant, not the variable it points at.
// Fractions are cut off for the integer types, and a number outside the target type's range would
// be undefined, so callers have to limit it first. A text row is left untouched.
void SetRowNumber(const PreferenceCollectionItem::Value& value, double number)
{
    if (auto* i = std::get_if<int32_t*>(&value)) **i = int32_t(number);
    if (auto* b = std::get_if<int8_t*>(&value)) **b = int8_t(number);
    if (auto* f = std::get_if<float*>(&value)) **f = float(number);
}
} // namespace

// The order of the calls below is the order RowAt counts in. Several statements reach for
// fRows.back() to finish or remember the row just added, so nothing may be inserted between such a
// pair.
EditorPreferenceRows::EditorPreferenceRows(EditorPreferences& preferences, EditorOptionValues& options,
                                           std::function<void(int32_t service)> aiServiceChanged)
{
    // Choices are written as name and number pairs, closed by a text starting with a colon that
    // becomes the help. Numbering starts at 1 here, so a stored 0 is not a listed style and
    // ClampValues replaces it with the default.
    AddChoiceRow(preference_kind::IntegerChoice, "New Track",
                 "Track header color style:", &options.trackHeaderTheme,
                 {"Color stripe", 1, "Color stripe + header", 2, "Color header", 3, "Color gradient", 4,
                  ":Track header color style. Change selection colors under Settings / User Interface"});
    // The label asks the opposite of what the variable says: "Yes" stores 0 because the variable
    // disables the zoom, while both "No" answers store a nonzero value. Keep this inversion when
    // adding a choice.
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Auto-zoom during phrase dragging:", &preferences.disable_auto_layout_during_phrase_dragging,
                 {"No", 1, "No (Zoom Out Before Dragging)", 2, "Yes", 0,
                  ":Select your zoom preference when dragging phrases.\nIt is possible to zoom out the "
                  "compoaition to have more space for dragging."});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Highlight middle C note:", &preferences.app_highlight_c_note,
                 {"No", 0, "Yes", 1, ":When Enabled, the middle C note will be highlighted with green"});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Allow copy/paste between two VQ apps:", &preferences.allow_copy_paste_between_applications,
                 {"No", 0, "Yes", 1,
                  ":[Windows Only] When two Velquor applications are open at a time,\nyou can copy/paste "
                  "phrases between the two applications.\nDisable this setting when not used."});
    AddChoiceRow(preference_kind::IntegerChoice, "Velquor VST3/AU",
                 "Start playback from the current position\ninstead of the host position:",
                 &preferences.vst_use_relative_sync_to_host,
                 {"No", 0, "Yes", 1,
                  ":Velquor can be either fully synchronized with the VST host\n(i.e. the playback position "
                  "in Velquor will always be the same as in the host)\nor you can use the playback position "
                  "that you set in Velquor to start playback from."});
    // The help text speaks of "the above setting", so this row has to stay behind the one for
    // relative sync.
    AddChoiceRow(preference_kind::IntegerChoice, "Velquor VST3/AU",
                 "Reset playback position when playback starts:",
                 &preferences.vst_reset_playback_position_when_relative_sync,
                 {"No", 0, "Yes", 1,
                  ":When the above setting is enabled, the playback will automatiocally\nstart from the last "
                  "position until you set a new start position manually."});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Invert piano roll scrolling direction:", &preferences.invert_piano_roll_scrolling_direction,
                 {"No", 0, "Yes", 1, ":Invert scrolling direction when using the mouse wheel."});
    AddChoiceRow(preference_kind::IntegerChoice, "Plug-in Hosting",
                 "Make plug-in editors always on top:", &preferences.vst_editor_windows_always_on_top,
                 {"No", 0, "Yes", 1, ":VST plug-in editor windows will be on top of Velquor."});
    // Both ends are allowed. The unit is 1/1024, so the upper limit of 64 amounts to 1/16, and a
    // stored 80 is brought back to 64.
    AddRangeRow(
        preference_kind::IntegerRange, "MIDI Import",
        "Allowed 'Note On' timing imprecision (in 1/1024th):", &preferences.midi_analysis_allowed_imprecision,
        0, 64, "", "This setting helps to align notes for more precise chord detection.");
    AddChoiceRow(
        preference_kind::IntegerChoice, "Editing",
        "Convert drum notes when changing drum map:", &preferences.track_convert_phrases_for_drummap_change,
        {"No", 0, "Yes", 1,
         ":The notes from the old drum map are looked up in the new drum map,\nand all notes are converted. "
         "E.g. a 'snare drum' note in the old drum map\nwill look up 'snare drum' (or similar name) in the "
         "new drum map.\nNote: the matching algorithm is smart, but it does not always work well."});
    // The number is an offset added to the plain octave: 60 / 12 = 5, so 0 shows note 60 as C5, -1
    // as C4 and -2 as C3.
    AddChoiceRow(preference_kind::IntegerChoice, "Chords", "Base octave:", &preferences.base_octave,
                 {"0 (Note 60: C5)", 0, "-1 (Note 60: C4)", -1, "-2 (Note 60: C3)", -2,
                  ":Set base octave, the octave for MIDI note 0.\nThis does not change notes, only used for "
                  "labeling.\n(MIDI note 60 is always middle 'C' according to the MIDI standard!)"});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "'Quick Suggestions' placement:", &preferences.quick_suggestion_placement,
                 {"Below the chord box", 0, "Left or right to the chord box", 1,
                  ":You can open the chord suggestions below or right to the chord box.\nThe latter does not "
                  "cover the phrases."});
    AddChoiceRow(preference_kind::IntegerChoice, "MIDI Export",
                 "Set 'Note Off' velocity to zero:", &preferences.midi_export_always_use_0_noteoff_velocity,
                 {"No", 0, "Yes", 1, ":Set 'Note Off' velocity to zero in exported MIDI files."});
    AddChoiceRow(
        preference_kind::IntegerChoice, "MIDI Export",
        "Embed 'Program Change' in exported MIDI:", &preferences.embed_program_change_in_exported_midi,
        {"No", 0, "Yes", 1,
         ":Usually it is best to exclude 'program change' and 'bank change' events in exported MIDI files."});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Show 'History' for phrases:", &preferences.show_history_for_phrases,
                 {"No", 0, "Yes", 1,
                  ":Display left and right arrows and the current history index at the top of the phrase."});
    AddRangeRow(
        preference_kind::IntegerRange, "Editing",
        "Past 'History' states to store:", &preferences.past_history_states_to_store, 1, 100, "",
        "A phrase generator can store past states to make it possible to go back to a previous state.");
    AddRangeRow(preference_kind::FloatRange, "New Composition",
                "Maximum chord font size on master track:", &preferences.master_track_maximum_font_size, 16,
                120, "%.0f pt",
                "When displaying master track chords, the font won't be bigger than this setting.");
    // ClampValues treats this kind like a plain integer range, so a stored 12 becomes 30 and a
    // stored 250 becomes 100.
    AddRangeRow(preference_kind::IntegerRangeCallback, "New Composition",
                "Default master track height:", &preferences.newcomp_default_master_track_height, 30, 100,
                "%d pixels", "Set default master track height.");
    // Remembered so that this row can be found again without a search. The pointer survives later
    // additions because fRows holds unique_ptrs: growing the vector moves the pointers, not the
    // rows.
    fMasterTrackHeightRow = fRows.back().get();
    AddPlainRow(preference_kind::Switch, "Experimental Features (Restart Required)",
                "Allow font and style adjustments:", &preferences.allow_font_and_style_adjustments,
                "You can set fonts for the UI and chords, and customize the text styles used by the "
                "chords.\nNew settings will appear under Settings / User Interface / Fonts");
    AddChoiceRow(preference_kind::IntegerChoice, "Chords",
                 "Update chord slash note when voicing is set:", &preferences.use_slash_note_for_voicings,
                 {"No", 0, "Yes", 1,
                  ":It is possible to display the slash (bass) note automatically\nwhen the voicing has not "
                  "got the root note in the bass.\nWhen enabled, this option automatically sets the slash "
                  "note when the voicing changes."});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing", "Enable 'Lock To Scale' for all added phrases:",
                 &preferences.enable_lock_to_scale_for_all_phrases,
                 {"No", 0, "Yes", 1,
                  ":For better voice leading through the changing chords, it is possible to enable 'Lock To "
                  "Scale' automatically."});
    // The values are the counts themselves, but only the listed ones are accepted. A stored 25 is
    // not rounded to 20 or 30; it falls back to the default.
    AddChoiceRow(
        preference_kind::IntegerChoice, "History",
        "Number of past states stored:", &preferences.history_keep_last_N_entries,
        {"10", 10, "20", 20, "30", 30, "40", 40, "50", 50, "100", 100, "150", 150, "200", 200,
         ":Storing all the previous editing may take lots of disk space especially when VST plug-ins are "
         "used.\nTo limit the disk space you can specify the number of past states stored."});
    AddChoiceRow(
        preference_kind::IntegerChoice, "Chords", "Chord list separator:", &preferences.chord_list_separator,
        {"' - '", 0, "' '", 1, "', '", 2,
         ":When a list of chords is to be displayed (e.g. for a progression) this separates each chord."});
    AddChoiceRow(preference_kind::IntegerChoice, "Chords",
                 "Display 2-note chords in chord selector:", &preferences.allow_displaying_two_note_chords,
                 {"No", 0, "Yes", 1,
                  ":You can display the 5th chord, or any other 2-note chord in the chord selector.\nBy "
                  "default chords consisting of less than 2 notes are omitted."});
    AddChoiceRow(
        preference_kind::IntegerChoice, "MIDI Import",
        "Prefer 7th to 6th chords during chord detection:", &preferences.seventh_chord_has_higher_priority,
        {"No", 0, "Yes", 1,
         ":When the same notes (e.g. C, D, F, A) result 6th and 7th chord (with inversion) you can prefer "
         "using the 7th."});
    AddChoiceRow(
        preference_kind::IntegerChoice, "Editing",
        "When zooming into lines/parts:", &preferences.action_when_opening_line,
        {"Leave timeline selection", 0, "Select line/part", 1, "Select line/part and enable loop", 2,
         ":Double-clicking on the structure bar zooms in or out. Shift-doubleclick to zoom into a part."});
    AddChoiceRow(
        preference_kind::IntegerChoice, "Editing",
        "When zooming out from lines/parts:", &preferences.action_when_restoring_line,
        {"Restore original selection", 0, "Deselect timeline", 1, "Leave line/part selection", 2,
         ":Double-clicking on the structure bar zooms in or out. Shift-doubleclick to zoom into a part."});
    AddChoiceRow(preference_kind::IntegerChoice, "Chords",
                 "Default chord voicing behaviour:", &preferences.global_default_voicing_apply_on_chord,
                 {"Duplicate phrase notes", 0, "Apply voicing on chord", 1,
                  ":'Apply voicing on chord' means 1-to-1 mapping between master track chord notes and "
                  "phrase chord notes."});
    AddChoiceRow(preference_kind::IntegerChoice, "New Composition",
                 "Load 'default.vqCOMP' for New Composition", &preferences.open_default_vqcomp,
                 {"No", 0, "Yes", 1,
                  ":Use your own composition template when you click on 'New Composition'.\n'default.vqCOMP' "
                  "should be placed in Documents/VelquorV6."});
    AddChoiceRow(preference_kind::IntegerChoice, "New Composition",
                 "Reset Phrase Editor, MIDI Recaster and Chord Rules Editor for New Composition: ",
                 &preferences.reset_phrase_editor_for_new,
                 {"No", 0, "Yes", 1, ":You can optionally reset all other tabs for 'New Composition'"});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Keep chord palette window always on top: ", &preferences.chord_palette_always_on_top,
                 {"No", 0, "Yes", 1,
                  ":Place the chord palette window above all other windows.\nThis setting is effective from "
                  "the next start."});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Enable mouse-wheel over track sliders: ", &preferences.enable_mouse_wheel_on_track_sliders,
                 {"No", 0, "Yes", 1, ":You can disable mouse-wheel if it disturbs scrolling."});
    // Negative numbers stand for a length in bars, -1 for one and -2 for two, which leaves 0 free
    // for "Same as phrase length".
    AddChoiceRow(preference_kind::IntegerChoice, "New Composition", "Default phrase generator rhythm length:",
                 &preferences.default_rhythm_length_to_generate_option,
                 {"1 bar", -1, "2 bars", -2, "Same as phrase length", 0,
                  ":It is possible (and recommended) to use a shorter rhythm pattern for phrases.\n\n[m]You "
                  "need to restart the application if you change this setting![/m]"});
    AddChoiceRow(preference_kind::IntegerChoice, "Rhythm Editing",
                 "Display velocity bar in notes:", &preferences.rhythm_display_velocity_bar,
                 {"No", 0, "Yes", 1,
                  ":The note velocity can be displayed inside the notes as a horizontal bar.\nYou can set "
                  "the color of the velocity bar in the settings."});
    // The numbers are bits that can be combined: 1 is resizing, 2 is moving, 3 is both and 0 is
    // neither. A further choice would need the next free bit, 4, not 3.
    AddChoiceRow(preference_kind::BitSetChoice, "Rhythm Editing",
                 "Edit note velocity:", &preferences.rhythm_edit_velocity,
                 {"When resizing note", 1, "When moving note", 2,
                  ":You can edit the velocity by dragging the mouse vertically"});
    // The numbers identify the services and do not follow the order of display. Reordering the
    // pairs is harmless, but changing a number would give an already stored choice another
    // meaning. The callback set below belongs to this row, so it has to follow this call directly.
    AddChoiceRow(preference_kind::IntegerChoice, "AI Functions",
                 "['AI!!'] AI LLM functions and suggestions:", &preferences.enable_ai_functions,
                 {"Disable and hide", -1, "Disable", 0, "Use OpenAI", 1, "Use Gemini", 5, "Use OpenRouter", 2,
                  "Use Llama", 10, "Use Ollama", 11, "Use LM Studio (locally)", 3,
                  ":Select AI service to use.\nYou can install a model locally if you use LM Studio and "
                  "enable its web server."});
    // The client follows the service choice at once, not at the next start.
    fRows.back()->changed = std::move(aiServiceChanged);
    // Starts with the plain help text, the same one ShowAIKeyWarning returns to when the warning
    // is switched off.
    AddPlainRow(preference_kind::Text, "", "nolabel", &preferences.ai_api_key, kAIKeyHelpText);
    // Must directly follow the call that adds the key row, or the warning would end up in another
    // row's help.
    fAIKeyRow = fRows.back().get();
    AddPlainRow(preference_kind::Text, "AI Functions", "['AI!!'] AI LLM Model:", &preferences.ai_model,
                "The model to use, e.g. gpt4o");
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Enable mouse-wheel over tracks: ", &preferences.enable_mouse_wheel_over_tracks,
                 {"No", 0, "Yes, scroll full window", 1, "Yes, scroll track contents", 2,
                  ":Set up mouse-wheel scrolling over tracks.\n\n[m]Note[/m]: Alt-mouse wheel always scrolls "
                  "the track notes, \nCtrl-mouse wheel always zooms the track notes, \nShift-mouse wheel "
                  "always scrolls the window horizontally."});
    AddChoiceRow(preference_kind::IntegerChoice, "MIDI Import",
                 "Display MIDI import options: ", &preferences.display_midi_import_options,
                 {"Always", 0, "Auto (only for multi-track files or files containing CC's)", 1,
                  ":When dropping a MIDI file on a track, import options can be displayed."});
    // The kind does not decide how many bytes are written; the pointer type inside the value does.
    // ClampValues handles byte and integer choices alike, and SetRowNumber picks int8_t or int32_t
    // from the variant.
    AddChoiceRow(preference_kind::ByteChoice, "Editing", "Line naming: ", &preferences.lines_can_be_renamed,
                 {"Auto", 0, "Manual", 1,
                  ":'[b]Auto[/b]' means that lines will be named automatically as\n'Line 1', 'Line 2', etc, "
                  "by their position.\n'[b]Manual[/b]': names are preserved, you can rename the lines."});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Note editing with mouse:", &preferences.app_note_editing_with_pencil,
                 {"Left-click: select/rubberbox, Ctrl-click: create", 0,
                  "Left-click: create, Ctrl-click: select/rubberbox", 1,
                  ":Mouse behaviour during note editing."});
    AddChoiceRow(preference_kind::IntegerChoice, "Editing",
                 "Note creation:", &preferences.app_note_editing_and_transpose,
                 {"Only create", 0, "Create and transpose", 1, ":Mouse behaviour during note creation."});
    // Two independent bits again, so both cursors can be on at once with 3. A stored 4 has no
    // listed bit and is reduced to 0, which shows neither.
    AddChoiceRow(preference_kind::BitSetChoice, "Editing",
                 "Show snapped position:", &preferences.global_phraseditor_show_2nd_cursor,
                 {"For note editing", 1, "For phrase editing", 2,
                  ":The snapped position can be displayed in the editor."});
    AddChoiceRow(preference_kind::ByteChoice, "Editing",
                 "Use extended variations menu: ", &preferences.use_new_variations_menu,
                 {"No", 0, "Yes", 1,
                  ":'[b]No[/b]' means using the pop-up menu for variations.\n'[b]Yes[/b]': use the new, "
                  "extended variations palette (opens in the main window only)."});
    AddChoiceRow(preference_kind::ByteChoice, "AI Functions",
                 "['AI!!'] AI LLM keep chat history:", &preferences.ai_restore_last_chat_messages,
                 {"No", 0, "Yes, store globally", 1, "Yes, store in composition", 2,
                  ":'Velquor can remember the previous chat if needed."});
    AddChoiceRow(preference_kind::ByteChoice, "Editing",
                 "Optimize memory usage for loaded phrases:", &preferences.optimize_loaded_phrases_memory,
                 {"No", 0, "Yes", 1,
                  ":When enabled, the application will optimize memory usage for loaded phrases, which can "
                  "reduce memory consumption."});
    AddChoiceRow(preference_kind::IntegerChoice, "Velquor VST3/AU",
                 "Plug-in window is always on top:", &preferences.plugin_window_always_on_top,
                 {"No", 0, "Yes", 1, ":Make the plug-in window always on top of other windows."});
    AddChoiceRow(
        preference_kind::ByteChoice, "New Track",
        "Show 'chord'/'scale'/'abs' buttons for tracks:", &preferences.add_chord_scale_abs_track_buttons,
        {"No", 0, "Yes", 1,
         ":When enabled, converting a whole track to absolute or relative forms becomes a simple click."});
}

// Switches the extra warning in the key row's help text on or off. It may be called repeatedly
// with the same argument.
void EditorPreferenceRows::ShowAIKeyWarning(bool on)
{
    if (fAIKeyRow == nullptr) return;
    // Starting again from the base text keeps repeated calls from stacking warnings, and it is
    // also all that is needed to remove one.
    fAIKeyRow->helpText.SetTo(kAIKeyHelpText);
    if (on)
    {
        fAIKeyRow->helpText.Append("\n\n");
        fAIKeyRow->helpText.Append(kAIKeyInClearWarning);
    }
}

// Gives the row at a position counted from 0 in the order of adding, or null when the index is
// outside the list. The row stays owned by this object, so the caller must neither delete it nor
// keep it longer.
PreferenceCollectionItem* EditorPreferenceRows::RowAt(int index) const
{
    // The test for a negative index has to come before the cast, since -1 as size_t would be a
    // huge position.
    return index >= 0 && index < CountRows() ? fRows[size_t(index)].get() : nullptr;
}

// Finds the row by the address of its variable, not by the value stored there, so the caller
// passes a pointer to the very field the row was built with. If two rows shared a variable, the
// first one added would be returned.
PreferenceCollectionItem* EditorPreferenceRows::RowFor(const void* variable) const
{
    for (const auto& row : fRows)
    {
        // The variant holds one alternative, so at most one of the four tests below sets this.
        // Unlike RowNumber, the search includes text rows.
        const void* bound = nullptr;
        if (auto* i = std::get_if<int32_t*>(&row->value)) bound = *i;
        if (auto* b = std::get_if<int8_t*>(&row->value)) bound = *b;
        if (auto* f = std::get_if<float*>(&row->value)) bound = *f;
        if (auto* t = std::get_if<PString*>(&row->value)) bound = *t;
        // The null test makes a search for null find nothing, even if some row were bound to no
        // variable.
        if (bound != nullptr && bound == variable) return row.get();
    }
    return nullptr;
}

// The common path for every kind of row. The returned reference stays valid while further rows are
// added, since the row lives on the heap, and the callers use it to fill in what is special to
// their kind.
PreferenceCollectionItem& EditorPreferenceRows::Add(int32_t kind, const char* group, const char* label,
                                                    PreferenceCollectionItem::Value value)
{
    auto row = std::make_unique<PreferenceCollectionItem>(group);
    row->label.SetTo(label);
    row->kind = kind;
    row->value = value;
    // Read now, before anything can overwrite the variable. Defaults and rows are appended once
    // per call, so fDefaults[i] belongs to fRows[i]; text rows need their unused entry to keep
    // that pairing.
    fDefaults.push_back(RowNumber(value));
    // The collection gets a bare pointer, while ownership goes to fRows. This has to happen before
    // the move on the next line, after which the local pointer is null.
    fCollection.AddItem(row.get());
    fRows.push_back(std::move(row));
    return *fRows.back();
}

// Serves the integer, byte and bit set kinds alike; the kind alone decides whether ClampValues
// reads the numbers as alternatives or as bits.
void EditorPreferenceRows::AddChoiceRow(int32_t kind, const char* group, const char* label,
                                        PreferenceCollectionItem::Value value,
                                        std::initializer_list<PreferenceRowArgument> arguments)
{
    PreferenceCollectionItem& row = Add(kind, group, label, value);
    ReadChoiceArguments(arguments, &row.choices, &row.helpText);
}

// The minimum must not be above the maximum: ClampValues hands both to std::clamp, whose behaviour
// is undefined when they are swapped. Nothing here checks it.
void EditorPreferenceRows::AddRangeRow(int32_t kind, const char* group, const char* label,
                                       PreferenceCollectionItem::Value value, double minimum, double maximum,
                                       const char* format, const char* helpText)
{
    PreferenceCollectionItem& row = Add(kind, group, label, value);
    row.minimum = minimum;
    row.maximum = maximum;
    row.format.SetTo(format);
    row.helpText.SetTo(helpText);
}

// For rows without choices or limits, which are the switches and the texts.
void EditorPreferenceRows::AddPlainRow(int32_t kind, const char* group, const char* label,
                                       PreferenceCollectionItem::Value value, const char* helpText)
{
    Add(kind, group, label, value).helpText.SetTo(helpText);
}

// Splits the flat list into choices and help. For example {"No", 0, "Yes", 1, ":Hint"} gives the
// choices No = 0 and Yes = 1 and the help "Hint". Both outputs are emptied first, so a list
// without a help text leaves it empty. A malformed list ends the reading without an error, and the
// pairs read so far are kept.
void EditorPreferenceRows::ReadChoiceArguments(std::initializer_list<PreferenceRowArgument> arguments,
                                               std::vector<PreferenceChoice>* choices, PString* helpText)
{
    choices->clear();
    helpText->SetTo("");
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
    {
        // A null text marks a number. Finding one where a name is due means the pairs are out of
        // step, so reading stops.
        if (it->text == nullptr) return;
        // A leading colon ends the list, so anything behind the help text is ignored and no choice
        // name can begin with a colon.
        if (it->text[0] == ':')
        {
            helpText->SetTo(it->text + 1);
            return;
        }
        const auto value = std::next(it);
        // The end is tested first, because a name in last place has no element after it to look
        // at. A name followed by another text has no number either, and neither case adds a
        // choice.
        if (value == arguments.end() || value->text != nullptr) return;
        choices->push_back({PString(it->text, -1), value->value});
        // Leaves the iterator on the number; the loop's own increment then moves to the next name.
        it = value;
    }
}

// Brings the variables back to something their rows can show, for use after stored values have
// been read in. It writes straight into the variables and does not call a row's changed callback,
// so whoever depends on a value has to be told separately.
void EditorPreferenceRows::ClampValues()
{
    // Counts by index because the matching default is needed along with the row.
    for (size_t i = 0; i < fRows.size(); ++i)
    {
        const PreferenceCollectionItem& row = *fRows[i];
        const double number = RowNumber(row.value);
        switch (row.kind)
        {
        // Anything but 0 counts as on, so 2 and -1 both become 1.
        case preference_kind::Switch:
            SetRowNumber(row.value, number != 0.0 ? 1.0 : 0.0);
            break;
        // The three range kinds share one rule, with both limits allowed. The test for a missing
        // number matters for floats only, as an integer variable cannot hold one.
        case preference_kind::IntegerRange:
        case preference_kind::IntegerRangeCallback:
        case preference_kind::FloatRange:
            // A value that is not a number at all takes the default rather than an end of the range.
            SetRowNumber(row.value,
                         std::isnan(number) ? fDefaults[i] : std::clamp(number, row.minimum, row.maximum));
            break;
        case preference_kind::BitSetChoice:
        {
            // Collects the bits the row offers; choices 1 and 2 give a mask of 3.
            int32_t bits = 0;
            for (const PreferenceChoice& choice : row.choices)
                bits |= choice.value;
            // Unknown bits are dropped and known ones kept: with a mask of 3, a stored 6 becomes
            // 2. Since 0 is a valid answer, the default is not used here.
            SetRowNumber(row.value, double(int32_t(number) & bits));
            break;
        }
        case preference_kind::IntegerChoice:
        case preference_kind::ByteChoice:
        {
            // Comparing with a double is exact here, as it holds every int32_t without rounding.
            const bool listed =
                std::any_of(row.choices.begin(), row.choices.end(),
                            [&](const PreferenceChoice& choice) { return choice.value == number; });
            // The default is written without being looked up in the list, so the value a variable
            // starts with has to be one of its row's choices.
            if (!listed) SetRowNumber(row.value, fDefaults[i]);
            break;
        }
        // Text rows land here and keep their content, having no number to limit.
        default:
            break;
        }
    }
}
