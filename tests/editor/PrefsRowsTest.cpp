/*
 * Compares the rows of the settings window with a hand-written table, then runs the callbacks
 * behind the rows whose change has effects beyond the stored value. Each fixture test builds a
 * TESKEditor and takes its rows from PreferenceRows(), using the scratch folders and application
 * that PrefsTest has set up by then. The callback tests call a row's changed function directly, as
 * its control would, and read the effect back from the preferences, the AI helper, the help text
 * or the Live() copies. RowAt counts from zero, so RowAt(35) is the row numbered 36 in the table.
 */
#include "ai/AIHelper.h"
#include "editor/EditorAIService.h"
#include "editor/EditorPreferenceRows.h"
#include "editor/TESKEditor.h"

#include "tests/editor/PrefsTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace
{
// The rows as the settings window lists them: number, group, label, the preference it edits, kind.
struct RowListing
{
    // Counts from one without gaps, because the list test turns it into a position with number -
    // 1.
    int number;
    const char* group;
    const char* label;
    // The name PreferenceAddress resolves to a variable of the editor; the row itself is compared
    // by that variable's address, not by this name.
    const char* key;
    // Must equal the row's preference_kind value, which also decides whether the row has to carry
    // choices.
    int32_t kind;
};
// The order is part of what is tested. A row inserted in the middle shifts the ones after it, and
// then the fixed positions in the tests below (such as 10, 16, 32, 35 and 36) have to move too.
// Labels are compared character by character, so the trailing space of "Line naming: " and the
// line break in row 5 count.
constexpr RowListing kRows[] = {
    {1, "New Track", "Track header color style:", "trkhdr_theme", 2},
    {2, "Editing", "Auto-zoom during phrase dragging:", "disable_auto_layout_during_phrase_dragging", 2},
    {3, "Editing", "Highlight middle C note:", "app_highlight_c_note", 2},
    {4, "Editing", "Allow copy/paste between two VQ apps:", "allow_copy_paste_between_applications", 2},
    {5, "Velquor VST3/AU", "Start playback from the current position\ninstead of the host position:",
     "vst_use_relative_sync_to_host", 2},
    {6, "Velquor VST3/AU",
     "Reset playback position when playback starts:", "vst_reset_playback_position_when_relative_sync", 2},
    {7, "Editing", "Invert piano roll scrolling direction:", "invert_piano_roll_scrolling_direction", 2},
    {8, "Plug-in Hosting", "Make plug-in editors always on top:", "vst_editor_windows_always_on_top", 2},
    {9, "MIDI Import",
     "Allowed 'Note On' timing imprecision (in 1/1024th):", "midi_analysis_allowed_imprecision", 1},
    {10, "Editing", "Convert drum notes when changing drum map:", "track_convert_phrases_for_drummap_change",
     2},
    {11, "Chords", "Base octave:", "base_octave", 2},
    {12, "Editing", "'Quick Suggestions' placement:", "quick_suggestion_placement", 2},
    {13, "MIDI Export", "Set 'Note Off' velocity to zero:", "midi_export_always_use_0_noteoff_velocity", 2},
    {14, "MIDI Export", "Embed 'Program Change' in exported MIDI:", "embed_program_change_in_exported_midi",
     2},
    {15, "Editing", "Show 'History' for phrases:", "show_history_for_phrases", 2},
    {16, "Editing", "Past 'History' states to store:", "past_history_states_to_store", 1},
    {17, "New Composition", "Maximum chord font size on master track:", "master_track_maximum_font_size", 3},
    {18, "New Composition", "Default master track height:", "newcomp_default_master_track_height", 5},
    {19, "Experimental Features (Restart Required)",
     "Allow font and style adjustments:", "allow_font_and_style_adjustments", 0},
    {20, "Chords", "Update chord slash note when voicing is set:", "use_slash_note_for_voicings", 2},
    {21, "Editing", "Enable 'Lock To Scale' for all added phrases:", "enable_lock_to_scale_for_all_phrases",
     2},
    {22, "History", "Number of past states stored:", "history_keep_last_N_entries", 2},
    {23, "Chords", "Chord list separator:", "chord_list_separator", 2},
    {24, "Chords", "Display 2-note chords in chord selector:", "allow_displaying_two_note_chords", 2},
    {25, "MIDI Import",
     "Prefer 7th to 6th chords during chord detection:", "seventh_chord_has_higher_priority", 2},
    {26, "Editing", "When zooming into lines/parts:", "action_when_opening_line", 2},
    {27, "Editing", "When zooming out from lines/parts:", "action_when_restoring_line", 2},
    {28, "Chords", "Default chord voicing behaviour:", "global_default_voicing_apply_on_chord", 2},
    {29, "New Composition", "Load 'default.vqCOMP' for New Composition", "open_default_vqcomp", 2},
    {30, "New Composition", "Reset Phrase Editor, MIDI Recaster and Chord Rules Editor for New Composition: ",
     "reset_phrase_editor_for_new", 2},
    {31, "Editing", "Keep chord palette window always on top: ", "chord_palette_always_on_top", 2},
    {32, "Editing", "Enable mouse-wheel over track sliders: ", "enable_mouse_wheel_on_track_sliders", 2},
    {33, "New Composition",
     "Default phrase generator rhythm length:", "default_rhythm_length_to_generate_option", 2},
    {34, "Rhythm Editing", "Display velocity bar in notes:", "rhythm_display_velocity_bar", 2},
    {35, "Rhythm Editing", "Edit note velocity:", "rhythm_edit_velocity", 4},
    {36, "AI Functions", "['AI!!'] AI LLM functions and suggestions:", "enable_ai_functions", 2},
    {37, "", "nolabel", "ai_api_key", 6},
    {38, "AI Functions", "['AI!!'] AI LLM Model:", "ai_model", 6},
    {39, "Editing", "Enable mouse-wheel over tracks: ", "enable_mouse_wheel_over_tracks", 2},
    {40, "MIDI Import", "Display MIDI import options: ", "display_midi_import_options", 2},
    {41, "Editing", "Line naming: ", "lines_can_be_renamed", 7},
    {42, "Editing", "Note editing with mouse:", "app_note_editing_with_pencil", 2},
    {43, "Editing", "Note creation:", "app_note_editing_and_transpose", 2},
    {44, "Editing", "Show snapped position:", "global_phraseditor_show_2nd_cursor", 4},
    {45, "Editing", "Use extended variations menu: ", "use_new_variations_menu", 7},
    {46, "AI Functions", "['AI!!'] AI LLM keep chat history:", "ai_restore_last_chat_messages", 7},
    {47, "Editing", "Optimize memory usage for loaded phrases:", "optimize_loaded_phrases_memory", 7},
    {48, "Velquor VST3/AU", "Plug-in window is always on top:", "plugin_window_always_on_top", 2},
    {49, "New Track", "Show 'chord'/'scale'/'abs' buttons for tracks:", "add_chord_scale_abs_track_buttons",
     7},
};

const void* AddressOf(const PreferenceCollectionItem::Value& value)
{
    // The variant holds either nothing or a pointer to one of several types. Reducing each to
    // const void* lets one comparison serve every kind of row. The if constexpr is needed because
    // monostate does not convert to a pointer, so a plain if would not compile.
    return std::visit(
        [](auto pointer) -> const void*
        {
            if constexpr (std::is_same_v<decltype(pointer), std::monostate>)
                return nullptr;
            else
                return pointer;
        },
        value);
}

// Finds the variable a table key stands for, so that a row bound to the wrong preference fails
// even when its label is right. Returns null when no binding has the name.
const void* PreferenceAddress(TESKEditor& editor, const char* key)
{
    // This preference lives in Options(), outside the bindings searched below, so it has to be
    // matched first.
    if (std::strcmp(key, "trkhdr_theme") == 0) return &editor.Options().trackHeaderTheme;
    if (std::strcmp(key, "ai_api_key") == 0) return &editor.Preferences().ai_api_key;
    // Binding names are matched on at most 31 characters, so a longer key is cut before the
    // comparison: "disable_auto_layout_during_phrase_dragging" is looked up as
    // "disable_auto_layout_during_phra". Two keys that agree in their first 31 characters would
    // both find the first such binding.
    const std::string name = std::string(key).substr(0, 31);
    for (int i = 0; i < editor.Preferences().CountBindings(); ++i)
        if (editor.Preferences().BindingAt(i)->name == name) return editor.Preferences().BindingAt(i)->member;
    return nullptr;
}

// Copies the choices into standard types that compare with == and that the test library can print.
// The vector keeps the order, so a comparison also checks the sequence in which the choices are
// offered.
std::vector<std::pair<std::string, int32_t>> Choices(const PreferenceCollectionItem& row)
{
    std::vector<std::pair<std::string, int32_t>> choices;
    for (const PreferenceChoice& choice : row.choices)
        choices.emplace_back(std::string(choice.text.View()), choice.value);
    return choices;
}

using PreferenceRows = PrefsTest;
} // namespace

