/*
 * Carries out the structure edits: duplicating, removing, resizing, joining and splitting parts
 * and lines, and renaming or colouring them. The level of a fragment decides what applies to it: 0
 * is the root, 1 a part, 2 a line and 3 a piece inside a line. The edits that change the tree do
 * so under the song lock, shift time in the tracks where needed, and move the matching views along
 * so that diagram and tree keep the same shape. Broadcasts and history steps come after the lock
 * is released. Joining lines can empty a part, which it then hands to RemoveFragment.
 */
#include "editor/inspectors/UIStructureInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UIStructureView.h"
#include "framework/LCHColor.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr uint32_t kFeedbackToken = 0xAE0000;

MIDICCCurve* EditsGlobalCurve(Song& song)
{
    return song.globalEnvelope.parameters.empty() ? nullptr : &song.globalEnvelope.parameters[0].curve;
}

// The first free "Part %d" / "Line %d" name below parent.
PString EditsNextChildName(const SongFragment* parent)
{
    return parent->GetNextChildName();
}

float ViewHeight(UIElement* container)
{
    return container != nullptr ? container->GetFrame().Height() : 0;
}

// The time a node covers as its leaves add up (its stored length may be stale after an edit moved its
// children out).
int64_t EditsSubtreeLength(const SongFragment* fragment)
{
    // A part with lines of 1000 and 500 gives 1500 whatever its stored length says. An empty child
    // list gives 0, while a node with no list at all gives its stored length.
    if (!fragment->children) return fragment->length;
    int64_t sum = 0;
    for (int i = 0; i < fragment->CountChildren(); ++i)
        sum += EditsSubtreeLength(fragment->ChildAt(i));
    return sum;
}

// Takes the node off its parent's list without destroying it, so the caller has to take ownership.
void DetachFromParent(SongFragment* fragment)
{
    if (fragment->parent != nullptr && fragment->parent->children)
        fragment->parent->children->RemoveItem(fragment);
    fragment->parent = nullptr;
}
} // namespace

// The copy goes directly after the original in the tree, in time and in the diagram. Without a
// view, or with one that has no parent, the song alone is changed.
void UIStructureInspector::DuplicateFragment(SongFragment* fragment, UIStructureView* view, bool insertTime)
{
    if (fragment == nullptr || fragment->level == 0) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    SongFragment* copy = SongFragment_AddAfter(fragment);
    if (copy == nullptr)
    {
        UnlockSong(song);
        return;
    }
    // Read before the time is changed. For a start of 1000 and a length of 500, the empty variant
    // inserts 500 at 1500, right behind the original; the other lets each track duplicate the
    // range that begins at 1000.
    const int32_t start = fragment->start;
    const int32_t length = fragment->length;
    if (insertTime)
        song->InsertTime(start + length, length);
    else
        for (int i = 0; i < song->tracks.CountItems(); ++i)
        {
            Track* track = song->tracks.ItemAt(i);
            if (track == nullptr) break;
            track->DuplicateRange(start, length);
        }
    if (SongFragment* root = song->GetRootFragment()) root->ClearSelection(nullptr);
    copy->selected = true;
    MarkSong(song);
    song->UpdateStructure();
    UnlockSong(song);
    BroadcastStructure(copy, true);

    if (view != nullptr && view->Parent() != nullptr)
    {
        const float oldHeight = ViewHeight(fDiagramContainer);
        const bool locked = HoldDrawing();
        UIStructureView* made = MakeView(copy, true);
        // A part's copy brings its lines, which need views of their own. What a line holds is not
        // shown, so a copied line needs no more than its own view.
        if (copy->level == 1)
            for (int i = 0; i < copy->CountChildren(); ++i)
                made->AddChild(MakeView(copy->ChildAt(i), true));
        UIElement* parent = view->Parent();
        parent->AddChild(made, parent->IndexOfChild(view) + 1);
        // The composition and the parts show their new lengths.
        UpdateDiagramLengths(nullptr);
        FitDiagram(oldHeight);
        ReleaseDrawing(locked);
    }
    Record("Part/Line duplicated");
}

