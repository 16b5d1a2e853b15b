#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PEvent.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/support/CutLabels.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

namespace
{
// The process-wide chord settings are the palette's: each test starts from the defaults and leaves them so.
class PaletteContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pages are measured with the program's own faces, which it loads before it builds a window. The
        // picture tests' environment loads them too, but the thread checker's build of this program leaves
        // those tests out: without faces every label measures 1 px and the pages lay out as no user sees
        // them.
        PFontManager::Get()->LoadEmbeddedFonts();
        root = std::make_unique<Context>(nullptr, "paletteroot");
        ResetSettings();
    }
    void TearDown() override
    {
        root.reset();
        ResetSettings();
    }
    static void ResetSettings()
    {
        UIChordSettings& settings = *ChordPaletteSettings();
        settings.SetColorMode(2);
        settings.SetPreviewOptions(9);
        settings.SetAllowNameEntry(1);
        settings.SetSelectNextForMidiIn(0);
        settings.SetAddNewAtEnd(1);
        settings.SetMidiInEnabled(0);
    }
    std::unique_ptr<ChordPaletteContext> Make()
    {
        return std::make_unique<ChordPaletteContext>(root.get(), nullptr);
    }

    std::unique_ptr<Context> root;
};

TEST_F(PaletteContext, FreshStateHasTheDefaults)
{
    auto palette = Make();
    EXPECT_EQ(palette->ViewMode(), 0);
    EXPECT_EQ(palette->Target(), kTargetMasterTrack);
    EXPECT_EQ(palette->currentChord.root, 0);
    EXPECT_EQ(palette->currentChord.GetTriadKind(), kTriadMajor);
    EXPECT_STREQ(palette->currentScale.name.String(), "Major");
    EXPECT_EQ(palette->Settings().ColorMode(), 2);
    EXPECT_EQ(palette->Settings().PreviewOptions(), 9);
    EXPECT_EQ(palette->Settings().MidiInEnabled(), 0);
    for (int mode = 0; mode < 8; ++mode)
    {
        const PRect size = palette->StoredSize(mode);
        EXPECT_TRUE(size.right < size.left || size.bottom < size.top) << mode;
    }
    EXPECT_EQ(palette->lastWindowPosition, PPoint(100, 100));
    EXPECT_FLOAT_EQ(palette->lastChordDiversity, 0.5f);
    EXPECT_EQ(palette->lastAllowReturn, 1);
    EXPECT_EQ(palette->lastChordCount, 4);
    EXPECT_EQ(palette->lastBorrowedChordDegrees, 127);
    EXPECT_EQ(palette->listConstrainNoteMask, 1);
    EXPECT_EQ(palette->degreesShown, 3);
    EXPECT_EQ(palette->showAll, 2);
    EXPECT_EQ(palette->layoutMaxColumns, 10);
    EXPECT_EQ(palette->layoutMaxRowsPerBox, 4);
    EXPECT_EQ(palette->co5thColorScheme, 1);
    EXPECT_EQ(palette->co5thShowMajorMinorRings, 0);
    EXPECT_EQ(ChordPaletteContext::Current(), palette.get());
}

