// A chord controller in a real X window (Xvfb): xdotool's click on the kind opens the kind selector, a click
// on "Minor" in it changes the chord, and the wheel over the root steps it. The window's picture with the
// selector open is kept among the test artifacts.
#include "ChordWidgetFixture.h"

#include "editor/chords/UIChordController2.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace chord_controller_xvfb_test
{

namespace
{
using namespace xvfb;

// Drives a chord controller with real X input: xdotool moves and clicks the pointer, and the test
// pumps the platform's events until the controller shows the effect. The fixture starts the X
// server before the chord fixture and stops it after it, and skips when a tool is not installed.
// The single test is one chain, in which each step starts from the state the previous one left: D,
// then D minor through the kind selector, then a semitone up by the wheel.
class ChordControllerXvfb : public ChordWidgetTest
{
public:
    void SetUp() override
    {
        server.SetUp();
        // A skip or fatal failure inside the server's SetUp only returns from that call, so it has
        // to be asked for here before going on.
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
        ChordWidgetTest::SetUp();
        PFontManager::Get()->LoadEmbeddedFonts();
    }
    void TearDown() override
    {
        // On a skip the chord fixture was not set up, so its TearDown is left out.
        if (!server.IsSkipped()) ChordWidgetTest::TearDown();
        server.TearDown();
    }

    // A fixture used as a plain member. The empty TestBody makes it a complete class, since
    // GoogleTest declares that method pure virtual, and the using lines make SetUp and TearDown
    // callable from the outer fixture.
    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
};

std::string Centre(float a, float b)
{
    // Gives whole pixels as text for xdotool's command line; the cast drops the fraction, so 20
    // and 45 give "32".
    return std::to_string(static_cast<int>((a + b) / 2));
}

TEST_F(ChordControllerXvfb, ClicksAndTheWheelDriveTheControllerAndItsKindSelector)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* root = new UIElement(VERTICAL, "root", 0, 0);
    root->SetMargins(20, 20, 20, 20);
    auto* controller = new UIChordController2(CHORDCTRL_OCTAVE | CHORDCTRL_BASS | CHORDCTRL_SCALE_CHECK);
    controller->SetScale(Scale("Major", 0, nullptr), false);
    const BasicChord start = ChordNamed("D");
    controller->SetChord(&start, false);
    int changes = 0;
    controller->onChange = [&](UIChordController2*) { ++changes; };
    root->AddChild(controller);
    auto* window = new UIKitWindow(&platform, PRect(10, 10, 650, 410), "Velquor Chord Controller",
                                   "Velquor Chord Controller");
    window->SetRootElement(root, nullptr, true, false);
    window->LockWindow();
    // The same 640 by 400 as the window's rectangle, so label rectangles serve directly as the
    // window coordinates given to xdotool.
    root->SetFrame(PRect(0, 0, 640, 400));
    root->RecalculateLayout(640, 400);
    window->UnlockWindow();
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();

    std::string id;
    ASSERT_TRUE(PumpUntil(
        platform,
        [&]
        {
            id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Chord Controller$"});
            return !id.empty();
        }))
        << "the window never became visible";
    // The search may print several ids, one to a line; the first is kept without its line break.
    // With no line break, find gives npos and the text stays whole.
    id = id.substr(0, id.find('\n'));

    // The kind label opens the kind selector below it.
    const PRect kind = controller->LabelRect(UIChordController2::kKindLabel);
    // With --sync xdotool waits until the pointer has moved, so the separate click that follows
    // lands on the label.
    Capture({"xdotool", "mousemove", "--sync", "--window", id, Centre(kind.left, kind.right),
             Centre(kind.top, kind.bottom)});
    Capture({"xdotool", "click", "1"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return controller->OpenedLayer() != 0; })) << "no selector opened";
    UIElement* selector = window->GetLayerElement(controller->OpenedLayer(), nullptr, nullptr);
    ASSERT_NE(selector, nullptr);
    // The selector is drawn and the events are pumped before the picture is taken, so that it
    // shows the open selector.
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(50);
    std::optional<XwdImage> photo = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(photo.has_value()) << "xwd gave no image of the window";
    EXPECT_EQ(photo->width, 640);
    std::filesystem::create_directories(VQ_TEST_ARTIFACTS_DIR);
    {
        // Keeps the bytes as xwd wrote them, hence the binary mode; the block closes the file
        // before the test goes on.
        std::ofstream kept(std::filesystem::path(VQ_TEST_ARTIFACTS_DIR) /
                               "chord-controller-kind-selector.xwd",
                           std::ios::binary);
        const std::string bytes = Capture({"xwd", "-silent", "-id", id});
        kept.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // "Minor" in the selector makes D minor and closes the selector.
    UIElement* minor = selector->FindIf(
        [](UIElement* element)
        {
            auto* button = dynamic_cast<UIButton*>(element);
            return button != nullptr && button->Label() == "Minor";
        });
    ASSERT_NE(minor, nullptr);
    const PRect frame = minor->GetFrame();
    Capture({"xdotool", "mousemove", "--sync", "--window", id, Centre(frame.left, frame.right),
             Centre(frame.top, frame.bottom)});
    Capture({"xdotool", "click", "1"});
    EXPECT_TRUE(PumpUntil(platform, [&] { return controller->chord.name == "Minor"; }))
        << "the kind did not change";
    // D has root 2, and the new kind must leave it there. The whole choice counts as one change.
    EXPECT_EQ(controller->chord.root, 2);
    EXPECT_EQ(changes, 1);

    // The wheel up over the root steps it a semitone.
    PumpUntil(platform, [&] { return window->CountLayers() == 0; });
    // Measured only now, after the chord has changed and the wait for the selector to close.
    const PRect rootLabel = controller->LabelRect(UIChordController2::kRootLabel);
    Capture({"xdotool", "mousemove", "--sync", "--window", id, Centre(rootLabel.left, rootLabel.right),
             Centre(rootLabel.top, rootLabel.bottom)});
    // X reports the wheel turned up as button 4, so this click takes the root from 2 to 3.
    Capture({"xdotool", "click", "4"});
    EXPECT_TRUE(PumpUntil(platform, [&] { return controller->chord.root == 3; })) << "the wheel did not step";
    window->Quit();
}

} // namespace
} // namespace chord_controller_xvfb_test
