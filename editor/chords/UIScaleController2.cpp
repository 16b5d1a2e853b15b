#include "editor/chords/UIScaleController2.h"

#include "editor/chords/UIKeyboard.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "theory/PitchClass.h"
#include "theory/ScaleLibrary.h"
#include "theory/ScaleNameLists.h"
#include "theory/TheorySettings.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace
{
constexpr uint32_t kScaleHoverToken = 0xF10000;  // "Global selection active"
constexpr uint32_t kScaleTextToken = 0xB20000;   // "Button text"
constexpr uint32_t kScaleButtonToken = 0xA30000; // the pop-ups' rounded buttons
constexpr uint32_t kScaleCheckBoxToken = 0xC00000;
constexpr uint32_t kScaleHelpTextToken = 0xF30000;
constexpr uint32_t kHelpKeyboardColour = 0xFF0094FF;

int ClampedRoot(int root)
{
    return std::clamp(root, 0, 11);
}

int PitchClassOfRoot(int root)
{
    return ((root % 12) + 12) % 12;
}

bool InsideLabel(const PRect& rect, PPoint point)
{
    return rect.IsValid() && point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

// The major or minor counterpart of a scale name ("Harmonic Minor" for "Harmonic Major"); empty when the
// name has neither word.
std::string Counterpart(const std::string& name)
{
    std::string flipped = name;
    if (const size_t at = flipped.find("Major"); at != std::string::npos)
        return flipped.replace(at, 5, "Minor");
    if (const size_t at = flipped.find("Minor"); at != std::string::npos)
        return flipped.replace(at, 5, "Major");
    return {};
}

// The check box that binds the owner's "chords follow" option, after a separator.
void AddChordsFollow(UIElement* group, int32_t* flag)
{
    if (flag == nullptr) return;
    group->AddChild(new UIBorder(1, 0));
    auto* box = new UICheckBox("Chords follow scale changes", 0u, nullptr, false);
    box->SetName("follow");
    box->SetFillTokens(box->FillToken(), kScaleCheckBoxToken, box->FillToken());
    box->BindState(flag);
    group->AddChild(box);
}
} // namespace

UIScaleController2::UIScaleController2(int32_t rootOnly, int32_t readOnly)
    : UIElement(PRect(0, 0, 10, 10), "scalecontroller", 0x5A, 1, 64000, 1, 64000, -2, 0.5f),
      fRootOnly(rootOnly != 0), fReadOnly(readOnly != 0)
{
    AddLayoutRule(0x0C10, 0);
    AddLayoutRule(0x3020, 0);
    PFont* font = PFontManager::Get()->GetChordFont();
    fRootLabel = std::make_unique<PFormattedText>("C#/Db", font, 0xFF000000);
    fScaleLabel = std::make_unique<PFormattedText>("Major", font, 0xFF000000);
    PFormattedText space(" ", font, 0xFF000000);
    fGap = static_cast<int16_t>(space.GetWidth());
    if (font != nullptr) font->Release();
    CalculateLimits();
}

UIScaleController2::~UIScaleController2() = default;

const char* UIScaleController2::RootName(int root)
{
    const auto index = static_cast<size_t>(ClampedRoot(root));
    switch (ReadTheorySetting(theory_settings::kChordNotation))
    {
    case 0:
        return kEnharmonicKeyNames[index];
    case 1:
        return kUnicodeSharpNoteNames[index];
    default:
        return kUnicodeFlatNoteNames[index];
    }
}

void UIScaleController2::SetScale(const Scale* scale, bool notify)
{
    if (scale == nullptr) return;
    SetScale(*scale, notify);
}

void UIScaleController2::SetScale(const Scale& scale, bool notify)
{
    if (scale.IsSameAs(&fScale) && scale.name == fScale.name && scale.root == fScale.root) return;
    fScale = scale;
    UpdateLabels();
    if (notify && fChanged) fChanged(this);
}

void UIScaleController2::UpdateLabels()
{
    fRootLabel->SetText(RootName(fScale.root));
    fScaleLabel->SetText(fScale.name);
    // Asking for the layout forgets the measured size, which is measured again at once.
    RequestRelayout();
    CalculateLimits();
    Invalidate();
}

int32_t UIScaleController2::TextWidth(PFormattedText* text) const
{
    return text != nullptr ? text->GetWidth() : 0;
}

void UIScaleController2::CalculateLimits()
{
    float width = static_cast<float>(TextWidth(fRootLabel.get()) + fGap);
    if (!fRootOnly) width += static_cast<float>(TextWidth(fScaleLabel.get()));
    const float height = PFontManager::Get()->GetLineHeight();
    SetPreferredSize(width, height);
    SetLimits(width, width, height, height);
    ApplyLimitsAndRules();
}

PRect UIScaleController2::RootLabelRect() const
{
    int32_t width = 0, height = 0;
    fRootLabel->GetSize(&width, &height);
    return PRect(fFrame.left, fFrame.top, fFrame.left + static_cast<float>(width), fFrame.bottom);
}

PRect UIScaleController2::ScaleLabelRect() const
{
    if (fRootOnly) return PRect(0, 0, -1, -1);
    const float left = fFrame.left + static_cast<float>(fRootLabel->GetWidth() + fGap);
    return PRect(left, fFrame.top, fFrame.right, fFrame.bottom);
}

void UIScaleController2::Draw(PDrawSurface* surface)
{
    auto colour = [&](bool hovered)
    {
        uint32_t c = ResolveColorToken(hovered ? kScaleHoverToken : kScaleTextToken);
        if (!IsEnabled()) c = (c & 0x00FFFFFF) | 0x80000000;
        return c;
    };
    fRootLabel->SetColour(colour(fHoverRoot));
    const PPoint rootAt(fFrame.left, fFrame.top);
    fRootLabel->Draw(surface, &rootAt);
    if (fRootOnly) return;
    fScaleLabel->SetColour(colour(fHoverScale));
    const PPoint scaleAt(fFrame.left + static_cast<float>(fRootLabel->GetWidth() + fGap), fFrame.top);
    fScaleLabel->Draw(surface, &scaleAt);
}

void UIScaleController2::MouseMoved(PPoint point, UITransitMode mode, PMessage*)
{
    if (!IsEnabled() || fReadOnly) return;
    const bool root = fHoverRoot, scale = fHoverScale;
    if (mode == UI_TRANSIT_EXITED)
    {
        fHoverRoot = fHoverScale = false;
        if (fWindow != nullptr) UICursor::SetTo(CURSOR_ARROW, fWindow);
    }
    else
    {
        fHoverRoot = InsideLabel(RootLabelRect(), point);
        fHoverScale = InsideLabel(ScaleLabelRect(), point);
    }
    if (root != fHoverRoot || scale != fHoverScale) Invalidate();
}

void UIScaleController2::OpenPopUp(UIElement* content, const PRect& anchor)
{
    auto* window = dynamic_cast<UIWindowBase*>(fWindow);
    if (window == nullptr)
    {
        delete content;
        return;
    }
    window->OpenStandardModalLayer(anchor, 1, content, nullptr, 0, 0, {});
}

void UIScaleController2::ClosePopUp()
{
    if (auto* window = dynamic_cast<UIWindowBase*>(fWindow)) window->CloseTransientLayer();
}

void UIScaleController2::MouseDown(PPoint point, int, int, int)
{
    if (!IsEnabled() || fReadOnly) return;
    if (InsideLabel(RootLabelRect(), point))
        OpenPopUp(PrepareNoteSelector(), RootLabelRect());
    else if (InsideLabel(ScaleLabelRect(), point))
        OpenPopUp(PrepareScaleSelector(), ScaleLabelRect());
}

void UIScaleController2::MouseWheel(PPoint point, float delta, int)
{
    if (!IsEnabled() || fReadOnly) return;
    if (InsideLabel(RootLabelRect(), point))
    {
        Scale copy(fScale);
        const int root = PitchClassOfRoot(copy.root);
        copy.root = static_cast<int16_t>(delta >= 0 ? (root + 1) % 12 : (root + 11) % 12);
        copy.UpdateDegreeTable();
        SetScale(copy, true);
        return;
    }
    const std::string flipped = Counterpart(fScale.name.String());
    if (!flipped.empty()) ChooseScaleName(flipped.c_str());
}

void UIScaleController2::ChooseRoot(int root)
{
    if (root < 0 || root > 11) return;
    Scale copy(fScale);
    copy.root = static_cast<int16_t>(root);
    copy.UpdateDegreeTable();
    SetScale(copy, true);
}

void UIScaleController2::ChooseScaleName(const char* name)
{
    ScaleLibrary* library = GetScaleLibrary();
    Scale chosen;
    if (name == nullptr || library == nullptr || !library->FindScale(name, &chosen)) return;
    chosen.root = static_cast<int16_t>(PitchClassOfRoot(fScale.root));
    chosen.UpdateDegreeTable();
    chosen.valid = 1;
    SetScale(chosen, true);
}

UIElement* UIScaleController2::PrepareNoteSelector()
{
    auto* group = new UIElement(VERTICAL, "noteselector", 0, 0.5f);
    auto* row = new UIElement(HORIZONTAL, "notes", 0, 0.5f);
    row->SetSpacing(0);
    for (int pc = 0; pc < 12; ++pc)
    {
        auto* button = new UIButton(RootName(pc),
                                    [this, pc](UIButton*)
                                    {
                                        ChooseRoot(pc);
                                        ClosePopUp();
                                    });
        button->SetRounded(kScaleButtonToken, -1, false);
        row->AddChild(button);
    }
    group->AddChild(row);
    AddChordsFollow(group, fChordsFollow);
    return group;
}

UIElement* UIScaleController2::PrepareScaleSelector()
{
    struct choice
    {
        const char* label;
        const char* name;
    };
    static constexpr choice kRow1[] = {
        {"Natural Major", "Major"}, {"Harmonic Major", "Harmonic Major"}, {"Melodic Major", "Melodic Major"}};
    static constexpr choice kRow2[] = {
        {"Natural Minor", "Minor"}, {"Harmonic Minor", "Harmonic Minor"}, {"Melodic Minor", "Melodic Minor"}};
    static constexpr choice kRow3[] = {
        {"Ionian", "Ionian"},         {"Dorian", "Dorian"},   {"Phrygian", "Phrygian"}, {"Lydian", "Lydian"},
        {"Mixolydian", "Mixolydian"}, {"Aeolian", "Aeolian"}, {"Locrian", "Locrian"}};
    static constexpr choice kRow4[] = {
        {"Major Set", "Major Set"}, {"Minor Set", "Minor Set"}, {"Major+Minor Set", "Major+Minor Set"}};

    auto* group = new UIElement(VERTICAL, "scaleselector", 0, 0.5f);
    auto addRow = [&](const choice* choices, size_t count, bool spaced, const char* name)
    {
        auto* row = new UIElement(HORIZONTAL, name, 0, 0.5f);
        if (!spaced) row->SetSpacing(0);
        for (size_t i = 0; i < count; ++i)
        {
            const std::string scaleName = choices[i].name;
            auto* button = new UIButton(choices[i].label,
                                        [this, scaleName](UIButton*)
                                        {
                                            ChooseScaleName(scaleName.c_str());
                                            ClosePopUp();
                                        });
            button->SetRounded(kScaleButtonToken, -1, false);
            row->AddChild(button);
        }
        group->AddChild(row);
    };
    addRow(kRow1, std::size(kRow1), true, "major");
    addRow(kRow2, std::size(kRow2), true, "minor");
    addRow(kRow3, std::size(kRow3), false, "modes");
    addRow(kRow4, std::size(kRow4), false, "sets");

    auto* menu = new UIPopUp;
    BuildScaleMenu(menu, fScale.name.String());
    auto* field = new UIMenuField(menu, 0);
    field->SetName("other");
    field->SetLabel("Select Other...");
    field->SetSizeLimits(10, 300, 10, 50, field->Weight(), field->Ortho());
    field->SetHelpText("Select a scale from the menu");
    field->SetChoiceCallback(
        [this](UIMenuField* chosenField, UIMenuItem* item)
        {
            const PMessage* message = item != nullptr ? item->Message() : nullptr;
            const char* name = message != nullptr ? message->GetString("name", 0) : nullptr;
            if (name != nullptr) ChooseScaleName(name);
            chosenField->SetLabel("Select Other...");
            ClosePopUp();
        });
    group->AddChild(field);
    AddChordsFollow(group, fChordsFollow);
    return group;
}

UIElement* UIScaleController2::BuildHelpElement()
{
    PString text;
    const char* root = kEnharmonicKeyNames[static_cast<size_t>(PitchClassOfRoot(fScale.root))];
    if (fRootOnly)
        text = PString::Format(fReadOnly ? "[b]Root note[/b] is %s"
                                         : "[b]Root note[/b] is %s\n\nClick on the root note set it, or use "
                                           "the mouse wheel",
                               root);
    else
        text =
            PString::Format(fReadOnly ? "[b]Scale[/b] is %s"
                                      : "[b]Scale[/b] is %s\n\nClick on the root note or scale name to set "
                                        "them",
                            fScale.GetName().String());
    auto* group = new UIElement(VERTICAL, "scalehelp", 0, 0.5f);
    const float margin = PFontManager::ScaleSize(0.8f);
    group->SetMargins(margin, margin, margin, margin);
    group->AddChild(new UIString(text.String(), nullptr, kScaleHelpTextToken, false));
    auto* keyboard = new UIKeyboard(0, 11, static_cast<int>(PFontManager::ScaleSize(3)), false);
    keyboard->SetName("scalekb");
    keyboard->SetSelectionColour(kHelpKeyboardColour);
    const int base = PitchClassOfRoot(fScale.root);
    keyboard->SetSelection(base, 1);
    for (int16_t interval : fScale.intervals)
        keyboard->SetSelection(PitchClassOfRoot(base + interval), 1);
    keyboard->highlightNote1 = static_cast<uint8_t>(base);
    group->AddChild(keyboard);
    group->CalculateGroupLimits();
    const float width = group->PreferredWidth();
    const float height = group->PreferredHeight();
    group->SetFrame(PRect(0, 0, width, height));
    group->RecalculateLayout(width, height);
    return group;
}

void UIScaleController2::UpdateHelpText(PPoint)
{
    SetHelpText("");
    SetHelpElement(BuildHelpElement());
}
