// Presses on the notes of a song lane in its in-lane editing mode: selecting, creating, deleting, copying,
// moving, resizing, splitting and joining notes, and the right-click accents of drum hits.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorLocks.h"

#include "editor/TESKEditor.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "playback/AudioRenderer.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <vector>

using namespace editing_flags;

namespace
{
constexpr int kLaneRightButton = 2;
constexpr int32_t kLaneSelectingPreviewBit = 0x1;
// Compact lanes show no pitch rows, so a hit created there takes this fixed pitch and the
// pointer's height is never turned into one.
constexpr int32_t kCompactHitPitch = 60;
// In DeleteClickedNote a definition carrying this bit keeps its length and is marked with
// kLaneEditedDefinition; a definition without it is refitted to its remaining notes.
constexpr uint32_t kLaneGeneratedDefinition = 0x100;
constexpr uint32_t kLaneEditedDefinition = 0x200000;
constexpr const char* kLaneEditingDisabledText =
    "Editing is disabled for selected track.\nPlease select another track to edit.";

} // namespace

// Looks at the first track alone. A lane without tracks, or with a null first entry, counts as not
// audio, so the click handlers go on for lanes that show phrases of their own.
bool PhraseEditorElement2::FirstTrackIsAudio() const
{
    return tracks.CountItems() != 0 && tracks.ItemAt(0) != nullptr &&
           tracks.ItemAt(0)->GetType() == Track::kTypeAudio;
}

// Returns true only when the edit has been refused, and then the caller must stop. Lanes without
// EF_ALT_SUBROW are never refused here. The track is sought in order: that of the current phrase,
// then currentTrack, then the lane's first.
bool PhraseEditorElement2::RefusesNoteOnLockedTrack()
{
    if ((flags & EF_ALT_SUBROW) == 0) return false;
    Track* target = currentInstance != nullptr ? currentInstance->track : nullptr;
    // currentTrack counts only while it is still one of the lane's tracks; otherwise the first
    // track decides.
    if (target == nullptr && currentTrack != nullptr && tracks.HasItem(currentTrack)) target = currentTrack;
    if (target == nullptr && tracks.CountItems() != 0) target = tracks.ItemAt(0);
    if (target == nullptr || !target->IsEditingDisabled()) return false;
    // The message needs a UIWindowBase. In another kind of window the refusal is silent, but it
    // still holds.
    if (auto* base = dynamic_cast<UIWindowBase*>(GetWindow()))
        UIWindowBase::ShowErrorFeedback(base, kLaneEditingDisabledText);
    return true;
}

// Sounds one note if previews are enabled and the selecting bit is set in notePreview. The pitch
// is passed apart from the note because callers differ: note presses send the rendered pitch,
// accent presses the fixed compact pitch.
void PhraseEditorElement2::AuditionOnTrack(PhraseInstance* instance, const PhraseNoteEvent& note, int pitch)
{
    TESKEditor* editor = TESKEditor::Current();
    if (editor == nullptr || editor->Options().enablePreview == 0 ||
        (editor->Options().notePreview & kLaneSelectingPreviewBit) == 0 || instance == nullptr)
        return;
    PhraseEditorAuditionNote one;
    // Drum hits sound for 16 ticks whatever their stored length; at 256 ticks per quarter that is
    // a sixteenth of a quarter.
    one.length = (flags & EF_DRUMS) != 0 ? 16 : note.length;
    one.pitch = pitch;
    one.velocity = AuditionVelocity(note.level);
    one.track = instance->track;
    AuditionNotes({one}, instance->track != nullptr);
}

