// The naming and saving row of the phrase editor page: the phrase goes back where it came from, into a
// track at the playback position, into the phrase clipboard, or into the phrase library under a new name.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/IncrementNameNumber.h"
#include "editor/NameVariables.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "framework/LocaleFreeNumbers.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "library/TextVariables.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/RecentItemsHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
constexpr const char* kPresetApply =
    "A preset phrase or generator cannot be overwritten.\nClick on 'Save As' to save it to another group.";
constexpr const char* kPresetSave =
    "A preset phrase or generator cannot be overwritten.\nPlease choose a different group.";
constexpr const char* kTrackGone = "Cannot apply edited phrase: track or original phrase was deleted!";
constexpr const char* kPhraseGone = "Cannot apply edited phrase: original phrase was deleted!";

void ClearNoteSelection(PhraseNoteList& notes)
{
    for (PhraseNoteEvent& note : notes.events)
        if (!note.IsDeleted()) note.flags &= ~PhraseNoteEvent::kSelected;
}

PString TextOf(const UITextControl* field)
{
    const char* text = field != nullptr ? field->GetText() : nullptr;
    return PString(text != nullptr ? text : "");
}

// The song-view context the track listeners hear on.
void BroadcastTrackChanged(Context* from, Track* track)
{
    Context* root = from != nullptr ? from->GetRoot() : nullptr;
    Context* songEditor = nullptr;
    if (root != nullptr && root->FindDescendant("songeditor", &songEditor) && songEditor != nullptr)
        songEditor->Broadcast("TrackContentsChanged", nullptr, track, 0, nullptr, true);
}
} // namespace

void PhraseEditorPage::RecordCompositionStep(const char* label)
{
    if (recordStep)
        recordStep(label);
    else
        fEditor.Do("%s", label);
}

PString AdvancePhraseVersion(const PString& name)
{
    const std::string text(name.View());
    if (text.empty()) return PString("Edited");
    const size_t v = text.rfind('v');
    if (v != std::string::npos)
    {
        bool digits = true;
        for (size_t i = v + 1; i < text.size(); ++i)
            if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) digits = false;
        // A number too long for a counter starts a suffix of its own instead of wrapping.
        if (digits && text.size() - v - 1 <= 9)
        {
            const long number = v + 1 < text.size() ? std::stol(text.substr(v + 1)) : 0;
            const std::string advanced = text.substr(0, v + 1) + std::to_string(number + 1);
            return PString(advanced.c_str(), static_cast<int>(advanced.size()));
        }
    }
    const std::string advanced = text + " v1";
    return PString(advanced.c_str(), static_cast<int>(advanced.size()));
}

const char* PhraseEditorPage::ApplyChanges()
{
    if (!fWork) return nullptr;
    if (libraryFlag)
    {
        if (libraryName.IsEmpty()) return nullptr;
        CommitWorkingNotes();
        UpdateNameVariables(fEditor.GetSong(), std::time(nullptr));
        fWork->SetNameVariables();
        auto copy = std::make_unique<PhraseDef>();
        copy->CopyFrom(fWork->definition, true);
        ClearNoteSelection(copy->notes);
        if ((copy->flags & 0x1) != 0)
        {
            if (RhythmDB* rhythms = GetRhythmDB())
                rhythms->ReplaceRhythm(std::move(copy), libraryGroup.String(), libraryName.String());
            return nullptr;
        }
        PhraseDB* library = GetPhraseDB();
        if (library == nullptr) return nullptr;
        const char* group = libraryGroup.IsEmpty() ? nullptr : libraryGroup.String();
        DatabaseRecord* record = library->FindRecord(libraryName.String(), group);
        if (record != nullptr && record->HasFlag(record_flag::kBuiltIn))
        {
            Feedback(kPresetApply, true, fApplyButton);
            return kPresetApply;
        }
        if (record == nullptr) return nullptr;
        library->ReplacePhrase(std::move(copy), group, libraryName.String());
        return nullptr;
    }

    Song* song = fEditor.GetSong();
    if (sourceInstance == nullptr) return nullptr;
    bool trackThere = false;
    if (song != nullptr && sourceTrack != nullptr)
        for (int i = 0; i < song->GetTrackCount(); ++i)
            trackThere = trackThere || song->GetTrack(i) == sourceTrack;
    if (!trackThere)
    {
        Feedback(kTrackGone, true, fApplyButton);
        return kTrackGone;
    }
    if (!sourceTrack->ContainsPhrase(sourceInstance))
    {
        Feedback(kPhraseGone, true, fApplyButton);
        return kPhraseGone;
    }
    CommitWorkingNotes();
    UpdateNameVariables(song, std::time(nullptr));
    fWork->SetNameVariables();
    const PString typed = ExpandVariables(TextOf(fNameField).String());
    PhraseDef& working = fWork->definition;
    if (typed.View() == working.name.View())
        working.name = AdvancePhraseVersion(working.name);
    else
        working.name = typed.IsEmpty() ? PString("Edited") : typed;

    PhraseInstance* target = sourceInstance;
    target->definition.notes = working.notes;
    ClearNoteSelection(target->definition.notes);
    target->edit_notes = working.notes;
    ClearNoteSelection(target->edit_notes);
    target->definition.flags |= PhraseDef::kRegenerateState;
    if (sourceTrack->GetType() == Track::kTypePercussion) target->SetTransposeAndInversion(0, 2, false);
    target->definition.CopyCurvesFrom(&working);
    target->SetLengthOnly(working.length);
    target->Regenerate(nullptr);
    sourceTrack->MarkAllDirty(true);
    BroadcastTrackChanged(this, sourceTrack);
    RecordCompositionStep("Phrase edited");
    fEditor.SelectMainTab("Composition");
    return nullptr;
}

