/*
 * Shows the song's composition as nested views in a modal bubble, parts inside the composition's
 * view and lines inside their parts, and turns clicks and drags on them into edits of the fragment
 * tree. OpenStructureDiagram builds and sizes the views, and BindView routes their callbacks to
 * the inspector. A drag edits live: HandleDragging feeds pointer positions to DragStep, which
 * moves the node in the view tree and in the song, and FinishDrag then tidies up, records the
 * history step and broadcasts. Views refer to fragments by pointer, so a view has to go before its
 * fragment does. fDiagramLayer and fDiagramContainer stand for the one diagram that can be open.
 */
#include "editor/inspectors/UIStructureInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UIStructureView.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr uint32_t kDiagramListFlags = 0xE000;
// Room for a trial layout, not the size shown: SizeDiagramToViews lays the container out in it to
// be able to read the preferred width and height.
constexpr float kDiagramLayoutWidth = 600;
constexpr float kDiagramLayoutHeight = 4000;
constexpr float kDiagramScrollBarRoom = 16;

// Moves every phrase and curve point back to the line it was anchored to, after the tree changed.
void DiagramFollowLines(Song* song)
{
    // DragStep calls this while it holds the song lock. The structure has to be up to date before
    // the tracks follow it, since they take their new places from it.
    song->InvalidateAll();
    song->UpdateStructure();
    song->UpdateStructure();
    for (int i = 0; i < song->tracks.CountItems(); ++i)
        if (Track* track = song->tracks.ItemAt(i)) track->FollowStructure();
}
} // namespace

// The view shares the inspector's slot for the active node, so a change of the slot in
// RemoveFragment reaches the views without a call. The caller has to put the view below a parent,
// which then owns it.
UIStructureView* UIStructureInspector::MakeView(SongFragment* fragment, bool afterEdit)
{
    auto* view = new UIStructureView(fragment, ActiveViewSlot());
    BindView(view, afterEdit);
    return view;
}

// The level is read once, here, so a view keeps the set of callbacks that fitted its node when it
// was bound. The callbacks capture the inspector, which must therefore outlive its views.
// BeginNewPart replaces one of them after this call.
void UIStructureInspector::BindView(UIStructureView* view, bool afterEdit)
{
    const int level = view->Fragment()->level;
    view->onRename = [this](SongFragment*) { ShowFragment(nullptr); };
    view->onDoubleClick = [this](SongFragment* fragment) { OpenInView(fragment, true); };
    view->onClick = [this, afterEdit](SongFragment* fragment, UIStructureView* clicked, bool secondary)
    { ViewClicked(fragment, clicked, secondary, afterEdit); };
    view->onActionsMenu = [this](SongFragment* fragment, UIStructureView* clicked, PPoint point)
    {
        // The menu belongs to this callback and is destroyed when it ends, so Go must be done with
        // it by the time it returns.
        std::unique_ptr<UIPopUp> menu(BuildActionsMenu(fragment, clicked));
        UIWindowBase* window = EditorWindow();
        if (menu != nullptr && window != nullptr) menu->Go(point, window, nullptr);
    };
    // The composition itself stops here: it can be clicked, renamed and opened and has a menu, but
    // it can't be removed, duplicated or put on the timeline as a range.
    if (level == 0) return;
    view->onRemove = [this](SongFragment* fragment, UIStructureView* pressed)
    {
        RemoveFragment(fragment, pressed, false);
        RefreshDiagramNames();
    };
    view->onDuplicate = [this](SongFragment* fragment, UIStructureView* pressed)
    {
        DuplicateFragment(fragment, pressed, false);
        RefreshDiagramNames();
    };
    view->onAddEmpty = [this](SongFragment* fragment, UIStructureView* pressed)
    {
        // The last argument makes DuplicateFragment insert time of the same length instead of
        // copying what the tracks hold there.
        DuplicateFragment(fragment, pressed, true);
        RefreshDiagramNames();
    };
    view->onSelectOnTimeline = [this](SongFragment* fragment, UIStructureView*)
    {
        if (fragment->level > 0 && setTimelineRange)
            setTimelineRange(fragment->start, fragment->start + fragment->length);
    };
    // A part has no length of its own to type in, since it is the sum of its lines.
    // SetFragmentLength likewise changes lengths at levels 2 and 3 alone.
    if (level >= 2)
        view->onLength = [this](SongFragment* fragment, int32_t length)
        { SetFragmentLength(fragment, length); };
}