// A press runs through one of two halves. On a note it settles the selection first, and then
// resizes, deletes, splits or joins, or moves, since the move and copy steps work on whatever is
// selected by then. On empty space it clears the selection, and then either draws a selection band
// or creates a note.
void PhraseEditorElement2::NoteEditing_HandleLeftClick(PPoint point, int buttons, int clicks, int modifiers)
{
    (void)buttons;
    if (FirstTrackIsAudio()) return;
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr) return;
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    const bool alt = (modifiers & key_modifier::kAlt) != 0;
    const bool shift = (modifiers & key_modifier::kShift) != 0;
    const bool compact = (flags & EF_COMPACT) != 0;
    // Such lanes treat notes as bare starts: a press is matched to the nearest start only, and the
    // resize branch is closed.
    const bool startsOnly = compact && (flags & EF_COMPACT_KEEPS_LENGTHS) == 0;

    PhraseInstance* instance = nullptr;
    int index = -1;
    uint8_t resizeZone = 0;
    bool hit = false;
    // Shift+Ctrl outside compact lanes skips the hit test, so the press is handled as one on empty
    // space even when a note lies under it.
    if (!(shift && ctrl && !compact))
    {
        if (startsOnly)
            hit = FindNoteStartNear(point, &instance, &index);
        else
        {
            hit = HitNote(point, &instance, &index, &resizeZone);
            // Compact lanes that keep lengths try the note bodies first, and fall back to a nearby
            // start so that very short hits can still be caught.
            if (!hit && compact) hit = FindNoteStartNear(point, &instance, &index);
        }
    }
    if (hit)
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (index < 0 || list == nullptr || index >= list->CountEvents()) return;
        bool pureToggle = false;
        PhraseNoteEvent& note = list->EventAt(index);
        const bool wasSelected = (note.flags & PhraseNoteEvent::kSelected) != 0;
        if (ctrl)
        {
            // Waiting here tells a Ctrl click from a Ctrl drag. A click toggles the note and ends
            // there. A drag leaves a selected note selected, or selects an unselected one, and
            // goes on to the copy below.
            const bool dragged = target->WaitForDragOrRelease();
            if (wasSelected && !dragged)
            {
                note.flags &= ~PhraseNoteEvent::kSelected;
                pureToggle = true;
            }
            else if (!wasSelected)
            {
                note.flags |= PhraseNoteEvent::kSelected;
                pureToggle = !dragged;
                if (pureToggle) AuditionOnTrack(instance, note, note.note_rendered);
            }
            NotifySelectionChanged();
            UpdateCurrentInstance();
        }
        else if (!wasSelected)
        {
            // Only an unselected note replaces the selection. A plain press on a selected one
            // keeps the others selected, so that a whole group can be dragged by any of its notes.
            DeselectAll();
            SelectNote(instance, index);
            AuditionOnTrack(instance, list->EventAt(index), list->EventAt(index).note_rendered);
            if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(instance, index);
            UpdateCurrentInstance();
        }
        Invalidate();
        // Stays set until the gesture is over. Both ways out of this branch below clear it, and a
        // new early return must do the same.
        clickInProgress = 1;
        // Resizing takes a single press in a note's resize zone. Alt is left out because it means
        // split or join, and a pure toggle because the pointer has already been released.
        if (!startsOnly && clicks == 1 && resizeZone != 0 && !pureToggle && !alt)
        {
            if (auto* base = dynamic_cast<UIWindowBase*>(target); base != nullptr) base->RaiseMouseTracking();
            UICursor::SetTo(CURSOR_SIZE_WE, target);
            // The notes are compared before and after the loop, so a drag that ends where it began
            // reports no edit.
            const std::vector<int64_t> before = NotesPictureOf(*this);
            fSuppressDragFinished = true;
            NoteResizeLoop(point, instance, index, false, false);
            fSuppressDragFinished = false;
            if (NotesPictureOf(*this) != before)
            {
                if (callbacks.notification) callbacks.notification(2);
                if (callbacks.clickEdit) callbacks.clickEdit();
            }
            if (auto* base = dynamic_cast<UIWindowBase*>(target); base != nullptr) base->LowerMouseTracking();
            clickInProgress = 0;
            return;
        }
        // The index and the flag are read again, because the selection calls and the callback
        // above have run since the first check.
        const bool selectedNow =
            index < list->CountEvents() && (list->EventAt(index).flags & PhraseNoteEvent::kSelected) != 0;
        if (selectedNow && !pureToggle)
        {
            if (clicks == 2)
                DeleteClickedNote(instance, index);
            else if (alt)
                SplitOrJoinWithCodes(point, instance, index);
            else
            {
                // Taken before any duplication, so that the copies themselves count towards the
                // change, even if they are dropped where they were made.
                const std::vector<int64_t> before = NotesPictureOf(*this);
                if (ctrl && !compact)
                {
                    // The copies are made in place, and the move loop then drags the selection.
                    // The lock lives only in this block, so it is not held while the loop follows
                    // the pointer.
                    NoteCountEditLock lock(instance, target, true);
                    if (lock.Held())
                    {
                        if ((flags & EF_ALT_SUBROW) != 0)
                            DuplicateSelectedNotes();
                        else
                            DuplicateSelected(*list);
                    }
                }
                fSuppressDragFinished = true;
                NoteMoveLoop(point, false);
                fSuppressDragFinished = false;
                NotifySelectionChanged();
                UpdateCurrentInstance();
                if (NotesPictureOf(*this) != before)
                {
                    if (callbacks.notification) callbacks.notification(1);
                    if (callbacks.clickEdit) callbacks.clickEdit();
                }
            }
        }
        clickInProgress = 0;
        return;
    }

    // Empty space.
    const bool pencil = editor->Preferences().app_note_editing_with_pencil != 0;
    // With the pencil preference a plain press creates and Ctrl selects; without it the two are
    // swapped.
    const bool createMode = pencil ? !ctrl : ctrl;
    // Kept because the clearing below sets currentInstance to null, while a note created later
    // should start from the phrase that was current before the press.
    PhraseInstance* saved = currentInstance;
    // A creating press in a compact lane skips all of this, so the current phrase, the selection
    // and the play position survive while hits are being entered.
    if (clicks == 1 && !(compact && createMode))
    {
        currentInstance = nullptr;
        currentTrack = tracks.CountItems() != 0 ? tracks.ItemAt(0) : nullptr;
        if (AudioRenderer* output = editor->GetAudioRenderer(); output != nullptr && currentTrack != nullptr)
            output->StopAllNotes(currentTrack->GetSong());
        DeselectAll();
        if (editor->Options().clickMoves != 0 && callbacks.playPositionSet)
            callbacks.playPositionSet(TickAtX(point.x, GetSnapTicks()), this);
        // A creating press does not report an empty selection, as a note is about to follow.
        if (!createMode && callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(nullptr, -1);
        if (ownerElement != nullptr) ownerElement->Invalidate();
        Invalidate();
    }
    // A double press passes this test even in selecting mode, so it creates a note on empty space
    // whatever the pencil preference says.
    if (!createMode && clicks != 2)
    {
        // The band starts once the pointer moves sideways; a release before that was a click.
        if (HandleRubberSelection(point, RubberBox_SelectNotes))
        {
            PhraseInstance* before = currentInstance;
            NotifySelectionChanged();
            if (UpdateCurrentInstance() || before != currentInstance) Invalidate();
        }
        return;
    }
    // Checked before the cursor changes or any note is made, so a refusal leaves nothing to undo.
    if (RefusesNoteOnLockedTrack()) return;
    const bool drums = (flags & EF_DRUMS) != 0;
    currentInstance = saved;
    // Melodic notes start at the grid line before the pointer, drum and compact hits at the
    // nearest one. With a grid of 64, a pointer at tick 100 gives 64 for a melodic note and 128
    // for a hit.
    const int32_t tick = TickAtX(point.x, GetSnapTicks(), !(compact || drums));
    const int pitch = compact ? kCompactHitPitch : PitchAtY(point.y, true);
    // PitchAtY answers -1 for a pointer above or below the rows, so this test also drops presses
    // outside the note area.
    if (pitch < 0 || pitch > 127) return;
    auto* base = dynamic_cast<UIWindowBase*>(target);
    if (base != nullptr) base->RaiseMouseTracking();
    if (!compact) UICursor::SetTo(CURSOR_PENCIL, target);
    // In a compact lane the new hit is selected only when no phrase is current; elsewhere it
    // always is.
    const bool select = compact ? currentInstance == nullptr : true;
    const bool chord = ctrl && alt && !compact && (flags & EF_NO_CHORD_STACK) == 0;
    const std::vector<int64_t> before = NotesPictureOf(*this);
    CreateNoteAndDrag(tick, static_cast<int16_t>(pitch), compact || drums, select, chord, !drums, point);
    if (NotesPictureOf(*this) != before)
    {
        // The codes tell the owner which edit took place: 0 a new note, 1 a move or copy, 2 a
        // resize, 3 a deletion, 11 a split and 12 a join.
        if (callbacks.notification) callbacks.notification(0);
        if (callbacks.clickEdit) callbacks.clickEdit();
    }
    if (!compact) UICursor::SetTo(CURSOR_ARROW, target);
    if (base != nullptr) base->LowerMouseTracking();
}