const char* PhraseEditorPage::AddToComposition()
{
    constexpr const char* kAdded = "Added to composition";
    if (!fWork) return nullptr;
    CommitWorkingNotes();
    const int32_t position = fEditor.GetTransportModel().Cursor();
    bool added = false;
    if (Song* song = fEditor.LockSong())
    {
        Track* target = nullptr;
        for (int i = 0; i < song->GetTrackCount() && target == nullptr; ++i)
            if (song->GetTrack(i)->GetSelected() != 0) target = song->GetTrack(i);
        if (target == nullptr && song->GetTrackCount() > 0) target = song->GetTrack(0);
        if (target != nullptr)
        {
            auto copy = std::make_unique<PhraseInstance>(*fWork, false);
            copy->id = 0;
            added = target->AddPhrase(copy.get(), position);
            if (added)
            {
                (void)copy.release();
                for (int i = 0; i < song->GetTrackCount(); ++i)
                    song->GetTrack(i)->MarkAllDirty(true);
            }
        }
        TESKEditor::UnlockSong(song);
    }
    if (added)
    {
        char label[96];
        const locale_free::NumericScope numbers; // a dot as the decimal mark
        std::snprintf(label, sizeof label, "Phrase added to track from phrase editor @%.2f",
                      static_cast<double>(position) / 256.0);
        RecordCompositionStep(label);
        BroadcastTrackChanged(this, nullptr);
    }
    Feedback(kAdded, false, fAddButton);
    return kAdded;
}

const char* PhraseEditorPage::AddToClipboard()
{
    constexpr const char* kCopied = "Added to clipboard";
    if (!fWork) return nullptr;
    CommitWorkingNotes();
    if (copyToClipboard)
        copyToClipboard(fWork.get());
    else if (auto& copy = AIChat::Of(fEditor).services.copyPhraseToClipboard)
        copy(fWork.get());
    Feedback(kCopied, false, fClipboardButton);
    return kCopied;
}

const char* PhraseEditorPage::SaveAs()
{
    if (!fWork) return nullptr;
    CommitWorkingNotes();
    const PString typedName = TextOf(fNameField);
    const PString typedGroup = TextOf(fGroupField);
    if (typedName.IsEmpty())
    {
        Feedback("Empty name?", true, fSaveButton);
        return "Empty name?";
    }
    if (fGroupField != nullptr && fGroupField->recentItems != nullptr && !typedGroup.IsEmpty())
        fGroupField->recentItems->AddItem(typedGroup.String());
    UpdateNameVariables(fEditor.GetSong(), std::time(nullptr));
    fWork->SetNameVariables();
    const PString name = ExpandVariables(typedName.String());
    const PString group = ExpandVariables(typedGroup.String());
    fWork->definition.name = name;

    PhraseDB* library = GetPhraseDB();
    if (library == nullptr) return nullptr;
    auto copy = std::make_unique<PhraseDef>();
    copy->CopyFrom(fWork->definition, true);
    ClearNoteSelection(copy->notes);
    copy->notes.length = copy->length;
    const char* groupPath = group.IsEmpty() ? nullptr : group.String();
    if (DatabaseRecord* existing = library->FindRecord(name.String(), groupPath))
    {
        if (existing->HasFlag(record_flag::kBuiltIn))
        {
            Feedback(kPresetSave, true, fSaveButton);
            return kPresetSave;
        }
        constexpr const char* kAskTitle = "Name already exists";
        constexpr const char* kAskText =
            "A phrase already exists with that name. Do you want to overwrite it?";
        bool overwrite = false;
        if (askYesNo)
            overwrite = askYesNo(kAskTitle, kAskText);
        else if (UIWindowBase* window = Window())
            overwrite = !window->AskOKCancel(kAskTitle, kAskText); // false is OK
        if (!overwrite) return kAskTitle;
    }
    library->AddPhraseDef(false, std::move(copy), groupPath, true);
    if (fEditor.Options().phraseEditorAutoIncrement != 0 && fNameField != nullptr)
    {
        const std::string next = IncrementNameNumber(typedName.View());
        fNameField->SetText(next.c_str(), "Name");
    }
    Feedback("Phrase saved", false, fSaveButton);
    return "Phrase saved";
}