void UIStructureInspector::OpenInView(SongFragment* fragment, bool setRange)
{
    if (setRange && fragment->level > 0 && setTimelineRange)
    {
        // Without an editor to ask, the range is set as if the preference were 1. A preference of
        // 0 or less opens the node and leaves the timeline range as it was.
        const int32_t mode = fEditor != nullptr ? fEditor->Preferences().action_when_opening_line : 1;
        if (mode > 0) setTimelineRange(fragment->start, fragment->start + fragment->length);
    }
    BroadcastActiveView(fragment);
    ShowFragment(fragment);
}

// A secondary click selects the node and opens the panel at once. A primary click may be the start
// of a drag, so HandleDragging runs first, and selection and panel follow when it returns. The
// panel's place is worked out before the drag and isn't measured again after it.
void UIStructureInspector::ViewClicked(SongFragment* fragment, UIStructureView* view, bool secondary,
                                       bool afterEdit)
{
    ShowFragment(fragment);
    Song* song = CurrentSong();
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    UIWindowBase* window = EditorWindow();
    PPoint at(0, 0);
    if (fDiagramContainer != nullptr)
    {
        UIElement* scroller = fDiagramContainer->Parent();
        while (scroller != nullptr && dynamic_cast<UIScrollGroup*>(scroller) == nullptr)
            scroller = scroller->Parent();
        const PRect container = fDiagramContainer->GetFrame();
        at = PPoint(container.right, container.top);
        // Beside the bubble instead of at the container's corner: a scroll group with its right
        // edge at 400 and its top at 100 gives the point (410, 96). Views made by a later edit
        // keep the corner.
        if (secondary && !afterEdit && scroller != nullptr)
            at = PPoint(scroller->GetFrame().right + 10, scroller->GetFrame().top - 4);
    }
    if (secondary)
    {
        if (root != nullptr) root->ClearSelection(nullptr);
        fragment->selected = true;
        if (openMasterTrackPanel) openMasterTrackPanel(fragment, at, window, false);
        return;
    }
    HandleDragging(view);
    if (root != nullptr) root->ClearSelection(nullptr);
    fragment->selected = true;
    if (openMasterTrackPanel) openMasterTrackPanel(fragment, at, window, true);
}

// Sets fDiagramContainer as a side effect, which the other diagram methods use to find the views.
// The returned scroll group holds the list, which holds the container. Without a song or a root
// the container stays empty and is still returned.
UIScrollGroup* UIStructureInspector::PrepareStructureDiagram()
{
    fDiagramContainer = new UIElement(VERTICAL, "structure diagram", 0, 0);
    auto* list = new UIList(kDiagramListFlags);
    list->SetName("list");
    auto* scroller = new UIScrollGroup(0, "structurescroller", 0, 2, list);
    scroller->SetSizeLimits(100, 64000, 40, 64000, 1, 1);
    list->AddElement(fDiagramContainer, nullptr);

    Song* song = CurrentSong();
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    if (root == nullptr) return scroller;
    UIStructureView* composition = MakeView(root, false);
    composition->MouseMoved(PPoint(0, 0), static_cast<UITransitMode>(UIStructureView::kForgetHovered),
                            nullptr);
    fDiagramContainer->AddChild(composition);
    for (int i = 0; i < root->CountChildren(); ++i)
    {
        SongFragment* part = root->ChildAt(i);
        // A part that has no child list gets no view; one with an empty list does. Views end at
        // the lines: what lies below a line is not shown in the diagram.
        if (!part->children) continue;
        UIStructureView* partView = MakeView(part, false);
        composition->AddChild(partView);
        for (int j = 0; j < part->CountChildren(); ++j)
            partView->AddChild(MakeView(part->ChildAt(j), false));
    }
    return scroller;
}

