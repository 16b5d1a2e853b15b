// 'Latc': in LIVE mode it flips the song's trigger mode between latching and playing while held, confirms it
// in a bubble and moves an open live mode menu's selector; outside LIVE mode it changes nothing.
#include "editor/EditorLiveTrigger.h"

#include "editor/EditorTransportModel.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/PrefsTestEnvironment.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class LiveTriggerToggle : public PrefsTest
{
protected:
    void SetUp() override { Platform::SetCurrent(&platform); }
    void TearDown() override { Platform::SetCurrent(nullptr); }

    // Sends 'Latc' as the window's looper would.
    static void SendLatch(TESKEditor& editor)
    {
        PMessage latch(FourCC("Latc"));
        editor.DispatchWindowMessage(&latch);
    }

    HeadlessPlatform platform;
};
} // namespace

TEST_F(LiveTriggerToggle, FlipsOnlyInLiveModeAndTheOpenMenuFollows)
{
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 800, 600), "latch", "Latch");
    window->Run();
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, window);
    editor->Options().autoSave = 0;
    auto* song = new Song;
    song->liveTriggerMode = live_trigger::kPlayFullBar;
    editor->SetSong(song);

    // The arrangement view: nothing changes and no bubble opens.
    const int32_t layersBefore = window->CountLayers();
    SendLatch(*editor);
    EXPECT_EQ(song->liveTriggerMode, live_trigger::kPlayFullBar);
    EXPECT_EQ(window->CountLayers(), layersBefore);

    // The live mode menu, open as a layer, with its trigger-mode selector.
    auto* menu = new UIElement(VERTICAL, live_trigger::kMenuName, 1, 1);
    auto* control = new UIElement(HORIZONTAL, live_trigger::kControlName, 1, 1);
    auto* selector = new UIUniversalController(1, UIUniversalController::kMenu);
    for (int32_t mode : {0, 1, 2})
        selector->AddValue(mode == 0   ? "Play full bar"
                           : mode == 1 ? "Play while held"
                                       : "Latch playback",
                           mode);
    selector->SetValue(live_trigger::kPlayFullBar);
    control->AddChild(selector);
    menu->AddChild(control);
    PPoint where(10, 10);
    ASSERT_TRUE(window->LockWindow());
    window->AddLayer(menu, where, 1, 0, 0, true);
    window->UnlockWindow();

    editor->GetTransportModel().SetEditingMode(EditorTransportModel::kLiveMode);
    const std::vector<uint8_t> expected = {live_trigger::kLatchPlayback, live_trigger::kPlayWhileHeld,
                                           live_trigger::kLatchPlayback};
    for (uint8_t mode : expected)
    {
        const int32_t layers = window->CountLayers();
        SendLatch(*editor);
        EXPECT_EQ(song->liveTriggerMode, mode);
        EXPECT_EQ(selector->GetValue(), mode);
        // The confirmation bubble.
        EXPECT_EQ(window->CountLayers(), layers + 1);
    }
    delete editor;
    // The window's looper and its tick thread (the confirmation bubble's fade) end with it, before the
    // platform they draw on goes with the fixture.
    window->Quit();
}
