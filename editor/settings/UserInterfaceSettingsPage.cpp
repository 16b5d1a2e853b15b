#include "editor/settings/UserInterfaceSettingsPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "framework/PFile.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "theory/Scale.h"
#include "ui/controls/UIColorControl.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIToolkitOptions.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>

namespace
{
// The widest caption of the page, which sizes every caption column on it.
constexpr const char* kInterfaceLabelSample = "List Text On Inactive Selection00000";
constexpr const char* kSliderWidthSample = "0  Vel=127 Saturation: 255  255";
constexpr float kLargestWidth = 64000;
constexpr uint32_t kPropertyLowBits = 0xFFFF;
constexpr uint32_t kScrollbarWidthEntry = 0x84FFFF;
// The window reads the trackpad mode as 255 while it decides by itself.
constexpr int32_t kAutomaticTrackpad = 255;

struct InterfaceChoice
{
    const char* label;
    int32_t value;
};

// One choice of a shape menu; most texts are made from a pattern.
struct ShapeChoice
{
    std::string label;
    int32_t value;
};

// One menu of the "Shapes And Other Properties" group.
struct ShapeMenuSpec
{
    uint32_t id;
    std::vector<ShapeChoice> choices;
    const char* help;
    const char* searchText;
};

// zeroLabel (when given) for 0, then the pattern for first … last, each with its number as value.
std::vector<ShapeChoice> CountedChoices(const char* zeroLabel, int first, int last, const char* format)
{
    std::vector<ShapeChoice> choices;
    if (zeroLabel != nullptr) choices.push_back({zeroLabel, 0});
    for (int n = first; n <= last; ++n)
    {
        char text[48];
        std::snprintf(text, sizeof text, format, n);
        choices.push_back({text, n});
    }
    return choices;
}

std::vector<ShapeChoice> ButtonShadings()
{
    return {{"No Shading", 0},   {"Light Shading ", 1}, {"Medium Shading", 2}, {"Strong Shading", 3},
            {"Glassy Light", 4}, {"Glassy Medium", 5},  {"Glassy Dark", 6}};
}
std::vector<ShapeChoice> TabShadings()
{
    return {{"No Shading", 0}, {"Light Shading ", 1}, {"Medium Shading", 2}, {"Strong Shading", 3}};
}

const std::vector<ShapeMenuSpec>& ShapeMenus()
{
    static const std::vector<ShapeMenuSpec> menus = []
    {
        std::vector<ShapeMenuSpec> list;
        // "1-pixel separator" stands for the value 0: the entry keeps the width less one.
        std::vector<ShapeChoice> separators = CountedChoices(nullptr, 1, 16, "%d-pixel separator");
        for (ShapeChoice& choice : separators)
            --choice.value;
        std::vector<ShapeChoice> widths = {{"Auto", 0}};
        for (int size = 10; size <= 30; size += 2)
            widths.push_back({std::to_string(size) + " Pixels", size});
        std::vector<ShapeChoice> bevels = {{"None", 0}};
        for (int tenth = 1; tenth <= 10; ++tenth)
            bevels.push_back({std::to_string(tenth * 10) + " %", tenth});
        list.push_back({0x39FFFF, CountedChoices("None", 1, 16, "%d-pixel radius"),
                        "Specify corner rounding for inspectors and browsers",
                        "corner rounding for inspectors and browsers"});
        list.push_back({0x3CFFFF, CountedChoices("No border", 1, 4, "%d-pixel border"),
                        "Specify modal pop-up edge width.", "modal pop-up edge width"});
        list.push_back({0x3DFFFF, CountedChoices("None", 1, 16, "%d-pixel radius"),
                        "Specify corner rounding for modal pop-ups", "modal pop-up corner rounding"});
        list.push_back({0x5FFFFF, separators, "Specify line width for separating tracks.",
                        "track separator width height"});
        list.push_back({kScrollbarWidthEntry, widths,
                        "Specify scrollbar width. Touch this only when you know what you are doing.",
                        "scrollbar width"});
        list.push_back({0x85FFFF, bevels, "Specify scrollbar bevel strength", "scrollbar bevel strength"});
        list.push_back({0xB3FFFF, CountedChoices("None", 1, 8, "%d-pixel radius"),
                        "Specify button corner rounding", "button corner rounding"});
        list.push_back({0xB5FFFF, CountedChoices("No border", 1, 4, "%d-pixel border"),
                        "Specify button edge style.", "button edge style"});
        list.push_back({0xB6FFFF, ButtonShadings(), "Specify button shading.", "button shading"});
        list.push_back({0xC3FFFF, CountedChoices("None", 1, 8, "%d-pixel radius"),
                        "Specify 'selected' button corner rounding", "button corner rounding"});
        list.push_back({0xC5FFFF, CountedChoices("No border", 1, 4, "%d-pixel border"),
                        "Specify 'selected' button edge style.", "selected button edge style"});
        list.push_back(
            {0xC6FFFF, ButtonShadings(), "Specify 'selected' button shading.", "selected button shading"});
        list.push_back(
            {0xEEFFFF, TabShadings(), "Specify unselected tab shading.", "unselected tab shading"});
        list.push_back({0xEFFFFF, TabShadings(), "Specify selected tab shading.", "selected tab shading"});
        return list;
    }();
    return menus;
}

const ShapeMenuSpec* FindShapeMenu(uint32_t id)
{
    for (const ShapeMenuSpec& spec : ShapeMenus())
        if (spec.id == id) return &spec;
    return nullptr;
}

// The menu entry that shows value v: for the scrollbar width the entry of that size, for the others the
// entry at index v; -1 when there is none.
int ShapeEntryFor(uint32_t id, int32_t value, int count)
{
    if (id == kScrollbarWidthEntry)
    {
        const ShapeMenuSpec* spec = FindShapeMenu(id);
        for (int i = 0; spec != nullptr && i < int(spec->choices.size()); ++i)
            if (spec->choices[size_t(i)].value == value) return i;
        return -1;
    }
    return value >= 0 && value < count ? value : -1;
}

struct ShadingPreset
{
    uint32_t code;
    const char* label;
    int32_t values[6]; // saturation at 0, 64, 127, then brightness at 0, 64, 127
};
constexpr ShadingPreset kShadingPresets[] = {
    {FourCC("V500"), "V5 default", {128, 64, 255, 90, 200, 230}},
    {FourCC("0001"), "Higher velocity -> darker notes", {128, 64, 255, 90, 200, 230}},
    {FourCC("0002"), "Higher velocity -> lighter notes", {128, 240, 50, 80, 250, 240}},
    {FourCC("0003"), "Higher velocity -> more saturated notes", {0, 140, 255, 220, 250, 250}},
    {FourCC("0004"), "Higher velocity -> less saturated notes", {255, 140, 0, 250, 250, 220}},
    {FourCC("0005"),
     "Grey (velocity 0) -> white (velocity 64) -> max. saturation (velocity 127)",
     {50, 24, 255, 80, 255, 255}},
};

// The twelve font sizes: the box's text and the offset from the base size it stands for.
constexpr InterfaceChoice kFontSizes[] = {{"12 pt", 0},  {"13 pt", 1},  {"14 pt", 2},  {"16 pt", 4},
                                          {"18 pt", 6},  {"20 pt", 8},  {"22 pt", 10}, {"24 pt", 12},
                                          {"28 pt", 16}, {"32 pt", 20}, {"36 pt", 24}, {"48 pt", 36}};

constexpr const char* kFontHelp =
    "Font used for the user interface. Enter full pathname for the font files. Make sure you use a "
    "wildcard\nso that all faces (bold, medium, italic, etc) are loaded, e.g. c:\\windows\\fonts\\cour*\n";
constexpr const char* kChordFontHelp =
    "Font used for the chord names. Enter full pathname for the font files. Make sure you use a "
    "wildcard\nso that all faces (bold, medium, italic, etc) are loaded, e.g. "
    "c:\\windows\\fonts\\cour*\n\nFont "
    "files should be truetype (.ttf) or opentype (.otf) format, not with SMuFL layout.\n";
constexpr const char* kStyleHelpTail =
    "\n\nYou should select maximum one from thin/light/medium/bold/black,\nor none to use 'Regular'.\nSelect "
    "maximum one from narrow/very narrow.";
constexpr const char* kSwatchHelp = "Colors are mixed in the RGB color space";

uint32_t Opaque(uint32_t colour)
{
    return colour | 0xFF000000u;
}

// A colour entry lets its alpha be edited when its name asks for it (a trailing space) or when it already
// holds a translucent colour of its own.
bool EntryEditsAlpha(const color_entry& entry)
{
    const size_t length = strnlen(entry.name, sizeof entry.name);
    if (length > 0 && entry.name[length - 1] == ' ') return true;
    return color_token::IsLiteral(entry.value) && (entry.value >> 24) != 0xFF;
}
} // namespace

