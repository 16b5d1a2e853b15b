#include "editor/settings/UserInterfaceSettingsPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorThemeCommands.h"
#include "editor/melody/MelodyEditorContext.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorTheme.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "ui/controls/UIColorControl.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIToolkitOptions.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
class UserInterfacePage : public SettingsPageFixture
{
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        // Every test starts from the same theme and leaves the manager as it found it.
        theme = std::make_unique<ThemeScope>("Dark V5");
        // As the window build leaves them: the pages name the entries the theme brought for them.
        song_editor_theme::RegisterEntries(*UIColorManager::Get());
        MelodyEditorContext::RegisterColours();
    }
    void TearDown() override
    {
        // The pages go before the editors they unregister from.
        delete page;
        page = nullptr;
        keptEditors.clear();
        SettingsPageFixture::TearDown();
        theme.reset();
    }

    // An editor the fixture keeps until the page is gone.
    TESKEditor* KeptEditor()
    {
        keptEditors.push_back(NewEditor());
        return keptEditors.back().get();
    }

    UserInterfaceSettingsPage* Build(TESKEditor& editor)
    {
        UserInterfaceSettingsPage* built = GenerateColorSettingsPanel(editor);
        built->feedback = [this](const std::string& text, bool error) { notices.push_back({text, error}); };
        Place(built, 1000, 700);
        return built;
    }

    struct Notice
    {
        std::string text;
        bool error;
    };
    std::vector<Notice> notices;
    std::unique_ptr<ThemeScope> theme;
    std::vector<std::unique_ptr<TESKEditor>> keptEditors;
};

std::vector<std::string> UserInterfaceHeadings(SettingsListPage* list)
{
    std::vector<std::string> headings;
    for (int i = 0; i < list->List()->CountItems(); ++i)
        if (list->List()->ItemAt(i)->parent == nullptr)
            headings.emplace_back(list->List()->ItemAt(i)->searchText.View());
    return headings;
}

std::vector<std::string> UserInterfaceChildren(SettingsListPage* list, const char* heading)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->List()->CountItems(); ++i)
    {
        UIListItem* item = list->List()->ItemAt(i);
        if (item->parent != nullptr && std::string(item->parent->searchText.View()) == heading)
            rows.emplace_back(item->searchText.View());
    }
    return rows;
}

std::filesystem::path UserInterfaceScratch(const char* name)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vq-uipage-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void EnterText(UITextControl* field, const std::string& text)
{
    field->SetText(text.c_str());
    field->lastEditAccepted = true;
    field->onEnter(field);
}
} // namespace

// A first start: the eight groups in order, every colour entry of the theme a row of its own, the menus of
// the shape entries ticked at their values; the page in two themes.
TEST_F(UserInterfacePage, BuildsEveryGroupWithTheThemesEntries)
{
    TESKEditor* editor = KeptEditor();
    editor->Preferences().ui_list_colors_state = 0; // the pictures show the groups below the colours
    UserInterfaceSettingsPage* ui = Build(*editor);
    EXPECT_EQ(UserInterfaceHeadings(ui),
              (std::vector<std::string>{"Theme", "Colors", "Shapes And Other Properties", "Font", "Rendering",
                                        "Scrolling", "Note Shading", "Chord Coloring"}));

    int colourEntries = 0;
    for (int i = 0; i < colours->CountEntries(); ++i)
    {
        color_entry entry;
        ASSERT_TRUE(colours->EntryAt(i, &entry));
        if ((entry.id & 0xFFFF) == 0) ++colourEntries;
    }
    EXPECT_EQ(int(UserInterfaceChildren(ui, "Colors").size()), colourEntries);
    EXPECT_NE(Row(ui, "Window background"), nullptr);

    // A trailing space in the name lets an opaque colour take transparency; other opaque ones do not.
    ASSERT_NE(ui->ThemeColorControl(0xFD0000), nullptr);
    EXPECT_TRUE(ui->ThemeColorControl(0xFD0000)->withAlpha);
    EXPECT_FALSE(ui->ThemeColorControl(0xF00000)->withAlpha);

    EXPECT_EQ(Marked(ui->ShapeMenu(0xB3FFFF)), "4-pixel radius");
    EXPECT_EQ(Marked(ui->ShapeMenu(0x84FFFF)), "Auto");
    EXPECT_EQ(Marked(ui->ShapeMenu(0x3DFFFF)), "8-pixel radius");
    EXPECT_EQ(RowControl<UIUniversalController>(ui, "Use color icons (restart required)")->GetValue(), 1);

    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_user_interface_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_user_interface_os_y_light"));
    }

    // The lower half of the page: note shading with its preview, chord colouring.
    TESKEditor* lower = KeptEditor();
    EditorPreferences& closed = lower->Preferences();
    closed.ui_list_theme_state = closed.ui_list_colors_state = closed.ui_list_shapes_state = 0;
    closed.ui_list_font_state = 0;
    Build(*lower);
    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_user_interface_shading_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_user_interface_shading_os_y_light"));
    }
}

