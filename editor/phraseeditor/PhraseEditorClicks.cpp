// Presses in the element: the dispatch by mode, and the note area of the phrase editor page (keyboard strip,
// selecting, deleting by double click, the right click and the rubber band of an empty spot).
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorLocks.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <vector>

using namespace editing_flags;

namespace
{
// Both bits are read from the definition's flags in CommitNoteEdit: a phrase with this bit skips
// the length fitting after a note edit and gets the next bit added instead, while the generated
// bit itself stays set.
constexpr uint32_t kGeneratedDefinition = 0x100;
constexpr uint32_t kEditedDefinition = 0x200000;
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
// The two preview bits are tested against the editor's notePreview option, and only count while
// enablePreview is on; selecting a note and creating one can therefore be made audible separately.
constexpr int32_t kSelectingPreviewBit = 0x1;
constexpr int32_t kCreatingPreviewBit = 0x4;
constexpr uint32_t kOpenNoteMenu = 0x6F70656E; // 'open'
// The note kind of a chord stack's notes: chord tones with a semitone offset, silent where the chord has no
// such tone.
constexpr uint32_t kChordStackFlags =
    PhraseNoteEvent::kChordTone | PhraseNoteEvent::kSemiOffset | PhraseNoteEvent::kNonExistent;
// The stack's notes take note_index 0 to 5, one for each pass of the loop in CreateNotesAt.
constexpr int kChordStackSize = 6;
// Floor in ticks for the length of a drawn note: a snap of 0 still gives 16 ticks, a snap of 120
// gives 120.
constexpr int32_t kShortestNewNote = 16;
// Written by MouseDown and read through LastClickedTrackId. 0 stands for a pressed lane that has
// no track.
std::atomic<int32_t> gLastClickedTrackId{0};
constexpr uint32_t kErrorMessageBackground = 0xAE0000;
constexpr const char* kTablatureRefusal =
    "Note editing is possible only if you enable rendering \nthe guitar track before entering note editing "
    "mode.\nIt means all variations are applied and removed from the phrases and track.\n\nSee: track guitar "
    "settings";

// The index of the only selected note of the list; -1 for none or several.
int SingleSelectedIndex(const PhraseNoteList* list)
{
    // A null list counts as nothing selected, so callers can pass the result of GetNoteList
    // straight in. Deleted notes are passed over even if they still carry the selected flag, and a
    // second selected note ends the search with -1.
    if (list == nullptr) return -1;
    int found = -1;
    for (int i = 0; i < list->CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = list->EventAt(i);
        if (note.IsDeleted() || (note.flags & PhraseNoteEvent::kSelected) == 0) continue;
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

} // namespace

// Flattens the notes into plain numbers so that a press can compare the picture from before its
// drag with the one after it and report clickEdit only when they differ. A new note property that
// an edit can change has to be added here, or edits to it alone go unreported.
std::vector<int64_t> PhraseEditorElement2::NotesPictureOf(const PhraseEditorElement2& element)
{
    std::vector<int64_t> out;
    for (PhraseInstance* instance : element.ShownInstances())
    {
        if (instance == nullptr) continue;
        out.push_back(instance->start);
        out.push_back(instance->GetLength());
        // The notes as the phrase keeps them: the pitches they resolve to follow from these.
        const PhraseNoteList* list = &instance->definition.notes;
        // In this mode the notes are taken from the list GetNoteList gives for the phrase instead
        // of its definition.
        if (element.mode == EM_EDIT_RHYTHM_LENGTH) list = element.GetNoteList(instance);
        if (list == nullptr) continue;
        out.push_back(list->CountEvents());
        for (const PhraseNoteEvent& note : list->events)
        {
            out.push_back(note.start);
            out.push_back(note.length);
            // The selected flag is masked out, because a press that only changes the selection is
            // not an edit.
            out.push_back(int64_t{note.flags & ~PhraseNoteEvent::kSelected});
            // Packs four small fields into one number, a byte each for the lower three. The masks
            // keep a negative value inside its byte: a semi of -1 becomes 0xFF in bits 8 to 15 and
            // leaves steps alone. A note_index of 2 with steps 1 and the rest 0 gives 0x02010000.
            out.push_back((int64_t{note.note_index} << 24) | ((note.steps & 0xFF) << 16) |
                          ((note.semi & 0xFF) << 8) | (note.oct & 0xFF));
            out.push_back(note.level);
        }
    }
    return out;
}

namespace
{

// Reads the keys as they are now, not as they were at the press, so the keyboard strip's drag can
// change between scrolling and zooming midway. Without a window or platform it falls back on the
// global query.
uint32_t CurrentModifiers(UIElementWindow* window)
{
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetModifiers() : GetModifiers();
}
} // namespace

// Entry point for a press: it notes the tick, deals with linked lanes first, records which lane
// was pressed, and then hands the press to one handler chosen by the mode. Modes without a branch
// here ignore it.
void PhraseEditorElement2::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    // Taken with a snap of 0 and before any branch, so it is set even for presses that are then
    // ignored.
    pressedTick = TickAtX(point.x, 0);
    if ((flags & EF_LINKED_TRACK_COLOUR) != 0)
    {
        // Linked lanes take presses on their keyboard strip only; a press elsewhere may set the play
        // position, when the main editor's window shows the lane and "clickmove" asks for it.
        if ((flags & EF_KEYBOARD_CLICKS) != 0 && (flags & EF_KEYBOARD) != 0 && (flags & EF_COMPACT) == 0 &&
            point.x >= fFrame.left && point.x < fFrame.left + keyboardWidth)
            PhraseEditor_HandleLeftRightClick(point, buttons, clicks, modifiers);
        UIElementWindow* target = GetWindow();
        TESKEditor* editor = TESKEditor::Current();
        if ((flags & EF_CLICK_MOVES_POSITION) != 0 && target != nullptr && editor != nullptr &&
            editor->GetWindow() != nullptr && static_cast<UIElementWindow*>(editor->GetWindow()) == target &&
            editor->Options().clickMoves != 0 && callbacks.playPositionSet)
            callbacks.playPositionSet(TickAtX(point.x, GetSnapTicks()), this);
        // A linked lane ends here whatever its mode is, so it does not become the last clicked
        // lane and none of the mode handlers below see the press.
        return;
    }
    // The main editor's editing keys act on the lane pressed last, and on its first track.
    if (mode == EM_DISPLAY || mode == EM_LANE_EDIT || mode == EM_TAB_DISPLAY || mode == EM_TAB_EDIT)
    {
        SetLastClicked(this);
        Track* first = tracks.CountItems() != 0 ? tracks.ItemAt(0) : nullptr;
        gLastClickedTrackId.store(first != nullptr ? first->id : 0);
    }
    if (mode == EM_EDIT_NOTES)
        PhraseEditor_HandleLeftRightClick(point, buttons, clicks, modifiers);
    else if (mode == EM_EDIT_RHYTHM || mode == EM_EDIT_RHYTHM_LENGTH)
    {
        // The order of the three tests matters: a rhythm that may not be edited goes no further
        // than starting a drag out, whichever other rhythm flags are set.
        if ((flags & EF_RHYTHM_NO_EDIT) != 0)
        {
            if ((flags & EF_RHYTHM_DRAG_OUT) != 0) StartRhythmDrag();
        }
        else if ((flags & EF_COMPACT_KEEPS_LENGTHS) != 0)
        {
            if (buttons == kRightButton)
                RhythmWithLengthEditing_HandleRightClick(point, clicks, modifiers);
            else
                RhythmWithLengthEditing_HandleLeftClick(point, buttons, clicks, modifiers);
        }
        else
            RhythmHits_HandleClick(point, buttons, clicks, modifiers);
    }
    else if (mode == EM_LANE_EDIT)
    {
        // In a compact lane, Ctrl or Alt with any button leads to the same handler as the right
        // button.
        const bool compactModifier =
            (flags & EF_COMPACT) != 0 && (modifiers & (key_modifier::kControl | key_modifier::kAlt)) != 0;
        if (buttons == kRightButton || compactModifier)
            RhythmEditing_HandleClick(point, buttons, clicks, modifiers);
        else
            NoteEditing_HandleLeftClick(point, buttons, clicks, modifiers);
    }
    else if (mode == EM_DISPLAY)
        PhraseLane_HandleClick(point, buttons, clicks, modifiers);
    else if (mode == EM_TAB_DISPLAY)
        TabLane_HandleClick(point, buttons, clicks, modifiers);
    else if (mode == EM_TAB_EDIT)
        TablatureEditPress(point, buttons, clicks, modifiers);
    else if ((mode == EM_GLOBAL_ENVELOPE || mode == EM_TRACK_ENVELOPE) && (flags & EF_COMPACT) == 0 &&
             buttons != kRightButton)
        HandleEnvelope_LeftClick(point, clicks);
}

// Checks the first track only. A lane without tracks is treated like one whose track is not
// editable and gets the refusal message, provided its window is a UIWindowBase; with no window or
// another kind the press has no effect.
void PhraseEditorElement2::TablatureEditPress(PPoint point, int buttons, int clicks, int modifiers)
{
    // Tablature notes are edited only on a guitar track rendered for it.
    Track* first = tracks.CountItems() != 0 ? tracks.ItemAt(0) : nullptr;
    if (first != nullptr && first->tabEditable != 0)
    {
        GuitarTab_HandleLeftClick(point, buttons, clicks, modifiers);
        return;
    }
    auto* target = dynamic_cast<UIWindowBase*>(GetWindow());
    if (target == nullptr) return;
    target->ShowFeedbackMessage(phrase_theme::ResolveToken(kErrorMessageBackground), 8, 10, kTablatureRefusal,
                                0, 0xFF000000, nullptr, 0, 0, true);
}

int32_t PhraseEditorElement2::LastClickedTrackId()
{
    return gLastClickedTrackId.load();
}

// Makes the working notes in edit_notes the phrase's own definition and has the pitches worked out
// again. Callers change the list and call this while holding a NoteCountEditLock on the same
// phrase.
void PhraseEditorElement2::CommitNoteEdit(PhraseInstance* instance)
{
    if ((instance->definition.flags & kGeneratedDefinition) != 0)
        instance->definition.flags |= kEditedDefinition;
    else
        instance->FitLengthToNotes(true);
    instance->definition.notes.length = instance->edit_notes.length;
    instance->definition.notes.events = instance->edit_notes.events;
    // A phrase on a track gets its pitches by rendering that track's phrases; one without a track
    // has to resolve them itself. Either way this follows the copy above, since the pitches depend
    // on the new notes.
    if (instance->track != nullptr)
        instance->track->RenderPhrases(true);
    else
        ResolveOwnPitches(instance, true, true);
    layoutDirty[0] = layoutDirty[1] = 1;
}

// Finds the first region holding the tick, or -1. Regions include their start but not their end:
// one at 480 with length 240 holds 480 to 719, and 720 falls to the next. A region of length 0
// holds its start tick alone. Where regions overlap, the earlier one in the list wins.
int PhraseEditorElement2::RegionAtTick(int32_t tick) const
{
    for (size_t i = 0; i < regions.size(); ++i)
    {
        const PhraseEditorColourRegion& region = regions[i];
        // The end is added up in 64 bits so that a region near the top of the tick range does not
        // overflow.
        const bool inside = region.length == 0 ? tick == region.start
                                               : tick >= region.start &&
                                                     int64_t{tick} < int64_t{region.start} + region.length;
        if (inside) return static_cast<int>(i);
    }
    return -1;
}

// The fallback for a right click when the owner left the rightClick slot empty. Without a note
// inspector it does nothing.
void PhraseEditorElement2::OpenNoteMenu(PPoint point)
{
    if (noteInspector == nullptr) return;
    PMessage message(kOpenNoteMenu);
    message.AddPoint("pos", point);
    noteInspector->SendMessage(&message, false, 0);
}

// Plays note_rendered, the resolved pitch, so an edited note has to go through CommitNoteEdit
// before it is auditioned or the old pitch sounds.
void PhraseEditorElement2::AuditionNote(const PhraseNoteEvent& note)
{
    PhraseEditorAuditionNote played;
    played.length = note.length;
    played.pitch = note.note_rendered;
    played.velocity = AuditionVelocity(note.level);
    AuditionNotes({played}, false);
}

// Gives the x where the strip begins in the element's own coordinates. With a frame at 0 and a
// scroll of 300 the strip begins at 301, or at 295 when the left inset is on. If neither enclosing
// view has a scroll record, the offset counts as 0.
float PhraseEditorElement2::KeyboardStripLeft() const
{
    if ((flags & EF_KEYBOARD_IN_PARENT) == 0) return fFrame.left;
    // The strip stays at the left of the view while the element scrolls under it: the scroll offset of the
    // view holding the element (or of the one around it) brings the press back to it.
    const ui_data_position* record = nullptr;
    if (UIElement* parent = Parent(); parent != nullptr)
    {
        record = parent->DataPosition();
        if (record == nullptr && parent->Parent() != nullptr) record = parent->Parent()->DataPosition();
    }
    const float offset = record != nullptr ? record->scroll.x : 0.0f;
    return fFrame.left + offset + 1 - ((flags & EF_LEFT_INSET) != 0 ? 6.0f : 0.0f);
}

// A phrase's own setting wins when the element asks for it; otherwise the editor's option applies,
// and 3 when there is no editor. The value decides how EncodeOwnPitch describes a newly drawn
// pitch.
int32_t PhraseEditorElement2::DescriptionAlgorithm(const PhraseInstance* instance) const
{
    if ((flags & EF_OWN_PITCH_ALGORITHM) != 0 && instance != nullptr) return instance->setting_a;
    TESKEditor* editor = TESKEditor::Current();
    return editor != nullptr ? editor->Options().phraseEditorAlgorithm : 3;
}

// New notes go to the first shown phrase, or else to the first phrase of the first track. The
// result is null when neither exists, which callers must handle.
PhraseInstance* PhraseEditorElement2::CreationTarget() const
{
    if (instances.CountItems() != 0 && instances.ItemAt(0) != nullptr) return instances.ItemAt(0);
    if (tracks.CountItems() != 0 && tracks.ItemAt(0) != nullptr &&
        tracks.ItemAt(0)->phrases.CountItems() != 0)
        return tracks.ItemAt(0)->phrases.ItemAt(0);
    return nullptr;
}

// Tries the press in a fixed order: keyboard strip, then a note under the pointer, then the empty
// spot. Each of the first two returns when it has taken the press, so the code for the empty spot
// can rely on no note having been hit.
void PhraseEditorElement2::PhraseEditor_HandleLeftRightClick(PPoint point, int buttons, int clicks,
                                                             int modifiers)
{
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    if (target == nullptr || editor == nullptr) return;
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    const bool alt = (modifiers & key_modifier::kAlt) != 0;
    const bool previews = editor->Options().enablePreview != 0;
    const int32_t previewMask = editor->Options().notePreview;

    const float strip = KeyboardStripLeft();
    if ((flags & EF_KEYBOARD) != 0 && (flags & EF_KEYBOARD_CLICKS) != 0 && (flags & EF_COMPACT) == 0 &&
        point.x >= strip && point.x < strip + keyboardWidth)
    {
        // A right click or double click on the strip drops the zoom and scroll chosen by hand: -1
        // marks both the low pitch and the row height as not fixed, and the note range is then
        // worked out anew.
        if (buttons == kRightButton || clicks > 1)
        {
            fixedLowPitch = -1;
            fixedRowHeight = -1.0f;
            verticalResetPending = 1;
            KeepViewInTrack();
            Invalidate();
            ComputeNoteRange();
            return;
        }
        UICursor::SetTo(CURSOR_SIZE_NS, target);
        PPoint where = point;
        // The drag compares later positions with this one, so it starts from the window's current
        // mouse position; the press point is only the starting value of the variable.
        target->GetMouse(&where, nullptr);
        float lastY = where.y;
        target->TrackMouse(
            [&](PPoint p)
            {
                // Sideways movement is ignored. Otherwise a move from y 100 to 92 scrolls by -8,
                // or with Ctrl or Alt zooms by one step of 1, since zooming looks at the direction
                // and not at the distance.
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
        UICursor::Restore(target);
        return;
    }

    const bool clickableRegions = (flags & EF_CLICKABLE_REGIONS) != 0;
    PhraseInstance* instance = nullptr;
    int index = -1;
    uint8_t resizeZone = 0;
    if (HitNote(point, &instance, &index, &resizeZone))
    {
        // Drum notes have no edge to pull: with the zone cleared, a press near the end moves the
        // note like a press in its middle.
        if ((flags & EF_DRUMS) != 0) resizeZone = 0;
        if (clickableRegions && RegionAtTick(TickAtX(point.x, 0)) != highlightedRegion) Invalidate();
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr || index < 0 || index >= list->CountEvents()) return;
        bool released = false;
        const bool wasSelected = (list->EventAt(index).flags & PhraseNoteEvent::kSelected) != 0;
        // A drag that starts on a selected note keeps it selected and moves the selection.
        const bool keepsSelection = ctrl && wasSelected && target->WaitForDragOrRelease();
        if (ctrl && !keepsSelection)
        {
            // For a note that was selected, the wait above has already ended in a release, so it
            // must not be waited for again. A note that was not selected waits here instead. When
            // released is set, no drag or double click handling follows.
            released = wasSelected || !target->WaitForDragOrRelease();
            list->EventAt(index).flags ^= PhraseNoteEvent::kSelected;
            if (previews && (previewMask & kSelectingPreviewBit) != 0 &&
                (list->EventAt(index).flags & PhraseNoteEvent::kSelected) != 0)
                AuditionNote(list->EventAt(index));
            NotifySelectionChanged();
            UpdateCurrentInstance();
            if (callbacks.noteClicked) callbacks.noteClicked(index);
        }
        else if (!ctrl && !wasSelected)
        {
            DeselectAll();
            SelectNote(instance, index);
            // While a phrase preview is running, the selected note is not sounded on top of it.
            if (RunningPhrasePreview() == nullptr && previews && (previewMask & kSelectingPreviewBit) != 0)
                AuditionNote(list->EventAt(index));
            if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(instance, index);
            if (callbacks.noteClicked) callbacks.noteClicked(index);
        }
        Invalidate();
        if (buttons == kRightButton)
        {
            if (callbacks.rightClick)
                callbacks.rightClick(false, point);
            else
                OpenNoteMenu(point);
            return;
        }
        // A callback may have changed the list under the press: the press ends with the note gone.
        if (GetNoteList(instance) != list || index >= list->CountEvents()) return;
        // Set for the time of the edit. Each way out below this line clears it again, and a new
        // early return has to do the same.
        clickInProgress = 1;
        if (resizeZone != 0 && !alt && clicks == 1 && !released)
        {
            if (UICursor::CurrentShape() != CURSOR_SIZE_WE) UICursor::SetTo(CURSOR_SIZE_WE, target);
            // The press is one edit: its drag reports nothing of its own, the press reports a change.
            const std::vector<int64_t> before = NotesPictureOf(*this);
            fSuppressDragFinished = true;
            NoteResizeLoop(point, instance, index, false, true);
            fSuppressDragFinished = false;
            RefreshPhrasePreview();
            if (NotesPictureOf(*this) != before && callbacks.clickEdit) callbacks.clickEdit();
            clickInProgress = 0;
            return;
        }
        // Read again, because a Ctrl press may just have switched the note off, and a deselected
        // note must not be dragged.
        const bool selected = (list->EventAt(index).flags & PhraseNoteEvent::kSelected) != 0;
        if (selected && !released)
        {
            if (clicks == 2 && !alt)
            {
                bool deleted = false;
                {
                    // The lock lives in its own block so that it is released before the preview is
                    // refreshed and the owner is called. If it cannot be had, nothing is deleted
                    // and no edit is reported.
                    NoteCountEditLock lock(instance, target, false);
                    if (lock.Held())
                    {
                        list->events.RemoveAt(index);
                        CommitNoteEdit(instance);
                        deleted = true;
                    }
                }
                RefreshPhrasePreview();
                if (deleted && callbacks.clickEdit) callbacks.clickEdit();
            }
            else if (alt)
            {
                SplitOrJoinAt(point, instance, list, index);
            }
            else
            {
                // Taken before the copies are made, so a Ctrl drag that ends where it began still
                // counts as a change because of the added notes.
                const std::vector<int64_t> before = NotesPictureOf(*this);
                if (ctrl)
                {
                    // The copies are part of the phrase from now on, even when the notes do not move.
                    NoteCountEditLock lock(instance, target, true);
                    if (lock.Held())
                    {
                        DuplicateSelected(*list);
                        CommitNoteEdit(instance);
                    }
                }
                RefreshPhrasePreview();
                fSuppressDragFinished = true;
                NoteMoveLoop(point, true);
                fSuppressDragFinished = false;
                // Sorting or copying can leave the selected note at another index than the one
                // reported at the press, so the owner is told the index again, or -1 when several
                // are selected.
                if (fDragSorted || ctrl)
                    if (callbacks.noteSelectionChanged)
                        callbacks.noteSelectionChanged(instance, SingleSelectedIndex(GetNoteList(instance)));
                if (NotesPictureOf(*this) != before && callbacks.clickEdit) callbacks.clickEdit();
            }
        }
        clickInProgress = 0;
        return;
    }

    if (clickableRegions) highlightedRegion = RegionAtTick(TickAtX(point.x, 0));
    if (buttons == kRightButton)
    {
        if (clickableRegions) Invalidate();
        if (callbacks.rightClick)
            callbacks.rightClick(true, point);
        else
            OpenNoteMenu(point);
        return;
    }
    DeselectAll();
    const bool pencil = editor->Preferences().app_note_editing_with_pencil != 0;
    // With the pencil on, a plain press draws, so setting the marker needs Ctrl; with it off, any
    // left press on an empty spot sets the marker.
    if ((flags & EF_POSITION_MARKER) != 0 && (flags & EF_CLICK_SETS_MARKER) != 0 && (!pencil || ctrl))
    {
        positionMarkerTick = TickAtX(point.x, GetSnapTicks());
        if (callbacks.ownPositionSet) callbacks.ownPositionSet(this);
    }
    Invalidate();
    // Only the left button draws. With the pencil on, a press without Ctrl draws a note; with it
    // off, it takes a double click or Ctrl.
    const bool creates = buttons == kLeftButton && (pencil ? !ctrl : (clicks == 2 || ctrl));
    if (!creates)
    {
        if ((flags & EF_NO_NOTE_RUBBER_BAND) == 0) HandleRubberSelection(point, RubberBox_SelectEditedNotes);
        NotifySelectionChanged();
        // An index of -1 tells the owner that the press hit no note.
        if (callbacks.noteClicked) callbacks.noteClicked(-1);
        return;
    }
    CreateNotesAt(point, alt);
}

// Splits the note when the snapped tick lies strictly inside it and joins it with a neighbour when
// the tick falls on one of its ends. For a note from 480 to 720, tick 600 splits, while 480 and
// 720 join in opposite directions. A coarse snap can put the tick outside the note, which then is
// neither split nor joined.
void PhraseEditorElement2::SplitOrJoinAt(PPoint point, PhraseInstance* instance, PhraseNoteList* list,
                                         int index)
{
    UIElementWindow* target = GetWindow();
    const int32_t tick = TickAtX(point.x, GetSnapTicks());
    const PhraseNoteEvent& note = list->EventAt(index);
    // Both ends are worked out before the list changes: splitting, joining and sorting can move
    // the events, after which the reference to the note must not be used.
    const int64_t start = int64_t{instance->start} + note.start;
    const int64_t end = start + note.length;
    {
        NoteCountEditLock lock(instance, target, true);
        if (!lock.Held()) return;
        if (start < tick && tick < end)
            SplitNote(*list, index, static_cast<int32_t>(tick - instance->start), true);
        else if (tick == start)
            JoinNote(*list, index, true);
        else if (tick == end)
            JoinNote(*list, index, false);
        list->SortEvents();
    }
    // The index is looked up after the sort, as the old one may now belong to another note. This
    // lock is released by then, and the commit below takes a new one.
    if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(instance, SingleSelectedIndex(list));
    if (instance->track != nullptr)
    {
        NoteCountEditLock lock(instance, target, false);
        if (lock.Held()) CommitNoteEdit(instance);
    }
    else
    {
        ResolveOwnPitches(instance, true, true);
        layoutDirty[0] = layoutDirty[1] = 1;
    }
    RefreshPhrasePreview();
    Invalidate();
    if (callbacks.clickEdit) callbacks.clickEdit();
}

// Inserts one note, or a chord stack with Alt, then lets the same press drag out the length. The
// new notes are left as the only selected ones, which the audition and the final selection report
// both depend on.
void PhraseEditorElement2::CreateNotesAt(PPoint point, bool alt)
{
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    const bool drums = (flags & EF_DRUMS) != 0;
    UICursor::SetTo(CURSOR_PENCIL, target);
    const bool chord = alt && !drums && (flags & EF_NO_CHORD_STACK) == 0;
    const int32_t snap = GetSnapTicks();
    const int32_t tick = TickAtX(point.x, snap, !drums);
    const int pitch = PitchAtY(point.y, true);
    PhraseInstance* instance = CreationTarget();
    PhraseNoteList* list = GetNoteList(instance);
    // The range check also keeps the later casts sound: a drum pitch is stored in an int8_t, which
    // ends at 127.
    if (pitch < 0 || pitch > 127 || instance == nullptr || list == nullptr)
    {
        UICursor::SetTo(CURSOR_ARROW, target);
        return;
    }
    const bool previews =
        editor->Options().enablePreview != 0 && (editor->Options().notePreview & kCreatingPreviewBit) != 0;
    // Notes are kept relative to their phrase, so a press before its start gives a negative value:
    // tick 960 in a phrase at 1200 gives -240. The difference is taken in 64 bits and clamped to
    // fit.
    const int32_t start =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{tick} - instance->start, INT32_MIN, INT32_MAX));
    {
        NoteCountEditLock lock(instance, target, true);
        if (!lock.Held())
        {
            UICursor::SetTo(CURSOR_ARROW, target);
            return;
        }
        PhraseNoteEvent note;
        note.start = start;
        if (chord)
        {
            DeselectAll();
            note.length = snap;
            note.flags = kChordStackFlags;
            for (int i = 0; i < kChordStackSize; ++i)
            {
                note.note_index = static_cast<int8_t>(i);
                SelectNote(instance, list->InsertEventSorted(note, false));
            }
        }
        else
        {
            note.length = std::max(snap, kShortestNewNote);
            note.note_rendered = note.note_fixed = static_cast<int16_t>(pitch);
            if (drums)
            {
                // A drum note names its key directly, so the pitch is stored as it is. Other notes
                // are stored in the phrase's own terms, encoded by the algorithm in use.
                note.flags = PhraseNoteEvent::kAbsoluteNote;
                note.note_index = static_cast<int8_t>(pitch);
            }
            else
            {
                EncodeOwnPitch(instance, DescriptionAlgorithm(instance), pitch, note);
            }
            const int inserted = list->InsertEventSorted(note, false);
            // The old selection is cleared after the insertion and the new note is picked by the
            // index the insertion returned, so nothing may be inserted or removed between these
            // lines.
            DeselectAll();
            SelectNote(instance, inserted);
        }
        CommitNoteEdit(instance);
        // Chord tones get their pitches from the current chord and scale over the whole phrase.
        // This has to precede the audition, which plays note_rendered.
        if (chord && instance->track != nullptr)
            instance->CalculateNotePitches(0, instance->GetLength(), &currentChord, &currentScale, false,
                                           true, true);
    }
    RefreshPhrasePreview();
    // A chord stack is sounded even while a phrase preview runs; a single note is not.
    if (previews && (chord || RunningPhrasePreview() == nullptr))
    {
        std::vector<PhraseEditorAuditionNote> played;
        for (const PhraseNoteEvent& note : list->events)
        {
            if (note.IsDeleted() || (note.flags & PhraseNoteEvent::kSelected) == 0) continue;
            PhraseEditorAuditionNote one;
            one.length = note.length;
            one.pitch = note.note_rendered;
            one.velocity = AuditionVelocity(note.level);
            played.push_back(one);
        }
        AuditionNotes(played, false);
    }
    Invalidate();

    // The new notes are one edit with their length: the drag reports nothing of its own.
    fSuppressDragFinished = true;
    // Null and -1 name no particular note, unlike the edge drag of a note that was hit, where both
    // are given.
    NoteResizeLoop(point, nullptr, -1, true, true);
    fSuppressDragFinished = false;

    // The phrase and the selected note are looked up again, so nothing from here on relies on a
    // pointer or index from before the drag.
    PhraseInstance* again = CreationTarget();
    const int single = SingleSelectedIndex(GetNoteList(again));
    if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(again, single);
    dragOriginStarts.MakeEmpty();
    dragCurrentStarts.MakeEmpty();
    // The start of the single new note in song ticks: a phrase at 1920 with a note at 240 gives
    // 2160. With a chord stack no single note is selected and 0 is used. Both lists get the same
    // value, so they begin with no movement between them.
    const int32_t origin =
        again != nullptr && single >= 0
            ? static_cast<int32_t>(std::clamp<int64_t>(
                  int64_t{again->start} + GetNoteList(again)->EventAt(single).start, INT32_MIN, INT32_MAX))
            : 0;
    dragOriginStarts.Add(origin);
    dragCurrentStarts.Add(origin);
    if (callbacks.clickEdit) callbacks.clickEdit();
}
