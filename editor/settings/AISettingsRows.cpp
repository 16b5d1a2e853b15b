/*
 * Builds the settings rows for the language-model service and runs what they trigger: starting the
 * client, taking an API key and choosing a model from a menu. AddAIServiceRows creates the
 * controls and publishes the status string and the model field through a static weak pointer, so
 * menu entries and start callbacks can find the current page without owning it. StartAIServices
 * and the model menu both go through StartAIClient, which hands the start to a worker. While that
 * start runs the status text is left alone and the menu shows a placeholder, which FillWhenStarted
 * later swaps for the models, sorted and grouped by provider.
 */
#include "editor/settings/AISettingsRows.h"

#include "ai/AIHelper.h"
#include "editor/EditorAIService.h"
#include "editor/EditorPreferenceRows.h"
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIParameterEditor.h"
#include "editor/settings/AILocalModelRows.h"
#include "editor/settings/PreferenceRowUI.h"
#include "editor/settings/SettingsListPage.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/Preferences.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kAIStatusColour = 0xFF0000;
constexpr float kAILargest = 64000;
// AddAIServiceRows compares this with an item's whole label to find where the API key row goes, so
// it has to match the preference's label character for character; otherwise the page gets no key
// row.
constexpr const char* kAIServiceLabel = "['AI!!'] AI LLM functions and suggestions:";
// Matched against the end of a label, so an icon or other prefix does not matter. The item found
// this way gets the model menu and the expert button beside its field.
constexpr const char* kAIModelLabelEnd = "LLM Model:";
constexpr const char* kAIConnectingText = "Connecting...";
constexpr const char* kAIServiceInfoText =
    "Note: this is not the same as the MIDI generator model that can be installed on your computer!\n\n"
    "Chat models (large language models) can be used in Velquor through a service provider.\nSome "
    "providers need a subscription to get an API key, which you enter below.\nOthers run on your own "
    "computer.\nThe models sometimes return results in a form that Velquor cannot interpret:\nthen ask "
    "again or choose another model.\nThe functions are reached through the [*2]['AI!!'][/*] buttons.";

// The 'gear' button of the model row: the service's expert parameters in a modal layer at its top centre.
UIButton* NewAIExpertButton(TESKEditor& editor)
{
    // The icon follows the font: a height of 14.6 gives 14 after rounding down and a size of 13.
    const int size = static_cast<int>(std::floor(PFontManager::Get()->GetFontHeight())) - 1;
    TESKEditor* owner = &editor;
    auto* button = new UIButton(
        "",
        [owner](UIButton* self)
        {
            // The window is looked up at the click, since the button is in no page yet when it is
            // made. The editor's window stands in when the button's own is not a UIWindowBase;
            // with neither, the click does nothing.
            auto* window = dynamic_cast<UIWindowBase*>(self->Window());
            if (window == nullptr) window = owner->GetWindow();
            if (window == nullptr) return;
            const PRect frame = self->GetFrame();
            // The anchor is a rectangle without width or height in the middle of the button's top
            // edge: left 10 and right 31 give 20.5, floored to 20.
            const float centre = std::floor((frame.left + frame.right) / 2);
            window->OpenStandardModalLayer(
                PRect(centre, frame.top, centre, frame.top), 3,
                PrepareAIParameterEditor(owner->AI().GetAIHelper(), owner->Preferences()), nullptr, 0, 0, {});
        });
    const char* help = "Expert options\n\nDo not change these without reason!";
    button->SetupAsIconButton(FourCC("gear"), FourCC("gear"), true, help, size, 0.8f, 0, 0);
    button->SetRounded(0xA30000, static_cast<int>(PFontManager::Get()->GetFontHeight() / 2), false);
    button->SetFillTokens(0xA30000, 0xA30000, 0xA30000);
    button->SetHelpText(help);
    button->SetName("ai_expert_options");
    button->FixSizeToPreferred();
    return button;
}