// The theme menu never shows a choice; "Dark V4" asks for "Dark", and applying it through the editor's
// command refreshes the shape rows.
TEST_F(UserInterfacePage, ThemeMenuSendsTheThemeNameAndTheCommandRefreshesThePage)
{
    TESKEditor* editor = KeptEditor();
    UserInterfaceSettingsPage* ui = Build(*editor);
    auto* field = RowControl<UIMenuField>(ui, "Theme import export");
    ASSERT_NE(field, nullptr);
    std::vector<std::string> items;
    for (UIMenuItem* item : field->GetPopUp()->Items())
        items.emplace_back(item->Label().View());
    EXPECT_EQ(items, (std::vector<std::string>{"Dark V5", "Dark V4", "Desert", "Windy 10", "OS Y Light",
                                               "Ondrel Dark", "-", "Import...", "Export..."}));

    ASSERT_TRUE(Choose(field, "Dark V4"));
    EXPECT_STREQ(field->Label().String(), "Select... ");
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0]->what, FourCC("Them"));
    EXPECT_STREQ(window.posted[0]->GetString("theme", nullptr), "Dark");

    // The page shows what the manager holds after the theme, whatever the menus showed before.
    colours->SetValue(0xB3FFFF, 2);
    ASSERT_TRUE(Choose(field, "Desert"));
    Deliver(*editor);
    const int32_t rounding = int32_t(colours->GetColor(0xB30000));
    ASSERT_GE(rounding, 0);
    ASSERT_LE(rounding, 8);
    EXPECT_EQ(Marked(ui->ShapeMenu(0xB3FFFF)),
              rounding == 0 ? "None" : std::to_string(rounding) + "-pixel radius");
}

// A shape choice goes to the page's own handler: the entry changes and the whole window is redrawn, with no
// restart notice.
TEST_F(UserInterfacePage, ShapeChoiceSetsTheEntryAndRedrawsAtOnce)
{
    TESKEditor* editor = KeptEditor();
    UserInterfaceSettingsPage* ui = Build(*editor);
    UIMenuField* rounding = ui->ShapeMenu(0xB3FFFF);
    ASSERT_NE(rounding, nullptr);
    ASSERT_TRUE(Choose(rounding, "7-pixel radius"));
    ASSERT_EQ(window.posted.size(), 1u);
    PMessage* choice = window.posted[0].get();
    EXPECT_EQ(choice->what, kShapeChoiceCode);
    EXPECT_EQ(choice->GetInt32("token", 0), 0xB3FFFF);
    EXPECT_EQ(choice->GetInt32("value", 0), 7);
    ASSERT_NE(choice->callback, nullptr);

    choice->AddPointer("window", static_cast<UIElementWindow*>(&window));
    const int redraws = window.redrawAll;
    EXPECT_TRUE(choice->callback(choice->callback_data, choice));
    EXPECT_EQ(colours->GetColor(0xB30000), 7u);
    EXPECT_GT(window.redrawAll, redraws);
    EXPECT_TRUE(notices.empty());

    // A token no entry has changes nothing and is still handled.
    PMessage stray(kShapeChoiceCode);
    stray.AddInt32("token", 0x12FFFF);
    stray.AddInt32("value", 3);
    EXPECT_TRUE(UserInterfaceSettingsPage::HandleShapeChoice(nullptr, &stray));
    EXPECT_EQ(colours->GetColor(0xB30000), 7u);
}

