#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>

class UIBorder;
class UIScrollbar;
class UIScrollGroup;

// The options of a scroll group.
constexpr int32_t UISG_CONTENT_MODE = 0x1;
constexpr int32_t UISG_BORDER_NO_RIGHT = 0x2;
constexpr int32_t UISG_BORDER_NO_BOTTOM = 0x4;
constexpr int32_t UISG_BORDER_TOP_LEFT = 0x8;
constexpr int32_t UISG_BORDER_ALL = 0x10;
constexpr int32_t UISG_BORDER_BOTTOM = 0x20;
constexpr int32_t UISG_WINDOW_RESIZER = 0x40;
constexpr int32_t UISG_CONTENT_WIDTH_FOLLOWS = 0x80;
constexpr int32_t UISG_CONTENT_HEIGHT_FILLS = 0x200;
constexpr int32_t UISG_CONTENT_HEIGHT_AT_LEAST = 0x400;
// The content fills the viewport and is never squeezed below its own smallest size: where the viewport is
// smaller, a bar for that direction appears and the content scrolls. The group itself asks for no smallest
// size, so a large content never makes its window grow. Takes the place of the bar modes (made as 0, 0).
constexpr int32_t UISG_FILL_OR_SCROLL = 0x800;
// With UISG_FILL_OR_SCROLL: the group asks for its content's smallest size after all, its height only as far
// as the screen has room below the group's top, so that its window keeps the whole content in view wherever
// the screen allows it; only on a screen too short for the content, or in a window that the window system
// let the user make shorter than that, does it scroll upright.
constexpr int32_t UISG_CONTENT_MINIMUM = 0x1000;
// View mode: the horizontal bar (made as 0) shows while the content's data is wider than the viewport, as
// a list's rows that cannot be squeezed to its width are. Content mode with UISG_CONTENT_WIDTH_FOLLOWS: the
// content follows the viewport's width down to its own smallest width only; narrower, the bar along the
// bottom shows, the content scrolls sideways, and the group grows by the bar's height so the bar hides no
// row.
constexpr int32_t UISG_HORIZONTAL_AS_NEEDED = 0x2000;
// With UISG_FILL_OR_SCROLL: the group asks for its content's smallest and preferred sizes after all, in each
// direction no more than the room given (SetRoom; unlimited until then): a panel keeps its content's sizes
// wherever its window has room for them, and scrolls only in a window smaller than that.
constexpr int32_t UISG_CONTENT_SIZE_IN_ROOM = 0x4000;

// A content element with up to two scroll bars and an optional border. In view mode
// the content is sized to the viewport and scrolls by its own data position; in content mode it is laid out
// at its own size and moved by minus its scroll position, clipped to the viewport.
class UIScrollGroup : public UIElement
{
public:
    // hMode: 0 no horizontal bar (made but hidden), 1 at the top, 2 at the bottom; vMode: 0 none, 1 at the
    // left, 2 at the right.
    UIScrollGroup(int32_t flags, const char* name, int32_t hMode, int32_t vMode, UIElement* content);
    ~UIScrollGroup() override = default;

    // Switching to content mode is one-way, and the border is not remade.
    void SetFlags(int32_t flags);
    UIScrollbar* GetScrollbar(bool vertical) const;
    // The viewport: the frame less the border and the bars.
    PRect GetContentRect() const;
    void SetExtraElements(UIElement* a, UIElement* b, UIElement* c);

    void Draw(PDrawSurface* renderer) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;

    // True when the content's layout changed its limits (a row that broke into more or fewer lines): the
    // layout above runs again with the new ones.
    bool PlaceChildren(const PRect& rect);
    // UISG_FILL_OR_SCROLL: the viewport's bars as the content's smallest size asks, then the content placed.
    bool PlaceFillOrScroll(float left, float top, float right, float bottom);
    // UISG_CONTENT_SIZE_IN_ROOM: the most the group asks for, in each direction; the limits measured next
    // take it.
    void SetRoom(float width, float height) { fRoom = PPoint(width, height); }
    UIElement* Content() const { return content; }
    UIBorder* Border() const { return border; }
    int32_t GroupFlags() const { return groupFlags; }

    int32_t hMode;
    int32_t vMode;
    int32_t groupFlags;
    UIScrollbar* hbar;
    UIScrollbar* vbar;
    UIBorder* border = nullptr;
    UIElement* content;
    uint32_t cornerColor = 0;
    UIElement* extras[3] = {nullptr, nullptr, nullptr};
    float extraWidth = 0;
    PPoint lastContentScroll{-1, -1};

private:
    bool fPlacingAgain = false; // the bars changed: the placement under way runs once more
    // Content mode, UISG_HORIZONTAL_AS_NEEDED: the height the bottom bar adds to the group while it shows.
    float fBarRoom = 0;
    float V() const;
    float H() const;
    // The corner square (both bars) as Draw fills it.
    PRect CornerRect() const;
    // Resized without relayout, then laid out at that size when a group.
    static bool SizeContent(UIElement* element, float width, float height);
    // Content mode, UISG_CONTENT_WIDTH_FOLLOWS: the content's width for a viewport of that width.
    float FollowedWidth(float viewWidth) const;
    PPoint ContentScroll() const;
    // UISG_CONTENT_MINIMUM: the height the screen (or a window held shorter than it asked) leaves from the
    // group's top down.
    float ScreenRoomBelowTop() const;

    // UISG_CONTENT_MINIMUM: the top the last limits were measured at, and whether the screen's room held the
    // smallest height below the content's there.
    float fMinimumTop = 0;
    bool fHeldByScreen = false;
    // UISG_CONTENT_SIZE_IN_ROOM: what the group asks for at most, and the content's size when it was last
    // measured after its layout.
    PPoint fRoom{64000, 64000};
    PPoint fMeasuredAt{-1, -1};
};
