#include "editor/chords/UIChordOptionsMenu.h"

#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "theory/BasicChord.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
struct option_entry
{
    const char* label;
    uint32_t code;
    uint32_t group;
    bool separatorBefore;
};

constexpr option_entry kOptionEntries[] = {
    {"Color: None", FourCC("col0"), CMF_COLOR, false},
    {"Color: By Consonance", FourCC("col1"), CMF_COLOR, false},
    {"Color: By Tonality", FourCC("col2"), CMF_COLOR, false},
    {"Color: By Distance From Tonal Center", FourCC("col5"), CMF_COLOR, false},
    {"Color: By Common Notes", FourCC("col3"), CMF_COLOR_COMMON_NOTES, false},
    {"Color: By Chord Suggestion", FourCC("col4"), CMF_COLOR_SUGGESTION, false},
    {"Preview Off", FourCC("pOff"), CMF_PREVIEW, true},
    {"Preview Using Chord Preview Instrument", FourCC("pPre"), CMF_PREVIEW, false},
    {"Preview Using Active Track Instrument", FourCC("pAct"), CMF_PREVIEW, false},
    {"Preview: Chord", FourCC("pCho"), CMF_PREVIEW, true},
    {"Preview: Chord+Bass", FourCC("pChB"), CMF_PREVIEW, false},
    {"Preview: Phrase In Phrase Editor", FourCC("pPhr"), CMF_PREVIEW, false},
    {"Preview: Selected Phrase In Composition", FourCC("pSel"), CMF_PREVIEW, false},
    {"Preview: Phrase Browser Selection", FourCC("pBro"), CMF_PREVIEW, false},
    {"Preview: Play Root Position", FourCC("pRoo"), CMF_PREVIEW, true},
    {"Enable MIDI In", FourCC("midi"), CMF_MIDI_IN, true},
    {"Select Next Chord After MIDI Input", FourCC("mids"), CMF_MIDI_IN, false},
    {"Allow Entering Chord Name By Double-click", FourCC("allw"), CMF_NAME_ENTRY, true},
};

constexpr uint32_t kPreviewModeCodes[] = {FourCC("pOff"), FourCC("pPre"), FourCC("pAct")};
constexpr struct
{
    uint32_t code;
    int32_t bits;
} kPreviewContent[] = {{FourCC("pCho"), 0x4},
                       {FourCC("pChB"), 0x8},
                       {FourCC("pPhr"), 0x10},
                       {FourCC("pSel"), 0x20},
                       {FourCC("pBro"), 0x40}};
constexpr uint32_t kSelectNextCode = FourCC("mids");
constexpr uint32_t kIconMenu = FourCC("menu");

std::string Line(const char* colour, const char* meaning)
{
    return std::string("[c:") + colour + "]['circ'][/c] : " + meaning;
}

std::string TonalityLine(const char* chordName, const char* meaning)
{
    BasicChord chord;
    chord.SetFromName(chordName);
    char colour[16];
    std::snprintf(colour, sizeof colour, "%6X", chord.GetTonalityColor());
    return Line(colour, meaning);
}

UIMenuItem* ItemWithCode(UIPopUp* menu, uint32_t code)
{
    for (int i = 0; i < menu->CountItems(); ++i)
        if (UIMenuItem* item = menu->ItemAt(i); item->Message() != nullptr && item->Message()->what == code)
            return item;
    return nullptr;
}
} // namespace

UIChordOptionsMenu::UIChordOptionsMenu(ChordMenuFlags flags)
    : UIButton("Options", [](UIButton*) {}), menuFlags(flags)
{
    const float lineHeight = PFontManager::Get()->GetLineHeight();
    SetupAsIconButton(kIconMenu, kIconMenu, true, "Options", static_cast<int>(lineHeight), 0.9f,
                      ResolveColorToken(0xA00000), ResolveColorToken(0xA10000));
    ClearLayoutRules();
    SetSizeLimits(lineHeight, lineHeight, lineHeight, lineHeight, 0, 0.5f);
    SetPreferredSize(lineHeight, lineHeight);
    FixSizeToPreferred();
    SetRounded(0xA30000, static_cast<int>(lineHeight / 2), false);
    SetHelpText("Options");
    SetClickHandler([this](UIButton*) { OpenMenu(); });
    SetEnabled(false);
}

UIChordOptionsMenu::~UIChordOptionsMenu() = default;

void UIChordOptionsMenu::BuildMenu(UIPopUp* menu) const
{
    for (const option_entry& entry : kOptionEntries)
    {
        if ((menuFlags & entry.group) == 0) continue;
        if (entry.separatorBefore && menu->CountItems() > 0) menu->AddSeparator();
        menu->AddItem(new UIMenuItem(entry.label, entry.code));
    }
}

