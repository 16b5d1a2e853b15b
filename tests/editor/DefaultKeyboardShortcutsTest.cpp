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
    ASSERT_NE(handler.FindShortcut(FourCC("work"), FourCC("HUnd")), nullptr);
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("HUnd"))->name.String(), "Undo");
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("HRed"))->name.String(), "Redo");
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("PLAY"))->name.String(), "Start/stop playback");
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("STOP"))->name.String(),
                 "Stop playback/jump to beginning");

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

// The file commands of the workspace answer their Ctrl keys from every area; the modifiers tell the three
// saves apart, and S alone saves nothing.
TEST(DefaultKeyboardShortcuts, CtrlKeysSaveExportAndOpenFromAnyArea)
{
    uint32_t ran = 0;
    KeyboardFocusHandler handler(
        [&](uint32_t group, uint32_t action, bool)
        {
            ran = group == FourCC("work") ? action : 0;
            return true;
        });
    for (uint32_t area : {FourCC("time"), FourCC("mast"), FourCC("work")})
        handler.AddFocusArea(area, "area", true);
    RegisterDefaultShortcuts(handler);
    constexpr uint32_t kCtrl = key_modifier::kControl;
    const struct
    {
        int32_t key;
        uint32_t modifiers;
        uint32_t action;
    } rows[] = {
        {'S', kCtrl, FourCC("Save")},
        {'S', kCtrl | key_modifier::kAlt, FourCC("SavI")},
        {'S', kCtrl | key_modifier::kShift, FourCC("SavA")},
        {'E', kCtrl, FourCC("MiEx")},
        {'N', kCtrl, FourCC("New!")},
        {'O', kCtrl, FourCC("Open")},
    };
    for (uint32_t area : {FourCC("time"), FourCC("mast")})
    {
        handler.SetFocusArea(area, 0);
        for (const auto& row : rows)
        {
            ran = 0;
            EXPECT_TRUE(handler.HandleKey(row.key, row.modifiers)) << row.key << " " << row.modifiers;
            EXPECT_EQ(ran, row.action) << row.key << " " << row.modifiers;
        }
        EXPECT_FALSE(handler.HandleKey('S', 0));
    }
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("MiEx"))->name.String(), "Export MIDI file...");
}

// The timeline's keys belong to its group alone: they run while the timeline has the focus, and the same keys
// in another group run nothing of the timeline's.
TEST(DefaultKeyboardShortcuts, TimelineKeysRunTheTimelineCommandsWhileItHasTheFocus)
{
    uint32_t ran = 0;
    KeyboardFocusHandler handler(
        [&](uint32_t group, uint32_t action, bool)
        {
            ran = group == FourCC("time") ? action : 0;
            return true;
        });
    for (uint32_t area : {FourCC("time"), FourCC("work")})
        handler.AddFocusArea(area, "area", true);
    RegisterDefaultShortcuts(handler);
    constexpr uint32_t kCtrl = key_modifier::kControl;
    constexpr uint32_t kShift = key_modifier::kShift;
    const struct
    {
        int32_t key;
        uint32_t modifiers;
        uint32_t action;
    } rows[] = {
        {'+', 0, FourCC("Ins1")},
        {'1', 0, FourCC("InsM")},
        {key_code::kDelete, 0, FourCC("Del!")},
        {key_code::kBackspace, 0, FourCC("Del!")},
        {key_code::kLeft, 0, FourCC("Movl")},
        {key_code::kRight, 0, FourCC("Movr")},
        {key_code::kLeft, kShift, FourCC("MovL")},
        {key_code::kRight, kShift, FourCC("MovR")},
        {key_code::kLeft, kCtrl, FourCC("MosL")},
        {key_code::kRight, kCtrl, FourCC("MosR")},
        {key_code::kLeft, kCtrl | kShift, FourCC("MoSL")},
        {key_code::kRight, kCtrl | kShift, FourCC("MoSR")},
        {'X', kCtrl, FourCC("Xtim")},
        {'C', kCtrl, FourCC("Ctim")},
        {'V', kCtrl, FourCC("Vtim")},
        {'V', kCtrl | kShift, FourCC("Vti2")},
        {'*', 0, FourCC("2xti")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "key " << row.key << " modifiers " << row.modifiers);
        handler.SetFocusArea(FourCC("time"), 0);
        ran = 0;
        EXPECT_TRUE(handler.HandleKey(row.key, static_cast<int32_t>(row.modifiers)));
        EXPECT_EQ(ran, row.action);
        handler.SetFocusArea(FourCC("work"), 0);
        ran = 0;
        handler.HandleKey(row.key, static_cast<int32_t>(row.modifiers));
        EXPECT_EQ(ran, 0u);
    }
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
