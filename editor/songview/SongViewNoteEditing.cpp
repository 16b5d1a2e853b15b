/*
 * Converts, deletes, copies, deselects and rule-selects notes across the lanes in piano_rolls. The
 * lanes hold the selection and change the phrases' edit lists; the view then has the phrases take
 * those lists over, lays itself out and records an undo step. SetNoteInspectorTarget stores the
 * focused lane, phrase and note index that later calls read, and FocusedLane and
 * LiveNoteEditTarget check the stored pointers against the lane list and the song before they are
 * used. Conversion and deletion change notes under the song's trackLock and release it before the
 * layout follows.
 */
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SelectionRule.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
constexpr uint32_t kSelectionErrorColour = 0xae0000;
} // namespace

const std::array<selection_rule, 9>& SongView::NoteSelectionRules()
{
    // Built on the first call and then shared, so the returned reference stays valid. The order
    // here is the order of the menu items, and each code travels unchanged from the menu through
    // ApplyNoteSelectionRule to a lane's SelectNotesByRule.
    static const std::array<selection_rule, 9> kRules = {{
        {FourCC("Chor"), "Select all chord notes"},
        {FourCC("NonC"), "Select all non-chord notes"},
        {FourCC("Scal"), "Select all scale notes"},
        {FourCC("NonS"), "Select all non-scale notes"},
        {FourCC("=1/4"), "Select all quarter notes"},
        {FourCC("=1/8"), "Select all 8th notes"},
        {FourCC("=/16"), "Select all 16th notes"},
        {FourCC("<16t"), "Select all notes shorter than 16th"},
        {FourCC("<32t"), "Select all notes shorter than 32nd"},
    }};
    return kRules;
}

// Call this after the lanes have changed their lists and before UpdateLayout and RecordUndo, so
// that both work from the committed notes.
void SongView::CommitNoteEdits()
{
    // The lanes edit each phrase's working list; the phrases take it over and the tracks render again.
    if (song != nullptr) song->RestoreTrackPhraseNotes();
}

PhraseEditorElement2* SongView::FocusedLane() const
{
    // The stored pointer can outlive its lane, so it counts only while piano_rolls still lists it.
    return focused_piano_roll != nullptr && piano_rolls.HasItem(focused_piano_roll) ? focused_piano_roll
                                                                                    : nullptr;
}

PhraseInstance* SongView::LiveNoteEditTarget() const
{
    // The stored target is compared with the phrases of each track and not dereferenced, so a
    // phrase that has left the song yields null here.
    if (note_edit_target == nullptr || song == nullptr) return nullptr;
    for (Track* track : song->tracks)
        if (track->phrases.HasItem(note_edit_target)) return note_edit_target;
    return nullptr;
}

void SongView::RefreshNoteEditTarget()
{
    PhraseInstance* target = LiveNoteEditTarget();
    // Without a live target nothing happens, the layout included. A target that belongs to no
    // track still gets the layout.
    if (target == nullptr) return;
    if (Track* track = target->track)
    {
        track->MarkAllDirty(true);
        track->RenderPhrases(true);
    }
    UpdateLayout(true);
}

