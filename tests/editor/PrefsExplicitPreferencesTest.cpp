/*
 * Drives the editor's preference load and store against a shared settings store and checks both
 * sides: the options the editor holds and the entries the settings hold. Most cases fill
 * settings(), build a TESKEditor, call LoadEditorPreferences and inspect Options(); where writing
 * matters they call StoreEditorPreferences and read settings() again. The settings outlive each
 * editor, so a second editor in one case sees what the first left behind. Some cases also change
 * process-wide state such as startup flags, help delay, generation length, the current platform
 * and the font size offset, and set it again before they end. One case decodes the instrument
 * menu's record with no editor at all.
 */
#include "editor/EditorOptionKeys.h"
#include "editor/EditorPreferences.h"
#include "editor/InstrumentMenuUsage.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/StartupFlags.h"
#include "editor/TESKEditor.h"

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "model/song/TimeSignature.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/window/UIWindowBase.h"

#include "tests/editor/PrefsTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using ExplicitPreferences = PrefsTest;

// What a load adds to empty settings: every explicit key that has a default, with that default.
struct AddedInt
{
    const char* key;
    int32_t value;
};
// These are the values written to the settings, which are not always the values the editor then
// uses: pe_color_notes is added as 1 but read as 139, and midiaddtodb is added as 1 but read as 0.
// A packed row is new_defsig: 262148 is 0x40004, numerator 4 in the high 16 bits and denominator 4
// in the low 16. The test looks rows up by key, so their order is free.
constexpr AddedInt kAddedInts[] = {
    {"vst_cp_midich", 1},
    {"vst_sc_midich", 1},
    {"vst_rh_midich", 1},
    {"vst_ba_midich", 1},
    {"vst_gu_midich", 1},
    {"samplerate", -1},
    {"asiochannel", -1},
    {"audioinputnotes", 0},
    {"millisecs", -1},
    {"previousASIObuffersize", -1},
    {"transpose_mode", 2},
    {"move_mode", 0},
    {"snap", 256},
    {"grid", 256},
    {"mrsnap", 64},
    {"mrgrid", 0},
    {"start_timecode", 0},
    {"pesnap", 64},
    {"pegrid", 64},
    {"pebeatwidthoption", 2},
    {"pe_chord_color_option", 2},
    {"pe_chord_show_all_notes_option", 0},
    {"pe_chord_sort_option", 0},
    {"pe_chord_count_option", 2},
    {"pe_show_parameters", 1},
    {"pe_play_chords", 0},
    {"pe_play_n_times_option", 0},
    {"pe_auto_extend_phrase", 1},
    {"pe_color_notes", 1},
    {"pe_show_all_keyboard_notes", 0},
    {"pe_shade_chord_notes", 1},
    {"pe_shade_scale_notes", 1},
    {"pe_algo", 3},
    {"new_chord_naming_convention", 3},
    {"au_cr_MIDI", 1},
    {"sf2_reverb", 1},
    {"sf2_chorus", 1},
    {"varia_apply_at_least_one", 1},
    {"varia_allow_multiple", 1},
    {"deselect_other_phrases", 1},
    {"chord_notation", 0},
    {"traditional_notation", 0},
    {"sf2usevqpiano", 1},
    {"vst_basslowestnote", 36},
    {"enable_help", 1},
    {"num_recent", 10},
    {"open_last", 1},
    {"auto_save", 1},
    {"histvsti", 0},
    {"noteheight2", 32},
    {"midiaddtodb", 1},
    {"midireplace", 0},
    {"PRPinst", -1},
    {"CPcolor", 2},
    {"CPsort", 0},
    {"CPshowall", 1},
    {"CPnumchd", 2},
    {"CPshowhdr", 1},
    {"MRECConvert2Par", 0},
    {"MRECAlgo", 3},
    {"MRECreplmtc", 0},
    {"MRECReplaceChords", 0},
    {"MRECPPAdjustOffset", 0},
    {"MRECPPConvBPM", 0},
    {"MRECJoinChords", 0},
    {"MRECAddQ", 0},
    {"ALowestBass", 48},
    {"autohide", 0},
    {"notepreview", 255},
    {"phrasepreview", 255},
    {"enablepreview", 0},
    {"MRECrecCC", 1},
    {"snapcursor", 1},
    {"clickmove", 1},
    {"overlap", 2},
    {"trkhdr_theme", 3},
    {"userelchd", 0},
    {"disablescrl", 0},
    {"mupal", 0},
    {"updlastchk", 0},
    {"updchkint", 604800},
    {"resetxpose", 1},
    {"sendallnoff", 0},
    {"compstaterestored", 65535},
    {"pe_persist", 0},
    {"pe_autoinc", 0},
    {"helpdly", 2},
    {"genlenbar", 1},
    {"genlenbeat", 0},
    {"guitxpose", 1},
    {"openvstiw", 0},
    {"autoscal", 0},
    {"noteshp", 2},
    {"velo0dhue", 0},
    {"velo127dhue", 0},
    {"velo0sat", 128},
    {"velo64sat", 64},
    {"velo128sat", 255},
    {"velo0bri", 90},
    {"velo64bri", 200},
    {"velo128bri", 230},
    {"send_mmc", 0},
    {"recv_mmc", 0},
    {"rec_midistart", 0},
    {"rec_midispp", 0},
    {"send_midistart", 0},
    {"send_midi_spp", 0},
    {"send_midiclk", 0},
    {"new_deflen", 4},
    {"new_defsig", 262148},
    {"new_deftmp", 120},
    {"new_defnochd", 0},
    {"new_deftrk", 300},
    {"new_defnewtrk", 200},
    {"xprtchordsasmarker", 0},
    {"importmarkersaschd", 1},
    // Not a default the getter adds: the one-time reset writes it.
    {"trkhdr_theme_reset_62", 1},
};