// The first part of a model name split at "/" when the name has at least two parts; empty otherwise.
std::string ModelProvider(const std::string& name)
{
    // Starting with one empty part makes parts.back() valid from the first character on. For
    // "a//b" the first slash opens a second part, the next is ignored because that part is still
    // empty, and the result is "a". Both "/b" and "b/" end with a single part and so have no
    // provider.
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        // An escaped quote goes into the part as a plain quote and leaves the quoted state as it
        // was. The extra ++i steps over the quote, which would otherwise toggle that state on the
        // next pass.
        if (c == '\\' && i + 1 < name.size() && name[i + 1] == '"')
        {
            parts.back() += '"';
            ++i;
            continue;
        }
        if (c == '"')
        {
            quoted = !quoted;
            parts.back() += c;
            continue;
        }
        if (c == '/' && !quoted)
        {
            // A run of slashes is one separator.
            if (!parts.back().empty()) parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    // A trailing slash leaves an empty last part, which must not count towards the two that a
    // provider needs. For an empty name no part remains, and the size test below then keeps
    // front() from being called.
    if (parts.back().empty()) parts.pop_back();
    return parts.size() >= 2 ? parts.front() : std::string();
}

// The stored key is looked for first, then the environment variable; a variable that is set but
// empty counts as no key. True means that a key exists, not that the service accepts it.
bool HasAIKey(const TESKEditor& editor)
{
    if (!editor.Preferences().ai_api_key.IsEmpty()) return true;
    const char* environment = std::getenv("OPENAI_API_KEY");
    return environment != nullptr && environment[0] != 0;
}

// The rows' shared state: the status text the updates rewrite, alive as long as the page.
struct ai_rows_state
{
    // Both pointers refer to controls that the page's rows hold. model stays null when no model
    // row with a text field was built, so it is tested before use.
    UIString* status = nullptr;
    UITextControl* model = nullptr;
};

// A start of the client (these rows' or another menu's) runs on the AI worker. While it does, the worker
// writes the client and the status is left alone: the start shows it when the service has answered.
bool AIRowsConnecting(const TESKEditor& editor)
{
    return editor.AI().IsAIServiceStarting();
}

void ShowAIStatus(TESKEditor& editor, ai_rows_state& state)
{
    if (AIRowsConnecting(editor)) return;
    // The editor's own status is refreshed even when there is no string to show it in, which is
    // why the null test comes after this call.
    editor.UpdateAIServiceStatus(editor.Preferences().enable_ai_functions);
    if (state.status == nullptr) return;
    state.status->SetText(editor.AIServiceStatus().String());
    state.status->Invalidate();
}

// Held weakly: the key handlers of the page own the state, and once they are gone lock() yields
// null and callers skip the controls.
std::weak_ptr<ai_rows_state>& CurrentAIRows()
{
    static std::weak_ptr<ai_rows_state> rows;
    return rows;
}

// For callers without the state at hand, such as the model menu or a finished start. With no page
// open the editor's status is still brought up to date, unless a start is running.
void ShowCurrentAIStatus(TESKEditor& editor)
{
    if (std::shared_ptr<ai_rows_state> rows = CurrentAIRows().lock())
        ShowAIStatus(editor, *rows);
    else if (!AIRowsConnecting(editor))
        editor.UpdateAIServiceStatus(editor.Preferences().enable_ai_functions);
}

// Steps 3 to 7 of the start, on the editor's AI worker: the window shows that it connects meanwhile and the
// status once the service answered.
bool StartAIClient(TESKEditor& editor)
{
    TESKEditor* owner = &editor;
    // The callback takes the editor and not the rows: it looks the rows up when it runs, so it
    // copes with a page closed or rebuilt during the start.
    const bool started = editor.AI().StartAIServiceClient([owner] { ShowCurrentAIStatus(*owner); });
    if (!started) return false;
    if (std::shared_ptr<ai_rows_state> rows = CurrentAIRows().lock(); rows && rows->status)
    {
        // Written straight into the string because ShowAIStatus returns early during a start. A
        // refused start does not get here and keeps the previous text.
        rows->status->SetText(kAIConnectingText);
        rows->status->Invalidate();
    }
    return true;
}

// The open model menu takes the models once the service answered: the start's answer is taken from the
// worker on this thread while the menu is open, and the menu filled again.
void FillWhenStarted(TESKEditor& editor, UIPopUp* menu)
{
    TESKEditor* owner = &editor;
    menu->SetWhileOpen(
        [owner](UIPopUp* open)
        {
            // Only the start runs while the rows connect: what the worker handed over is the start's.
            if (AIRowsConnecting(*owner)) owner->AI().RunAIResults();
            if (AIRowsConnecting(*owner)) return false;
            // The new entries go in before the old ones leave: the shown menu keeps its place in the menu
            // service (an emptied pop-up gets another).
            const int before = open->CountItems();
            // Cleared before the refill because AddAIModelMenuEntries can set a new callback
            // itself, when the client is again not started; clearing afterwards would remove that
            // one.
            open->SetWhileOpen({});
            AddAIModelMenuEntries(*owner, open);
            // The old entries stand in front, so removing index 0 once per old entry takes just
            // those: one placeholder and three models leave three. The second condition spares the
            // last entry, so the menu is not emptied here.
            for (int i = 0; i < before && open->CountItems() > 1; ++i)
                open->RemoveItem(open->ItemAt(0));
            return true;
        });
}
} // namespace