void UIChordOptionsMenu::SetSettings(UIChordSettings* chordSettings, UIPopUp* menu)
{
    settings = chordSettings;
    SetEnabled(settings != nullptr);
    if (menu == nullptr || settings == nullptr) return;
    auto mark = [menu](uint32_t code, bool on)
    {
        if (UIMenuItem* item = ItemWithCode(menu, code)) item->SetMarked(on);
    };
    const int32_t mode = settings->ColorMode();
    for (int i = 0; i <= 5; ++i)
        mark(FourCC("col0") + static_cast<uint32_t>(i), mode == i);
    const int32_t options = settings->PreviewOptions();
    for (int i = 0; i < 3; ++i)
        mark(kPreviewModeCodes[i], (options & 3) == i);
    for (const auto& content : kPreviewContent)
        mark(content.code, (options & 0x7C) == content.bits);
    mark(FourCC("pRoo"), (options & 0x8000) != 0);
    mark(FourCC("allw"), settings->AllowNameEntry() != 0);
    mark(FourCC("midi"), settings->MidiInEnabled() != 0);
    mark(kSelectNextCode, settings->SelectNextForMidiIn() != 0);
}

void UIChordOptionsMenu::OpenMenu()
{
    UIElementWindow* window = Window();
    if (window == nullptr || settings == nullptr) return;
    UIPopUp menu;
    BuildMenu(&menu);
    SetSettings(settings, &menu);
    const PRect frame = GetFrame();
    UIMenuItem* chosen = menu.Go(PPoint(frame.left, frame.bottom), window, this);
    SetState(0);
    Invalidate();
    if (chosen != nullptr && chosen->Message() != nullptr) Choose(chosen->Message()->what);
}

std::vector<std::string> UIChordOptionsMenu::LegendLines(uint32_t code)
{
    switch (code)
    {
    case FourCC("col1"):
        return {Line("5BEF71", "Consonant"), Line("FFE800", "Less Consonant"), Line("FF0000", "Dissonant"),
                "(Continuous color gradient)"};
    case FourCC("col2"):
        return {TonalityLine("I", "Major quality"),         TonalityLine("Im", "Minor quality"),
                TonalityLine("Idim", "Diminished quality"), TonalityLine("Iaug", "Augmented quality"),
                TonalityLine("Isus2", "Suspended quality"), "(Colors are mixed)"};
    case FourCC("col3"):
        return {Line("64E400", "Includes current chord notes"),
                Line("64E8FF", "Contains some chord notes but also non-chord notes"),
                Line("6464FF", "Contains only non-chord notes"), "(Continuous color gradient)"};
    case FourCC("col4"):
        return {Line("FFFFFF", "Not suggested (outside of chord rules)"),
                Line("A0F0A0", "Weak suggestion (unusual or small probability)"),
                Line("00D000", "Strong suggestion (usual or high probability)"),
                "(Continuous color gradient)"};
    case FourCC("col5"):
        return {Line("5BEF71", "Close to tonal center"), Line("FFE800", "Farther from tonal center"),
                Line("FF0000", "Very far from tonal center"), "(Continuous color gradient)"};
    default:
        return {};
    }
}

void UIChordOptionsMenu::Choose(uint32_t code)
{
    if (settings == nullptr) return;
    const int32_t options = settings->PreviewOptions();
    if (code >= FourCC("col0") && code <= FourCC("col5"))
    {
        settings->SetColorMode(static_cast<int32_t>(code - FourCC("col0")));
        settings->UpdateAllColors();
        const std::vector<std::string> lines = LegendLines(code);
        auto* window = dynamic_cast<UIWindowBase*>(Window());
        if (!lines.empty() && window != nullptr)
        {
            const PRect frame = GetFrame();
            const PPoint point(std::floor((frame.left + frame.right) / 2), std::floor(frame.bottom));
            fLastLegend = UIChordButton::OpenLegend(window, point, kLegendMicros, lines);
        }
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (code == kPreviewModeCodes[i])
        {
            settings->SetPreviewOptions((options & ~3) | i);
            return;
        }
    for (const auto& content : kPreviewContent)
        if (code == content.code)
        {
            settings->SetPreviewOptions((options & ~0x7C) | content.bits);
            return;
        }
    switch (code)
    {
    case FourCC("pRoo"):
        settings->SetPreviewOptions(options ^ 0x8000);
        return;
    case FourCC("midi"):
        settings->SetMidiInEnabled(settings->MidiInEnabled() != 0 ? 0 : 1);
        return;
    case FourCC("allw"):
        settings->SetAllowNameEntry(settings->AllowNameEntry() != 0 ? 0 : 1);
        return;
    case kSelectNextCode:
        settings->SetSelectNextForMidiIn(settings->SelectNextForMidiIn() != 0 ? 0 : 1);
        return;
    default:
        return;
    }
}

void UIChordOptionsMenu::UpdateHelpText(PPoint)
{
    std::string text = "Chord ";
    auto join = [&text](const char* separator, const char* part)
    {
        if (!text.ends_with(' ')) text += separator;
        text += part;
    };
    if ((menuFlags & CMF_COLOR) != 0) text += "display";
    if ((menuFlags & CMF_PREVIEW) != 0) join("/", "preview");
    if ((menuFlags & CMF_MIDI_IN) != 0) join("/", "MIDI input");
    join(" ", "options.");
    SetHelpText(text.c_str());
    if (!text.empty()) AddFlags(UI_SHOW_HELP_TEXT);
}
