// The note inspector's two views, the metronome options (also with an instrument dragged over its
// controller) and the file menu as they are drawn, under "Dark V5"
// in a 1280 x 720 window, compared with their pictures.
#include "editor/inspectors/UICompositionInspector.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/inspectors/UINoteInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseNoteList.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// As the window draws a tree, with what an element draws over its children (the shared canvas helper
// leaves that out).
void DrawInspectorTreeAsTheWindow(PDrawSurface* surface, UIElement* element, const PRect& parentClip)
{
    // Returning here leaves out the whole subtree, so the children of a hidden element are not
    // drawn either.
    if (element == nullptr || element->IsHidden()) return;
    // Frames are intersected without any offset, so parent and child share window coordinates. The
    // clip can only shrink on the way down: a child that sticks out of its parent is cut at the
    // parent's edge.
    const PRect clip = parentClip & element->GetFrame();
    if (!clip.IsValid()) return;
    surface->SetClip(clip);
    element->Draw(surface);
    for (int i = 0; i < element->CountChildren(); ++i)
        DrawInspectorTreeAsTheWindow(surface, element->ChildAt(i), clip);
    // This has to come after the loop, since what is drawn here must land on top of the children's
    // pixels.
    if (element->HasFlags(UI_DRAW_AFTER_CHILDREN))
    {
        surface->SetClip(clip);
        element->DrawAfterChildren(surface);
    }
    // Hands the caller back the clip it had set. The early returns above need no such step, as
    // they leave before the clip is touched.
    surface->SetClip(parentClip);
}

class InspectorPicturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window gets the address of the fixture's platform, so the platform must outlive it.
        // TearDown keeps to this by calling Quit before the fixture's members are destroyed.
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "editor", "Pictures");
        window->SetRootElement(new UIElement(PRect(0, 0, 1280, 720), "root", 0, 1, 64000, 1, 64000, 1, 1),
                               nullptr, true, false);
        window->RunFrame();
    }
    void TearDown() override { window->Quit(); }

    // The window with its open layers, drawn as the window draws them.
    PDrawSurface InspectorPicture(UIElement* layerRoot, bool overChildren = false)
    {
        // Layout and one frame run before anything is drawn, so the picture shows the state left
        // by the messages or mouse moves sent just before the call.
        window->RecalculateLayout2(true);
        window->RunFrame();
        // The canvas is as large as the window, so a pixel's position in the picture equals its
        // window position. The drag test relies on this when it reads pixels at the controller's
        // frame.
        PDrawSurface surface = WindowCanvas(1280, 720);
        if (overChildren)
            DrawInspectorTreeAsTheWindow(&surface, layerRoot, surface.Bounds());
        else
            DrawElementTree(&surface, layerRoot, surface.Bounds());
        return surface;
    }

    // Declared first, so the theme is set before SetUp builds the window and is released after the
    // other members.
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    Context top{nullptr, "app", 1};
};
} // namespace

TEST_F(InspectorPicturesTest, TheNoteInspectorsViewsLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Skipping returns from the test body only; SetUp and TearDown still run.
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    // The selection refers to this list by pointer, so the list is declared ahead of it and of the
    // inspector and outlives both.
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    for (int8_t index : {0, 2})
    {
        // Index 0 gives a first argument of 0 and a last of 100; index 2 gives 512 and the strong
        // accent. The selection therefore mixes differing values with shared ones (256, 60 and the
        // chord tone flag).
        PhraseNoteEvent note(index * 256, 256, 60, index == 0 ? 100 : PhraseNoteEvent::kStrongAccent);
        note.flags = PhraseNoteEvent::kChordTone;
        note.note_index = index;
        notes.AddEvent(note);
    }
    TArray<SelectedNoteRef> selection;
    for (int i = 0; i < 2; ++i)
    {
        SelectedNoteRef ref;
        ref.events = &notes;
        // Counts the events in the list, 0 and 1, which is not the note_index of 0 and 2 stored in
        // them.
        ref.index = i;
        selection.Add(ref);
    }
    UINoteInspector inspector(&top, true);
    inspector.SetSelectedNotes(selection, nullptr);
    inspector.displayer.Go(window, PPoint(40, 40), 0);
    ASSERT_TRUE(inspector.displayer.IsOpen());
    EXPECT_TRUE(MatchesGolden(InspectorPicture(inspector.displayer.root), "note_inspector_properties"));

    // Handing the message straight to the inspector switches it to its second view without a
    // click. The displayer's root is read again for the second picture.
    PMessage actions(FourCC("Sele"));
    actions.AddInt32("index", 1);
    inspector.MessageReceived(&actions);
    EXPECT_TRUE(MatchesGolden(InspectorPicture(inspector.displayer.root), "note_inspector_actions"));
}

