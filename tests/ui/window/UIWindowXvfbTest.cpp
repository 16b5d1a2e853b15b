// The window layer in a real X window (Xvfb): the in-place editor takes what the X tools type.
#include "tests/support/XvfbServer.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PFontManager.h"
#include "platform/kit/KitTextEditor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace xvfb;

TEST_F(XvfbFixture, InPlaceEditorTakesTypedTextInARealWindow)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window = new UIKitWindow(&platform, PRect(20, 30, 320, 230), "xvfb editing", "Velquor Editing");
    window->SetRootElement(new dual_platform::Fill(0xFF000000, 300, 200), nullptr, true, false);
    window->OpenWindow();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Editing$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));

    std::string result;
    bool accepted = false;
    int ends = 0;
    window->StartEditing(
        PRect(10, 10, 200, 34), "v", nullptr,
        [&](const PString& text, bool ok)
        {
            result = text.String();
            accepted = ok;
            ++ends;
        },
        nullptr, false, nullptr, false, 1);
    ASSERT_NE(window->KitEditor(), nullptr);
    // Without a window manager the keyboard follows the pointer.
    Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", "20"});
    Capture({"xdotool", "type", "--delay", "30", "alues"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return window->GetEditedText() == "values"; }))
        << "typed text never arrived: \"" << window->GetEditedText().String() << "\"";
    Capture({"xdotool", "key", "--delay", "30", "BackSpace", "Return"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return ends > 0; })) << "Return never ended the edit";
    EXPECT_EQ(result, "value");
    EXPECT_TRUE(accepted);
    platform.PumpEvents(10);
    EXPECT_EQ(window->KitEditor(), nullptr);
    window->Quit();
}

} // namespace
