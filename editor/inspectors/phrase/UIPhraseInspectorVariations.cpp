// The variation commands that need no list of the Variations page: adding a variation from the library and
// removing every variation.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "generate/variations/VariationDB.h"
#include "loader/LibraryLoader.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"

// Carries out the variation commands that reach the inspector as four-character codes, and returns
// false for a code it does not know. The pattern is shared: find the variation involved, change
// the chain of fCurrentPhrase or of the selected phrases when two or more are selected, mark what
// changed, then post the track contents and record the action with Do. List rows hold raw pointers
// to the variations, so the order of list and chain updates matters. With no current phrase,
// adding returns true without doing anything, while the other commands return false.
bool UIPhraseInspector::VariationCommand(uint32_t code, PMessage* message)
{
    switch (code)
    {
    case FourCC("TCon"):
    {
        const char* name = nullptr;
        // A missing name, like an unknown variation further down, uses up the command without
        // changing a phrase or recording an action.
        if (message->FindString("name", &name) != 0 || name == nullptr || fCurrentPhrase == nullptr)
            return true;
        VariationDB* library = fVariationLibrary != nullptr ? fVariationLibrary : GetVariationDB();
        // The unique_ptr owns the found variation until this case ends; each phrase below is
        // handed the same object by reference.
        std::unique_ptr<PhraseController> variation =
            library != nullptr ? library->FindVariation(name) : nullptr;
        if (variation == nullptr) return true;
        const std::vector<PhraseInstance*> selection = EditorSelection();
        // With nothing or just one phrase selected, the edit goes to the inspected phrase, which
        // need not be in the selection.
        if (selection.size() < 2)
        {
            fCurrentPhrase->AddVariation(*variation, -1);
            Do("Phrase variation '%s' added", name);
        }
        else
        {
            for (PhraseInstance* phrase : selection)
            {
                phrase->AddVariation(*variation, -1);
                Mark(phrase);
            }
            Do("Phrase variation '%s' added to multiple phrases", name);
        }
        Mark(fCurrentPhrase);
        PostTrackContents(true);
        return true;
    }
    case FourCC("ReAV"):
    {
        if (fCurrentPhrase == nullptr) return false;
        const std::vector<PhraseInstance*> selection = EditorSelection();
        // The rows point into the chain: they go first.
        if (VariationList() != nullptr) VariationList()->RemoveAllItems();
        if (selection.size() < 2)
            fCurrentPhrase->ClearVariations();
        else
        {
            for (PhraseInstance* phrase : selection)
            {
                phrase->ClearVariations();
                Mark(phrase);
            }
            Do("Phrase variations removed from multiple phrases");
        }
        Mark(fCurrentPhrase);
        PostTrackContents(true);
        Do("Variations removed");
        return true;
    }
    case FourCC("ReTV"):
    {
        if (fCurrentPhrase == nullptr) return false;
        // Must be read while the list still has its rows, because SelectedVariation starts from
        // the selected row.
        PhraseController* chosen = SelectedVariation();
        if (chosen == nullptr) return true;
        int32_t position = -1;
        for (int32_t i = 0; i < fCurrentPhrase->GetVariationCount(); ++i)
            if (fCurrentPhrase->GetVariation(i) == chosen) position = i;
        // Taken before any removal: the loop may reach fCurrentPhrase early and remove the
        // variation that chosen points to, yet later phrases still need the name.
        const PString name = chosen->name;
        const std::vector<PhraseInstance*> selection = EditorSelection();
        // The rows point into the chain: they go before the variation does.
        if (VariationList() != nullptr) VariationList()->RemoveAllItems();
        if (selection.size() < 2)
            fCurrentPhrase->RemoveVariation(position);
        else
        {
            for (PhraseInstance* phrase : selection)
            {
                // The position counts places in the current phrase's chain only, so the other
                // phrases get -1 and go by name. If the current chain has the same variation at 0
                // and 2 and the second is chosen, the current phrase gets 2 with the name.
                phrase->RemoveVariationByName(name.String(), phrase == fCurrentPhrase ? position : -1);
                Mark(phrase);
            }
            Do("Phrase variation removed from multiple phrases");
        }
        Mark(fCurrentPhrase);
        // The list was emptied above, so the remaining variations need new rows.
        UpdatePhraseVariationsView();
        PostTrackContents(true);
        Do("Variation removed");
        return true;
    }
    case FourCC("MUTV"):
    case FourCC("MDTV"):
    {
        if (fCurrentPhrase == nullptr) return false;
        PhraseController* chosen = SelectedVariation();
        if (chosen == nullptr) return true;
        // The row gives a pointer, but the move calls want an index, so the chain is searched for
        // it.
        int32_t position = -1;
        for (int32_t i = 0; i < fCurrentPhrase->GetVariationCount(); ++i)
            if (fCurrentPhrase->GetVariation(i) == chosen) position = i;
        const bool up = code == FourCC("MUTV");
        if (up)
            fCurrentPhrase->MoveVariationUp(position);
        else
            fCurrentPhrase->MoveVariationDown(position);
        // The selection follows the variation, whose row is built afresh at its new place.
        int32_t moved = -1;
        // The pointer still identifies the variation after the move, so a second search finds its
        // new index. Moving B up in A, B, C turns position 1 into moved 0.
        for (int32_t i = 0; i < fCurrentPhrase->GetVariationCount(); ++i)
            if (fCurrentPhrase->GetVariation(i) == chosen) moved = i;
        if (VariationList() != nullptr)
        {
            // This has to happen before UpdatePhraseVariationsView, which reads the selected row
            // to decide which variation stays selected in the rebuilt list. Sub rows are passed
            // over, so the variation's own row is activated.
            VariationList()->DeselectAll();
            for (int32_t i = 0; i < VariationList()->CountItems(); ++i)
                if (VariationList()->ItemAt(i)->data == fCurrentPhrase->GetVariation(moved) &&
                    VariationList()->ItemAt(i)->parent == nullptr)
                    VariationList()->ItemAt(i)->Activate();
        }
        Mark(fCurrentPhrase);
        UpdatePhraseVariationsView();
        PostTrackContents(true);
        Do(up ? "Variation moved up" : "Variation moved down");
        return true;
    }
    default:
        return false;
    }
}
