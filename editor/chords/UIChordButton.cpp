/*
 * Shows one chord as a button and turns mouse input into preview, selection, dragging, menus and
 * name entry. SetChord derives size, label, font and layout from the chord; the fill comes
 * separately from UpdateColor, which asks ComputeColor for the colour of the mode in force. A
 * press goes first to the weight bar and the length text, then to drag, menu, double click or
 * multi-selection; a plain press runs preview, selection, current-chord update and click callback
 * in that order. The group holds what buttons share: the button list, the selected button, the
 * current chord, the scale and the settings.
 */
#include "editor/chords/UIChordButton.h"

#include "editor/DragSources.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordGroup.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "framework/RunAsync.h"
#include "platform/os/SystemTime.h"
#include "theory/ChordDisplayName.h"
#include "theory/ChordProgression.h"
#include "theory/TheorySettings.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kChordWhite = 0xFFFFFFFFu;
constexpr uint32_t kChordGrey = 0xFF999999u;
constexpr uint32_t kChordBlack = 0xFF000000u;
constexpr uint32_t kHighlightFrame = 0xFFFFFF00u;
constexpr uint32_t kInactiveToken = 0xF10000u;
constexpr uint32_t kWeightFill = 0xFF5FEFB8u;
// Weights of 0 to 1 show as 0 to 20 on the bar. The bar's change callback goes back with a factor
// of 0.05, the inverse of this, so the two numbers must change together.
constexpr float kWeightScale = 20.0f;

constexpr const char* kBaseSample = "C#maj7sus4";

// The font manager keeps the sample's size with its text and row heights: every chord button of its life
// has one base size, measured once its faces are loaded, and the next manager (the next plug-in instance
// after the last one closed) measures it again at the size the preferences then give.
void MeasureBase(float* width, float* height)
{
    // The margins scale with the font: a sample 20 high gives 20 + 5 + 10 = 35. Either output may
    // be null, which lets MeasureBaseSize and BaseHeight each ask for one value.
    const PFontManager::kept_sample sample = PFontManager::Get()->KeptSampleSize(kBaseSample);
    if (width != nullptr) *width = static_cast<float>(sample.width + 8);
    if (height != nullptr)
        *height = static_cast<float>(sample.height + sample.height / 4 + sample.height / 2);
}

// A null button counts as up, and a state other than 0 counts as down.
bool IsDown(const UIButton* button)
{
    return button != nullptr && button->GetState() != 0;
}
} // namespace

// The result is either a literal or points into the caller's buffer, so it must not be used after
// the buffer is gone. 576 splits into 2 quarters and a rest of 64 and gives "2/4 + 1/16"; 128 has
// no full quarter and gives just "1/8"; 300 leaves a rest of 44 and gives null.
const char* ChordLengthText(int length, char (&buffer)[32])
{
    if (length <= 0) return "---";
    const int quarters = length / UIChordButton::kQuarter;
    const int rest = length % UIChordButton::kQuarter;
    const char* part = nullptr;
    switch (rest)
    {
    case 0:
        std::snprintf(buffer, sizeof buffer, "%d/4", quarters);
        return buffer;
    case 64:
        part = "1/16";
        break;
    case 128:
        part = "1/8";
        break;
    case 192:
        part = "3/16";
        break;
    default:
        return nullptr;
    }
    if (quarters == 0) return part;
    std::snprintf(buffer, sizeof buffer, "%d/4 + %s", quarters, part);
    return buffer;
}

// The children are built first and SetChord runs last, because it also sizes the weight bar and
// fills the length text when the option bits asked for them.
UIChordButton::UIChordButton(const BasicChord* source, UIChordGroup* owner, ChordButtonFlag options)
    : UIElement(VERTICAL, "chordbutton", 0, 0.5f), flags(options), group(owner)
{
    SetSpacing(0);
    AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_SHOW_HELP_TEXT);

    button = new UIButton("", [](UIButton*) {});
    // The chord button forwards its presses; the inner button only flips and draws.
    button->ClearFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT);
    button->ClearLayoutRules();
    button->SetBehaviour(UIB_TOGGLE);
    // This fill is the lasting one for compact buttons as far as the colour modes go, because
    // UpdateColor leaves before computing a mode colour for them.
    const uint32_t fill = (flags & CB_GREY) != 0 ? kChordGrey : kChordWhite;
    button->SetFillTokens(fill, fill, fill);
    button->SetLabelStyle(kChordBlack, kChordBlack);
    button->SetEdgeTokens(kChordBlack, kChordBlack);
    AddChild(button);

    if ((flags & (CB_WEIGHT_BAR | CB_WEIGHT_EDITABLE)) != 0)
    {
        weightBar = new UISliderControl(40, "", "%.0f", 0, kWeightScale, nullptr, nullptr, nullptr,
                                        (flags & CB_WEIGHT_EDITABLE) != 0 ? 9 : 13);
        weightBar->SetSizeLimits(10, 400, 8, 8, 0, 0.5f);
        weightBar->SetHeight(8);
        weightBar->SetStyle(slider_style::kTraffic, kWeightFill, kChordBlack);
        weightBar->fillColor = kWeightFill;
        weightBar->SetValue(weight * kWeightScale, 3);
        if ((flags & CB_WEIGHT_EDITABLE) != 0)
            weightBar->changeCallback = [this](UISliderControl* bar, ui_action)
            {
                const float value = bar->GetValue();
                // A bar at 0 is read as 1, so dragging it to the bottom stores a weight of 0.05
                // and not 0. A bar at 10 stores 0.5.
                weight = (value > 0 ? value : 1) * 0.05f;
                // Without a linked rule the new weight stays in the button alone. With one, the
                // rule gets the weight directly and the rule database is told which rule changed.
                if (linkedRule == nullptr) return;
                linkedRule->weight = weight;
                // The rule set is written at the next save of the rule library.
                if (ChordProgressionRuleDB* rules = GetChordProgressionRuleDB())
                    rules->MarkRuleChanged(linkedRule);
            };
        AddChild(weightBar);
    }
    if ((flags & CB_LENGTH) != 0)
    {
        lengthText = new UIURLString(
            "---", [this](UIURLString*) { OpenLengthMenu(); }, false);
        lengthText->color = 0xF30000;
        lengthText->hoverColor = 0xFF9BC0FF;
        lengthText->SetHelpText(
            "Chord length (1/4=Quarter Note)\nEither all chords have a length specified, or none.");
        AddChild(lengthText);
    }
    SetChord(source);
}