struct AddedText
{
    const char* key;
    const char* value;
};
// The preview keys carry the vst_ prefix because the first-load case never switches the editor to
// the standalone's keys. The lastver row is what a load adds; a store replaces it with the running
// version.
constexpr AddedText kAddedTexts[] = {
    {"vst_chordpreviewgroup", "VQPiano.sf2"},
    {"vst_chordpreviewinstrument", "Piano"},
    {"vst_scalepreviewgroup", "VQPiano.sf2"},
    {"vst_scalepreviewinstrument", "Piano"},
    {"vst_rhythmpreviewgroup", "VQClick.sf2"},
    {"vst_rhythmpreviewinstrument", "Click"},
    {"vst_guitarpreviewgroup", "VQGuitar.sf2"},
    {"vst_guitarpreviewinstrument", "Steel String Guitar"},
    {"vst_basspreviewgroup", "VQPiano.sf2"},
    {"vst_basspreviewinstrument", "Piano"},
    {"hostapi", "Windows MME"},
    {"audiodevice", ""},
    {"audioinput", "None"},
    {"last_comp", "Composer Name"},
    {"lastver", "v1.0"},
};

// Copies the characters, so the result stays usable after the PString passed in is gone, and gtest
// can compare and print it.
std::string Text(const PString& text)
{
    return std::string(text.View());
}
} // namespace

// Relies on settings() starting out empty, since nothing is put into it before the load.
TEST_F(ExplicitPreferences, AFirstLoadAddsEveryDefaultAndMakesTheCompositionsFolder)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    std::vector<std::pair<std::string, std::string>> log;
    // The callback captures log by reference and copies both texts into it. A load is expected to
    // report exactly twice with the same text, first with an empty status and then with Done.
    editor.SetPreferencesLog([&](const char* text, const char* status) { log.emplace_back(text, status); });
    ASSERT_EQ(editor.LoadEditorPreferences(), 0);
    EXPECT_EQ(log, (std::vector<std::pair<std::string, std::string>>{{"Loading preferences...", ""},
                                                                     {"Loading preferences...", "Done"}}));

    for (const AddedInt& added : kAddedInts)
    {
        // The index check proves that the load really added an entry, and that it has type Int32.
        // The value on its own would show neither.
        ASSERT_GE(settings().IndexOf(added.key, message_type::Int32), 0) << added.key;
        EXPECT_EQ(settings().GetInt32(added.key), added.value) << added.key;
    }
    for (const AddedText& added : kAddedTexts)
        EXPECT_EQ(Text(settings().GetString(added.key, 0)), added.value) << added.key;
    // 1.0 has an exact binary form, so these gains are compared exactly. 0.3 and 0.7 below have
    // none, which is why they go through EXPECT_FLOAT_EQ.
    for (const char* gain : {"chordpreviewgain", "scalepreviewgain", "rhythmpreviewgain", "basspreviewgain",
                             "guitarpreviewgain"})
        EXPECT_EQ(settings().GetFloat(gain), 1.0f) << gain;
    EXPECT_FLOAT_EQ(settings().GetFloat("sf2_gain"), 0.3f);
    EXPECT_FLOAT_EQ(settings().GetFloat("master_gain"), 0.7f);
    for (const char* folder : {"vstidir", "sf2dir", "audiodir"})
        EXPECT_EQ(Text(settings().GetString(folder, 0)), DataFolder()) << folder;
    // Read without a default: nothing added.
    for (const char* key : {"midiin", "midiout", "cp_midiport", "gu_midiport", "chordpreviewoptions",
                            "scalepreviewoptions", "audiomidilatency", "chordpreviewstate"})
        EXPECT_EQ(settings().IndexOf(key, message_type::Any), -1) << key;

    // From here the editor's own copy is checked rather than the settings. The two differ on
    // purpose for the note colouring and the MIDI library switch, because load rules run on the
    // value after it has been read.
    const EditorOptionValues& options = editor.Options();
    EXPECT_EQ(options.phraseEditorColorNotes, 139) << "the default 1 is an old colouring code";
    EXPECT_EQ(options.midiAddToLibrary, 0);
    // Index 2 of the previews is the rhythm one, as its group comes from vst_rhythmpreviewgroup.
    // Index 0 is the chord preview.
    EXPECT_EQ(std::string(options.previews[2].group.View()), "VQClick.sf2");
    // The load has an effect on disk too: the folder has to exist afterwards although the case
    // never creates it.
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder() + "/Compositions"));
}

// One case of the load's rules: the settings a user's file holds, and what the editor makes of them.
struct LoadRuleCase
{
    // Shown through SCOPED_TRACE, so a failed check inside a shared lambda still tells which rule
    // broke.
    const char* label;
    // Edits the settings after they have been emptied, so a case lists only the entries that its
    // rule depends on.
    std::function<void(PMessage&)> setUp;
    // Gets the editor after its load and a snapshot of the settings taken at the same point. With
    // both, a rule can tell a value changed only in the options from one written back to the
    // settings.
    std::function<void(const TESKEditor&, const PMessage&)> check;
};

