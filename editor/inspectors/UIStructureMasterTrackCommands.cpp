/*
 * Carries out editing commands on the song's chord slots, each picked by a four-character code.
 * Handle sorts the codes: some edits take their own locks, while the rest run between one lock and
 * one unlock of the song. An edit usually changes slots in the tree, calls InvalidateAll and
 * UpdateStructure so positions are worked out again, invalidates the tracks, then broadcasts and
 * records an undo step. Two selections are in play: the selected flags in the song tree, and the
 * inspector's own list, which the caller passes in. Editor, window and views are reached only
 * through the hooks, which ForEditor binds to a real editor.
 */
#include "editor/inspectors/UIStructureMasterTrackCommands.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UIStructureInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int32_t kQuarter = 256;

// Returns a separate list of the flagged slots, so callers can remove slots from the tree while
// looping over it. Without a root fragment it is empty.
SongFragment::List SelectedSlots(Song& song)
{
    SongFragment::List selected;
    if (song.GetRootFragment() != nullptr) song.GetRootFragment()->CollectSelected(selected, 3, 3, nullptr);
    return selected;
}

// Negative ticks give null, so callers may step back past the song's start, as MoveSelection does
// with start - 1 when the slot starts at 0.
SongFragment* DeepestAt(Song& song, int32_t tick)
{
    if (tick < 0 || song.GetRootFragment() == nullptr) return nullptr;
    return SongFragment::FindFragmentAt(tick, song.GetRootFragment(), -1);
}

// The end is exclusive: a fragment at 512 with length 256 ends at 768, the tick where its next
// neighbour starts. ExtendSelection relies on this to find the following slot.
int32_t EndOf(const SongFragment* fragment)
{
    return fragment->start + fragment->length;
}

void DropFromSelection(TList<SongFragment*>& selection, SongFragment* fragment)
{
    // Repeats until nothing is removed, so a slot listed twice does not leave one entry behind.
    while (selection.RemoveItem(fragment))
    {
    }
}
} // namespace

// The view's pointer is looked up in the current tree before use; a fragment that is no longer
// part of it falls back to the root. The result is null only when the song has no root, which
// callers test for.
SongFragment* MasterTrackCommands::Display(Song& song)
{
    SongFragment* shown = fHooks.displayFragment ? fHooks.displayFragment() : nullptr;
    SongFragment* root = song.GetRootFragment();
    if (shown == nullptr || root == nullptr || root->FindInTree(shown) == nullptr) return root;
    return shown;
}

void MasterTrackCommands::Broadcast(const char* name, SongFragment* object, bool fromEditor)
{
    if (fHooks.broadcast) fHooks.broadcast(name, object, fromEditor);
}

void MasterTrackCommands::Record(const char* label)
{
    if (fHooks.recordUndo) fHooks.recordUndo(label);
}

