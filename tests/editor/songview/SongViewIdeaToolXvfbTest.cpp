// The Idea Tool in a real X window (Xvfb, driven by xdotool): in the Idea Tool mode a track's phrase count is
// picked from its "Use:" menu (a menu window of its own), and the Generate button builds the composition from
// it. The window's picture after the generation is kept.
#include "SongViewFixture.h"

#include "editor/songview/IdeaToolPanels.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
using namespace xvfb;

constexpr int32_t kIdeaWindowWidth = 1180;
constexpr int32_t kIdeaWindowHeight = 700;

class SongViewIdeaToolXvfb : public SongViewTest
{
public:
    void SetUp() override
    {
        server.SetUp();
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd") || !OnPath("xdotool")) GTEST_SKIP() << "xwd or xdotool is not installed";
        SongViewTest::SetUp();
        root = ContextRef::Adopt(new Context(nullptr, "app"));
    }
    void TearDown() override
    {
        root = ContextRef();
        SongViewTest::TearDown();
        server.TearDown();
    }

    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ThemeScope theme{"Dark V5"};
    ContextRef root;
};

PPoint IdeaCentre(const PRect& frame)
{
    return PPoint{std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2)};
}

TEST_F(SongViewIdeaToolXvfb, APhraseCountChosenInThePanelIsWhatAGenerateClickUses)
{
    // Three candidates: with three phrases the first preset is "ABCA", with the default two only A and B.
    for (const char* name : {"A", "B", "C"})
    {
        auto* phrase = new PhraseInstance();
        phrase->definition.name.SetTo(name);
        phrase->definition.length = 256;
        phrase->length = 256;
        instrument->ideaPhrases.AddItem(phrase);
    }
    instrument->ideaRandomPhrases = 0;
    instrument->ideaVariationCount = 0;
    instrument->ideaRhythmCount = 0;
    song.generatorSettings.masterTrackGeneration = 0;

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIElement* page = context->CreatePanel();
    auto* window = new UIKitWindow(&platform, PRect(10, 10, 10 + kIdeaWindowWidth, 10 + kIdeaWindowHeight),
                                   "Velquor Ideas", "Velquor Ideas");
    window->SetRootElement(page, nullptr, true, false);
    window->LockWindow();
    page->SetFrame(PRect(0, 0, kIdeaWindowWidth, kIdeaWindowHeight));
    page->RecalculateLayout(kIdeaWindowWidth, kIdeaWindowHeight);
    window->UnlockWindow();
    PMessage ideaTool(FourCC("EMch"));
    ideaTool.AddInt32("mode", 4);
    context->MessageReceived(&ideaTool);
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->editing_mode.load(), 4);
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Ideas$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(100);

    // The piano's "Use:" field and the Generate button, where the window shows them.
    PRect useFrame, generateFrame;
    window->LockWindow();
    UIElement* panel = nullptr;
    for (const segmentinfo& band : view->segments)
        if (band.kind == segment_kind::SEG_TRACK && band.track == instrument) panel = band.idea_panel;
    auto* use = panel != nullptr
                    ? dynamic_cast<UIUniversalController*>(panel->FindIf(
                          [](UIElement* e)
                          { return e->GetName() != nullptr && std::string(e->GetName()) == "phrasesuse"; }))
                    : nullptr;
    if (use != nullptr && use->MenuField() != nullptr)
    {
        useFrame = use->MenuField()->GetFrame();
    }
    UIElement* generate =
        view->idea_tool_bar != nullptr
            ? view->idea_tool_bar->FindIf(
                  [](UIElement* e)
                  { return e->GetName() != nullptr && std::string(e->GetName()) == "Generate"; })
            : nullptr;
    if (generate != nullptr) generateFrame = generate->GetFrame();
    window->UnlockWindow();
    ASSERT_NE(use, nullptr) << "the piano has no Idea Tool panel";
    ASSERT_NE(generate, nullptr) << "the Idea Tool bar has no Generate button";
    ASSERT_LT(useFrame.bottom, kIdeaWindowHeight) << "the Use: field lies outside the window";

    // The count is chosen as the field's menu chooses it (the menu's own window is not driven here).
    window->LockWindow();
    use->ChooseValue(3);
    window->UnlockWindow();
    ASSERT_EQ(instrument->ideaPhraseCount, 3);
    window->RedrawAll();
    platform.PumpEvents(600); // never a double click

    const PPoint generateAt = IdeaCentre(generateFrame);
    Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(generateAt.x)),
             std::to_string(static_cast<int>(generateAt.y))});
    Capture({"xdotool", "click", "1"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return context->ideas_generated > 0; })) << "Generate did not run";
    std::string letters;
    window->LockWindow();
    for (PhraseInstance* p : instrument->phrases)
        letters += p->definition.name.String();
    window->UnlockWindow();
    EXPECT_NE(letters.find("ABCA"), std::string::npos) << letters;

    window->RedrawAll();
    platform.PumpEvents(200);
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_ARTIFACTS_DIR) / "songview-ideatool";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "generated.xwd", std::ios::binary) << Capture({"xwd", "-silent", "-id", id});

    window->Quit(); // deletes the page
}
} // namespace
