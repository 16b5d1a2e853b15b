// The progression editor's "Generate Chord Progression" dialog: the rule set, the number of chords, the
// diversity and the borrowed chords the generation uses, kept in the palette's persisted settings.
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// The same limits appear again as the "30" end labels passed to the sliders in
// BuildGenerateDialog, so a change here needs those strings changed too.
constexpr float kGenerateMaxChords = 30;
constexpr float kGenerateMaxBorrowed = 30;
// Lower bound for the count the dialog proposes, not for what the user may pick: the slider itself
// goes down to 1.
constexpr int32_t kGenerateMinChordCount = 4;
constexpr float kGenerateDegreesIndent = 20;

// Measures a sample line in the current font, so every slider of the dialog gets the same width
// and follows the font size. The floor of 10 equals the minimum width GenerateSlider passes to
// SetSizeLimits, which keeps that range from turning inside out.
float GenerateSliderWidth()
{
    int32_t width = 0;
    int32_t height = 0;
    PFontManager::Get()->StringWidth("EXPECTED  Diversity:10000  UNEXPECTED", &width, &height, nullptr);
    return static_cast<float>(std::max(width, 10));
}

// Builds a slider from 0 to maximum that shows whole numbers only. The value stays a float, which
// is why the count callbacks round it with lround before storing it.
UISliderControl* GenerateSlider(const char* label, float maximum, const char* left, const char* right,
                                const char* name, const char* help)
{
    auto* slider =
        new UISliderControl(GenerateSliderWidth(), label, "%.0f", 0, maximum, left, right, nullptr, 0);
    slider->SetSizeLimits(10, GenerateSliderWidth(), 10, 10000, NO_RESIZE, 0);
    slider->SetName(name);
    slider->SetHelpText(help);
    return slider;
}
} // namespace

// Runs once while the dialog is built and again before each opening of the menu. The entry named
// by lastRuleSet is marked; with no such entry the first one takes over.
void ChordPaletteContext::FillGenerateRuleSetMenu(UIMenuField* field)
{
    if (field == nullptr) return;
    UIPopUp* popUp = field->GetPopUp();
    PMessage item(FourCC("rule"));
    const bool marked =
        PrepareRuleSetMenu(popUp, GetChordProgressionRuleDB(), item, lastRuleSet.String(), true);
    UIMenuItem* first = popUp->ItemAt(0);
    // The fallback also writes the name into lastRuleSet, so the setting agrees with the marked
    // entry even if the user never touches the menu. With an empty menu lastRuleSet stays as it
    // was.
    if (!marked && first != nullptr && first->Message() != nullptr)
    {
        lastRuleSet.SetTo(first->Message()->GetString("rulename"));
        UIMenuItem::SetMarked(first, true);
    }
    field->UpdateLabel();
}