// Returns false only for codes it does not know. A known command returns true even when it could
// change nothing, for example because the song lock was refused.
bool MasterTrackCommands::Handle(uint32_t code, TList<SongFragment*>& selection)
{
    switch (code)
    {
    case FourCC("nexC"):
    case FourCC("prvC"):
    case FourCC("extR"):
    case FourCC("extL"):
    case FourCC("MIn1"):
    case FourCC("MInM"):
    case FourCC("MDl!"):
    case FourCC("Xmas"):
    case FourCC("Cmas"):
    case FourCC("Vmas"):
    case FourCC("Vma2"):
    case FourCC("2xma"):
    case FourCC("TimR"):
        break;
    // Glue, Swap and CopyBetween lock the song themselves, so they must return before the shared
    // lock below is taken.
    case FourCC("ChGl"):
        Glue(selection);
        return true;
    case FourCC("SwCh"):
        Swap(selection);
        return true;
    case FourCC("CpMA"):
    case FourCC("CpMB"):
    case FourCC("CpMO"):
    case FourCC("CpMS"):
        CopyBetween(code);
        return true;
    case FourCC("Stru"):
        if (fHooks.openStructureSetup) fHooks.openStructureSetup();
        return true;
    default:
        return false;
    }

    Song* song = fHooks.lockSong ? fHooks.lockSong() : nullptr;
    if (song == nullptr) return true; // the editor is going: nothing changes
    // Brings the structure up to date first, since the commands below compare and add starts and
    // lengths.
    song->UpdateStructure();
    // What leaves the song leaves the inspector's selection too: it must never point at a freed chord slot.
    auto dropSelected = [&selection, song]
    {
        // Finds the slots by their flags in the tree, so it has to run before Delete or Cut takes
        // them out.
        for (SongFragment* slot : SelectedSlots(*song))
            DropFromSelection(selection, slot);
    };
    switch (code)
    {
    case FourCC("nexC"):
        MoveSelection(*song, true);
        break;
    case FourCC("prvC"):
        MoveSelection(*song, false);
        break;
    case FourCC("extR"):
        ExtendSelection(*song, true);
        break;
    case FourCC("extL"):
        ExtendSelection(*song, false);
        break;
    case FourCC("MIn1"):
        InsertTime(*song, false);
        break;
    case FourCC("MInM"):
        InsertTime(*song, true);
        break;
    case FourCC("MDl!"):
        dropSelected();
        Delete(*song);
        break;
    case FourCC("Xmas"):
        dropSelected();
        Cut(*song);
        break;
    case FourCC("Cmas"):
        song->CopySelectedFragments(nullptr, nullptr);
        break;
    case FourCC("Vmas"):
        Paste(*song, false);
        break;
    case FourCC("Vma2"):
        Paste(*song, true);
        break;
    case FourCC("2xma"):
        Duplicate(*song);
        break;
    case FourCC("TimR"):
        TimelineRegion(*song, selection);
        break;
    default:
        break;
    }
    // Everything called from the switch above, including its broadcasts and undo records, has run
    // with the song still locked.
    if (fHooks.unlockSong) fHooks.unlockSong(song);
    return true;
}

// With nothing selected, either direction picks the slot at the start of the shown fragment.
// Otherwise it steps from the first selected slot: forward to the next fragment, back to whatever
// covers the tick before its start.
void MasterTrackCommands::MoveSelection(Song& song, bool forward)
{
    SongFragment* shown = Display(song);
    if (shown == nullptr) return;
    const SongFragment::List selected = SelectedSlots(song);
    SongFragment* target = nullptr;
    if (selected.IsEmpty())
        target = DeepestAt(song, shown->start);
    else if (forward)
        target = song.GetNextFragment(selected.ItemAt(0), 1);
    else
        target = DeepestAt(song, selected.ItemAt(0)->start - 1);
    // Keeps the move inside the shown fragment: going forward the target must start before its
    // end, going back not before its start. Outside that range the old selection stays.
    const bool inside = target != nullptr && (forward || selected.IsEmpty() ? target->start < EndOf(shown)
                                                                            : target->start >= shown->start);
    if (inside && target != nullptr)
    {
        song.GetRootFragment()->ClearSelection(nullptr);
        target->selected = true;
        if (fHooks.chordOptionsFollow) fHooks.chordOptionsFollow(target);
        if (fHooks.redrawSongView) fHooks.redrawSongView();
    }
    Broadcast("FragmentSelectionChanged", nullptr);
}

