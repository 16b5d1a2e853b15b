// Where the quick suggestions open when the user places them beside the chord box: right of it, or left of
// it when the window has no room on the right.
#include "ChordToolsFixture.h"

#include "editor/EditorPreferences.h"
#include "ui/toolkit/UIBubbleLayer.h"

namespace
{
TEST_F(ChordTools, BesideTheBoxTheLayerStandsRightOfItOrLeftWhenTheWindowEndsFirst)
{
    editor.Preferences().quick_suggestion_placement = 1;
    const struct
    {
        const char* what;
        size_t slot;
        int32_t arrowSide;
    } cases[] = {{"room on the right", 0, UIBubbleLayer::kLeft},
                 {"the window ends first", 7, UIBubbleLayer::kRight}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.slot, slots.size());
        const PRect box = Cell(slots[c.slot]);
        shown->fChordTools.OpenQuickSuggestionLayer(slots[c.slot], box);
        PPoint topLeft;
        auto* bubble =
            dynamic_cast<UIBubbleLayer*>(window->GetLayerElement(Tools().toolLayer, &topLeft, nullptr));
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->pointerSide, c.arrowSide);
        const float width = bubble->GetFrame().Width();
        if (c.arrowSide == UIBubbleLayer::kLeft)
        {
            EXPECT_GE(topLeft.x, box.right) << "right of the box";
        }
        else
        {
            EXPECT_LE(topLeft.x + width, box.left) << "left of the box";
            EXPECT_GT(box.right + width, 1280.0f) << "there was no room on the right";
        }
        // The rebuilt layer's lists are its own: every button of the quick group lies in the open layer.
        for (UIChordButton* button : Tools().quickGroup.buttons)
            EXPECT_TRUE(bubble->HasDescendant(button));
        shown->fChordTools.CloseChordLayers();
    }
}
} // namespace
