#pragma once

#include "ui/toolkit/ResizeBar.h"
#include "ui/toolkit/UIElement.h"

#include <utility>
#include <vector>

class UIList;
class UIScrollGroup;

// The library browsers' area docked at the right of the Composition page, and the bar that sizes it. The
// area is as wide as the user made it (the width kept in the page's settings), but never narrower than its
// rows need at the UI font; and in a window too narrow for both, it gives the page the room the page needs
// for its transport bar and its upright scroll bar, down to that least width. In a window shorter than the
// browsers need (a short screen, a window held shorter than it asked), their lists give up height down to a
// few rows, and what is still too tall scrolls upright inside the area, as the page beside it does.
class DockedBrowsersArea : public UIElement
{
public:
    // keptWidth: the user's width in pixels, owned by the page's settings and read at every layout.
    explicit DockedBrowsersArea(const float* keptWidth);
    ~DockedBrowsersArea() override = default;

    // The least width at the UI font: a row one group down shows several letters of its name beside the
    // list's expander, its indent and the scroll bar, however large the font.
    static float LeastWidth();
    // The least height a list of the browsers keeps in a short window: a few rows at the UI font.
    static float LeastListHeight();
    // The width where the page has room: the kept width, or the least width where that is larger.
    float ShownWidth() const;
    // The width for the page's layout that follows: the shown width, narrowed where a row of rowWidth would
    // leave the page less than pageNeeds beside the area (and the resize bar), no narrower than the least.
    void FitBeside(float rowWidth, float pageNeeds);
    // A drag of the bar goes from the least width up to what the page can spare, whatever the bar fixed at
    // the end of the last one.
    void OpenDragLimits();
    // Where the browsers' tabs go: a column that scrolls upright inside the area where the window is too
    // short for it.
    UIElement* Dock() const { return fColumn; }
    UIScrollGroup* Scroller() const { return fScroller; }
    // Every list made shorter gets the least height it asked for back: at each measure, and before the
    // browsers leave the area for a window of their own.
    void RestoreLists();

    void CalculateGroupLimits() override;

private:
    void TakeWidth(float width);
    // The lists of the shown browser give up the height the column needs beyond the room below the area's
    // top, each down to the least list height.
    void FitListsInRoom();

    const float* fKeptWidth;
    // The widest a drag may make the area: what the page's last layout left beside what the page needs.
    float fDragCeiling = 64000;
    UIElement* fColumn;
    UIScrollGroup* fScroller;
    // The lists made shorter than they ask, with the least height each asked for.
    std::vector<std::pair<UIList*, float>> fShortLists;
};

// The bar between the page and the docked browsers: the area keeps taking its width from the width the
// drag reported, so a later drag can go either way.
class DockedBrowsersBar : public ResizeBar
{
public:
    explicit DockedBrowsersBar(DockedBrowsersArea* area);
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;

private:
    DockedBrowsersArea* fArea;
};