UserInterfaceSettingsPage::UserInterfaceSettingsPage(TESKEditor& editor)
    : SettingsListPage(kUserInterfacePageName), fEditor(editor),
      // The chord colouring captions are wider than the sample; the column makes room for them too.
      fLabelWidth(std::max(SettingsTextWidth(kInterfaceLabelSample),
                           SettingsTextWidth("'By Distance' very far from tonal center chord:") + 10)),
      fSliderWidth(std::max(220.0f, SettingsTextWidth(kSliderWidthSample) + 24))
{
    feedback = [this](const std::string& text, bool error)
    {
        UIWindowBase* window = fEditor.GetWindow();
        if (error)
            UIWindowBase::ShowErrorFeedback(window, text.c_str());
        else
            UIWindowBase::ShowInfoFeedback(window, text.c_str(), nullptr, true);
    };
    EditorPreferences& p = editor.Preferences();
    BuildTheme(AddHeading("Theme", &p.ui_list_theme_state));
    BuildColors(AddHeading("Colors", &p.ui_list_colors_state));
    BuildShapes(AddHeading("Shapes And Other Properties", &p.ui_list_shapes_state));
    // The three share one open state.
    BuildFont(AddHeading("Font", &p.ui_list_font_state));
    BuildRendering(AddHeading("Rendering", &p.ui_list_font_state));
    BuildScrolling(AddHeading("Scrolling", &p.ui_list_font_state));
    BuildNoteShading(AddHeading("Note Shading", &p.ui_list_noteshading_state));
    BuildChordColoring(AddHeading("Chord Coloring", &p.ui_list_chordcoloring_state));
}

UserInterfaceSettingsPage::~UserInterfaceSettingsPage()
{
    fEditor.PageHooks().ClearUISettingsRefresh(this);
    // The preview's element goes with the page's children, after this body: it must not keep the instance.
    if (fPreview != nullptr) fPreview->ClearPhraseInstances();
}

void UserInterfaceSettingsPage::Notify(const std::string& text, bool error) const
{
    if (feedback) feedback(text, error);
}