TEST_F(PaletteContext, EveryPersistedValueSurvivesARestart)
{
    {
        auto palette = Make();
        palette->StoreSize(3, PRect(10, 20, 410, 320));
        palette->lastWindowPosition = PPoint(240, 60);
        palette->viewMode = 6;
        palette->parallelsDisplayOption = 2;
        palette->lastRuleSet.SetTo("Default Minor Scale Rules");
        palette->lastChordDiversity = 0.25f;
        palette->lastAllowReturn = 0;
        palette->lastChordCount = 7;
        palette->lastBorrowedChordCount = 2;
        palette->lastBorrowedChordDegrees = 9;
        palette->doNotAskReset = 1;
        palette->loopProgression = 1;
        palette->listConstrain = 0;
        palette->listConstrainNotes = 1;
        palette->listConstrainNoteMask = 0x91;
        palette->degreesUniversalNotation = 0;
        palette->degreesShown = 5;
        palette->degreesConstrain = 0;
        palette->degreesConstrainNotes = 1;
        palette->degreesConstrainNoteMask = 0x44;
        palette->showAll = 1;
        palette->layoutMaxColumns = 6;
        palette->layoutMaxRowsPerBox = 3;
        palette->useSmallChordButtons = 1;
        palette->co5thShowFlats = 0;
        palette->co5thShowParallelMinor = 0;
        palette->co5thShowMajorMinorRings = 1;
        palette->co5thColorScheme = 3;
        palette->co5thSetScaleOption = 0;
        palette->aiGenre.SetTo("Synthwave");
        palette->aiMood.SetTo("calm");
        palette->aiComplexity.SetTo("rich");
        palette->aiExplainRules = 1;
        palette->Settings().SetColorMode(4);
        palette->Settings().SetMidiInEnabled(1);
        palette->Settings().SetPreviewOptions(0x8000 | 0x4 | 0x1);
    }
    ResetSettings();
    auto again = Make();
    const PRect size = again->StoredSize(3);
    EXPECT_EQ(size, PRect(10, 20, 410, 320));
    EXPECT_EQ(again->lastWindowPosition, PPoint(240, 60));
    EXPECT_EQ(again->ViewMode(), 6);
    EXPECT_EQ(again->parallelsDisplayOption, 2);
    EXPECT_STREQ(again->lastRuleSet.String(), "Default Minor Scale Rules");
    EXPECT_FLOAT_EQ(again->lastChordDiversity, 0.25f);
    EXPECT_EQ(again->lastAllowReturn, 0);
    EXPECT_EQ(again->lastChordCount, 7);
    EXPECT_EQ(again->lastBorrowedChordCount, 2);
    EXPECT_EQ(again->lastBorrowedChordDegrees, 9);
    EXPECT_EQ(again->doNotAskReset, 1);
    EXPECT_EQ(again->loopProgression, 1);
    EXPECT_EQ(again->listConstrain, 0);
    EXPECT_EQ(again->listConstrainNotes, 1);
    EXPECT_EQ(again->listConstrainNoteMask, 0x91);
    EXPECT_EQ(again->degreesUniversalNotation, 0);
    EXPECT_EQ(again->degreesShown, 5);
    EXPECT_EQ(again->degreesConstrain, 0);
    EXPECT_EQ(again->degreesConstrainNotes, 1);
    EXPECT_EQ(again->degreesConstrainNoteMask, 0x44);
    EXPECT_EQ(again->showAll, 1);
    EXPECT_EQ(again->layoutMaxColumns, 6);
    EXPECT_EQ(again->layoutMaxRowsPerBox, 3);
    EXPECT_EQ(again->useSmallChordButtons, 1);
    EXPECT_EQ(again->co5thShowFlats, 0);
    EXPECT_EQ(again->co5thShowParallelMinor, 0);
    EXPECT_EQ(again->co5thShowMajorMinorRings, 1);
    EXPECT_EQ(again->co5thColorScheme, 3);
    EXPECT_EQ(again->co5thSetScaleOption, 0);
    EXPECT_STREQ(again->aiGenre.String(), "Synthwave");
    EXPECT_STREQ(again->aiMood.String(), "calm");
    EXPECT_STREQ(again->aiComplexity.String(), "rich");
    EXPECT_EQ(again->aiExplainRules, 1);
    EXPECT_EQ(again->Settings().ColorMode(), 4);
    EXPECT_EQ(again->Settings().MidiInEnabled(), 1);
    EXPECT_EQ(again->Settings().PreviewOptions(), 0x8000 | 0x4 | 0x1);
    // The keys keep their historical spelling.
    PMessage state = again->StateCopy();
    EXPECT_NE(state.FindEntry("layout_max_coloumns", message_type::Int32), nullptr);
    EXPECT_NE(state.FindEntry("layout_max_raws_per_box", message_type::Int32), nullptr);
    EXPECT_NE(state.FindEntry("last_allow_return_to_prevc", message_type::Int32), nullptr);
}