// With quiet set, the refit, the broadcast and the history step are left to the caller, as
// JoinWithNextLine needs in order to record a single step. The view may be null. Fragment and view
// can both change to their parents on the way, so later code must use the variables and not what
// was passed in.
void UIStructureInspector::RemoveFragment(SongFragment* fragment, UIStructureView* view, bool quiet)
{
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    const bool locked = HoldDrawing();
    SongFragment* root = song->GetRootFragment();
    // The only line of a part takes its part with it.
    if (fragment->level == 2 && fragment->parent != nullptr && fragment->parent->CountChildren() == 1)
    {
        fragment = fragment->parent;
        // The view has to move up together with the fragment, or the line's view would be removed
        // while the part's stayed behind.
        if (view != nullptr) view = dynamic_cast<UIStructureView*>(view->Parent());
    }
    if (fragment->level == 0)
    {
        ReleaseDrawing(locked);
        UnlockSong(song);
        return;
    }
    // False for a part that a drag emptied and already took out of the tree. Such a part is exempt
    // from the rule about the last part, and no time is cut for it.
    const bool inTree = fragment->parent != nullptr && fragment->parent->IndexOfChild(fragment) >= 0;
    if (fragment->level == 1 && inTree && root != nullptr && root->CountChildren() <= 1)
    {
        if (UIWindowBase* window = EditorWindow())
            window->ShowFeedbackMessage(kFeedbackToken, 0, 0, "Cannot delete the last part...", 0, 0, nullptr,
                                        0, 0, true);
        ReleaseDrawing(locked);
        UnlockSong(song);
        return;
    }

    // The song view leaves the node that goes.
    SongFragment** active = ActiveViewSlot();
    // A part counts as shown if the active node is anywhere below it; a line counts only if it is
    // the active node itself.
    const bool leaves = fragment->level == 1
                            ? (*active != nullptr && fragment->FindInTree(*active) != nullptr)
                            : *active == fragment;
    if (leaves)
    {
        SongFragment* parent = fragment->parent;
        const int index = parent != nullptr ? parent->IndexOfChild(fragment) : -1;
        // Prefers the following sibling and falls back to the one before: removing index 2 of 3
        // finds nothing at 3 and takes index 1. For a part already out of the tree the index is
        // -1, so this picks child 0.
        SongFragment* next = parent != nullptr ? parent->ChildAt(index + 1) : nullptr;
        SongFragment* previous = parent != nullptr && index > 0 ? parent->ChildAt(index - 1) : nullptr;
        *active = next != nullptr ? next : previous;
    }

    if (view != nullptr)
    {
        const float oldHeight = ViewHeight(fDiagramContainer);
        // Sent while the view still exists, before it is taken out of the diagram and destroyed.
        view->MouseMoved(PPoint(0, 0), static_cast<UITransitMode>(UIStructureView::kForgetHovered), nullptr);
        if (UIElement* parent = view->Parent())
            parent->RemoveChild(view);
        else
            delete view;
        view = nullptr;
        if (!quiet) FitDiagram(oldHeight);
    }

    // Owns the detached node until the method returns, so it still exists while the lengths, the
    // inspector and the listeners are brought up to date.
    std::vector<std::unique_ptr<SongFragment>> removed;
    if (inTree)
    {
        const int32_t start = fragment->start;
        // Summed in 64 bits and capped, because the tracks take 32-bit lengths. A length of 0 cuts
        // no time, but the node still leaves the tree.
        const auto length = static_cast<int32_t>(std::min<int64_t>(EditsSubtreeLength(fragment), INT32_MAX));
        if (length > 0)
        {
            for (int i = 0; i < song->tracks.CountItems(); ++i)
                if (Track* track = song->tracks.ItemAt(i)) track->RemoveTime(start, length);
            // The global curve is not part of a track and has to lose the same range, or it would
            // no longer line up with them.
            if (MIDICCCurve* curve = EditsGlobalCurve(*song)) curve->DeleteRange(start, length);
        }
        DetachFromParent(fragment);
        removed.emplace_back(fragment);
        MarkSong(song);
        song->UpdateStructure();
    }
    song->UpdateStructure();
    UnlockSong(song);
    UpdateDiagramLengths(nullptr);
    Refresh();
    ReleaseDrawing(locked);
    if (!quiet)
    {
        BroadcastStructure(nullptr, true);
        Record("Part/Line removed");
    }
}

