#include "ui/controls/ApplySpecLayout.h"

#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"

#include <gtest/gtest.h>

namespace
{

struct Limits
{
    float minW, maxW, minH, maxH, weight, ortho;
};

Limits Applied(const char* descriptor)
{
    UIElement element(0u, 0.25f);
    element.SetSizeLimits(5, 500, 7, 700, 0.25f, 0.75f);
    ApplySpecLayout(&element, UIspec(descriptor, 0));
    return {element.MinWidth(),  element.MaxWidth(), element.MinHeight(),
            element.MaxHeight(), element.Weight(),   element.Ortho()};
}

// Without a font manager one UI unit is 12 pixels.
TEST(ApplySpecLayout, SizeHintsBecomeLimitsInPixels)
{
    struct Case
    {
        const char* descriptor;
        Limits expected;
    };
    const Case cases[] = {
        {"(15)", {180, 180, 1, 64000, 1, 0.5f}},        // a fixed width, free height
        {"(1,...)", {12, 64000, 7, 700, 0, 0.75f}},     // at least one unit, unbounded
        {"(4,2)", {48, 24, 7, 700, -2, 0.75f}},         // a maximum not above the minimum fixes the size
        {"(10,10,2,2)", {120, 120, 24, 24, -2, 0.75f}}, // all four, fixed
        {"(10,20,1,...)", {120, 240, 12, 64000, 0, 0.75f}},
        {"(*,*,*,*,-2,0)", {5, 500, 7, 700, -2, 0}}, // weights only
        {"(-)", {5, 500, 7, 700, -2, 0.75f}},
        {"[%s]", {5, 500, 7, 700, 0.25f, 0.75f}}, // no hints: untouched
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.descriptor);
        const Limits limits = Applied(c.descriptor);
        EXPECT_EQ(limits.minW, c.expected.minW);
        EXPECT_EQ(limits.maxW, c.expected.maxW);
        EXPECT_EQ(limits.minH, c.expected.minH);
        EXPECT_EQ(limits.maxH, c.expected.maxH);
        EXPECT_EQ(limits.weight, c.expected.weight);
        EXPECT_EQ(limits.ortho, c.expected.ortho);
    }
}

TEST(ApplySpecLayout, ClearLayoutRulesRemovesEveryRule)
{
    UIElement element(0u, 1.0f);
    element.SetFixedWidth(3);
    element.FixHeightToPreferred();
    ApplySpecLayout(&element, UIspec("(MODERN)", 0));
    EXPECT_NE(element.RuleWord(0), 0);
    ApplySpecLayout(&element, UIspec("(CLEARLAYOUTRULES)", 0));
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(element.RuleWord(slot), 0) << slot;
    ApplySpecLayout(nullptr, UIspec("(15)", 0));
}

} // namespace