// Defined here because the header only forward-declares ChordProgression, and the unique_ptr in
// dragChords needs the complete type to delete it.
UIChordButton::~UIChordButton() = default;

float UIChordButton::MeasureBaseSize()
{
    float width = 0;
    MeasureBase(&width, nullptr);
    return width;
}

float UIChordButton::BaseHeight()
{
    float height = 0;
    MeasureBase(nullptr, &height);
    return height;
}

// The own scale wins even when it has no name. The pointer leads into this button or its group, so
// it must not be kept beyond their life or across a change of useOwnScale.
const Scale* UIChordButton::ButtonScale() const
{
    if (useOwnScale) return &ownScale;
    if (group != nullptr) return &group->scale;
    return nullptr;
}

const PString& UIChordButton::LabelText() const
{
    return button->Label();
}

// Can be called again at any time: size, label, font and layout rules are all rebuilt from the new
// chord. The fill colour is not recomputed here; that takes a call to UpdateColor.
void UIChordButton::SetChord(const BasicChord* source)
{
    if (source != nullptr)
        chord = *source;
    else
        chord.SetMajor();

    const float baseWidth = MeasureBaseSize();
    const float baseHeight = BaseHeight();
    float height = baseHeight;
    float width = baseWidth;
    // With a base of 100 by 40, a compact button becomes 80 wide and 50 high. The casts to int
    // drop fractions, which keeps the sizes whole when the base is whole.
    if ((flags & CB_COMPACT) != 0)
    {
        height = baseHeight + static_cast<float>(static_cast<int>(baseHeight) / 4);
        width = static_cast<float>(static_cast<int>(4 * baseWidth) / 5);
    }
    // Applied after the compact step, so the two combine: the 50 of a compact button shrinks to
    // 650 / 16 = 40, while its width stays at 80 because it was already reduced. A plain 100 by 40
    // button becomes 81 by 32.
    if ((flags & CB_SMALL) != 0)
    {
        height = static_cast<float>(static_cast<int>(height * 13) / 16);
        if ((flags & CB_COMPACT) == 0) width = static_cast<float>(static_cast<int>(width * 13) / 16);
    }
    button->SetSizeLimits(width, width, height, (flags & CB_FREE_HEIGHT) != 0 ? 1024 : height, 1.0f, 0.5f);
    if (weightBar != nullptr) weightBar->SetSizeLimits(width, width, 1, 64000, 1.0f, 0.5f);

    SetLengthText(chord.length);

    Scale scaleCopy;
    const Scale* scale = ButtonScale();
    bool withScale = false;
    // A group scale without a name counts as no scale, and the chord is then named without one.
    // The own scale is passed on in both cases, named here or unnamed in the branch below.
    if (scale != nullptr && !scale->name.IsEmpty())
    {
        scaleCopy = *scale;
        withScale = true;
    }
    else if (useOwnScale)
    {
        scaleCopy = ownScale;
        withScale = true;
    }
    // Filled by GetFullName and used below as the point where the name splits into root and
    // quality.
    int rootLength = 0;
    PString name =
        chord.GetFullName(15, withScale ? &scaleCopy : nullptr, true, false, &rootLength, true, false, 0.7f);
    const std::string full(name.String());
    std::string label = full;
    // The three label options are tested in this order and the first one set wins, so root beats
    // quality and quality beats bass. With none set the full name stays.
    if ((flags & CB_SHOW_ROOT) != 0)
    {
        int cut = rootLength;
        // A root length past the end falls back to one character less than the name, or to 0 for
        // an empty name. The max below stops a negative length, which would turn into a huge
        // size_t and keep the whole name.
        if (cut > static_cast<int>(full.size())) cut = full.empty() ? 0 : static_cast<int>(full.size()) - 1;
        label = full.substr(0, static_cast<size_t>(std::max(cut, 0)));
    }
    else if ((flags & CB_SHOW_QUALITY) != 0)
    {
        // The offset is held between 0 and the name's size, because substr throws when it starts
        // past the end.
        label = full.substr(std::min(static_cast<size_t>(std::max(rootLength, 0)), full.size()));
        // A major chord has no quality text of its own, so an "M" is put in. It goes in front of
        // the first closing tag to stay inside the markup: "[/b]" becomes "M[/b]". Without such a
        // tag the label is "M" alone.
        if (std::strcmp(chord.name.String(), "Major") == 0)
        {
            const size_t tag = label.find("[/");
            label = tag == std::string::npos ? std::string("M") : label.insert(tag, "M");
        }
    }
    else if ((flags & CB_SHOW_BASS) != 0)
    {
        // The last slash starts the bass, so "C/G" gives "/G". A slash at the very start of the
        // name does not count either.
        const size_t slash = full.rfind('/');
        // A slash inside a closing markup tag is no bass.
        label = slash != std::string::npos && slash > 0 && full[slash - 1] != '[' ? full.substr(slash) : "-";
        // A chord with a negative bass has none, so a slash found in its name belongs to the name
        // itself and the dash is shown.
        if (label != "-" && chord.bass < 0) label = "-";
    }
    button->SetLabel(label.c_str());

    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts->GetFont("chord", 0, -height, 0);
    int32_t labelWidth = 0;
    int32_t labelHeight = 0;
    if (font != nullptr) fonts->StringWidth(label.c_str(), &labelWidth, &labelHeight, font);
    // A label as wide as the button or wider does not fit at the normal size. The first font is
    // released before the pointer is replaced, so each font fetched here is released exactly once.
    if (font != nullptr && static_cast<float>(labelWidth) >= width)
    {
        font->Release();
        font = fonts->FitFontToBox(label.c_str(), static_cast<int32_t>(width), static_cast<int32_t>(height),
                                   "chord", 0);
    }
    button->SetFont(font);
    // Released only after SetFont has received the font; giving up the reference earlier could
    // hand the button a font that is already gone.
    if (font != nullptr) font->Release();

    // SetChord runs once per chord change, so the rules of the previous run must go first or they
    // would pile up beside the new ones.
    button->ClearLayoutRules();
    if ((flags & CB_FREE_HEIGHT) == 0)
    {
        button->AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 1);
        button->AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 1);
    }
    else
    {
        // Only the width is pinned here. The height may grow from the computed value up to the
        // limit of 1024 set above.
        button->AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 1);
    }
    button->AddLayoutRule(UI_SET_PREFW, width);
    button->AddLayoutRule(UI_SET_PREFH, height);
    button->CalculateLimits();
    RequestRelayout();
}

