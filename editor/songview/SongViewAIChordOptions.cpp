// The chord tools' "AI suggestion for chord replacement": the panel that asks the assistant for new chords in
// place of the selected chord slots.
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <functional>

namespace
{
constexpr const char* kAIChordOptionsTitle = "['AI!!'] Suggest chord replacements";
constexpr const char* kAIChordInstructionsHelp =
    "Add additional instructions about chord selection (optional)";
constexpr const char* kAIChordDefaultInstructions = "Suggest less common chords.";
constexpr const char* kAIChordChatHelp =
    "Chat with the AI assistant\n\n['warn'] Please note: asking a follow-up question has higher costs, "
    "because "
    "all previous\nquestions and replies must be sent to the server (AI chat has no memory).";

// Builds a check box that mirrors one int8_t setting. The press handler keeps the raw `bound`
// pointer, so the setting has to outlive the box. With a null `bound` the box starts unchecked and
// a press reaches only `toggled`.
UIButton* AIChordToggle(const char* label, int8_t* bound, std::function<void(bool)> toggled)
{
    auto* box = new UIButton(label,
                             [bound, toggled](UIButton* pressed)
                             {
                                 const bool on = pressed->GetState() != 0;
                                 // The setting is written before `toggled` runs, so a callback
                                 // that reads it sees the new value.
                                 if (bound != nullptr) *bound = on ? 1 : 0;
                                 if (toggled) toggled(on);
                             });
    box->SetName(label);
    box->SetStyle(button_style::kCheckBox);
    box->SetBehaviour(box->Behaviour() | UIB_TOGGLE);
    box->AddFlags(UI_ADJUST_MAXIMUM_WIDTH | UI_ADJUST_MAXIMUM_HEIGHT);
    // Non-zero values collapse to 1: a stored 5 shows as checked, and the next press writes back 0
    // or 1, not 5.
    box->SetState(bound != nullptr && *bound != 0 ? 1 : 0);
    return box;
}
} // namespace

// Builds a new panel on each call and returns it unattached; OpenAIChordOptions hands it to the
// window as a modal layer. The bool argument is ignored. Without an editor the panel is still
// built, with the instruction field empty and disabled.
UIElement* MasterTrackChordTools::PrepareAIChordOptions(bool)
{
    auto* panel = new UIElement(VERTICAL, "aichordoptions", 0, 0);
    // The handlers below hold this pointer or addresses inside it, so the preferences must stay in
    // place as long as the panel can be used.
    EditorPreferences* settings = fView.editor != nullptr ? &fView.editor->Preferences() : nullptr;
    // An emptied instruction comes back as the suggestion it started as.
    if (settings != nullptr && settings->ai_chords_additional_input.IsEmpty())
        settings->ai_chords_additional_input = kAIChordDefaultInstructions;

    // The hints the request sends come from the song editor's AI settings, one click away.
    if (SongEditorContext::Of(fView.editor) != nullptr)
    {
        auto* hints = new UIElement(HORIZONTAL, "aisettingsrow", 0, 0.5f);
        hints->AddChild(new UIString("Set genre, mood, harmonic complexity:", nullptr, 0xFF0000, false));
        hints->AddChild(SongEditorContext::CreateAISettingsButton(
            fView.editor, "Set genre, mood, complexity and other LLM settings:"));
        hints->AddChild(new UIElement(PRect{0, 0, 1, 1}, "flexible spacer", 0, 1, 64000, 1, 1, 1, 0));
        panel->AddChild(hints);
    }

    auto* instructions = new UIElement(HORIZONTAL, "instructionsrow", 0, 0);
    auto* field = new UITextControl(PFontManager::ScaleSize(30), 0);
    field->SetName("instructions");
    field->SetText(settings != nullptr ? settings->ai_chords_additional_input.String() : "",
                   "Optional instructions");
    // This has to agree with the starting state of the check box below, whose callback changes the
    // field only on a toggle. A stored 0 gives a disabled field and an unchecked box; checking it
    // stores 1 and enables the field.
    field->SetEnabled(settings != nullptr && settings->ai_chords_allow_additional_input != 0);
    field->SetHelpText(kAIChordInstructionsHelp);
    // Edits go straight into the preferences, so no button has to gather the text. A cleared field
    // is stored as an empty string and stays so until the panel is next built.
    const auto store = [settings](UITextControl* edited)
    {
        if (settings != nullptr)
            settings->ai_chords_additional_input =
                PString(edited->GetText() != nullptr ? edited->GetText() : "");
    };
    field->onChange = store;
    field->SetEnterHandler(store);
    // Made after the field because its callback captures that pointer. Unchecking only disables
    // the field; the typed text stays in the preferences.
    UIButton* allow = AIChordToggle(
        "Instructions:", settings != nullptr ? &settings->ai_chords_allow_additional_input : nullptr,
        [field](bool on)
        {
            field->SetEnabled(on);
            field->Invalidate();
        });
    allow->SetHelpText(kAIChordInstructionsHelp);
    instructions->AddChild(allow);
    instructions->AddChild(field);
    panel->AddChild(instructions);
    // The empty callback is enough here, since nothing else in the panel depends on this setting.
    panel->AddChild(AIChordToggle("Display explanation",
                                  settings != nullptr ? &settings->ai_explain_chords : nullptr, {}));

    auto* actions = new UIElement(HORIZONTAL, "actionsrow", 0, 0);
    auto* chat = new UIButton("Open chat window...",
                              [this](UIButton* pressed)
                              {
                                  // This only queues the close, so the rest of the handler can
                                  // still use `this`.
                                  CloseLayerHolding(pressed);
                                  if (fView.editor != nullptr) fView.editor->AIOpenChatWindow();
                              });
    chat->SetName("Open chat window...");
    chat->SetHelpText(kAIChordChatHelp);
    actions->AddChild(chat);
    actions->AddChild(new UIElement(PRect{0, 0, 1, 1}, "flexible spacer", 0, 1, 64000, 1, 1, 1, 0));
    auto* suggest =
        new UIButton("Suggest chords", [this](UIButton* pressed) { SuggestReplacementChords(pressed); });
    suggest->SetName("Suggest chords");
    actions->AddChild(suggest);
    panel->AddChild(actions);
    return panel;
}