// Removes one note under the locks, brings definition and rendered pitches up to date, and takes
// the phrase out of its track if nothing is left. The owner is told only after the locked block
// has ended, so its callbacks run without these locks held.
void PhraseEditorElement2::DeleteClickedNote(PhraseInstance* instance, int index)
{
    UIElementWindow* target = GetWindow();
    PhraseNoteList* list = GetNoteList(instance);
    bool emptied = false;
    {
        NoteCountEditLock lock(instance, target, true);
        if (!lock.Held() || list == nullptr || index >= list->CountEvents()) return;
        list->events.RemoveAt(index);
        if ((instance->definition.flags & kLaneGeneratedDefinition) != 0)
            instance->definition.flags |= kLaneEditedDefinition;
        else
            instance->FitLengthToNotes(true);
        // The definition gets the same notes as the edit list before the pitches are worked out,
        // so the two do not drift apart.
        instance->definition.notes.length = instance->edit_notes.length;
        instance->definition.notes.events = instance->edit_notes.events;
        // A phrase on a track is rendered along with that track. One without a track takes the
        // chord and scale the element holds.
        if (instance->track != nullptr)
            instance->track->RenderPhrases(true);
        else
            instance->CalculateNotePitches(0, instance->GetLength(), &currentChord, &currentScale, false,
                                           true, true);
        // A phrase without a track stays, even when empty.
        emptied = list->CountEvents() == 0 && instance->track != nullptr;
        if (emptied)
        {
            // The phrase goes with its last note.
            if (currentInstance == instance) currentInstance = nullptr;
            // The element lets go of its own pointers before the track removes the phrase, and
            // instance must not be used afterwards. The lock remembers the song rather than the
            // phrase, so it can still unlock.
            if (hoveredInstance == instance) hoveredInstance = nullptr;
            instances.RemoveItem(instance);
            instance->track->RemovePhrase(instance, true, false);
        }
    }
    layoutDirty[0] = layoutDirty[1] = 1;
    if (callbacks.notification) callbacks.notification(3);
    if (emptied)
    {
        NotifySelectionChanged();
        UpdateCurrentInstance();
    }
    Invalidate();
    if (callbacks.clickEdit) callbacks.clickEdit();
}