// Each case starts from empty settings and a new editor, so the cases do not depend on their
// order. Nothing is stored here: a change seen in the snapshot was made by the load itself.
TEST_F(ExplicitPreferences, LoadRulesAndMigrations)
{
    const LoadRuleCase cases[] = {
        {"an old colouring code becomes the current one",
         [](PMessage& s) { s.AddInt32("pe_color_notes", 5); },
         [](const TESKEditor& e, const PMessage&) { EXPECT_EQ(e.Options().phraseEditorColorNotes, 139); }},
        {"a current colouring code stays", [](PMessage& s) { s.AddInt32("pe_color_notes", 12); },
         [](const TESKEditor& e, const PMessage&) { EXPECT_EQ(e.Options().phraseEditorColorNotes, 12); }},
        {"3/8 is a signature", [](PMessage& s) { s.AddInt32("new_defsig", 0x30008); },
         [](const TESKEditor& e, const PMessage&)
         {
             // 0x30008 splits into 3 in the high 16 bits and 8 in the low 16 bits.
             EXPECT_EQ(e.Options().newSignatureNumerator, 3);
             EXPECT_EQ(e.Options().newSignatureDenominator, 8);
         }},
        {"3/6 is not", [](PMessage& s) { s.AddInt32("new_defsig", 0x30006); },
         [](const TESKEditor& e, const PMessage&)
         {
             // 0x30006 gives 3 over 6. The denominator is refused, and the whole signature falls
             // back to 4/4, so the valid numerator 3 is dropped with it. The next case, 0x110004,
             // is 17 over 4 and is refused because of its numerator.
             EXPECT_EQ(e.Options().newSignatureNumerator, 4);
             EXPECT_EQ(e.Options().newSignatureDenominator, 4);
         }},
        {"17/4 is not", [](PMessage& s) { s.AddInt32("new_defsig", 0x110004); },
         [](const TESKEditor& e, const PMessage&) { EXPECT_EQ(e.Options().newSignatureNumerator, 4); }},
        {"0 is taken as 0/0", [](PMessage& s) { s.AddInt32("new_defsig", 0); },
         [](const TESKEditor& e, const PMessage&)
         {
             // Zero is an exception to the fallback: it is passed on as 0/0 and not replaced by
             // 4/4. Code that uses the new signature has to cope with a denominator of 0.
             EXPECT_EQ(e.Options().newSignatureNumerator, 0);
             EXPECT_EQ(e.Options().newSignatureDenominator, 0);
         }},
        {"the old dark velocity brightness", [](PMessage& s) { s.AddInt32("velo0bri", 38); },
         [](const TESKEditor& e, const PMessage&) { EXPECT_EQ(e.Options().velocity0Brightness, 90); }},
        {"the old velocity palette",
         [](PMessage& s)
         {
             // The three old values are set together, as a file with the old palette would hold
             // them. The case does not settle what happens when only one of them is present.
             s.AddInt32("velo64sat", 24);
             s.AddInt32("velo64bri", 255);
             s.AddInt32("velo128bri", 255);
         },
         [](const TESKEditor& e, const PMessage&)
         {
             // The replacements equal the current defaults in kAddedInts: 64, 200 and 230.
             EXPECT_EQ(e.Options().velocity64Saturation, 64);
             EXPECT_EQ(e.Options().velocity64Brightness, 200);
             EXPECT_EQ(e.Options().velocity128Brightness, 230);
         }},
        {"plug-in states in the history are reset once", [](PMessage& s) { s.AddInt32("histvsti", 1); },
         [](const TESKEditor& e, const PMessage&)
         {
             // Without the marker the stored 1 is turned into 0 and the marker becomes 1. The
             // marker is what limits this to one time: the next case presets it and the same
             // stored 1 survives.
             EXPECT_EQ(e.Options().historyPluginStates, 0);
             EXPECT_EQ(e.Preferences().v5_2_reset_saving_vsti_states, 1);
         }},
        {"and then kept",
         [](PMessage& s)
         {
             s.AddInt32("histvsti", 1);
             // This marker is an Int8 entry, unlike the track header's marker, which is an Int32.
             s.AddInt8("v5_2_reset_saving_vsti_states", 1);
         },
         [](const TESKEditor& e, const PMessage&) { EXPECT_EQ(e.Options().historyPluginStates, 1); }},
        {"the track header style is reset once", [](PMessage& s) { s.AddInt32("trkhdr_theme", 1); },
         [](const TESKEditor& e, const PMessage& s)
         {
             // The stored style 1 gives way to the default 3. The marker is already in the
             // settings at this point, so the load writes it without waiting for a store.
             EXPECT_EQ(e.Options().trackHeaderTheme, 3);
             EXPECT_EQ(s.GetInt32("trkhdr_theme_reset_62"), 1);
         }},
        {"and the user's later style kept",
         [](PMessage& s)
         {
             s.AddInt32("trkhdr_theme", 1);
             s.AddInt32("trkhdr_theme_reset_62", 1);
         },
         [](const TESKEditor& e, const PMessage&) { EXPECT_EQ(e.Options().trackHeaderTheme, 1); }},
        {"a preview group without its instrument is not trusted",
         [](PMessage& s) { s.AddString("vst_chordpreviewgroup", "Strings.sf2"); },
         [](const TESKEditor& e, const PMessage&)
         {
             // Group and instrument count as a pair. With only the group stored, both return to
             // the default pair, so Strings.sf2 is never combined with the instrument Piano.
             EXPECT_EQ(std::string(e.Options().previews[0].group.View()), "VQPiano.sf2");
             EXPECT_EQ(std::string(e.Options().previews[0].instrument.View()), "Piano");
         }},
        {"a group with its instrument is",
         [](PMessage& s)
         {
             s.AddString("vst_chordpreviewgroup", "Strings.sf2");
             s.AddString("vst_chordpreviewinstrument", "Violin");
         },
         [](const TESKEditor& e, const PMessage&)
         {
             EXPECT_EQ(std::string(e.Options().previews[0].group.View()), "Strings.sf2");
             EXPECT_EQ(std::string(e.Options().previews[0].instrument.View()), "Violin");
         }},
        {"a loud master gain is kept, but played at most at 2",
         [](PMessage& s) { s.AddFloat("master_gain", 3.0f); },
         [](const TESKEditor& e, const PMessage&)
         {
             // The option keeps the user's 3.0, and the limit applies only in PlaybackMasterGain.
             // The lower end works the same way in the next case, where 0.0 plays at 0.0001 and so
             // never reaches zero.
             EXPECT_EQ(e.Options().masterGain, 3.0f);
             EXPECT_EQ(e.PlaybackMasterGain(), 2.0f);
         }},
        {"silence plays at the smallest gain", [](PMessage& s) { s.AddFloat("master_gain", 0.0f); },
         [](const TESKEditor& e, const PMessage&) { EXPECT_FLOAT_EQ(e.PlaybackMasterGain(), 0.0001f); }},
        {"adding imported MIDI to the library starts off", [](PMessage& s) { s.AddInt32("midiaddtodb", 1); },
         [](const TESKEditor& e, const PMessage& s)
         {
             // Only the option is switched off. The entry in the settings still reads 1, because
             // the load does not write this rule's result back.
             EXPECT_EQ(e.Options().midiAddToLibrary, 0);
             EXPECT_EQ(s.GetInt32("midiaddtodb"), 1);
         }},
        {"negative device values read as 0",
         [](PMessage& s)
         {
             s.AddInt32("samplerate", -5);
             s.AddInt32("audiomidilatency", -3);
             s.AddInt32("chordpreviewoptions", -1);
         },
         [](const TESKEditor& e, const PMessage&)
         {
             // The raw entries are -5, -3 and -1. Negative numbers are valid in the settings,
             // where -1 is even the default added for samplerate, but they must not reach the
             // options.
             EXPECT_EQ(e.Options().sampleRate, 0);
             EXPECT_EQ(e.Options().audioMidiLatency, 0);
             EXPECT_EQ(e.Options().chordPreviewOptions, 0);
         }},
        {"long texts are cut to their holders",
         [](PMessage& s)
         {
             s.AddString("lastver", "6.2.0-with-a-very-long-suffix");
             s.AddString("cp_midiport", std::string(300, 'p').c_str());
         },
         [](const TESKEditor& e, const PMessage&)
         {
             // Too long a text is shortened, not rejected: lastver keeps its first 15 characters,
             // and the port keeps 127 of its 300.
             EXPECT_EQ(std::string(e.Options().lastVersion.View()), "6.2.0-with-a-ve");
             EXPECT_EQ(e.Options().previews[0].port.Length(), 127);
         }},
        {"the window frames and the UI settings",
         [](PMessage& s)
         {
             s.AddRect("win", PRect(10, 20, 810, 620));
             PMessage ui;
             ui.AddInt32("zoom", 3);
             s.AddMessage("uisettings", ui);
         },
         [](const TESKEditor& e, const PMessage&)
         {
             // Each frame has its own flag. Only "win" is stored here, so the second window's flag
             // must stay false while the first is true.
             EXPECT_TRUE(e.Options().hasMainWindowFrame);
             EXPECT_EQ(e.Options().mainWindowFrame.right, 810.0f);
             EXPECT_FALSE(e.Options().hasSecondWindowFrame);
             EXPECT_TRUE(e.Options().hasUISettings);
             EXPECT_EQ(e.Options().uiSettings.GetInt32("zoom"), 3);
         }},
    };
    for (const LoadRuleCase& rule : cases)
    {
        SCOPED_TRACE(rule.label);
        settings().MakeEmpty();
        // Runs after MakeEmpty and before the editor is built, so the load sees this case's
        // entries and nothing from the case before.
        settings().Update(rule.setUp);
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        rule.check(editor, settings().Snapshot());
    }
}

