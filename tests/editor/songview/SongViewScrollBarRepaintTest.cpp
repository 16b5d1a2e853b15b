// The Composition page's scroll bars after the song view's content changes size: what reaches the screen is
// the bars' thumbs for the new size, also when the window draws the moment a repaint is asked for, before
// the thread that asked goes on.
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PApplication.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <vector>

namespace
{
// The main thread of a loaded machine: a frame asked for while another thread lays the view out may be drawn
// and shown before that thread has finished.
class EagerFramePlatform : public HeadlessPlatform
{
public:
    void RequestFrame(kit_window window, const PRect& rect) override
    {
        HeadlessPlatform::RequestFrame(window, rect);
        if (!eager.load() || drawing) return;
        drawing = true;
        RunFrames();
        drawing = false;
    }

    std::atomic<bool> eager{false};

private:
    // A frame's own repaints wait for the next one.
    bool drawing = false;
};

std::vector<uint32_t> PresentedPixels(EagerFramePlatform& platform, kit_window native, const PRect& area)
{
    std::vector<uint32_t> pixels;
    for (auto y = static_cast<int32_t>(area.top); y < static_cast<int32_t>(area.bottom); ++y)
        for (auto x = static_cast<int32_t>(area.left); x < static_cast<int32_t>(area.right); ++x)
        {
            uint32_t argb = 0;
            platform.ReadPresentedPixel(native, x, y, &argb);
            pixels.push_back(argb);
        }
    return pixels;
}

// The lanes laid out again at a closer zoom (as the layout pass after an edit does, on the song editor's own
// thread) make the content wider than the view: the horizontal bar's thumb shrinks on the screen as well.
TEST(SongViewScrollBarRepaint, ContentLaidOutWiderShowsTheBarsThumbForTheNewWidth)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    EagerFramePlatform platform;
    Platform::SetCurrent(&platform);
    PApplication application{"", false};
    ASSERT_EQ(application.ChooseDataFolder(), 0);
    application.Settings().SetInt32("updchkint", 0);

    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
    RegisterSongEditorPanel(*editor, nullptr);
    editor->BuildEditorWindow();
    auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
    ASSERT_NE(window, nullptr);

    struct
    {
        bool built = false;
        float widthBefore = 0, widthAfter = 0;
        PRect bar;
        std::vector<uint32_t> shown, redrawn;
    } state;
    std::promise<void> done;
    window->PostLambda(
        [&](PMessage*, void*)
        {
            SongView* view = SongEditorContext::SongViewOf(editor);
            UIScrollGroup* scroll = view != nullptr ? view->scroll_group : nullptr;
            UIScrollbar* bar = scroll != nullptr ? scroll->GetScrollbar(false) : nullptr;
            if (bar == nullptr)
            {
                done.set_value();
                return true;
            }
            state.built = true;
            window->RecalculateLayout2(true);
            view->RebuildLayout();
            window->RedrawAll();
            platform.RunFrames();
            state.widthBefore = view->DataPosition()->dataRect.Width();

            platform.eager = true;
            view->pixels_per_beat *= 1.5f;
            view->UpdateLayout(true);
            platform.eager = false;
            platform.RunFrames();
            state.widthAfter = view->DataPosition()->dataRect.Width();
            state.bar = bar->GetFrame();
            state.shown = PresentedPixels(platform, window->GetNativeWindow(), state.bar);

            window->RedrawAll();
            platform.RunFrames();
            state.redrawn = PresentedPixels(platform, window->GetNativeWindow(), state.bar);
            done.set_value();
            return true;
        });
    done.get_future().get();
    ASSERT_TRUE(state.built) << "the Composition page has no horizontal scroll bar";
    ASSERT_NE(state.widthAfter, state.widthBefore) << "the content kept its width: nothing to repaint";
    ASSERT_FALSE(state.shown.empty());
    ASSERT_EQ(state.shown.size(), state.redrawn.size());
    size_t differing = 0;
    for (size_t i = 0; i < state.shown.size(); ++i)
        differing += state.shown[i] != state.redrawn[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "the bar in " << state.bar.left << "," << state.bar.top << "-"
                             << state.bar.right << "," << state.bar.bottom
                             << " shows the thumb of the content's former width";

    ShutDownEditor(editor);
    Platform::SetCurrent(nullptr);
}
} // namespace
