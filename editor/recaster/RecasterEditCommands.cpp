// The recaster's note editing commands, from the piano roll's edit menu and from the page's shortcuts:
// select, cut, copy, paste, delete, lock, mirror and move. They work on the engine's notes with the roll's
// selection, so that the roll, the engine and the history never disagree about what was edited.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/EditingFlags2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PhraseNoteListTimingTransforms.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace
{
constexpr int32_t kShift = static_cast<int32_t>(key_modifier::kShift);
constexpr int32_t kCtrl = static_cast<int32_t>(key_modifier::kControl);
// 'Quan' quantises with the roll's first division, quarter notes.
constexpr int kQuantizeQuarters = 0;

bool IsSelectedNote(const PhraseNoteEvent& e)
{
    return !e.IsDeleted() && (e.flags & PhraseNoteEvent::kSelected) != 0;
}

// The roll deletes what it would also move: a locked note stays, selected or not.
bool IsDeletableNote(const PhraseNoteEvent& e)
{
    return IsSelectedNote(e) && (e.flags & PhraseNoteEvent::kFrozen) == 0;
}
} // namespace

int32_t MIDIRecasterContext::HeldModifiers(const PMessage* message) const
{
    // A shortcut hands over the modifiers of its key press; a menu choice reads the keyboard as it is now.
    if (message != nullptr)
    {
        int32_t modifiers = 0;
        if (message->FindInt32("modi", &modifiers) == 0) return modifiers;
    }
    UIElementWindow* window = fPanel != nullptr ? fPanel->Window() : nullptr;
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    return static_cast<int32_t>(platform != nullptr ? platform->GetModifiers() : GetModifiers());
}

bool MIDIRecasterContext::RollMatchesEngine() const
{
    if (fEditedPhrase == nullptr) return false;
    const PhraseNoteList& shown = fEditedPhrase->edit_notes;
    const PhraseNoteList& notes = fEngine.GetNotes();
    if (shown.CountEvents() != notes.CountEvents()) return false;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& from = shown.EventAt(i);
        const PhraseNoteEvent& to = notes.EventAt(i);
        if (from.start != to.start || from.note_rendered != to.note_rendered) return false;
    }
    return true;
}

bool MIDIRecasterContext::EditCommand(uint32_t code, int32_t modifiers)
{
    switch (code)
    {
    case FourCC("seal"):
    case FourCC("SAll"):
        SetSelectionOfAll(true);
        return true;
    case FourCC("dese"):
    case FourCC("Dese"):
        SetSelectionOfAll(false);
        return true;
    case FourCC("copy"):
        TakeSelectionFromRoll();
        CopySelectionToClipboard();
        return true;
    case FourCC("cut "):
        TakeSelectionFromRoll();
        CopySelectionToClipboard();
        RemoveSelectedNotes();
        return true;
    case FourCC("remo"):
    case FourCC("Remo"):
        TakeSelectionFromRoll();
        RemoveSelectedNotes();
        return true;
    case FourCC("past"):
        PasteClipboard(PastePosition());
        return true;
    case FourCC("Quan"):
        QuantizeToQuarters();
        return true;
    case FourCC("Lock"):
    case FourCC("UnLk"):
        // Ctrl: every note; Shift: the unselected ones; otherwise the selected ones.
        LockPressed(code == FourCC("Lock"), (modifiers & kCtrl) != 0 ? 2 : 1, modifiers & kShift);
        return true;
    case FourCC("UnLA"):
        LockPressed(false, 2, 0);
        return true;
    case FourCC("InvH"):
        MirrorPressed(false, 0);
        return true;
    case FourCC("InvV"):
        // The shortcut always inverts within the scale.
        MirrorPressed(true, 0);
        return true;
    case FourCC("mvlt"):
    case FourCC("mvrt"):
    case FourCC("mvup"):
    case FourCC("mvdn"):
    {
        const int32_t ticks = code == FourCC("mvlt") ? -me_snap : code == FourCC("mvrt") ? me_snap : 0;
        const int32_t steps = code == FourCC("mvup") ? 1 : code == FourCC("mvdn") ? -1 : 0;
        // A move of nothing would still be a step of the history.
        if (fPianoRoll != nullptr && fPianoRoll->HasSelectedNotes())
            fPianoRoll->NoteCommand_MoveSelected(ticks, steps, (modifiers & kCtrl) != 0);
        return true;
    }
    default:
        return false;
    }
}

void MIDIRecasterContext::QuantizeToQuarters()
{
    TakeSelectionFromRoll();
    fEngine.SelectAlgorithm(recast_algorithm::kManualEdit, true, true);
    PhraseNoteList notes = fEngine.GetNotes();
    bool anySelected = false;
    for (const PhraseNoteEvent& e : notes.events)
        anySelected = anySelected || IsSelectedNote(e);
    // The roll's quantise takes the marked notes: the selected ones (all when none is), locked ones never.
    std::vector<bool> selected;
    for (PhraseNoteEvent& e : notes.events)
    {
        selected.push_back((e.flags & PhraseNoteEvent::kSelected) != 0);
        const bool moves = !e.IsDeleted() && (e.flags & PhraseNoteEvent::kFrozen) == 0 &&
                           (!anySelected || (e.flags & PhraseNoteEvent::kSelected) != 0);
        if (moves)
            e.flags |= PhraseNoteEvent::kSelected;
        else
            e.flags &= ~PhraseNoteEvent::kSelected;
    }
    QuantizeTuplets(notes, kQuantizeQuarters, 1.0f, true);
    for (size_t i = 0; i < selected.size(); ++i)
    {
        PhraseNoteEvent& e = *notes.events.ItemAt(static_cast<int>(i));
        if (selected[i])
            e.flags |= PhraseNoteEvent::kSelected;
        else
            e.flags &= ~PhraseNoteEvent::kSelected;
    }
    notes.SortEvents();
    fEngine.EditNotes() = notes;
    fEngine.CommitRecast();
    Refresh(false);
}