// The standalone uses the same key names without the vst_ prefix. Both sets are present with
// different values, so a read or write that mixes them up shows at once: Organ belongs to the
// standalone, Violin to the plug-in.
TEST_F(ExplicitPreferences, TheStandaloneKeepsItsPreviewChoicesUnderItsOwnKeys)
{
    settings().AddString("chordpreviewgroup", "Organ.sf2");
    settings().AddString("chordpreviewinstrument", "Organ");
    settings().AddString("vst_chordpreviewgroup", "Strings.sf2");
    settings().AddString("vst_chordpreviewinstrument", "Violin");
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    // Has to come before the load, since it decides which set of keys the load reads. The later
    // store uses the same choice.
    editor.SetPreferenceKeysForStandalone(true);
    editor.LoadEditorPreferences();
    EXPECT_EQ(std::string(editor.Options().previews[0].instrument.View()), "Organ");
    // Changed after the load, so finding Church Organ in the settings proves that the store wrote
    // it from the options.
    editor.Options().previews[0].instrument.SetTo("Church Organ");
    editor.StoreEditorPreferences();
    EXPECT_EQ(Text(settings().GetString("chordpreviewinstrument", 0)), "Church Organ");
    EXPECT_EQ(Text(settings().GetString("vst_chordpreviewinstrument", 0)), "Violin") << "the plug-in's stays";
}

// The troubleshooter's "Skip audio initialization": the stored API is read as none for this start only.
TEST_F(ExplicitPreferences, SkippedAudioReadsTheHostAPIAsNone)
{
    settings().AddString("hostapi", "ALSA");
    for (const bool skipped : {false, true})
    {
        // The flag is set before the editor exists so that it covers the whole load. The stored
        // entry stays ALSA in both rounds; only the flag differs between them.
        startup_flag::Set(skipped ? startup_flag::kAudioDisabled : 0);
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        EXPECT_EQ(std::string(editor.Options().hostAPI.View()), skipped ? "None" : "ALSA");
    }
    // The startup flags belong to the process, so they are cleared for the cases that follow.
    startup_flag::Set(0);
}

TEST_F(ExplicitPreferences, TheHelpDelayFollowsOnlyTheLevelsItHas)
{
    // The delay is shared by the whole process, so the case sets a known level first. The stored 5
    // is not a level, and 128 ms is expected after the load; the stored 1 then gives 512 ms.
    UIWindowBase::SetHelpDelay(0);
    settings().AddInt32("helpdly", 5);
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    EXPECT_EQ(UIWindowBase::HelpDelayMilliseconds(), 128);
    // Overwrites the existing entry with 4 bytes, the size of an int32_t. The temporary array
    // lives until the end of the full expression, so its pointer is valid throughout the call.
    settings().ReplaceData("helpdly", message_type::Int32, 4, std::array<int32_t, 1>{1}.data());
    // The same editor loads a second time, so a load has to apply the new value even when one ran
    // before.
    editor.LoadEditorPreferences();
    EXPECT_EQ(UIWindowBase::HelpDelayMilliseconds(), 512);
    // Level 2 is also the default that a load adds for helpdly.
    UIWindowBase::SetHelpDelay(2);
}