TEST_F(PreferenceRows, ListInOrderWithGroupLabelPreferenceAndKind)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    const EditorPreferenceRows& rows = editor.PreferenceRows();
    // Stops the test on a wrong count, since the loop dereferences RowAt for every number in the
    // table.
    ASSERT_EQ(rows.CountRows(), int(std::size(kRows)));
    for (const RowListing& listing : kRows)
    {
        SCOPED_TRACE(listing.number);
        const PreferenceCollectionItem& row = *rows.RowAt(listing.number - 1);
        EXPECT_EQ(std::string(row.section.View()), listing.group);
        EXPECT_EQ(std::string(row.label.View()), listing.label);
        EXPECT_EQ(row.kind, listing.kind);
        // Compares addresses, not values: two preferences that both hold 0 would look alike by
        // value.
        EXPECT_EQ(AddressOf(row.value), PreferenceAddress(editor, listing.key)) << listing.key;
        EXPECT_FALSE(row.helpText.IsEmpty());
        EXPECT_NE(row.helpText.String()[0], ':') << "the marker is not part of the help";
        const bool choiceKind = row.kind == preference_kind::IntegerChoice ||
                                row.kind == preference_kind::BitSetChoice ||
                                row.kind == preference_kind::ByteChoice;
        // Checked in both directions: the three choice kinds must have choices, and the other
        // kinds must have none.
        EXPECT_EQ(!row.choices.empty(), choiceKind);
    }
    // The settings pages find them by group, in this order.
    EXPECT_EQ(rows.Collection().ItemAt(0, "Editing"), rows.RowAt(1));
    EXPECT_EQ(rows.Collection().ItemAt(0, ""), rows.RowAt(36));
}