// Changes the inner button alone. The group's selected pointer is not touched, so callers must
// bring it up to date themselves, as SelectOnPress and MultiSelect do.
void UIChordButton::SetSelected(int state)
{
    button->SetState(state);
}

bool UIChordButton::IsSelected() const
{
    return IsDown(button);
}

void UIChordButton::SetWeight(float value)
{
    // The field keeps the value as given while the bar shows it clamped to its own range: a weight
    // of 1.5 asks for 30 and shows the bar's maximum, yet weight remains 1.5.
    weight = value;
    if (weightBar == nullptr) return;
    weightBar->SetValue(std::clamp(value * kWeightScale, weightBar->Minimum(), weightBar->Maximum()), 3);
    weightBar->Invalidate();
}

void UIChordButton::SetLengthText(int length)
{
    if (lengthText == nullptr) return;
    char buffer[32];
    const char* text = ChordLengthText(length, buffer);
    if (text != nullptr) lengthText->SetText(text);
}

// An override of 0 or more beats the settings. Without a group or settings the result is -1, which
// ComputeColor answers with white.
int UIChordButton::ColorMode() const
{
    if (colorModeOverride >= 0) return colorModeOverride;
    if (group == nullptr || group->settings == nullptr) return -1;
    return group->settings->ColorMode();
}

