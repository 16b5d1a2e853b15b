/*
 * Builds a form whose controls write straight into the helper's fields: each control is filled
 * from its field first and then given a callback that stores changes back. There is no apply or
 * cancel step, so an edit counts as soon as its control reports it. Below the controls come two
 * rows of token counts, one from the helper and one from the preferences, which are plain text and
 * have no callbacks.
 */
#include "editor/ai/AIParameterEditor.h"

#include "ai/AIHelper.h"
#include "editor/EditorPreferences.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <cmath>
#include <cstdint>

namespace
{
constexpr const char* kBaseURLHelp =
    "Base URL of the OpenAI API\n\n[b]Do not change this unless you know what you are doing![/b]\nIt is "
    "possible "
    "to use API calls using a local web-server.\nIn this case use http://localhost:8080/v1/";

// "Sent:", "Recv:" and "All:" with their counts.
UIElement* TokenRow(uint32_t sent, uint32_t received, uint32_t total)
{
    auto* row = new UIElement(HORIZONTAL, "tokens", 0, 0.5f);
    const char* captions[] = {"Sent:", "Recv:", "All:"};
    const uint32_t counts[] = {sent, received, total};
    for (int i = 0; i < 3; ++i)
    {
        row->AddChild(new UIString(captions[i], false));
        row->AddChild(new UIString(PString::Format("%u", counts[i]).String(), false));
    }
    return row;
}
} // namespace

UIElement* PrepareAIParameterEditor(AIHelper& helper, const EditorPreferences& preferences)
{
    auto* editor = new UIElement(VERTICAL, "aiparameters", 0, 0);

    auto* url = new UITextControl(200, 0);
    url->SetName("baseurl");
    url->SetText(helper.fBaseURL.String(), "Base URL");
    url->SetHelpText(kBaseURLHelp);
    // The callbacks capture the helper by reference and run long after this function has returned.
    // A null text from the field is stored as an empty URL.
    url->onChange = [&helper](UITextControl* field)
    {
        const char* text = field->GetText();
        helper.fBaseURL.SetTo(text != nullptr ? text : "");
    };
    editor->AddChild(new UILabelGroup("Base URL:", -1, url));

    auto* temperature = new UISliderControl2("temperature", "%.2f", 0, 2, "0.0", "2.0", 0);
    temperature->SetName("temperature");
    // Set before the callback is attached, so filling in the current value cannot write back to
    // the helper.
    temperature->SetValue(helper.fTemperature);
    temperature->SetHelpText(
        "Higher values like 1.8 will make the output more random, while \nlower values like 0.2 "
        "will make it more focused and deterministic.");
    temperature->changeCallback = [&helper](UISliderControl2* slider, ui_action)
    { helper.fTemperature = slider->GetValue(); };
    editor->AddChild(new UILabelGroup("Temperature:", -1, temperature));

    auto* tokens = new UISliderControl2("maxtokens", "%.0f", 500, 10000, "500", "10000", 0);
    tokens->SetName("maxtokens");
    // The slider works in floats while the limit is an integer, hence the conversion here and the
    // rounding in the callback.
    tokens->SetValue(static_cast<float>(helper.fMaxTokens));
    tokens->SetHelpText(
        "Limit the reply length because longer replies cost more.\n100 tokens are about 75 words.");
    // Rounded, not truncated, to agree with the "%.0f" display: a slider at 1499.6 shows 1500 and
    // stores 1500.
    tokens->changeCallback = [&helper](UISliderControl2* slider, ui_action)
    { helper.fMaxTokens = static_cast<int32_t>(std::lround(slider->GetValue())); };
    editor->AddChild(new UILabelGroup("Max. reply tokens:", -1, tokens));

    auto* limitKey = new UICheckBox("Use 'max_completion_tokens' instead of 'max_tokens'",
                                    static_cast<uint32_t>(0), nullptr, false);
    limitKey->SetName("limitkey");
    limitKey->SetState(helper.fUseMaxCompletionTokens ? 1 : 0);
    limitKey->SetHelpText(
        "Newer OpenAI models do not accept 'max_tokens' anymore.\nTo avoid an error message, send "
        "'max_completion_tokens' to the OpenAI API.");
    // The handler reads the state from the box at the time of the click; a state above 0 counts as
    // checked.
    limitKey->SetClickHandler([&helper](UIButton* box)
                              { helper.fUseMaxCompletionTokens = box->GetState() > 0; });
    editor->AddChild(limitKey);

    editor->AddChild(new UIBorder(HORIZONTAL, 1));
    editor->AddChild(new UILabelGroup(
        "Tokens used today:", -1, TokenRow(helper.fTokensSent, helper.fTokensReceived, helper.fTokensTotal)));
    editor->AddChild(new UILabelGroup("All tokens used:", -1,
                                      TokenRow(static_cast<uint32_t>(preferences.all_sent_tokens_used),
                                               static_cast<uint32_t>(preferences.all_recv_tokens_used),
                                               static_cast<uint32_t>(preferences.all_tokens_used))));
    return editor;
}
