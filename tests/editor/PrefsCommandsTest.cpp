/*
 * Sends preference messages through a command table to an editor built with four null arguments,
 * then checks what changed: the editor's own fields, its playback options, or the copies in
 * settings, Song and UIWindowBase. A test first lets AddPreferenceCommands fill the table, then
 * looks up a variable's id by its settings key, puts that id in the message and dispatches it.
 * State carries over from one dispatch to the next within a test, so many checks depend on the
 * value an earlier send left behind.
 */
#include "editor/EditorCommandTable.h"
#include "editor/EditorPreferenceCommands.h"
#include "editor/TESKEditor.h"

#include "framework/FourCC.h"
#include "model/song/Song.h"
#include "ui/window/UIWindowBase.h"

#include "tests/editor/PrefsTestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
// One bound-variable message and what the variable holds after it.
struct VariableCase
{
    const char* label;
    uint32_t code;
    const char* variable; // the settings key it was registered under; null: the message names none
    // An empty optional keeps the field out of the message altogether, which differs from sending
    // 0: with value absent, state 4 is stored, but a value of 0 would count as given.
    std::optional<int32_t> value;
    std::optional<int32_t> state;
    // Differs from after in the rows that must write, so a command that does nothing fails.
    // "neither gives 0" starts at 5 for this reason.
    int32_t before;
    int32_t after;
};

// Four-byte preferences by key: "font_size_delta" is bound, "num_recent" read one by one.
constexpr VariableCase kWordCases[] = {
    {"stores the value", FourCC("!i32"), "font_size_delta", -7, std::nullopt, 0, -7},
    {"takes the state without a value", FourCC("!i32"), "font_size_delta", std::nullopt, 4, 0, 4},
    {"the value wins over the state", FourCC("!i32"), "font_size_delta", 2, 9, 0, 2},
    {"neither gives 0", FourCC("!i32"), "font_size_delta", std::nullopt, std::nullopt, 5, 0},
    {"unsigned stores the bits", FourCC("!ui3"), "num_recent", -1, std::nullopt, 10, -1},
    {"XOR with 1 flips bit 0", FourCC("#i32"), "font_size_delta", 1, std::nullopt, 6, 7},
    {"XOR with 0 leaves it", FourCC("#i32"), "font_size_delta", 0, std::nullopt, 6, 6},
    {"a byte command does not write four bytes", FourCC("!boo"), "num_recent", 1, std::nullopt, 10, 10},
    {"no variable named: nothing", FourCC("!i32"), nullptr, 3, std::nullopt, 10, 10},
    {"follow-up codes store first", FourCC("Ti32"), "num_recent", 12, std::nullopt, 10, 12},
};
} // namespace

using PreferenceCommands = PrefsTest;

// Runs the rows of kWordCases against one editor. An unsigned store of -1 reads back as -1 because
// the 32 bits are kept, and the XOR row turns 6 into 7.
TEST_F(PreferenceCommands, BoundVariableCodesWriteByIdWithTheirWidth)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorCommandTable table;
    AddPreferenceCommands(table);
    for (const VariableCase& c : kWordCases)
    {
        SCOPED_TRACE(c.label);
        // Every case watches one of two variables; the other is the target when the message names none.
        int32_t& target = std::string(c.variable ? c.variable : "num_recent") == "num_recent"
                              ? editor.Options().recentCount
                              : editor.Preferences().font_size_delta;
        // The reference is to the editor's own field, so this also wipes what the previous row
        // left there.
        target = c.before;
        PMessage message(c.code);
        if (c.variable) message.AddInt32(kVariableIdField, editor.Variables().Find(c.variable));
        if (c.value) message.AddInt32("value", *c.value);
        if (c.state) message.AddInt32("state", *c.state);
        // True is expected even in rows that write nothing, so the result says the code was
        // handled, not that a variable changed.
        EXPECT_TRUE(table.Dispatch(editor, message));
        EXPECT_EQ(target, c.after);
    }
}

TEST_F(PreferenceCommands, ChangedPlaybackPreferencesReachThePlaybackCommands)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorCommandTable table;
    AddPreferenceCommands(table);
    // Pins the starting value at 1; without it, the 0 expected below could have been there all
    // along.
    EXPECT_EQ(editor.GetPlaybackOptions().sendMidiResetPan, 1);
    PMessage message(FourCC("!i32"));
    message.AddInt32(kVariableIdField, editor.Variables().Find("send_midi_reset_pan"));
    message.AddInt32("value", 0);
    ASSERT_TRUE(table.Dispatch(editor, message));
    EXPECT_EQ(editor.Preferences().send_midi_reset_pan, 0);
    EXPECT_EQ(editor.GetPlaybackOptions().sendMidiResetPan, 0);

    // The cut key looked up here is "cursor_jumps_to_playback_start_", and the full name would not
    // match it. The temporary string lives until the whole call ends, so the pointer given to Find
    // stays valid.
    PMessage jump(FourCC("!i32"));
    // Settings names are cut to 31 characters, and the registry knows each variable by its settings name.
    jump.AddInt32(kVariableIdField,
                  editor.Variables().Find(
                      std::string("cursor_jumps_to_playback_start_when_stopped").substr(0, 31).c_str()));
    jump.AddInt32("value", 1);
    ASSERT_TRUE(table.Dispatch(editor, jump));
    EXPECT_EQ(editor.GetPlaybackOptions().cursorJumpsToPlaybackStartWhenStopped, 1);
}