uint32_t UIChordButton::ComputeColor() const
{
    const Scale* scale = ButtonScale();
    switch (ColorMode())
    {
    case 1:
    {
        // CalculateConsonance changes the chord it runs on, and this method is const, so it works
        // on a copy.
        BasicChord copy(chord);
        copy.CalculateConsonance();
        return copy.GetConsonanceColor();
    }
    case 2:
        return chord.GetTonalityColor();
    case 3:
    {
        if (group == nullptr) return kChordWhite;
        const BasicChord& current = group->currentChord;
        // Without a current chord there is nothing to compare with. Leaving here also matters for
        // the division by n further down, which needs at least one interval.
        if (current.name.IsEmpty() || current.intervals.Count() < 1) return kChordWhite;
        BasicChord a(current);
        BasicChord b(chord);
        // Notes can be compared only once both roots are absolute, so chords given as scale
        // degrees are resolved first. This happens on the copies and leaves the button's and the
        // group's chords as they were.
        if (a.degreeMode && scale != nullptr) a.ResolveScaleDegree(scale);
        if (b.degreeMode && scale != nullptr) b.ResolveScaleDegree(scale);
        // Marks which of the twelve pitch classes this chord contains. Adding 12 after the first
        // remainder keeps the index valid for negative notes: -1 becomes 11, where a bare % would
        // index before the array.
        bool classes[12] = {};
        for (int i = 0; i < b.intervals.Count(); ++i)
            classes[((b.root + b.intervals[i]) % 12 + 12) % 12] = true;
        int common = 0;
        const int n = a.intervals.Count();
        for (int i = 0; i < n; ++i)
            if (classes[((a.root + a.intervals[i]) % 12 + 12) % 12]) ++common;
        // Notes of this chord that the current one lacks, capped at 4 so that blue stays within a
        // byte. Repeated pitch classes in the current chord can push the count below 0, which the
        // max below catches.
        const int outside = std::min(b.intervals.Count() - common, 4);
        // Shared notes raise green and foreign notes raise blue. C major against A minor shares 2
        // of 3 notes: 170 * 128 + 0x6400 gives 0xB900, and one foreign note gives 63 / 2 + 128 =
        // 0x9F, so the colour is 0xFF64B99F. Clearing the lowest bit makes the product a multiple
        // of 256, so green never spills into the blue byte.
        const uint32_t green = static_cast<uint32_t>((common * 255 / n) & ~1) * 128 + 0x6400;
        const uint32_t blue = static_cast<uint32_t>((std::max(outside, 0) * 255 / 4) / 2 + 128);
        return 0xFF640000u | green | blue;
    }
    case 4:
    {
        if (group == nullptr || group->suggestionRules == nullptr) return kChordWhite;
        const float w =
            std::min(SuggestionWeight(*group->suggestionRules, group->currentChord, chord, scale), 1.0f);
        uint8_t r = 0, g = 0, bl = 0;
        // A heavier suggestion is more saturated and darker at the same hue. Weight 0 gives
        // saturation 0 and value 230, a light grey; 0.5 gives 75 and 190; 1 gives 150 for both.
        // The cap at 1 above keeps both numbers in range.
        HSVToRGB(0x55, static_cast<uint8_t>(static_cast<int>(w * 150)),
                 static_cast<uint8_t>(230 - static_cast<int>(w * 80)), &r, &g, &bl);
        return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | bl;
    }
    case 5:
        return chord.GetFifthsColor(scale);
    default:
        return kChordWhite;
    }
}

void UIChordButton::UpdateColor()
{
    // Inactive beats both the highlight and the colour mode: the method returns before the frame
    // is looked at.
    if (inactive)
    {
        button->SetFillTokens(kInactiveToken, kInactiveToken, kInactiveToken);
        return;
    }
    if (highlighted)
        button->SetEdgeTokens(kHighlightFrame, kHighlightFrame, 2);
    else
        button->SetEdgeTokens(kChordBlack, kChordBlack);
    // Compact buttons follow the highlight with their frame but take no colour from the colour
    // mode.
    if ((flags & CB_COMPACT) != 0) return;
    const uint32_t colour = ComputeColor();
    button->SetFillTokens(colour, colour, colour);
    Invalidate();
}

UIWindowBase* UIChordButton::OwnWindow() const
{
    return dynamic_cast<UIWindowBase*>(Window());
}

void UIChordButton::PreviewChordForGroup(UIChordGroup* group, BasicChord* chord, UIWindowBase* window,
                                         bool applyVoicing)
{
    if (ChordPreviewSongPlaying() || group == nullptr || group->settings == nullptr || chord == nullptr)
        return;
    const uint32_t options = static_cast<uint32_t>(group->settings->PreviewOptions());
    if ((options & chord_preview_option::kAnyPreview) == 0) return;
    // This changes the caller's chord, not a copy. A caller that wants to keep its own voicing
    // must pass a copy or turn applyVoicing off.
    if (applyVoicing) chord->SetVoicingPattern(group->settings->voicingName);
    const bool started = PreviewChordsOrPhrase(options, *chord, &group->scale, window);
    // The automatic stop is scheduled only for the chord modes, and only when something really
    // started to sound.
    if (started && (options & (chord_preview_option::kChord | chord_preview_option::kChordAndBass)) != 0)
        ScheduleChordPreviewStop(options, kPreviewDurationMicros);
}

void UIChordButton::PreviewOnPress(UIWindowBase* window)
{
    if (group == nullptr || group->settings == nullptr || ChordPreviewSongPlaying()) return;
    const uint32_t options = static_cast<uint32_t>(group->settings->PreviewOptions());
    if ((options & chord_preview_option::kModeMask) == 0) return;
    // This press is about to switch the button off, so it stays silent. The test reads the state
    // from before the press, which is why MouseDown must call this ahead of SelectOnPress.
    if ((flags & CB_TOGGLE_OFF) != 0 && IsSelected()) return;
    // The voicing goes onto a copy, so that a preview never alters the chord the button stands
    // for.
    BasicChord played(chord);
    if ((flags & CB_PLAIN_PREVIEW) == 0 && !group->settings->voicingName.IsEmpty())
        played.SetVoicingPattern(group->settings->voicingName);
    const bool started = PreviewChordsOrPhrase(options, played, ButtonScale(), window);
    // Until the release says otherwise the notes stop with the settings' word.
    ChordPreviewTiming().stopOptions.store(options);
    if (started && (options & (chord_preview_option::kChord | chord_preview_option::kChordAndBass)) != 0)
        ScheduleChordPreviewStop(options, kPreviewDurationMicros);
}

// Uses the group without a check, so the caller must have made sure there is one. The window is
// unlocked only if locking it here succeeded.
void UIChordButton::DeselectOthers(UIWindowBase* window)
{
    const bool locked = window != nullptr && window->LockWindow();
    for (UIChordButton* other : group->buttons)
        if (other != this && other->IsSelected()) other->SetSelected(0);
    if (locked) window->UnlockWindow();
}

