// The phrase inspector's generator tabs in a real X window (Xvfb, driven by xdotool): a strum pattern phrase
// on its Generator tab, three grid cells clicked, the strum "Options" pop-up opened and its "Hard" pressed,
// then the Rhythm tab's "Apply rhythm processing..." panel opened. A headless twin makes the same edits with
// the same seeds: both hold the same pattern after every step, and the real window's picture of the tab
// equals what the twin draws. The pictures of every step are kept beside the build's working folder.
#include "editor/inspectors/phrase/StrumPatternEdits.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PEvent.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PngFile.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/support/SongPageXvfb.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace
{
using namespace xvfb;
using namespace song_page_xvfb;

constexpr int32_t kGenXvfbWidth = 560;
constexpr int32_t kGenXvfbHeight = 720;
constexpr int kGeneratorTab = 4;
constexpr int kRhythmTab = 3;

Song* GenXvfbSong()
{
    auto* song = new Song;
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < 4; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    song->AddInstrumentTrack(nullptr, 0);
    return song;
}

void FixGenXvfbSeeds(PhraseController& controller, uint64_t seed)
{
    for (PhraseParameter& parameter : controller.parameters)
        parameter.random_state = RandomState{seed * 2654435761u + 1, seed * 40503u + 7};
}

PPoint GenXvfbCentre(const UIElement* element)
{
    const PRect frame = element->GetFrame();
    return PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
}

UIButton* GenXvfbButton(UIElement* root, const std::function<bool(UIButton*)>& wanted)
{
    return dynamic_cast<UIButton*>(root != nullptr ? root->FindIf(
                                                         [&](UIElement* e)
                                                         {
                                                             auto* button = dynamic_cast<UIButton*>(e);
                                                             return button != nullptr && wanted(button);
                                                         })
                                                   : nullptr);
}

// A strum pattern phrase of the composition open on the inspector's Generator tab, in a running window of the
// platform, its pattern drawn from fixed seeds.
struct GenXvfbTwin
{
    GenXvfbTwin(Platform* platform, const char* title)
    {
        window =
            new UIKitWindow(platform, PRect(10, 10, 10 + kGenXvfbWidth, 10 + kGenXvfbHeight), title, title);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->AttachWindowAndHub(window, &hub);
        editor->ReplaceSong(GenXvfbSong(), false, nullptr);
        inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
        tabbed = inspector->CreateTabbedPhraseView();
        const BuiltInGenerator* strum = nullptr;
        for (const BuiltInGenerator& generator : BuiltInGenerators())
            if (std::strcmp(generator.name, "Strum Pattern Generator") == 0) strum = &generator;
        if (strum == nullptr) return;
        std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*strum);
        auto placed = std::make_unique<PhraseInstance>();
        placed->length = 2048;
        placed->selected = 1;
        placed->definition.CopyFrom(*def, true);
        placed->definition.flags |= PhraseDef::kGenerated;
        placed->definition.length = 2048;
        placed->definition.note_generator->ClearParamCurve(0);
        FixGenXvfbSeeds(*placed->definition.note_generator, 11);
        if (placed->definition.rhythm_generator) FixGenXvfbSeeds(*placed->definition.rhythm_generator, 23);
        target = editor->GetSong()->GetTrack(0)->AddNewPhrase(std::move(placed), 1024);
        PMessage open(FourCC("open"));
        open.AddPointer("phrase", target);
        inspector->MessageReceived(&open);
        // The copy's rhythm and pattern made anew from fixed seeds, and its pages built for them.
        PhraseDef& edited = inspector->EditedPhrase()->definition;
        FixGenXvfbSeeds(*edited.note_generator, 11);
        if (edited.rhythm_generator) FixGenXvfbSeeds(*edited.rhythm_generator, 23);
        edited.note_generator->ClearParamCurve(0);
        PMessage regenerate(FourCC("regn"));
        regenerate.AddInt32("panel", 2);
        inspector->MessageReceived(&regenerate);
        inspector->PropertiesTabs()->SelectTab(kGeneratorTab, true);
        // A size of its own, which the panel's rebuilds leave alone.
        window->SetInitialSize(static_cast<float>(width), static_cast<float>(height));
        ShowPageInWindow(window, tabbed, width, height);
        window->Run();
    }
    ~GenXvfbTwin()
    {
        // The inspector and its pages go before the editor, the editor before its window.
        window->LockWindow();
        window->SetRootElement(nullptr, nullptr, false, false);
        delete inspector;
        delete tabbed;
        window->UnlockWindow();
        hub.RemoveAllRenderers();
        editor.reset();
        window->Quit();
    }
    PhraseController* Generator() const
    {
        PhraseInstance* edited = inspector->EditedPhrase();
        return edited != nullptr ? edited->definition.note_generator.get() : nullptr;
    }
    std::vector<uint32_t> Pattern()
    {
        std::vector<uint32_t> words;
        window->LockWindow();
        if (PhraseController* generator = Generator())
            for (int32_t step = 0; step < strum_edit::CountSteps(*generator); ++step)
                words.push_back(strum_edit::StepWord(*generator, step));
        window->UnlockWindow();
        return words;
    }
    // The cell of a step's column and a row from the top (row 0: the highest string).
    UIButton* Cell(int32_t step, int row) const
    {
        UIElement* grid = inspector->GeneratorPanelHost() != nullptr
                              ? inspector->GeneratorPanelHost()->FindChild("strum_grid")
                              : nullptr;
        UIElement* column = grid != nullptr ? grid->ChildAt(step + 1) : nullptr;
        return dynamic_cast<UIButton*>(column != nullptr ? column->ChildAt(row) : nullptr);
    }
    UIElement* TopLayer() const
    {
        const int count = window->CountLayers();
        return count > 0 ? window->LayerAt(count - 1)->element : nullptr;
    }

    RTSongRendererHandler hub;
    UIKitWindow* window = nullptr;
    std::unique_ptr<TESKEditor> editor;
    UIPhraseInspector* inspector = nullptr;
    UIElement* tabbed = nullptr;
    PhraseInstance* target = nullptr;
    int32_t width = kGenXvfbWidth;
    int32_t height = kGenXvfbHeight;
};