// What a menu shows for values it has no choice for, right after the build and after a refresh.
TEST_F(UserInterfacePage, ShapeMenusShowOutOfRangeValuesAsBuiltThenAsRefreshed)
{
    struct Case
    {
        uint32_t entry;
        int32_t value;
        const char* afterBuild;
        const char* afterRefresh;
    };
    const Case cases[] = {
        {0x39FFFF, 40, "16-pixel radius", "None"},
        {0x39FFFF, -3, "None", "None"},
        {0x84FFFF, 12, "12 Pixels", "12 Pixels"},
        {0x84FFFF, 13, "", "Auto"},
        {0x84FFFF, 44, "30 Pixels", "Auto"},
        {0x5FFFFF, 15, "16-pixel separator", "16-pixel separator"},
        {0x85FFFF, 4, "40 %", "40 %"},
        {0xB6FFFF, 1, "Light Shading ", "Light Shading "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.entry) + " = " + std::to_string(c.value));
        ASSERT_TRUE(colours->SetValue(c.entry, uint32_t(c.value)));
        TESKEditor* editor = KeptEditor();
        UserInterfaceSettingsPage* ui = Build(*editor);
        UIMenuField* menu = ui->ShapeMenu(c.entry);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Marked(menu), c.afterBuild);
        if (*c.afterBuild == '\0')
        {
            EXPECT_STREQ(menu->Label().String(), "Select");
        }
        editor->UpdateUISettingsPanel();
        EXPECT_EQ(Marked(menu), c.afterRefresh);
        EXPECT_EQ(std::string(menu->Label().View()), c.afterRefresh);
    }
}

