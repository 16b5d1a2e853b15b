#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/CreateUIElementT.h"
#include "ui/controls/DescriptorEntryPoints.h"

#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIToolkitOptions.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{

// One picture per control the descriptors build, each laid out at its preferred height in the given width
// and drawn on the window background. Regenerate with VQ_UPDATE_GOLDEN=1 (tests/support/GoldenImage.h).
struct GoldenCase
{
    const char* name;
    float width;
    std::function<UIElement*()> build;
};

int gInt = 2;
short gShort = 61;
short gHigh = 76;
unsigned char gByte = 1;
float gFloat = 10.0f;
PString gText;

UIspec Coded(const char* descriptor, uint8_t kind, int mode = 0)
{
    UIspec spec(descriptor, mode);
    spec.kind = kind;
    return spec;
}

PDrawSurface DrawAtPreferredHeight(UIElement* element, float width)
{
    element->RecalculateLayout(0, 0);
    const float height = std::max(1.0f, std::ceil(element->GetFrame().Height()));
    element->RecalculateLayout(width, height);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    UIWindowBase::DrawDetached(element, PRect(0, 0, width, height), &canvas);
    return canvas;
}

TEST(DescriptorControlsGolden, EachControlKind)
{
    ThemeScope theme{"Dark V5"};
    toolkit_options::Reset();
    gText.SetTo("Group A");
    auto none = [](UIElement*) {};
    const GoldenCase cases[] = {
        {"descriptor_switch", 200,
         [=] { return CreateUIElementFor(gInt, Coded("Loop:[{Off=0}][{On=2}]", SPEC_SWITCH), [] {}); }},
        {"descriptor_check_box", 200,
         [=] { return CreateUIElementFor(gByte, "[x] Overwrite notes{0,1}", none); }},
        {"descriptor_selector_text_look", 200,
         [=] {
             return CreateUIElementFor(gShort, "Bars/line:<AUTO>[%d  bar]{1, 128, 1, 1}(MODERN,ADDS)", none);
         }},
        {"descriptor_selector_spin_look", 200,
         [=] { return CreateUIElementFor(gInt, "Velocity:<AUTO>[%d]{0, 127, 1, 1}", none); }},
        {"descriptor_option_field", 200,
         [=] { return CreateUIElementFor(gByte, "Play mode:<AUTO>[{Normal=0}][{Scale=1}](MODERN)", none); }},
        {"descriptor_button_row", 260,
         [=] {
             return CreateUIElementFor(gFloat, "Preview:<AUTO>[{5 sec=5.0}][{10 sec=10.0}][{15 sec=15.0}]",
                                       none);
         }},
        {"descriptor_menu", 220,
         [=] {
             return CreateUIElementFor(gInt, Coded("Track:<AUTO>[{New=-1}][{One=1}][{Two=2}]", SPEC_MENU),
                                       [] {});
         }},
        {"descriptor_flag_menu", 220,
         [=]
         { return CreateUIElementFor(gInt, Coded("Parts:<AUTO>[{A=1}][{B=2}]", SPEC_FLAG_MENU), [] {}); }},
        {"descriptor_flag_buttons", 220,
         [=] {
             return CreateUIElementFor(gInt, Coded("Parts:<AUTO>[{A=1}][{B=2}][{C=4}]", SPEC_FLAG_BUTTONS),
                                       [] {});
         }},
        {"descriptor_note_selector", 160,
         [=] { return CreateUIElementFor(gShort, "Split:<AUTO>[%s]{0, 127}(MIDINOTES)", none); }},
        {"descriptor_note_range", 220,
         [=] {
             return CreateUIElementFor(gShort, gHigh, "Pitch:<AUTO>[%s]{0, 127, 12, 1}(MODERN,MIDINOTERANGE)",
                                       none);
         }},
        {"descriptor_push_button", 100, [=] { return CreateUIElementFromText("[Apply]"); }},
        {"descriptor_icon_button", 40,
         [=]
         {
             UIspec spec;
             spec.kind = SPEC_ICON_BUTTON;
             spec.min = SpecNumber(int64_t{0x64696365}); // dice
             spec.max = SpecNumber(int64_t{1});
             spec.extra = SpecNumber(0.85);
             return CreateUIElementFor(spec, none);
         }},
        {"descriptor_text_field", 260, [=] { return CreateUIElementFor(gText, "Group:[%s]('Name')", none); }},
    };
    for (const GoldenCase& c : cases)
    {
        UIElement* element = c.build();
        ASSERT_NE(element, nullptr) << c.name;
        PDrawSurface canvas = DrawAtPreferredHeight(element, c.width);
        EXPECT_TRUE(MatchesGolden(canvas, c.name)) << c.name;
        delete element;
    }
}

} // namespace