// An exclusive button switches the others off and stays down when pressed again, unless
// CB_TOGGLE_OFF lets the second press release it. A button that is not exclusive simply flips and
// leaves the others alone.
void UIChordButton::SelectOnPress(UIWindowBase* window)
{
    if ((flags & CB_SELECTABLE) == 0) return;
    if ((flags & CB_EXCLUSIVE) != 0)
    {
        if ((flags & CB_TOGGLE_OFF) != 0 && IsSelected())
        {
            SetSelected(0);
            // Another button may still be down, so the group falls back to the first selected one,
            // or to null when none is left.
            if (group != nullptr) group->selected = group->FirstSelected();
            return;
        }
        if (!IsSelected()) SetSelected(1);
        if (group != nullptr)
        {
            DeselectOthers(window);
            group->selected = this;
        }
        return;
    }
    SetSelected(IsSelected() ? 0 : 1);
    // Compact buttons flip as well but never become the group's selected button here.
    if ((flags & CB_COMPACT) == 0 && group != nullptr)
        group->selected = IsSelected() ? this : group->FirstSelected();
}

void UIChordButton::MultiSelect(int modifiers)
{
    // This modifier flips just this button. Switching it on makes it the group's selected one;
    // switching it off moves that role to the first remaining button only if this one held it.
    if ((modifiers & 0x2) != 0)
    {
        SetSelected(IsSelected() ? 0 : 1);
        if (group == nullptr) return;
        UIChordButton* first = group->FirstSelected();
        if (first == nullptr)
            group->selected = nullptr;
        else if (IsSelected())
            group->selected = this;
        else if (group->selected == this)
            group->selected = first;
        return;
    }
    if (IsSelected() || group == nullptr) return;
    const int n = group->buttons.IndexOf(this);
    int anchor = -1;
    for (int i = 0; i < group->buttons.CountItems(); ++i)
    {
        if (!group->buttons.ItemAt(i)->IsSelected()) continue;
        if (anchor < 0 || std::abs(i - n) < std::abs(anchor - i)) anchor = i;
    }
    if (anchor >= 0)
    {
        // Fills the gap between the anchor and this button. With the anchor at 2 and this button
        // at 5, buttons 2 to 5 are selected; with the anchor at 5 and this one at 2, it is 2 to 4,
        // since 5 is already down. The group's selected button does not change.
        int from = anchor, to = n;
        if (n < 0)
            to = group->buttons.CountItems() - 1;
        else if (n < anchor)
        {
            from = n;
            to = anchor - 1;
        }
        for (int i = from; i <= to; ++i)
            group->buttons.ItemAt(i)->SetSelected(1);
        return;
    }
    // Nothing was selected that a range could start from, so the press acts as a first selection.
    SetSelected(1);
    group->selected = this;
}

void UIChordButton::PropagateCurrentChord()
{
    if ((flags & CB_COMPACT) != 0 || group == nullptr) return;
    group->currentChord = chord;
    UIChordSettings* settings = group->settings;
    // Through the settings' storage like every other reader: kept in the preferences, the settings' own
    // field would hold the mode of the last restore.
    if (settings == nullptr || (settings->ColorMode() != 3 && settings->ColorMode() != 4)) return;
    // Lists registered with the same settings can belong to other groups. Those groups need the
    // chord too before UpdateAllColors runs, or their buttons would be coloured against the
    // previous one.
    for (int r = 0; r < settings->CountRegistrations(); ++r)
    {
        const chord_button_info* info = settings->RegistrationAt(r);
        if (info->list == nullptr) continue;
        for (UIChordButton* other : *info->list)
            if (other->group != nullptr) other->group->currentChord = chord;
    }
    settings->UpdateAllColors();
}

// The order of the tests sets the priorities. The bar and the length text take presses inside
// their frames, and a draggable button with modifier 0x2 starts a drag, so on such a button that
// modifier never reaches MultiSelect.
void UIChordButton::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    if (weightBar != nullptr && weightBar->GetFrame().Contains(point))
    {
        weightBar->MouseDown(point, buttons, clicks, modifiers);
        return;
    }
    if (lengthText != nullptr && lengthText->GetFrame().Contains(point))
    {
        lengthText->MouseDown(point, buttons, clicks, modifiers);
        return;
    }
    if ((flags & CB_DRAGGABLE) != 0 && (modifiers & 0x2) != 0)
    {
        StartChordDrag();
        return;
    }
    if (buttons == 2)
    {
        if ((flags & CB_CONTEXT_MENU) != 0)
            OpenContextMenu();
        else if (onOtherClick)
            onOtherClick(this);
        return;
    }
    if (buttons < 1) return;
    if (clicks == 2)
    {
        if ((flags & CB_NAME_ENTRY) != 0 && group != nullptr && group->settings != nullptr &&
            group->settings->AllowNameEntry() != 0)
            OpenNameEntry();
        else if (onDoubleClick)
            onDoubleClick(this);
        return;
    }
    if ((flags & CB_MULTI_SELECT) != 0 && (modifiers & 0x3) != 0)
    {
        MultiSelect(modifiers);
        return;
    }
    UIWindowBase* window = OwnWindow();
    // The preview must come before the selection, because it checks whether the button was already
    // down. The callback comes last and so finds the group's selection and current chord up to
    // date.
    if (buttons == 1 && (flags & CB_PREVIEW) != 0) PreviewOnPress(window);
    SelectOnPress(window);
    PropagateCurrentChord();
    if (onClick) onClick(this);
}