// Export appends the extension only when missing; a theme edited, exported and imported again is the same
// block; a file that is no theme changes nothing.
TEST_F(UserInterfacePage, ThemeFilesRoundTripAndABrokenOneChangesNothing)
{
    TESKEditor* editor = KeptEditor();
    UserInterfaceSettingsPage* ui = Build(*editor);
    const std::filesystem::path folder = UserInterfaceScratch("themes");

    ASSERT_TRUE(colours->SetValue(0xF00000, 0xFF123456));
    ASSERT_TRUE(colours->SetValue(0xB3FFFF, 6));
    const std::vector<uint8_t> edited = colours->ColorData();
    EXPECT_TRUE(ExportThemeFile(*editor, (folder / "Mine").string().c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder / "Mine.vqTHEME"));
    EXPECT_TRUE(ExportThemeFile(*editor, (folder / "Kept.vqTHEME").string().c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder / "Kept.vqTHEME"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Kept.vqTHEME.vqTHEME"));

    colours->ApplyBuiltinTheme("Desert", false);
    ASSERT_NE(colours->ColorData(), edited);
    EXPECT_TRUE(ImportThemeFile(*editor, (folder / "Mine.vqTHEME").string().c_str()));
    EXPECT_EQ(colours->ColorData(), edited);
    // The import refreshed the page.
    EXPECT_EQ(Marked(ui->ShapeMenu(0xB3FFFF)), "6-pixel radius");

    std::ofstream(folder / "notes.vqTHEME") << "this is not a theme\n";
    EXPECT_FALSE(ImportThemeFile(*editor, (folder / "notes.vqTHEME").string().c_str()));
    EXPECT_FALSE(ImportThemeFile(*editor, (folder / "missing.vqTHEME").string().c_str()));
    EXPECT_EQ(colours->ColorData(), edited);
    std::filesystem::remove_all(folder);

    // The theme folder lives in the data folder.
    const std::string themes = ThemeFolder();
    EXPECT_EQ(std::filesystem::path(themes), std::filesystem::path(DataFolder()) / "UIThemes");
    EXPECT_TRUE(std::filesystem::is_directory(themes));
}

// The font rows: the path and style rows only while adjustments are allowed; the size boxes; the CJK font
// taken only when its file opens.
TEST_F(UserInterfacePage, FontRowsSizesAndTheFallbackFontCheck)
{
    {
        TESKEditor* editor = KeptEditor();
        editor->Preferences().font_size_delta = 3;
        UserInterfaceSettingsPage* ui = Build(*editor);
        EXPECT_EQ(UserInterfaceChildren(ui, "Font"),
                  (std::vector<std::string>{"UI font size",
                                            "Fallback font used for Chinese/Japanese/Korean languages"}));
        // 3 is no box of the row.
        auto* sizes = Row(ui, "UI font size")->content;
        for (const char* label : {"12 pt", "13 pt", "14 pt", "16 pt", "48 pt"})
            EXPECT_EQ(static_cast<UICheckBox*>(sizes->FindChild(label))->GetState(), 0) << label;

        auto* largest = static_cast<UICheckBox*>(sizes->FindChild("48 pt"));
        Click(largest);
        EXPECT_EQ(editor->Preferences().font_size_delta, 36);
        EXPECT_EQ(largest->GetState(), 1);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, kRestartNotice);
        Click(static_cast<UICheckBox*>(sizes->FindChild("16 pt")));
        EXPECT_EQ(editor->Preferences().font_size_delta, 4);
        EXPECT_EQ(largest->GetState(), 0);

        notices.clear();
        const std::string kept(editor->Preferences().fallback_font.View());
        auto* fallback =
            RowControl<UITextControl>(ui, "Fallback font used for Chinese/Japanese/Korean languages");
        ASSERT_NE(fallback, nullptr);
        EnterText(fallback, "/nonexistent/fonts/missing.ttc");
        EXPECT_EQ(std::string(editor->Preferences().fallback_font.View()), kept);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].error);
        EXPECT_EQ(notices[0].text, kMissingFallbackFontError);

        const std::filesystem::path folder = UserInterfaceScratch("fonts");
        std::ofstream(folder / "cjk.ttc") << "font bytes";
        EnterText(fallback, (folder / "cjk.ttc").string());
        EXPECT_EQ(std::string(editor->Preferences().fallback_font.View()), (folder / "cjk.ttc").string());
        EXPECT_EQ(notices.back().text, kRestartNotice);
        std::filesystem::remove_all(folder);
    }
    {
        TESKEditor* editor = KeptEditor();
        editor->Preferences().allow_font_and_style_adjustments = 1;
        editor->Preferences().chord_name_style = 32;
        UserInterfaceSettingsPage* ui = Build(*editor);
        EXPECT_EQ(UserInterfaceChildren(ui, "Font"),
                  (std::vector<std::string>{"UI font", "Chord Font", "Chord Note Style", "Chord Name Style",
                                            "Chord Inversion Style", "UI font size",
                                            "Fallback font used for Chinese/Japanese/Korean languages"}));
        EnterText(RowControl<UITextControl>(ui, "UI font"), "/usr/share/fonts/truetype/dejavu/DejaVuSans*");
        EXPECT_EQ(std::string(editor->Options().uiFont.View()),
                  "/usr/share/fonts/truetype/dejavu/DejaVuSans*");
        EXPECT_EQ(notices.back().text, kRestartNotice);
        // A bit mask of the seven style buttons, showing the stored style.
        auto* style = RowControl<UIUniversalController>(ui, "Chord Name Style");
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->Kind(), 3);
        EXPECT_EQ(style->GetValue(), 32);
        std::vector<std::string> buttons;
        for (int i = 0; i < style->CountChoices(); ++i)
            buttons.emplace_back(style->ChoiceAt(i)->label.View());
        EXPECT_EQ(buttons,
                  (std::vector<std::string>{"Thin", "Light", "Medium", "Bold", "Black", "Italic", "Narrow"}));
        style->ChooseValue(style->GetValue() | style->GetValueForLabel(PString("Bold")));
        EXPECT_EQ(editor->Preferences().chord_name_style, 33);
    }
}

