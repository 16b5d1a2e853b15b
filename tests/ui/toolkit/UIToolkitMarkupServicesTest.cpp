/*
 * Checks the markup services that the toolkit installs for the whole program: they report an
 * element's frame, move it, and answer for colours and icons. One test calls the service directly,
 * the other draws text holding an element's tag and looks at where the element ends up. Both
 * install it first, as either may run alone.
 */
#include "ui/toolkit/UIToolkitMarkupServices.h"
#include "framework/LiveObjectRegistry.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/TextMarkup.h"
#include "ui/toolkit/UIElement.h"

#include <gtest/gtest.h>

namespace
{

TEST(UIToolkitMarkupServices, FramesMovesAndPluggedResolvers)
{
    UIToolkitMarkupServices::Install();
    ASSERT_EQ(GetUIMarkupServices(), &UIToolkitMarkupServices::Get());
    UIMarkupServices* services = GetUIMarkupServices();

    UIElement element(PRect(0, 0, 30, 12), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    PRect frame;
    ASSERT_TRUE(services->GetElementFrame(&element, &frame));
    EXPECT_EQ(frame, PRect(0, 0, 30, 12));
    EXPECT_FALSE(services->GetElementFrame(nullptr, &frame));
    // The position is rounded to the nearest whole unit, 40.4 to 40 and 7.6 to 8, and the size
    // stays 30 by 12, which gives right 70 and bottom 20.
    services->MoveElement(&element, PPoint(40.4f, 7.6f), false);
    EXPECT_EQ(element.GetFrame(), PRect(40, 8, 70, 20));

    // Without a plugged resolver the theme's answer stands.
    UIThemeMarkupServices theme;
    EXPECT_EQ(ResolveThemeColor(0xF30000), theme.GetColor(0xF30000));
    EXPECT_EQ(services->GetIconBitmap(0x7761726E, 0xFF000000, 16, 0),
              theme.GetIconBitmap(0x7761726E, 0xFF000000, 16, 0));
    UIToolkitMarkupServices::Get().SetColorResolver([](uint32_t token)
                                                    { return token == 0xF30000 ? 0xFF123456 : token; });
    EXPECT_EQ(ResolveThemeColor(0xF30000), 0xFF123456u);
    // The resolver sits on the one shared service object, so leaving it plugged would change the
    // colours that later tests resolve.
    UIToolkitMarkupServices::Get().SetColorResolver(nullptr);
    EXPECT_EQ(ResolveThemeColor(0xF30000), theme.GetColor(0xF30000));
}

TEST(UIToolkitMarkupServices, ElementsInsideTextAreMovedIntoPlace)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIToolkitMarkupServices::Install();
    UIElement inlined(PRect(0, 0, 20, 10), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    // Held in a local that lasts past the draw, so the element is registered both when its tag is
    // made and when the text is drawn.
    LiveObjectRegistration live(LiveObjectKind::Element, &inlined);
    PString text("[b]Press[/b] ");
    text.Append(MarkupElementTag(&inlined, false).String());
    text.Append(" now");
    PFormattedText block(text, nullptr, 0xFF000000);
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, 300, 40));
    PPoint origin(100, 5);
    block.Draw(&surface, &origin);
    // The element was placed after "Press " on the text's line, right of the origin.
    EXPECT_GT(inlined.GetFrame().left, 100);
    EXPECT_EQ(inlined.GetFrame().Width(), 20);
}

} // namespace
