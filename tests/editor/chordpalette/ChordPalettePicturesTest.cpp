#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteAIOptions.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/Context.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class PalettePictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedChords();
        LoadShippedScales();
        UIChordSettings& settings = *ChordPaletteSettings();
        settings.SetColorMode(2);
        settings.SetPreviewOptions(9);
        root = std::make_unique<Context>(nullptr, "palettepicturesroot");
        palette = std::make_unique<ChordPaletteContext>(root.get(), nullptr);
        palette->platform = &platform;
        palette->runLooper = false;
        ASSERT_TRUE(palette->EnsureWindow());
    }
    void TearDown() override
    {
        palette.reset();
        root.reset();
    }
    void InKey(int pitch, bool minor)
    {
        palette->currentScale.SetMajorOrMinor(pitch, minor);
        palette->currentScale.UpdateDegreeTable();
        palette->currentChord.SetFromName(minor ? "Am" : "C");
    }
    PDrawSurface Picture()
    {
        UIElement* element = palette->Window()->GetRootElement();
        element->SetFrame(PRect(0, 0, kWidth, kHeight));
        element->RecalculateLayout(kWidth, kHeight);
        PDrawSurface surface = WindowCanvas(static_cast<int>(kWidth), static_cast<int>(kHeight));
        DrawElementTree(&surface, element, surface.Bounds());
        return surface;
    }
    // A panel on its own (a dialog's or a layer's content) at the given size.
    static PDrawSurface PanelPicture(UIElement* panel, float width, float height)
    {
        panel->SetFrame(PRect(0, 0, width, height));
        panel->RecalculateLayout(width, height);
        PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
        DrawElementTree(&surface, panel, surface.Bounds());
        return surface;
    }
    static constexpr float kWidth = 1100;
    static constexpr float kHeight = 640;
    HeadlessPlatform platform;
    std::unique_ptr<Context> root;
    std::unique_ptr<ChordPaletteContext> palette;
};

TEST_F(PalettePictures, ThePagesInCMajorAndAMinor)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    struct page_case
    {
        int32_t view;
        const char* name;
    };
    for (const page_case& page :
         {page_case{palette_view::kChordList, "chord_list"},
          page_case{palette_view::kScaleDegrees, "scale_degrees"},
          page_case{palette_view::kPalette, "palette"},
          page_case{palette_view::kCircleOfFifths, "circle_of_fifths"},
          page_case{palette_view::kParallels, "parallels"}, page_case{palette_view::kTonnetz, "tonnetz"},
          page_case{palette_view::kBuilder, "builder"}})
        for (const bool minor : {false, true})
        {
            InKey(minor ? 9 : 0, minor);
            palette->SwitchView(page.view);
            palette->RebuildWindow();
            const std::string name =
                std::string("chord_selector_") + page.name + (minor ? "_a_minor" : "_c_major");
            EXPECT_TRUE(MatchesGolden(Picture(), name)) << name;
        }
}

TEST_F(PalettePictures, TheTargetPanels)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    InKey(0, false);
    palette->SetChordTarget(kTargetMasterTrack);
    EXPECT_TRUE(MatchesGolden(Picture(), "chord_selector_target_master"));
    ChordProgression chords(PString("C Am F G7"));
    palette->OpenForProgression(&chords, "");
    EXPECT_TRUE(MatchesGolden(Picture(), "chord_selector_target_progression"));
    palette->OpenForPreview(5);
    EXPECT_TRUE(MatchesGolden(Picture(), "chord_selector_target_preview"));
}

TEST_F(PalettePictures, TheGenerateDialogAndAFullPalette)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    InKey(0, false);
    palette->lastRuleSet.SetTo("Default Major Scale Rules");
    palette->lastBorrowedChordCount = 2;
    palette->lastBorrowedChordDegrees = 2 | 8 | 32;
    {
        std::unique_ptr<UIElement> dialog(palette->BuildGenerateDialog());
        EXPECT_TRUE(MatchesGolden(PanelPicture(dialog.get(), 460, 300), "chord_selector_generate_dialog"));
    }
    // Two columns of two rows: the strips that hold more end in their "+ N" menus.
    palette->showAll = 3;
    palette->layoutMaxColumns = 2;
    palette->layoutMaxRowsPerBox = 2;
    palette->SwitchView(palette_view::kPalette);
    palette->RebuildWindow();
    EXPECT_TRUE(MatchesGolden(Picture(), "chord_selector_palette_overflow"));
}

// The options the "AI suggestions" button asks for before its request, with a genre, a complexity and the
// explanation chosen.
TEST_F(PalettePictures, TheAIOptionsPanel)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    InKey(0, false);
    palette->aiGenre.SetTo("Jazz");
    palette->aiMood.SetTo("");
    palette->aiComplexity.SetTo("Modal Interchange");
    palette->aiExplainRules = 1;
    std::unique_ptr<UIElement> panel(
        PrepareProgressionOptionsForAIRules(palette->currentScale, palette->aiGenre, palette->aiMood,
                                            palette->aiComplexity, palette->aiExplainRules));
    EXPECT_TRUE(MatchesGolden(PanelPicture(panel.get(), 420, 116), "chord_selector_ai_options"));
}
} // namespace