// Refills the assistant's list of target chords from the current selection, starts the request,
// then queues the panel's close. Without an editor it returns early and the panel stays open.
void MasterTrackChordTools::SuggestReplacementChords(UIButton* button)
{
    if (fView.editor == nullptr) return;
    TList<SongFragment*>& targets = fView.editor->AI().ChordsToReplace();
    // The list is a reference into the assistant's own state and is reused, so chords of an
    // earlier request must be dropped first. With no song or root fragment it goes on empty, and
    // the request is still made.
    targets.MakeEmpty();
    if (fView.song != nullptr && fView.song->GetRootFragment() != nullptr)
    {
        SongFragment::List selected;
        fView.song->GetRootFragment()->CollectSelected(selected, 3, 3);
        for (int i = 0; i < selected.CountItems(); ++i)
            targets.AddItem(selected.ItemAt(i));
    }
    fView.editor->AI().AISuggestChordReplacement(button, targets);
    CloseLayerHolding(button);
}

// Closes whichever layer contains the element, and does nothing when there is no window or the
// lookup gives 0.
void MasterTrackChordTools::CloseLayerHolding(UIElement* element)
{
    UIWindowBase* window = fView.ChordToolWindow();
    const uint32_t layer = window != nullptr ? window->FindLayerOf(element) : 0;
    if (layer == 0) return;
    // The press that asked is still being handled by the button the layer holds.
    fView.AfterThisEvent(window, [window, layer] { window->CloseLayer(layer, true, true); });
}

// Returns the new layer's id, also kept in `ai_chord_options_layer`, or 0 without a window. The
// older layers are closed before the new one opens, so those calls cannot take it down.
uint32_t MasterTrackChordTools::OpenAIChordOptions()
{
    UIWindowBase* window = fView.ChordToolWindow();
    if (window == nullptr) return 0;
    window->CloseTransientLayer();
    CloseChordLayers();
    ai_chord_options_layer =
        window->OpenStandardModalLayer2(PrepareAIChordOptions(false), kAIChordOptionsTitle, 0, 0, nullptr);
    return ai_chord_options_layer;
}