// Level 3 just stores the value. A line's new length is made by removing or inserting time at its
// end, which moves what follows. Lengths of 0 or less are ignored.
void UIStructureInspector::SetFragmentLength(SongFragment* fragment, int32_t length)
{
    if (fragment == nullptr || length <= 0) return;
    Song* song = CurrentSong();
    if (song == nullptr) return;
    if (fragment->level == 3)
        fragment->length = length;
    else if (fragment->level == 2 && fragment->length != length)
    {
        const int32_t old = fragment->length;
        if (length < old)
        {
            // The window's lock is waited for, as every mouse move of this thread waits for it: its other
            // holders keep it for a moment only, and a length typed meanwhile would otherwise be dropped
            // while its step is still recorded. It is refused only to a window that is going away.
            UIWindowBase* window = EditorWindow();
            // Having no window counts as locked, so the edit still goes ahead. The window is taken
            // before the song and given back after it.
            const bool windowLocked = window == nullptr || window->LockWindow();
            Song* locked = windowLocked ? LockSong() : nullptr;
            if (locked != nullptr)
            {
                // A line at 1000 shortened from 800 to 500 is cut at 1500. Phrases are split there
                // and at the old end, 1800, so that those reaching across a border keep the piece
                // outside it when RemoveTime takes out the 300 between.
                const int32_t cut = std::max(0, fragment->start + length);
                for (int i = 0; i < song->tracks.CountItems(); ++i)
                    if (Track* track = song->tracks.ItemAt(i))
                    {
                        track->SplitPhrasesAt(cut);
                        track->SplitPhrasesAt(fragment->start + old);
                    }
                song->RemoveTime(cut, old - length);
                UnlockSong(locked);
                Refresh();
            }
            if (windowLocked && window != nullptr) window->UnlockWindow();
        }
        else if (Song* locked = LockSong())
        {
            song->UpdateStructure();
            // One before the end, because the end itself belongs to what follows: 1000 + 800 - 1 =
            // 1799. The node found there takes the extra length, and the same amount of time is
            // inserted at 1800.
            SongFragment* last =
                SongFragment::FindFragmentAt(fragment->start + old - 1, song->GetRootFragment(), -1);
            song->currentFragment = last;
            if (last != nullptr)
            {
                last->length += length - old;
                song->InsertTime(fragment->start + old, length - old);
                MarkSong(song);
                song->UpdateStructure();
            }
            UnlockSong(locked);
        }
        UpdateDiagramLengths(nullptr);
    }
    char text[64];
    // Shown in units of 256 with the rest dropped: 2048 and 2100 both read 8.
    std::snprintf(text, sizeof text, "Section length set to %d", length >> 8);
    Record(text);
    song->UpdateFragmentPositions(nullptr);
    MarkPositions(song);
    song->InvalidateTracks(0, Song::kWholeSongEnd, true);
    BroadcastStructure(fragment, false);
}

