// The song editor's language-model settings: the menu the AI chord options and the master track inspector
// open at their "AI" button, and the result panel of the assistant's last progression.
#include "ai/AIHelper.h"
#include "ai/AIOptionLists.h"
#include "editor/AIProgressionTarget.h"
#include "editor/EditorPreferences.h"
#include "editor/GenreMenu.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/songview/AISettingsModelList.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UILengthController.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PValue.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr uint32_t kSettingsMenuChoice = UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED;
// The complexities are long: the field shows the name before the explanation in parentheses.
constexpr uint32_t kSettingsMenuCutChoice = kSettingsMenuChoice | UIMF_CUT_AT_PARENTHESIS;

// How the phrase requests write notes, by the values of "ai_phrase_note_kind".
struct AIPhraseNoteKindChoice
{
    const char* label;
    int32_t kind;
};
constexpr AIPhraseNoteKindChoice kAIPhraseNoteKinds[] = {
    {"Absolute notes", 6},
    {"Chord-relative notes", 3},
    {"Scale-relative notes", 0},
};
constexpr const char* kAIPhraseInstructionsHelp = "Add additional instructions about the phrase (optional)";

// A menu field over the list whose choice is written to setting; the first entry of the list ("Unspecified")
// stands for the empty setting. marks(index, text) tells which entry shows the setting.
template <typename Marks>
UIMenuField* SettingsListField(const char* name, const TArray<const char*>& list, uint32_t flags,
                               PString& setting, Marks marks)
{
    auto* field = new UIMenuField(new UIPopUp, flags);
    field->SetName(name);
    bool marked = false;
    for (int i = 0; i < list.CountItems(); ++i)
    {
        const char* text = *list.ItemAt(i);
        const bool mark = !marked && marks(i, text);
        marked = marked || mark;
        field->GetPopUp()->AddItem(new UIMenuItem(text, PValue(static_cast<int32_t>(i))))->SetMarked(mark);
    }
    field->SetChoiceCallback(
        [&setting, &list](UIMenuField*, UIMenuItem* item)
        {
            const int32_t index = item->GetData()->GetInt32();
            setting = index <= 0 || index >= list.CountItems() ? "" : *list.ItemAt(index);
        });
    field->UpdateLabel();
    return field;
}

bool StartsWith(const char* text, const PString& start)
{
    return std::strncmp(text, start.String(), static_cast<size_t>(start.Length())) == 0;
}

// No name, no notes or marked invalid: a scale nobody chose yet.
bool ScaleUnset(const Scale& scale)
{
    return scale.name.IsEmpty() || scale.intervals.Count() == 0 || !scale.IsValid();
}
} // namespace