// The right end of the selection is the one that moves: right adds the slot starting where the
// last one ends, left deselects the last one. With nothing selected, both directions select the
// first slot of the shown fragment.
void MasterTrackCommands::ExtendSelection(Song& song, bool right)
{
    SongFragment* shown = Display(song);
    if (shown == nullptr) return;
    const SongFragment::List selected = SelectedSlots(song);
    if (selected.IsEmpty())
    {
        if (SongFragment* first = DeepestAt(song, shown->start)) first->selected = true;
    }
    else if (right)
    {
        SongFragment* next = DeepestAt(song, EndOf(selected.LastItem()));
        if (next != nullptr && next->start < EndOf(shown)) next->selected = true;
    }
    else if (selected.LastItem()->start >= shown->start)
        selected.LastItem()->selected = false;
    if (fHooks.redrawSongView) fHooks.redrawSongView();
    Broadcast("SongStructureChanged", nullptr);
}

// Lengthens one slot by a quarter or by a bar of that slot's own time signature, then moves the
// playback position along by the same amount.
void MasterTrackCommands::InsertTime(Song& song, bool bar)
{
    SongFragment* root = song.GetRootFragment();
    if (root == nullptr) return;
    // The position is held between 0 and the song's length. If no slot is found there, as may
    // happen at the very end, the slot a quarter earlier is tried, then the song's last quarter.
    const int32_t position =
        std::clamp(fHooks.playbackPosition ? fHooks.playbackPosition() : 0, 0, std::max(root->length, 0));
    SongFragment* found = DeepestAt(song, position);
    if (found == nullptr) found = DeepestAt(song, position - kQuarter);
    if (found == nullptr) found = DeepestAt(song, root->length - kQuarter);
    if (found == nullptr) return;
    // At a slot's very start the time goes to the slot before it.
    if (position == found->start && found->parent != nullptr && found->parent->IndexOfChild(found) > 0)
        found = found->parent->ChildAt(found->parent->IndexOfChild(found) - 1);
    const int32_t amount = bar ? found->GetTimeSignature().TicksPerBar() : kQuarter;
    // Has to come before the length changes, so phrases are assigned against the old layout;
    // ApplyStructureToTracks follows once UpdateStructure has taken in the new one.
    song.AssignPhrasesToFragments();
    found->length += amount;
    song.InvalidateAll();
    song.UpdateStructure();
    song.ApplyStructureToTracks();
    song.InvalidateTracks(0, Song::kWholeSongEnd, true);
    if (fHooks.setPlaybackPosition) fHooks.setPlaybackPosition(position + amount);
    Broadcast("SongStructureChanged", nullptr);
    Record("1/4 added to master track");
}

// Gives each removed slot's time to the slot before it, so the line keeps its total length and
// later chords stay in place.
void MasterTrackCommands::Delete(Song& song)
{
    for (SongFragment* slot : SelectedSlots(song))
    {
        SongFragment* line = slot->parent;
        // The index is looked up afresh on each pass because earlier removals shift it. With
        // lengths 512, 256 and 256 and the last two selected, the first slot grows to 768 and then
        // to 1024.
        const int index = line != nullptr ? line->IndexOfChild(slot) : -1;
        if (index <= 0)
        {
            // The first chord of a line has nothing before it to take its time.
            slot->selected = false;
            continue;
        }
        // The length must be read before RemoveChild; the slot is not touched afterwards.
        line->ChildAt(index - 1)->length += slot->length;
        line->RemoveChild(slot);
    }
    song.InvalidateAll();
    song.UpdateStructure();
    song.InvalidateTracks(0, Song::kWholeSongEnd, true);
    Broadcast("SongStructureChanged", nullptr);
    Record("Master track chord(s) deleted");
}

// Copies to the structure clipboard before the slots go. Unlike Delete, this loop hands no length
// to a neighbour.
void MasterTrackCommands::Cut(Song& song)
{
    song.CopySelectedFragments(nullptr, nullptr);
    for (SongFragment* slot : SelectedSlots(song))
        slot->Delete(false);
    song.InvalidateAll();
    song.UpdateStructure();
    song.InvalidateTracks(0, Song::kWholeSongEnd, true);
    Broadcast("SongStructureChanged", nullptr);
    Record("Master track chord(s) cut");
}