// Spells out the rows whose values do not follow from their texts or whose limits the table above
// does not hold.
TEST_F(PreferenceRows, ChoicesRangesAndFormatsOfTheRowsThatAreEasyToGetWrong)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    const EditorPreferenceRows& rows = editor.PreferenceRows();
    using Choice = std::vector<std::pair<std::string, int32_t>>;
    // The zoom row counts the opposite way from its label.
    EXPECT_EQ(Choices(*rows.RowAt(1)), (Choice{{"No", 1}, {"No (Zoom Out Before Dragging)", 2}, {"Yes", 0}}));
    // The value is added to octave 5, the one note 60 falls in when octaves count from 0 (60 / 12
    // = 5). So 0 shows C5, -1 shows C4 and -2 shows C3.
    EXPECT_EQ(Choices(*rows.RowAt(10)),
              (Choice{{"0 (Note 60: C5)", 0}, {"-1 (Note 60: C4)", -1}, {"-2 (Note 60: C3)", -2}}));
    // Negative values are a fixed number of bars, -1 for one and -2 for two, while 0 takes the
    // length from the phrase.
    EXPECT_EQ(Choices(*rows.RowAt(32)),
              (Choice{{"1 bar", -1}, {"2 bars", -2}, {"Same as phrase length", 0}}));
    // The values are not in ascending order: 5 stands between 1 and 2. They are the service
    // numbers that the row's callback and AIServiceBaseURL take, so a choice can move in the list
    // but must keep its value.
    EXPECT_EQ(Choices(*rows.RowAt(35)), (Choice{{"Disable and hide", -1},
                                                {"Disable", 0},
                                                {"Use OpenAI", 1},
                                                {"Use Gemini", 5},
                                                {"Use OpenRouter", 2},
                                                {"Use Llama", 10},
                                                {"Use Ollama", 11},
                                                {"Use LM Studio (locally)", 3}}));
    // Both bits of the two bit-set rows are on by default.
    EXPECT_EQ(editor.Preferences().rhythm_edit_velocity, 3);
    EXPECT_EQ(editor.Preferences().global_phraseditor_show_2nd_cursor, 3);

    // The two sized rows have different kinds and differently typed formats: in printf terms
    // "%.0f" takes a floating-point argument and "%d" an integer, so the formats cannot be
    // swapped.
    const PreferenceCollectionItem& fontSize = *rows.RowAt(16);
    EXPECT_EQ(fontSize.minimum, 16.0);
    EXPECT_EQ(fontSize.maximum, 120.0);
    EXPECT_EQ(std::string(fontSize.format.View()), "%.0f pt");
    const PreferenceCollectionItem& height = *rows.RowAt(17);
    EXPECT_EQ(height.minimum, 30.0);
    EXPECT_EQ(height.maximum, 100.0);
    EXPECT_EQ(std::string(height.format.View()), "%d pixels");
    EXPECT_EQ(std::string(rows.RowAt(0)->helpText.View()),
              "Track header color style. Change selection colors under Settings / User Interface");
    EXPECT_EQ(std::string(rows.RowAt(36)->label.View()), "nolabel");
}