void UIStructureInspector::SizeDiagramToViews(UIElement* scroller)
{
    if (fDiagramContainer == nullptr || scroller == nullptr) return;
    // The bubble is as tall as its views (the window then shortens it) and wide enough for the five buttons
    // a hovered view shows in its row (each a line high, 4 apart): a scroll group alone would ask for its
    // minimum.
    fDiagramContainer->RecalculateLayout(kDiagramLayoutWidth, kDiagramLayoutHeight);
    // With a line height of 16 the buttons need 5 * (16 + 4) = 100, so views that prefer a width
    // of 200 ask for 200 + 100 + 16 = 316. The lower bounds of 100 and 40 matter for an empty
    // container.
    const float buttons = 5 * (PFontManager::Get()->GetLineHeight() + 4);
    const float width =
        std::max(100.0f, fDiagramContainer->PreferredWidth() + buttons + kDiagramScrollBarRoom);
    const float height = std::max(40.0f, fDiagramContainer->PreferredHeight() + kDiagramScrollBarRoom);
    scroller->SetSizeLimits(width, 64000, height, 64000, 1, 1);
}

bool UIStructureInspector::OpenStructureDiagram()
{
    UIWindowBase* window = EditorWindow();
    if (window == nullptr) return false;
    // There is one layer id and one container pointer, so a diagram that is still open has to be
    // closed before PrepareStructureDiagram overwrites the pointer.
    CloseStructureDiagram();
    UIScrollGroup* diagram = PrepareStructureDiagram();
    SizeDiagramToViews(diagram);
    PRect anchor(0, 0, 0, 0);
    if (fStructureButton != nullptr)
    {
        const PRect frame = fStructureButton->GetFrame();
        // The anchor has no width or height: it is the middle of the button's lower edge. A button
        // from 100 to 151 gives 125.5, which is rounded down to 125.
        const float centre = std::floor((frame.left + frame.right) / 2);
        anchor = PRect(centre, frame.bottom, centre, frame.bottom);
    }
    fDiagramLayer = window->OpenStandardModalLayer(anchor, 1, diagram, nullptr, ModalButtons{}, 0, nullptr,
                                                   false, false, true);
    if (fDiagramLayer == 0) return false;
    if (fStructureButton != nullptr) window->SetLayerOpener(fDiagramLayer, fStructureButton);
    // Runs when the layer ends without CloseStructureDiagram, so that the id doesn't go on
    // standing for a layer that is gone. An id of 0 means that no diagram is open.
    window->SetHandlerById(fDiagramLayer, [this](uint32_t) { fDiagramLayer = 0; });
    return true;
}

void UIStructureInspector::CloseStructureDiagram()
{
    UIWindowBase* window = EditorWindow();
    if (fDiagramLayer == 0 || window == nullptr)
    {
        fDiagramLayer = 0;
        return;
    }
    if (UIWindowBase::layer_info* layer = window->FindLayer(fDiagramLayer))
        window->RemoveLayer(layer, true, true);
    fDiagramLayer = 0;
    fDiagramContainer = nullptr;
    // The timed callback of a slide holds a weak pointer, so dropping the one strong reference
    // here makes its next run stop before it touches views that went with the layer.
    fSwapSlide.reset();
}

// Compares by address, so it has to be called while the fragment is still the one the view was
// made for. JoinWithNextPart and JoinWithNextLine look the view up before they take the fragment
// out of the tree. Returns null for a node that has no view.
UIStructureView* UIStructureInspector::FindViewOf(const SongFragment* fragment)
{
    if (fDiagramContainer == nullptr) return nullptr;
    UIElement* found = fDiagramContainer->FindIf(
        [fragment](UIElement* element)
        {
            auto* view = dynamic_cast<UIStructureView*>(element);
            return view != nullptr && view->Fragment() == fragment;
        });
    return static_cast<UIStructureView*>(found);
}