// Works out the code from the note as it was, because the edit changes its length. For a phrase at
// 1024 with a note at 0 of length 256, tick 1152 gives 11, tick 1280 gives 12, and tick 1024 gives
// -1, which sends no notification.
void PhraseEditorElement2::SplitOrJoinWithCodes(PPoint point, PhraseInstance* instance, int index)
{
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr || index >= list->CountEvents()) return;
    const int32_t tick = TickAtX(point.x, GetSnapTicks());
    const PhraseNoteEvent& note = list->EventAt(index);
    // Summed in 64 bits, so a late phrase start plus a note start cannot overflow.
    const int64_t start = int64_t{instance->start} + note.start;
    const int64_t end = start + note.length;
    const int code = start < tick && tick < end ? 11 : tick == end ? 12 : -1;
    const std::vector<int64_t> before = NotesPictureOf(*this);
    // The split or join reports itself as one edit.
    SplitOrJoinAt(point, instance, list, index);
    if (code >= 0 && NotesPictureOf(*this) != before && callbacks.notification) callbacks.notification(code);
}

// Outside compact lanes this only selects the note under the pointer and hands the press to the
// owner. In a compact lane a press near a hit steps its accent down until the hit goes, and a
// press elsewhere creates one.
void PhraseEditorElement2::RhythmEditing_HandleClick(PPoint point, int buttons, int clicks, int modifiers)
{
    (void)buttons;
    (void)clicks;
    (void)modifiers;
    if (FirstTrackIsAudio()) return;
    PhraseInstance* instance = nullptr;
    int index = -1;
    if ((flags & EF_COMPACT) == 0)
    {
        if (HitNote(point, &instance, &index) && index >= 0)
        {
            DeselectAll();
            SelectNote(instance, index);
            if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(instance, index);
            UpdateCurrentInstance();
        }
        // Runs whether or not a note was hit; the owner gets the point, not the note.
        if (callbacks.doubleClick) callbacks.doubleClick(point);
        return;
    }
    if (FindNoteStartNear(point, &instance, &index))
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (index < 0 || list == nullptr || index >= list->CountEvents()) return;
        PhraseNoteEvent& hitNote = list->EventAt(index);
        if (hitNote.level >= 0) return; // a velocity is left as it is
        Song* song = instance->track != nullptr ? instance->track->GetSong() : nullptr;
        {
            NoteCountEditLock lock(instance, GetWindow(), false);
            if (!lock.Held()) return;
            // Accents are negative levels, and each press lowers them by one. A hit already at
            // kWeakAccent falls below it and is removed.
            hitNote.level = static_cast<int8_t>(hitNote.level - 1);
            if (hitNote.level < PhraseNoteEvent::kWeakAccent)
            {
                list->events.RemoveAt(index);
                if (list->CountEvents() != 0)
                    instance->FitLengthToNotes(false);
                else if (instance->track != nullptr)
                {
                    // A phrase without hits leaves its track.
                    if (currentInstance == instance) currentInstance = nullptr;
                    if (hoveredInstance == instance) hoveredInstance = nullptr;
                    instances.RemoveItem(instance);
                    Track* track = instance->track;
                    track->RemovePhrase(instance, true, false);
                    // Null marks the phrase as gone, and the steps below test it before they touch
                    // the phrase.
                    instance = nullptr;
                }
            }
            if (instance != nullptr)
            {
                instance->definition.notes.length = instance->edit_notes.length;
                instance->definition.notes.events = instance->edit_notes.events;
                if (instance->track != nullptr) instance->track->RenderPhrases(true);
            }
        }
        (void)song;
        // The phrase is tested first, because the list must not be read once its phrase has left
        // the track.
        if (instance != nullptr && index < list->CountEvents())
            AuditionOnTrack(instance, list->EventAt(index), kCompactHitPitch);
        NotifySelectionChanged();
        UpdateCurrentInstance();
        layoutDirty[0] = layoutDirty[1] = 1;
        Invalidate();
        if (callbacks.clickEdit) callbacks.clickEdit();
        return;
    }
    const int32_t tick = TickAtX(point.x, GetSnapTicks());
    // The hit may be dragged or given up while it is being created, so only a real difference in
    // the notes is reported.
    const std::vector<int64_t> before = NotesPictureOf(*this);
    CreateNoteAndDrag(tick, kCompactHitPitch, true, currentInstance == nullptr, false, true, point);
    if (NotesPictureOf(*this) != before)
    {
        if (callbacks.notification) callbacks.notification(0);
        if (callbacks.clickEdit) callbacks.clickEdit();
    }
}