TEST_F(PaletteContext, StoredPreviewFlagsThatPreviewNothingGetChordAndBass)
{
    {
        auto palette = Make();
        palette->Settings().SetPreviewOptions(0x8000 | 0x1);
    }
    ResetSettings();
    auto again = Make();
    EXPECT_EQ(again->Settings().PreviewOptions(), 0x8000 | 0x8 | 0x1);
}

TEST_F(PaletteContext, PreviewTargetReplacesWhatIsPreviewedAndRestoresItAtTheEnd)
{
    {
        auto palette = Make();
        struct kind_case
        {
            int32_t kind;
            int32_t what;
        };
        for (const kind_case& c : {kind_case{2, 0x10}, kind_case{5, 0x40}, kind_case{3, 0x20}})
        {
            palette->previewKind = c.kind;
            palette->SetChordTarget(kTargetPreview);
            EXPECT_EQ(palette->Target(), kTargetPreview);
            EXPECT_EQ(palette->Settings().PreviewOptions() & 0x7C, c.what) << c.kind;
            EXPECT_EQ(palette->Settings().PreviewOptions() & 0x3, 0x1) << "the instrument bits stay";
        }
    }
    EXPECT_EQ(ChordPaletteSettings()->PreviewOptions(), 9);
}

TEST(ChordPaletteRules, DefaultRuleSetFollowsTheScaleName)
{
    EXPECT_STREQ(DefaultRuleSetForScale("Major"), "Default Major Scale Rules");
    EXPECT_STREQ(DefaultRuleSetForScale("Minor"), "Default Minor Scale Rules");
    EXPECT_STREQ(DefaultRuleSetForScale("Harmonic Minor"), "Baroque Harmonic Minor Scale Rules");
    EXPECT_STREQ(DefaultRuleSetForScale("Dorian"), "Default Major Scale Rules");
}

// The window on the headless platform, without a looper of its own: the test is its thread.
class PaletteWindow : public PaletteContext
{
protected:
    void SetUp() override
    {
        PaletteContext::SetUp();
        palette = Make();
        palette->platform = &platform;
        palette->runLooper = false;
        ASSERT_TRUE(palette->EnsureWindow());
    }
    void TearDown() override
    {
        palette.reset();
        PaletteContext::TearDown();
    }
    HeadlessPlatform platform;
    std::unique_ptr<ChordPaletteContext> palette;
};

TEST_F(PaletteWindow, OpenRequestsSelectTheirTargetAndCloseOnlyHides)
{
    palette->ShowWindow();
    EXPECT_TRUE(palette->IsWindowVisible());

    ChordProgression chords(PString("C F G C"));
    palette->OpenForProgression(&chords, "Pop");
    EXPECT_EQ(palette->Target(), kTargetProgression);
    EXPECT_EQ(palette->Progression().Count(), 4);
    EXPECT_STREQ(palette->ProgressionGroup().String(), "Pop");

    // A slot that is in no song: the target is the master track, with no slot.
    SongFragment stranger;
    palette->OpenForFragment(true, &stranger);
    EXPECT_EQ(palette->Target(), kTargetMasterTrack);
    EXPECT_EQ(palette->targetFragment, nullptr);

    palette->OpenForPreview(5);
    EXPECT_EQ(palette->Target(), kTargetPreview);
    EXPECT_EQ(palette->previewKind, 5);

    palette->CloseWindow();
    EXPECT_FALSE(palette->IsWindowVisible());
    EXPECT_NE(palette->Window(), nullptr);
    palette->ShowWindow();
    EXPECT_TRUE(palette->IsWindowVisible());
}

// An opener that names a screen point (the song view's, below a chord cell) places the window there.
TEST_F(PaletteWindow, AnOpenRequestWithAPointPlacesTheWindowThere)
{
    const PPoint below(412, 233);
    palette->OpenForFragment(true, nullptr, &below);
    EXPECT_TRUE(palette->IsWindowVisible());
    const PRect frame = palette->Window()->GetScreenFrame();
    EXPECT_EQ(PPoint(frame.left, frame.top), below);
}