// Each control writes its member of the context while it is being used, so the OK callback has no
// values to collect. The caller must hand the returned tree to a parent or layer.
UIElement* ChordPaletteContext::BuildGenerateDialog()
{
    // The song's rule set is only a default for when none has been picked yet; an earlier choice
    // in lastRuleSet takes precedence.
    if (lastRuleSet.IsEmpty() && fEditor != nullptr)
        if (Song* song = fEditor->GetSong(); song != nullptr && song->GetRootFragment() != nullptr)
            lastRuleSet = song->GetRootFragment()->ruleSetName;

    auto* content = new UIElement(VERTICAL, "generatedialog", 0, 0);
    auto* rules =
        new UIMenuField("Rule Set:", "Select", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                        [this](UIMenuField*, UIMenuItem* chosen)
                        {
                            // An entry without a message or a name empties lastRuleSet instead of
                            // leaving the previous choice in place.
                            const char* name = chosen != nullptr && chosen->Message() != nullptr
                                                   ? chosen->Message()->GetString("rulename")
                                                   : nullptr;
                            lastRuleSet.SetTo(name != nullptr ? name : "");
                        });
    rules->SetName("rulesetmenu");
    rules->SetSizeLimits(10, 300, 10, 10000, NO_RESIZE, 0);
    rules->SetHelpText("Select the chord progression rules to use.");
    FillGenerateRuleSetMenu(rules);
    // The rule sets may have changed since the dialog opened.
    rules->SetBeforeOpen([this, rules](UIPopUp*) { FillGenerateRuleSetMenu(rules); });
    content->AddChild(rules);

    // The proposal starts afresh from the progression at each opening: an empty one or one of 2
    // chords gives 4, one of 12 chords gives 12.
    lastChordCount = std::max(fProgression.Count(), kGenerateMinChordCount);
    UISliderControl* count = GenerateSlider("Number of Chords", kGenerateMaxChords, "1", "30", "chordcount",
                                            "Select the number of chords to generate.");
    // GenerateSlider starts its range at 0; raising it to 1 keeps a progression of no chords from
    // being chosen.
    count->SetRange(1, kGenerateMaxChords);
    count->SetValue(std::clamp(static_cast<float>(lastChordCount), 1.0f, kGenerateMaxChords), 3);
    count->changeCallback = [this](UISliderControl* slider, ui_action)
    { lastChordCount = static_cast<int32_t>(std::lround(slider->GetValue())); };
    content->AddChild(count);

    UISliderControl* diversity = GenerateSlider(
        "Diversity", 100, "Expected", "Unexpected", "diversity",
        "Select diversity option.\n'Expected' means using the weight/probability for each "
        "chord.\n'Unexpected' "
        "means using reversed weights, that is probable rules\nbecome improbable, while improbable rules "
        "become probable.\nHalfway between the two options all rules have the same weight/probability.");
    // The member holds a fraction and the slider a percentage: 0.25 is shown as 25, and 25 is
    // stored as 0.25 again.
    diversity->SetValue(lastChordDiversity * 100, 3);
    diversity->changeCallback = [this](UISliderControl* slider, ui_action)
    { lastChordDiversity = slider->GetValue() * 0.01f; };
    content->AddChild(diversity);

    auto* allow =
        new UICheckBox("Allow returning to the previous chord (e.g. I-V-I)", uint32_t(0), nullptr, false);
    allow->SetName("allowreturn");
    // Bound by address, like the degrees below, so this context has to outlive the dialog's
    // controls.
    allow->BindState(&lastAllowReturn);
    allow->SetHelpText("When the next chord is looked up, you can\nenable or disable using the previous "
                       "chord,\ne.g. using 'I' after I-V ");
    content->AddChild(allow);

    UISliderControl* borrowed =
        GenerateSlider("Borrowed Chords", kGenerateMaxBorrowed, "0", "30", "borrowed",
                       "Select the number of borrowed chords to use in the progression.");
    borrowed->SetValue(std::clamp(static_cast<float>(lastBorrowedChordCount), 0.0f, kGenerateMaxBorrowed), 3);
    content->AddChild(borrowed);

    content->AddChild(new UIString("Possible scale degrees for borrowed chords:", nullptr, 0xFF0000, false));
    auto* degreeRow = new UIElement(HORIZONTAL, "borroweddegreesrow", 0, 0);
    degreeRow->AddChild(
        (new UIElement(0u, 0))
            ->SetSizeLimits(kGenerateDegreesIndent, kGenerateDegreesIndent, 1, 1, NO_RESIZE, 0.5f));
    // One bit per degree, from I = 1 to VII = 64, so a single integer can describe several: II and
    // V together are 2 + 16 = 18.
    auto* degrees = new UIUniversalController(3, UIUniversalController::kOneRow);
    const std::array<const char*, 7> names = {"I", "II", "III", "IV", "V", "VI", "VII"};
    for (size_t i = 0; i < names.size(); ++i)
        degrees->AddValue(names[i], 1 << i);
    degrees->SetName("borroweddegrees");
    degrees->BindValue(&lastBorrowedChordDegrees);
    degrees->SetHelpText("Set possible scale degrees for borrowed chords");
    // The degrees matter only if at least one chord is to be borrowed.
    degrees->SetEnabled(lastBorrowedChordCount > 0);
    degreeRow->AddChild(degrees);
    content->AddChild(degreeRow);

    // Attached only now because the lambda needs the degrees control, which is created after the
    // slider.
    borrowed->changeCallback = [this, degrees](UISliderControl* slider, ui_action)
    {
        // The old state must be read before the count is overwritten. The control is then switched
        // only when the count crosses zero: 0 to 1 enables it, 1 to 2 changes nothing, 1 to 0
        // disables it.
        const bool wasOn = lastBorrowedChordCount > 0;
        lastBorrowedChordCount = static_cast<int32_t>(std::lround(slider->GetValue()));
        if (wasOn != (lastBorrowedChordCount > 0)) degrees->SetEnabled(lastBorrowedChordCount > 0);
    };
    return content;
}

void ChordPaletteContext::OpenGenerateDialog(UIButton* button)
{
    // Tested before the content is built, since without a window there would be no layer to hand
    // it to.
    if (fWindow == nullptr || button == nullptr) return;
    UIElement* content = BuildGenerateDialog();
    const PRect frame = button->GetFrame();
    // The layer is anchored to a rectangle of no size at the middle of the button's right edge: a
    // top of 100 and a bottom of 120 give y = 110.
    const float middle = (frame.top + frame.bottom) / 2;
    // Generated after the layer's own click: the panel holding the button is rebuilt.
    fWindow->OpenStandardModalLayer(PRect(frame.right, middle, frame.right, middle), 0, content,
                                    "Generate Chord Progression", modal_buttons::kOK | modal_buttons::kCancel,
                                    0,
                                    [this]
                                    {
                                        // A running window gets the work as a posted message;
                                        // otherwise it is done directly, so the generation happens
                                        // in both cases.
                                        if (fWindow != nullptr && fWindow->IsRunning())
                                            fWindow->PostLambda(
                                                [this](PMessage*, void*)
                                                {
                                                    GenerateProgression(false);
                                                    return true;
                                                });
                                        else
                                            GenerateProgression(false);
                                    });
}

// Exactly 1 generates straight away without showing the dialog; any other value, such as 2 or 3,
// opens the dialog first. The direct way passes true to GenerateProgression, the dialog false.
void ChordPaletteContext::GenerateButtonClicked(UIButton* button, int buttons)
{
    if (buttons != 1)
    {
        OpenGenerateDialog(button);
        return;
    }
    // The panel this button sits in is rebuilt: after the click.
    if (fWindow != nullptr && fWindow->IsRunning())
        fWindow->PostLambda(
            [this](PMessage*, void*)
            {
                GenerateProgression(true);
                return true;
            });
    else
        GenerateProgression(true);
}