std::vector<ai_model_menu_group> GroupModelNames(std::vector<std::string> names)
{
    // Sorting puts names with the same prefix side by side, which the single pass below relies on,
    // as it compares a name with the group before it and no other. The list came by value, so the
    // caller's order is untouched.
    std::sort(names.begin(), names.end());
    std::vector<ai_model_menu_group> groups;
    std::string lastProvider;
    for (const std::string& name : names)
    {
        const std::string provider = ModelProvider(name);
        if (provider.empty())
        {
            groups.push_back({"", {name}});
            lastProvider.clear();
            continue;
        }
        // For a, b/x, b/y and c/z: "a" goes in by itself, "b/x" opens group b, "b/y" joins it and
        // "c/z" opens group c, which the last loop turns into a direct entry. The groups keep full
        // names, so a choice stores "b/y" and not "y".
        if (groups.empty() || provider != lastProvider || groups.back().provider.empty())
            groups.push_back({provider, {}});
        groups.back().models.push_back(name);
        lastProvider = provider;
    }
    // A provider with a single model gets no sub-menu of its own.
    for (ai_model_menu_group& group : groups)
        if (!group.provider.empty() && group.models.size() == 1) group.provider.clear();
    return groups;
}

void StartAIServices(TESKEditor& editor)
{
    EditorPreferences& p = editor.Preferences();
    // A start under way answers for itself.
    if (AIRowsConnecting(editor)) return;
    if (p.enable_ai_functions != 0 && HasAIKey(editor))
    {
        // An empty address setting also clears the address in the client, so that one set earlier
        // is not used for this start.
        if (p.ai_base_url.IsEmpty()) editor.AI().GetAIHelper().fBaseURL.SetTo("");
        // Has to come before the start: once the client is connecting, this call changes nothing.
        ShowCurrentAIStatus(editor);
        StartAIClient(editor);
        return;
    }
    ShowCurrentAIStatus(editor);
}

void FillAIModelMenu(TESKEditor& editor, UIPopUp* menu)
{
    if (menu == nullptr) return;
    // Drops a callback left from an earlier opening, which would otherwise act on the entries made
    // now.
    menu->SetWhileOpen({});
    menu->RemoveAllItems();
    AddAIModelMenuEntries(editor, menu);
}