TEST_F(PaletteWindow, LeavingAViewStoresItsFrameForThatViewAlone)
{
    palette->ShowWindow();
    const PRect listFrame = palette->Window()->GetBounds();
    palette->SwitchView(palette_view::kScaleDegrees);
    EXPECT_EQ(palette->StoredSize(palette_view::kChordList), listFrame);
    const PRect never = palette->StoredSize(palette_view::kTonnetz);
    EXPECT_LT(never.right, never.left);
    palette->CloseWindow();
    EXPECT_EQ(palette->StoredSize(palette_view::kScaleDegrees), palette->Window()->GetBounds());
}

// A page taller than the screen's work area scrolls inside a window that keeps within the work area (moved up
// from its place first); a page that fits is laid out as it always was, without a scroll bar.
TEST_F(PaletteWindow, APageTallerThanTheWorkAreaScrollsInsideTheWindow)
{
    palette->SwitchView(palette_view::kPalette);
    palette->ShowWindow();
    UIKitWindow* window = palette->Window();
    // The size the window's looper would give it next, to its content.
    const auto settle = [window]
    {
        window->RequestLayout(nullptr, 1, 0);
        window->RecalculateLayout2(true);
    };
    settle();
    const float natural = window->GetBounds().Height();
    ASSERT_GT(natural, 100);
    EXPECT_EQ(window->GetRootElement()->FindChild("pagescroller"), nullptr);
    palette->CloseWindow();
    palette->StoreSize(palette_view::kPalette, PRect(0, 0, -1, -1));

    const float work = std::floor(natural * 0.75f);
    platform.SetMaximumWindowSize(PPoint(1920, work));
    palette->RebuildWindow();
    palette->ShowWindow();
    settle();
    auto* scroller = dynamic_cast<UIScrollGroup*>(window->GetRootElement()->FindChild("pagescroller"));
    ASSERT_NE(scroller, nullptr) << "a page " << natural << " high in a work area " << work << " high";
    EXPECT_EQ(scroller->Content(), palette->PageRoot());
    const PRect frame = window->GetScreenFrame();
    EXPECT_LE(frame.Height(), work);
    EXPECT_GE(frame.top, 0);
    EXPECT_LE(frame.bottom, work) << "the window reaches past the work area's bottom";
    EXPECT_FALSE(scroller->GetScrollbar(true)->IsEverythingVisible());

    // The taller progression panel, and the master track's again: the page scrolls in what each leaves,
    // in a window moved up as far as it has to from where the user left it.
    for (const ChordTarget target : {kTargetProgression, kTargetMasterTrack})
    {
        SCOPED_TRACE(target);
        window->MoveTo(PPoint(0, 40));
        palette->SetChordTarget(target);
        settle();
        EXPECT_EQ(window->GetRootElement()->FindChild("pagescroller"), scroller);
        EXPECT_LE(window->GetScreenFrame().bottom, work) << "the window reaches past the work area's bottom";
    }

    // The short Chord List page leaves the scroll group behind.
    palette->SwitchView(palette_view::kChordList);
    EXPECT_EQ(window->GetRootElement()->FindChild("pagescroller"), nullptr);
    EXPECT_EQ(palette->PageRoot()->Parent(), window->GetRootElement());
}

