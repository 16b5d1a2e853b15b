// The note selection across every phrase the element shows: reporting it, the phrase that holds it,
// deleting the selected notes and moving them into a phrase of their own.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"

using namespace editing_flags;

namespace
{
constexpr uint32_t kEditedDefinitionFlag = 0x200;

// A note marked deleted can still sit in the list with its selected bit set, so the deleted test
// comes first; without it, counts and moves would take in notes that are gone for the user.
bool IsSelectedNote(const PhraseNoteEvent& note)
{
    return !note.IsDeleted() && (note.flags & PhraseNoteEvent::kSelected) != 0;
}

// Frozen notes survive a delete even when selected. NewPhraseFromSelection tests IsSelectedNote
// instead, so it moves frozen notes along with the others.
bool IsDeletableSelection(const PhraseNoteEvent& note)
{
    return IsSelectedNote(note) && (note.flags & PhraseNoteEvent::kFrozen) == 0;
}

// Holds the song's lock while notes that playback reads are changed; without a song nothing is shared.
class SongEditLock
{
public:
    // A null song counts as taken, so callers test Taken() alone and carry on without a lock. With
    // a song, a failed Lock() leaves fTaken false and the caller has to leave the notes alone.
    explicit SongEditLock(Song* song) : fSong(song), fTaken(song == nullptr || song->trackLock.Lock()) {}
    ~SongEditLock()
    {
        // Unlocks just what the constructor locked; a failed or songless lock has nothing to give
        // back.
        if (fSong != nullptr && fTaken) fSong->trackLock.Unlock();
    }
    // A copy would unlock the same song a second time when it is destroyed.
    SongEditLock(const SongEditLock&) = delete;
    SongEditLock& operator=(const SongEditLock&) = delete;
    bool Taken() const { return fTaken; }

private:
    Song* fSong;
    bool fTaken;
};
} // namespace

// Counts selected notes up to two, which is enough to tell none, one and several apart. None
// reports a null phrase and -1; one reports its phrase and index; several report the phrase of the
// second note found with index 0. With notes 4 and 7 of one phrase selected, index is first 4,
// then 0.
void PhraseEditorElement2::NotifySelectionChanged()
{
    PhraseInstance* single = nullptr;
    int index = -1;
    int count = 0;
    for (PhraseInstance* instance : ShownInstances())
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        for (int i = 0; i < list->CountEvents() && count < 2; ++i)
        {
            if (!IsSelectedNote(list->EventAt(i))) continue;
            ++count;
            single = instance;
            index = count == 1 ? i : 0;
        }
        if (count >= 2) break;
    }
    if (!callbacks.noteSelectionChanged) return;
    if (count == 0)
        callbacks.noteSelectionChanged(nullptr, -1);
    else
        callbacks.noteSelectionChanged(single, index);
}

// Makes currentInstance the one phrase that holds the whole selection, or null when nothing is
// selected or the selection spreads over several phrases. The result says whether that changed;
// telling listeners is left to the caller.
bool PhraseEditorElement2::UpdateCurrentInstance()
{
    PhraseInstance* holder = nullptr;
    for (PhraseInstance* instance : ShownInstances())
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        bool any = false;
        for (const PhraseNoteEvent& note : list->events)
            any |= IsSelectedNote(note);
        if (!any) continue;
        if (holder != nullptr)
        {
            // A second phrase with selected notes settles the answer, so the search ends with no
            // holder.
            holder = nullptr;
            break;
        }
        holder = instance;
    }
    const bool changed = holder != currentInstance;
    currentInstance = holder;
    return changed;
}

// Takes no lock itself: DeleteSelectedNotes holds the song's lock around the call when the phrase
// belongs to a shown track.
void PhraseEditorElement2::RemoveDeletableSelection(PhraseInstance* instance, PhraseNoteList& list,
                                                    bool recordStarts)
{
    // The index moves on only past notes that stay. After a removal the next note slides into slot
    // i, and advancing would skip it.
    for (int i = 0; i < list.CountEvents();)
    {
        if (!IsDeletableSelection(list.EventAt(i)))
        {
            ++i;
            continue;
        }
        // Must run before RemoveAt, which puts another note at i. The value is a song position: a
        // note at 240 in a phrase starting at 960 is recorded as 1200.
        if (recordStarts) dragOriginStarts.Add(instance->start + list.EventAt(i).start);
        list.events.RemoveAt(i);
    }
    // Both layer sets are marked, because ComputeOverlapLayers clears the mark of its own set
    // alone.
    layoutDirty[0] = layoutDirty[1] = 1;
}

