// The song view's zoom and scroll position gathered on one of the editor's threads (a composition opened at
// start-up, a save on the window's looper) while the main thread draws the view under the window's lock:
// drawing the scroll bars keeps the scroll position inside the data, so the gathering waits for that lock.
#include "SongViewFixture.h"

#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"
#include "ui/window/UIKitWindow.h"

#include <atomic>
#include <thread>

namespace
{

TEST_F(SongViewTest, GatheringTheViewStateWaitsForADrawingThatHoldsTheWindowsLock)
{
    HeadlessPlatform platform;
    ContextRef app = ContextRef::Adopt(new Context(nullptr, "app"));
    auto* context = new SongEditorContext(&editor, app.Get(), &host);
    context->SetSong(&song);
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 800, 300), "gatherlock", "Gather Lock");
    window->SetRootElement(context->CreatePanel(), nullptr, true, false);
    window->RecalculateLayout2(true);
    SongView* shown = context->GetSongView();
    ASSERT_NE(shown, nullptr);
    shown->MakeDataPosition()->scroll = PPoint{0, 0};

    // This thread stands for the drawing: it holds the window's lock while the state is gathered, and moves
    // the scroll position as the scroll bars' drawing does.
    ASSERT_TRUE(window->LockWindow());
    std::atomic<uint32_t> gathererId{0};
    std::atomic<bool> gathered{false};
    std::thread gatherer(
        [&]
        {
            gathererId = vq::os::OsThread::CurrentThreadId();
            editor.GatherSongViewState();
            gathered = true;
        });
    while (gathererId == 0)
        std::this_thread::yield();
    const bool waited = WaitUntilAsleep(gathererId, [&] { return gathered.load(); });
    shown->MakeDataPosition()->scroll = PPoint{0, 48};
    window->UnlockWindow();
    gatherer.join();

    EXPECT_TRUE(waited) << "the gathering did not wait for the drawing";
    EXPECT_EQ(editor.HeldViewState().dataPositionY, 48) << "the position as the drawing left it";
    window->Quit();
    app = ContextRef();
}

} // namespace
