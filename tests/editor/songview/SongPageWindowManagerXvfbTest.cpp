// The Composition page in a real X window under a window manager (openbox on Xvfb): made narrow, the page's
// rows break into more lines, and the smallest height the window manager reads from the window's
// WM_NORMAL_HINTS grows with them, the window as the X server has it no shorter; made wide again, it shrinks
// back.
#include "SongViewFixture.h"

#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/inspectors/UIStructureInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/Context.h"
#include "tests/support/SongPageXvfb.h"
#include "tests/support/WindowManagerFixture.h"

#include <cstdio>
#include <string>

namespace
{
using namespace xvfb;
using namespace song_page_xvfb;

// SongViewTest is the base, so the X server with its window manager is a member that SetUp and
// TearDown drive by hand. It starts before the editor and its contexts are made and stops after
// they are gone.
class SongPageWindowManager : public SongViewTest
{
public:
    void SetUp() override
    {
        server.SetUp();
        // A skip or a fatal failure inside the server's SetUp returns from that call alone.
        // Without this check the editor would be built with no display to show it.
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xprop") || !OnPath("xwininfo") || !OnPath("xdotool"))
            GTEST_SKIP() << "xprop, xwininfo or xdotool is not installed";
        SongViewTest::SetUp();
        root = ContextRef::Adopt(new Context(nullptr, "app"));
        editor.SetSong(&song);
        new UITransportInspector(editor.GetBusContext(), &editor);
        new UIMetronomeInspector(editor.GetBusContext(), &editor);
        new UIStructureInspector(editor.GetBusContext(), &editor);
    }
    void TearDown() override
    {
        // googletest keeps the skip per running test, so this also covers the skip for a tool that
        // is not installed. Both skips come before SongViewTest::SetUp, which leaves no view to
        // take down.
        if (!server.IsSkipped())
        {
            root = ContextRef();
            SongViewTest::TearDown();
            editor.SetSong(nullptr);
        }
        server.TearDown();
    }

    // The smallest height the window gives the window manager; -1 when it gives none.
    static int MinimumHeight(const std::string& id)
    {
        const std::string hints = Capture({"xprop", "-id", id, "WM_NORMAL_HINTS"});
        const size_t at = hints.find("minimum size:");
        int width = -1, height = -1;
        // The search result is checked before it is used as an offset. Both numbers must be read:
        // "minimum size: 400 by 300" gives 300, and a line cut off after the width gives -1.
        if (at == std::string::npos ||
            std::sscanf(hints.c_str() + at, "minimum size: %d by %d", &width, &height) != 2)
            return -1;
        return height;
    }
    static int Height(const std::string& id)
    {
        // The height here is the X server's own, not the hint, so the two can be compared.
        const std::string info = Capture({"xwininfo", "-id", id});
        const size_t at = info.find("Height:");
        int height = -1;
        if (at != std::string::npos) std::sscanf(info.c_str() + at, "Height: %d", &height);
        return height;
    }
    // The window's frames run until the test holds.
    template <typename Done> bool FramesUntil(SdlPlatform& platform, UIKitWindow* window, Done done)
    {
        // A frame runs before each check, so the condition sees what that frame has laid out.
        return PumpUntil(platform,
                         [&]
                         {
                             window->RunFrame();
                             return done();
                         });
    }

    // Test's SetUp and TearDown are protected and TestBody is pure virtual. The using lines open
    // the first two to the outer fixture, and the empty body lets a member of this type exist.
    struct Server : window_manager::WindowManagerFixture
    {
        void TestBody() override {}
        using WindowManagerFixture::SetUp;
        using WindowManagerFixture::TearDown;
    } server;
    // As a member it is there before SetUp makes the inspectors and outlasts TearDown.
    ThemeScope theme{"Dark V5"};
    ContextRef root;
};

TEST_F(SongPageWindowManager, ANarrowWindowsSmallestHeightGrowsWithTheHeadersLines)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIKitWindow* window = OpenPageWindow(&platform, context->CreatePanel(), "Velquor Narrow Page", 1200, 700);
    const std::string id = VisibleWindowId(platform, "Velquor Narrow Page");
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    // A visible window may have no hints yet; MinimumHeight then gives -1, which keeps this
    // waiting.
    ASSERT_TRUE(FramesUntil(platform, window, [&] { return MinimumHeight(id) > 0; }))
        << "the window gives the window manager no smallest size";
    const int wide = MinimumHeight(id);

    Capture({"xdotool", "windowsize", "--sync", id, "400", "300"});
    EXPECT_TRUE(FramesUntil(platform, window, [&] { return MinimumHeight(id) > wide; }))
        << "the smallest height stayed " << wide << " as the header broke into more lines";
    const int narrow = MinimumHeight(id);
    // The hint and the window's real size can change at different moments, so the size gets a wait
    // of its own.
    EXPECT_TRUE(FramesUntil(platform, window, [&] { return Height(id) >= narrow; }))
        << "the window is " << Height(id) << " high, below its smallest height " << narrow;
    // The frame and the smallest height are read under the window's lock, so that both belong to
    // one layout.
    window->LockWindow();
    const UIElement* lanes = window->GetRootElement()->FindChild("mainscrollg");
    // The header pushes the lanes down, so their top counts too: lanes that start at 180 and need
    // 100 ask for a window of 280.
    const float needed = lanes->GetFrame().top + lanes->MinHeight();
    window->UnlockWindow();
    EXPECT_GE(float(narrow), needed) << "the smallest height leaves the lanes no room";

    Capture({"xdotool", "windowsize", "--sync", id, "1200", "700"});
    // Equality is asked for, as a height that shrank only part of the way would still hold a line
    // of the narrow header.
    EXPECT_TRUE(FramesUntil(platform, window, [&] { return MinimumHeight(id) == wide; }))
        << "the wide window's smallest height is " << MinimumHeight(id) << ", not " << wide;
    window->Quit();
}

} // namespace