void UIChordButton::StartChordDrag()
{
    // The drop takes the chord as a one-chord progression; the progression stays the button's, so a drop
    // after the button's view was rebuilt would find it gone: the window ends drags with its elements.
    if (dragChords == nullptr) dragChords = std::make_unique<ChordProgression>();
    // One progression object is reused for all drags of this button, so the chord of the last drag
    // must be removed first.
    dragChords->chords.MakeEmpty();
    dragChords->InsertChord(chord, 0);
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    PMessage message;
    MakeProgressionDragMessage(dragChords.get(), &message);
    message.AddBool("force_keep_harmonic_rhythm", true);
    PDrawSurface image;
    PPoint hotSpot(8, 8);
    // If no image could be made, the drag still starts, just without a picture.
    const bool pictured = CreateProgressionDragImage(*dragChords, &image, &hotSpot);
    window->StartMessageDrag(&message, pictured ? &image : nullptr, &hotSpot, false);
}

void UIChordButton::MouseUp(PPoint point)
{
    if (weightBar != nullptr && weightBar->GetFrame().Contains(point))
    {
        weightBar->MouseUp(point);
        return;
    }
    button->MouseUp(point);
    if (ChordPreviewSongPlaying() || group == nullptr || group->settings == nullptr) return;
    const uint32_t options = static_cast<uint32_t>(group->settings->PreviewOptions());
    chord_preview_timing& timing = ChordPreviewTiming();
    // A press held longer than 0.3 seconds stops the sound on release. One let go after 0.2
    // seconds plays on until 3 seconds after its start, counted from the press and not from the
    // release.
    if (vq::os::SystemTimeMicros() - timing.lastStart.load() > kShortClickMicros)
    {
        if (options > 0) StopChordPreview(options);
        return;
    }
    // A short click: the chord goes on sounding, and the worker stops it later.
    timing.stopOptions.store(options);
    if ((options & (chord_preview_option::kChord | chord_preview_option::kChordAndBass)) != 0)
        timing.stopDeadline.store(timing.lastStart.load() + kPreviewDurationMicros);
}

void UIChordButton::UpdateHelpText(PPoint)
{
    if ((flags & CB_HELP_TEXT) == 0) return;
    const Scale* scale = ButtonScale();
    PString text = chord.GetDisplayNamePlain(15, nullptr, true, false);
    text += "\n(";
    text += chord.GetFormulaText();
    text += ")";
    // Note names need a scale, so they are added only for an own scale or for a group scale that
    // has both a name and intervals. Otherwise the help ends after the formula.
    if (useOwnScale || (scale != nullptr && !scale->name.IsEmpty() && scale->intervals.Count() > 0))
    {
        text += " (";
        text += chord.GetNoteNamesText(useOwnScale ? &ownScale : scale);
        text += ")";
    }
    if (!text.IsEmpty())
    {
        SetHelpText(text);
        AddFlags(UI_SHOW_HELP_TEXT);
    }
}

// The value says what to do. Above 0 it edits this button's length, with 1 and 2 as special codes;
// 0 and below act on all buttons of the group. OpenLengthMenu produces the same codes, so both
// must change together.
void UIChordButton::ApplyLengthChoice(int value)
{
    const int length = chord.length;
    auto setLength = [](UIChordButton* target, int newLength)
    {
        target->chord.length = newLength;
        target->SetLengthText(newLength);
    };
    if (value > 0)
    {
        int newLength = 0;
        // The low byte is the part below a quarter, which relies on kQuarter being 256. From 576,
        // or "2/4 + 1/16", value 1 gives 512, value 2 gives 64, value 768 gives 832 and value 128
        // gives 640. A length with nothing to keep becomes one quarter for value 1 and 64 for
        // value 2.
        if (value == 1)
            newLength = length < kQuarter ? kQuarter : (length & ~0xFF);
        else if (value == 2)
            newLength = (length & 0xFF) == 0 ? 64 : (length & 0xFF);
        else if (value >= kQuarter)
            newLength = value + (length & 0xFF);
        else
            newLength = value + (length & ~0xFF);
        setLength(this, newLength);
        // Once one chord has a length, all need one. Buttons at 0 therefore take over the new
        // length, while those that already have one keep theirs.
        if (group != nullptr)
            for (UIChordButton* other : group->buttons)
                if (other != this && other->chord.length == 0) setLength(other, newLength);
        return;
    }
    TList<UIChordButton*> targets;
    if (group != nullptr)
        targets = group->buttons;
    else
        targets.AddItem(this);
    for (UIChordButton* target : targets)
    {
        int newLength = target->chord.length;
        switch (value)
        {
        case 0:
            newLength = 0;
            break;
        case -1:
            // Doubling and tripling leave 0 at 0, so chords without a length stay that way.
            newLength *= 2;
            break;
        case -2:
            newLength *= 3;
            break;
        case -3:
        case -4:
            newLength /= value == -3 ? 2 : 3;
            // Rounds down to a sixteenth step that ChordLengthText can show, and to no less than
            // 64, because 0 would mean no length. A third of 256 is 85 and becomes 64; half of 768
            // is 384 and stays.
            newLength = std::max(newLength & ~63, 64);
            break;
        default:
            break;
        }
        if (newLength != target->chord.length) setLength(target, newLength);
    }
}

