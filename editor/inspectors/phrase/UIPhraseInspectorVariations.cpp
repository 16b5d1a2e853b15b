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

bool UIPhraseInspector::VariationCommand(uint32_t code, PMessage* message)
{
    switch (code)
    {
    case FourCC("TCon"):
    {
        const char* name = nullptr;
        if (message->FindString("name", &name) != 0 || name == nullptr || fCurrentPhrase == nullptr)
            return true;
        VariationDB* library = fVariationLibrary != nullptr ? fVariationLibrary : GetVariationDB();
        std::unique_ptr<PhraseController> variation =
            library != nullptr ? library->FindVariation(name) : nullptr;
        if (variation == nullptr) return true;
        const std::vector<PhraseInstance*> selection = EditorSelection();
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
    default:
        return false;
    }
}