// Goes through the states in the order the user has to deal with them: service chosen, key
// present, start under way, start needed, start failed, models ready. The first that applies
// decides, and every state before the last adds a single disabled line. Opening the menu can thus
// start the client.
void AddAIModelMenuEntries(TESKEditor& editor, UIPopUp* menu)
{
    EditorPreferences& p = editor.Preferences();
    auto status = [&] { ShowCurrentAIStatus(editor); };
    auto disabled = [menu](const char* text)
    { menu->AddItem(new UIMenuItem(text, static_cast<const PMessage*>(nullptr), 0, 0))->SetEnabled(false); };
    if (p.enable_ai_functions == 0)
    {
        disabled("Please select an API first, then enter your API key");
        status();
        return;
    }
    if (!HasAIKey(editor))
    {
        disabled("Please enter your API key first");
        status();
        return;
    }
    // fStatus and fModels are read further down, after the connecting test, because the worker
    // writes the client during a start.
    AIHelper& client = editor.AI().GetAIHelper();
    // The service is asked on the worker: the menu says so, and lists the models once it answered.
    if (AIRowsConnecting(editor))
    {
        disabled(kAIConnectingText);
        FillWhenStarted(editor, menu);
        return;
    }
    if (client.fStatus == ai_status::kNotStarted)
    {
        status();
        // Refused while another request runs (the refusal says so): the client stays as it is.
        const bool started = StartAIClient(editor);
        disabled(started ? kAIConnectingText : "Not started");
        if (started) FillWhenStarted(editor, menu);
        return;
    }
    status();
    if (client.fStatus != 0)
    {
        const PString text = client.GetStatusText();
        disabled(text.IsEmpty() ? "Initialization error" : text.String());
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < client.fModels.CountItems(); ++i)
        names.emplace_back(client.fModels.ItemAt(i)->View());
    TESKEditor* owner = &editor;
    auto entry = [owner](const std::string& name)
    {
        // The entry keeps its own copy of the name, as the list is gone by the time of the click.
        // A choice goes to three places: the preference, the page's text field if there is one,
        // and the client, which would otherwise keep its former model.
        return new UIMenuItem(
            name.c_str(),
            [owner, name](UIMenuItem*)
            {
                EditorPreferences& preferences = owner->Preferences();
                preferences.ai_model.SetTo(name.c_str());
                if (std::shared_ptr<ai_rows_state> state = CurrentAIRows().lock(); state && state->model)
                {
                    state->model->SetText(name.c_str(), "LLM Model");
                    state->model->Invalidate();
                }
                owner->AI().GetAIHelper().fModel = preferences.ai_model;
            },
            false);
    };
    for (const ai_model_menu_group& group : GroupModelNames(std::move(names)))
    {
        if (group.provider.empty())
        {
            for (const std::string& name : group.models)
                menu->AddItem(entry(name));
            continue;
        }
        auto* sub = new UIPopUp();
        for (const std::string& name : group.models)
            sub->AddItem(entry(name));
        menu->AddSubMenu(group.provider.c_str(), sub);
    }
}

