// A section's variation list: the six note-level variations switched on, given their parameters and new
// random seeds. The controls write into the section at once; closing the list applies nothing more.
#include "editor/melody/MelodyEditorContext.h"
#include "editor/melody/UIMelodyEditorHeader.h"

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PRandom.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "ui/controls/UIAction.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIUniversalController.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using VariationType = MelodyVariationType;

// The label is what the user reads and the value is what is written into the variation's
// parameter, such as 128 ticks for "1/8".
struct variation_choice
{
    const char* label;
    int32_t value;
};

// One parameter control of a row: a 1-to-20 slider when it has no choices.
struct variation_control
{
    int32_t parameter; // 1 to 3
    const char* help;
    std::vector<variation_choice> choices;
};

struct variation_row
{
    VariationType type;
    const char* title;
    const char* help;
    std::array<int32_t, 3> fresh; // the parameters of a newly enabled variation
    std::vector<variation_control> controls;
};

// One entry per row, in the order shown. The table is static, so its entries keep their addresses
// for the life of the program; the click handlers in PrepareVariationsList rely on this and keep
// pointers to them.
const std::array<variation_row, 6>& VariationRows()
{
    static const std::array<variation_row, 6> rows = {{
        {VariationType::RhythmDisplacement,
         "[m]Rhythm Displacement[/m]",
         "Move a single note or range of notes to left or right,\nwhich introduces a shift in the rhythm.",
         {0, 0, 256},
         {{1, "Select displacement direction", {{"Left", 0}, {"Right", 1}}},
          {2, "Select if a range of notes are affected or just a single note", {{"Range", 0}, {"Note", 1}}},
          {3,
           "Select horizontal offset.\n'Auto' selects the longest sensible value for the notes involved.",
           {{"Auto", 0}, {"1/4", 256}, {"1/8", 128}, {"1/16", 64}}}}},
        {VariationType::Simplify,
         "[m]Simplify[/m]",
         "Simplify the phrase by joining neighboring notes.",
         {1, 0, 0},
         {{1,
           "'Simplify' joins neighboring notes to make a simpler phrase.\nSet the number of simplification "
           "steps.",
           {}}}},
        {VariationType::TransposeNotes,
         "[m]Transpose Notes[/m]",
         "Transpose notes up or down by 1 or 2 scale steps.\nThis is an often used melodic variation.",
         {1, 0, 0},
         {{1,
           "'Transpose Notes' moves notes up or down by 1 or 2 scale steps.\nSet the number of notes to "
           "transpose.",
           {}},
          {2,
           "Select transposition direction. 'Any' means random direction.",
           {{"Up", 0}, {"Down", 1}, {"Any", 2}}},
          {3,
           "Select the maximum number of scale steps to transpose.",
           {{"1 Step", 1}, {"2 Steps", 2}, {"3 Steps", 3}}}}},
        {VariationType::SplitLongNotes,
         "[m]Split Long Notes[/m]",
         "Splitting long notes adds repetition,\na slight change in rhythm.",
         {1, 0, 0},
         {{1, "Number of notes to split", {}}}},
        {VariationType::ConnectingNotes,
         "[m]Connecting Notes[/m]",
         "Insert 'connecting' notes between melody notes,\nto make a smoother transition from one note to "
         "the "
         "other.\nYou can set connection direction too.",
         {1, 0, 128},
         {{1, "Number of connecting notes to insert", {}},
          {2,
           "Select the position connecting notes are added.\n\n'Approach' and 'Opposite' depend on the "
           "previous "
           "note,\n'Top' adds a new note one scale step higher,\n'Bottom' inserts a note one scale step "
           "lower.",
           {{"Approach", 0}, {"Opposite", 1}, {"Top", 2}, {"Bottom", 3}}},
          {3,
           "Select note length used for connecting notes.",
           {{"1/4", 256}, {"1/8", 128}, {"1/16", 64}, {"1/32", 32}}}}},
        {VariationType::LeadInNotes,
         "[m]Lead-in Notes[/m]",
         "Insert lead-in (pick-up) notes before the section, at the end of the prevous section.\nFor the "
         "very "
         "first section this is not available.",
         {1, 128, 0},
         {{1,
           "Select number of lead-in (pick-up) notes.\nThe notes are added before the section, at the end of "
           "the "
           "prevous section.",
           {{"1 note", 1}, {"2 notes", 2}}},
          {2, "Select note length used for lead-in (pick-up).", {{"1/4", 256}, {"1/8", 128}, {"1/16", 64}}}}},
    }};
    return rows;
}