void UIStructureInspector::RefreshDiagramNames()
{
    if (fDiagramContainer == nullptr) return;
    UIWindowBase* window = EditorWindow();
    // The layer's handler clears the id and not the container pointer, so the window is asked
    // whether it still holds the container before any view is reached through it.
    if (window != nullptr && !window->ContainsElement(fDiagramContainer)) return;
    const bool locked = HoldDrawing();
    // The search serves as a walk: the function returns false for whatever it is given, so no
    // element ends it early.
    fDiagramContainer->FindIf(
        [](UIElement* element)
        {
            if (auto* view = dynamic_cast<UIStructureView*>(element)) view->RefreshName();
            return false;
        });
    ReleaseDrawing(locked);
}

// Refreshes the composition and the parts, whose lengths follow from what they hold, and stops at
// the lines. An edit that changes a line's own length has to update that view itself, as
// JoinWithNextLine does. A null start means the whole diagram.
void UIStructureInspector::UpdateDiagramLengths(UIElement* start)
{
    UIElement* from = start != nullptr ? start : fDiagramContainer;
    if (from == nullptr) return;
    for (int i = 0; i < from->CountChildren(); ++i)
    {
        auto* view = dynamic_cast<UIStructureView*>(from->ChildAt(i));
        if (view == nullptr || view->Fragment()->level >= 2) continue;
        view->UpdateLengthDisplay();
        UpdateDiagramLengths(view);
    }
}

void UIStructureInspector::FitDiagram(float oldHeight)
{
    if (fDiagramContainer == nullptr) return;
    (void)oldHeight;
    UIElement* scroller = fDiagramContainer->Parent();
    while (scroller != nullptr && dynamic_cast<UIScrollGroup*>(scroller) == nullptr)
        scroller = scroller->Parent();
    // Taken before SizeDiagramToViews, which lays the container out at its trial width of 600. The
    // layout after it puts the real width back and takes the new preferred height.
    const PRect frame = fDiagramContainer->GetFrame();
    SizeDiagramToViews(scroller);
    fDiagramContainer->RecalculateLayout(frame.Width(), fDiagramContainer->PreferredHeight());
    fDiagramContainer->RequestRelayout();
    // The bubble grows and shrinks with its views.
    UIWindowBase* window = EditorWindow();
    if (window != nullptr && fDiagramLayer != 0)
        if (UIWindowBase::layer_info* layer = window->FindLayer(fDiagramLayer))
            window->RequestLayerLayout(layer->element, scroller, true);
    if (fDiagramContainer->Window() != nullptr) fDiagramContainer->Invalidate();
}

// The caller owns the menu. Its items keep the plain fragment and view pointers, so it must not
// outlive them. A node below the lines gets an empty menu.
UIPopUp* UIStructureInspector::BuildActionsMenu(SongFragment* fragment, UIStructureView* view)
{
    auto* menu = new UIPopUp();
    SongFragment* parent = fragment->parent;
    if (fragment->level == 0)
    {
        menu->AddItem(new UIMenuItem(
            "Set up names", [this, fragment](UIMenuItem*) { RenumberFragments(fragment); }, false));
        menu->AddItem(new UIMenuItem(
            "Set up colors", [this, fragment](UIMenuItem*) { SetUpColours(fragment); }, false));
        menu->AddItem(new UIMenuItem(
            "Set up structure",
            [this](UIMenuItem*)
            {
                // Noted before the diagram closes, because closing sets the id to 0 and the test
                // would then always fail.
                if (fDiagramLayer != 0) fReopenDiagram = true;
                CloseStructureDiagram();
                SetupStructure();
            },
            false));
    }
    else if (fragment->level == 1)
    {
        auto* join = new UIMenuItem(
            "Join with next part", [this, fragment, view](UIMenuItem*) { JoinWithNextPart(fragment, view); },
            false);
        // The last part has nothing after it to join: of three parts, indexes 0 and 1 are below 2
        // and are enabled, index 2 is not.
        join->SetEnabled(parent != nullptr && parent->IndexOfChild(fragment) < parent->CountChildren() - 1);
        menu->AddItem(join);
    }
    else if (fragment->level == 2)
    {
        SongFragment* part = parent;
        SongFragment* root = part != nullptr ? part->parent : nullptr;
        const bool lastLine = part != nullptr && part->IndexOfChild(fragment) == part->CountChildren() - 1;
        const bool lastPart = root != nullptr && root->IndexOfChild(part) == root->CountChildren() - 1;
        auto* join = new UIMenuItem(
            "Join with next line", [this, fragment, view](UIMenuItem*) { JoinWithNextLine(fragment, view); },
            false);
        // The last line of a part can still join, because JoinWithNextLine goes on to the first
        // line of the next part. Just the last line of the last part has no partner.
        join->SetEnabled(!(lastLine && lastPart));
        menu->AddItem(join);
        auto* begin = new UIMenuItem(
            "Begin new part here", [this, fragment, view](UIMenuItem*) { BeginNewPart(fragment, view); },
            false);
        // The line and those after it move to the new part, so beginning at index 0 would leave
        // the old part without lines.
        begin->SetEnabled(part != nullptr && part->IndexOfChild(fragment) > 0);
        menu->AddItem(begin);
    }
    return menu;
}