// Overwriting leaves the playback position alone. Inserting moves it past the pasted time, so a
// second paste follows the first; a result of 0 or less leaves it where it was.
void MasterTrackCommands::Paste(Song& song, bool overwrite)
{
    const int32_t position = fHooks.playbackPosition ? fHooks.playbackPosition() : 0;
    if (overwrite)
        song.PasteStructureAt(position, nullptr);
    else if (const int32_t pasted = song.InsertStructureAt(position); pasted > 0)
    {
        if (fHooks.setPlaybackPosition) fHooks.setPlaybackPosition(std::max(position, 0) + pasted);
    }
    song.InvalidateAll();
    CommonTail(song, "Master track chord(s) pasted");
}

void MasterTrackCommands::Duplicate(Song& song)
{
    int32_t start = 0;
    int32_t end = 0;
    // Also yields the copied range; inserting at its end puts the copy directly after the
    // original. An empty clipboard inserts nothing.
    song.CopySelectedFragments(&start, &end);
    if (!song.structureClipboard.IsEmpty()) song.InsertStructureAt(end);
    song.InvalidateAll();
    CommonTail(song, "Master track chord(s) duplicated");
}

// Closing steps shared by Paste and Duplicate. Callers invalidate the song first, so that
// UpdateStructure works from the changed tree.
void MasterTrackCommands::CommonTail(Song& song, const char* label)
{
    song.UpdateStructure();
    song.InvalidateTracks(0, Song::kWholeSongEnd, true);
    Broadcast("SongStructureChanged", nullptr);
    Record(label);
}

// Merges the slots in the inspector's list into the first one, which keeps its chord and takes
// over the time of the others. The window is locked before the song and released after it on every
// path; a missing window hook counts as granted, a missing song hook as refused.
void MasterTrackCommands::Glue(TList<SongFragment*>& selection)
{
    if (selection.CountItems() < 2) return;
    if (fHooks.lockWindow && !fHooks.lockWindow()) return;
    Song* song = fHooks.lockSong ? fHooks.lockSong() : nullptr;
    if (song == nullptr)
    {
        if (fHooks.unlockWindow) fHooks.unlockWindow();
        return;
    }
    SongFragment* first = selection.ItemAt(0);
    SongFragment* last = selection.LastItem();
    // Only neighbouring chord slots of one line glue: anything else would swallow slots between them or
    // other lines' time.
    bool neighbours = first->level == 3 && first->parent != nullptr;
    // Slot i must sit exactly i places after the first, so the list must also be in song order.
    // Indexes 2, 3, 4 pass; 3, 2 fails because 4 is expected second.
    for (int i = 1; neighbours && i < selection.CountItems(); ++i)
    {
        SongFragment* slot = selection.ItemAt(i);
        neighbours = slot->parent == first->parent &&
                     first->parent->IndexOfChild(slot) == first->parent->IndexOfChild(first) + i;
    }
    if (!neighbours)
    {
        if (fHooks.unlockSong) fHooks.unlockSong(song);
        if (fHooks.unlockWindow) fHooks.unlockWindow();
        if (fHooks.showError) fHooks.showError("Please select neighbouring chords of one line to glue them");
        return;
    }
    // Slots at 0 to 512 and 512 to 768 become one of length 768. This needs the last slot, so it
    // precedes the removal.
    first->length = EndOf(last) - first->start;
    // Runs backwards so the remaining indexes stay valid, and takes each slot off the list before
    // it leaves the tree, so the list never holds a removed slot.
    for (int i = selection.CountItems() - 1; i >= 1; --i)
    {
        SongFragment* slot = selection.ItemAt(i);
        selection.RemoveAt(i);
        slot->parent->RemoveChild(slot);
    }
    song->InvalidateAll();
    song->UpdateStructure();
    // The line's total time is unchanged, so only the glued range needs invalidating.
    song->InvalidateTracks(first->start, EndOf(first), true);
    if (fHooks.unlockSong) fHooks.unlockSong(song);
    if (fHooks.rebuildSongView) fHooks.rebuildSongView();
    if (fHooks.unlockWindow) fHooks.unlockWindow();
    Record("Chords glued");
}