void UIStructureInspector::JoinWithNextPart(SongFragment* fragment, UIStructureView* view)
{
    if (fragment == nullptr || fragment->level != 1 || fragment->parent == nullptr) return;
    SongFragment* root = fragment->parent;
    const int index = root->IndexOfChild(fragment);
    if (index < 0 || index >= root->CountChildren() - 1) return;
    SongFragment* next = root->ChildAt(index + 1);
    const bool locked = HoldDrawing();
    Song* song = LockSong();
    if (song == nullptr)
    {
        ReleaseDrawing(locked);
        return;
    }
    const float oldHeight = ViewHeight(fDiagramContainer);
    // Looked up now, since the search goes by the fragment's address and the fragment is removed
    // further down.
    UIStructureView* nextView = FindViewOf(next);
    const bool hadLines = next->CountChildren() > 0;
    // Taking child 0 each time keeps the lines in order while the list shrinks. They are appended
    // behind the lines already there, and each needs its parent set because the list doesn't do
    // it. The part must be empty before it is removed, or its lines would go with it.
    while (next->CountChildren() > 0)
    {
        SongFragment* line = next->ChildAt(0);
        next->children->RemoveItem(line);
        if (!fragment->children) fragment->children = std::make_unique<SongFragment::List>();
        fragment->children->AddItem(line);
        line->parent = fragment;
    }
    root->RemoveChild(next);
    if (nextView == nullptr || !hadLines || view == nullptr)
    {
        if (nextView != nullptr && nextView->Parent() != nullptr) nextView->Parent()->RemoveChild(nextView);
        UnlockSong(song);
        ReleaseDrawing(locked);
        return;
    }
    // Line views move across in order. Whatever else the old view held belongs to it alone and is
    // deleted, since a detached child has no other owner.
    while (nextView->CountChildren() > 0)
    {
        UIElement* child = nextView->ChildAt(0);
        nextView->DetachChild(child);
        if (dynamic_cast<UIStructureView*>(child) != nullptr)
            view->AddChild(child);
        else
            delete child;
    }
    if (UIElement* parent = nextView->Parent()) parent->RemoveChild(nextView);
    song->UpdateFragmentPositions(nullptr);
    MarkPositions(song);
    song->InvalidateTracks(0, Song::kWholeSongEnd, true);
    UnlockSong(song);
    Refresh();
    FitDiagram(oldHeight);
    ReleaseDrawing(locked);
    BroadcastStructure(fragment, false);
    Record("Parts joined");
}

// The partner is the next line of the same part or, for the part's last line, the first line of
// the next part. The second case can leave that part without lines, and it then has to go too.
void UIStructureInspector::JoinWithNextLine(SongFragment* fragment, UIStructureView* view)
{
    if (fragment == nullptr || fragment->level != 2 || fragment->parent == nullptr) return;
    SongFragment* part = fragment->parent;
    SongFragment* root = part->parent;
    SongFragment* next = nullptr;
    SongFragment* nextPart = nullptr;
    UIStructureView* nextView = nullptr;
    const int index = part->IndexOfChild(fragment);
    if (index < part->CountChildren() - 1)
    {
        next = part->ChildAt(index + 1);
        nextView = FindViewOf(next);
    }
    else
    {
        if (root == nullptr) return;
        const int partIndex = root->IndexOfChild(part);
        if (partIndex >= root->CountChildren() - 1) return;
        nextPart = root->ChildAt(partIndex + 1);
        next = nextPart->ChildAt(0);
        if (next == nullptr) return;
        nextView = FindViewOf(next);
    }
    const bool locked = HoldDrawing();
    Song* song = LockSong();
    if (song == nullptr)
    {
        ReleaseDrawing(locked);
        return;
    }
    const float oldHeight = ViewHeight(fDiagramContainer);
    // Kept because in the second case it is the next part's view, which RemoveFragment needs after
    // the line's view is gone.
    UIElement* holder = nextView != nullptr ? nextView->Parent() : nullptr;
    if (holder != nullptr) holder->RemoveChild(nextView);
    // The joined line covers both: 1000 and 500 give 1500. No time is cut from the tracks, as the
    // music stays where it is.
    fragment->length += next->length;
    while (next->CountChildren() > 0)
    {
        SongFragment* slot = next->ChildAt(0);
        next->children->RemoveItem(slot);
        fragment->AddChild(slot);
    }
    next->parent->RemoveChild(next);
    if (view != nullptr)
    {
        // UpdateDiagramLengths stops above the lines, so this view has to be told directly.
        view->UpdateLengthDisplay();
        view->MouseMoved(PPoint(-1000, 0), static_cast<UITransitMode>(UIStructureView::kForcedExit), nullptr);
    }
    if (nextPart != nullptr && nextPart->CountChildren() == 0)
    {
        // RemoveFragment takes the song lock itself, so it is given back for the call. The emptied
        // part adds up to 0, whatever its stored length, and so no time is removed. Locking again
        // can fail, which is why the song is tested afterwards.
        UnlockSong(song);
        RemoveFragment(nextPart, dynamic_cast<UIStructureView*>(holder), true);
        song = LockSong();
    }
    if (song != nullptr)
    {
        song->UpdateFragmentPositions(nullptr);
        MarkPositions(song);
        song->InvalidateTracks(0, Song::kWholeSongEnd, true);
        UnlockSong(song);
    }
    Refresh();
    FitDiagram(oldHeight);
    ReleaseDrawing(locked);
    BroadcastStructure(fragment, true);
    Record("Lines joined");
}