void AddAIServiceRows(TESKEditor& editor, SettingsListPage& page, UIListItem* group, float labelWidth)
{
    auto state = std::make_shared<ai_rows_state>();
    // From here on callbacks find this page's controls; a page built earlier is no longer reached
    // through CurrentAIRows.
    CurrentAIRows() = state;
    const float line = PFontManager::Get()->GetLineHeight();

    AddLocalModelRows(editor, page, group, labelWidth);

    // The service state and its start button.
    {
        editor.UpdateAIServiceStatus(editor.Preferences().enable_ai_functions);
        auto* row = new UIElement(HORIZONTAL, "ai_state", 1, 0.5f);
        state->status = new UIString(editor.AIServiceStatus().String(), nullptr, kAIStatusColour, false);
        state->status->SetName("ai_status");
        row->AddChild(state->status);
        TESKEditor* owner = &editor;
        auto* start = new UIButton("Start AI LLM services", [owner](UIButton*) { StartAIServices(*owner); });
        start->SetName("ai_start");
        start->SetHelpText(
            "It is not necessary to start AI LLM (chat) services manually,\nbut it is useful if you "
            "want to check if everything works.");
        row->AddChild(start);
        row->AddChild(NewSettingsInfoButton(
            "Click to read help about the AI LLM (Large Language Model) functions", kAIServiceInfoText));
        page.AddRow(group, new UILabelGroup("['AI!!'] AI LLM services state:", labelWidth, row),
                    "AI LLM chat services state");
    }

    const PreferenceCollection& items = editor.PreferenceRows().Collection();
    for (int n = 0;; ++n)
    {
        PreferenceCollectionItem* item = items.ItemAt(n, "AI Functions");
        if (item == nullptr) break;
        const std::string label(item->label.View());
        // The length test must stand first: for a shorter label the subtraction would wrap to a
        // huge position and compare would throw. "['AI!!'] LLM Model:" has 19 characters, so its
        // last 10 are compared, from position 9.
        const bool isModel = label.size() >= std::strlen(kAIModelLabelEnd) &&
                             label.compare(label.size() - std::strlen(kAIModelLabelEnd), std::string::npos,
                                           kAIModelLabelEnd) == 0;
        UIElement* row = GenerateUI(*item, labelWidth);
        // An item without a control is passed over completely; for the service item that includes
        // the key row.
        if (row == nullptr) continue;
        if (isModel)
        {
            // GenerateUI may return the text control itself or an element around it, so the row is
            // tried first and then searched. The static_cast can follow because the element found
            // has passed the dynamic_cast.
            state->model = dynamic_cast<UITextControl*>(row);
            if (state->model == nullptr)
                if (UIElement* field =
                        row->FindIf([](UIElement* e) { return dynamic_cast<UITextControl*>(e) != nullptr; }))
                    state->model = static_cast<UITextControl*>(field);
            if (state->model != nullptr)
                state->model->SetSizeLimits(SettingsTextWidth("XXXXXXXXXXXXXXXX"), kAILargest, 1, line, 1, 0);
            auto* line2 = new UIElement(HORIZONTAL, "ai_model_row", 1, 0.5f);
            line2->AddChild(row);
            TESKEditor* owner = &editor;
            auto* models = new UIMenuField("", "Select from available models", 0, new UIPopUp(), 0, nullptr);
            models->SetName("ai_models");
            // The menu is filled at each opening, so a changed key, service or model list shows
            // without rebuilding the page.
            models->SetBeforeOpen([owner](UIPopUp* menu) { FillAIModelMenu(*owner, menu); });
            line2->AddChild(models);
            line2->AddChild(NewAIExpertButton(editor));
            page.AddRow(group, line2, item->label.String());
        }
        else
        {
            page.AddRow(group, row, item->label.String());
        }
        if (label != kAIServiceLabel) continue;

        // The key: a field that never shows a stored key; what is typed replaces it.
        auto* key = new UITextControl(200, text_control_option::kSingleLine | text_control_option::kFramed);
        key->SetName("ai_api_key");
        key->SetText("", editor.Preferences().ai_api_key.IsEmpty() ? kAIKeyEmptyHint : kAIKeyStoredHint);
        key->SetHelpText(kAIKeyHelpText);
        key->SetSizeLimits(200, kAILargest, 1, line, 1, 0);
        TESKEditor* owner = &editor;
        // Capturing state by value gives this handler a share in it, as with the "Remove key"
        // button; these shares keep the state alive behind the weak pointer.
        key->SetEnterHandler(
            [owner, state](UITextControl* control)
            {
                if (!control->lastEditAccepted) return;
                const char* typed = control->GetText();
                // An empty entry keeps the stored key: clearing it is the "Remove key" button's job.
                if (typed == nullptr || *typed == '\0') return;
                owner->Preferences().ai_api_key.SetTo(typed);
                owner->AI().GetAIHelper().fAPIKey = owner->Preferences().ai_api_key;
                control->SetText("", kAIKeyStoredHint);
                control->Invalidate();
                owner->UpdateAIKeyWarning();
                ShowAIStatus(*owner, *state);
            });
        auto* remove = new UIButton("Remove key",
                                    [owner, state, key](UIButton*)
                                    {
                                        // The stored key and the client's copy are cleared
                                        // together. The environment variable is not affected, so
                                        // HasAIKey can still be true afterwards.
                                        owner->Preferences().ai_api_key.SetTo("");
                                        owner->AI().GetAIHelper().fAPIKey.SetTo("");
                                        key->SetText("", kAIKeyEmptyHint);
                                        key->Invalidate();
                                        owner->UpdateAIKeyWarning();
                                        ShowAIStatus(*owner, *state);
                                    });
        remove->SetName("ai_remove_key");
        remove->SetHelpText("Removes the stored API key from this computer.");
        auto* keyRow = new UIElement(HORIZONTAL, "ai_key_row", 1, 0.5f);
        keyRow->AddChild(key);
        keyRow->AddChild(remove);
        page.AddRow(group, new UILabelGroup("['AI!!'] AI LLM API key:", labelWidth, keyRow),
                    "AI LLM API key");
    }
}