void UIStructureInspector::HandleDragging(UIStructureView* view)
{
    if (fDiagramContainer == nullptr || view == nullptr) return;
    auto* window = dynamic_cast<UIWindowBase*>(fDiagramContainer->Window());
    if (window == nullptr) return;
    // A button released without a drag leaves here, so a plain click neither changes the song nor
    // records a step.
    if (!window->WaitForDragOrRelease()) return;
    fDragTarget = nullptr;
    window->TrackMouse(
        [this, window, view](PPoint point)
        {
            UIElement* element = window->FindElement(point, UISearchKind::Any, 0);
            UIStructureView* over = nullptr;
            // Climbs from the innermost element under the pointer. Buttons and labels inside a
            // view are passed over until a first view is met; from then on the climb goes on
            // through directly nested views until one has the dragged level. With a part being
            // dragged over another part's line, it meets the line at level 2 and then its part at
            // level 1, and stops there.
            for (UIElement* node = element; node != nullptr; node = node->Parent())
            {
                auto* candidate = dynamic_cast<UIStructureView*>(node);
                if (candidate == nullptr)
                {
                    if (over != nullptr) break;
                    continue;
                }
                if (candidate->Fragment()->level == view->Fragment()->level)
                {
                    over = candidate;
                    break;
                }
                over = candidate;
            }
            // A climb that ended without a match has no target: a line dragged over the bare
            // composition finds level 0 alone.
            if (over != nullptr && over->Fragment()->level != view->Fragment()->level) over = nullptr;
            DragStep(view, over);
        },
        false);
    FinishDrag();
}

// State of one running swap, with the dragged view at index 0 and the one it traded with at index
// 1. fSwapSlide owns it; the timed callback refers to it weakly.
struct UIStructureInspector::StructureSwapSlide
{
    UIWindowBase* window = nullptr;
    UIStructureView* views[2] = {nullptr, nullptr};
    PPoint from[2];
    PPoint to[2];
    bool running = true;
};

bool UIStructureInspector::SwapSlideRunning() const
{
    return fSwapSlide != nullptr && fSwapSlide->running;
}