// The browser's "Generators" length controls change the process-wide length; the store keeps what they set.
TEST_F(ExplicitPreferences, TheGenerationLengthSetInTheBrowserIsStored)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    // Set after the load, which began from empty settings with 1 bar and 0 beats. The store can
    // write 3 and 2 only by reading the process-wide length.
    generation_length::Set(3, 2);
    editor.StoreEditorPreferences();
    EXPECT_EQ(settings().GetInt32("genlenbar"), 3);
    EXPECT_EQ(settings().GetInt32("genlenbeat"), 2);
    // Puts back 1 bar and 0 beats, the defaults for genlenbar and genlenbeat, as this length
    // outlives the editor.
    generation_length::Set(1, 0);
}

// Values out of their range in a settings file, bound and explicit alike: what the store writes back.
struct ClampCase
{
    // The full option name, which may be longer than the settings can hold. The test shortens it
    // before use.
    const char* key;
    // Picks the call that writes the value and the one that reads it back, so it must match the
    // type under which the editor keeps this key.
    uint32_t type;
    // A double holds every int32_t and every float exactly, so one field serves all the types, NaN
    // and infinity included.
    double stored;
    double expected;
};

TEST_F(ExplicitPreferences, OutOfRangeValuesAreClampedAsTheyAreRead)
{
    // NaN and infinity belong in Float rows only: converting them to an integer type is undefined
    // in C++.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Three kinds of repair appear. A range moves to its nearest end: 500 becomes 64 and 5 becomes
    // 30. A value outside a list of choices takes the default: 7 becomes 50, and base_octave 5
    // becomes -1. The MIDI channel keeps its low byte: 300 - 256 = 44. NaN and infinity have no
    // nearest value worth keeping and end at 0.98, 4 and 0.3.
    const ClampCase cases[] = {
        // Rows: a range clamps, a choice outside the list takes the default, a bit set keeps its bits.
        {"midi_analysis_allowed_imprecision", message_type::Int32, 500, 64},
        {"past_history_states_to_store", message_type::Int32, 0, 1},
        {"master_track_maximum_font_size", message_type::Float, 1000, 120},
        {"newcomp_default_master_track_height", message_type::Int32, 5, 30},
        {"history_keep_last_N_entries", message_type::Int32, 7, 50},
        {"base_octave", message_type::Int32, 5, -1},
        {"rhythm_edit_velocity", message_type::Int32, 7, 3},
        {"allow_font_and_style_adjustments", message_type::Int32, 9, 1},
        {"lines_can_be_renamed", message_type::Int8, 9, 0},
        {"enable_ai_functions", message_type::Int32, 4, 0},
        {"trkhdr_theme", message_type::Int32, 9, 3},
        // Other bound values whose use breaks on a wild value.
        {"font_scaling", message_type::Int32, 10000, 400},
        {"virtual_keyboard_maxnote", message_type::Int16, 300, 127},
        {"ai_temperature", message_type::Float, 9, 2},
        {"midigen_top_p", message_type::Float, kNaN, 0.98},
        {"scrolling_delta_mousewheel", message_type::Float, kInfinity, 4},
        // Explicit keys.
        {"num_recent", message_type::Int32, 5000, 100},
        {"vst_cp_midich", message_type::Int32, 300, 44}, // the low byte
        {"velo0sat", message_type::Int32, 999, 255},
        {"snap", message_type::Int32, -5, 0},
        {"new_deftmp", message_type::Int32, 0, 1},
        {"vst_basslowestnote", message_type::Int32, 200, 127},
        {"noteheight2", message_type::Int32, 0, 4},
        {"sf2_gain", message_type::Float, kNaN, 0.3},
        {"xprtchordsasmarker", message_type::Int32, -2, 1},
    };
    for (const ClampCase& clamp : cases)
    {
        SCOPED_TRACE(clamp.key);
        // Settings names keep 31 characters; a longer name finds nothing.
        const std::string name = std::string(clamp.key).substr(0, 31);
        // Points into name, which therefore has to live for the whole round. As an example,
        // midi_analysis_allowed_imprecision has 33 characters and is looked up as
        // midi_analysis_allowed_imprecisi.
        const char* key = name.c_str();
        settings().MakeEmpty();
        // Without this marker the one-time reset would set trkhdr_theme to 3, the same number that
        // the out-of-list rule gives for 9, and the row would pass without testing that rule.
        settings().AddInt32("trkhdr_theme_reset_62", 1);
        if (clamp.type == message_type::Float)
            settings().AddFloat(key, float(clamp.stored));
        else if (clamp.type == message_type::Int16)
            settings().AddInt16(key, int16_t(clamp.stored));
        else if (clamp.type == message_type::Int8)
            settings().AddInt8(key, int8_t(clamp.stored));
        else
            settings().SetInt32(key, int32_t(clamp.stored));
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        // The store makes the repaired value visible in the settings, where the check reads it. A
        // row therefore covers the read, the repair and the write together.
        editor.StoreEditorPreferences();
        double value = 0;
        if (clamp.type == message_type::Float)
            value = settings().GetFloat(key);
        else if (clamp.type == message_type::Int16)
            value = settings().GetInt16(key);
        else if (clamp.type == message_type::Int8)
            value = settings().GetInt8(key);
        else
            value = settings().GetInt32(key);
        // The tolerance is needed for Float rows: 0.3 and 0.98 kept as float and widened to double
        // differ slightly from the double literals. For integer rows 1e-6 still demands equality.
        EXPECT_NEAR(value, clamp.expected, 1e-6);
    }
}

