// "Apply changes": the edited melody goes back into the composition phrase or the library phrase it came
// from.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/IncrementNameNumber.h"
#include "editor/NameVariables.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "library/TextVariables.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
// Clears only the kSelected bit, so a note's other flags survive. ApplyChanges and
// SaveAsLibraryPhrase pass the outgoing copy's notes, which leaves the selection in the editor as
// it is.
void DeselectAllNotes(PhraseNoteList& notes)
{
    for (int i = 0; i < notes.CountEvents(); ++i)
        notes.events.ItemAt(i)->flags &= ~PhraseNoteEvent::kSelected;
}
} // namespace

// The digits after the last 'v' are counted up, otherwise a suffix is added: "Tune v3" becomes
// "Tune v4", "Tune" becomes "Tune v1" and "Tune v" becomes "Tune v1". Leading zeros are lost, so
// "v007" gives "v8".
PString AdvanceMelodyVersion(const PString& name)
{
    const std::string text(name.View());
    if (text.empty()) return PString("Edited");
    // Any lower-case 'v' counts, even inside a word: "rev2" turns into "rev3", but "Groove2" gets
    // " v1" because "e2" is not all digits.
    const size_t v = text.rfind('v');
    if (v != std::string::npos && v + 1 < text.size())
    {
        bool digits = true;
        for (size_t i = v + 1; i < text.size(); ++i)
            if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) digits = false;
        // Numbers past what the field can hold start a new suffix instead of wrapping.
        if (digits && text.size() - v - 1 <= 9)
        {
            // At most nine digits arrive here, so std::stol cannot throw and the largest result,
            // 999999999 + 1, still fits a 32-bit long.
            const std::string advanced =
                text.substr(0, v + 1) + std::to_string(std::stol(text.substr(v + 1)) + 1);
            return PString(advanced.c_str(), static_cast<int>(advanced.size()));
        }
    }
    const std::string advanced = text.back() == 'v' ? text + "1" : text + " v1";
    return PString(advanced.c_str(), static_cast<int>(advanced.size()));
}

// Returns false when nothing was written back. A library phrase is replaced under the category and
// name it is stored by; a composition phrase is renamed, overwritten and regenerated in place.
bool MelodyEditorContext::ApplyChanges()
{
    StopPreview();
    if (fEditingLibraryPhrase)
    {
        PhraseDB* library = GetPhraseDB();
        if (library == nullptr || libraryPhraseName.IsEmpty()) return false;
        // The library takes ownership of what it is handed, so it gets a copy and the editor goes
        // on working on fDefinition.
        auto copy = std::make_unique<PhraseDef>(*fDefinition);
        DeselectAllNotes(copy->notes);
        library->ReplacePhrase(std::move(copy), libraryCategory.String(), libraryPhraseName.String());
        return true;
    }
    Song* song = fEditor != nullptr ? fEditor->GetSong() : nullptr;
    // The phrase may have been deleted from the song while it was being edited, so membership is
    // checked before this method dereferences fCompositionInstance.
    if (fCompositionInstance == nullptr || song == nullptr || !song->ContainsPhrase(fCompositionInstance))
    {
        constexpr const char* kGone = "Cannot apply edited phrase: track or original phrase was deleted!";
        if (showFeedback)
            showFeedback(kGone, true);
        else if (UIWindowBase* window = Window(); window != nullptr && fApplyButton != nullptr)
        {
            const PRect frame = fApplyButton->GetFrame();
            window->ShowFeedbackBubble(PPoint((frame.left + frame.right) / 2, frame.top), 3, PString(kGone),
                                       1, true, 2000000);
        }
        return false;
    }
    const char* field = fNameField != nullptr ? fNameField->GetText() : nullptr;
    // The field's text is copied: the field may change it while the phrase keeps its name.
    const PString typed =
        field != nullptr ? PString(field, static_cast<int>(std::strlen(field))) : fDefinition->name;
    // A name left untouched gets the next version, a retyped name is taken literally and a cleared
    // one becomes "Edited". Without a name field, typed equals the current name, so the version
    // advances as well.
    if (typed.View() == fDefinition->name.View())
        fDefinition->name = AdvanceMelodyVersion(fDefinition->name);
    else
        fDefinition->name = typed.IsEmpty() ? PString("Edited") : typed;
    // Writing the new name back makes the next apply compare equal again, so repeated applies
    // count on from "Lead v2" to "Lead v3" and "Lead v4".
    if (fNameField != nullptr) fNameField->SetText(fDefinition->name.String(), "Name");
    fWorkInstance->definition.name = fDefinition->name;

    PhraseInstance* target = fCompositionInstance;
    // The order matters: assigning the definition overwrites its notes too, so the edited notes
    // must go in afterwards. Regenerate comes last, once notes and length are in place.
    target->definition = *fDefinition;
    target->definition.notes = fWorkInstance->edit_notes;
    DeselectAllNotes(target->definition.notes);
    target->SetLengthOnly(fDefinition->length);
    target->Regenerate(nullptr);
    if (target->track != nullptr) target->track->MarkAllDirty(true);
    // The song view listens on the song editor's topic.
    Context* songEditor = nullptr;
    if (Context* root = GetRoot();
        root != nullptr && root->FindDescendant("songeditor", &songEditor) && songEditor)
        songEditor->Broadcast("TrackContentsChanged", nullptr, target->track, 0, nullptr, true);
    if (fEditor != nullptr)
    {
        fEditor->Do("%s", "Melody phrase edited");
        fEditor->SelectMainTab("Composition");
    }
    return true;
}

