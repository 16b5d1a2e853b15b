// The rules editor's AI button: the scale dialog and the request it posts to the window.
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/rules/RuleSetSaving.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "theory/ScaleLibrary.h"
#include "theory/progression/ChordProgressionRule.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kAIRulesCode = FourCC("AIrl");
constexpr const char* kFallbackScale = "Chromatic";

// The names are looked up in the scale library and compared with the current scale's name, so they
// must be spelled as the library spells them; what the user reads comes from ButtonLabel. Rows
// longer than three names are laid out without spacing.
const std::vector<std::vector<const char*>> kScaleRows = {
    {"Major", "Harmonic Major", "Melodic Major"},
    {"Minor", "Harmonic Minor", "Melodic Minor"},
    {"Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian", "Locrian"},
};

// Only the caption differs: the click callback still hands "Major" or "Minor" to the library
// lookup.
const char* ButtonLabel(const char* scale)
{
    // Wrapped in a std::string because == on two char pointers would compare addresses, not text.
    if (std::string(scale) == "Major") return "Natural Major";
    if (std::string(scale) == "Minor") return "Natural Minor";
    return scale;
}

// A copy of the library scale for the callback; a name the library lacks does nothing.
void Choose(const std::function<void(Scale*)>& chosen, const char* name)
{
    // The scale handed on lives on this stack frame, so the callback has to copy it before it
    // returns and must not keep the pointer.
    ScaleLibrary* scales = GetScaleLibrary();
    Scale scale;
    if (scales == nullptr || name == nullptr || !scales->FindScale(name, &scale)) return;
    if (chosen) chosen(&scale);
}

UIButton* ScaleButton(const char* label, bool selected, std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    // The element is named after its caption, so the button for "Major" is found as "Natural
    // Major".
    button->SetName(label);
    button->SetRounded(0xA30000, static_cast<int>(PFontManager::Get()->GetLineHeight() / 2), true);
    button->AddFlags(UI_RADIO_BUTTON | UI_RADIO_BUTTON_IN_PARENT | UI_RADIO_BUTTON_CHECK_FIRST_CHILD);
    button->SetBehaviour(button->Behaviour() | UIB_TOGGLE | UIB_STAYS_ON);
    button->SetState(selected ? 1 : 0);
    return button;
}

// With a null bound the box starts unchecked and a click stores nothing, though toggled is still
// called. The pointer is kept for the life of the box, so the setting behind it has to outlive the
// dialog.
UIButton* CheckBox(const char* label, int8_t* bound, std::function<void(bool)> toggled)
{
    auto* box = new UIButton(label,
                             [bound, toggled](UIButton* pressed)
                             {
                                 const bool on = pressed->GetState() != 0;
                                 // Stored before toggled runs, so that the callback already finds
                                 // the new value in the setting.
                                 if (bound != nullptr) *bound = on ? 1 : 0;
                                 if (toggled) toggled(on);
                             });
    box->SetName(label);
    box->SetStyle(button_style::kCheckBox);
    box->SetBehaviour(box->Behaviour() | UIB_TOGGLE);
    box->AddFlags(UI_ADJUST_MAXIMUM_WIDTH | UI_ADJUST_MAXIMUM_HEIGHT);
    box->SetState(bound != nullptr && *bound != 0 ? 1 : 0);
    return box;
}

bool RunPostedAIJob(void* data, PMessage*)
{
    // The reference taken when the job was posted.
    ContextRef page = ContextRef::Adopt(static_cast<Context*>(data));
    // The adopted reference is given back when page goes out of scope, whether or not the cast
    // succeeds, so each posted job releases exactly the reference it was posted with.
    if (auto* rules = dynamic_cast<ProgressionRulesEditorContext*>(page.Get())) rules->RunAIRulesJob();
    return true;
}
} // namespace

