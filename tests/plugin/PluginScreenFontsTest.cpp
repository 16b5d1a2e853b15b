// The plug-in's text sizes for the screen it shows on: the process's first plug-in object, made in this
// process on a real X screen, raises the font manager's sizes on a large screen before anything of it is
// drawn; a scaled interface, a later object and a process without a display leave them.
#include "tests/plugin/InProcessPlugin.h"
#include "tests/plugin/VST3TestHost.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "platform/kit/Platform.h"
#include "platform/vst/X11EmbedPlatform.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace plugin_screen_fonts_test
{
namespace
{
using namespace vst3_test_host;

// The fonts' sizes as a test found them, put back after it: the manager is the process's.
class FontSizesKept
{
public:
    FontSizesKept() : fBefore(PFontManager::Get()->Sizes())
    {
        PFontManager::Get()->SetUIScale(1);
        PFontManager::Get()->SetUserSizeOffset(0);
    }
    ~FontSizesKept() { PFontManager::Get()->RestoreSizes(fBefore); }
    FontSizesKept(const FontSizesKept&) = delete;
    FontSizesKept& operator=(const FontSizesKept&) = delete;

private:
    PFontManager::SizeState fBefore;
};

// A data folder of the test's own, so that the plug-in objects are the ordinary, working kind.
struct PluginData
{
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    PluginData() { std::filesystem::create_directories(scratch / "root/VelquorV6"); }
};

IPtr<IComponent> MakePlugin()
{
    return owned(in_process_plugin::Create());
}

int32_t SystemFontSize()
{
    PFont* font = PFontManager::Get()->GetSystemFont();
    if (font == nullptr) return 0;
    const auto size = static_cast<int32_t>(font->Size());
    font->Release();
    return size;
}

struct screen_case
{
    int32_t width;
    int32_t offset;
};

class PluginScreenFonts : public xvfb::XvfbFixture, public ::testing::WithParamInterface<screen_case>
{
public:
    PluginScreenFonts() { screen = std::to_string(GetParam().width) + "x900x24"; }
};

// Wider than 2400 pixels the text is 3 pixels larger, wider than 3500 pixels 6; the system font the
// plug-in's windows draw with has that size from then on.
TEST_P(PluginScreenFonts, TheFirstPluginSizesTheFontsForTheScreen)
{
    PluginData data;
    FontSizesKept kept;
    const IPtr<IComponent> plugin = MakePlugin();
    ASSERT_TRUE(plugin);
    PFontManager* fonts = PFontManager::Get();
    EXPECT_EQ(fonts->UserSizeOffset(), GetParam().offset);
    EXPECT_EQ(fonts->EffectiveSizeOffset(), GetParam().offset);
    EXPECT_EQ(SystemFontSize(), 12 + GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Widths, PluginScreenFonts,
                         ::testing::Values(screen_case{1920, 0}, screen_case{2400, 0}, screen_case{2401, 3},
                                           screen_case{3500, 3}, screen_case{3501, 6}, screen_case{3840, 6}),
                         [](const ::testing::TestParamInfo<screen_case>& info)
                         { return std::to_string(info.param.width) + "Pixels"; });

struct PluginLargeScreenFonts : xvfb::XvfbFixture
{
    PluginLargeScreenFonts() { screen = "3840x900x24"; }
};

// A scaled interface has its sizes from the scale; a second plug-in object, made while the first one's
// editor already shows at the size its user chose, leaves that size.
TEST_F(PluginLargeScreenFonts, AScaledInterfaceAndASecondPluginLeaveTheSizes)
{
    PluginData data;
    FontSizesKept kept;
    PFontManager* fonts = PFontManager::Get();

    fonts->SetUIScale(2);
    {
        const IPtr<IComponent> plugin = MakePlugin();
        ASSERT_TRUE(plugin);
        EXPECT_EQ(fonts->UserSizeOffset(), 0);
        EXPECT_EQ(fonts->BaseSize(), 24) << "twice the unraised base size";
    }
    fonts->SetUIScale(1);

    const IPtr<IComponent> first = MakePlugin();
    ASSERT_TRUE(first);
    ASSERT_EQ(fonts->UserSizeOffset(), 6);
    // What the first one's editor does with its "font_size_delta".
    fonts->SetUserSizeOffset(1);
    const IPtr<IComponent> second = MakePlugin();
    ASSERT_TRUE(second);
    EXPECT_EQ(fonts->UserSizeOffset(), 1);
    EXPECT_EQ(SystemFontSize(), 13);
}

// The sizes the first object raised for the large screen go with the last object: the process's next one,
// on any screen, starts from the sizes a fresh process has.
TEST_F(PluginLargeScreenFonts, TheLastPluginToEndPutsTheSizesBack)
{
    PluginData data;
    FontSizesKept kept;
    PFontManager* fonts = PFontManager::Get();
    {
        const IPtr<IComponent> first = MakePlugin();
        ASSERT_TRUE(first);
        const IPtr<IComponent> second = MakePlugin();
        ASSERT_TRUE(second);
        ASSERT_EQ(fonts->UserSizeOffset(), 6);
    }
    EXPECT_EQ(fonts->UserSizeOffset(), 0);
    EXPECT_EQ(SystemFontSize(), 12);
}

// Without a display the platform answers a size of its own for the screen, larger than any real one: no
// text is raised for it.
TEST(PluginScreenFontsWithoutDisplay, TheSizesStay)
{
    ScopedEnv display{"DISPLAY", std::nullopt};
    PluginData data;
    FontSizesKept kept;
    const IPtr<IComponent> plugin = MakePlugin();
    ASSERT_TRUE(plugin);
    auto* platform = dynamic_cast<X11EmbedPlatform*>(Platform::Current());
    ASSERT_NE(platform, nullptr) << "the plug-in's own platform";
    EXPECT_GT(platform->MaximumWindowSize().x, 3500);
    EXPECT_EQ(platform->ScreenSize().x, 0);
    EXPECT_EQ(PFontManager::Get()->UserSizeOffset(), 0);
    EXPECT_EQ(SystemFontSize(), 12);
}

} // namespace
} // namespace plugin_screen_fonts_test