TEST_F(ExplicitPreferences, AStoreWritesTheValuesThatMarkThisRunWhateverTheyHeld)
{
    // 7 is neither 0 nor 1, the values expected later, so an entry that the store left alone would
    // be noticed.
    for (const char* key :
         {"storebrws", "firsttime", "firsttimeV2", "sf2_1", "sf2_2", "sf2_3", "sf2_4", "moved2ownASIO"})
        settings().AddInt32(key, 7);
    settings().AddString("lastver", "5.0");
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    editor.StoreEditorPreferences();
    EXPECT_EQ(Text(settings().GetString("lastver", 0)), "6.2.0");
    // The store writes the new version to the settings but leaves the option at the version read
    // by the load. Updating the option as well would lose the only record of which version ran
    // before.
    EXPECT_EQ(std::string(editor.Options().lastVersion.View()), "5.0") << "the window build compares with it";
    EXPECT_EQ(settings().GetInt32("storebrws"), 1);
    EXPECT_EQ(settings().GetInt32("firsttime"), 0);
    EXPECT_EQ(settings().GetInt32("firsttimeV2"), 0);
    for (const char* key : {"sf2_1", "sf2_2", "sf2_3", "sf2_4"})
        EXPECT_EQ(settings().GetInt32(key), 1) << key;
    EXPECT_EQ(settings().GetInt32("moved2ownASIO"), 0);
    EXPECT_EQ(settings().IndexOf("blacklist", message_type::Any), -1) << "the plug-in never read one";
}

// Every explicit key changed from its default in a user's file, read, stored, carried through the settings
// file to a new process, read and stored again: the same values come out.
TEST_F(ExplicitPreferences, EveryExplicitKeyRoundTripsThroughTheSettingsFile)
{
    // Serves as the input of the first load and as the expected result of the last store, so each
    // value in it has to be one that the load rules leave alone.
    PMessage changed;
    for (const IntOptionKey& option : IntOptionKeys())
    {
        // Picks a neighbour of the default that stays within the maximum: initial 3 with maximum 8
        // gives 4, while initial 3 with maximum 3 gives 2. Always adding 1 would go past the
        // maximum in the second case, and clamping would bring the default back.
        int32_t value = option.initial == option.maximum ? option.initial - 1 : option.initial + 1;
        // The general rule would give 2 here, among the low codes that the load turns into 139.
        // 140 is different from the default and from that replacement.
        if (std::strcmp(option.key, "pe_color_notes") == 0) value = 140;
        // A style other than the default 3. It survives the load only because the reset marker is
        // added below.
        if (std::strcmp(option.key, "trkhdr_theme") == 0) value = 2;
        if (std::strcmp(option.key, "importmarkersaschd") == 0) value = 0; // a switch
        if (std::strcmp(option.key, "midiaddtodb") == 0) continue;         // never kept on
        // The load writes this one-time marker; the store does not.
        if (std::strcmp(option.key, "trkhdr_theme_reset_62") == 0) continue;
        changed.AddInt32(option.key, value);
    }
    for (const char* key :
         {"vst_cp_midich", "vst_sc_midich", "vst_rh_midich", "vst_ba_midich", "vst_gu_midich"})
        changed.AddInt32(key, 9);
    changed.AddInt32("vst_basslowestnote", 40);
    // Both one-time markers are preset. Otherwise the first load would reset the track header
    // style and the plug-in state switch, and their changed values could not come back.
    changed.AddInt32("trkhdr_theme_reset_62", 1);
    changed.AddInt8("v5_2_reset_saving_vsti_states", 1);
    changed.AddInt32("samplerate", 48000);
    changed.AddInt32("millisecs", 12);
    changed.AddInt32("asiochannel", 2);
    changed.AddInt32("audioinputnotes", 1);
    changed.AddInt32("audiomidilatency", 5);
    changed.AddInt32("previousASIObuffersize", 256);
    changed.AddInt32("new_defsig", 0x30008);
    changed.AddFloat("sf2_gain", 0.5f);
    changed.AddFloat("master_gain", 1.5f);
    // Every text contains its own key, so two entries swapped on the way would show up. Each
    // preview has both group and instrument, because a group alone would be replaced by the
    // default pair.
    for (const char* key : {"vst_chordpreviewgroup",
                            "vst_chordpreviewinstrument",
                            "vst_scalepreviewgroup",
                            "vst_scalepreviewinstrument",
                            "vst_rhythmpreviewgroup",
                            "vst_rhythmpreviewinstrument",
                            "vst_basspreviewgroup",
                            "vst_basspreviewinstrument",
                            "vst_guitarpreviewgroup",
                            "vst_guitarpreviewinstrument",
                            "ui_font",
                            "ui_chord_font",
                            "midiin",
                            "midiout",
                            "hostapi",
                            "audiodevice",
                            "audioinput",
                            "vstidir",
                            "sf2dir",
                            "audiodir",
                            "last_comp",
                            "custphr",
                            "custrhyt"})
        changed.AddString(key, (std::string("text of ") + key).c_str());
    // Built in a lambda that is called at once, so the finished record can be const. It has one
    // entry in list 1 and none in the others, which lets the check below see that the entry
    // returns to the right list.
    const InstrumentMenuUsage usage = []
    {
        InstrumentMenuUsage record;
        record.values = {1.5f, 2.5f, 3.5f, 4.5f};
        record.lists[1].push_back({0.75f, PString("Piano")});
        return record;
    }();
    // The encoded bytes are the expected result as well, so decoding and encoding again must
    // reproduce them exactly.
    const std::vector<uint8_t> usageBytes = usage.Encode();
    changed.AddData("instrmenuusg", message_type::Raw, uint32_t(usageBytes.size()), usageBytes.data());

    // Replaces the whole contents, so the first load finds these entries and nothing else.
    settings().Replace(changed);
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        editor.StoreEditorPreferences();
    }
    // Called after the first editor has gone out of scope, so the second one gets its values from
    // the settings file alone.
    RestartThroughSettingsFile();
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        EXPECT_EQ(editor.Options().newSignatureNumerator, 3);
        EXPECT_EQ(editor.Options().previews[4].channel, 9);
        EXPECT_EQ(editor.Options().instrumentUsage.lists[1].size(), 1u);
        // Emptied between load and store. Whatever is found afterwards must have been written from
        // the second editor's options and cannot be an entry left over from the file.
        settings().MakeEmpty();
        editor.StoreEditorPreferences();
    }
    const PMessage stored = settings().Snapshot();
    for (int i = 0; i < changed.CountEntries(); ++i)
    {
        // Points into changed, which is not modified any more, so the pointer stays valid for the
        // round. The same holds for the entry found in stored.
        const message_entry* expected = changed.EntryAt(i);
        SCOPED_TRACE(expected->name);
        // The load writes this marker and the store does not, so it is gone after MakeEmpty. The
        // v5_2 marker is not skipped, because the store does write that one.
        if (std::strcmp(expected->name, "trkhdr_theme_reset_62") == 0) continue;
        const message_entry* actual = stored.FindEntry(expected->name, expected->type);
        ASSERT_NE(actual, nullptr);
        // Must hold before memcmp, which reads expected->size bytes from both entries.
        ASSERT_EQ(actual->size, expected->size);
        EXPECT_EQ(std::memcmp(actual->Data(), expected->Data(), expected->size), 0);
    }
}