UIElement* SongEditorContext::CreateAISettingsMenu()
{
    // The hints and the service's settings in one column, the assistant's phrases in a second beside it, so
    // that the menu still fits below its button in a window of 720 pixels.
    auto* menu = new UIElement(HORIZONTAL, "aisettingsmenu", 0, 0);
    if (fEditor == nullptr) return menu;
    auto* settings = new UIElement(VERTICAL, "ai_settings_column", 0, 0);
    auto* phrases = new UIElement(VERTICAL, "ai_phrase_column", 0, 0);
    TESKEditor* editor = fEditor;
    EditorPreferences& p = editor->Preferences();
    AIHelper& client = editor->AI().GetAIHelper();
    p.ai_must_display_right_click_message = 0;

    UIElement* hiddenGenreField = nullptr;
    settings->AddChild(CreateGenreMenu(hiddenGenreField, p.ai_genre, UILabelGroup::kAlignWidth));

    UIMenuField* mood = SettingsListField("ai_mood", GetAIMoods(), kSettingsMenuChoice, p.ai_mood,
                                          [&p](int index, const char* text)
                                          { return index == 0 ? p.ai_mood.IsEmpty() : p.ai_mood == text; });
    mood->SetHelpText(
        "Select mood (optional).\nThis will help with finding scales, chords and progressions.");
    settings->AddChild(new UILabelGroup("Mood:", UILabelGroup::kAlignWidth, mood));

    // A stored text that begins no entry marks none, and the field then shows the first.
    const bool complexityListed = [&p]
    {
        for (const char* text : GetAIComplexities())
            if (StartsWith(text, p.ai_complexity)) return true;
        return false;
    }();
    UIMenuField* complexity =
        SettingsListField("ai_complexity", GetAIComplexities(), kSettingsMenuCutChoice, p.ai_complexity,
                          [&p, complexityListed](int index, const char* text)
                          { return complexityListed ? StartsWith(text, p.ai_complexity) : index == 0; });
    complexity->SetHelpText(
        "Select harmonic complexity (optional).\nThis will help with finding chords and progressions.");
    settings->AddChild(new UILabelGroup("Complexity:", UILabelGroup::kAlignWidth, complexity));

    Scale& aiScale = editor->AI().AISuggestionScale();
    if (ScaleUnset(aiScale))
        if (Song* song = editor->GetSong(); song != nullptr && song->rootFragment != nullptr)
            aiScale = song->rootFragment->scale;
    auto* scaleRow = new UIElement(HORIZONTAL, "ai_scale_row", 0, 0.5f);
    auto* stick = new UICheckBox("", static_cast<uint32_t>(0), nullptr, false);
    stick->SetName("ai_use_scale");
    stick->SetState(p.ai_use_scale != 0 ? 1 : 0);
    stick->SetHelpText(
        "Uncheck if you want to receive scale suggestions.\nWhen checked, this scale is used for "
        "suggestions.");
    auto* selector = new UIScaleController2(0, 0);
    selector->SetName("ai_scale");
    selector->SetScale(aiScale);
    selector->SetHelpText("The scale to use for suggestions");
    selector->SetEnabled(p.ai_use_scale != 0);
    selector->SetChangeHandler([&aiScale](UIScaleController2* changed) { aiScale = changed->GetScale(); });
    stick->SetClickHandler(
        [&p, selector](UIButton* box)
        {
            p.ai_use_scale = box->GetState() > 0 ? 1 : 0;
            selector->SetEnabled(p.ai_use_scale != 0);
            selector->Invalidate();
        });
    scaleRow->AddChild(stick);
    scaleRow->AddChild(selector);
    settings->AddChild(new UILabelGroup("Stick to scale:", UILabelGroup::kAlignWidth, scaleRow));

    settings->AddChild(new UIBorder(HORIZONTAL, 1));

    auto* models = new UIMenuField(new UIPopUp, kSettingsMenuChoice);
    models->SetName("ai_models");
    models->SetLabel("Select from available models");
    models->SetSizeLimits(PFontManager::ScaleSize(20), 64000, models->MinHeight(), models->MaxHeight(), 1,
                          0.5f);
    models->SetBeforeOpen([editor, models](UIPopUp*) { FillAISettingsModelList(*editor, models); });
    FillAISettingsModelList(*editor, models);
    settings->AddChild(new UILabelGroup("LLM Model:", UILabelGroup::kAlignWidth, models));

    // The row's caption names the value: the bar shows the number alone, wide enough for its end texts.
    const float sliderWidth = PFontManager::ScaleSize(16);
    auto* temperature = new UISliderControl2(nullptr, "%.2f", 0, 2, "0.0", "2.0", 0);
    temperature->SetSizeLimits(sliderWidth, sliderWidth, temperature->MinHeight(), temperature->MaxHeight(),
                               0, 0.5f);
    temperature->SetName("ai_temperature");
    temperature->SetValue(client.fTemperature);
    temperature->SetHelpText(
        "Higher values like 1.8 will make the output more random, while \nlower values like "
        "0.2 will make it more focused and deterministic.");
    temperature->changeCallback = [&client](UISliderControl2* slider, ui_action)
    { client.fTemperature = slider->GetValue(); };
    settings->AddChild(new UILabelGroup("Temperature:", UILabelGroup::kAlignWidth, temperature));

    auto* tokens = new UISliderControl2(nullptr, "%.0f", 500, 10000, "500", "10000", 0);
    tokens->SetSizeLimits(sliderWidth, sliderWidth, tokens->MinHeight(), tokens->MaxHeight(), 0, 0.5f);
    tokens->SetName("ai_max_reply_tokens");
    tokens->SetValue(static_cast<float>(client.fMaxTokens));
    tokens->SetHelpText("Limit the reply length because longer replies cost more.\n100 tokens are about 75 "
                        "words.");
    tokens->changeCallback = [&client](UISliderControl2* slider, ui_action)
    { client.fMaxTokens = static_cast<int32_t>(slider->GetValue()); };
    settings->AddChild(new UILabelGroup("Max. reply tokens:", UILabelGroup::kAlignWidth, tokens));

    auto* limitKey = new UICheckBox("Use 'max_completion_tokens' instead of 'max_tokens'",
                                    static_cast<uint32_t>(0), nullptr, false);
    limitKey->SetName("ai_use_max_completion_tokens");
    limitKey->SetState(client.fUseMaxCompletionTokens ? 1 : 0);
    limitKey->SetHelpText(
        "Newer OpenAI models do not accept 'max_tokens' anymore.\nTo avoid an error message, "
        "send 'max_completion_tokens' to the OpenAI API.");
    limitKey->SetClickHandler([&client](UIButton* box)
                              { client.fUseMaxCompletionTokens = box->GetState() > 0; });
    settings->AddChild(limitKey);

    // The assistant's phrases: a new one for the selected track, or a variation of the selected phrase.
    // The types' list has no "Unspecified" of its own: it comes first here, for the empty type.
    auto* phraseType = new UIMenuField(new UIPopUp, kSettingsMenuChoice);
    phraseType->SetName("ai_phrase_type");
    const TArray<const char*>& types = GetAIPhraseTypes();
    phraseType->GetPopUp()
        ->AddItem(new UIMenuItem("Unspecified", PValue(static_cast<int32_t>(-1))))
        ->SetMarked(p.ai_phrase_type.IsEmpty());
    for (int i = 0; i < types.CountItems(); ++i)
        phraseType->GetPopUp()
            ->AddItem(new UIMenuItem(*types.ItemAt(i), PValue(static_cast<int32_t>(i))))
            ->SetMarked(p.ai_phrase_type == *types.ItemAt(i));
    phraseType->SetChoiceCallback(
        [&p, &types](UIMenuField*, UIMenuItem* item)
        {
            const int32_t index = item->GetData()->GetInt32();
            p.ai_phrase_type = index < 0 || index >= types.CountItems() ? "" : *types.ItemAt(index);
        });
    phraseType->UpdateLabel();
    phraseType->SetHelpText("The kind of phrase to ask for (optional).");
    phrases->AddChild(new UILabelGroup("Phrase type:", UILabelGroup::kAlignWidth, phraseType));

    // Counted in the composition's beats, as the other lengths of the song editor are.
    const Song* song = editor->GetSong();
    const SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    auto* phraseLength = new UILengthController(0);
    phraseLength->SetName("ai_phrase_length");
    phraseLength->SetHelpText("Phrase length");
    phraseLength->name = "Phrase length";
    // A phrase of no length would ask for none at all. A stored length outside the range widens it, so that
    // the wheel can still bring it back.
    phraseLength->minimumLength = std::min(64, std::max(1, p.ai_phrase_length));
    phraseLength->maximumLength = std::max(phraseLength->maximumLength, p.ai_phrase_length);
    phraseLength->SetLength(p.ai_phrase_length, false,
                            root != nullptr ? root->GetTimeSignature().denominator : 4);
    phraseLength->onChange = [&p](UILengthController* changed) { p.ai_phrase_length = changed->Length(); };
    phrases->AddChild(new UILabelGroup("Phrase length:", UILabelGroup::kAlignWidth, phraseLength));

    auto* noteKind = new UIMenuField(new UIPopUp, kSettingsMenuChoice);
    noteKind->SetName("ai_phrase_note_kind");
    for (const AIPhraseNoteKindChoice& choice : kAIPhraseNoteKinds)
        noteKind->GetPopUp()
            ->AddItem(new UIMenuItem(choice.label, PValue(choice.kind)))
            ->SetMarked(p.ai_phrase_note_kind == choice.kind);
    noteKind->SetChoiceCallback([&p](UIMenuField*, UIMenuItem* item)
                                { p.ai_phrase_note_kind = item->GetData()->GetInt32(); });
    noteKind->UpdateLabel();
    noteKind->SetHelpText("How the AI writes the phrase's notes: as note names, or as chord notes or scale "
                          "steps\nthat follow the chords and the scale where the phrase is placed.\nA varied "
                          "phrase is sent in the same way.");
    phrases->AddChild(new UILabelGroup("Notes:", UILabelGroup::kAlignWidth, noteKind));

    auto* instructionsRow = new UIElement(HORIZONTAL, "ai_phrase_instructions_row", 0, 0.5f);
    auto* allowInput = new UICheckBox("Instructions:", static_cast<uint32_t>(0), nullptr, false);
    allowInput->SetName("ai_phrase_allow_additional_input");
    allowInput->SetState(p.ai_phrase_allow_additional_input != 0 ? 1 : 0);
    allowInput->SetHelpText(kAIPhraseInstructionsHelp);
    auto* instructions = new UITextControl(PFontManager::ScaleSize(20), 0);
    instructions->SetName("ai_phrase_additional_input");
    instructions->SetText(p.ai_phrase_additional_input.String(), "Optional instructions");
    instructions->SetHelpText(kAIPhraseInstructionsHelp);
    // One line high: the column's spare height goes above the requests.
    instructions->AddFlags(UI_ADJUST_MAXIMUM_HEIGHT);
    // Switched off, the text stays for the next time it is switched on.
    instructions->SetEnabled(p.ai_phrase_allow_additional_input != 0);
    const auto storeInstructions = [&p](UITextControl* edited)
    {
        // A copy: the field's own text goes with the menu.
        p.ai_phrase_additional_input.SetTo(edited->GetText() != nullptr ? edited->GetText() : "");
    };
    instructions->onChange = storeInstructions;
    instructions->SetEnterHandler(storeInstructions);
    allowInput->SetClickHandler(
        [&p, instructions](UIButton* box)
        {
            p.ai_phrase_allow_additional_input = box->GetState() > 0 ? 1 : 0;
            instructions->SetEnabled(p.ai_phrase_allow_additional_input != 0);
            instructions->Invalidate();
        });
    instructionsRow->AddChild(allowInput);
    instructionsRow->AddChild(instructions);
    phrases->AddChild(instructionsRow);

    auto* explain = new UICheckBox("Display explanation", static_cast<uint32_t>(0), nullptr, false);
    explain->SetName("ai_explain_phrase");
    explain->SetState(p.ai_explain_phrase != 0 ? 1 : 0);
    explain->SetHelpText("Ask the AI to explain its phrase, and show the explanation.");
    explain->SetClickHandler([&p](UIButton* box) { p.ai_explain_phrase = box->GetState() > 0 ? 1 : 0; });
    phrases->AddChild(explain);
    auto* phraseRow = new UIElement(HORIZONTAL, "ai_phrase_row", 0, 0.5f);
    auto* suggest = new UIButton("Suggest phrase",
                                 [editor](UIButton* pressed) { editor->AI().AISuggestPhrase(pressed); });
    suggest->SetName("ai_suggest_phrase");
    suggest->SetHelpText("Ask the AI for a new phrase in the selected track, at the cursor.");
    auto* vary = new UIButton("Vary selected phrase", [editor](UIButton* pressed)
                              { editor->AI().AISuggestPhraseVariation(pressed); });
    vary->SetName("ai_vary_phrase");
    vary->SetHelpText("Ask the AI for a variation of the selected phrase, which it replaces.");
    phraseRow->AddChild(suggest);
    phraseRow->AddChild(vary);
    // The requests at the foot, level with the last row of the other column.
    phrases->AddChild(new UIElement(PRect{0, 0, 1, 1}, "flexible spacer", 0, 1, 1, 1, 64000, 1, 0));
    phrases->AddChild(phraseRow);

    menu->AddChild(settings);
    menu->AddChild(new UIBorder(VERTICAL, 1));
    menu->AddChild(phrases);
    return menu;
}

