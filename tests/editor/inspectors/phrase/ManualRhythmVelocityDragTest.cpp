// The hand-drawn rhythm in a window: a hit's bar dragged in the velocity lane gives that hit a velocity of
// its own, and an accent picked in a hit's popup gives it that accent; the owner (a drum row, the Rhythm
// page) gets the rhythm with it once the drag ends or the popup closes.
#include "editor/inspectors/phrase/ManualRhythmEditor.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/PFontManager.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class RhythmVelocityDrag : public MouseSuite<HeadlessKind>
{
protected:
    // Two strongly accented hits in a bar, in a rhythm editor that fills the window and hands each rhythm it
    // reports to reported.
    ManualRhythmEditor* ShowTwoAccentedHits(PhraseNoteList& hits, PhraseController& rhythm,
                                            std::vector<PhraseController>& reported)
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        hits.Clear(1024);
        hits.AddEvent(PhraseNoteEvent(0, 128, 60, PhraseNoteEvent::kStrongAccent));
        hits.AddEvent(PhraseNoteEvent(512, 128, 60, PhraseNoteEvent::kStrongAccent));
        InitManualEditing(rhythm, &hits);
        rhythm.rhythm_length = 1024;
        auto* editor =
            new ManualRhythmEditor(rhythm, 1024, nullptr, nullptr, nullptr,
                                   [&](const PhraseController& drawn) { reported.push_back(drawn); });
        EXPECT_TRUE(window->LockWindow());
        window->ResizeTo(400, 300, false);
        root->AddChild(editor, -1);
        editor->SetFrame(PRect(0, 0, 400, 300));
        editor->LayoutChildren(400, 300);
        window->UnlockWindow();
        return editor;
    }
};

TEST_F(RhythmVelocityDrag, ADraggedBarSetsItsHitsVelocityAndReachesTheOwnerAtTheEnd)
{
    PhraseNoteList hits;
    PhraseController rhythm;
    std::vector<PhraseController> reported;
    ManualRhythmEditor* editor = ShowTwoAccentedHits(hits, rhythm, reported);

    UICurveEditor* lane = editor->VelocityLane()->curveEditor;
    const PRect frame = lane->GetFrame();
    ASSERT_GT(frame.Height(), 8) << "the lane is laid out";
    // Just right of the hit's bar centre, where the lane grabs it.
    const float x = editor->Editor()->XForTick(0) + 1;
    const float top = lane->YForValue(1.0f);
    const float half = lane->YForValue(0.5f);
    ASSERT_GT(half, top);
    StartScript({{20000, Event(KitEventType::MouseMoved, x, (top + half) / 2)},
                 {40000, Event(KitEventType::MouseMoved, x, half)},
                 {60000, Button(false, x, half)}});
    Feed(Button(true, x, top + 1));

    ASSERT_FALSE(reported.empty()) << "the drag's end reaches the owner";
    const PhraseNoteList& drawn = *reported.back().note_list;
    ASSERT_EQ(drawn.CountEvents(), 2);
    EXPECT_EQ(drawn.EventAt(0).start, 0);
    EXPECT_NEAR(drawn.EventAt(0).level, 64, 6) << "the dragged hit plays at about half its velocity";
    EXPECT_EQ(drawn.EventAt(1).level, PhraseNoteEvent::kStrongAccent) << "the other hit keeps its accent";
    EXPECT_EQ(editor->Rhythm().note_list->EventAt(0).level, drawn.EventAt(0).level);
}

TEST_F(RhythmVelocityDrag, AnAccentPickedInAHitsPopupReachesTheOwnerAsThePopupCloses)
{
    PhraseNoteList hits;
    PhraseController rhythm;
    std::vector<PhraseController> reported;
    ManualRhythmEditor* editor = ShowTwoAccentedHits(hits, rhythm, reported);

    PhraseEditorElement2* element = editor->Editor();
    PhraseNoteList* shown = element->GetNoteList(editor->EditedRhythm());
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->CountEvents(), 2);
    float left = 0, top = 0, right = 0, bottom = 0;
    element->GetNoteRect(editor->EditedRhythm(), shown->EventAt(1), &left, &top, &right, &bottom);
    const int layersBefore = window->CountLayers();
    element->RhythmWithLengthEditing_HandleRightClick(PPoint{left + 2, (top + bottom) / 2}, 1,
                                                      key_modifier::kControl);
    ASSERT_EQ(window->CountLayers(), layersBefore + 1) << "Ctrl+right click on a hit opens its popup";
    const layer_id layer = window->LayerAt(window->CountLayers() - 1)->id;
    UIElement* bubble = window->GetLayerElement(layer, nullptr, nullptr);
    ASSERT_NE(bubble, nullptr);
    auto* weak = dynamic_cast<UIButton*>(bubble->FindChild("Weak"));
    ASSERT_NE(weak, nullptr);
    weak->Invoke(1);
    const size_t beforeClose = reported.size();
    window->CloseLayer(layer, true, true);

    ASSERT_EQ(reported.size(), beforeClose + 1) << "closing the popup hands the rhythm on";
    const PhraseNoteList& drawn = *reported.back().note_list;
    ASSERT_EQ(drawn.CountEvents(), 2);
    EXPECT_EQ(drawn.EventAt(0).level, PhraseNoteEvent::kStrongAccent);
    EXPECT_EQ(drawn.EventAt(1).level, PhraseNoteEvent::kWeakAccent);
}
} // namespace