// The scrolling rows write the toolkit's values the next scroll event reads; the reset puts the defaults
// back into the variables and the selectors; "Auto" hands the trackpad decision back to the window.
TEST_F(UserInterfacePage, ScrollingRowsAndTheirReset)
{
    TESKEditor* editor = KeptEditor();
    toolkit_options::Register(0, 50, 4, 0.5f, 0.25f);
    UserInterfaceSettingsPage* ui = Build(*editor);
    ASSERT_EQ(ui->ScrollingSelectors().size(), 4u);
    // One wheel notch up, as the user turns it over the selector.
    UIValueSelector<float>* speed = ui->ScrollingSelectors()[0];
    const PRect frame = speed->GetFrame();
    speed->MouseWheel(PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2), 1, 0);
    EXPECT_FLOAT_EQ(editor->Preferences().max_scrolling_delta_y, 51);
    EXPECT_FLOAT_EQ(toolkit_options::MaxScrollingDeltaY(), 51);
    ui->ScrollingSelectors()[3]->SetValue(250.0); // above the row's range
    EXPECT_FLOAT_EQ(editor->Preferences().scrolling_delta_decelerate, 100);

    Click(RowControl<UIButton>(ui, "Reset scrolling settings"));
    EXPECT_FLOAT_EQ(editor->Preferences().max_scrolling_delta_y, 50);
    EXPECT_FLOAT_EQ(editor->Preferences().scrolling_delta_mousewheel, 4);
    EXPECT_FLOAT_EQ(editor->Preferences().scrolling_delta_accelerate, 0.25f);
    EXPECT_FLOAT_EQ(editor->Preferences().scrolling_delta_decelerate, 0.5f);
    EXPECT_FLOAT_EQ(toolkit_options::MaxScrollingDeltaY(), 50);
    EXPECT_FLOAT_EQ(toolkit_options::ScrollingDeltaDecelerate(), 0.5f);
    EXPECT_FLOAT_EQ(ui->ScrollingSelectors()[0]->GetValue(), 50);

    const int32_t before = UIKitWindow::TrackpadMode();
    auto* trackpad =
        RowControl<UIUniversalController>(ui, "trackpad momentum scrolling Trackpad Magic Mouse ");
    ASSERT_NE(trackpad, nullptr);
    trackpad->ChooseValue(1);
    EXPECT_EQ(UIKitWindow::TrackpadMode(), 1);
    trackpad->ChooseValue(-1);
    EXPECT_EQ(UIKitWindow::TrackpadMode(), 255);

    auto* invert = RowControl<UIUniversalController>(ui, "trackpad momentum scrolling Invert direction ");
    invert->ChooseValue(2);
    EXPECT_EQ(editor->Preferences().invert_scrolling_direction, 2);
    EXPECT_EQ(UIKitWindow::ScrollInversion(), 2);
    invert->ChooseValue(0);
    UIKitWindow::SetTrackpadMode(before);
}

// Presets set the six values, the sliders follow; an unknown code changes nothing; a slider stores its
// whole value.
TEST_F(UserInterfacePage, NoteShadingPresetsAndSliders)
{
    TESKEditor* editor = KeptEditor();
    UserInterfaceSettingsPage* ui = Build(*editor);
    EditorOptionValues& o = editor->Options();
    auto values = [&o]
    {
        return std::vector<int32_t>{o.velocity0Saturation, o.velocity64Saturation, o.velocity128Saturation,
                                    o.velocity0Brightness, o.velocity64Brightness, o.velocity128Brightness};
    };
    ASSERT_EQ(ui->ShadingSliders().size(), 6u);
    ASSERT_NE(ui->ShadingPreview(), nullptr);
    EXPECT_STREQ(ui->ShadingPreview()->GetName(), "phrasecolor_preview");

    o.velocity0Hue = 12;
    EXPECT_TRUE(ui->ApplyShadingPreset(FourCC("0002")));
    EXPECT_EQ(values(), (std::vector<int32_t>{128, 240, 50, 80, 250, 240}));
    EXPECT_EQ(o.velocity0Hue, 0);
    EXPECT_FLOAT_EQ(ui->ShadingSliders()[1]->GetValue(), 240);

    EXPECT_TRUE(ui->ApplyShadingPreset(FourCC("V500")));
    const std::vector<int32_t> v5 = values();
    EXPECT_TRUE(ui->ApplyShadingPreset(FourCC("0001")));
    EXPECT_EQ(values(), v5);
    EXPECT_FALSE(ui->ApplyShadingPreset(FourCC("0009")));
    EXPECT_EQ(values(), v5);

    // Chosen from the menu as the user does.
    auto* presets = RowControl<UIMenuField>(ui, "Note Shading Presets");
    ASSERT_TRUE(Choose(presets, "Higher velocity -> more saturated notes"));
    EXPECT_EQ(values(), (std::vector<int32_t>{0, 140, 255, 220, 250, 250}));

    UISliderControl* slider = ui->ShadingSliders()[4];
    slider->SetValue(47, 3);
    slider->changeCallback(slider, UI_ACTION_CHANGED);
    EXPECT_EQ(o.velocity64Brightness, 47);
}