// Returns nullptr on success, otherwise the reason as a string literal that the caller must not
// free.
const char* MelodyEditorContext::SaveAsLibraryPhrase()
{
    PhraseDB* library = GetPhraseDB();
    const char* typedName = fNameField != nullptr ? fNameField->GetText() : nullptr;
    const char* typedGroup = fGroupField != nullptr ? fGroupField->GetText() : nullptr;
    const std::string name = typedName != nullptr ? typedName : "";
    const std::string group = typedGroup != nullptr ? typedGroup : "";
    const auto refuse = [this](const char* text)
    {
        Feedback(text, true);
        return text;
    };
    if (name.empty()) return refuse("Empty name?");
    if (library == nullptr) return refuse("The phrase library is not loaded.");
    // The name field's help offers the clock's, the composition's and the phrase's tokens.
    TESKEditor* editor = fEditor != nullptr ? fEditor : TESKEditor::Current();
    // The variables must be up to date before ExpandVariables runs below, or name and group would
    // be expanded with old values.
    UpdateNameVariables(editor != nullptr ? editor->GetSong() : nullptr, std::time(nullptr));
    constexpr int32_t kTicksPerBeat = 256; // {length} counts beats, as the phrase name template does
    // Integer division drops a partial beat: 1100 ticks give a {length} of 4.
    TextVariables::Set("length", std::to_string(fDefinition->length / kTicksPerBeat));
    const PString expandedName = ExpandVariables(name.c_str());
    const PString expandedGroup = ExpandVariables(group.c_str());
    fDefinition->name = PString(expandedName.String(), static_cast<int>(expandedName.Length()));
    fWorkInstance->definition.name = fDefinition->name;
    auto copy = std::make_unique<PhraseDef>(*fDefinition);
    DeselectAllNotes(copy->notes);
    copy->notes.length = copy->length;
    // An empty group becomes nullptr for both the lookup and AddPhraseDef, so the duplicate check
    // and the save use the same group.
    const char* groupPath = expandedGroup.IsEmpty() ? nullptr : expandedGroup.String();
    if (DatabaseRecord* existing = library->FindRecord(expandedName.String(), groupPath))
    {
        if (existing->HasFlag(record_flag::kBuiltIn))
            return refuse(
                "A preset phrase or generator cannot be overwritten.\nPlease choose a different name.");
        constexpr const char* kAskTitle = "Name already exists";
        constexpr const char* kAskText =
            "A phrase already exists with that name. Do you want to overwrite it?";
        // Stays false when there is neither an askYesNo hook nor a window, so an existing phrase
        // is not overwritten without consent.
        bool overwrite = false;
        if (askYesNo)
            overwrite = askYesNo(kAskTitle, kAskText);
        else if (UIWindowBase* window = Window())
            overwrite = !window->AskOKCancel(kAskTitle, kAskText); // false is OK

        // Returns without using refuse, since the user has just answered the question and needs no
        // further message.
        if (!overwrite) return "Name already exists";
    }
    library->AddPhraseDef(false, std::move(copy), groupPath, true);
    if (autoIncrement != 0 && fNameField != nullptr)
    {
        // Counts up the typed name, not the expanded one, so variables in the field remain
        // variables for the next save.
        const std::string next = IncrementNameNumber(name);
        if (next != name) fNameField->SetText(next.c_str(), "Name");
    }
    Feedback("Phrase saved", false);
    return nullptr;
}

void MelodyEditorContext::AddToClipboard()
{
    if (fWorkInstance == nullptr || fDefinition == nullptr) return;
    // The working instance carries the definition's generator, so the pasted phrase stays editable here.
    RefreshWorkInstance();
    // The copyToClipboard hook takes precedence; the chat's service is used only without it, and
    // only if it is set.
    if (copyToClipboard)
        copyToClipboard(fWorkInstance.get());
    else if (fEditor != nullptr)
    {
        if (auto& copy = AIChat::Of(*fEditor).services.copyPhraseToClipboard) copy(fWorkInstance.get());
    }
    constexpr const char* kAdded = "Added to clipboard";
    if (showFeedback)
        showFeedback(kAdded, false);
    else if (UIWindowBase* window = Window(); window != nullptr && fClipboardButton != nullptr)
    {
        // A check mark at the button for two seconds.
        const PRect frame = fClipboardButton->GetFrame();
        window->ShowFeedbackBubble(PPoint((frame.left + frame.right) / 2, frame.top), 3, PString(kAdded), 0,
                                   true, 2000000);
    }
}