TEST_F(PreferenceCommands, ByteVariablesTakeTheTruthOfTheValue)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorCommandTable table;
    AddPreferenceCommands(table);
    const int32_t id = editor.Variables().Find("receive_midi_mcu");
    // Stops here if the key is not registered, since the checks below mean nothing without a real
    // id.
    ASSERT_NE(id, EditorVariableRegistry::kNoVariable);
    // The expected results run 1, 0, 1, so each step after the first has to change the field to
    // pass.
    for (const auto& [value, expected] : {std::pair{5, 1}, {0, 0}, {-3, 1}})
    {
        PMessage message(FourCC("!boo"));
        message.AddInt32(kVariableIdField, id);
        message.AddInt32("value", value);
        table.Dispatch(editor, message);
        EXPECT_EQ(editor.Preferences().receive_midi_mcu, expected) << value;
    }
    // A four-byte command never writes a one-byte variable.
    PMessage wide(FourCC("!i32"));
    wide.AddInt32(kVariableIdField, id);
    // The field still holds 1 from the -3 step. A raw four-byte store on a little-endian machine
    // would leave 4 in it and spill into the next three bytes.
    wide.AddInt32("value", 0x01020304);
    table.Dispatch(editor, wide);
    EXPECT_EQ(editor.Preferences().receive_midi_mcu, 1);
}

// Checks copies kept outside the editor object, which the follow-up codes must update in addition
// to the variable.
TEST_F(PreferenceCommands, FollowUpsReachTheProcessWideCopies)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorCommandTable table;
    AddPreferenceCommands(table);
    auto send = [&](uint32_t code, const char* variable, int32_t value)
    {
        PMessage message(code);
        message.AddInt32(kVariableIdField, editor.Variables().Find(variable));
        message.AddInt32("value", value);
        table.Dispatch(editor, message);
    };

    send(FourCC("Au32"), "autoscal", 1);
    EXPECT_EQ(settings().GetInt32("autoscal"), 1) << "the library loader's switch";
    send(FourCC("Gi32"), "guitxpose", 0);
    EXPECT_EQ(settings().GetInt32("guitxpose"), 0) << "the phrase model's copy";

    // Switched on and then off to prove both directions; the final false is also what the unnamed
    // message below is checked against.
    send(FourCC("MClk"), "send_midiclk", 1);
    EXPECT_TRUE(Song::SendsMIDIClock());
    send(FourCC("MClk"), "send_midiclk", 0);
    EXPECT_FALSE(Song::SendsMIDIClock());

    // Level 0 gives 128 and level 2 gives 1024. Level 3 is sent in between, while the delay is
    // known to be 128, so any change it made would show.
    send(FourCC("Pdly"), "helpdly", 0);
    EXPECT_EQ(UIWindowBase::HelpDelayMilliseconds(), 128);
    send(FourCC("Pdly"), "helpdly", 3);
    EXPECT_EQ(UIWindowBase::HelpDelayMilliseconds(), 128) << "a level it does not have leaves the delay";
    send(FourCC("Pdly"), "helpdly", 2);
    EXPECT_EQ(UIWindowBase::HelpDelayMilliseconds(), 1024);

    // Without the variable there is no follow-up either.
    PMessage unnamed(FourCC("MClk"));
    unnamed.AddInt32("value", 1);
    table.Dispatch(editor, unnamed);
    EXPECT_FALSE(Song::SendsMIDIClock());
    // A window-less editor still takes the redraw and help codes.
    send(FourCC("!ui3"), "num_recent", 4);
    // The send before this one has no check of its own: it passes by returning without a window.
    send(FourCC("Pi32"), "enable_help", 0);
    EXPECT_EQ(editor.Options().enableHelp, 0);
}

TEST_F(PreferenceCommands, MenuValuesAndUnknownIdsAreRefused)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorCommandTable table;
    AddPreferenceCommands(table);
    int32_t selected = 42;
    // The lambda captures selected by reference, so a later change to it is seen the next time the
    // source is read.
    const int32_t menu = editor.Variables().RegisterSource("test menu", [&] { return selected; });
    const int32_t target = editor.Variables().Find("num_recent");

    // Carries no "value" field: the number stored, 42, comes from reading the source named by the
    // selector.
    PMessage copy(FourCC("Mi32"));
    copy.AddInt32(kVariableIdField, target);
    copy.AddInt32(kMenuSelectorField, menu);
    table.Dispatch(editor, copy);
    EXPECT_EQ(editor.Options().recentCount, 42);

    PMessage noMenu(FourCC("Mi32"));
    noMenu.AddInt32(kVariableIdField, target);
    // Moves the source away from 42, so a copy made in spite of the missing selector would show up
    // as 7.
    selected = 7;
    table.Dispatch(editor, noMenu);
    EXPECT_EQ(editor.Options().recentCount, 42) << "both must be named";

    // A source is read, never written; an id that went away names nothing.
    PMessage intoSource(FourCC("!i32"));
    intoSource.AddInt32(kVariableIdField, menu);
    intoSource.AddInt32("value", 1);
    table.Dispatch(editor, intoSource);
    EXPECT_EQ(selected, 7);
    // Only the registration goes; the field in Options remains and can still be read to show that
    // 99 never reached it.
    editor.Variables().Unregister(target);
    PMessage gone(FourCC("!i32"));
    gone.AddInt32(kVariableIdField, target);
    gone.AddInt32("value", 99);
    table.Dispatch(editor, gone);
    EXPECT_EQ(editor.Options().recentCount, 42);
    // Tries a negative id, zero and a very large one (1073741824). Each dispatch must return
    // normally and leave the count at 42.
    for (int32_t wild : {-1, 0, 1 << 30})
    {
        PMessage message(FourCC("!i32"));
        message.AddInt32(kVariableIdField, wild);
        message.AddInt32("value", 1);
        table.Dispatch(editor, message);
    }
    EXPECT_EQ(editor.Options().recentCount, 42);
}
