// One tick of the editor's meter thread: the output peaks reach the master level meter, which is redrawn
// when shown; the peaks are cleared whether a meter is there or not, and the tick hook runs before all that.
#include "editor/TESKEditor.h"

#include "playback/AudioRenderer.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIOutputLevelMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

TEST(EditorMeterTick, FeedsTheShownMeterAndClearsThePeaks)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    AudioRenderer* renderer = editor.GetAudioRenderer();
    ASSERT_NE(renderer, nullptr);
    int hooks = 0;
    // The hook (the control surface's lights) comes first in the tick: it still sees the peaks of the tick.
    float peakAtHook = -1.0f;
    editor.Meters().SetMeterTickHook(
        [&]
        {
            ++hooks;
            peakAtHook = renderer->Peak(0);
        });

    // Without a meter the peaks are still taken.
    renderer->Values().peaks[0].store(0.4f);
    editor.Meters().MeterTick();
    EXPECT_EQ(renderer->Peak(0), 0.0f);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(peakAtHook, 0.4f) << "the hook ran after the meter's work";

    TestWindow window;
    auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
    auto* meter = new UIOutputLevelMeter(0, 0);
    root->AddChild(meter);
    meter->SetFrame(PRect(10, 20, 210, 56));
    window.Adopt(root);
    editor.Meters().SetOutputLevelMeter(meter);

    renderer->Values().peaks[0].store(0.5f);
    renderer->Values().peaks[1].store(0.25f);
    editor.Meters().MeterTick();
    EXPECT_EQ(peakAtHook, 0.5f);
    EXPECT_EQ(meter->Level(0), 0.5f);
    EXPECT_EQ(meter->Peak(1), 0.25f);
    EXPECT_EQ(renderer->Peak(0), 0.0f);
    EXPECT_EQ(renderer->Peak(1), 0.0f);
    ASSERT_EQ(window.invalidated.size(), 1u);
    EXPECT_EQ(window.invalidated[0], PRect(10, 20, 210, 56));

    // A hidden meter still takes the values but is not redrawn.
    meter->Hide();
    window.invalidated.clear();
    renderer->Values().peaks[0].store(0.9f);
    editor.Meters().MeterTick();
    EXPECT_EQ(meter->Level(0), 0.9f);
    EXPECT_TRUE(window.invalidated.empty());
    meter->Show();

    // Taken back: nothing reaches it any more, and another page's meter is not taken back by this one.
    UIOutputLevelMeter other(0, 0);
    editor.Meters().ReleaseOutputLevelMeter(&other);
    renderer->Values().peaks[0].store(1.0f);
    editor.Meters().MeterTick();
    EXPECT_EQ(meter->Level(0), 1.0f);
    editor.Meters().ReleaseOutputLevelMeter(meter);
    renderer->Values().peaks[1].store(1.0f);
    editor.Meters().MeterTick();
    EXPECT_EQ(meter->Peak(1), 0.25f);
    EXPECT_EQ(hooks, 5);
    delete root;
}

// Whether the meter shows is read under the window's lock, which the window's thread holds while it hides and
// shows it (a page switch): a tick meanwhile waits and then redraws the meter that shows again. (Read beside
// the switch, the hidden state mid-switch skipped the redraw, and the thread checker saw the race.)
TEST(EditorMeterTick, ReadsWhetherTheMeterShowsUnderTheWindowsLock)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    TestWindow window;
    auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
    auto* page = new UIElement(VERTICAL, nullptr, 0, 0);
    auto* meter = new UIOutputLevelMeter(0, 0);
    root->AddChild(page);
    page->AddChild(meter);
    meter->SetFrame(PRect(10, 20, 210, 56));
    window.Adopt(root);
    editor.Meters().SetOutputLevelMeter(meter);

    // What a hide alone marks, counted here: the page switch's thread below marks as it goes, and the list is
    // read only once that thread is joined.
    window.invalidated.clear();
    meter->Hide();
    const size_t hideMarks = window.invalidated.size();
    meter->Show();
    window.invalidated.clear();

    std::atomic<bool> switching{false};
    std::thread pageSwitch(
        [&]
        {
            window.LockWindow();
            meter->Hide();
            switching = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            meter->Show();
            window.UnlockWindow();
        });
    while (!switching)
        std::this_thread::yield();
    editor.Meters().MeterTick();
    pageSwitch.join();
    // After the hide's marks, the meter's own redraw when it shows again, then the tick's.
    const PRect frame(10, 20, 210, 56);
    ASSERT_EQ(window.invalidated.size(), hideMarks + 2) << "the tick did not redraw the meter";
    EXPECT_EQ(std::vector<PRect>(window.invalidated.end() - 2, window.invalidated.end()),
              (std::vector<PRect>{frame, frame}));
    editor.Meters().ReleaseOutputLevelMeter(meter);
    delete root;
}

} // namespace
