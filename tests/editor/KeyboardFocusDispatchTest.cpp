// The shortcut table's dispatch of keys and MIDI notes by focus group, and the conflict texts of the shortcut
// settings.
#include "editor/KeyboardFocusHandler.h"

#include "framework/FourCC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyboard_focus_dispatch_test
{

namespace
{

constexpr int32_t kShift = 1;
constexpr int32_t kCtrl = 2;
constexpr int32_t kAlt = 4;

// A group code of a table row.
uint32_t Code(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// The editor's focus groups, with a few actions of each kind the dispatch treats apart.
class ShortcutDispatch : public ::testing::Test
{
protected:
    ShortcutDispatch()
    {
        const struct
        {
            const char* code;
            const char* name;
            bool global;
        } groups[] = {{"trak", "Track Headers", true},
                      {"work", "Workspace", true},
                      {"time", "Timeline", true},
                      {"mast", "Master Track", true},
                      {"edit", "Phrase Editor", false},
                      {"melo", "Melody Editor", false},
                      {"reca", "MIDI Recaster", false},
                      {"chrd", "Chord Selector (all shortcuts must be global)", true}};
        for (const auto& group : groups)
            handler.AddFocusArea(Code(group.code), group.name, group.global);
        handler.SetFocus(FourCC("work"));

        handler.AddShortcut(FourCC("work"), FourCC("FlSe"), false, "Fill with Sequence", 'F', 0);
        handler.AddShortcut(FourCC("work"), FourCC("remo"), false, "Delete", 127, 0);
        handler.AddShortcut(FourCC("work"), FourCC("copy"), false, "Copy", 'C', kCtrl);
        handler.AddShortcut(FourCC("edit"), FourCC("copy"), false, "Copy notes", 'C', kCtrl);
        handler.AddShortcut(FourCC("work"), FourCC("PLAY"), true, "Play", ' ', 0);
        handler.AddShortcut(FourCC("work"), FourCC("tabP"), true, "Phrase page", 'P', kAlt);
        handler.AddShortcut(FourCC("time"), FourCC("loop"), true, "Loop", 'L', 0);
        handler.AddShortcut(FourCC("mast"), FourCC("Clea"), true, "Clear", 8, kShift);
    }

    bool Key(int32_t key, int32_t modifiers)
    {
        ran.clear();
        return handler.HandleKey(key, modifiers);
    }

    KeyboardFocusHandler handler{
        [this](uint32_t focus, uint32_t action, bool global)
        {
            ran.push_back(FourCCText(focus) + ":" + FourCCText(action) + (global ? " global" : ""));
            return answer;
        }};
    std::vector<std::string> ran;
    bool answer = true;

    static std::string FourCCText(uint32_t code)
    {
        return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    }
};

struct key_case
{
    const char* label;
    const char* focus;
    bool enabled;
    int32_t key;
    int32_t modifiers;
    std::vector<std::string> ran;
};

TEST_F(ShortcutDispatch, KeysRunTheFocusedGroupsShortcutThenItsGlobalOnesThenAnyGlobalOneTheGroupAllows)
{
    const key_case cases[] = {
        {"a fill action with Ctrl", "work", true, 'F', kCtrl, {"work:FlSe"}},
        {"a fill action with Shift", "work", true, 'F', kShift, {"work:FlSe"}},
        {"Backspace for a shortcut on Delete", "work", true, 8, 0, {"work:remo"}},
        {"Delete for a shortcut on Backspace", "trak", true, 127, kShift, {"mast:Clea global"}},
        {"Backspace/Delete wants the same modifiers", "work", true, 8, kCtrl, {}},
        {"the group's own shortcut before another's", "edit", true, 'C', kCtrl, {"edit:copy"}},
        {"high modifier bits are not compared", "work", true, 'C', kCtrl | 0x80, {"work:copy"}},
        {"another group's global shortcut where allowed", "trak", true, ' ', 0, {"work:PLAY global"}},
        {"not in a group without global shortcuts", "edit", true, ' ', 0, {}},
        {"except a tab switch", "edit", true, 'P', kAlt, {"work:tabP global"}},
        {"Backspace/Delete globals run even there", "edit", true, 127, kShift, {"mast:Clea global"}},
        {"an inactive window runs no group's own shortcut", "work", false, 'C', kCtrl, {}},
        {"but global ones", "work", false, 'L', 0, {"time:loop global"}},
    };
    for (const key_case& c : cases)
    {
        SCOPED_TRACE(c.label);
        handler.SetEnabled(c.enabled);
        handler.SetFocus(Code(c.focus));
        EXPECT_EQ(Key(c.key, c.modifiers), !c.ran.empty());
        EXPECT_EQ(ran, c.ran);
    }
}

TEST_F(ShortcutDispatch, AnActionThatDeclinesPassesTheKeyOnToTheNextPassOnly)
{
    handler.AddShortcut(FourCC("work"), FourCC("Sel1"), false, "Select", 'A', 0);
    handler.AddShortcut(FourCC("work"), FourCC("Sel2"), false, "Select again", 'A', 0);
    handler.AddShortcut(FourCC("work"), FourCC("SelG"), true, "Select globally", 'A', 0);
    answer = false;
    EXPECT_FALSE(Key('A', 0));
    // The second own shortcut on the key is never tried; the global one of the group is, then any global one.
    EXPECT_EQ(ran, (std::vector<std::string>{"work:Sel1", "work:SelG global", "work:SelG global"}));
}

TEST_F(ShortcutDispatch, MIDINotesMatchAnyNoteOnAndGlobalOnesRunInEveryGroup)
{
    handler.FindShortcut(FourCC("work"), FourCC("PLAY"))->midiNote = 0x90 | 60 << 8;
    handler.FindShortcut(FourCC("edit"), FourCC("copy"))->midiNote = 0x90 | 62 << 8;
    handler.SetFocus(FourCC("edit"));
    ran.clear();
    EXPECT_TRUE(handler.HandleMIDINote(0x90 | 60 << 8 | 0 << 16)) << "velocity 0 counts";
    EXPECT_TRUE(handler.HandleMIDINote(0x90 | 62 << 8 | 100 << 16));
    EXPECT_FALSE(handler.HandleMIDINote(0x80 | 62 << 8 | 100 << 16)) << "a note-off is no shortcut";
    EXPECT_FALSE(handler.HandleMIDINote(0x91 | 62 << 8 | 100 << 16)) << "another channel";
    EXPECT_EQ(ran, (std::vector<std::string>{"work:PLAY global", "edit:copy"}));
}

TEST_F(ShortcutDispatch, FocusMovesByIdOrToTheNextGroupPassingOverThePhraseEditor)
{
    EXPECT_FALSE(handler.SetFocus(FourCC("work"))) << "already there";
    EXPECT_TRUE(handler.SetFocus(FourCC("time")));
    EXPECT_TRUE(handler.SetFocus(1));
    EXPECT_EQ(handler.CurrentArea(), FourCC("mast"));
    EXPECT_TRUE(handler.SetFocus(1));
    EXPECT_EQ(handler.CurrentArea(), FourCC("trak")) << "the next would be 'edit'";
    EXPECT_TRUE(handler.SetFocus(FourCC("none")));
    EXPECT_EQ(handler.CurrentArea(), FourCC("none"));
    // An unknown group has no shortcuts of its own and the first group's rule for global ones.
    EXPECT_TRUE(Key(' ', 0));
}

TEST_F(ShortcutDispatch, ConflictTextsNameTheGroupThatHasTheShortcut)
{
    handler.FindShortcut(FourCC("work"), FourCC("PLAY"))->midiNote = 0x90 | 60 << 8;
    const struct
    {
        const char* group;
        int32_t key;
        int32_t modifiers;
        const char* text;
    } keys[] = {
        {"work", 'C', kCtrl, "Shortcut already exists in same focus group!"},
        {"work", ' ', 0, "Global shortcut already exists in same focus group!"},
        {"melo", ' ', 0, "Shortcut already exists globally in 'Workspace'!"},
        {"melo", 'C', kCtrl, ""},
        {"melo", ' ', kShift, ""},
        {"melo", 0, 0, ""},
    };
    for (const auto& k : keys)
        EXPECT_STREQ(handler.CheckKeyConflict(Code(k.group), k.key, k.modifiers).String(), k.text)
            << k.group << " " << k.key;
    EXPECT_STREQ(handler.CheckMIDIConflict(FourCC("work"), 0x90 | 60 << 8).String(),
                 "Global shortcut already exists in same focus group!");
    EXPECT_STREQ(handler.CheckMIDIConflict(FourCC("reca"), 0x90 | 60 << 8).String(),
                 "Shortcut already exists globally in 'Workspace'!");
    EXPECT_STREQ(handler.CheckMIDIConflict(FourCC("reca"), 0).String(), "");

    handler.AddShortcut(FourCC("gone"), FourCC("Zap!"), true, "Zap", 'Z', 0);
    EXPECT_STREQ(handler.CheckKeyConflict(FourCC("work"), 'Z', 0).String(),
                 "Shortcut already exists globally in 'Global'!");
}

} // namespace
} // namespace keyboard_focus_dispatch_test