// Maps the 1-based number from the table to the field; any number other than 1 or 2 gives param3.
// The pointer leads into the variation, so use it at once and do not keep it.
int32_t* ParameterOf(MelodyEditorSettings::MelodyVariation& variation, int32_t parameter)
{
    return parameter == 1 ? &variation.param1 : parameter == 2 ? &variation.param2 : &variation.param3;
}

// The section at index, looked up again at every change: the list holds no reference into the melody.
MelodyEditorSettings::MelodySegment* SectionAt(MelodyEditorContext* page, int32_t index)
{
    // Callers get null for a missing page, missing settings or an index past the end, which can
    // happen when the melody changes while the list is open.
    MelodyEditorSettings* settings = page != nullptr ? page->Settings() : nullptr;
    if (settings == nullptr || index < 0 || index >= static_cast<int32_t>(settings->segments.size()))
        return nullptr;
    return &settings->segments[static_cast<size_t>(index)];
}

// What a control shows for a variation (or for none).
int32_t ShownValue(const MelodyEditorSettings::MelodyVariation* variation, VariationType type,
                   const variation_control& control)
{
    const bool slider = control.choices.empty();
    // Without a stored variation a slider shows 1, the bottom of its range, and a choice gets 0.
    // These are placeholders in a disabled control, and nothing is written to the section.
    if (variation == nullptr) return slider ? 1 : 0;
    // The const_cast only lets ParameterOf serve here too; the value is read and not changed.
    const int32_t value =
        *ParameterOf(const_cast<MelodyEditorSettings::MelodyVariation&>(*variation), control.parameter);
    // The engine plays a stored 0 steps as one step.
    if (type == VariationType::TransposeNotes && control.parameter == 3 && value == 0) return 1;
    return value;
}

// The row's parameter controls and how to show a variation's values in them again.
struct row_controls
{
    // In the same order as the row's controls in the table, since ShowParameters pairs the two by
    // position. The elements belong to the widget tree; this holds plain pointers to them.
    std::vector<UIElement*> controls;
};

void ShowParameters(const row_controls& shown, const variation_row& row,
                    const MelodyEditorSettings::MelodyVariation* variation)
{
    // Walks the table and the widgets side by side, so there must be one widget for each table
    // entry.
    size_t i = 0;
    for (const variation_control& control : row.controls)
    {
        UIElement* element = shown.controls[i++];
        const int32_t value = ShownValue(variation, row.type, control);
        // The widget's own type decides how the value is set, as sliders take a float and choices
        // an integer.
        if (auto* slider = dynamic_cast<UISliderControl2*>(element))
            slider->SetValue(static_cast<float>(value));
        else if (auto* choice = dynamic_cast<UIUniversalController*>(element))
            choice->SetValue(value);
        element->Invalidate();
    }
}
} // namespace

// Called after each edit made in the list. The update is a recorded one, and the grid is redrawn
// because the colour of its list icon depends on which variations are enabled.
void MelodyEditorContext::SectionVariationsChanged()
{
    UpdateMelody(false, true);
    if (UIMelodyEditorHeader* grid = Header()) grid->Invalidate();
}