// On every page, shown in the order of its tabs as a user would go through them on a full-HD screen: the
// window lies inside the work area, its tab rows stay where they were on the screen, and no tab or label of
// the window is cut.
TEST_F(PaletteWindow, EveryPageShowsWholeInsideTheWorkAreaWithItsTabRowInPlace)
{
    LoadShippedChords();
    platform.SetMaximumWindowSize(PPoint(1920, 1080));
    palette->RebuildWindow();
    palette->ShowWindow();
    UIKitWindow* window = palette->Window();
    const auto settle = [window]
    {
        window->RequestLayout(nullptr, 1, 0);
        window->RecalculateLayout2(true);
    };
    settle();
    // Low on the screen, where the taller pages do not fit below the window's top: they scroll in what is
    // left rather than move the window (and its tabs) up under the pointer.
    window->MoveTo(PPoint(300, 1080 - window->GetBounds().Height() - 40));
    UIElement* tabs = window->GetRootElement()->FindChild("viewtabs");
    ASSERT_NE(tabs, nullptr);
    const auto tabRowOnScreen = [&] { return window->GetScreenFrame().top + tabs->GetFrame().top; };
    const float tabRow = tabRowOnScreen();
    for (const int32_t view : {palette_view::kChordList, palette_view::kScaleDegrees,
                               palette_view::kParallels, palette_view::kPalette, palette_view::kBuilder,
                               palette_view::kTonnetz, palette_view::kCircleOfFifths})
    {
        SCOPED_TRACE(view);
        palette->SwitchView(view);
        settle();
        const PRect frame = window->GetScreenFrame();
        EXPECT_GE(frame.top, 0);
        EXPECT_LE(frame.bottom, 1080) << "the window reaches past the work area's bottom";
        EXPECT_LE(frame.right, 1920) << "the window reaches past the work area's right";
        EXPECT_EQ(tabRowOnScreen(), tabRow) << "the page change moved the tab row";
        std::vector<cut_label> cuts;
        FindCutLabels(window->GetRootElement(), &cuts);
        for (const cut_label& cut : cuts)
            ADD_FAILURE() << "\"" << cut.text << "\" is " << cut.width << " px in " << cut.room;
    }
}

// Under a window manager whose title bar, borders and handle frame the window, the Chord Selector low in the
// work area's corner keeps its frame inside the work area when a taller, wider page makes it grow.
TEST_F(PaletteWindow, APageThatGrowsTheWindowInTheCornerKeepsItsFrameInsideTheWorkArea)
{
    constexpr window_frame_extents kFrame{1, 1, 22, 4};
    platform.SetMaximumWindowSize(PPoint(1920, 1080));
    platform.SetFrameExtents(kFrame);
    palette->SwitchView(palette_view::kChordList);
    palette->RebuildWindow();
    palette->ShowWindow();
    UIKitWindow* window = palette->Window();
    const auto settle = [window]
    {
        window->RequestLayout(nullptr, 1, 0);
        window->RecalculateLayout2(true);
    };
    settle();
    const auto frameInside = [&](const char* when)
    {
        const PRect client = window->GetScreenFrame();
        EXPECT_GE(client.left - kFrame.left, 0) << when;
        EXPECT_GE(client.top - kFrame.top, 0) << when << ": the title bar lies above the work area";
        EXPECT_LE(client.right + kFrame.right, 1920) << when;
        EXPECT_LE(client.bottom + kFrame.bottom, 1080) << when << ": the frame reaches past the work area";
    };
    frameInside("opened");
    // Its client area just above the bottom of the work area, as a window the user left there.
    window->MoveTo(PPoint(1920 - window->GetBounds().Width() - 1, 1080 - window->GetBounds().Height() - 4));
    frameInside("moved to the corner");
    for (const int32_t view : {palette_view::kPalette, palette_view::kBuilder})
    {
        SCOPED_TRACE(view);
        palette->SwitchView(view);
        settle();
        frameInside("after the page change");
    }
}

// The chord buttons of the tree that lie partly outside the room the window leaves them (the label check
// sees only text labels, not these).
void FindCutChordButtons(UIElement* element, std::vector<std::string>* cuts, int* seen)
{
    if (element == nullptr || element->IsHidden()) return;
    if (auto* button = dynamic_cast<UIChordButton*>(element))
    {
        ++*seen;
        const PRect frame = button->GetFrame();
        const auto [left, right] = CutLabelRoom(button);
        if (frame.left < left - 1 || frame.right > right + 1)
            cuts->push_back(std::string(button->chord.name.String()) + " at " + std::to_string(frame.left) +
                            ".." + std::to_string(frame.right) + " in " + std::to_string(left) + ".." +
                            std::to_string(right));
    }
    for (int i = 0; i < element->CountChildren(); ++i)
        FindCutChordButtons(element->ChildAt(i), cuts, seen);
}