void UIChordButton::OpenLengthMenu()
{
    UIElementWindow* window = Window();
    if (window == nullptr || lengthText == nullptr) return;
    const int length = chord.length;
    UIPopUp menu;
    auto add = [&menu](const char* label, int value, bool marked, bool enabled = true)
    {
        UIMenuItem* item = menu.AddItem(new UIMenuItem(label, PValue(value)));
        item->SetMarked(marked);
        item->SetEnabled(enabled);
    };
    // The headings carry 0, the value that resets all lengths, so they have to stay disabled.
    add("Chord Length:", 0, false, false);
    add("Smaller Than 1/4", 2, length >= 1 && length <= 255);
    for (int i = 1; i <= 16; ++i)
    {
        char label[16];
        std::snprintf(label, sizeof label, "%d/4", i);
        // A mark here and one among the smaller divisions together describe the length: 576 marks
        // "2/4" and "+1/16". Lengths of 17 quarters and more find no mark in this list.
        add(label, i * kQuarter, i == length / kQuarter);
    }
    menu.AddSeparator();
    add("Add Smaller Divisions:", 0, false, false);
    // The test for at least one quarter keeps a length of 0 from being marked here; it is marked
    // at "Not Specified" instead.
    add("+0", 1, length >= kQuarter && length % kQuarter == 0);
    add("+1/16", 64, length % kQuarter == 64);
    add("+1/8", 128, length % kQuarter == 128);
    add("+3/16", 192, length % kQuarter == 192);
    menu.AddSeparator();
    add("Not Specified (Resets All Chords!)", 0, length == 0);
    add("Multiply Lengths By 2", -1, false);
    add("Multiply Lengths By 3", -2, false);
    add("Divide Lengths By 2", -3, false);
    add("Divide Lengths By 3", -4, false);
    const PRect frame = lengthText->GetFrame();
    if (UIMenuItem* chosen = menu.Go(PPoint(frame.left, frame.bottom), window, this))
        ApplyLengthChoice(chosen->GetData()->GetInt32());
}

void UIChordButton::OpenContextMenu()
{
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    UIPopUp menu;
    constexpr uint32_t kDeleteSelected = 0x64656C53; // 'delS'
    constexpr uint32_t kDelete = 0x64656C65;         // 'dele'
    constexpr uint32_t kEdit = 0x65646974;           // 'edit'
    constexpr uint32_t kFromMidi = 0x6D696469;       // 'midi'
    if ((flags & CB_MENU_DELETE) != 0)
    {
        // The wording follows what will be deleted: pressing on a selected button offers the whole
        // selection, pressing on another offers just that chord.
        if ((flags & CB_MULTI_SELECT) != 0 && IsSelected())
            menu.AddItem(new UIMenuItem("Delete Selected Chords", kDeleteSelected));
        else
            menu.AddItem(new UIMenuItem("Delete This Chord", kDelete));
    }
    if ((flags & CB_MENU_EDIT) != 0) menu.AddItem(new UIMenuItem("Edit", kEdit));
    if ((flags & CB_MENU_REPLACE_FROM_MIDI) != 0)
        menu.AddItem(new UIMenuItem("Replace From MIDI In", kFromMidi));
    // Without menu options there would be an empty popup, so none is opened.
    if (menu.CountItems() == 0) return;
    const PRect frame = GetFrame();
    UIMenuItem* chosen = menu.Go(PPoint(frame.left, frame.bottom), window, this);
    if (chosen == nullptr) return;
    const uint32_t code = chosen->Message() != nullptr ? chosen->Message()->what : 0;
    if ((code == kDelete || code == kDeleteSelected) && group != nullptr && group->onDelete)
        group->onDelete(code == kDelete ? group->buttons.IndexOf(this) : -1);
    else if (code == kEdit)
        OpenNameEntry();
}

void UIChordButton::OpenNameEntry()
{
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    if (window == nullptr) return;
    auto* field = new UITextControl(100, "Chord:", -1, text_control_option::kSingleLine);
    field->SetName("labl");
    field->SetText(chord.GetDisplayNamePlain(15, nullptr, true, false).String(), "Chord name");
    // Enter in the field is the layer's OK.
    field->SetEnterHandler(
        [window](UITextControl* entered)
        {
            // Enter does nothing while the field's last edit was refused.
            if (!entered->lastEditAccepted) return;
            // Walks up from the field to the first parent that carries user data and belongs to a
            // layer, and takes that data to be the OK button. The cast is unchecked, so an element
            // placed in between must not store other user data.
            for (UIElement* up = entered->Parent(); up != nullptr; up = up->Parent())
                if (auto* ok = static_cast<UIButton*>(up->GetUserData());
                    ok != nullptr && window->FindLayerOf(up) != 0)
                {
                    ok->Invoke(1);
                    return;
                }
        });
    // The OK action holds plain pointers to this button, the field and the window, so all three
    // must live as long as the layer can call it. The result of ApplyEnteredName is not used here.
    fNameEntryLayer = window->OpenStandardModalLayer(
        GetFrame(), 1, field, "Enter chord name", modal_buttons::kOK | modal_buttons::kCancel, 0,
        [this, field, window] { ApplyEnteredName(field->GetText(), window); });
}