TEST(PreferenceRowArguments, HelpIsTheFirstTextThatBeginsWithAColon)
{
    std::vector<PreferenceChoice> choices;
    PString help;
    // Arguments are read as pairs of text and value until a text starts with a colon. Here "A", 1
    // makes one choice, ":help" gives the help without its colon, and the reading ends there, so
    // "B", 2 is dropped.
    EditorPreferenceRows::ReadChoiceArguments({"A", 1, ":help", "B", 2}, &choices, &help);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(std::string(help.View()), "help") << "what follows the help is not a choice";

    // The same choices and help are passed again without being cleared: two choices instead of
    // three, and an empty help after the lone colon, show that each call replaces the earlier
    // result.
    EditorPreferenceRows::ReadChoiceArguments({"'a:b'", 0, "B", -2, ":"}, &choices, &help);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(std::string(choices[0].text.View()), "'a:b'") << "a colon inside a text is no marker";
    EXPECT_EQ(choices[1].value, -2);
    EXPECT_TRUE(help.IsEmpty());

    // A text without its value ends the list; so does a value without its text.
    EditorPreferenceRows::ReadChoiceArguments({"A", 1, "B", "C", 3, ":help"}, &choices, &help);
    // "A", 1 is read, then "B" is followed by the text "C" instead of a value, so reading stops.
    // Neither the complete pair "C", 3 nor the help behind it is reached.
    EXPECT_EQ(choices.size(), 1u);
    EXPECT_TRUE(help.IsEmpty());
    // Reading stops at the leading 5, so the complete pair "A", 1 after it yields no choice.
    EditorPreferenceRows::ReadChoiceArguments({5, "A", 1}, &choices, &help);
    EXPECT_TRUE(choices.empty());
}