// Exchanges only the chords. Starts and lengths stay with their slots, so the structure needs no
// update.
void MasterTrackCommands::Swap(TList<SongFragment*>& selection)
{
    if (selection.CountItems() != 2)
    {
        if (fHooks.showError) fHooks.showError("Please select exactly 2 chords to swap them");
        return;
    }
    Song* song = fHooks.lockSong ? fHooks.lockSong() : nullptr;
    if (song == nullptr) return;
    SongFragment* first = selection.ItemAt(0);
    SongFragment* second = selection.ItemAt(1);
    std::swap(first->chord, second->chord);
    song->InvalidateTracks(0, Song::kWholeSongEnd, true);
    if (fHooks.unlockSong) fHooks.unlockSong(song);
    Broadcast("FragmentDataChanged", first);
    Record("Chords swapped");
}

// Track index 0 is A and 1 is B. Only a copy onto the active track changes what is shown, and only
// then are the song view rebuilt and the structure change broadcast.
void MasterTrackCommands::CopyBetween(uint32_t code)
{
    if (fHooks.lockWindow && !fHooks.lockWindow()) return;
    Song* song = fHooks.lockSong ? fHooks.lockSong() : nullptr;
    if (song == nullptr)
    {
        if (fHooks.unlockWindow) fHooks.unlockWindow();
        return;
    }
    const int active = song->activeMasterTrack != 0 ? 1 : 0;
    const char* label = nullptr;
    bool shownChanged = false;
    switch (code)
    {
    case FourCC("CpMA"):
        song->CopyMasterTrack(0);
        shownChanged = active == 1;
        label = "Master track A copied to B";
        break;
    case FourCC("CpMB"):
        song->CopyMasterTrack(1);
        shownChanged = active == 0;
        label = "Master track B copied to A";
        break;
    case FourCC("CpMO"):
        // The source is the active track, so the shown one stays as it was and shownChanged
        // remains false.
        song->CopyMasterTrack(active);
        label = "Master track copied to other master track";
        break;
    default:
    {
        int32_t start = 0;
        song->CopySelectedFragments(&start, nullptr);
        SongFragment* root = song->GetRootFragment();
        if (root != nullptr && !song->structureClipboard.IsEmpty())
        {
            // Swaps the other track in, pastes at the tick the selection came from, and swaps
            // back. The two swaps must stay paired, or the other track would remain the shown one.
            // InvalidateAll follows each, as the tree's contents have just changed.
            root->SwapWithSecondary(nullptr);
            song->InvalidateAll();
            song->PasteStructureAt(start, nullptr);
            root->SwapWithSecondary(nullptr);
            song->InvalidateAll();
            song->UpdateStructure();
        }
        label = "Master track selection copied to other master track";
        break;
    }
    }
    if (shownChanged)
    {
        song->InvalidateAll();
        song->UpdateStructure();
        song->InvalidateTracks(0, Song::kWholeSongEnd, true);
    }
    if (fHooks.unlockSong) fHooks.unlockSong(song);
    if (shownChanged && fHooks.rebuildSongView) fHooks.rebuildSongView();
    if (fHooks.unlockWindow) fHooks.unlockWindow();
    Record(label);
    if (shownChanged) Broadcast("SongStructureChanged", nullptr, true);
}

