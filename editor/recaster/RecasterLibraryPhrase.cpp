// A phrase of the phrase library opened in the recaster ('EdLi', or a phrase dragged from the phrase browser
// onto the piano roll), and Apply writing the result back to its record.
#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/recaster/RecasterWindowGuard.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace
{
constexpr int32_t kUnmeasuredLength = 1024; // a library phrase without a length: one bar of 4/4

// The phrase's notes as it sounds under C major, every one an absolute note: a generator's notes are made
// once, and chord or scale notes are read as the browser's preview plays them.
PhraseNoteList SoundingLibraryNotes(const PhraseDef& phrase)
{
    PhraseInstance instance(&phrase);
    const int32_t length = phrase.length > 0 ? phrase.length : kUnmeasuredLength;
    instance.definition.flags |= PhraseDef::kRegenerate;
    instance.definition.length = length;
    instance.definition.notes.length = length;
    instance.SetLengthOnly(length);
    instance.Regenerate(nullptr);
    const BasicChord chord("C");
    Scale scale;
    scale.SetMajor();
    instance.CalculateNotePitches(0, length, &chord, &scale, false, false, false);
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = length;
    for (int i = 0; i < instance.rendered_notes.CountEvents(); ++i)
    {
        PhraseNoteEvent event = instance.rendered_notes.EventAt(i);
        if (event.IsDeleted() || !PhraseNoteList::IsSounding(event) || event.start < 0 ||
            event.start >= length)
            continue;
        event.flags = (event.flags & ~PhraseNoteEvent::kKindMask & ~PhraseNoteEvent::kSelected) |
                      PhraseNoteEvent::kAbsoluteNote;
        event.note_index = event.note_rendered;
        notes.AddEvent(event);
    }
    return notes;
}

// The dropped phrase: a pointer, or the copy the browsers hand over by ticket (then kept by holder).
const PhraseDef* DroppedPhraseOf(const PMessage* message, std::unique_ptr<PhraseDef>& holder)
{
    void* pointer = nullptr;
    for (const char* field : {"phrasedef", "phrase"})
        if (message->FindPointer(field, &pointer) == 0 && pointer != nullptr)
            return static_cast<const PhraseDef*>(pointer);
    int32_t ticket = 0;
    for (const char* field : {"phrasedef", "phrase"})
        if (holder == nullptr && message->FindInt32(field, &ticket) == 0)
            holder = DraggedPhrases().Take(ticket);
    return holder.get();
}
} // namespace

bool MIDIRecasterContext::LoadLibraryPhrase(const PhraseDef& phrase, DatabaseRecord* record)
{
    PhraseDB* library = GetPhraseDB();
    const bool fromLibrary = record != nullptr && library != nullptr && record->owner == library;
    PhraseNoteList notes = SoundingLibraryNotes(phrase);
    {
        RecasterWindowGuard guard(Window());
        fSourceInstances.clear();
        fSourceSong = nullptr;
        fSourceStart = 0;
        fFromLibrary = fromLibrary;
        fLibraryPhraseName = fromLibrary ? record->name : PString();
        const char* group =
            fromLibrary && record->group >= 0 ? library->GetGroupPath(record->group) : nullptr;
        fLibraryPhraseGroup = group != nullptr ? group : "";
        fEngine.LoadFromNoteList(notes);
        fEngine.RedetectScaleAndChords();
        fEngine.ClearHistory();
        fEngine.PushHistory();
        if (fScaleControl != nullptr) fScaleControl->SetScale(fEngine.GetScale(), false);
    }
    Refresh(true);
    ZoomTimelineOut();
    return true;
}

bool MIDIRecasterContext::LoadLibraryRecord(DatabaseRecord* record)
{
    PhraseDB* library = GetPhraseDB();
    if (record == nullptr || library == nullptr || record->owner != library) return false;
    return LoadLibraryPhrase(*library->GetPhraseDef(record), record);
}

bool MIDIRecasterContext::PhraseDropped(PMessage* message)
{
    if (message == nullptr || message->what != drag_code::kPhrase) return false;
    void* record = nullptr;
    message->FindPointer("record", &record);
    std::unique_ptr<PhraseDef> holder;
    const PhraseDef* phrase = DroppedPhraseOf(message, holder);
    if (phrase == nullptr) return LoadLibraryRecord(static_cast<DatabaseRecord*>(record));
    return LoadLibraryPhrase(*phrase, static_cast<DatabaseRecord*>(record));
}

MIDIRecasterContext::LibraryTarget MIDIRecasterContext::LibraryApplyTarget() const
{
    PhraseDB* library = GetPhraseDB();
    if (!fFromLibrary || library == nullptr || fLibraryPhraseName.IsEmpty()) return LibraryTarget::kNone;
    const DatabaseRecord* record = library->FindRecord(
        fLibraryPhraseName.String(), fLibraryPhraseGroup.IsEmpty() ? "" : fLibraryPhraseGroup.String());
    if (record == nullptr) return LibraryTarget::kGone;
    // A factory record lives in memory only: what was written to it would be lost at the next start.
    if (record->HasFlag(record_flag::kBuiltIn)) return LibraryTarget::kPreset;
    return LibraryTarget::kWritable;
}

bool MIDIRecasterContext::ApplyToLibrary()
{
    switch (LibraryApplyTarget())
    {
    case LibraryTarget::kWritable:
        break;
    case LibraryTarget::kPreset:
        Feedback(kPresetApplyText, true);
        return false;
    default:
        Feedback(kLibraryPhraseGoneText, true);
        UpdateApplyButton();
        return false;
    }
    SyncPhraseFromEngine();
    auto copy = std::make_unique<PhraseDef>();
    copy->CopyFrom(*fDefinition, true);
    // The record keeps its name: the recaster's own definition is called "Edited".
    copy->name = fLibraryPhraseName;
    DeselectAll(copy->notes);
    GetPhraseDB()->ReplacePhrase(std::move(copy), fLibraryPhraseGroup.String(), fLibraryPhraseName.String());
    return true;
}
