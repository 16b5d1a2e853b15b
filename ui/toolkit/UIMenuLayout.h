#pragma once

#include "framework/PRect.h"
#include "platform/kit/KitMenu.h"

#include <cstdint>
#include <vector>

class PDrawSurface;

// Where a menu's entries lie in its pop-up window, in pixels from the window's top-left corner.
struct menu_layout
{
    float width = 0;
    float height = 0;
    std::vector<PRect> rows; // one per entry
};

// How our pop-up menus look: measured and painted with our renderer in the theme's menu colours. A row has
// a check column at the left, the label, the shortcut column right-aligned, and the sub-menu arrow at the
// right edge; separators are thin rows with a line.
class UIMenuLayout
{
public:
    static constexpr float kBorder = 1;
    static constexpr float kSeparatorHeight = 7;
    static constexpr float kCheckColumn = 22;
    static constexpr float kShortcutGap = 24;
    static constexpr float kArrowColumn = 18;
    static constexpr float kRightPadding = 8;
    static constexpr float kMinimumWidth = 80;

    static menu_layout Measure(const std::vector<kit_menu_entry>& entries);
    // The row under the point (window pixels), or -1.
    static int32_t RowAt(const menu_layout& layout, PPoint point);
    // Paints the menu into a window of the layout's width and the height given (0 or less: the layout's),
    // its rows scrolled up by scrollY, the row highlighted (-1: none) drawn selected.
    static void Draw(PDrawSurface* surface, const menu_layout& layout,
                     const std::vector<kit_menu_entry>& entries, int32_t highlighted, float scrollY = 0,
                     float windowHeight = 0);
    // Whether the user can choose the entry, or open it when it has a sub-menu.
    static bool IsSelectable(const kit_menu_entry& entry);
};