bool UIChordButton::ApplyEnteredName(const char* text, UIWindowBase* window)
{
    // An empty entry changes nothing and, unlike an unknown name, shows no error.
    if (text == nullptr || text[0] == 0) return false;
    // Names are short; anything past 127 characters is cut off.
    const std::string name(text, std::min<size_t>(std::strlen(text), 127));
    // Parsed into a separate chord, so a name that fails leaves the button's chord untouched.
    BasicChord parsed;
    if (!parsed.SetFromNameStrict(name.c_str()) || parsed.intervals.Count() < 1 || parsed.name.IsEmpty())
    {
        if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, "Chord name not recognized");
        return false;
    }
    // Replaces the whole chord, its length included, and not just the name. The callback runs
    // afterwards and sees the button already relabelled.
    SetChord(&parsed);
    if (onNameEntered) onNameEntered(this);
    return true;
}

namespace
{
constexpr uint32_t kLegendBubbleToken = 0xF00130;
constexpr uint32_t kLegendTextToken = 0xF30000;

std::string LegendLine(uint32_t colour, const char* meaning)
{
    char line[96];
    // A line longer than 95 characters is cut off, so meanings have to stay short.
    std::snprintf(line, sizeof line, "[c:%06X]['circ'][/c] : %s", colour, meaning);
    return line;
}

uint32_t Low24(const TheorySetting& setting)
{
    // Drops the top byte, so that LegendLine prints exactly six hex digits.
    return static_cast<uint32_t>(ReadTheorySetting(setting)) & 0xFFFFFF;
}

// Takes the colour from a real chord by the same call that colour mode 2 uses, so the legend
// cannot drift away from the buttons.
uint32_t TonalityOf(const char* name)
{
    BasicChord chord;
    chord.SetFromName(name);
    return chord.GetTonalityColor();
}

} // namespace

uint32_t UIChordButton::OpenLegend(UIWindowBase* window, PPoint point, int64_t closeAfterMicros,
                                   const std::vector<std::string>& lines)
{
    if (window == nullptr) return 0;
    auto* group = new UIElement(VERTICAL, "legend", 0, 0);
    for (const std::string& line : lines)
        group->AddChild(new UIString(line.c_str(), nullptr, kLegendTextToken, false));
    const uint32_t id =
        window->OpenBubbleLayer(point, 1, PString(), group, ResolveColorToken(kLegendBubbleToken));
    // Only a UIKitWindow can be checked for being alive later. In another kind of window the
    // legend opens without the timed close.
    auto* kit = dynamic_cast<UIKitWindow*>(window);
    UIElement* shown = id != 0 ? window->GetLayerElement(id, nullptr, nullptr) : nullptr;
    if (shown != nullptr && kit != nullptr)
        RunAsync(
            [kit, id, shown, closeAfterMicros]
            {
                // The wait runs in the asynchronous task, so OpenLegend returns at once with the
                // layer's id. Everything the task needs is captured by value because this call is
                // long over by then.
                vq::os::SleepMicros(closeAfterMicros);
                // The window may have gone, or the user closed the legend already; a later window or layer
                // with the same address or number is not this legend's.
                if (!UIKitWindow::IsWindowAlive(kit)) return;
                const bool locked = kit->LockWindow();
                // Checked under the window lock, so the layer cannot change between the test and
                // the close. The element pointer is only compared here.
                if (kit->HasLayer(id) && kit->GetLayerElement(id, nullptr, nullptr) == shown)
                    kit->CloseLayer(id, true, true);
                if (locked) kit->UnlockWindow();
            });
    return id;
}

uint32_t UIChordButton::OpenColorByHarmonyHelp(UIWindowBase* window, PPoint point)
{
    using namespace theory_settings;
    // The colours are read from the settings when the legend opens; one already on screen does not
    // follow later changes.
    return OpenLegend(window, point, kLegendMicros,
                      {LegendLine(Low24(kHarmonyHarmonic), "Consonant"),
                       LegendLine(Low24(kHarmonyMedium), "Less Consonant"),
                       LegendLine(Low24(kHarmonyDisharmonic), "Dissonant"), "(Continuous color gradient)"});
}

uint32_t UIChordButton::OpenColorByTonalityHelp(UIWindowBase* window, PPoint point)
{
    // Five sample chords stand for the pure qualities. Chords that mix them get colours in
    // between, as the last line tells the user.
    return OpenLegend(window, point, kLegendMicros,
                      {LegendLine(TonalityOf("I"), "Major quality"),
                       LegendLine(TonalityOf("Im"), "Minor quality"),
                       LegendLine(TonalityOf("Idim"), "Diminished quality"),
                       LegendLine(TonalityOf("Iaug"), "Augmented quality"),
                       LegendLine(TonalityOf("Isus2"), "Suspended quality"), "(Colors are mixed)"});
}

uint32_t UIChordButton::OpenColorByDistanceFromTonalCenterHelp(UIWindowBase* window, PPoint point)
{
    using namespace chord_display_settings;
    return OpenLegend(window, point, kLegendMicros,
                      {LegendLine(Low24(kDistanceClose), "Close to tonal center"),
                       LegendLine(Low24(kDistanceFarther), "Farther from tonal center"),
                       LegendLine(Low24(kDistanceDistant), "Very far from tonal center"),
                       "(Continuous color gradient)"});
}