// At the window's smallest width the Scale Degrees and Parallels pages still show their right columns of
// chord buttons whole, and no label of theirs is cut.
TEST_F(PaletteWindow, TheChordColumnsShowWholeAtTheSmallestWidth)
{
    LoadShippedChords();
    platform.SetMaximumWindowSize(PPoint(1920, 1080));
    palette->RebuildWindow();
    palette->ShowWindow();
    UIKitWindow* window = palette->Window();
    const auto settle = [window]
    {
        window->RequestLayout(nullptr, 1, 0);
        window->RecalculateLayout2(true);
    };
    for (const int32_t view : {palette_view::kScaleDegrees, palette_view::kParallels})
    {
        SCOPED_TRACE(view);
        palette->SwitchView(view);
        settle();
        float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
        window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
        ASSERT_GT(minWidth, 100);
        window->ResizeTo(minWidth, window->GetBounds().Height(), true);
        settle();
        EXPECT_LE(window->GetBounds().Width(), minWidth + 1) << "the window is at its smallest width";
        std::vector<std::string> buttons;
        int seen = 0;
        FindCutChordButtons(window->GetRootElement(), &buttons, &seen);
        EXPECT_GT(seen, 10) << "the page shows its chords";
        for (const std::string& cut : buttons)
            ADD_FAILURE() << "chord button " << cut;
        std::vector<cut_label> cuts;
        FindCutLabels(window->GetRootElement(), &cuts);
        for (const cut_label& cut : cuts)
            ADD_FAILURE() << "\"" << cut.text << "\" is " << cut.width << " px in " << cut.room;
    }
}

TEST_F(PaletteWindow, SuggestionColouringStaysWithThePalettePage)
{
    palette->Settings().SetColorMode(1);
    palette->SwitchView(palette_view::kPalette);
    palette->Settings().SetColorMode(4);
    palette->SwitchView(palette_view::kTonnetz);
    EXPECT_EQ(palette->Settings().ColorMode(), 1);
    palette->SwitchView(palette_view::kPalette);
    EXPECT_EQ(palette->Settings().ColorMode(), 4);
}
} // namespace