TEST_F(PreferenceRows, TheServiceRowSetsTheServicesBaseURL)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    PreferenceCollectionItem& service = *editor.PreferenceRows().RowAt(35);
    // The callback is called in the loop below, so a row without one has to end the test here.
    ASSERT_TRUE(service.changed);
    // 7 is not among the row's choices and -1 is "Disable and hide"; both get the same address as
    // 10, which is the fallback for values without an address of their own.
    const std::pair<int32_t, const char*> cases[] = {
        {0, ""},
        {1, "https://api.openai.com/v1/"},
        {2, "https://openrouter.ai/api/v1/"},
        {3, "http://localhost:1234/v1/"},
        {5, "https://generativelanguage.googleapis.com/v1beta/openai/"},
        {10, "http://localhost:8080/v1/"},
        {11, "http://localhost:11434/v1/"},
        {-1, "http://localhost:8080/v1/"},
        {7, "http://localhost:8080/v1/"},
    };
    for (const auto& [value, url] : cases)
    {
        // The test does not write the preference variable itself; the address has to follow from
        // the argument.
        service.changed(value);
        EXPECT_EQ(std::string(editor.Preferences().ai_base_url.View()), url) << value;
    }
    // The address for service 1 and the default constant are defined apart, so this keeps them
    // from drifting away from each other.
    EXPECT_STREQ(AIServiceBaseURL(1), kDefaultAIBaseURL);
}

// Choosing a service starts the client again on it, and the row says what is missing or how the client
// stands.
TEST_F(PreferenceRows, TheServiceChoiceResetsTheClientAndSaysWhatItNeeds)
{
    // A key set on the machine that runs the test would count as a key and change the expected
    // status texts, so the variable is unset for the whole test.
    ScopedEnv environmentKey{"OPENAI_API_KEY", std::nullopt};
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    AIHelper helper;
    // The editor now works on this local helper, which lets the test set up and inspect the
    // client's state directly.
    editor.AI().SetAIHelper(&helper);
    PreferenceCollectionItem& service = *editor.PreferenceRows().RowAt(35);

    // Puts the helper into a running state with a conversation, so that each reset checked below
    // is a visible change.
    helper.fService = 1;
    helper.fBaseURL = "https://api.openai.com/v1/";
    helper.fStatus = 0;
    helper.fStatusText = "Service is running";
    helper.fConversation.Add(PString("user|hello"));
    service.changed(3);
    EXPECT_EQ(helper.fService, 3);
    EXPECT_EQ(std::string(helper.fBaseURL.View()), "http://localhost:1234/v1/");
    EXPECT_EQ(helper.fStatus, ai_status::kNotStarted);
    EXPECT_TRUE(helper.fConversation.IsEmpty());

    // Service 0 asks for a selection whether or not a key is given, so the service is judged
    // before the key. The longer text naming the environment variable belongs to service 1; 5 and
    // -1 get the short one.
    const struct
    {
        int32_t service;
        const char* key;
        const char* status;
    } cases[] = {
        {0, "", "Select an AI service"},
        {0, "sk-x", "Select an AI service"},
        {1, "",
         "Fill the API key that you received from OpenAI,\nor leave it empty to read the key from "
         "[b]OPENAI_API_KEY[/b]"},
        {5, "", "Fill the API key"},
        {-1, "", "Fill the API key"},
        {11, "sk-x", "Not started"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.service);
        editor.Preferences().ai_api_key = c.key;
        service.changed(c.service);
        EXPECT_EQ(std::string(editor.AIServiceStatus().View()), c.status);
    }
    // The environment's key counts as a key.
    ScopedEnv environment{"OPENAI_API_KEY", std::optional<std::string>("sk-env")};
    editor.Preferences().ai_api_key = "";
    service.changed(1);
    // Service 1 asked for a key in the cases above; with the variable set it gets as far as "Not
    // started".
    EXPECT_EQ(std::string(editor.AIServiceStatus().View()), "Not started");
    // The helper was declared after the editor and is therefore destroyed before it. Detaching it
    // here keeps the editor from holding a pointer to a dead object during its own destruction.
    editor.AI().SetAIHelper(nullptr);
}