// Rewrites the selected notes of the focused lane in another mapping while keeping their pitch:
// each note is resolved to the pitch it has against its chord and scale, and that pitch is encoded
// again under the new mapping. The undo step is recorded only when every track was converted to
// the end.
void SongView::SetNoteMapping(int32_t mapping)
{
    // With a note focused, its phrase takes the mapping straight away. The view's own mapping
    // changes in any case, even when no lane is focused and the call ends early.
    if (PhraseInstance* target = LiveNoteEditTarget(); target != nullptr && focused_note_index >= 0)
        target->note_mapping = mapping;
    note_mapping = mapping;
    PhraseEditorElement2* lane = FocusedLane();
    if (lane == nullptr || song == nullptr) return;
    for (Track* track : lane->tracks)
    {
        if (track == nullptr) continue;
        bool complete = true;
        {
            // The renderer reads these notes: they change under the song's track lock, which is let go
            // before the track renders and the layout follows.
            PAutoLock lock(song->trackLock);
            if (!lock) return;
            for (PhraseInstance* phrase : track->phrases)
            {
                PhraseNoteList* list = lane->GetNoteList(phrase);
                if (list == nullptr) continue;
                bool changed = false;
                for (PhraseNoteEvent& note : list->events)
                {
                    // Only selected notes that are not deleted are converted; a phrase without
                    // such notes keeps its mapping and is not committed.
                    if (note.IsDeleted() || (note.flags & PhraseNoteEvent::kSelected) == 0) continue;
                    phrase->note_mapping = mapping;
                    song->UpdateStructure();
                    // The sum is made in 64 bits so that it cannot wrap: a phrase at 2147483000
                    // with a note at 1000 gives 2147484000, above the int32 limit of 2147483647,
                    // and is treated as having no fragment. A negative sum is handled the same
                    // way.
                    const int64_t tick = int64_t{phrase->start} + note.start;
                    SongFragment* fragment = tick < 0 || tick > std::numeric_limits<int32_t>::max()
                                                 ? nullptr
                                                 : SongFragment::FindFragmentAt(static_cast<int32_t>(tick),
                                                                                song->rootFragment, -1);
                    const BasicChord* inForce = fragment != nullptr ? fragment->GetChord() : nullptr;
                    const Scale* scale = fragment != nullptr ? fragment->GetScale(0) : nullptr;
                    // A note past the structure has no chord to be described against: the conversion ends
                    // there, keeping what it did, and records nothing.
                    if (inForce == nullptr || scale == nullptr)
                    {
                        complete = false;
                        break;
                    }
                    song->currentFragment = fragment;
                    BasicChord chord;
                    // A locked phrase sounds the chord led from the one before: its notes are heard and
                    // described anew against that voicing.
                    Scale led;
                    // LedChordFor fills both chord and led when it applies. Otherwise the
                    // fragment's chord is copied first, so that CalculateNotes works on the copy
                    // and leaves the fragment's own chord alone.
                    if (track->LedChordFor(*fragment, *phrase, chord, led))
                        scale = &led;
                    else
                    {
                        chord = *inForce;
                        chord.CalculateNotes(scale);
                    }
                    // The pitch has to be read before EncodePitch, which overwrites the very
                    // fields it is calculated from.
                    const int pitch = note.CalculatePitch(&chord, scale, true, false, phrase->transpose_mode,
                                                          phrase->transpose_amount, false);
                    PhraseNoteEvent::EncodePitch(mapping, pitch, scale, &chord, &note.flags, &note.note_index,
                                                 &note.steps, &note.semi, &note.oct);
                    // EncodePitch writes the flags too, so the selection bit is set again to keep
                    // the note selected for a following edit.
                    note.flags |= PhraseNoteEvent::kSelected;
                    changed = true;
                }
                // The commit comes before the test of complete, so a phrase stopped halfway still
                // keeps the notes converted up to that point.
                if (changed) phrase->CommitEditList(true);
                if (!complete) break;
            }
            track->MarkAllDirty(true);
        }
        track->RenderPhrases(true);
        if (!complete)
        {
            UpdateLayout(true);
            return;
        }
        RefreshNoteEditTarget();
    }
    RecordUndo("Notes changed");
}

void SongView::SetNoteInspectorTarget(PhraseEditorElement2* lane, PhraseInstance* instance, int noteIndex)
{
    // Outside editing mode the stored target, lane and note count all stay as they were.
    if (editing_mode.load() == 0) return;
    note_edit_target = instance;
    focused_note_index = noteIndex;
    focused_piano_roll = lane;
    TArray<SelectedNoteRef> notes;
    if (lane != nullptr) lane->CollectSelectedNotes(&notes);
    note_inspector_track = instance != nullptr ? instance->track : nullptr;
    note_inspector_note_count = notes.CountItems();
    // Called last because the hook reads focused_piano_roll, which must already name the new lane.
    if (note_inspector_hook) note_inspector_hook(instance);
}

void SongView::DeleteSelectedNotes()
{
    {
        // A lane removes a phrase its last note leaves: the renderer must not walk the list meanwhile.
        PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
        // Without a song there is no lock to take and the deletion goes ahead; with one, failing
        // to get the lock ends the call before any lane is touched.
        if (song != nullptr && !lock) return;
        for (PhraseEditorElement2* lane : piano_rolls)
            if (lane != nullptr) lane->DeleteSelectedNotes();
    }
    PhraseEditorElement2* last = piano_rolls.CountItems() > 0 ? piano_rolls.LastItem() : nullptr;
    // The deletion may have removed the phrase that was the target, so a null phrase is passed.
    // The index of -1 fails the focused_note_index >= 0 test in SetNoteMapping.
    SetNoteInspectorTarget(last, nullptr, -1);
    if (Window() != nullptr) Invalidate();
    CommitNoteEdits();
    UpdateLayout(true);
    RecordUndo("Notes deleted");
}