// Makes one swap and returns true if the song changed. The tree is edited during the drag, not at
// the drop, so views and fragments have to end up in the same order after each step.
bool UIStructureInspector::DragStep(UIStructureView* dragged, UIStructureView* over)
{
    // The views the last swap moved are still on their way: the pointer waits for them.
    if (SwapSlideRunning()) return false;
    // A view of a deeper level stands for the view of the dragged level that holds it (a part dragged over
    // another part's line swaps the parts); only views of one level trade places, or the tree would nest a
    // part in a part.
    while (over != nullptr && over->Fragment()->level > dragged->Fragment()->level)
        over = dynamic_cast<UIStructureView*>(over->Parent());
    if (over != nullptr && over->Fragment()->level != dragged->Fragment()->level) over = nullptr;
    if (over == nullptr || over == dragged)
    {
        fDragTarget = nullptr;
        return false;
    }
    // A pointer that rests on its target would otherwise swap the two back and forth with each
    // move. Going over the dragged view or empty space clears the target, after which the same
    // view can be swapped with again.
    if (over == fDragTarget) return false;
    fDragTarget = over;
    UIElement* draggedParent = dragged->Parent();
    UIElement* overParent = over->Parent();
    if (draggedParent == nullptr || overParent == nullptr) return false;
    SongFragment* moving = dragged->Fragment();
    SongFragment* target = over->Fragment();
    if (moving->parent == nullptr || target->parent == nullptr || moving->level == 0) return false;
    // A part the drag emptied is out of the tree: nothing moves onto it.
    if (target->parent->IndexOfChild(target) < 0 || moving->parent->IndexOfChild(moving) < 0) return false;
    Song* song = LockSong();
    if (song == nullptr) return false;
    UIWindowBase* window = EditorWindow();
    // Tried and not waited for, because the song is already locked here, while SetFragmentLength
    // takes the window first and then the song.
    const bool locked = window != nullptr && window->TryLockWindow();
    // Ties the phrases to their lines while the old order still stands. DiagramFollowLines relies
    // on this to carry them along after the move.
    song->AssignPhrasesToFragments();
    const PPoint draggedWas = dragged->GetFrame().LeftTop();
    const PPoint overWas = over->GetFrame().LeftTop();
    const bool sameParent = draggedParent == overParent;
    if (draggedParent == overParent)
    {
        // Dragging A over C in A B C D has i = 0 and j = 2. Without A the views are B C D, and
        // adding it at 2 gives B C A D. In the fragments C is then at n = 1, so i < j makes it 1 +
        // 1 = 2, the same place. Dragging D over B has i = 3 and j = 1, n stays 1, and both lists
        // become A D B C.
        const int i = draggedParent->IndexOfChild(dragged);
        const int j = draggedParent->IndexOfChild(over);
        draggedParent->DetachChild(dragged);
        draggedParent->AddChild(dragged, j);
        SongFragment* parent = moving->parent;
        parent->children->RemoveItem(moving);
        const int n = parent->IndexOfChild(target);
        parent->children->AddItem(moving, i < j ? n + 1 : n);
    }
    else
    {
        draggedParent->DetachChild(dragged);
        // In another part the dragged view takes the target's index and pushes the target one
        // place down.
        overParent->AddChild(dragged, overParent->IndexOfChild(over));
        SongFragment* oldParent = moving->parent;
        oldParent->children->RemoveItem(moving);
        SongFragment* parent = target->parent;
        parent->children->AddItem(moving, parent->IndexOfChild(target));
        // Adding to the list directly does not set the parent, so it is done by hand. Later index
        // lookups go through this pointer.
        moving->parent = parent;
        // A part the drag emptied leaves the tree at once (the structure update would destroy it under its
        // view); its view goes when the drag ends.
        SongFragment* root = song->GetRootFragment();
        if (oldParent->CountChildren() == 0 && oldParent->level == 1 && root != nullptr &&
            root->IndexOfChild(oldParent) >= 0)
        {
            root->children->RemoveItem(oldParent);
            // Taking it off the list leaves the part without an owner; fDragEmptied keeps it alive
            // while its view still points at it.
            fDragEmptied.emplace_back(oldParent);
        }
    }
    DiagramFollowLines(song);
    UnlockSong(song);
    if (fDiagramContainer != nullptr)
    {
        fDiagramContainer->RequestRelayout();
        const PRect frame = fDiagramContainer->GetFrame();
        // Laid out now instead of with the next drawing, because StartSwapSlide reads the views'
        // new frames as the ends of the slide.
        fDiagramContainer->RecalculateLayout(frame.Width(), frame.Height());
        if (fDiagramContainer->Window() != nullptr) fDiagramContainer->Invalidate();
    }
    auto* shownIn =
        fDiagramContainer != nullptr ? dynamic_cast<UIWindowBase*>(fDiagramContainer->Window()) : nullptr;
    if (sameParent && shownIn != nullptr) StartSwapSlide(shownIn, dragged, draggedWas, over, overWas);
    if (locked) window->UnlockWindow();
    return true;
}