void UIStructureInspector::BeginNewPart(SongFragment* fragment, UIStructureView* view)
{
    if (fragment == nullptr || fragment->level != 2 || fragment->parent == nullptr) return;
    SongFragment* part = fragment->parent;
    SongFragment* root = part->parent;
    if (root == nullptr) return;
    const int index = part->IndexOfChild(fragment);
    if (index < 0) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    // Copies the old part to take over its other settings, then gives it an empty list so that the
    // lines can be moved in instead of being present twice. Name and colour are set anew below.
    auto* fresh = new SongFragment(*part);
    fresh->children = std::make_unique<SongFragment::List>();
    // The index stays put while the list shrinks: for A B C D and index 2, C moves first and D
    // then stands at 2 and follows.
    while (part->CountChildren() > index)
    {
        SongFragment* line = part->ChildAt(index);
        part->children->RemoveItem(line);
        fresh->children->AddItem(line);
        line->parent = fresh;
    }
    fresh->name = EditsNextChildName(root);
    fresh->colour = 0;
    root->InsertChildAfter(fresh, part);

    const bool locked = HoldDrawing();
    UIStructureView* partView = view != nullptr ? dynamic_cast<UIStructureView*>(view->Parent()) : nullptr;
    if (partView != nullptr && partView->Parent() != nullptr)
    {
        const float oldHeight = ViewHeight(fDiagramContainer);
        UIStructureView* made = MakeView(fresh, true);
        // Its double click only zooms the song view in; the timeline range stays.
        made->onDoubleClick = [this](SongFragment* opened) { OpenInView(opened, false); };
        const int from = partView->IndexOfChild(view);
        // Collected first and moved afterwards, because detaching a child shifts the indexes the
        // search runs over. The start is looked up among the views, as the part's view may hold
        // other elements besides its lines.
        std::vector<UIElement*> moving;
        for (int i = from; i < partView->CountChildren(); ++i)
            if (dynamic_cast<UIStructureView*>(partView->ChildAt(i)) != nullptr)
                moving.push_back(partView->ChildAt(i));
        for (UIElement* child : moving)
        {
            partView->DetachChild(child);
            made->AddChild(child);
        }
        UIElement* composition = partView->Parent();
        composition->AddChild(made, composition->IndexOfChild(partView) + 1);
        FitDiagram(oldHeight);
    }
    MarkSong(song);
    song->UpdateStructure();
    UnlockSong(song);
    Refresh();
    ReleaseDrawing(locked);
    BroadcastStructure(nullptr, true);
    Record("Part/Line rearranged");
}

void UIStructureInspector::RenumberFragments(SongFragment* fragment)
{
    if (fragment == nullptr || fragment->level > 1) return;
    const char* prefix = fragment->level == 0 ? "Part " : "Line ";
    int counter = 1;
    for (int i = 0; i < fragment->CountChildren(); ++i)
    {
        SongFragment* child = fragment->ChildAt(i);
        char name[32];
        std::snprintf(name, sizeof name, "%s%d", prefix, counter++);
        child->name = name;
        RenumberFragments(child);
    }
    // True for the outer call on the root alone, so the calls for the parts don't add a history
    // step each. It also needs the diagram to be open.
    if (fragment->level == 0 && fDiagramLayer != 0)
    {
        RefreshDiagramNames();
        Record("Renaming");
        BroadcastData(nullptr);
    }
}

// Colours the tree from the given node down in one call. As with the names, a step is recorded
// just for the root and with the diagram open.
void UIStructureInspector::SetUpColours(SongFragment* fragment)
{
    if (fragment == nullptr) return;
    fragment->AssignColours(fragment, true);
    if (fragment->level == 0 && fDiagramLayer != 0)
    {
        Record("Colors set");
        BroadcastData(nullptr);
    }
}