// The generators, the variation every track derives its velocities from, the fonts and the theme the
// inspector's pages are built with.
class GeneratorPagesRebuild : public ::testing::Test
{
public:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        registeredExpression = controller_templates::Find(TemplateKind::Variation, "Expression").empty();
        if (registeredExpression)
            controller_templates::Register(TemplateKind::Variation, "Expression",
                                           [] { return BuildVariation(std::string_view("Expression")); });
        RegisterBuiltInGenerators(nullptr);
    }
    void TearDown() override
    {
        if (registeredExpression) controller_templates::Unregister(TemplateKind::Variation, "Expression");
    }
    ThemeScope theme{"Dark V5"};
    bool registeredExpression = false;
};

class GeneratorPanelsXvfb : public GeneratorPagesRebuild
{
public:
    void SetUp() override
    {
        server.screen = "1280x800x24";
        server.SetUp();
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd") || !OnPath("xdotool")) GTEST_SKIP() << "xwd or xdotool is not installed";
        GeneratorPagesRebuild::SetUp();
    }
    void TearDown() override
    {
        GeneratorPagesRebuild::TearDown();
        server.TearDown();
    }

    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
};

// Waits until what the window had been posted before this call has run.
void SettleHeadless(HeadlessPlatform& platform, UIKitWindow* window)
{
    for (int round = 0; round < 2; ++round)
    {
        PEvent done;
        window->PostLambda(
            [&done](PMessage*, void*)
            {
                done.Signal();
                return true;
            });
        while (!done.WaitFor(5'000))
            platform.RunMainThreadJobs();
    }
}

bool SettleReal(SdlPlatform& platform, UIKitWindow* window)
{
    for (int round = 0; round < 2; ++round)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        window->PostLambda(
            [done](PMessage*, void*)
            {
                done->store(true);
                return true;
            });
        if (!PumpUntil(platform, [&] { return done->load(); })) return false;
    }
    return true;
}

// The Generator page is built again on the window's looper after each edit of a generator's panel, while
// the window's own thread lays the window out and draws it. A pass that met the page half built kept the
// limits of what it found and sized the window and the panel for them: the preview squeezed to its least
// height, the window shrunk. Here the test's thread stands for the window's: while a run of rebuilds goes on
// it takes the window's lock again and again and lays the window out, and never finds the page without its
// preview and its commands.
TEST_F(GeneratorPagesRebuild, ALayoutPassNeverMeetsAHalfBuiltPage)
{
    HeadlessPlatform headless;
    headless.SetMaximumWindowSize(PPoint(1280, 800));
    Platform* previous = Platform::Current();
    Platform::SetCurrent(&headless);
    {
        GenXvfbTwin twin(&headless, "Velquor Generator Rebuilds");
        ASSERT_NE(twin.target, nullptr) << "no Strum Pattern Generator";
        constexpr int kRebuilds = 150;
        for (int i = 0; i < kRebuilds; ++i)
        {
            // As a strum cell's click asks for it.
            PMessage rebuild(FourCC("regn"));
            rebuild.AddInt32("panel", 2);
            rebuild.target = twin.inspector;
            twin.window->PostToLooper(rebuild);
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        twin.window->PostLambda(
            [done](PMessage*, void*)
            {
                done->store(true);
                return true;
            });
        int passes = 0;
        int halfBuilt = 0;
        while (!done->load())
        {
            twin.window->LockWindow();
            UIElement* page = twin.inspector->GeneratorPage();
            if (page->FindChild("generator_timeline") == nullptr ||
                page->FindChild("generator_commands") == nullptr)
                ++halfBuilt;
            twin.window->RunFrame();
            twin.window->UnlockWindow();
            ++passes;
            headless.RunMainThreadJobs();
            std::this_thread::yield();
        }
        EXPECT_EQ(halfBuilt, 0) << "in " << passes << " layout passes";
        EXPECT_GT(passes, 0);
    }
    Platform::SetCurrent(previous);
}

TEST_F(GeneratorPanelsXvfb, StrumGridOptionsAndRhythmProcessingShowWhatTheTwinDraws)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    Platform* previous = Platform::Current();
    Platform::SetCurrent(&platform);
    HeadlessPlatform headless;
    // As SDL reports the virtual screen without a window manager: the Generator page sizes its preview for
    // the screen's height.
    headless.SetMaximumWindowSize(PPoint(1280, 800));
    GenXvfbTwin shown(&platform, "Velquor Generator");
    GenXvfbTwin twin(&headless, "Velquor Generator Offscreen");
    ASSERT_NE(shown.target, nullptr) << "no Strum Pattern Generator";
    const std::string id = VisibleWindowId(platform, "Velquor Generator");
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    ASSERT_EQ(shown.Pattern(), twin.Pattern()) << "the twins start from different patterns";
    ASSERT_EQ(shown.width, twin.width);
    ASSERT_EQ(shown.height, twin.height);
    ASSERT_GT(shown.Pattern().size(), 3u);

    // The pointer off the window, both settled, then the real window photographed and the twin drawn afresh.
    // Both pictures kept; the real one must equal the twin's.
    const auto same = [&](const char* step)
    {
        Capture({"xdotool", "mousemove", "--sync", std::to_string(shown.width + 100),
                 std::to_string(shown.height + 100)});
        EXPECT_TRUE(SettleReal(platform, shown.window));
        SettleHeadless(headless, twin.window);
        // A layer that fades in is photographed once it has.
        EXPECT_TRUE(PumpUntil(platform,
                              [&]
                              {
                                  shown.window->LockWindow();
                                  bool still = false;
                                  for (int i = 0; i < shown.window->CountLayers(); ++i)
                                      still = still || shown.window->LayerAt(i)->animating ||
                                              shown.window->LayerAt(i)->opacity < 1;
                                  shown.window->UnlockWindow();
                                  return !still;
                              }))
            << step << ": a layer is still fading";
        shown.window->RedrawAll();
        platform.PumpEvents(200);
        const std::string shot = Capture({"xwd", "-silent", "-id", id});
        std::optional<XwdImage> photo = ReadXwd(shot);
        ASSERT_TRUE(photo.has_value()) << step << ": xwd gave no image of the window";

        twin.window->LockWindow();
        // A page the twin rebuilt since its last frame is laid out first, as the real window's frames did.
        twin.window->RunFrame();
        PDrawSurface* drawn = headless.GetWindowSurface(twin.window->GetNativeWindow());
        if (drawn != nullptr) drawn->FillRect(drawn->Bounds(), pixel_mode::Copy, 0);
        twin.window->RedrawAll();
        twin.window->RunFrame();
        twin.window->UnlockWindow();
        ASSERT_NE(drawn, nullptr);
        // The window takes the size its content asks for (the twin's surface may be larger).
        ASSERT_LE(photo->width, static_cast<int32_t>(drawn->Bounds().Width())) << step;
        ASSERT_LE(photo->height, static_cast<int32_t>(drawn->Bounds().Height())) << step;
        // Both pictures stay beside the build's working folder for a look.
        std::vector<uint32_t> twinPixels(size_t(photo->width) * size_t(photo->height));
        for (int32_t y = 0; y < photo->height; ++y)
            for (int32_t x = 0; x < photo->width; ++x)
                twinPixels[size_t(y) * size_t(photo->width) + size_t(x)] = drawn->PixelAt(x, y) | 0xFF000000u;
        const auto keep = [&](const std::vector<uint32_t>& pixels, const std::string& name)
        {
            const std::vector<uint8_t> png = EncodePng(pixels.data(), photo->width, photo->height);
            std::ofstream("generator_panels_" + std::string(step) + name + ".png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        };
        keep(photo->pixels, "-real");
        keep(twinPixels, "-drawn");
        int differing = 0;
        std::string first;
        int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
        for (int32_t y = 0; y < photo->height; ++y)
            for (int32_t x = 0; x < photo->width; ++x)
            {
                const uint32_t want = drawn->PixelAt(x, y) | 0xFF000000u;
                const uint32_t got =
                    photo->pixels[size_t(y) * size_t(photo->width) + size_t(x)] | 0xFF000000u;
                if (want != got)
                {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
                if (want != got && differing++ == 0) first = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_EQ(differing, 0) << step << ": the real window differs from the twin, first at " << first
                                << ", within " << minX << "," << minY << " - " << maxX << "," << maxY;
    };
    // A press in the real window at the element's centre, and the same element pressed in the twin.
    const auto press = [&](const std::function<UIElement*(GenXvfbTwin&)>& find, const char* what)
    {
        shown.window->LockWindow();
        UIElement* real = find(shown);
        const PPoint at = real != nullptr ? GenXvfbCentre(real) : PPoint(-1, -1);
        shown.window->UnlockWindow();
        ASSERT_GE(at.x, 0) << "no " << what << " in the real window";
        ClickInWindow(id, at);
        EXPECT_TRUE(SettleReal(platform, shown.window));
        platform.PumpEvents(600); // never a double click
        twin.window->LockWindow();
        const bool found = dynamic_cast<UIButton*>(find(twin)) != nullptr;
        twin.window->UnlockWindow();
        ASSERT_TRUE(found) << "no " << what << " in the twin";
        // The twin's pages laid out as the real window's frame left them before the press.
        twin.window->LockWindow();
        twin.window->RedrawAll();
        twin.window->RunFrame();
        if (auto* button = dynamic_cast<UIButton*>(find(twin))) button->Invoke(1);
        twin.window->UnlockWindow();
        SettleHeadless(headless, twin.window);
    };

    same("01-generator-tab");

    // Each click changes one cell of the real window's pattern, the very first one too, as the twin's press
    // changes the twin's.
    struct grid_click
    {
        int32_t step;
        int row;
    };
    for (const grid_click& click : {grid_click{0, 0}, grid_click{1, 5}, grid_click{2, 2}})
    {
        const std::vector<uint32_t> before = shown.Pattern();
        press([click](GenXvfbTwin& t) -> UIElement* { return t.Cell(click.step, click.row); }, "grid cell");
        const std::vector<uint32_t> after = shown.Pattern();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_NE(after[size_t(click.step)], before[size_t(click.step)])
            << "the click on step " << click.step << " left the real window's pattern as it was";
        EXPECT_EQ(after, twin.Pattern())
            << "the click on step " << click.step << " edited the twins differently";
    }
    same("02-grid-clicked");

    shown.window->LockWindow();
    const int32_t layers = shown.window->CountLayers();
    shown.window->UnlockWindow();
    press([](GenXvfbTwin& t) -> UIElement* { return t.inspector->StrumOptionsButton(); }, "Options button");
    ASSERT_TRUE(PumpUntil(platform, [&] { return shown.window->CountLayers() == layers + 1; }))
        << "the Options button opened no pop-up";
    ASSERT_TRUE(
        PumpUntil(platform, [&] { return shown.window->CountLayers() == twin.window->CountLayers(); }));
    same("03-strum-options");
    shown.window->LockWindow();
    UIElement* popUp = shown.TopLayer();
    const bool opened = popUp != nullptr && GenXvfbButton(popUp, [](UIButton* b)
                                                          { return b->Label().View() == "Hard"; }) != nullptr;
    shown.window->UnlockWindow();
    EXPECT_TRUE(opened) << "the real window's top layer is not the options pop-up";
    press([](GenXvfbTwin& t) -> UIElement*
          { return GenXvfbButton(t.TopLayer(), [](UIButton* b) { return b->Label().View() == "Hard"; }); },
          "\"Hard\" in the options");
    EXPECT_EQ(shown.Pattern(), twin.Pattern()) << "\"Hard\" made different patterns";
    for (uint32_t word : shown.Pattern())
        for (int s = 1; s <= strum_edit::kStrings; ++s)
        {
            const uint32_t state = strum_edit::Cell(word, s) & strum_edit::kStateMask;
            EXPECT_TRUE(state <= strum_edit::kMuted || state == strum_edit::kHard) << word;
        }

    // The pop-up closed, the Rhythm tab and its processing panel, beside the inspector's.
    for (GenXvfbTwin* each : {&shown, &twin})
    {
        each->window->LockWindow();
        while (each->window->CountLayers() > layers)
            each->window->CloseTopLayer();
        each->inspector->PropertiesTabs()->SelectTab(kRhythmTab, true);
        each->window->UnlockWindow();
    }
    // The window takes the height of the shorter page. The twin's resize is done on its looper, the real
    // window's comes back from the X server later; the processing panel is placed inside the window as it
    // is when the panel opens, so both windows are given their new size first.
    twin.window->LockWindow();
    twin.window->RunFrame();
    twin.window->UnlockWindow();
    SettleHeadless(headless, twin.window);
    const auto bounds = [](GenXvfbTwin& each)
    {
        each.window->LockWindow();
        const PRect frame = each.window->GetBounds();
        each.window->UnlockWindow();
        return frame;
    };
    EXPECT_TRUE(PumpUntil(platform, [&] { return bounds(shown) == bounds(twin); }))
        << "the real window is " << bounds(shown).Height() << " high, the twin " << bounds(twin).Height();
    press([](GenXvfbTwin& t) -> UIElement* { return t.tabbed->FindChild("rhythm_processing_button"); },
          "\"Apply rhythm processing...\"");
    EXPECT_TRUE(PumpUntil(platform,
                          [&]
                          {
                              shown.window->LockWindow();
                              const bool open = shown.inspector->RhythmProcessingOpen();
                              shown.window->UnlockWindow();
                              return open;
                          }))
        << "the processing panel did not open";
    same("05-rhythm-processing");
    Platform::SetCurrent(previous);
}
} // namespace