// Chord colours: a swatch's change lands at its index; the reset brings back every default, opaque.
TEST_F(UserInterfacePage, ChordNoteColorsChangeAndReset)
{
    TESKEditor* editor = KeptEditor();
    editor->Preferences().chord_note_colors_v5[13] = int32_t(0x00102030);
    UserInterfaceSettingsPage* ui = Build(*editor);
    ASSERT_EQ(ui->ChordNoteSwatches().size(), size_t(kChordNoteColorCount));
    // Shown opaque whatever the stored alpha.
    EXPECT_EQ(ui->ChordNoteSwatches()[13]->ShownColor(), 0xFF102030u);
    EXPECT_NE(Row(ui, "Chord note color"), nullptr);

    UIColorControl* ninth = ui->ChordNoteSwatches()[14];
    ninth->ApplyHSV(0x00FFFF); // red at full saturation and brightness
    EXPECT_EQ(uint32_t(editor->Preferences().chord_note_colors_v5[14]), 0xFFFF0000u);

    UIColorControl* major = RowControl<UIColorControl>(ui, "'By Tonality' major chord");
    ASSERT_NE(major, nullptr);
    major->ApplyHSV(0x55FFFF);
    EXPECT_EQ(uint32_t(editor->Preferences().tonality_major), major->color);

    Click(RowControl<UIButton>(ui, "Reset chord note colors"));
    EXPECT_EQ(uint32_t(editor->Preferences().chord_note_colors_v5[13]), 0xFFEB4840u);
    for (int i = 0; i < kChordNoteColorCount; ++i)
    {
        EXPECT_EQ(uint32_t(editor->Preferences().chord_note_colors_v5[i]), kDefaultChordNoteColors[i]) << i;
        EXPECT_EQ(ui->ChordNoteSwatches()[size_t(i)]->ShownColor() >> 24, 0xFFu) << i;
    }

    auto* byDistance = RowControl<UIUniversalController>(ui, "Color chord notes by distance from root");
    byDistance->ChooseValue(2);
    EXPECT_EQ(editor->Preferences().v47_color_chord_notes, 2);
}

// The page's choices survive a restart: the 22 chord note colours as one block, the shared open state of
// "Font", "Rendering" and "Scrolling".
TEST_F(UserInterfacePage, ChoicesSurviveARestart)
{
    {
        TESKEditor* editor = KeptEditor();
        UserInterfaceSettingsPage* ui = Build(*editor);
        ui->ChordNoteSwatches()[21]->ApplyHSV(0x00FFFF);
        UIListItem* rendering = Row(ui, "Rendering");
        ASSERT_NE(rendering, nullptr);
        ui->List()->SetExpanded(rendering, false);
        EXPECT_EQ(editor->Preferences().ui_list_font_state, 0);
        editor->StoreEditorPreferences();
    }
    TESKEditor* editor = KeptEditor();
    EXPECT_EQ(uint32_t(editor->Preferences().chord_note_colors_v5[21]), 0xFFFF0000u);
    EXPECT_EQ(uint32_t(editor->Preferences().chord_note_colors_v5[20]), 0xFFC900DBu);
    UserInterfaceSettingsPage* ui = Build(*editor);
    for (const char* heading : {"Font", "Rendering", "Scrolling"})
        EXPECT_FALSE(Row(ui, heading)->expanded) << heading;
    EXPECT_TRUE(Row(ui, "Note Shading")->expanded);
}