UIElement* UserInterfaceSettingsPage::Labelled(const char* label, UIElement* control) const
{
    auto* captioned = new UILabelGroup(label, fLabelWidth, control);
    auto* row = new UIElement(HORIZONTAL, nullptr, 1, 0.5f);
    row->AddChild(captioned);
    return row;
}

void UserInterfaceSettingsPage::BuildTheme(UIListItem* group)
{
    auto* field = new UIMenuField("Theme:", "Select... ", fLabelWidth, new UIPopUp(), 0, nullptr);
    field->SetName("Theme:");
    // At most what 600 pixels are at the default font size: a larger font keeps the caption and the choice.
    field->SetSizeLimits(10, PFontManager::ScaleSize(50.0f), 0, kLargestWidth, 0, 0.5f);
    field->AddFlags(UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_HEIGHT);
    field->SetHelpText("Select, import or export UI theme.\n\nPlease close the program and restart after "
                       "changing\nthe theme, because icon colors are not updated live.");
    static constexpr const char* kThemes[][2] = {
        {"Dark V5", "Dark V5"},   {"Dark V4", "Dark"},          {"Desert", "Desert"},
        {"Windy 10", "Windy 10"}, {"OS Y Light", "OS Y Light"}, {"Ondrel Dark", "Ondrel Dark"}};
    UIPopUp* menu = field->GetPopUp();
    for (const auto& theme : kThemes)
    {
        PMessage message(FourCC("Them"));
        message.AddString("theme", theme[1]);
        menu->AddItem(new UIMenuItem(theme[0], &message, 0, 0));
    }
    menu->AddSeparator();
    menu->AddItem(new UIMenuItem("Import...", FourCC("ThmI")));
    menu->AddItem(new UIMenuItem("Export...", FourCC("ThmE")));
    AddRow(group, field, "Theme import export");
}

void UserInterfaceSettingsPage::BuildColors(UIListItem* group)
{
    UIColorManager* colours = UIColorManager::Current();
    if (colours == nullptr) return;
    // Entries a theme brought that no panel names are read by nothing: they are not offered for editing.
    // Every panel names its entries when the window is built, so no colour shown goes with them.
    colours->RemoveInvalidColors();
    const float line = PFontManager::Get()->GetLineHeight();
    for (int i = 0; i < colours->CountEntries(); ++i)
    {
        color_entry entry;
        if (!colours->EntryAt(i, &entry) || (entry.id & kPropertyLowBits) != 0) continue;
        auto* control = new UIColorControl(colours, line * 2, line, EntryEditsAlpha(entry), true, true,
                                           "Color", fLabelWidth);
        control->SetColorToken(entry.id);
        const char* name = entry.name[0] != '\0' ? entry.name : "(Unnamed)";
        AddRow(group, control, std::string(name, strnlen(name, sizeof entry.name)).c_str());
        fTagged.push_back({1, control, nullptr});
    }
}