TEST_F(PreferenceRows, KeyHelpWarnsWhileTheKeyWouldCrossTheNetworkInClear)
{
    ScopedEnv environmentKey{"OPENAI_API_KEY", std::nullopt};
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    PreferenceCollectionItem& key = *editor.PreferenceRows().AIKeyRow();
    ASSERT_TRUE(key.changed);
    // The warning needs a key from either source, an http address and a host other than this
    // computer. The host is compared as a whole: "localhost.example" begins with "localhost" and
    // must still warn.
    const struct
    {
        const char* label;
        const char* key;
        const char* environment; // OPENAI_API_KEY, null: unset
        const char* url;
        bool warns;
    } cases[] = {
        {"https service", "sk-x", nullptr, "https://api.openai.com/v1/", false},
        {"http on this computer", "sk-x", nullptr, "http://localhost:11434/v1/", false},
        {"http to another computer", "sk-x", nullptr, "http://192.168.1.5:1234/v1/", true},
        {"a host that only starts like this computer's", "sk-x", nullptr, "http://localhost.example/v1/",
         true},
        {"no key at all", "", nullptr, "http://192.168.1.5:1234/v1/", false},
        {"the environment's key", "", "sk-env", "http://192.168.1.5:1234/v1/", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Lasts for one pass of the loop. The null pointer has to become nullopt first, because a
        // std::string must not be built from null.
        ScopedEnv environment{"OPENAI_API_KEY", c.environment != nullptr
                                                    ? std::optional<std::string>(c.environment)
                                                    : std::nullopt};
        editor.Preferences().ai_api_key = c.key;
        editor.Preferences().ai_base_url = c.url;
        // The help is stored text that the callback rebuilds, so key and address have to be in
        // place before the call.
        key.changed(0);
        const std::string help(key.helpText.View());
        // This general sentence is expected in every case; only the part with "unencrypted" comes
        // and goes.
        EXPECT_NE(help.find("encrypted in transit only when the service address begins with https"),
                  std::string::npos);
        EXPECT_EQ(help.find("unencrypted") != std::string::npos, c.warns) << help;
        EXPECT_EQ(editor.AIKeySentInClear(), c.warns);
    }

    // Choosing a service on this computer takes the warning away at once.
    editor.Preferences().ai_api_key = "sk-x";
    editor.Preferences().ai_base_url = "http://192.168.1.5:1234/v1/";
    key.changed(0);
    // Without the warning showing at this point, its absence after the next step would prove
    // nothing.
    ASSERT_NE(std::string(key.helpText.View()).find("unencrypted"), std::string::npos);
    editor.PreferenceRows().RowAt(35)->changed(11);
    EXPECT_EQ(std::string(key.helpText.View()).find("unencrypted"), std::string::npos);
}

// Other threads read three rows' values from the editor's copies (the Chord Selector's window and the MIDI
// input thread the 2-note chords switch, the host's audio thread the plug-in's relative sync pair), which
// each row's change brings up to date at once.
TEST_F(PreferenceRows, TheSwitchesOtherThreadsReadReachThemAtOnce)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorPreferences& p = editor.Preferences();
    const struct
    {
        const char* label;
        int32_t* variable;
        // Reads the editor's copy through Live(), never the preference variable, so it turns true
        // only once the change has been passed on.
        std::function<bool()> copy;
    } rows[] = {
        {"Display 2-note chords in chord selector:", &p.allow_displaying_two_note_chords,
         [&] { return editor.Live().TwoNoteChordsAllowed(); }},
        {"Start playback from the current position\ninstead of the host position:",
         &p.vst_use_relative_sync_to_host, [&] { return editor.Live().RelativeHostSync(); }},
        {"Reset playback position when playback starts:", &p.vst_reset_playback_position_when_relative_sync,
         [&] { return editor.Live().RelativeSyncKeepsStart(); }},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.label);
        // Looks the row up by the address of the variable it edits, so this test does not depend
        // on row positions.
        PreferenceCollectionItem* row = editor.PreferenceRows().RowFor(r.variable);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->label.String(), r.label);
        ASSERT_TRUE(row->changed);
        EXPECT_FALSE(r.copy());
        // On first and then off again: the copy starts out false, so testing 0 alone would pass
        // even if the callback did nothing.
        for (int32_t value : {1, 0})
        {
            // As the row's control does it: the variable first, then the callback.
            *r.variable = value;
            row->changed(value);
            EXPECT_EQ(r.copy(), value != 0);
        }
    }
    // A preference without a row gives null, so callers of RowFor have to check its result.
    EXPECT_EQ(editor.PreferenceRows().RowFor(&p.virtual_keyboard_play_mode), nullptr) << "no row for it";
}
