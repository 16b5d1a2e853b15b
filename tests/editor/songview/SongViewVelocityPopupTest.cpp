// The note accent popup: which choice a note's level opens with, and what each click writes into the note.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/WindowLockHolder.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class VelocityPopup : public ::testing::Test
{
public:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        window = new UIKitWindow(&platform, PRect(0, 0, 800, 600), "rhythm", "Test");
        root = new UIElement(VERTICAL, "root", 0, 0);
        element = new PhraseEditorElement2(nullptr, 0, EM_DISPLAY);
        root->AddChild(element);
        window->SetRootElement(root, nullptr, true, false);
        root->SetFrame(PRect{0, 0, 800, 600});
        window->RunFrame();
    }
    void TearDown() override { window->Quit(); }

    uint32_t Open(PhraseNoteEvent& note)
    {
        return SongView::OpenVelocityPopup(window, element, PPoint{100, 100}, &note);
    }
    UIButton* Button(uint32_t layer, const char* name)
    {
        UIElement* bubble = window->GetLayerElement(layer, nullptr, nullptr);
        return bubble != nullptr ? dynamic_cast<UIButton*>(bubble->FindChild(name)) : nullptr;
    }
    UISliderControl* Slider(uint32_t layer)
    {
        UIElement* bubble = window->GetLayerElement(layer, nullptr, nullptr);
        return bubble != nullptr ? dynamic_cast<UISliderControl*>(bubble->FindChild("Velocity")) : nullptr;
    }
    // The names of the selected buttons.
    std::vector<std::string> Selected(uint32_t layer)
    {
        std::vector<std::string> out;
        for (const char* name : {"Weak", "Medium", "Strong", "Velocity:"})
            if (UIButton* button = Button(layer, name); button != nullptr && button->GetState() != 0)
                out.emplace_back(name);
        return out;
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIElement* root = nullptr;
    PhraseEditorElement2* element = nullptr;
};

TEST_F(VelocityPopup, OpeningShowsTheLevel)
{
    const struct
    {
        int level;
        std::vector<std::string> selected;
        float slider;
    } rows[] = {
        {64, {"Velocity:"}, 64},
        {0, {"Velocity:"}, 0},
        {127, {"Velocity:"}, 127},
        {-1, {"Strong"}, 127},
        {-2, {"Medium"}, 100},
        {-3, {"Weak"}, 80},
        {-7, {}, 0},
        {-128, {}, 0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.level);
        PhraseNoteEvent note(0, 64, 36, 100);
        note.level = static_cast<int8_t>(r.level);
        const uint32_t layer = Open(note);
        ASSERT_NE(layer, 0u);
        EXPECT_EQ(Selected(layer), r.selected);
        ASSERT_NE(Slider(layer), nullptr);
        EXPECT_FLOAT_EQ(Slider(layer)->GetValue(), r.slider);
        EXPECT_EQ(note.level, r.level) << "opening writes nothing";
        window->CloseLayer(layer, true, true);
    }
}

TEST_F(VelocityPopup, ClicksAndSliderMovesWriteTheLevel)
{
    PhraseNoteEvent note(0, 64, 36, 100);
    note.level = 64;
    uint32_t layer = Open(note);
    Button(layer, "Strong")->Invoke(1);
    EXPECT_EQ(note.level, -1);
    EXPECT_FLOAT_EQ(Slider(layer)->GetValue(), 127);
    EXPECT_EQ(Selected(layer), (std::vector<std::string>{"Strong"}));
    Button(layer, "Velocity:")->Invoke(1);
    EXPECT_EQ(note.level, 127);
    Button(layer, "Weak")->Invoke(1);
    EXPECT_EQ(note.level, -3);
    EXPECT_FLOAT_EQ(Slider(layer)->GetValue(), 80);
    window->CloseLayer(layer, true, true);

    note.level = -2;
    layer = Open(note);
    UISliderControl* slider = Slider(layer);
    slider->SetValue(90, 3);
    slider->changeCallback(slider, ui_action{});
    EXPECT_EQ(note.level, 90);
    EXPECT_EQ(Selected(layer), (std::vector<std::string>{"Velocity:"}));

    // The element going away takes the popup with it; nothing writes into the note any more.
    root->RemoveChild(element, false);
    element = nullptr;
    EXPECT_FALSE(window->HasLayer(layer));
}
// A popup opened by the window's right edge while another of the window's threads holds the window's lock for
// a moment waits for the lock to measure itself: it is kept inside the window, its tip on the press.
TEST_F(VelocityPopup, APopupOpenedWhileAnotherThreadHoldsTheWindowIsMeasuredInsideIt)
{
    PhraseNoteEvent note(0, 64, 36, 100);
    uint32_t layer = 0;
    const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(
        *window,
        [&] {
            layer = SongView::OpenVelocityPopup(window, element, PPoint{760, 100}, &note);
        });
    ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
    EXPECT_TRUE(hold.waited) << "the popup did not wait for the window's lock";
    ASSERT_NE(layer, 0u);
    UIElement* bubble = window->GetLayerElement(layer, nullptr, nullptr);
    ASSERT_NE(bubble, nullptr);
    const PRect frame = bubble->GetFrame();
    EXPECT_GT(frame.Width(), 0);
    EXPECT_LE(frame.right, 800) << "the popup leaves the window";
    auto* layerBubble = dynamic_cast<UIBubbleLayer*>(bubble);
    ASSERT_NE(layerBubble, nullptr);
    EXPECT_NEAR(frame.left + layerBubble->GetPointerTip().x, 760, 1) << "the tip does not point at the press";
    window->CloseLayer(layer, true, true);
}
} // namespace
