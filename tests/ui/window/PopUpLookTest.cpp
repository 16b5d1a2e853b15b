// How the window's pop-ups look: the help pop-up on its way in, and bubbles and modal layers rounded as the
// theme says, also when a theme file says something no pop-up can take.
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/HelpTextPopup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace pop_up_look_test
{

namespace
{
using namespace dual_platform;

constexpr uint32_t kRoundingEntry = 0x3DFFFF;

template <typename Kind> struct PopUpLook : WindowOn<Kind>
{
    ThemeScope theme{"Dark V5"};

    PDrawSurface& Surface() { return *this->platform->GetWindowSurface(this->Native()); }
    void Draw()
    {
        this->window->RedrawAll();
        this->Frame();
    }
};
TYPED_TEST_SUITE(PopUpLook, Kinds, KindNames);

// The help pop-up fades in where it stands, over 300 ms: a third, two thirds and all of the way.
TYPED_TEST(PopUpLook, TheHelpPopUpFadesInAsTheGoldenImages)
{
    this->TickAt(0);
    const HelpTextPopup popup(this->window, PPoint(30, 20), "Sets the tempo.", nullptr);
    ASSERT_NE(popup.layerId, 0u);
    EXPECT_EQ(this->window->FindLayer(popup.layerId)->group, this->window->LayerGroupMask());
    const PRect frame = popup.background->GetFrame();
    const char* names[] = {"window_help_fade_1", "window_help_fade_2", "window_help_fade_3"};
    for (int step = 1; step <= 3; ++step)
    {
        this->TickAt(100000 * step);
        EXPECT_NEAR(this->Opacity(popup.layerId), step / 3.0f, 1e-5f) << step;
        EXPECT_EQ(popup.background->GetFrame(), frame) << "it neither moves nor grows";
        this->Draw();
        EXPECT_TRUE(MatchesGolden(this->Surface(), names[step - 1])) << step;
    }
}

// A theme's rounding of 16 reaches a bubble and a modal layer alike.
TYPED_TEST(PopUpLook, BubblesAndModalLayersRoundAsTheThemeSays)
{
    ASSERT_TRUE(UIColorManager::Get()->SetValue(kRoundingEntry, 16));
    const layer_id bubble = this->window->OpenBubbleLayer(PPoint(100, 10), 1, "Rounded", nullptr, 0);
    ASSERT_NE(bubble, 0u);
    EXPECT_EQ(dynamic_cast<UIBubbleLayer*>(this->window->FindLayer(bubble)->element)->cornerRadius, 16);
    this->Draw();
    EXPECT_TRUE(MatchesGolden(this->Surface(), "window_bubble_theme_rounding"));
    this->window->CloseLayer(bubble, true, false);

    const layer_id modal = this->window->OpenStandardModalLayer(
        PRect(20, 20, 40, 30), 0, new Fill(0xFF3060C0, 60, 30), nullptr, 0, 0, nullptr);
    ASSERT_NE(modal, 0u);
    this->Draw();
    EXPECT_TRUE(MatchesGolden(this->Surface(), "window_modal_theme_rounding"));
    this->window->CloseLayer(modal, true, false);
}

// Whatever number a theme file holds, pop-ups get a radius they can draw: the design's 8 for what is no small
// number, at most 64.
TEST(PopUpRounding, ThemeFilesWithOutOfRangeValuesGiveARadiusPopUpsCanDraw)
{
    ThemeScope theme{"Dark V5"};
    ScratchFolder folder;
    struct row
    {
        uint32_t stored;
        int32_t radius;
    };
    const row rows[] = {{0, 0},          {8, 8},          {20, 20},       {64, 64},
                        {65, 64},        {0xFFFF, 64},    {0x10000, 8},   {0x3D0000, 8},
                        {0xFF0000FF, 8}, {0xFFFFFFFF, 8}, {0x80000000, 8}};
    for (const row& r : rows)
    {
        // A theme file of one pair: the magic, then the entry's id and its value, little-endian.
        const std::string path = folder / "Odd.vqTHEME";
        std::vector<uint8_t> block;
        for (const uint32_t word : {kColorDataMagic, kRoundingEntry, r.stored})
            for (int shift = 0; shift < 32; shift += 8)
                block.push_back(static_cast<uint8_t>(word >> shift));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()), block.size());
        ASSERT_EQ(UIColorManager::Get()->LoadThemeFile(path.c_str()), 0) << r.stored;
        EXPECT_EQ(PopUpCornerRounding(), r.radius) << std::hex << r.stored;

        // Both kinds of pop-up draw with it, each corner no rounder than the limit.
        HeadlessPlatform platform;
        auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "rounding", "Rounding");
        window->SetRootElement(new Fill(0xFF000000, 200, 100), nullptr, true, false);
        const layer_id bubble = window->OpenBubbleLayer(PPoint(100, 10), 1, "Rounded", nullptr, 0);
        const layer_id modal = window->OpenStandardModalLayer(
            PRect(20, 20, 40, 30), 0, new Fill(0xFF3060C0, 60, 30), nullptr, 0, 0, nullptr);
        ASSERT_NE(bubble, 0u);
        ASSERT_NE(modal, 0u);
        EXPECT_EQ(dynamic_cast<UIBubbleLayer*>(window->FindLayer(bubble)->element)->cornerRadius, r.radius);
        window->RedrawAll();
        window->RunFrame();
        window->Quit();
    }
}

} // namespace
} // namespace pop_up_look_test