namespace
{
// The window with its own looper, as in the program: held keys are detected there.
class PaletteHeldKeys : public PaletteContext
{
protected:
    void SetUp() override
    {
        PaletteContext::SetUp();
        LoadShippedChords();
        palette = Make();
        palette->platform = &platform;
        ASSERT_TRUE(palette->EnsureWindow());
        palette->Settings().SetMidiInEnabled(1);
        OnWindow([this] { palette->ShowWindow(); });
    }
    void TearDown() override
    {
        palette.reset();
        PaletteContext::TearDown();
    }
    template <typename Work> void OnWindow(Work work)
    {
        PEvent done;
        palette->Window()->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        while (!done.WaitFor(5'000))
            platform.RunMainThreadJobs();
    }
    static std::array<signed char, 128> Keys(std::initializer_list<int> held)
    {
        std::array<signed char, 128> keys{};
        for (int key : held)
            keys[static_cast<size_t>(key)] = 1;
        return keys;
    }
    // The current chord as the window's thread sees it once the detection had time to run.
    std::string CurrentChordName()
    {
        std::string name;
        OnWindow(
            [&] {
                name = palette->currentChord.GetDisplayNamePlain(0, &palette->currentScale, true, false)
                           .String();
            });
        return name;
    }
    // The current chord once the detection (about half a second after the last key) had time to run: as
    // soon as it differs from before, or after five seconds.
    std::string ChordAfterDetection(const std::string& before)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        std::string name = CurrentChordName();
        for (int i = 0; i < 44 && name == before; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            name = CurrentChordName();
        }
        return name;
    }
    HeadlessPlatform platform;
    std::unique_ptr<ChordPaletteContext> palette;
};

TEST_F(PaletteHeldKeys, ThreeHeldKeysBecomeTheCurrentChord)
{
    OnWindow([this] { palette->currentChord.SetFromName("Dm"); });
    const auto keys = Keys({60, 64, 67});
    uint32_t message = 0;
    EXPECT_TRUE(ChordPaletteContext::MidiInputCallback(palette.get(), message, 3, keys.data()));
    EXPECT_NE(palette->MidiTimer(), nullptr);
    EXPECT_EQ(ChordAfterDetection("Dm"), "C");
}

TEST_F(PaletteHeldKeys, FewerKeysOrAHiddenWindowDetectNothing)
{
    OnWindow([this] { palette->currentChord.SetFromName("Dm"); });
    const auto two = Keys({60, 64});
    uint32_t message = 0;
    EXPECT_TRUE(ChordPaletteContext::MidiInputCallback(palette.get(), message, 2, two.data()));
    EXPECT_EQ(palette->MidiTimer(), nullptr) << "two notes are no chord without the preference";
    OnWindow([this] { palette->CloseWindow(); });
    const auto three = Keys({60, 64, 67});
    EXPECT_FALSE(ChordPaletteContext::MidiInputCallback(palette.get(), message, 3, three.data()));
    EXPECT_FALSE(ChordPaletteContext::MidiInputCallback(nullptr, message, 3, three.data()));
    EXPECT_EQ(palette->MidiTimer(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(CurrentChordName(), "Dm");
}

TEST_F(PaletteHeldKeys, WithSelectNextPlayedChordsFillTheProgressionOneAfterTheOther)
{
    ChordProgression start(PString("C Am F G7"));
    OnWindow(
        [&]
        {
            palette->SetChordTarget(kTargetProgression);
            palette->namingScheme = PaletteProgressionEdit::kLetters;
            palette->Progression().Load(&start);
            palette->Progression().Select(2);
        });
    // Plays the keys, lets them go, and reads the progression once the detection ran.
    auto play = [&](std::initializer_list<int> held, const std::string& before)
    {
        const auto keys = Keys(held);
        uint32_t message = 0;
        EXPECT_TRUE(ChordPaletteContext::MidiInputCallback(palette.get(), message,
                                                           static_cast<int32_t>(held.size()), keys.data()));
        const std::string chord = ChordAfterDetection(before);
        const auto none = Keys({});
        ChordPaletteContext::MidiInputCallback(palette.get(), message, 0, none.data());
        std::string names;
        int32_t selected = -2;
        OnWindow(
            [&]
            {
                for (int32_t i = 0; i < palette->Progression().Count(); ++i)
                    names += std::string(i > 0 ? " " : "") +
                             palette->Progression().Chords().GetChord(i)->name.String();
                selected = palette->Progression().Selected();
            });
        return std::make_pair(names, selected);
    };

    auto names = [](std::initializer_list<const char*> chords)
    {
        std::string out;
        for (const char* chord : chords)
            out += std::string(out.empty() ? "" : " ") + BasicChord(chord).name.String();
        return out;
    };

    // Off: the chord replaces the selected one and the selection stays.
    EXPECT_EQ(play({62, 65, 69}, "C"), std::make_pair(names({"C", "Am", "Dm", "G7"}), 2));
    // On: each played chord moves the selection on; at the last chord it stays there (with new chords not
    // added at the end, which would take the next one after it).
    palette->Settings().SetSelectNextForMidiIn(1);
    palette->Settings().SetAddNewAtEnd(0);
    EXPECT_EQ(play({55, 59, 62}, "Dm"), std::make_pair(names({"C", "Am", "G", "G7"}), 3));
    EXPECT_EQ(play({64, 67, 71}, "G"), std::make_pair(names({"C", "Am", "G", "Em"}), 3))
        << "none after the last";
}

TEST_F(PaletteHeldKeys, CtrlWAndTheCloseRequestHideTheWindowAndKeepIt)
{
    constexpr int32_t kKeyW = 87;
    constexpr int32_t kCtrl = 0x2;
    PMessage key(FourCC("_KYD"));
    key.AddInt32("key", kKeyW);
    key.AddInt32("modifiers", kCtrl);
    key.AddInt32("char", 'w');
    palette->Window()->PostMessage(&key);
    bool visible = true;
    OnWindow([&] { visible = palette->IsWindowVisible(); });
    EXPECT_FALSE(visible);

    OnWindow([this] { palette->ShowWindow(); });
    palette->Window()->PostMessage(looper_code::kQuitRequest);
    OnWindow([&] { visible = palette->IsWindowVisible(); });
    EXPECT_FALSE(visible);
    EXPECT_TRUE(palette->Window()->IsRunning()) << "hidden, not quit";
}
} // namespace