// Works in two ways. Without tracks it edits the listed instances, records the removed starts in
// dragOriginStarts and keeps phrases that become empty. With tracks it edits each track's phrases
// under the song's lock and drops the empty ones, unless EF_KEEP_EMPTY_PHRASES is set.
void PhraseEditorElement2::DeleteSelectedNotes()
{
    if ((flags & EF_AUDIO_TRACK) != 0) return;
    if (tracks.CountItems() == 0)
    {
        dragOriginStarts.MakeEmpty();
        dragCurrentStarts.MakeEmpty();
        for (int n = 0; n < instances.CountItems(); ++n)
        {
            PhraseInstance* instance = instances.ItemAt(n);
            PhraseNoteList* list = GetNoteList(instance);
            if (list == nullptr) continue;
            RemoveDeletableSelection(instance, *list, true);
            if (Window() != nullptr) Invalidate();
        }
        return;
    }
    for (int t = 0; t < tracks.CountItems(); ++t)
    {
        Track* track = tracks.ItemAt(t);
        if (track == nullptr) continue;
        // Playback reads these notes: the edit waits for the song rather than racing the renderer.
        SongEditLock lock(track->GetSong());
        // A track whose song can't be locked is passed over, with its selected notes left in
        // place.
        if (!lock.Taken()) continue;
        for (int i = 0; i < track->phrases.CountItems();)
        {
            PhraseInstance* instance = track->phrases.ItemAt(i);
            PhraseNoteList* list = GetNoteList(instance);
            if (list == nullptr)
            {
                ++i;
                continue;
            }
            RemoveDeletableSelection(instance, *list, false);
            if (list->CountEvents() == 0 && (flags & EF_KEEP_EMPTY_PHRASES) == 0)
            {
                // The element's own references go first, so that none of them still points at the
                // phrase once the track has removed it.
                if (currentInstance == instance) currentInstance = nullptr;
                if (hoveredInstance == instance) hoveredInstance = nullptr;
                instances.RemoveItem(instance);
                track->RemovePhrase(instance, true, false);
                // If the phrase is still at i after the call, control falls through to the
                // increment; repeating the same index would otherwise never end.
                if (track->phrases.ItemAt(i) != instance) continue; // the next phrase took its place
            }
            ++i;
        }
    }
}

// Pass null to count without collecting. The pointers lead straight into the phrases' event lists,
// so use them before notes are added to or removed from those lists.
int PhraseEditorElement2::CollectSelectedNotePointers(TList<PhraseNoteEvent*>* out)
{
    int count = 0;
    const bool withTracks = tracks.CountItems() != 0;
    for (PhraseInstance* instance : ShownInstances())
    {
        if (withTracks && instance->IsGhost()) continue;
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        for (PhraseNoteEvent& note : list->events)
        {
            if (!IsSelectedNote(note)) continue;
            ++count;
            if (out != nullptr) out->AddItem(&note);
        }
    }
    return count;
}

// Builds the phrase in a unique_ptr and moves the selected notes of the shown phrases into it. If
// nothing was moved, the result is null and the unfinished phrase is freed on return.
PhraseInstance* PhraseEditorElement2::NewPhraseFromSelection()
{
    auto phrase = std::make_unique<PhraseInstance>();
    PhraseNoteList* target = GetNoteList(phrase.get());
    if (target == nullptr) target = &phrase->edit_notes;
    UIElementWindow* window = GetWindow();
    const bool windowLocked = window != nullptr && window->LockWindow();
    Track* sourceTrack = nullptr;
    bool first = true;
    bool moved = false;
    for (PhraseInstance* instance : ShownInstances())
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        // Locked per source phrase and released at the end of each pass, so the song is free again
        // before AddPhrase takes its lock below.
        SongEditLock lock(tracks.CountItems() != 0 && instance->track != nullptr ? instance->track->GetSong()
                                                                                 : nullptr);
        if (!lock.Taken()) continue;
        for (int i = 0; i < list->CountEvents();)
        {
            if (!IsSelectedNote(list->EventAt(i)))
            {
                ++i;
                continue;
            }
            // Copied before the removal and shifted from phrase time to song time, since the
            // sources start at different places: 240 in a phrase at 1920 becomes 2160.
            PhraseNoteEvent note(list->EventAt(i));
            note.start += instance->start;
            target->AddEventCopy(note);
            list->events.RemoveAt(i);
            moved = true;
            // The first moved note decides which track receives the new phrase, even when later
            // notes come from other tracks.
            if (first) sourceTrack = instance->track;
            first = false;
        }
    }
    PhraseInstance* result = nullptr;
    if (moved)
    {
        // Notes arrive phrase by phrase, not in time order, so they are sorted before the length
        // is fitted and the definition takes its copy.
        target->SortEvents();
        phrase->edit_notes = *target;
        phrase->FitLengthToNotes(false);
        phrase->definition.name = "New";
        phrase->definition.notes = phrase->edit_notes;
        if (tracks.CountItems() != 0) phrase->definition.flags |= kEditedDefinitionFlag;
        result = phrase.release();
        instances.AddItem(result);
        layoutDirty[0] = layoutDirty[1] = 1;
        if (sourceTrack != nullptr)
        {
            SongEditLock lock(sourceTrack->GetSong());
            sourceTrack->AddPhrase(result, result->start);
        }
        if (tracks.CountItems() != 0)
        {
            NotifySelectionChanged();
            UpdateCurrentInstance();
        }
    }
    if (Window() != nullptr) Invalidate();
    if (windowLocked) window->UnlockWindow();
    return result;
}