// Each pair of neighbouring widths fixes one edge. Below 1280 the step is -1, from 1280 to 1599 it
// is 0, from 1600 to 2048 it is 2, from 2049 to 2560 it is 4, and above that it is 6. The first
// two edges belong to the wider group, 2048 and 2560 to the narrower one.
TEST_F(ExplicitPreferences, ScreenWidthGivesTheFontSizeStep)
{
    const std::pair<int32_t, int32_t> cases[] = {{1279, -1}, {1280, 0}, {1599, 0}, {1600, 2},
                                                 {2048, 2},  {2049, 4}, {2560, 4}, {2561, 6}};
    for (const auto& [width, delta] : cases)
        EXPECT_EQ(FontSizeDeltaForScreen(width), delta) << width;

    HeadlessPlatform platform;
    // 2049 is the first width that gives 4, so the expected step cannot come from the default or
    // from a neighbouring group.
    platform.SetMaximumWindowSize(PPoint(2049, 1000));
    // Has to be in place before the load, which asks the current platform for the screen size. It
    // points at a local object, so it is set back to null before that object is destroyed.
    Platform::SetCurrent(&platform);
    // The editor gives the process's font manager the size it chose: put back what the later cases draw with.
    PFontManager* fonts = PFontManager::Get();
    const int32_t offsetBefore = fonts->UserSizeOffset();
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    Platform::SetCurrent(nullptr);
    EXPECT_EQ(editor.Preferences().font_size_delta, 4);
    // The load clears this switch after choosing a size, so later loads do not choose again.
    EXPECT_EQ(editor.Preferences().auto_set_font_size, 0) << "chosen once; the user's later choice stays";
    EXPECT_EQ(fonts->UserSizeOffset(), 4);
    fonts->SetUserSizeOffset(offsetBefore);
}

// The instrument menu's record, built byte by byte from its layout.
std::vector<uint8_t> UsageRecord(uint8_t version, std::initializer_list<uint8_t> tail)
{
    std::vector<uint8_t> bytes = {'g', 's', 'u', 'I', version};
    for (uint8_t byte : tail)
        bytes.push_back(byte);
    return bytes;
}

// After the five header bytes come four floats, low byte first: 00 00 80 3F is 1.0. Each list is a
// 4-byte count followed by entries of a float weight and a name ending in zero. The first list has
// count 1, weight 00 00 00 3F (0.5) and Bass. The second claims 0x7FFFFFFF entries, but the data
// ends inside its first name.
TEST(InstrumentMenuUsage, DecodesTheLayoutAndReadsPastTheEndAsZero)
{
    // values 1.0, 0, 0, 0; list 1: one entry (0.5, "Bass"); the rest cut short.
    const std::vector<uint8_t> bytes =
        UsageRecord(1, {0x00, 0x00, 0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0,    0,   0,
                        0,    0,    0,    1,    0,    0,    0,    0x00, 0x00, 0x00, 0x3F, 'B', 'a',
                        's',  's',  0,    0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x3F, 'P', 'a'});
    InstrumentMenuUsage usage;
    // A record that is cut short is still accepted; only a wrong opening or another version makes
    // Decode return false.
    ASSERT_TRUE(InstrumentMenuUsage::Decode(bytes.data(), bytes.size(), &usage));
    EXPECT_EQ(usage.values[0], 1.0f);
    ASSERT_EQ(usage.lists[0].size(), 1u);
    EXPECT_EQ(usage.lists[0][0].weight, 0.5f);
    EXPECT_EQ(std::string(usage.lists[0][0].name.View()), "Bass");
    // The count asks for 2147483647 entries, but only one is made, with weight 1.0 and the name
    // Pa, whose missing end reads as zero. Reserving memory from the count before reading would
    // defeat this.
    ASSERT_EQ(usage.lists[1].size(), 1u) << "a huge count stops where the data ends";
    EXPECT_EQ(std::string(usage.lists[1][0].name.View()), "Pa");
    // This list starts past the end of the data, so its count reads as zero.
    EXPECT_TRUE(usage.lists[2].empty());

    // The 9.0 shows whether a refused record has touched the target. The three refused inputs are
    // version 2, the opening letters in the reverse order, and no bytes at all, where data() may
    // be null.
    InstrumentMenuUsage untouched;
    untouched.values[0] = 9.0f;
    for (const std::vector<uint8_t>& refused :
         {UsageRecord(2, {0, 0, 0x80, 0x3F}), std::vector<uint8_t>{'I', 'u', 's', 'g', 1},
          std::vector<uint8_t>{}})
    {
        EXPECT_FALSE(InstrumentMenuUsage::Decode(refused.data(), refused.size(), &untouched));
        EXPECT_EQ(untouched.values[0], 9.0f);
    }
}

TEST_F(ExplicitPreferences, AUsageRecordOfAnotherVersionChangesNothingAndIsKept)
{
    // Version 2 with five arbitrary bytes, which this reader cannot interpret.
    const std::vector<uint8_t> newer = UsageRecord(2, {1, 2, 3, 4, 5});
    settings().AddData("instrmenuusg", message_type::Raw, uint32_t(newer.size()), newer.data());
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    // The record is refused, so the editor works with an empty one. The store below must not write
    // that empty record over the user's bytes.
    EXPECT_TRUE(editor.Options().instrumentUsage.lists[0].empty());
    editor.StoreEditorPreferences();
    std::vector<uint8_t> data;
    ASSERT_EQ(settings().FindData("instrmenuusg", &data), 0);
    // Compared byte for byte, so the record has to be kept exactly as it was and not encoded
    // again.
    EXPECT_EQ(data, newer);
}