void SongView::CopySelectedNotesToClipboard()
{
    std::vector<PhraseNoteEvent> copies;
    for (PhraseEditorElement2* lane : piano_rolls)
        if (lane != nullptr) lane->CopySelectedNotes(copies);
    auto pasted = std::make_unique<PhraseInstance>();
    pasted->definition.name = "Pasted";
    PhraseNoteList& notes = pasted->definition.notes;
    notes.Clear(0);
    // Sorted insertion merges the notes of all lanes by time, so event 0 is the earliest one,
    // which the shift below depends on.
    for (const PhraseNoteEvent& note : copies)
        notes.InsertEventSorted(note, false);
    if (notes.CountEvents() > 0)
    {
        // Notes at 480 (length 240) and 960 (length 480) give first = 480 and a latest end of
        // 1440, so the copy is 960 long and its notes move to 0 and 480. Each end is examined
        // because an early long note can outlast the last one.
        const int32_t first = notes.EventAt(0).start;
        int64_t latestEnd = std::numeric_limits<int64_t>::min();
        for (const PhraseNoteEvent& note : notes.events)
            latestEnd = std::max(latestEnd, int64_t{note.start} + note.length);
        notes.length = static_cast<int32_t>(
            std::clamp<int64_t>(latestEnd - first, 0, std::numeric_limits<int32_t>::max()));
        notes.MoveEvents(-first);
    }
    // The definition, the instance and its edit list must agree on one length.
    pasted->definition.length = notes.length;
    pasted->length = pasted->definition.length;
    pasted->edit_notes = notes;
    pasted->edit_notes.length = pasted->definition.length;
    pasted->start = 0;
    // The clipboard is replaced even when nothing was selected, then by a phrase without events.
    note_clipboard = std::move(pasted);
    // The phrase inspector's clipboard holds the copy as its only entry; it copies the phrase during the
    // call.
    Context* bus = editor != nullptr ? editor->GetBusContext() : nullptr;
    // With no editor, bus or "Phrase" child the message is skipped, but the view's own clipboard
    // is already set. The message carries a plain pointer, and note_clipboard keeps ownership.
    if (Context* phrases = bus != nullptr ? bus->FindChild("Phrase") : nullptr)
    {
        PMessage copied(kNotesCopiedCode);
        copied.AddPointer("phrase", note_clipboard.get());
        phrases->SendMessage(&copied, false, 0);
    }
}

void SongView::ClearActiveInstanceExcept(PhraseEditorElement2* keep)
{
    // Only the current phrase of the lanes is reset; their note selection stays. A null keep
    // resets every lane.
    for (PhraseEditorElement2* lane : piano_rolls)
        if (lane != nullptr && lane != keep) lane->currentInstance = nullptr;
    if (Window() != nullptr) Invalidate();
}

bool SongView::DeselectAllNotes()
{
    bool changed = false;
    for (PhraseEditorElement2* lane : piano_rolls)
    {
        if (lane == nullptr) continue;
        // The |= operator does not short-circuit, so every lane is deselected even after one has
        // reported a change.
        changed |= lane->DeselectAll();
        lane->currentInstance = nullptr;
    }
    if (Window() != nullptr) Invalidate();
    return changed;
}

bool SongView::DeselectNotesOfOtherTracks(Track* track)
{
    bool changed = false;
    for (PhraseEditorElement2* lane : piano_rolls)
    {
        if (lane == nullptr) continue;
        changed |= lane->tracks.CountItems() > 1 ? lane->DeselectAllExceptTrack(track) : lane->DeselectAll();
        lane->currentInstance = nullptr;
    }
    if (Window() != nullptr) Invalidate();
    return changed;
}

void SongView::OpenNoteSelectionMenu(UIButton* button)
{
    UIElementWindow* window = Window();
    if (button == nullptr || window == nullptr) return;
    UIPopUp menu;
    for (const selection_rule& rule : NoteSelectionRules())
    {
        // Copied into a local so that each menu item's callback carries its own code.
        const uint32_t code = rule.code;
        menu.AddItem(new UIMenuItem(
            rule.label, [this, code](UIMenuItem*) { ApplyNoteSelectionRule(code); }, false));
    }
    const PRect frame = button->GetFrame();
    menu.Go(PPoint{frame.left, frame.bottom}, window, button);
    // The button only opens the menu: it never stays pressed.
    button->SetState(0);
    button->Invalidate();
}

// Applies the rule to one lane and returns whether a lane was found for it, not whether any note
// matched. The focused lane comes first, then the lane of the first selected track, and failing
// both the user gets a message.
bool SongView::ApplyNoteSelectionRule(uint32_t code)
{
    if (code == 0) return false;
    if (PhraseEditorElement2* focused = FocusedLane())
    {
        // Deselecting first makes the rule's result replace the old selection, across all lanes,
        // instead of adding to it.
        DeselectAllNotes();
        focused->SelectNotesByRule(code);
        UpdateLayout(true);
        return true;
    }
    Track* selected = nullptr;
    if (song != nullptr)
        for (Track* track : song->tracks)
            if (track->selected != 0)
            {
                selected = track;
                break;
            }
    // With no lane focused and the track of id 7 selected, this picks the first lane that is not a
    // folder view and whose first track has id 7.
    if (selected != nullptr)
        for (PhraseEditorElement2* lane : piano_rolls)
            if (lane != nullptr && !IsFolderNoteView(lane) && lane->tracks.CountItems() > 0 &&
                lane->tracks.ItemAt(0) != nullptr && lane->tracks.ItemAt(0)->id == selected->id)
            {
                DeselectAllNotes();
                lane->SelectNotesByRule(code);
                UpdateLayout(true);
                return true;
            }
    last_feedback = "Select a track or note first";
    // The cast yields null for a missing window or one of another type; last_feedback holds the
    // text either way.
    if (auto* base = dynamic_cast<UIWindowBase*>(Window()))
        base->ShowFeedbackMessage(kSelectionErrorColour, 0, 0, "Select a track or note first", 0, 0, nullptr,
                                  0, 0, true);
    UpdateLayout(true);
    return false;
}
