// The small callbacks of the editor window: a preview's end gives its button back (only while the button is
// still in its window), and the window's quit request.
#include "editor/EditorViewCallbacks.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

TEST(LiveViewCallbacks, APreviewsEndReleasesItsButtonOnlyWhileItIsInItsWindow)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 300, 200), "editorwindow", "Velquor", 0,
                                   window_behaviour::kHideOnClose);
    auto* root = new UIElement(VERTICAL, "root", 0, 0);
    auto* play = new UIButton("Play", nullptr);
    int32_t playing = 1;
    play->BindState(&playing);
    play->SetEnabled(false);
    root->AddChild(play);
    window->SetRootElement(root, nullptr, true, false);
    window->RunAndOpen();

    SetPreviewButton(play, window);
    generic_preview_stopped(nullptr);
    // The release happens on a thread of its own, under the window's lock.
    const auto released = [&]
    {
        if (!window->LockWindow()) return false;
        const bool done = playing == 0;
        window->UnlockWindow();
        return done;
    };
    for (int i = 0; i < 2000 && !released(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(window->LockWindow());
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(play->GetState(), 0);
    EXPECT_TRUE(play->IsEnabled());
    window->UnlockWindow();

    // A button its panel has taken out of the window is left alone.
    UIButton stray("Stray", nullptr);
    int32_t strayState = 1;
    stray.BindState(&strayState);
    SetPreviewButton(&stray, window);
    ReleasePreviewButton();
    EXPECT_EQ(strayState, 1);
    EXPECT_EQ(stray.GetState(), 1);
    SetPreviewButton(nullptr, nullptr);
    window->Quit();
}

TEST(LiveViewCallbacks, TheQuitRequestAsksTheApplicationUnlessToldToSkipIt)
{
    ScratchFolder scratch;
    ScopedEnv dataRoot("VELQUOR_DATA_ROOT", scratch / "root");
    PApplication application("", false); // not running: what is posted waits in its queue
    const int queued = application.CountQueued();
    SetSkipQuitRequest(true);
    EXPECT_FALSE(quit_request_handler(nullptr, nullptr));
    EXPECT_EQ(application.CountQueued(), queued);
    EXPECT_FALSE(SkipQuitRequest()) << "the flag is used up";
    EXPECT_FALSE(quit_request_handler(nullptr, nullptr));
    EXPECT_EQ(application.CountQueued(), queued + 1);
}

} // namespace
