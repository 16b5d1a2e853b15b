// "Generation Options": what a whole new melody is made of — its length, how many motives and rhythms, the
// rhythm's feel and method — and the button that generates it.
#include "editor/melody/MelodyEditorContext.h"

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
float GenerationCaptionWidth()
{
    int32_t width = 0;
    int32_t height = 0;
    PFontManager* fonts = PFontManager::Get();
    const char* widest = "Max. Leap Down:";
    fonts->MeasureText(widest, static_cast<int32_t>(std::strlen(widest)), fonts->GetSystemFont(), &width,
                       &height);
    return static_cast<float>(width) + 8;
}

UIElement* GenerationRow(const char* caption, float width, UIElement* a, UIElement* b = nullptr)
{
    auto* row = new UIElement(HORIZONTAL, "generationrow", 0, 0);
    auto* label = new UIString(caption, false);
    label->SetSizeLimits(width, width, 10, 64000, -2, 0.5f);
    row->AddChild(label);
    row->AddChild(a);
    if (b != nullptr) row->AddChild(b);
    return row;
}

int32_t SignatureBeats(const MelodyEditorSettings* settings)
{
    return settings != nullptr && settings->signature_numerator > 0 ? settings->signature_numerator : 4;
}
} // namespace

int32_t MelodyEditorContext::GenerationBars() const
{
    return melodyLength / SignatureBeats(Settings());
}

int32_t MelodyEditorContext::GenerationQuarters() const
{
    return melodyLength % SignatureBeats(Settings());
}

void MelodyEditorContext::SetGenerationLength(int32_t bars, int32_t quarters)
{
    const int32_t beats = SignatureBeats(Settings());
    melodyLength = std::clamp(bars, 1, 32) * beats + std::clamp(quarters, 0, 64);
}

UIElement* MelodyEditorContext::PrepareGenerationOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "generationoptions", 0, 0);
    group->SetMargins(20, 20, 20, 0);
    const float caption = GenerationCaptionWidth();
    MelodyEditorSettings* settings = Settings();

    auto* bars = new UIUniversalController2T<int>();
    for (int32_t n = 1; n <= 32; ++n)
        bars->AddValue((std::to_string(n) + (n == 1 ? " Bar" : " Bars")).c_str(), n);
    bars->SetValue(std::max(1, GenerationBars()));
    bars->SetHelpText(
        "Melody length in bars.\nThe signature above is used for calculations.\nThe minimum length is "
        "one bar.");
    auto* quarters = new UIUniversalController2T<int>();
    for (int32_t n = 0; n < SignatureBeats(settings); ++n)
        quarters->AddValue((std::to_string(n) + (n == 1 ? " Quarter Note" : " Quarter Notes")).c_str(), n);
    quarters->SetValue(GenerationQuarters());
    quarters->SetHelpText("Melody length in quarter notes, added to bar length.");
    bars->fOnChange = [this, quarters](UIUniversalController2T<int>* field)
    { SetGenerationLength(field->GetValue(), quarters->GetValue()); };
    quarters->fOnChange = [this, bars](UIUniversalController2T<int>* field)
    { SetGenerationLength(bars->GetValue(), field->GetValue()); };
    group->AddChild(GenerationRow("Melody Length:", caption, bars, quarters));

    const auto variety = [](int32_t* bound, const char* help)
    {
        auto* field = new UIUniversalController2T<int>();
        for (int32_t n = 1; n <= 8; ++n)
            field->AddValue(std::to_string(n).c_str(), n);
        field->fBoundVariable = bound;
        field->SetHelpText(help);
        return field;
    };
    group->AddChild(
        GenerationRow("Melody Variety:", caption,
                      variety(&motiveCount, "The number of melody motives to use.\nThe ideal count is "
                                            "between 2 and 4.")));
    group->AddChild(GenerationRow("Rhythm Variety:", caption,
                                  variety(&rhythmCount, "The number of rhythm patterns to use.")));

    auto* feel = new UIUniversalController2T<int>();
    feel->AddValue("Straight", 0)->AddValue("Triplet", 1)->AddValue("Swing", 2)->AddValue("Syncopation", 3);
    feel->fBoundVariable = &rhythmFeel;
    feel->SetHelpText("Rhythm to use");
    feel->SetEnabled(settings == nullptr || settings->rhythm_method != 4);
    group->AddChild(GenerationRow("Rhythm:", caption, feel));

    if (settings != nullptr)
    {
        auto* method = new UIUniversalController2T<int>();
        method->AddValue("Weighted Random", 3)->AddValue("Subdivision", 0)->AddValue("Modern", 4);
        method->fBoundVariable = &settings->rhythm_method;
        method->SetHelpText("Rhythm generation method");
        // The feel is the method's own with "Modern".
        method->fOnChange = [feel](UIUniversalController2T<int>* field)
        { feel->SetEnabled(field->GetValue() != 4); };
        group->AddChild(GenerationRow("Method:", caption, method));
    }

    auto* row = new UIElement(HORIZONTAL, "generaterow", 0, 0);
    row->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    auto* generate = new UIButton("['flsh'] Generate Melody!", [this](UIButton*) { GenerateNewMelody(); });
    generate->SetName("generatemelody");
    row->AddChild(generate);
    group->AddChild(row);
    return group;
}

bool melody_generate_button_mousedown(UIButton* button, PPoint, int buttons, int, int)
{
    if (buttons != 2) return false;
    auto* page = button != nullptr ? dynamic_cast<MelodyEditorContext*>(button->GetContext()) : nullptr;
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (page == nullptr || window == nullptr) return true;
    window->OpenStandardModalLayer(button->GetFrame(), 1, page->PrepareGenerationOptionsMenu(),
                                   "Generation Options", 0, 0, {});
    return true;
}
