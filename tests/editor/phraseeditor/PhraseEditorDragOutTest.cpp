// A rhythm dragged out of the element goes by ticket: the drop takes the copy that waits under it, once; the
// drag shows the rhythm's hits.
#include "PhraseEditorFixture.h"

#include "editor/DragSources.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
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
    // Each picture's width, height and pixels (none without a picture).
    struct picture_seen
    {
        int32_t width = 0, height = 0;
        std::vector<uint32_t> pixels;
    };
    std::vector<picture_seen> pictures;
    void StartMessageDrag(PMessage* message, PDrawSurface* picture, PPoint* hotSpot, bool) override
    {
        drags.push_back(*message);
        hotSpots.push_back(*hotSpot);
        pictures.push_back(Seen(picture));
    }
    static picture_seen Seen(const PDrawSurface* picture)
    {
        picture_seen seen;
        if (picture == nullptr) return seen;
        seen.width = picture->Width();
        seen.height = picture->Height();
        for (int32_t y = 0; y < picture->Height(); ++y)
            for (int32_t x = 0; x < picture->Width(); ++x)
                seen.pixels.push_back(picture->PixelAt(x, y));
        return seen;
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
    // Each drag shows its rhythm's hits, 128 pixels wide, held at the picture's corner.
    for (size_t i = 0; i < window.pictures.size(); ++i)
    {
        EXPECT_EQ(window.pictures[i].width, 128) << i;
        EXPECT_EQ(window.pictures[i].height, 64) << i;
        EXPECT_EQ(window.hotSpots[i].x, 4);
        EXPECT_EQ(window.hotSpots[i].y, 4);
    }
    EXPECT_NE(window.pictures[0].pixels, window.pictures[1].pixels) << "one hit against two";

    // The second drop gets the second rhythm, and a ticket gives its phrase once.
    std::unique_ptr<PhraseDef> taken = DraggedPhrases().Take(window.drags[1].GetInt32("phrase"));
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken->name.String(), "Second");
    EXPECT_EQ(taken->notes.CountEvents(), 2);
    EXPECT_EQ(taken->flags & 0x1u, 0x1u);
    EXPECT_EQ(window.pictures[1].pixels, DragWindow::Seen(RenderRhythmThumbnail(*taken, 128).get()).pixels)
        << "the picture is the rhythm thumbnail of what was dragged";
    EXPECT_EQ(DraggedPhrases().Take(window.drags[1].GetInt32("phrase")), nullptr);
    std::unique_ptr<PhraseDef> earlier = DraggedPhrases().Take(window.drags[0].GetInt32("phrase"));
    ASSERT_NE(earlier, nullptr);
    EXPECT_STREQ(earlier->name.String(), "First");
}