void UserInterfaceSettingsPage::BuildShapes(UIListItem* group)
{
    EditorPreferences& p = fEditor.Preferences();
    auto* icons = new UIUniversalController(1, UIUniversalController::kOneRow | UIUniversalController::kMenu);
    icons->fLabel = "Use color icons (restart required): ";
    icons->fCaptionWidth = fLabelWidth;
    icons->SetName("use_color_icons");
    icons->SetHelpText("Decide if you prefer to use color icons.\nColor names are "
                       "PLAY/STOP/LOOP/RECORD/CLEAR/DICE/PALETTE/etc button colors");
    icons->AddValue("No", 0);
    icons->AddValue("Yes", 1);
    icons->BindValue(&p.use_color_icons);
    AddRow(group, icons, "Use color icons (restart required)");

    UIColorManager* colours = UIColorManager::Current();
    if (colours == nullptr) return;
    UIWindowBase* window = fEditor.GetWindow();
    for (int i = 0; i < colours->CountEntries(); ++i)
    {
        color_entry entry;
        if (!colours->EntryAt(i, &entry) || (entry.id & kPropertyLowBits) != kPropertyLowBits) continue;
        const ShapeMenuSpec* spec = FindShapeMenu(entry.id);
        if (spec == nullptr) continue;
        // The colour group dropped the entries without a name before: every menu has its caption.
        const std::string name(entry.name, strnlen(entry.name, sizeof entry.name));
        auto* field = new UIMenuField(name.c_str(), "Select", fLabelWidth, new UIPopUp(),
                                      UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
        field->SetName(name.c_str());
        field->SetHelpText(spec->help);
        field->SetSizeLimits(10, 3000, 0, kLargestWidth, 0, 0.5f);
        field->AddFlags(UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_HEIGHT);
        // A value out of the menu's range shows its nearest end while the page is built.
        const int count = int(spec->choices.size());
        const int32_t value = int32_t(entry.value);
        const int ticked = entry.id == kScrollbarWidthEntry
                               ? ShapeEntryFor(entry.id, std::clamp(value, 0, 30), count)
                               : std::clamp(value, 0, count - 1);
        for (int n = 0; n < count; ++n)
        {
            PMessage message(kShapeChoiceCode);
            message.AddInt32("token", int32_t(entry.id));
            message.AddInt32("value", spec->choices[size_t(n)].value);
            if (window != nullptr) message.AddPointer("window", window);
            // Handled by the page itself on the window's looper, not by the editor's commands.
            message.callback = &UserInterfaceSettingsPage::HandleShapeChoice;
            field->GetPopUp()
                ->AddItem(new UIMenuItem(spec->choices[size_t(n)].label.c_str(), &message, 0, 0))
                ->SetMarked(n == ticked);
        }
        field->UpdateLabel();
        AddRow(group, field, spec->searchText);
        fTagged.push_back({entry.id & ~kPropertyLowBits, nullptr, field});
    }
}

bool UserInterfaceSettingsPage::HandleShapeChoice(void*, PMessage* message)
{
    if (message == nullptr) return true;
    const int32_t token = message->GetInt32("token", 0);
    const int32_t value = message->GetInt32("value", 0);
    if (UIColorManager* colours = UIColorManager::Current())
        colours->SetValue(uint32_t(token), uint32_t(value));
    void* window = nullptr;
    if (message->FindPointer("window", &window) == 0 && window != nullptr)
        static_cast<UIElementWindow*>(window)->RedrawAll();
    return true;
}

void UserInterfaceSettingsPage::Refresh()
{
    UIElementWindow* window = Window();
    const bool locked = window != nullptr && window->TryLockWindow();
    UIColorManager* colours = UIColorManager::Current();
    for (const TaggedRow& row : fTagged)
    {
        if (colours == nullptr) break;
        if (row.colour != nullptr)
        {
            row.colour->SetColorToken(row.colour->color);
            continue;
        }
        if (row.menu == nullptr) continue;
        const int32_t value = int32_t(colours->GetColor(row.tag));
        const uint32_t id = row.tag | kPropertyLowBits;
        UIPopUp* menu = row.menu->GetPopUp();
        const int count = menu->CountItems();
        int ticked = ShapeEntryFor(id, value, count);
        if (ticked < 0) ticked = 0;
        menu->UnmarkAll();
        if (count > 0) menu->ItemAt(ticked)->SetMarked(true);
        row.menu->UpdateLabel();
    }
    if (window != nullptr) window->RedrawAll();
    if (locked) window->UnlockWindow();
}

UIMenuField* UserInterfaceSettingsPage::ShapeMenu(uint32_t entryId) const
{
    for (const TaggedRow& row : fTagged)
        if (row.menu != nullptr && (row.tag | kPropertyLowBits) == entryId) return row.menu;
    return nullptr;
}

UIColorControl* UserInterfaceSettingsPage::ThemeColorControl(uint32_t entryId) const
{
    for (const TaggedRow& row : fTagged)
        if (row.colour != nullptr && row.colour->color == entryId) return row.colour;
    return nullptr;
}

void UserInterfaceSettingsPage::BuildFont(UIListItem* group)
{
    EditorPreferences& p = fEditor.Preferences();
    EditorOptionValues& o = fEditor.Options();
    const float line = PFontManager::Get()->GetLineHeight();
    auto pathField = [&](const char* label, PString* target, const char* help, const char* search)
    {
        auto* field = new UITextControl(200, text_control_option::kSingleLine | text_control_option::kFramed);
        field->SetName(label);
        field->SetText(target->String(), "Font pathname");
        field->SetHelpText(help);
        field->SetSizeLimits(200, 600, 1, line, 1, 0);
        field->SetEnterHandler(
            [this, target](UITextControl* control)
            {
                if (!control->lastEditAccepted) return;
                const char* text = control->GetText();
                target->SetTo(text != nullptr ? text : "");
                Notify(kRestartNotice, false);
            });
        AddRow(group, Labelled(label, field), search);
    };
    if (p.allow_font_and_style_adjustments != 0)
    {
        pathField("UI Font:", &o.uiFont, kFontHelp, "UI font");
        pathField("Chord Font:", &o.uiChordFont, kChordFontHelp, "Chord Font");
        struct StyleRow
        {
            const char* label;
            int32_t* style;
            const char* helpHead;
            const char* search;
        };
        const StyleRow styles[] = {
            {"Chord Note Style:", &p.chord_note_style, "Select chord note style (C in Cmaj7).",
             "Chord Note Style"},
            {"Chord Name Style:", &p.chord_name_style, "Select chord name style (maj7 in Cmaj7).",
             "Chord Name Style"},
            {"Chord Inversion Style:", &p.chord_inversion_style,
             "Select chord inversion style as displayed on the master track.", "Chord Inversion Style"},
        };
        for (const StyleRow& style : styles)
        {
            auto* flags = new UIUniversalController(3, UIUniversalController::kOneRow);
            flags->fLabel = style.label;
            flags->fCaptionWidth = fLabelWidth;
            flags->SetName(style.label);
            flags->SetHelpText((std::string(style.helpHead) + kStyleHelpTail).c_str());
            for (const InterfaceChoice& choice :
                 {InterfaceChoice{"Thin", 1024}, InterfaceChoice{"Light", 512},
                  InterfaceChoice{"Medium", 256}, InterfaceChoice{"Bold", 1}, InterfaceChoice{"Black", 128},
                  InterfaceChoice{"Italic", 2}, InterfaceChoice{"Narrow", 32}})
                flags->AddValue(choice.label, choice.value);
            flags->BindValue(style.style);
            AddRow(group, flags, style.search);
        }
    }

    // Each box is drawn at the size it selects, in one row that breaks into further lines where the page's
    // width runs out: the large sizes' marks make their boxes wide, and lines fixed in advance cut the last
    // box at the window's usual width.
    auto* sizes = new UIFlowRow("font_sizes", -1, PFontManager::ScaleSize(0.2f));
    auto boxes = std::make_shared<std::vector<UICheckBox*>>();
    for (const InterfaceChoice& size : kFontSizes)
    {
        auto* box = new UICheckBox(size.label, static_cast<const PMessage*>(nullptr), nullptr, true);
        box->SetName(size.label);
        char fontName[16];
        std::snprintf(fontName, sizeof fontName, "system+%d", size.value);
        if (PFont* font = PFontManager::Get()->GetFont(fontName, 0, 0, 0))
        {
            box->SetFont(font);
            font->Release();
        }
        box->SetState(p.font_size_delta == size.value ? 1 : 0);
        const int32_t delta = size.value;
        box->SetClickHandler(
            [this, boxes, delta](UIButton* pressed)
            {
                for (UICheckBox* other : *boxes)
                    if (other != pressed) other->SetState(0);
                pressed->SetState(1);
                fEditor.Preferences().font_size_delta = delta;
                Notify(kRestartNotice, false);
            });
        sizes->AddChild(box);
        boxes->push_back(box);
    }
    AddRow(group, Labelled("UI font size", sizes), "UI font size");

    auto* fallback = new UITextControl(200, text_control_option::kSingleLine | text_control_option::kFramed);
    fallback->SetName("fallback_font");
    fallback->SetText(p.fallback_font.String(), "Font pathname");
    fallback->SetHelpText(
        "Fallback font used for Chinese/Japanese/Korean languages.\nEnter full pathname for the "
        "font file.");
    fallback->SetSizeLimits(200, kLargestWidth, 1, line, 1, 0);
    fallback->SetEnterHandler(
        [this](UITextControl* control)
        {
            if (control->lastEditAccepted) FallbackFontEntered(control->GetText());
        });
    AddRow(group, Labelled("Fallback font for CJK languages", fallback),
           "Fallback font used for Chinese/Japanese/Korean languages");
}

void UserInterfaceSettingsPage::FallbackFontEntered(const char* path)
{
    const std::string text = path != nullptr ? path : "";
    // Only a file that opens is taken: a typo would otherwise leave every CJK text without glyphs. A pipe
    // or a folder is no font, and opening a pipe would hold the page up.
    std::ifstream file;
    if (PFile::IsRegularFile(text.c_str())) file.open(text, std::ios::binary);
    if (!file.is_open())
    {
        Notify(kMissingFallbackFontError, true);
        return;
    }
    fEditor.Preferences().fallback_font.SetTo(text.c_str());
    Notify(kRestartNotice, false);
}

void UserInterfaceSettingsPage::BuildRendering(UIListItem* group)
{
    // Both values draw in software; the other one shows the windows through OpenGL (at the next start).
    fRenderDriver = fEditor.Preferences().use_other_render_driver;
    auto* driver =
        new UIUniversalController(1, UIUniversalController::kOneRow | UIUniversalController::kMenu);
    driver->fLabel = "Render driver:";
    driver->fCaptionWidth = fLabelWidth;
    driver->SetName("use_other_render_driver");
    driver->SetHelpText(
        "[b]WARNING![/b]\n\nChange the render driver ONLY when you experience rendering "
        "issues.\nThe best choice is the default (software).\nYou need to restart the application "
        "after changing this setting.");
    driver->AddValue("Default (software)", 0);
    driver->AddValue("OpenGL", 3);
    driver->BindValue(&fRenderDriver);
    driver->fAction = [this](UIUniversalController* control, int32_t)
    { fEditor.Preferences().use_other_render_driver = uint8_t(control->GetValue()); };
    AddRow(group, driver, "DirectX Direct3D Direct3D11 Direct3D12 OpenGL Vulkan render driver");
}

void UserInterfaceSettingsPage::BuildScrolling(UIListItem* group)
{
    EditorPreferences& p = fEditor.Preferences();
    const int32_t mode = UIKitWindow::TrackpadMode();
    fTrackpadMode = mode == 0 || mode == 1 ? mode : -1;
    auto* trackpad =
        new UIUniversalController(1, UIUniversalController::kOneRow | UIUniversalController::kMenu);
    trackpad->fLabel = "Trackpad mode:";
    trackpad->fCaptionWidth = fLabelWidth;
    trackpad->SetName("trackpad_mode");
    trackpad->SetHelpText(
        "For trackspads or Magic Mouse only!\nMouse wheel has its own momentum handling, see "
        "below");
    trackpad->AddValue("Auto", -1);
    trackpad->AddValue("No (mouse wheel)", 0);
    trackpad->AddValue("Yes (trackpad)", 1);
    trackpad->BindValue(&fTrackpadMode);
    trackpad->fAction = [](UIUniversalController* control, int32_t)
    {
        const int32_t chosen = control->GetValue();
        UIKitWindow::SetTrackpadMode(chosen < 0 ? kAutomaticTrackpad : chosen);
    };
    AddRow(group, trackpad, "trackpad momentum scrolling Trackpad Magic Mouse ");

    fInvertScrolling = p.invert_scrolling_direction;
    auto* invert =
        new UIUniversalController(1, UIUniversalController::kOneRow | UIUniversalController::kMenu);
    invert->fLabel = "Invert scrolling direction:";
    invert->fCaptionWidth = fLabelWidth;
    invert->SetName("invert_scrolling_direction");
    invert->SetHelpText("Invert scrolling direction if needed");
    invert->AddValue("No", 0);
    invert->AddValue("Horizontal", 2);
    invert->AddValue("Vertical", 1);
    invert->AddValue("Horizontal & vertical", 3);
    invert->BindValue(&fInvertScrolling);
    invert->fAction = [this](UIUniversalController* control, int32_t)
    {
        fEditor.Preferences().invert_scrolling_direction = int8_t(control->GetValue());
        UIKitWindow::SetScrollInversion(control->GetValue() & 3);
    };
    AddRow(group, invert, "trackpad momentum scrolling Invert direction ");

    struct SpeedRow
    {
        const char* label;
        float* variable;
        void (*publish)(float);
        float minimum;
        float step;
        const char* format;
        const char* unit;
        const char* help;
        const char* search;
    };
    const SpeedRow rows[] = {
        {"Maximum speed:", &p.max_scrolling_delta_y, &toolkit_options::SetMaxScrollingDeltaY, 1, 1, "%.0f",
         "pixels/frame", "Mouse-wheel scrolling maximum speed in pixels/frame", "Scrolling maximum speed"},
        {"Acceleration:", &p.scrolling_delta_mousewheel, &toolkit_options::SetScrollingDeltaMousewheel, 0,
         0.25f, "%.2f", "pixels/event", "Acceleration when using the mousewheel in pixels/event",
         "Scrolling Acceleration"},
        {"Acceleration (auto-scroll):", &p.scrolling_delta_accelerate,
         &toolkit_options::SetScrollingDeltaAccelerate, 0, 0.05f, "%.2f", "pixels/frame",
         "Acceleration when using auto-scroll (when holding the arrow in a scrollbar or at the top/bottom of "
         "lists) in pixels/frame",
         "Scrolling Acceleration (auto-scroll)"},
        {"Deceleration:", &p.scrolling_delta_decelerate, &toolkit_options::SetScrollingDeltaDecelerate, 0,
         0.05f, "%.2f", "pixels/frame",
         "Mouse-wheel deceleration in pixels/frame\nScrolling will slow down and stop sooner for bigger "
         "values.",
         "Scrolling Deceleration"},
    };
    for (const SpeedRow& row : rows)
    {
        auto* selector = new UIValueSelector<float>(0);
        selector->AddFlags(UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_HEIGHT);
        selector->Setup(row.minimum, 100, row.step, row.step, row.format, row.unit);
        selector->SetName(row.label);
        selector->SetHelpText(row.help);
        selector->BindVariable(row.variable);
        // The toolkit's own copy is what the next scroll event reads.
        selector->SetChangeCallback([variable = row.variable, publish = row.publish](UIValueSelector<float>*)
                                    { publish(*variable); });
        AddRow(group, Labelled(row.label, selector), row.search);
        fScrollingSelectors.push_back(selector);
    }
    auto* reset = new UIButton("Reset scrolling settings", [this](UIButton*) { ResetScrolling(); });
    reset->SetName("reset_scrolling");
    AddRow(group, Labelled("", reset), "Reset scrolling settings");
}

void UserInterfaceSettingsPage::ResetScrolling()
{
    EditorPreferences& p = fEditor.Preferences();
    p.max_scrolling_delta_y = toolkit_options::kDefaultMaxScrollingDeltaY;
    p.scrolling_delta_mousewheel = toolkit_options::kDefaultScrollingDeltaMousewheel;
    p.scrolling_delta_accelerate = toolkit_options::kDefaultScrollingDeltaAccelerate;
    p.scrolling_delta_decelerate = toolkit_options::kDefaultScrollingDeltaDecelerate;
    toolkit_options::SetMaxScrollingDeltaY(p.max_scrolling_delta_y);
    toolkit_options::SetScrollingDeltaMousewheel(p.scrolling_delta_mousewheel);
    toolkit_options::SetScrollingDeltaAccelerate(p.scrolling_delta_accelerate);
    toolkit_options::SetScrollingDeltaDecelerate(p.scrolling_delta_decelerate);
    const float values[] = {p.max_scrolling_delta_y, p.scrolling_delta_mousewheel,
                            p.scrolling_delta_accelerate, p.scrolling_delta_decelerate};
    for (size_t i = 0; i < fScrollingSelectors.size() && i < 4; ++i)
        fScrollingSelectors[i]->SetValue(values[i]);
}

UISliderControl* UserInterfaceSettingsPage::Slider(const char* title, int32_t value,
                                                   std::function<void(int32_t)> changed)
{
    auto* slider = new UISliderControl(fSliderWidth, title, "%.0f", 0, 255, "0", "255", nullptr, 0);
    slider->SetName(title);
    slider->SetSizeLimits(fSliderWidth, fSliderWidth, 0, kLargestWidth, 0, 0.5f);
    slider->AddFlags(UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_HEIGHT);
    slider->SetValue(float(value), 3);
    slider->changeCallback = [changed = std::move(changed)](UISliderControl* control, ui_action)
    { changed(int32_t(control->GetValue())); };
    return slider;
}

void UserInterfaceSettingsPage::BuildNoteShading(UIListItem* group)
{
    EditorOptionValues& o = fEditor.Options();
    auto* presets = new UIMenuField("Presets", "Select", fLabelWidth, new UIPopUp(), 0, nullptr);
    presets->SetName("note_shading_presets");
    presets->SetSizeLimits(10, 3000, 0, kLargestWidth, 0, 0.5f);
    presets->AddFlags(UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_HEIGHT);
    for (const ShadingPreset& preset : kShadingPresets)
    {
        auto* item = new UIMenuItem(preset.label, preset.code);
        presets->GetPopUp()->AddItem(item);
    }
    presets->SetChoiceCallback(
        [this](UIMenuField*, UIMenuItem* item)
        {
            if (item != nullptr && item->Message() != nullptr) ApplyShadingPreset(item->Message()->what);
        });
    AddRow(group, presets, "Note Shading Presets");

    int32_t* targets[6] = {&o.velocity0Saturation, &o.velocity64Saturation, &o.velocity128Saturation,
                           &o.velocity0Brightness, &o.velocity64Brightness, &o.velocity128Brightness};
    const char* titles[6] = {"Vel=0 saturation", "Vel=64 saturation", "Vel=127 saturation",
                             "Vel=0 brightness", "Vel=64 brightness", "Vel=127 brightness"};
    auto* block = new UIElement(VERTICAL, "note_shading", 0, 0.5f);
    UIElement* sliderRows[2] = {new UIElement(HORIZONTAL, nullptr, 0, 0.5f),
                                new UIElement(HORIZONTAL, nullptr, 0, 0.5f)};
    for (int i = 0; i < 6; ++i)
    {
        int32_t* target = targets[i];
        UISliderControl* slider = Slider(titles[i], *target,
                                         [this, target](int32_t value)
                                         {
                                             *target = value;
                                             RedrawPreview();
                                         });
        sliderRows[i / 3]->AddChild(slider);
        fShadingSliders.push_back(slider);
    }
    block->AddChild(sliderRows[0]);
    block->AddChild(sliderRows[1]);

    // One bar of sixteen middle Cs whose velocities climb from 0 to 119.
    auto phrase = std::make_unique<PhraseDef>();
    phrase->length = 1024;
    phrase->notes.length = 1024;
    for (int n = 0; n < 16; ++n)
    {
        const int tick = n * 64;
        PhraseNoteEvent note(tick, 64, 60, PhraseNoteEvent::kStrongAccent);
        note.expr = float(tick * 127 / 1024) / 127.0f;
        phrase->notes.AddEvent(note);
    }
    fPreviewInstance = std::make_unique<PhraseInstance>(nullptr);
    fPreviewInstance->length = 1024;
    fPreviewInstance->edit_notes = phrase->notes;
    fPreviewInstance->rendered_notes = phrase->notes;
    // Every note is middle C: the view keeps one row for it and one either side.
    fPreviewInstance->edit_lowest = fPreviewInstance->edit_highest = 60;
    fPreviewInstance->rendered_lowest = fPreviewInstance->rendered_highest = 60;
    // Shown, never edited: the bar fills the element's width and the one pitch its height.
    fPreview = new PhraseEditorElement2(
        nullptr, editing_flags::EF_AUTO_ZOOM_WIDTH | editing_flags::EF_AUTO_FIT_HEIGHT, EM_DISPLAY);
    fPreview->SetName("phrasecolor_preview");
    fPreview->SetHelpText("Velocity Preview");
    const float previewWidth = 3 * fSliderWidth + 16;
    fPreview->SetSizeLimits(previewWidth, previewWidth, PFontManager::ScaleSize(4.0f),
                            PFontManager::ScaleSize(4.0f), 0, 0);
    Scale major;
    major.SetMajor();
    fPreview->SetScale(major);
    fPreview->SetTickRange(0, 1024);
    fPreview->AddPhraseInstance(fPreviewInstance.get());
    fPreview->SetMinRows(3);
    // The fitted row height is worked out from the range before the notes are first measured.
    fPreview->rangeLow = 59;
    fPreview->rangeHigh = 61;
    fPreview->layoutDirty[0] = fPreview->layoutDirty[1] = 1;
    block->AddChild(fPreview);
    AddRow(group, Labelled("Shading by 'Note On' velocity", block), "Shading by 'Note On' velocity");
}

void UserInterfaceSettingsPage::RedrawPreview()
{
    if (fPreview != nullptr && fPreview->Window() != nullptr) fPreview->Invalidate(true);
}

bool UserInterfaceSettingsPage::ApplyShadingPreset(uint32_t code)
{
    const ShadingPreset* preset = nullptr;
    for (const ShadingPreset& candidate : kShadingPresets)
        if (candidate.code == code) preset = &candidate;
    if (preset == nullptr) return false;
    EditorOptionValues& o = fEditor.Options();
    int32_t* targets[6] = {&o.velocity0Saturation, &o.velocity64Saturation, &o.velocity128Saturation,
                           &o.velocity0Brightness, &o.velocity64Brightness, &o.velocity128Brightness};
    for (int i = 0; i < 6; ++i)
    {
        *targets[i] = preset->values[i];
        if (size_t(i) < fShadingSliders.size())
            fShadingSliders[size_t(i)]->SetValue(float(preset->values[i]), 3);
    }
    o.velocity0Hue = 0;
    o.velocity127Hue = 0;
    RedrawPreview();
    return true;
}

UIColorControl* UserInterfaceSettingsPage::Swatch(uint32_t colour, const char* help,
                                                  std::function<void(uint32_t)> changed)
{
    const float line = PFontManager::Get()->GetLineHeight();
    auto* swatch = new UIColorControl(nullptr, line * 2, line, false, false, true, nullptr, 0);
    swatch->SetColor(colour, false);
    swatch->SetHelpText(help);
    // The control keeps its colour as ARGB in either mode: an HCL edit is converted as it is applied.
    swatch->onChange = [changed = std::move(changed)](UIColorControl* control) { changed(control->color); };
    return swatch;
}

void UserInterfaceSettingsPage::BuildChordColoring(UIListItem* group)
{
    EditorPreferences& p = fEditor.Preferences();
    auto colourRow = [&](const char* label, int32_t* target, const char* search)
    {
        UIColorControl* swatch =
            Swatch(uint32_t(*target), kSwatchHelp, [target](uint32_t colour) { *target = int32_t(colour); });
        AddRow(group, Labelled(label, swatch), search);
    };
    colourRow("'By Tonality' major chord:", &p.tonality_major, "'By Tonality' major chord");
    colourRow("'By Tonality' minor chord:", &p.tonality_minor, "'By Tonality' minor chord");
    colourRow("'By Tonality' suspended chord:", &p.tonality_suspended, "'By Tonality' suspended chord");
    colourRow("'By Tonality' diminished chord:", &p.tonality_diminished, "'By Tonality' diminished chord");
    colourRow("'By Tonality' augmented chord:", &p.tonality_augmented, "'By Tonality' augmented chord");

    struct TonalitySlider
    {
        const char* label;
        const char* title;
        int32_t* target;
        const char* help;
        const char* search;
    };
    const TonalitySlider sliders[] = {
        {"'By Tonality' saturation:", "Saturation", &p.tonality_saturation,
         "Saturation for chords when using 'by tonality'", "'By Tonality' saturation"},
        {"'By Tonality' brightness:", "Brightness", &p.tonality_value,
         "Brightness (HSV value) for chords when using 'by tonality'", "'By Tonality' brightness"},
        {"'By Tonality' brightness decrease\nfor other triads:", "Brightness decrease",
         &p.tonality_value_decrease_for_unknown_triads,
         "Brightness (HSV value) is decreased (color becomes darker) for each other triad when using 'by "
         "tonality'",
         "'By Tonality' brightness decrease"},
    };
    for (const TonalitySlider& row : sliders)
    {
        int32_t* target = row.target;
        UISliderControl* slider = Slider(row.title, *target, [target](int32_t value) { *target = value; });
        slider->SetHelpText(row.help);
        AddRow(group, Labelled(row.label, slider), row.search);
    }

    colourRow("'By Consonance' consonant chord:", &p.harmony_harmonic, "By Consonance' consonant chord");
    colourRow("'By Consonance' less consonant chord:", &p.harmony_medium,
              "By Consonance' less consonant chord");
    colourRow("'By Consonance' dissonant chord:", &p.harmony_disharmonic, "By Consonance' dissonant chord");
    colourRow("'By Distance' close to tonal center chord:", &p.distance_close,
              "'By Distance' close to tonal center chord");
    colourRow("'By Distance' farther from tonal center chord:", &p.distance_farther,
              "'By Distance' farther from tonal center chord");
    colourRow("'By Distance' very far from tonal center chord:", &p.distance_distant,
              "'By Distance' very far from tonal center chord");

    fColorChordNotes = p.v47_color_chord_notes;
    auto* byDistance =
        new UIUniversalController(1, UIUniversalController::kOneRow | UIUniversalController::kMenu);
    byDistance->fLabel = "Color chord notes by distance from root:   ";
    byDistance->fCaptionWidth = fLabelWidth;
    byDistance->SetName("v47_color_chord_notes");
    byDistance->SetHelpText(
        "Different colors can be assigned to each chord note, based on the distance from the "
        "root.\nIf this is disabled, the 'Chord note' color is used for all chord notes (see "
        "above). ");
    byDistance->AddValue("No", 0);
    byDistance->AddValue("Yes, chord notes only", 1);
    byDistance->AddValue("Yes, all notes", 2);
    byDistance->BindValue(&fColorChordNotes);
    byDistance->fAction = [this](UIUniversalController* control, int32_t)
    {
        fEditor.Preferences().v47_color_chord_notes = int8_t(control->GetValue());
        if (UIElementWindow* window = Window()) window->RedrawAll();
    };
    AddRow(group, byDistance, "Color chord notes by distance from root");

    for (int i = 0; i < kChordNoteColorCount; ++i)
    {
        char help[64];
        char label[64];
        std::snprintf(help, sizeof help, "Chord note color for '%s'", kChordNoteNames[i]);
        std::snprintf(label, sizeof label, "Chord note '%s' color:", kChordNoteNames[i]);
        UIColorControl* swatch = Swatch(Opaque(uint32_t(p.chord_note_colors_v5[i])), help,
                                        [this, i](uint32_t colour)
                                        {
                                            fEditor.Preferences().chord_note_colors_v5[i] = int32_t(colour);
                                            if (UIElementWindow* window = Window()) window->RedrawAll();
                                        });
        AddRow(group, Labelled(label, swatch), "Chord note color");
        fChordNoteSwatches.push_back(swatch);
    }
    auto* reset = new UIButton("Reset chord note colors", [this](UIButton*) { ResetChordNoteColors(); });
    reset->SetName("reset_chord_note_colors");
    AddRow(group, Labelled("", reset), "Reset chord note colors");
}

void UserInterfaceSettingsPage::ResetChordNoteColors()
{
    EditorPreferences& p = fEditor.Preferences();
    for (int i = 0; i < kChordNoteColorCount; ++i)
        p.chord_note_colors_v5[i] = int32_t(kDefaultChordNoteColors[i]);
    for (size_t i = 0; i < fChordNoteSwatches.size(); ++i)
    {
        UIColorControl* swatch = fChordNoteSwatches[i];
        // SetColor works out the HCL values again for a swatch in that mode.
        swatch->SetColor(Opaque(kDefaultChordNoteColors[i]), false);
        swatch->hsvState = 0;
        swatch->Invalidate();
    }
}

UserInterfaceSettingsPage* GenerateColorSettingsPanel(TESKEditor& editor)
{
    auto* page = new UserInterfaceSettingsPage(editor);
    editor.PageHooks().SetUISettingsRefresh(page, [page] { page->Refresh(); });
    return page;
}