void MIDIRecasterContext::SetSelectionOfAll(bool selected)
{
    for (PhraseNoteEvent& e : fEngine.EditNotes().events)
    {
        if (e.IsDeleted()) continue;
        if (selected)
            e.flags |= PhraseNoteEvent::kSelected;
        else
            e.flags &= ~PhraseNoteEvent::kSelected;
    }
    Refresh(false);
}

void MIDIRecasterContext::CopySelectionToClipboard()
{
    fClipboard.MakeEmpty();
    // Locked notes too: a cut copies a selected locked note though the removal leaves it in place.
    for (const PhraseNoteEvent& e : fEngine.GetNotes().events)
        if (IsSelectedNote(e)) fClipboard.Add(e);
}

void MIDIRecasterContext::RemoveSelectedNotes()
{
    PhraseNoteList& notes = fEngine.EditNotes();
    bool removed = false;
    for (PhraseNoteEvent& e : notes.events)
        if (IsDeletableNote(e))
        {
            e.flags = PhraseNoteEvent::kDeletedSlot;
            removed = true;
        }
    if (!removed) return;
    notes.PurgeDeletedEvents();
    // Not a step of the history: a paste that follows puts the notes back as one step.
    Refresh(false);
}

int32_t MIDIRecasterContext::PastePosition() const
{
    // The roll's cursor is its own in the modes that play the roll's phrase alone; a roll that shows the
    // composition's tracks has the composition's. A tick before the phrase has no place in it.
    if (fPianoRoll != nullptr && (fPianoRoll->mode == EM_EDIT_NOTES || fPianoRoll->mode == EM_PREVIEW))
        return std::max(fPianoRoll->positionMarkerTick, 0);
    return fEditor != nullptr ? std::max(fEditor->GetSongViewPort().Cursor(), 0) : 0;
}

void MIDIRecasterContext::PasteClipboard(int32_t position)
{
    if (fClipboard.IsEmpty()) return;
    int32_t earliest = INT32_MAX;
    for (const PhraseNoteEvent& e : fClipboard)
        if (!e.IsDeleted()) earliest = std::min(earliest, e.start);
    if (earliest == INT32_MAX) return;
    TakeSelectionFromRoll();
    // No end limit: notes past the phrase's end are kept as they are pasted.
    InsertShifted(fEngine.EditNotes(), fClipboard, position - earliest, -1);
    fEngine.CommitRecast();
    Refresh(false);
}

std::unique_ptr<UIPopUp> MIDIRecasterContext::BuildEditMenu() const
{
    auto menu = std::make_unique<UIPopUp>();
    menu->AddItem(new UIMenuItem("Select all", FourCC("SAll")));
    menu->AddItem(new UIMenuItem("Deselect all", FourCC("Dese")));
    menu->AddSeparator();
    menu->AddItem(new UIMenuItem("Cut", FourCC("cut ")));
    menu->AddItem(new UIMenuItem("Copy", FourCC("copy")));
    menu->AddItem(new UIMenuItem("Paste to current time", FourCC("past")));
    menu->AddItem(new UIMenuItem("Delete", FourCC("Remo")));
    menu->AddSeparator();
    menu->AddItem(new UIMenuItem("Lock selection", FourCC("Lock")));
    menu->AddItem(new UIMenuItem("Unlock selection", FourCC("UnLk")));
    // The quarter-note quantise has no key of its own (the page's shortcut list, which the settings store,
    // has no row for it): the menu is where the user finds it.
    menu->AddSeparator();
    menu->AddItem(new UIMenuItem("Quantize to 1/4", FourCC("Quan")));
    return menu;
}

void MIDIRecasterContext::ShowEditMenu(PPoint where)
{
    UIElementWindow* window = fPianoRoll != nullptr ? fPianoRoll->Window() : nullptr;
    if (window == nullptr) return;
    std::unique_ptr<UIPopUp> menu = BuildEditMenu();
    UIMenuItem* chosen = menu->Go(where, window, fPianoRoll);
    if (chosen == nullptr || chosen->Message() == nullptr) return;
    // The choice reaches the context as the shortcut's code would; the modifiers are read as it is handled.
    SendMessage(chosen->Message()->what, false, 0);
}

void MIDIRecasterContext::SelectChordSectionOf(int32_t index)
{
    if (!RollMatchesEngine() || index < 0 || index >= fEditedPhrase->edit_notes.CountEvents()) return;
    PhraseNoteList& shown = fEditedPhrase->edit_notes;
    const bool selected = (shown.EventAt(index).flags & PhraseNoteEvent::kSelected) != 0;
    // The roll shows the engine's notes in its order: a section's indices name the roll's notes too.
    for (const RecastEngine::NoteSection& section : fEngine.CollectNoteSections())
    {
        if (std::find(section.notes.begin(), section.notes.end(), index) == section.notes.end()) continue;
        for (int note : section.notes)
        {
            PhraseNoteEvent& e = shown.EventAt(note);
            if (selected)
                e.flags |= PhraseNoteEvent::kSelected;
            else
                e.flags &= ~PhraseNoteEvent::kSelected;
        }
    }
    if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
}
