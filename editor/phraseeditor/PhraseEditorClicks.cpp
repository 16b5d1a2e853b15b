// Presses in the element: the dispatch by mode, and the note area of the phrase editor page (keyboard strip,
// selecting, deleting by double click, the right click and the rubber band of an empty spot).
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIElementWindow.h"

using namespace editing_flags;

namespace
{
constexpr uint32_t kGeneratedDefinition = 0x100;
constexpr uint32_t kEditedDefinition = 0x200000;
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;

uint32_t CurrentModifiers(UIElementWindow* window)
{
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetModifiers() : GetModifiers();
}
} // namespace

void PhraseEditorElement2::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    pressedTick = TickAtX(point.x, 0);
    if ((flags & EF_LINKED_TRACK_COLOUR) != 0)
    {
        // Linked lanes take presses on their keyboard strip only; the play position click waits for the
        // song view.
        if ((flags & EF_KEYBOARD_CLICKS) != 0 && (flags & EF_KEYBOARD) != 0 && (flags & EF_COMPACT) == 0 &&
            point.x >= fFrame.left && point.x < fFrame.left + keyboardWidth)
            PhraseEditor_HandleLeftRightClick(point, buttons, clicks, modifiers);
        return;
    }
    if (mode == EM_EDIT_NOTES) PhraseEditor_HandleLeftRightClick(point, buttons, clicks, modifiers);
}

void PhraseEditorElement2::CommitNoteEdit(PhraseInstance* instance)
{
    if ((instance->definition.flags & kGeneratedDefinition) != 0)
        instance->definition.flags |= kEditedDefinition;
    else
        instance->FitLengthToNotes(true);
    instance->definition.notes.length = instance->edit_notes.length;
    instance->definition.notes.events = instance->edit_notes.events;
    if (instance->track != nullptr)
        instance->track->RenderPhrases(true);
    else
        instance->CalculateNotePitches(0, instance->GetLength(), &currentChord, &currentScale, false, true,
                                       true);
    layoutDirty[0] = layoutDirty[1] = 1;
}

void PhraseEditorElement2::PhraseEditor_HandleLeftRightClick(PPoint point, int buttons, int clicks,
                                                             int modifiers)
{
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr) return;
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    const bool alt = (modifiers & key_modifier::kAlt) != 0;

    if ((flags & EF_KEYBOARD) != 0 && (flags & EF_KEYBOARD_CLICKS) != 0 && (flags & EF_COMPACT) == 0 &&
        point.x >= fFrame.left && point.x < fFrame.left + keyboardWidth)
    {
        if (buttons == kRightButton || clicks > 1)
        {
            fixedLowPitch = -1;
            fixedRowHeight = -1.0f;
            verticalResetPending = 1;
            Invalidate();
            ComputeNoteRange();
            return;
        }
        PPoint where = point;
        target->GetMouse(&where, nullptr);
        float lastY = where.y;
        target->TrackMouse(
            [&](PPoint p)
            {
                if (p.y == lastY) return;
                if ((CurrentModifiers(target) & (key_modifier::kControl | key_modifier::kAlt)) != 0)
                    ZoomRows(p.y > lastY ? -1 : 1);
                else
                    ScrollRows(static_cast<int>(p.y - lastY));
                ComputeNoteRange();
                lastY = p.y;
                Invalidate();
            },
            false);
        return;
    }

    PhraseInstance* instance = nullptr;
    int index = -1;
    uint8_t resizeZone = 0;
    if (HitNote(point, &instance, &index, &resizeZone))
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr || index < 0 || index >= list->CountEvents()) return;
        bool released = false;
        if (ctrl)
        {
            const bool wasSelected = (list->EventAt(index).flags & PhraseNoteEvent::kSelected) != 0;
            const bool dragged = target->WaitForDragOrRelease();
            released = !dragged;
            // A drag that starts on a selected note keeps it selected.
            if (!(wasSelected && dragged)) list->EventAt(index).flags ^= PhraseNoteEvent::kSelected;
            NotifySelectionChanged();
            UpdateCurrentInstance();
            if (callbacks.noteClicked) callbacks.noteClicked(index);
        }
        else if ((list->EventAt(index).flags & PhraseNoteEvent::kSelected) == 0)
        {
            DeselectAll();
            SelectNote(instance, index);
            if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(instance, index);
            if (callbacks.noteClicked) callbacks.noteClicked(index);
        }
        Invalidate();
        if (buttons == kRightButton)
        {
            if (callbacks.rightClick) callbacks.rightClick(false, point);
            return;
        }
        const bool selected = (list->EventAt(index).flags & PhraseNoteEvent::kSelected) != 0;
        if (selected && !released && clicks == 2 && !alt)
        {
            clickInProgress = 1;
            {
                // The track's notes are what playback reads: the deletion waits for the song.
                Song* song = instance->track != nullptr ? instance->track->GetSong() : nullptr;
                if (song == nullptr || song->trackLock.Lock())
                {
                    list->events.RemoveAt(index);
                    CommitNoteEdit(instance);
                    if (song != nullptr) song->trackLock.Unlock();
                }
            }
            clickInProgress = 0;
            if (callbacks.clickEdit) callbacks.clickEdit();
        }
        return;
    }

    if (buttons == kRightButton)
    {
        if (callbacks.rightClick) callbacks.rightClick(true, point);
        return;
    }
    DeselectAll();
    Invalidate();
    const bool pencil = editor->Preferences().app_note_editing_with_pencil != 0;
    const bool creates = buttons == kLeftButton && (pencil ? !ctrl : (clicks == 2 || ctrl));
    if (!creates)
    {
        if ((flags & EF_NO_NOTE_RUBBER_BAND) == 0) HandleRubberSelection(point, RubberBox_SelectEditedNotes);
        NotifySelectionChanged();
        if (callbacks.noteClicked) callbacks.noteClicked(-1);
    }
}
