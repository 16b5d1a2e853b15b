// 'Latc' with the song editor's real LIVE options open from its mode button: the options' trigger-mode field
// shows the new mode at once, and the confirmation stands above the mode button.
#include "editor/EditorLiveTrigger.h"

#include "editor/EditorTransportModel.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/PrefsTestEnvironment.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

namespace
{
// The platform is current from SetUp to TearDown only. The test therefore has to quit its window
// inside its own body, before TearDown sets the current platform to null.
class SongEditorLiveLatch : public PrefsTest
{
protected:
    void SetUp() override { Platform::SetCurrent(&platform); }
    void TearDown() override { Platform::SetCurrent(nullptr); }

    static void SendLatch(TESKEditor& editor)
    {
        // The message lives on the stack and is passed by address. The test checks the song and
        // the field right after this call, with no frame run in between, so the mode has to change
        // within the dispatch.
        PMessage latch(FourCC("Latc"));
        editor.DispatchWindowMessage(&latch);
    }

    HeadlessPlatform platform;
};
} // namespace

TEST_F(SongEditorLiveLatch, TheOpenLiveOptionsShowTheNewModeAndTheBubbleStandsAboveTheModeButton)
{
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 800, 600), "latch", "Latch");
    window->Run();
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, window);
    editor->Options().autoSave = 0;
    auto* song = new Song;
    song->liveTriggerMode = live_trigger::kPlayFullBar;
    editor->SetSong(song);
    ContextRef app = ContextRef::Adopt(new Context(nullptr, "app"));
    auto* context = new SongEditorContext(editor, app.Get(), nullptr);
    context->SetSong(song);

    auto* root = new UIElement(VERTICAL, "root", 0, 0);
    auto* button = new UIButton("mode", [](UIButton*) {});
    button->SetName(live_trigger::kModeButtonName);
    root->AddChild(button);
    // The tree is built and the menu opened under the window's lock. The assertions on the menu
    // wait until after UnlockWindow, because a fatal assertion returns from the test at once and
    // would leave the window locked.
    ASSERT_TRUE(window->LockWindow());
    window->SetRootElement(root, nullptr, true, false);
    root->SetFrame(PRect{0, 0, 800, 600});
    // These numbers feed the checks on the bubble: the button's top is 200, so a bubble bottom of
    // at most 201 leaves one pixel of tolerance, and its centre is (300 + 340) / 2 = 320.
    button->SetFrame(PRect{300, 200, 340, 240});
    UIElement* menu = context->CreateLiveModeMenu();
    window->OpenStandardModalLayer(button->GetFrame(), 1, menu, nullptr, 0, 0, nullptr);
    UIElement* control = menu->FindChild(live_trigger::kControlName);
    window->UnlockWindow();
    ASSERT_NE(control, nullptr);
    ASSERT_GT(control->CountChildren(), 0);
    auto* field = dynamic_cast<UIUniversalController2T<uint8_t>*>(control->ChildAt(0));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->ShownText(), "Play full bar");

    editor->GetTransportModel().SetEditingMode(EditorTransportModel::kLiveMode);
    const struct
    {
        uint8_t mode;
        const char* shown;
    } steps[] = {{live_trigger::kLatchPlayback, "Latch playback"},
                 {live_trigger::kPlayWhileHeld, "Play while held"}};
    for (const auto& step : steps)
    {
        // Counted again in each pass, so a bubble still open from the step before does not upset
        // the check for exactly one layer more.
        const int32_t layers = window->CountLayers();
        SendLatch(*editor);
        EXPECT_EQ(song->liveTriggerMode, step.mode);
        EXPECT_EQ(field->ShownText(), step.shown) << "the open options show the new mode";
        ASSERT_EQ(window->CountLayers(), layers + 1) << "the options stay open beside the confirmation";
        const PRect bubble = window->LayerAt(window->CountLayers() - 1)->element->GetFrame();
        EXPECT_LE(bubble.bottom, 201) << "above the button";
        EXPECT_NEAR((bubble.left + bubble.right) / 2, 320, 2) << "centred on the button";
    }
    // The options go before the context they show, the context before the editor.
    window->CloseTransientLayer();
    // The empty reference replaces the one adopted above, so it is given up while the editor still
    // exists.
    app = ContextRef();
    delete editor;
    window->Quit();
}