// Row heights below one pixel follow the ladder 0.2, 0.25, 0.5, 1; above that a step is one pixel.
// Two steps from 0.5 give 1, then 2; two steps back from 2 give 1, then 0.5. A negative
// fixedRowHeight means none is set, and the current height is the start.
void PhraseEditorElement2::ZoomRows(int steps)
{
    float a = fixedRowHeight >= 0 ? fixedRowHeight : rowHeight;
    for (int i = 0; i > steps; --i)
        a = a <= 0.25f ? 0.2f : a <= 0.5f ? 0.25f : a <= 1.0f ? 0.5f : a - 1;
    for (int i = 0; i < steps; ++i)
        a = a <= 0.2f ? 0.25f : a <= 0.25f ? 0.5f : a <= 0.5f ? 1.0f : a + 1;
    // The upper bound is raised to minRowHeight when needed, because std::clamp requires its low
    // bound not to exceed its high one.
    a = std::clamp(a, static_cast<float>(minRowHeight),
                   static_cast<float>(std::max(rowHeightBase, minRowHeight)));
    fixedRowHeight = a;
    const double h = fFrame.bottom - fFrame.top;
    const float old = rowHeight > 0 ? rowHeight : a;
    // Keeps the middle of the view in place. At h 400, going from 10 to 20 pixels a row cuts the
    // visible rows from 40 to 20; shift is -200, and ScrollRows(200) raises the lowest row by 10,
    // half of the loss.
    const int shift = static_cast<int>((h / a - h / old) * 0.5 * a);
    rowHeight = a;
    ScrollRows(-shift);
}

// Positive pixels raise the lowest pitch. Whole rows go into fixedLowPitch and the remaining
// pixels into verticalOffset, which is done just for rows of at least one pixel.
void PhraseEditorElement2::ScrollRows(int pixels)
{
    if (!(rowHeight > 0)) return;
    int rows = static_cast<int>(pixels / rowHeight);
    if (rowHeight >= 1)
    {
        const int r = static_cast<int>(rowHeight);
        const int rest = pixels - rows * r;
        if (rest != 0)
        {
            // With rows of 10 pixels and an offset of 3, scrolling by 25 gives rows 2 and rest 5;
            // the offset falls to -2, so one more row is taken and the offset becomes 8.
            verticalOffset -= rest;
            if (rest > 0)
            {
                while (verticalOffset < 0)
                {
                    ++rows;
                    verticalOffset += r;
                }
            }
            else
            {
                rows -= verticalOffset / r;
                verticalOffset %= r;
            }
        }
    }
    int base = fixedLowPitch;
    if (base == 0 || base + rows > 96) verticalOffset = 0;
    // -1 stands for a low pitch that was never fixed; scrolling then starts from the row now at
    // the bottom.
    if (base == -1) base = bottomVisiblePitch;
    const int low = base + rows;
    if (low < 0)
    {
        fixedLowPitch = 0;
        verticalOffset = 0;
    }
    else
    {
        fixedLowPitch = static_cast<int16_t>(std::min(low, 96));
    }
    fixedRowHeight = rowHeight;
    KeepViewInTrack();
}

// The view is stored in the track when exactly one is shown; with several there is no single owner
// for the zoom and scroll values.
void PhraseEditorElement2::KeepViewInTrack()
{
    if (tracks.CountItems() != 1) return;
    Track* track = tracks.ItemAt(0);
    if (track == nullptr) return;
    track->editorZoom = fixedRowHeight;
    track->editorScrollRow = fixedLowPitch;
    track->editorScrollOffset = verticalOffset;
}
