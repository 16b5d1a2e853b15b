// The pointer over a track's lane outside note editing shows what a press there would do, as it does in note
// editing: the phrase edge under it is marked for a resize, Alt shows the dashed cut line, and leaving the
// lane or building the rows anew takes both away.
#include "SongViewMouseFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"

#include <gtest/gtest.h>

namespace SongViewLaneHoverTest
{
constexpr uint32_t kRightEdgeMark = 0x400000;
constexpr uint32_t kLeftEdgeMark = 0x800000;

class SongViewLaneHover : public SongViewMouseTest
{
public:
    void Move(PPoint at, uint32_t modifiers = 0)
    {
        platform.SetModifiers(modifiers);
        window->DispatchMouseMoved(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), nullptr);
        platform.SetModifiers(0);
    }
    static uint32_t EdgeMarks(const PhraseInstance* phrase)
    {
        return phrase->definition.flags & (kRightEdgeMark | kLeftEdgeMark);
    }
    static bool MarkerShown(const PhraseEditorElement2* lane)
    {
        return lane->markerTop != 0 && lane->markerBottom != 0 && lane->markerTop < lane->markerBottom;
    }
};

TEST_F(SongViewLaneHover, PhraseEdgesAndTheAltCutLineShowInPhraseEditingAndTheDAWView)
{
    for (const bool daw : {false, true})
    {
        SCOPED_TRACE(daw ? "DAW view" : "phrase editing");
        if (daw)
        {
            ASSERT_TRUE(window->LockWindow());
            v->SetDAWView(true);
            v->UpdateLayout(false);
            window->UnlockWindow();
        }
        ASSERT_NE(v->editing_mode, 1);
        PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
        PhraseEditorElement2* lane = LaneOf(instrument);
        ASSERT_NE(lane, nullptr);
        const PRect box = lane->GetPhraseBox(phrase);
        const float y = (box.top + box.bottom) / 2;

        Move(PPoint{box.right - 2, y});
        EXPECT_EQ(EdgeMarks(phrase), kRightEdgeMark) << "the end a press would resize";
        Move(PPoint{box.left + 1, y});
        EXPECT_EQ(EdgeMarks(phrase), kLeftEdgeMark);
        Move(PPoint{(box.left + box.right) / 2, y});
        EXPECT_EQ(EdgeMarks(phrase), 0u) << "inside the phrase no edge is marked";
        EXPECT_FALSE(MarkerShown(lane));

        // The window passes on moves only: the Alt move goes a pixel further.
        Move(PPoint{(box.left + box.right) / 2 + 1, y}, key_modifier::kAlt);
        ASSERT_TRUE(MarkerShown(lane)) << "Alt shows where a press would cut";
        EXPECT_EQ(lane->markerDashed, 1);
        EXPECT_EQ(lane->markerHorizontal, 0) << "a cut in time, down the phrase";
        EXPECT_GE(lane->markerLeft, box.left);
        EXPECT_LE(lane->markerLeft, box.right);
        EXPECT_FLOAT_EQ(lane->markerTop, box.top);
        EXPECT_FLOAT_EQ(lane->markerBottom, box.bottom);

        // Rows built anew (a mode switch, a structure change) leave no marks behind on the phrases: the lane
        // hears no exit from the rows that replace them.
        Move(PPoint{box.right - 2, y}, key_modifier::kAlt);
        ASSERT_TRUE(MarkerShown(lane));
        Move(PPoint{box.right - 3, y});
        ASSERT_EQ(EdgeMarks(phrase), kRightEdgeMark);
        ASSERT_TRUE(window->LockWindow());
        v->RebuildLayout();
        window->UnlockWindow();
        EXPECT_EQ(EdgeMarks(phrase), 0u);
        EXPECT_FALSE(MarkerShown(lane));

        Move(PPoint{box.right - 2, y});
        window->DispatchMouseMoved(-1, -1, nullptr);
        EXPECT_FALSE(MarkerShown(lane)) << "leaving the view takes the marks away";
        EXPECT_EQ(EdgeMarks(phrase), 0u);
        EXPECT_EQ(v->hovered_segment, nullptr);

        ASSERT_TRUE(window->LockWindow());
        instrument->DeletePhrasesExcept(nullptr);
        v->UpdateLayout(false);
        window->UnlockWindow();
    }
}
} // namespace SongViewLaneHoverTest
