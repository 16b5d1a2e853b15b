#include "editor/songview/AISettingsModelList.h"

#include "ai/AIHelper.h"
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <cstdlib>

namespace
{
constexpr const char* kModelListNoService =
    "Navigate to Settings / Miscellaneous / AI Functions, select an API first, then enter your API key";
constexpr const char* kModelListNoKey =
    "Navigate to Settings / Miscellaneous / AI Functions, then enter your API key";
constexpr const char* kModelListLoading = "Loading...";

void AddDisabledModelEntry(UIPopUp* popUp, const char* text)
{
    popUp->AddItem(new UIMenuItem(text, static_cast<const PMessage*>(nullptr), 0, 0))->SetEnabled(false);
}

bool ModelListHasKey(const TESKEditor& editor)
{
    if (!editor.Preferences().ai_api_key.IsEmpty()) return true;
    const char* environment = std::getenv("OPENAI_API_KEY");
    return environment != nullptr && environment[0] != 0;
}

void AddModelEntries(TESKEditor& editor, UIPopUp* popUp, UIMenuField* field);

// While the client starts, the open pop-up looks for the start's answer on every turn of its loop: the
// window's message queue, which would hand it over, waits until the pop-up closes.
void FillOnceStarted(TESKEditor& editor, UIPopUp* popUp, UIMenuField* field)
{
    TESKEditor* owner = &editor;
    popUp->SetWhileOpen(
        [owner, field](UIPopUp* open)
        {
            if (owner->AI().IsAIServiceStarting()) owner->AI().RunAIResults();
            if (owner->AI().IsAIServiceStarting()) return false;
            // Emptying the work ends this lambda's captures.
            TESKEditor* editorOfList = owner;
            UIMenuField* fieldOfList = field;
            open->SetWhileOpen({});
            // The new entries go in before the old one leaves: an emptied pop-up would be shown anew
            // elsewhere.
            const int before = open->CountItems();
            AddModelEntries(*editorOfList, open, fieldOfList);
            for (int i = 0; i < before && open->CountItems() > 1; ++i)
                open->RemoveItem(open->ItemAt(0));
            return true;
        });
}

void AddModelEntries(TESKEditor& editor, UIPopUp* popUp, UIMenuField* field)
{
    EditorPreferences& p = editor.Preferences();
    if (p.enable_ai_functions <= 0)
    {
        AddDisabledModelEntry(popUp, kModelListNoService);
        return;
    }
    if (!ModelListHasKey(editor))
    {
        AddDisabledModelEntry(popUp, kModelListNoKey);
        return;
    }
    // The worker writes the client's status and models until the start has answered.
    if (editor.AI().IsAIServiceStarting())
    {
        AddDisabledModelEntry(popUp, kModelListLoading);
        FillOnceStarted(editor, popUp, field);
        return;
    }
    AIHelper& client = editor.AI().GetAIHelper();
    // A number no service answers to: the client never leaves "not started", and nothing is listed.
    if (!AIHelper::AllowsConnection(p.enable_ai_functions))
    {
        AddDisabledModelEntry(popUp, "No models found?");
        return;
    }
    if (client.fStatus == ai_status::kNotStarted)
    {
        // Refused while another request runs (the refusal says so); the client stays as it is.
        if (!editor.AI().StartAIServiceClient({}))
        {
            AddDisabledModelEntry(popUp, client.GetStatusText().String());
            return;
        }
        AddDisabledModelEntry(popUp, kModelListLoading);
        FillOnceStarted(editor, popUp, field);
        return;
    }
    if (client.fStatus != ai_status::kRunning)
    {
        const PString text = client.GetStatusText();
        AddDisabledModelEntry(popUp, text.IsEmpty() ? "Initialization error" : text.String());
        return;
    }
    if (client.fModels.CountItems() == 0)
    {
        AddDisabledModelEntry(popUp, "No models found?");
        return;
    }
    if (p.ai_model.IsEmpty()) p.ai_model = client.fModel;
    bool listed = false;
    for (int i = 0; i < client.fModels.CountItems() && !listed; ++i)
        listed = *client.fModels.ItemAt(i) == p.ai_model;
    // A model the service does not offer would fail every request: the first one offered takes its place,
    // in the client too.
    if (!listed)
    {
        p.ai_model = *client.fModels.ItemAt(0);
        client.fModel = p.ai_model;
    }
    TESKEditor* owner = &editor;
    for (int i = 0; i < client.fModels.CountItems(); ++i)
    {
        const PString name = *client.fModels.ItemAt(i);
        auto* item = new UIMenuItem(
            name.String(),
            [owner, field, name](UIMenuItem*)
            {
                owner->Preferences().ai_model = name;
                owner->AI().GetAIHelper().fModel = name;
                if (field != nullptr)
                {
                    field->SetLabel(name.String());
                    field->Invalidate();
                }
            },
            false);
        item->SetMarked(name == p.ai_model);
        popUp->AddItem(item);
    }
}
} // namespace

void FillAISettingsModelList(TESKEditor& editor, UIMenuField* field)
{
    if (field == nullptr) return;
    UIPopUp* popUp = field->GetPopUp();
    popUp->SetWhileOpen({});
    popUp->RemoveAllItems();
    AddModelEntries(editor, popUp, field);
}