// Spans from the first selected slot's start to the last one's end, including unselected slots
// between: slots at 256 to 512 and 1024 to 1280 give 256 to 1280. With no flags set it uses the
// first entry of the inspector's list; with neither, nothing is set or broadcast.
void MasterTrackCommands::TimelineRegion(Song& song, TList<SongFragment*>& selection)
{
    const SongFragment::List selected = SelectedSlots(song);
    int32_t start = 0;
    int32_t end = 0;
    if (!selected.IsEmpty())
    {
        start = selected.ItemAt(0)->start;
        end = EndOf(selected.LastItem());
    }
    else if (!selection.IsEmpty())
    {
        start = selection.ItemAt(0)->start;
        end = EndOf(selection.ItemAt(0));
    }
    else
        return;
    if (fHooks.setTimelineRegion) fHooks.setTimelineRegion(start, end);
    Broadcast("TimelineRangeChanged", nullptr);
}

// The hooks capture a plain pointer to the editor, so they must not be called after it is gone.
// chordOptionsFollow is left empty here; callers test each hook before using it.
MasterTrackCommands::hooks MasterTrackCommands::ForEditor(TESKEditor& editor)
{
    hooks made;
    TESKEditor* owner = &editor;
    // Looked up anew at each call rather than kept, so the hooks cope with a song editor that is
    // absent or has been replaced.
    auto songEditor = [owner]() -> SongEditorContext*
    {
        Context* bus = owner->GetBusContext();
        return bus != nullptr ? dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")) : nullptr;
    };
    made.lockSong = [owner] { return owner->LockSong(); };
    made.unlockSong = [](Song* song) { TESKEditor::UnlockSong(song); };
    // Without a window there is nothing to lock and the edit may go on; unlockWindow skips the
    // same case.
    made.lockWindow = [owner] { return owner->GetWindow() == nullptr || owner->GetWindow()->LockWindow(); };
    made.unlockWindow = [owner]
    {
        if (owner->GetWindow() != nullptr) owner->GetWindow()->UnlockWindow();
    };
    made.playbackPosition = [songEditor]
    {
        SongEditorContext* context = songEditor();
        return context != nullptr && context->GetSongView() != nullptr
                   ? static_cast<int32_t>(context->GetSongView()->timeline_position.load())
                   : 0;
    };
    made.setPlaybackPosition = [songEditor](int32_t tick)
    {
        SongEditorContext* context = songEditor();
        if (context != nullptr && context->GetSongView() != nullptr)
            context->GetSongView()->SetTimelinePosition(tick, false, false);
    };
    made.displayFragment = [songEditor]() -> SongFragment*
    {
        SongEditorContext* context = songEditor();
        return context != nullptr ? context->ActiveView() : nullptr;
    };
    made.redrawSongView = [songEditor]
    {
        SongEditorContext* context = songEditor();
        if (context != nullptr && context->GetSongView() != nullptr &&
            context->GetSongView()->Window() != nullptr)
            context->GetSongView()->Invalidate();
    };
    made.rebuildSongView = [songEditor]
    {
        SongEditorContext* context = songEditor();
        if (context != nullptr && context->GetSongView() != nullptr) context->GetSongView()->RebuildLayout();
    };
    // The text goes in as an argument, not as the format, so a percent sign in it stays literal.
    made.recordUndo = [owner](const char* text) { owner->Do("%s", text); };
    made.showError = [owner](const char* text)
    {
        if (owner->GetWindow() != nullptr) UIWindowBase::ShowErrorFeedback(owner->GetWindow(), text);
    };
    made.setTimelineRegion = [owner](int32_t start, int32_t end)
    {
        if (UITimelineInspector* timeline = FindTimelineInspector(*owner))
            timeline->SetRange(start, end, false);
    };
    made.openStructureSetup = [owner]
    {
        Context* bus = owner->GetBusContext();
        if (auto* structure =
                bus != nullptr ? dynamic_cast<UIStructureInspector*>(bus->FindChild("Structure")) : nullptr)
            structure->SetupStructure();
    };
    made.broadcast = [owner](const char* name, SongFragment* object, bool)
    {
        if (Context* bus = owner->GetBusContext()) bus->Broadcast(name, nullptr, object, 0, nullptr, false);
    };
    return made;
}
