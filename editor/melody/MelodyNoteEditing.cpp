// Notes edited in the melody page's piano roll go back into the motives they were rendered from, so that
// the next rendering keeps them: every edit is one settings change with one history step.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MelodyTakeOver.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/BasicChord.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
using MelodyNoteKey = std::tuple<int32_t, int32_t, int32_t, int32_t>;

MelodyNoteKey MelodyKeyOf(const PhraseNoteEvent& event)
{
    return {event.start, event.length, event.note_rendered, event.level};
}

std::vector<MelodyNoteKey> MelodyKeysOf(const PhraseNoteList& list)
{
    std::vector<MelodyNoteKey> keys;
    for (const PhraseNoteEvent& event : list.events)
        if (!event.IsDeleted()) keys.push_back(MelodyKeyOf(event));
    std::sort(keys.begin(), keys.end());
    return keys;
}
} // namespace

void MelodyEditorContext::SelectSection(int32_t section)
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    const auto count = static_cast<int32_t>(settings->segments.size());
    const int32_t hovered = section >= 0 && section < count ? section : -1;
    if (hovered == fHoveredSection) return;
    fHoveredSection = hovered;
    settings->edited_segment = hovered >= 0 ? &settings->segments[static_cast<size_t>(hovered)] : nullptr;
    // The section under the mouse shows its motive without variations, ready for editing; nothing else of
    // the melody changes, so no history step.
    for (auto& motive : settings->motives)
        if (motive != nullptr && motive->notes != nullptr)
            for (BasicNote& note : motive->notes->notes)
                note.flags &= ~1;
    UpdateMelody(false, false);
    if (fPianoRoll != nullptr) fPianoRoll->highlightedRegion = hovered;
}

void MelodyEditorContext::KeepSelectionInSection()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || fWorkInstance == nullptr) return;
    const auto count = static_cast<int32_t>(settings->segments.size());
    const int32_t hovered = fHoveredSection >= 0 && fHoveredSection < count ? fHoveredSection : -1;
    settings->edited_segment = hovered >= 0 ? &settings->segments[static_cast<size_t>(hovered)] : nullptr;
    // An edit goes into one motive: notes of other sections are not taken along.
    DeselectOutsideSection(*settings, fWorkInstance->edit_notes, playPosition);
    if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
}

void MelodyEditorContext::TakeEditedNotes(const std::vector<int32_t>& origins,
                                          const std::vector<int32_t>& targets)
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || fWorkInstance == nullptr) return;
    const auto count = static_cast<int32_t>(settings->segments.size());
    const int32_t hovered = fHoveredSection >= 0 && fHoveredSection < count ? fHoveredSection : -1;
    settings->edited_segment = hovered >= 0 ? &settings->segments[static_cast<size_t>(hovered)] : nullptr;
    // The roll changes the notes' descriptions; their sounding pitches are what the motives take back.
    const BasicChord chord("tmp");
    fWorkInstance->CalculateNotePitches(0, fWorkInstance->GetLength(), &chord, &scale, false, true, true);
    // Notes only added or only split have no origin: their new places name the sections.
    if (origins.empty())
        WriteBackFromPhrase(*settings, targets, {}, fWorkInstance->edit_notes, scale);
    else
        WriteBackFromPhrase(*settings, origins, targets, fWorkInstance->edit_notes, scale);
    UpdateMelody(false, true);
    if (fPianoRoll != nullptr) fPianoRoll->highlightedRegion = hovered;
}

void MelodyEditorContext::TakePianoRollEdit()
{
    if (fPianoRoll == nullptr) return;
    std::vector<int32_t> origins(fPianoRoll->dragOriginStarts.begin(), fPianoRoll->dragOriginStarts.end());
    std::vector<int32_t> targets(fPianoRoll->dragCurrentStarts.begin(), fPianoRoll->dragCurrentStarts.end());
    fPianoRoll->dragOriginStarts.MakeEmpty();
    fPianoRoll->dragCurrentStarts.MakeEmpty();
    if (origins.empty() && targets.empty()) return;
    TakeEditedNotes(origins, targets);
}

void MelodyEditorContext::RemoveSelectedNotes()
{
    if (fPianoRoll == nullptr || !fPianoRoll->HasSelectedNotes()) return;
    fPianoRoll->DeleteSelectedNotes();
    TakePianoRollEdit();
}

bool MelodyEditorContext::CopySelectedNotes()
{
    if (fPianoRoll == nullptr || !fPianoRoll->HasSelectedNotes()) return false;
    std::vector<PhraseNoteEvent> copies;
    fPianoRoll->CopySelectedNotes(copies);
    if (copies.empty()) return false;
    // Kept from the first note on, so that a paste puts the first note at the paste position.
    int32_t first = copies.front().start;
    for (const PhraseNoteEvent& note : copies)
        first = std::min(first, note.start);
    for (PhraseNoteEvent& note : copies)
    {
        note.start -= first;
        note.flags &= ~PhraseNoteEvent::kSelected;
    }
    noteClipboard = std::move(copies);
    return true;
}

void MelodyEditorContext::CutSelectedNotes()
{
    if (CopySelectedNotes()) RemoveSelectedNotes();
}

void MelodyEditorContext::PasteNotes()
{
    if (fPianoRoll == nullptr || fWorkInstance == nullptr || noteClipboard.empty()) return;
    fPianoRoll->dragOriginStarts.MakeEmpty();
    fPianoRoll->dragCurrentStarts.MakeEmpty();
    const int32_t at = std::max(playPosition, 0);
    // Pasted notes belong to the melody, never to a new phrase of the roll's own.
    fPianoRoll->currentInstance = fWorkInstance.get();
    bool first = true;
    for (const PhraseNoteEvent& note : noteClipboard)
    {
        fPianoRoll->PasteNoteAt(at, &note, first, true);
        first = false;
        fPianoRoll->dragCurrentStarts.Add(at + note.start);
    }
    TakePianoRollEdit();
}

void MelodyEditorContext::QuantizeNotes()
{
    if (fPianoRoll == nullptr || fWorkInstance == nullptr) return;
    // The roll keeps no places of a quantize: the notes that changed name the sections to take back.
    const std::vector<MelodyNoteKey> before = MelodyKeysOf(fWorkInstance->edit_notes);
    fPianoRoll->callbacks.clickEdit = nullptr;
    fPianoRoll->NoteCommand_Quantize(quantize);
    fPianoRoll->callbacks.clickEdit = [this] { TakePianoRollEdit(); };
    const std::vector<MelodyNoteKey> after = MelodyKeysOf(fWorkInstance->edit_notes);
    std::vector<MelodyNoteKey> gone;
    std::vector<MelodyNoteKey> added;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    if (gone.empty() && added.empty()) return;
    std::vector<int32_t> origins;
    std::vector<int32_t> targets;
    for (const MelodyNoteKey& key : gone)
        origins.push_back(std::get<0>(key));
    for (const MelodyNoteKey& key : added)
        targets.push_back(std::get<0>(key));
    fPianoRoll->dragOriginStarts.MakeEmpty();
    fPianoRoll->dragCurrentStarts.MakeEmpty();
    TakeEditedNotes(origins, targets);
}
