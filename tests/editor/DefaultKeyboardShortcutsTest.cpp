#include "editor/DefaultKeyboardShortcuts.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "platform/kit/KeyCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Space and Enter drive the transport and Ctrl+Z and Ctrl+Y step the composition's history from every focus
// area, as global shortcuts of the workspace.
TEST(DefaultKeyboardShortcuts, SpacePlaysEnterStopsAndCtrlZUndoesFromAnyArea)
{
    std::vector<uint32_t> actions;
    KeyboardFocusHandler handler(
        [&](uint32_t, uint32_t action, bool)
        {
            actions.push_back(action);
            return true;
        });
    for (uint32_t area : {FourCC("trak"), FourCC("time"), FourCC("mast"), FourCC("work"), FourCC("edit")})
        handler.AddFocusArea(area, "area", true);
    RegisterDefaultShortcuts(handler);
    ASSERT_EQ(handler.CountShortcuts(), 4);
    EXPECT_STREQ(handler.ShortcutAt(0)->name.String(), "Undo");
    EXPECT_STREQ(handler.ShortcutAt(1)->name.String(), "Redo");
    EXPECT_STREQ(handler.ShortcutAt(2)->name.String(), "Start/stop playback");
    EXPECT_STREQ(handler.ShortcutAt(3)->name.String(), "Stop playback/jump to beginning");

    handler.SetFocusArea(FourCC("trak"), 0);
    EXPECT_TRUE(handler.HandleKey(key_code::kSpace, 0));
    handler.SetFocusArea(FourCC("edit"), 0);
    EXPECT_TRUE(handler.HandleKey(key_code::kReturn, 0));
    EXPECT_FALSE(handler.HandleKey(key_code::kSpace, key_modifier::kShift));
    // Undo and redo of the composition, from every area too; Z alone is no undo.
    handler.SetFocusArea(FourCC("mast"), 0);
    EXPECT_TRUE(handler.HandleKey('Z', key_modifier::kControl));
    EXPECT_TRUE(handler.HandleKey('Y', key_modifier::kControl));
    EXPECT_FALSE(handler.HandleKey('Z', 0));
    EXPECT_EQ(actions,
              (std::vector<uint32_t>{FourCC("PLAY"), FourCC("STOP"), FourCC("HUnd"), FourCC("HRed")}));
}

TEST(DefaultKeyboardShortcuts, TheEditorRegistersThem)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    const KeyboardFocusHandler::action_info* play =
        editor.GetFocusHandler()->FindShortcut(FourCC("work"), FourCC("PLAY"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->key, 32);
    EXPECT_EQ(play->modifiers, 0);
    EXPECT_TRUE(play->global);
    const KeyboardFocusHandler::action_info* stop =
        editor.GetFocusHandler()->FindShortcut(FourCC("work"), FourCC("STOP"));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->key, 13);
}
} // namespace