TEST_F(ExplicitPreferences, TheEarlyReadTakesTheFramesAndStartsUnscaled)
{
    settings().AddRect("win", PRect(5, 6, 705, 506));
    settings().AddMessage("uisettings", PMessage(FourCC("UIst")));
    settings().AddInt32("font_scaling", 150);
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.Options().hasUISettings = true;
    editor.ReadEarlyUISettings();
    EXPECT_TRUE(editor.Options().hasMainWindowFrame);
    EXPECT_EQ(editor.Options().mainWindowFrame.bottom, 506.0f);
    EXPECT_TRUE(editor.Options().hasUISettings);
    // The settings hold 150, but the early read leaves the scaling at 100. Only the full load that
    // follows applies the stored value.
    EXPECT_EQ(editor.Preferences().font_scaling, 100);
    editor.LoadEditorPreferences();
    EXPECT_EQ(editor.Preferences().font_scaling, 150) << "the full load reads the user's scaling";

    settings().MakeEmpty();
    // The same editor now reads empty settings. Both flags were true, so the early read has to
    // clear them as well as set them.
    editor.ReadEarlyUISettings();
    EXPECT_FALSE(editor.Options().hasUISettings) << "cleared when the settings have none";
    EXPECT_FALSE(editor.Options().hasMainWindowFrame);
}

// The shortcuts live in the settings ("shortcuts"): a changed key survives a restart through the settings
// file, and the keys of actions whose panels have not registered them are neither lost nor forgotten when
// the panel registers later (with the old versions' key migrations).
TEST_F(ExplicitPreferences, ShortcutsKeepTheUsersKeysAcrossARestartAndForLatePanels)
{
    constexpr int32_t kCtrl = 0x2;
    {
        // The shortcuts are stored as parallel lists: each record adds one value under each of the
        // six names, and the values with the same index belong together. Leaving out a name for
        // one record would shift that list for all the records after it.
        auto stored = std::make_unique<PMessage>();
        const struct
        {
            uint32_t focus;
            uint32_t action;
            // The two records cover different rules. TimP has no registered action when the
            // settings are loaded, and 2New holds an older version's key that has to be moved.
            int32_t key;
        } records[] = {{FourCC("mast"), FourCC("TimP"), 'Q'}, {FourCC("work"), FourCC("2New"), 'M'}};
        for (const auto& r : records)
        {
            stored->AddInt32("focusID", static_cast<int32_t>(r.focus));
            stored->AddInt32("actionID", static_cast<int32_t>(r.action));
            stored->AddInt32("global", 0);
            stored->AddInt32("key", r.key);
            stored->AddInt32("modi", kCtrl);
            stored->AddInt32("midi", 0);
        }
        settings().AddMessage("shortcuts", *stored);
    }
    {
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        editor.LoadEditorPreferences();
        // Points at the handler's own entry, so the changes made through it are what the store
        // writes. It must not be used once this editor is gone.
        KeyboardFocusHandler::action_info* undo =
            editor.GetFocusHandler()->FindShortcut(FourCC("work"), FourCC("HUnd"));
        ASSERT_NE(undo, nullptr);
        EXPECT_EQ(undo->key, 'Z') << "a key the settings do not name stays the default";
        undo->key = 'U';
        undo->midiNote = 0x3C90;
        editor.StoreEditorPreferences();
    }
    // The first editor has been destroyed by now, so the keys can reach the next one only through
    // the settings file.
    RestartThroughSettingsFile();

    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.LoadEditorPreferences();
    KeyboardFocusHandler& handler = *editor.GetFocusHandler();
    ASSERT_NE(handler.FindShortcut(FourCC("work"), FourCC("HUnd")), nullptr);
    EXPECT_EQ(handler.FindShortcut(FourCC("work"), FourCC("HUnd"))->key, 'U');
    EXPECT_EQ(handler.FindShortcut(FourCC("work"), FourCC("HUnd"))->midiNote, 0x3C90);
    // The stored record is kept aside, but it does not create a shortcut before the action
    // registers.
    EXPECT_EQ(handler.FindShortcut(FourCC("mast"), FourCC("TimP")), nullptr) << "no receiver for it yet";
    // An older version's key of a registered action is moved to its new place.
    EXPECT_EQ(handler.FindShortcut(FourCC("work"), FourCC("2New"))->key, '-');
    // Only the key has moved: Ctrl with M has become Ctrl with the minus key.
    EXPECT_EQ(handler.FindShortcut(FourCC("work"), FourCC("2New"))->modifiers, kCtrl);

    // An action registered later, as its panel lands, takes the stored key.
    handler.AddShortcut(FourCC("mast"), FourCC("TimP"), false, "Set as timeline region and start playback",
                        'P', 0);
    // The stored Q wins over the default P passed to AddShortcut, so a panel that registers late
    // still gets the user's key.
    EXPECT_EQ(handler.FindShortcut(FourCC("mast"), FourCC("TimP"))->key, 'Q');

    // Stored once: a record is not written twice when its action has registered.
    editor.StoreEditorPreferences();
    PMessage written;
    ASSERT_EQ(settings().FindMessage("shortcuts", &written), 0);
    int fill = 0;
    int32_t focus = 0;
    // FindInt32 returns 0 as long as there is a value at index n, so the loop stops after the last
    // record. The action is read at the same index because the lists are parallel.
    for (int n = 0; written.FindInt32("focusID", &focus, n) == 0; ++n)
    {
        int32_t action = 0;
        written.FindInt32("actionID", &action, n);
        if (action == static_cast<int32_t>(FourCC("TimP"))) ++fill;
    }
    // The TimP record could come from two places, the registered shortcut and the record kept from
    // the settings. A count of 2 would mean that the kept one was not dropped at registration, and
    // 0 that it was lost.
    EXPECT_EQ(fill, 1);
}
