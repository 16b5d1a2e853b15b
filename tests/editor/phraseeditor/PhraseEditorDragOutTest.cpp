// A rhythm dragged out of the element goes by ticket: the drop takes the copy that waits under it, once.
#include "PhraseEditorFixture.h"

#include "editor/DragSources.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Keeps the messages of the drags it is asked to start.
struct DragWindow : TestWindow
{
    std::vector<PMessage> drags;
    std::vector<PPoint> hotSpots;
    void StartMessageDrag(PMessage* message, PDrawSurface*, PPoint* hotSpot, bool) override
    {
        drags.push_back(*message);
        hotSpots.push_back(*hotSpot);
    }
};
} // namespace

TEST(PhraseEditorDragOut, EachRhythmDragHandsOverItsOwnCopyOnce)
{
    DragWindow window;
    PhraseEditorElement2 element(nullptr, 0, EM_EDIT_RHYTHM);
    element.window = &window;
    EXPECT_FALSE(element.StartRhythmDrag()) << "nothing to drag";

    auto first = MakeInstance(0, 512, {{0, 64, 60}});
    first->definition.name = "First";
    auto second = MakeInstance(0, 512, {{0, 64, 60}, {128, 64, 60}});
    second->definition.name = "Second";
    element.AddPhraseInstance(first.get());
    ASSERT_TRUE(element.StartRhythmDrag());
    element.ClearPhraseInstances();
    element.AddPhraseInstance(second.get());
    ASSERT_TRUE(element.StartRhythmDrag());
    ASSERT_EQ(window.drags.size(), 2u);
    for (const PMessage& drag : window.drags)
    {
        EXPECT_EQ(drag.what, drag_code::kPhrase);
        EXPECT_TRUE(drag.GetBool("is_rhythm"));
        void* pointer = nullptr;
        EXPECT_NE(drag.FindPointer("phrase", &pointer), 0) << "no pointer travels with the message";
    }
    EXPECT_EQ(window.hotSpots[0].x, 8) << "no picture: the plain hot spot";

    // The second drop gets the second rhythm, and a ticket gives its phrase once.
    std::unique_ptr<PhraseDef> taken = DraggedPhrases().Take(window.drags[1].GetInt32("phrase"));
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken->name.String(), "Second");
    EXPECT_EQ(taken->notes.CountEvents(), 2);
    EXPECT_EQ(taken->flags & 0x1u, 0x1u);
    EXPECT_EQ(DraggedPhrases().Take(window.drags[1].GetInt32("phrase")), nullptr);
    std::unique_ptr<PhraseDef> earlier = DraggedPhrases().Take(window.drags[0].GetInt32("phrase"));
    ASSERT_NE(earlier, nullptr);
    EXPECT_STREQ(earlier->name.String(), "First");
}