// Builds the list as a column of rows, one per table entry: checkbox, dice button or spacer,
// title, parameter controls. The caller receives a newly allocated element. The handlers capture
// the section index and variation type and look the data up when they run, so they do not depend
// on pointers taken while building.
UIElement* MelodyEditorContext::PrepareVariationsList(int32_t index)
{
    auto* list = new UIElement(VERTICAL, "variationlist", 0, 0);
    // Resolved before any handler is made, so all of them capture the same final index.
    index = ResolveSection(index);
    MelodyEditorSettings::MelodySegment* section = SectionAt(this, index);
    // An empty column is returned here instead of null, so the caller still has an element to
    // open.
    if (section == nullptr) return list;
    // The Transpose steps choice never shows 0: a stored 0 (played as one step) becomes 1 here.
    if (auto* transpose = section->FindVariationByType(VariationType::TransposeNotes);
        transpose != nullptr && transpose->param3 == 0)
        transpose->param3 = 1;

    const float lineHeight = PFontManager::Get()->GetLineHeight();
    // Side of the square dice button, one unit less than a text line and rounded down: a line
    // height of 18.6 gives 17.
    const float k = std::floor(lineHeight - 1);
    for (const variation_row& spec : VariationRows())
    {
        const VariationType type = spec.type;
        // For filling in the first state only. Enabling a variation can add an entry to the
        // section, so the handlers must not capture this pointer.
        MelodyEditorSettings::MelodyVariation* variation = section->FindVariationByType(type);
        // A variation can exist and be off. Its stored parameters are then still shown, in
        // disabled controls.
        const bool enabled = variation != nullptr && variation->enabled != 0;
        auto* row = new UIElement(HORIZONTAL, spec.title, 0, 0);
        auto* parameters = new UIElement(HORIZONTAL, "variationparameters", 0, 0);
        auto shown = std::make_shared<row_controls>();

        auto* enable = new UICheckBox("", 0u, nullptr, false);
        enable->SetHelpText("Enable variation");
        enable->SetState(enabled ? 1 : 0);
        enable->SetName("enable");
        // Lead-in notes go at the end of the previous section, and the first section has none.
        if (type == VariationType::LeadInNotes && index == 0) enable->SetEnabled(false);
        row->AddChild(enable);

        // Stays null in the lead-in row, which has no dice; the checkbox handler tests for this.
        UIButton* random = nullptr;
        if (type != VariationType::LeadInNotes)
        {
            random = new UIButton("random",
                                  [this, index, type](UIButton*)
                                  {
                                      MelodyEditorSettings::MelodySegment* now = SectionAt(this, index);
                                      auto* found = now != nullptr ? now->FindVariationByType(type) : nullptr;
                                      if (found == nullptr) return;
                                      // Only the seed is replaced; the type, the parameters and
                                      // the enabled state stay as they are.
                                      RandomSeed(&found->seed);
                                      SectionVariationsChanged();
                                  });
            // The icon is 85% of the button, rounded to the nearest whole number: k = 17 gives
            // 14.45 and so 14.
            random->SetupAsIconButton(FourCC("dice"), FourCC("dice"), true, "Randomize",
                                      static_cast<int>(std::floor(k * 0.85f + 0.5f)), 1.0f, 0xA00000,
                                      0xA10000);
            random->SetRounded(0xA30000, static_cast<int>((lineHeight - 6) * 0.5f), false);
            random->SetSizeLimits(k, k, k, k, 0, 0.5f);
            random->SetName("random");
            random->SetEnabled(enabled);
            row->AddChild(random);
        }
        else
            // Keeps the titles in one column.
            row->AddChild((new UIElement(0u, 0))->SetSizeLimits(k, k, 1, 1, 0, 0.5f));

        auto* title = new UIString(spec.title, false);
        title->SetHelpText(spec.help);
        row->AddChild(title);

        for (const variation_control& control : spec.controls)
        {
            // Copied out of the table entry so that the callback can capture it by value, as it
            // runs long after this loop has ended.
            const int32_t parameter = control.parameter;
            const auto store = [this, index, type, parameter](int32_t value)
            {
                MelodyEditorSettings::MelodySegment* now = SectionAt(this, index);
                auto* found = now != nullptr ? now->FindVariationByType(type) : nullptr;
                // Nothing is created here: a variation comes into being through its checkbox, and
                // until then a changed control has nowhere to write.
                if (found == nullptr) return;
                *ParameterOf(*found, parameter) = value;
                SectionVariationsChanged();
            };
            UIElement* element = nullptr;
            if (control.choices.empty())
            {
                auto* slider = new UISliderControl2("", "%.0f", 1, 20, "1", "20", 0);
                slider->SetValue(static_cast<float>(ShownValue(variation, type, control)));
                // The callback takes its own copy of store, whose local original is gone once this
                // pass of the loop ends.
                slider->changeCallback = [store](UISliderControl2* changed, ui_action action)
                {
                    // The closing action is skipped because the value was already stored by the
                    // actions before it; storing again would record the same value a second time.
                    if (action == UI_ACTION_FINISHED) return;
                    store(static_cast<int32_t>(changed->GetValue()));
                };
                slider->SetFixedWidth(120);
                element = slider;
            }
            else
            {
                auto* choice = new UIUniversalController(1, UIUniversalController::kOneRow |
                                                                UIUniversalController::kFlatRow);
                // The options are added before SetValue so that there is an entry for the value to
                // select.
                for (const variation_choice& option : control.choices)
                    choice->AddValue(option.label, option.value);
                choice->SetValue(ShownValue(variation, type, control));
                choice->fAction = [store](UIUniversalController*, int32_t value) { store(value); };
                element = choice;
            }
            element->SetHelpText(control.help);
            // Named after the parameter number, giving "param1" to "param3", and not after the
            // position in the row.
            element->SetName(("param" + std::to_string(parameter)).c_str());
            element->SetEnabled(enabled);
            // Appended in table order, which ShowParameters depends on.
            shown->controls.push_back(element);
            parameters->AddChild(element);
        }
        row->AddChild(parameters);

        // The captures must outlive this function. The row specification points into the static
        // table, shown is shared and so kept alive by the handler, and the widgets are parts of
        // the same row as the checkbox.
        enable->SetClickHandler(
            [this, index, rowSpec = &spec, random, parameters, shown](UIButton* box)
            {
                const variation_row& spec = *rowSpec;
                MelodyEditorSettings::MelodySegment* now = SectionAt(this, index);
                if (now == nullptr) return;
                MelodyEditorSettings::MelodyVariation* found = now->FindVariationByType(spec.type);
                // The new state is derived from the stored data and not from the checkbox: a
                // variation that is missing or off gets switched on. The box, the dice and the
                // controls are then all set from this one value.
                const bool on = found == nullptr || found->enabled == 0;
                box->SetState(on ? 1 : 0);
                if (random != nullptr) random->SetEnabled(on);
                parameters->SetEnabled(on);
                for (UIElement* control : shown->controls)
                    control->SetEnabled(on);
                if (on)
                {
                    // The fresh values are supplied for a variation the section does not have yet;
                    // for Connecting Notes they are 1, 0 and 128, meaning one note, "Approach" and
                    // "1/8". The enabled flag is set separately right after.
                    found = &now->GetOrAddVariation(spec.type, spec.fresh[0], spec.fresh[1], spec.fresh[2]);
                    found->enabled = 1;
                    // The controls may still show the placeholders from before the variation
                    // existed. For the Connecting Notes length that was 0, and it now becomes the
                    // stored 128.
                    ShowParameters(*shown, spec, found);
                }
                else if (found != nullptr)
                    found->enabled = 0;
                // Reached for both directions, after the data is complete, so the update works on
                // the final state. Switching off keeps the entry with its parameters and seed.
                SectionVariationsChanged();
            });
        list->AddChild(row);
    }
    return list;
}