UIButton* SongEditorContext::CreateAISettingsButton(TESKEditor* editor, const char* help)
{
    const int size = static_cast<int>(std::floor(PFontManager::Get()->GetFontHeight())) - 1;
    auto* button =
        new UIButton("AI",
                     [editor](UIButton* pressed)
                     {
                         SongEditorContext* context = Of(editor);
                         auto* window = dynamic_cast<UIWindowBase*>(pressed->Window());
                         if (context == nullptr || window == nullptr) return;
                         const layer_id layer = window->OpenStandardModalLayer(
                             pressed->GetFrame(), 1, context->CreateAISettingsMenu(), nullptr, 0, 0, nullptr);
                         if (layer != 0) window->SetLayerOpener(layer, pressed);
                     });
    button->SetName("ai_settings");
    // The gear left of "AI", a little smaller than the text.
    button->SetStyle(button_style::kIconLeft);
    const int iconSize = static_cast<int>(static_cast<float>(size) * 0.8f + 0.5f);
    button->SetIcons(GetIconBitmap(FourCC("gear"), 0xA00000, iconSize, 0),
                     GetIconBitmap(FourCC("gear"), 0xA10000, iconSize, 0), nullptr);
    button->SetRounded(0xA30000, static_cast<int>(PFontManager::Get()->GetFontHeight() / 2), false);
    button->SetFillTokens(0xA30000, 0xA30000, 0xA30000);
    button->SetHelpText(help);
    return button;
}

const std::shared_ptr<AIProgressionTarget>& SongEditorContext::AIProgression()
{
    if (!fAIProgression) fAIProgression = std::make_shared<AIProgressionTarget>();
    return fAIProgression;
}

void SongEditorContext::ShowAIProgressionResult(UIElement* target)
{
    if (target == nullptr || fEditor == nullptr) return;
    target->SetGroupKind(VERTICAL);
    target->RemoveAllChildren(false, true);
    AIProgressionTarget& result = *AIProgression();
    // Sticking to a scale, the scale is the user's own: the reply's is not offered in its place.
    Scale* scale = fEditor->Preferences().ai_use_scale != 0 ? nullptr : &result.scale;
    target->AddChild(fEditor->AIPrepareProgressionResult(&result.progression, scale));
}
