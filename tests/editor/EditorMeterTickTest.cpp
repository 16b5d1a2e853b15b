// One tick of the editor's meter thread: the output peaks reach the master level meter, which is redrawn
// when shown; the peaks are cleared whether a meter is there or not, and the tick hook runs.
#include "editor/TESKEditor.h"

#include "playback/AudioRenderer.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIOutputLevelMeter.h"

#include <gtest/gtest.h>

namespace
{

TEST(EditorMeterTick, FeedsTheShownMeterAndClearsThePeaks)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    AudioRenderer* renderer = editor.GetAudioRenderer();
    ASSERT_NE(renderer, nullptr);
    int hooks = 0;
    editor.SetMeterTickHook([&] { ++hooks; });

    // Without a meter the peaks are still taken.
    renderer->Values().peaks[0].store(0.4f);
    editor.MeterTick();
    EXPECT_EQ(renderer->Peak(0), 0.0f);
    EXPECT_EQ(hooks, 1);

    TestWindow window;
    auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
    auto* meter = new UIOutputLevelMeter(0, 0);
    root->AddChild(meter);
    meter->SetFrame(PRect(10, 20, 210, 56));
    window.Adopt(root);
    editor.SetOutputLevelMeter(meter);

    renderer->Values().peaks[0].store(0.5f);
    renderer->Values().peaks[1].store(0.25f);
    editor.MeterTick();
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
    editor.MeterTick();
    EXPECT_EQ(meter->Level(0), 0.9f);
    EXPECT_TRUE(window.invalidated.empty());
    meter->Show();

    // Taken back: nothing reaches it any more, and another page's meter is not taken back by this one.
    UIOutputLevelMeter other(0, 0);
    editor.ReleaseOutputLevelMeter(&other);
    renderer->Values().peaks[0].store(1.0f);
    editor.MeterTick();
    EXPECT_EQ(meter->Level(0), 1.0f);
    editor.ReleaseOutputLevelMeter(meter);
    renderer->Values().peaks[1].store(1.0f);
    editor.MeterTick();
    EXPECT_EQ(meter->Peak(1), 0.25f);
    EXPECT_EQ(hooks, 5);
    delete root;
}

} // namespace