// Builds the dialog's content; the returned element belongs to the caller. current is only read
// while building, so the callback may overwrite the same scale later, as OpenAIRulesDialog does.
// settings may be null: the instructions then start empty and disabled, and nothing is stored.
UIElement* PrepareScaleSelectorForAIRules(Scale& current, std::function<void(Scale*)> chosen,
                                          EditorPreferences* settings)
{
    auto* group = new UIElement(VERTICAL, "aiscales", 0, 0);
    bool matched = false;
    for (const auto& names : kScaleRows)
    {
        auto* row = new UIElement(HORIZONTAL, "scalerow", 0, 0);
        if (names.size() > 3) row->SetSpacing(0);
        for (const char* name : names)
        {
            // Compared with the library name, not the caption: a current scale "Minor" turns on
            // the button that reads "Natural Minor". If no name of the three rows matches,
            // "Other:" is turned on further down.
            const bool selected = current.name.View() == name;
            matched = matched || selected;
            row->AddChild(ScaleButton(ButtonLabel(name), selected,
                                      [chosen, name](UIButton*) { Choose(chosen, name); }));
        }
        group->AddChild(row);
    }

    auto* other = new UIElement(HORIZONTAL, "otherrow", 0, 0);
    auto* menu = new UIMenuField("", "Select Other...", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                 [chosen](UIMenuField*, UIMenuItem* item)
                                 {
                                     if (item != nullptr) Choose(chosen, item->Label().String());
                                 });
    menu->SetName("othermenu");
    menu->SetSizeLimits(10, 300, 10, 64000, -2, 0);
    menu->SetHelpText("Select a scale from the menu");
    // With "Dorian" current a row button is on, so the menu gets Chromatic as its entry; with a
    // scale outside the rows the menu gets that scale's own name and "Other:" starts selected
    // beside it.
    BuildScaleMenu(menu->GetPopUp(), matched ? kFallbackScale : current.name.String());
    menu->UpdateLabel();
    other->AddChild(ScaleButton("Other:", !matched,
                                [chosen, menu](UIButton*)
                                {
                                    // Looked up at the click, not when the dialog is built, so
                                    // "Other:" returns to whatever the menu has marked by then. No
                                    // marked item, no message or an empty name all lead to
                                    // Chromatic.
                                    UIMenuItem* marked = menu->GetPopUp()->FindMarkedItem();
                                    const char* name = marked != nullptr && marked->Message() != nullptr
                                                           ? marked->Message()->GetString("name")
                                                           : nullptr;
                                    Choose(chosen, name != nullptr && *name != 0 ? name : kFallbackScale);
                                }));
    other->AddChild(menu);
    other->AddChild(new UIString("(Some scales may not give good results)", nullptr, 0xFF0000, false));
    group->AddChild(other);

    const float one = PFontManager::ScaleSize(1);
    group->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, one, one, -2, 0));

    const char* help = "Add additional instructions about the required rules (optional)";
    auto* instructions = new UIElement(HORIZONTAL, "instructionsrow", 0, 0);
    auto* field = new UITextControl(PFontManager::ScaleSize(20), 0xC3);
    field->SetName("instructions");
    field->SetText(settings != nullptr ? settings->ai_rules_additional_input.String() : "",
                   "Optional instructions");
    field->SetEnabled(settings != nullptr && settings->ai_rules_allow_additional_input != 0);
    field->SetHelpText(help);
    field->SetEnterHandler(
        [settings](UITextControl* edited)
        {
            // A null text is stored as an empty string. The stored text is independent of the
            // check box: switching instructions off disables the field but leaves the text in the
            // settings.
            if (settings != nullptr)
                settings->ai_rules_additional_input =
                    PString(edited->GetText() != nullptr ? edited->GetText() : "");
        });
    // Created after the field because its callback captures it, but added to the row before it, so
    // the box stands on the left.
    UIButton* allow =
        CheckBox("Instructions:", settings != nullptr ? &settings->ai_rules_allow_additional_input : nullptr,
                 [field](bool on) { field->SetEnabled(on); });
    allow->SetHelpText(help);
    instructions->AddChild(allow);
    instructions->AddChild(field);
    group->AddChild(instructions);
    group->AddChild(
        CheckBox("Display explanation", settings != nullptr ? &settings->ai_explain_rules : nullptr, {}));
    return group;
}

void ProgressionRulesEditorContext::OpenAIRulesDialog()
{
    // The last choice is kept in fAIScale between dialogs; Major is filled in only when the name
    // or the intervals are missing.
    if (fAIScale.name.IsEmpty() || fAIScale.intervals.Count() == 0) fAIScale.SetMajor();
    UIWindowBase* window = Window();
    if (window == nullptr) return;
    UIElement* content = PrepareScaleSelectorForAIRules(
        fAIScale, [this](Scale* scale) { fAIScale = *scale; },
        fEditor != nullptr ? &fEditor->Preferences() : nullptr);
    window->OpenStandardModalLayer2(content, "Create rules for scale", 3, 0,
                                    [this, window]
                                    {
                                        PMessage job(kAIRulesCode);
                                        job.callback = &RunPostedAIJob;
                                        // Taken before the post, since the job adopts this
                                        // reference and may run as soon as it is queued. If
                                        // posting fails, RunPostedAIJob never runs, so the
                                        // reference is released here instead.
                                        AddReference();
                                        // Converted to Context* first because RunPostedAIJob casts
                                        // the void pointer back to exactly that type; storing this
                                        // directly could yield a different address.
                                        job.callback_data = static_cast<Context*>(this);
                                        if (window->PostMessage(&job) != 0) Release();
                                    });
}

void ProgressionRulesEditorContext::RunAIRulesJob()
{
    if (fEditor == nullptr) return;
    // Held by the callback below, so the page still exists when the answer comes, even if the
    // editor has let go of it meanwhile.
    ContextRef self = ContextRef::Share(this);
    fEditor->AI().AICreateChordRuleSet(fAIButton, fAIScale.name.String(),
                                       [self](ChordProgressionRule* held)
                                       {
                                           auto* page =
                                               static_cast<ProgressionRulesEditorContext*>(self.Get());
                                           // Sent for a failed request too, where held is null;
                                           // saving and showing need a set and are skipped then.
                                           page->NotifyRulesChanged(false);
                                           if (held == nullptr) return;
                                           SaveRuleSetChangesSoon(page->Window());
                                           page->ShowRuleSet(held);
                                       });
}