TEST_F(InspectorPicturesTest, TheMetronomeOptionsLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    UIMetronomeInspectorPE metronome(&top, &editor);
    UIElement* view = metronome.PrepareMetronomePropertiesView();
    // As a right click on the Metronome button shows it: a modal layer at the button.
    const layer_id layer =
        window->OpenStandardModalLayer(PRect(300, 40, 330, 70), 1, view, "Metronome Options", 0, 0, nullptr);
    PPoint topLeft;
    float opacity = 0;
    // The picture is taken from the element the window reports for the layer, not from the view
    // passed in. The position and opacity are required outputs that are not used afterwards.
    UIElement* shown = window->GetLayerElement(layer, &topLeft, &opacity);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(MatchesGolden(InspectorPicture(shown), "metronome_options"));
}

TEST_F(InspectorPicturesTest, TheFileMenuLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    UICompositionInspector composition(&top, &editor);
    const layer_id layer = window->OpenStandardModalLayer(
        PRect(10, 10, 30, 30), 1, composition.CreateCompositionActionsView(), nullptr, 0, 0, nullptr);
    PPoint topLeft;
    float opacity = 0;
    UIElement* shown = window->GetLayerElement(layer, &topLeft, &opacity);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(MatchesGolden(InspectorPicture(shown), "composition_file_menu"));
}

TEST_F(InspectorPicturesTest, AnInstrumentDraggedOverTheControllerIsFramedGreenAndAnythingElseRed)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    UIMetronomeInspectorPE metronome(&top, &editor);
    UIElement* view = metronome.PrepareMetronomePropertiesView();
    const layer_id layer =
        window->OpenStandardModalLayer(PRect(300, 40, 330, 70), 1, view, "Metronome Options", 0, 0, nullptr);
    PPoint topLeft;
    float opacity = 0;
    UIElement* shown = window->GetLayerElement(layer, &topLeft, &opacity);
    ASSERT_NE(shown, nullptr);
    UIInstrumentController* controller = metronome.instrumentController;
    ASSERT_NE(controller, nullptr);
    // The picture is thrown away; the call is made for its layout and frame, so that the
    // controller's frame is up to date before the loop reads it.
    InspectorPicture(shown);

    // The first drag carries the code the controller takes and expects an opaque green frame; the
    // second carries another code and expects an opaque red one.
    const struct
    {
        uint32_t dragCode;
        uint32_t frame;
        const char* golden;
    } cases[] = {{UIInstrumentController::kDropCode, 0xFF00D000, "instrument_drop_accepted"},
                 {FourCC("DRph"), 0xFFD00000, "instrument_drop_refused"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.golden);
        PMessage drag(c.dragCode);
        const PRect bounds = controller->GetFrame();
        const PPoint inside(bounds.left + 10, bounds.top + 10);
        controller->MouseMoved(inside, UI_TRANSIT_ENTERED, &drag);
        // Passing true matters here: the frame is drawn after the children, which the shared
        // helper leaves out.
        const PDrawSurface hovered = InspectorPicture(shown, true);
        EXPECT_TRUE(MatchesGolden(hovered, c.golden));
        // The frame runs round the whole controller, over its menus.
        const auto left = static_cast<int32_t>(bounds.left), top = static_cast<int32_t>(bounds.top);
        // The right and bottom edges lie one past the last pixel. A controller spanning 300 to 400
        // would have its last column at 399 and its middle at (300 + 399) / 2 = 349.
        const auto right = static_cast<int32_t>(bounds.right) - 1;
        const auto bottom = static_cast<int32_t>(bounds.bottom) - 1;
        const auto middleX = (left + right) / 2, middleY = (top + bottom) / 2;
        for (const PPoint& edge :
             {PPoint(middleX, top), PPoint(middleX, bottom), PPoint(left, middleY), PPoint(right, middleY)})
            EXPECT_EQ(hovered.PixelAt(int32_t(edge.x), int32_t(edge.y)), c.frame) << edge.x << "," << edge.y;

        // Leaving also resets the controller for the next case, as both passes use the same one.
        controller->MouseMoved(inside, UI_TRANSIT_EXITED, &drag);
        const PDrawSurface after = InspectorPicture(shown, true);
        EXPECT_NE(after.PixelAt(middleX, top), c.frame) << "the frame goes when the drag leaves";
    }
}
