// The hits of a rhythm without lengths under the mouse: adding, accents, moving and removing.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The rhythm editor over one bar: a quarter every 64 pixels from x 0, a snap of 64 ticks (16 pixels).
struct HitsScene
{
    // Members are destroyed in reverse order, so the window and the rhythm outlive the element
    // that points to them.
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    std::unique_ptr<PhraseInstance> rhythm = MakeInstance(0, 1024, {});
    PhraseEditorElement2 element{nullptr, 0, EM_EDIT_RHYTHM};
    std::vector<int> codes;

    HitsScene()
    {
        element.window = &window;
        element.SetFrame(PRect{0, 0, 256, 60});
        element.SetTickRange(0, 1024);
        // 64 pixels per quarter of 256 ticks makes 4 ticks a pixel, so the bar's 1024 ticks fill
        // the 256-pixel frame exactly.
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddPhraseInstance(rhythm.get());
        // Hooked up last, so codes holds only what the clicks report, not anything sent during the
        // setup.
        element.callbacks.notification = [this](int code) { codes.push_back(code); };
    }

    // start:level of each hit.
    std::string Hits() const
    {
        std::string out;
        for (const PhraseNoteEvent& hit : rhythm->definition.notes.events)
            out += (out.empty() ? "" : " ") + std::to_string(hit.start) + ":" + std::to_string(hit.level);
        return out;
    }
    float YOf() const
    {
        float left = 0, top = 0, right = 0, bottom = 0;
        // Without hits there is no rectangle to measure; 30 is the height at which the tests click
        // to add one.
        if (rhythm->definition.notes.CountEvents() == 0) return 30;
        element.GetNoteRect(rhythm.get(), rhythm->definition.notes.EventAt(0), &left, &top, &right, &bottom);
        return (top + bottom) / 2;
    }
};
} // namespace

TEST(PhraseEditorRhythmHits, ClicksAddAHitAndStepItsAccentUntilItIsGone)
{
    HitsScene scene;
    scene.element.MouseDown(PPoint{66, 30}, 1, 1, 0); // tick 264: the nearest snap point is 256
    EXPECT_EQ(scene.Hits(), "256:-3");
    const float y = scene.YOf();
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i)
    {
        // x 65 is tick 260, just inside the hit at 256. y is measured once, before the loop,
        // because the third click leaves no hit to measure.
        scene.element.MouseDown(PPoint{65, y}, 1, 1, 0);
        seen.push_back(scene.Hits());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"256:-2", "256:-1", ""}));
    // Adding reports 0; each accent step reports 3, and so does the last one, which removes the
    // hit.
    EXPECT_EQ(scene.codes, (std::vector<int>{0, 3, 3, 3}));
}

TEST(PhraseEditorRhythmHits, TheRightButtonAndCtrlRemove)
{
    HitsScene scene;
    scene.element.MouseDown(PPoint{2, 30}, 1, 1, 0);
    scene.element.MouseDown(PPoint{66, 30}, 1, 1, 0);
    scene.element.MouseDown(PPoint{130, 30}, 1, 1, 0);
    EXPECT_EQ(scene.Hits(), "0:-3 256:-3 512:-3");
    const float y = scene.YOf();
    // The first hit gave y and stays until the last click, so the same height serves for the hits
    // at 256 and 512.
    scene.element.MouseDown(PPoint{65, y}, 2, 1, 0);
    EXPECT_EQ(scene.Hits(), "0:-3 512:-3");
    scene.element.MouseDown(PPoint{129, y}, 1, 1, key_modifier::kControl);
    EXPECT_EQ(scene.Hits(), "0:-3");
    scene.element.MouseDown(PPoint{200, 5}, 2, 1, 0);
    EXPECT_EQ(scene.Hits(), "") << "the right button beside the hits clears the rhythm";
}

TEST(PhraseEditorRhythmHits, AHitDroppedOnAnotherTakesItsPlace)
{
    HitsScene scene;
    scene.element.MouseDown(PPoint{2, 30}, 1, 1, 0);
    scene.element.MouseDown(PPoint{66, 30}, 1, 1, 0);
    // The strong level prints as -1 and the other hit keeps -3, so the final text tells which of
    // the two survived.
    scene.rhythm->definition.notes.EventAt(0).level = PhraseNoteEvent::kStrongAccent;
    const float y = scene.YOf();
    // Set before the press, since the whole drag runs inside MouseDown. From x 1 to x 65 is 64
    // pixels, or 256 ticks, which carries the hit from 0 onto the one at 256.
    scene.window.trackPoints = {{33, y}, {65, y}};
    scene.element.MouseDown(PPoint{1, y}, 1, 1, 0);
    EXPECT_EQ(scene.Hits(), "256:-1");
}
