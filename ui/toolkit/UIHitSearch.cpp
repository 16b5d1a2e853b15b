#include "ui/toolkit/UIElement.h"

struct UIElement::search_state
{
    UIElement* best = nullptr;
    int bestDepth = -1;
    bool stopped = false; // a candidate with UI_STOP_MOUSE_DOWN_SEARCH ends everything
};

namespace
{
// The element's frame cut by its clip rectangle when that is valid.
PRect HitRect(const UIElement* element)
{
    PRect rect = element->GetFrame();
    const PRect clip = element->ClipRect();
    if (clip.IsValid()) rect = rect & clip;
    return rect;
}

bool StopsSearch(const UIElement* element)
{
    for (; element != nullptr; element = element->Parent())
        if (element->Flags() & UI_STOP_MOUSE_DOWN_SEARCH) return true;
    return false;
}
} // namespace

bool UIElement::IsSearchCandidate(PPoint point, UISearchKind kind, uint32_t what) const
{
    switch (kind)
    {
    case UISearchKind::Drop:
        for (uint32_t type : fDropTypes)
            if (type != 0 && type == what) return true;
        return false;
    case UISearchKind::MouseMoved:
        return (fFlags & UI_REQUIRES_MOUSE_MOVED_EVENTS) != 0;
    case UISearchKind::MouseDown:
        if (!(fFlags & UI_REQUIRES_MOUSE_DOWN_EVENTS) || fHideCount > 0 || !fAttached || fWindow == nullptr ||
            !fEnabled)
            return false;
        if (fFlags & UI_ASK_BEFORE_MOUSE_DOWN) return const_cast<UIElement*>(this)->AcceptsMouseDown(point);
        return true;
    case UISearchKind::Any:
        return true;
    }
    return false;
}

void UIElement::SearchBelow(PPoint point, UISearchKind kind, uint32_t what, int depth, search_state& state)
{
    if (!HitRect(this).Contains(point)) return;
    if (IsSearchCandidate(point, kind, what))
    {
        if (kind == UISearchKind::MouseDown && StopsSearch(this))
        {
            state.best = this;
            state.stopped = true;
            return;
        }
        if (depth >= state.bestDepth)
        {
            state.best = this;
            state.bestDepth = depth;
        }
    }
    auto searchList = [&](TList<UIElement*>* list, bool overlays) -> bool
    {
        if (list == nullptr) return true;
        for (int i = 0; i < list->CountItems(); ++i)
        {
            UIElement* child = list->ItemAt(i);
            const PRect rect = overlays ? HitRect(child) : child->fFrame;
            if (!rect.Contains(point) || child->fHideCount > 0 || !child->fAttached ||
                child->fWindow == nullptr)
                continue;
            search_state below;
            child->SearchBelow(point, kind, what, depth + 1, below);
            if (below.stopped)
            {
                state = below;
                return false;
            }
            if (below.best == nullptr)
            {
                if (child->fFlags & UI_SCROLLGROUP_BORDER_SPECIAL_HANDLING) continue;
                return false;
            }
            if (below.bestDepth >= state.bestDepth)
            {
                state.best = below.best;
                state.bestDepth = below.bestDepth;
            }
            if (child->fFlags & UI_STOP_MOUSE_DOWN_SEARCH_HORIZONTALLY) return false;
        }
        return true;
    };
    if (!searchList(fChildren.get(), false) || state.stopped) return;
    searchList(fOverlays.get(), true);
}

UIElement* UIElement::FindElementAt(PPoint point, UISearchKind kind, uint32_t what)
{
    search_state state;
    SearchBelow(point, kind, what, 0, state);
    return state.best;
}