// Must be called after the layout, when the frames hold the final places and the old ones are
// passed in. While the slide runs DragStep refuses further swaps, so each way out has to clear the
// running flag.
void UIStructureInspector::StartSwapSlide(UIWindowBase* window, UIStructureView* a, PPoint aWas,
                                          UIStructureView* b, PPoint bWas)
{
    auto slide = std::make_shared<StructureSwapSlide>();
    slide->window = window;
    slide->views[0] = a;
    slide->views[1] = b;
    slide->from[0] = aWas;
    slide->from[1] = bWas;
    slide->to[0] = a->GetFrame().LeftTop();
    slide->to[1] = b->GetFrame().LeftTop();
    // Both start where they stood and slide to the places the layout gave them.
    a->MoveTo(aWas, true);
    b->MoveTo(bWas, true);
    fSwapSlide = slide;
    std::weak_ptr<StructureSwapSlide> weak = slide;
    auto* added = window->AddTimedCallback(
        kSwapSlideDuration,
        [weak](int64_t elapsed)
        {
            std::shared_ptr<StructureSwapSlide> running = weak.lock();
            if (running == nullptr || !running->running) return false;
            // The share of the way covered, held at 1 for a late call so that the views land
            // exactly on their places. Halfway from 10 to 50 gives 10 + 40 * 0.5 = 30.
            const float d = std::clamp(static_cast<float>(elapsed) / kSwapSlideDuration, 0.0f, 1.0f);
            for (int i = 0; i < 2; ++i)
            {
                UIStructureView* view = running->views[i];
                // A view the diagram dropped meanwhile is left alone.
                if (!running->window->ContainsElement(view)) continue;
                const PPoint at(std::floor(running->from[i].x + (running->to[i].x - running->from[i].x) * d),
                                std::floor(running->from[i].y + (running->to[i].y - running->from[i].y) * d));
                view->MoveTo(at, true);
            }
            if (d >= 1.0f) running->running = false;
            return running->running;
        });
    if (added == nullptr)
    {
        // No animation list: the views go straight to their places.
        a->MoveTo(slide->to[0], true);
        b->MoveTo(slide->to[1], true);
        slide->running = false;
    }
}

void UIStructureInspector::FinishDrag()
{
    fDragTarget = nullptr;
    UIElement* composition = fDiagramContainer != nullptr ? fDiagramContainer->ChildAt(0) : nullptr;
    if (composition != nullptr)
        for (int i = 0; i < composition->CountChildren();)
        {
            auto* view = dynamic_cast<UIStructureView*>(composition->ChildAt(i));
            if (view != nullptr && view->Fragment()->level == 1 && view->Fragment()->CountChildren() == 0)
            {
                const int before = composition->CountChildren();
                RemoveFragment(view->Fragment(), view, false);
                if (composition->CountChildren() < before) continue;
            }
            ++i;
        }
    // The emptied parts are destroyed here, after the loop has removed the views that point at
    // them.
    fDragEmptied.clear();
    Song* song = LockSong();
    if (song != nullptr)
    {
        song->UpdateFragmentPositions(nullptr);
        MarkSong(song);
        song->UpdateStructure();
        song->InvalidateTracks(0, Song::kWholeSongEnd, true);
        UnlockSong(song);
    }
    // The history stores the composition as the update left it.
    Record("Part/line reordered");
    // Lines are named by their place: the moved ones show their new names.
    RefreshDiagramNames();
    UpdateDiagramLengths(nullptr);
    BroadcastStructure(nullptr, false);
}
