#include "ui/toolkit/UIMenuLayout.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/UIColorManager.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr uint32_t kMenuBackground = 0xBB0000;
constexpr uint32_t kMenuText = 0xBC0000;
constexpr uint32_t kMenuSelectedBackground = 0xBD0000;
constexpr uint32_t kMenuSelectedText = 0xBE0000;
constexpr uint32_t kMenuDisabledText = 0xBF0000;

uint32_t MenuColour(uint32_t token)
{
    return UIColorManager::Get()->GetColor(token) | 0xFF000000;
}

// The system font with a reference the holder gives back.
struct menu_font
{
    PFontManager* manager = PFontManager::Get();
    PFont* font = nullptr;
    menu_font()
    {
        manager->LoadEmbeddedFonts();
        font = manager->GetSystemFont();
    }
    ~menu_font()
    {
        if (font != nullptr) font->Release();
    }
    menu_font(const menu_font&) = delete;
    menu_font& operator=(const menu_font&) = delete;
    int32_t Width(const std::string& text) const
    {
        if (text.empty() || font == nullptr) return 0;
        int32_t width = 0;
        manager->MeasureText(text.data(), static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)),
                             font, &width, nullptr);
        return width;
    }
};

void DrawCheckMark(PDrawSurface* surface, const PRect& row, uint32_t colour)
{
    const float cx = row.left + UIMenuLayout::kCheckColumn / 2;
    const float cy = std::floor((row.top + row.bottom) / 2);
    surface->DrawThickLineAA(cx - 5, cy, cx - 2, cy + 3, colour, 2);
    surface->DrawThickLineAA(cx - 2, cy + 3, cx + 4, cy - 4, colour, 2);
}

void DrawSubMenuArrow(PDrawSurface* surface, const PRect& row, uint32_t colour)
{
    // A solid triangle pointing right, one pixel column at a time.
    const float left = row.right - UIMenuLayout::kArrowColumn + 6;
    const float cy = std::floor((row.top + row.bottom) / 2);
    for (int column = 0; column < 5; ++column)
    {
        const float half = static_cast<float>(4 - column);
        surface->FillRect(PRect(left + static_cast<float>(column), cy - half,
                                left + static_cast<float>(column) + 1, cy + half + 1),
                          pixel_mode::Copy, colour);
    }
}
} // namespace

bool UIMenuLayout::IsSelectable(const kit_menu_entry& entry)
{
    return !entry.separator && (entry.state & kit_menu_state::kDisabled) == 0;
}

menu_layout UIMenuLayout::Measure(const std::vector<kit_menu_entry>& entries)
{
    menu_font font;
    const float rowHeight = std::ceil(font.manager->GetLineHeight(nullptr, font.font));
    menu_layout layout;
    layout.rows.reserve(entries.size());
    float labelWidth = 0;
    float shortcutWidth = 0;
    bool anySubMenu = false;
    float y = kBorder;
    for (const kit_menu_entry& entry : entries)
    {
        const float height = entry.separator ? kSeparatorHeight : rowHeight;
        layout.rows.emplace_back(kBorder, y, kBorder, y + height);
        y += height;
        if (entry.separator) continue;
        std::string label, shortcut;
        kit_menus::SplitShownText(entry.text, &label, &shortcut);
        labelWidth = std::max(labelWidth, static_cast<float>(font.Width(label)));
        shortcutWidth = std::max(shortcutWidth, static_cast<float>(font.Width(shortcut)));
        anySubMenu = anySubMenu || entry.subMenu != 0;
    }
    float inner = kCheckColumn + labelWidth + (shortcutWidth > 0 ? kShortcutGap + shortcutWidth : 0) +
                  (anySubMenu ? kArrowColumn : kRightPadding);
    inner = std::max(std::ceil(inner), kMinimumWidth);
    layout.width = inner + 2 * kBorder;
    layout.height = y + kBorder;
    for (PRect& row : layout.rows)
        row.right = kBorder + inner;
    return layout;
}

int32_t UIMenuLayout::RowAt(const menu_layout& layout, PPoint point)
{
    if (point.x < kBorder || point.x >= layout.width - kBorder) return -1;
    // Rows are in order from the top: a binary search keeps long menus cheap to hover.
    auto found = std::upper_bound(layout.rows.begin(), layout.rows.end(), point.y,
                                  [](float y, const PRect& row) { return y < row.bottom; });
    if (found == layout.rows.end() || point.y < found->top) return -1;
    return static_cast<int32_t>(found - layout.rows.begin());
}

void UIMenuLayout::Draw(PDrawSurface* surface, const menu_layout& layout,
                        const std::vector<kit_menu_entry>& entries, int32_t highlighted, float scrollY,
                        float windowHeight)
{
    if (surface == nullptr) return;
    const uint32_t background = MenuColour(kMenuBackground);
    const uint32_t text = MenuColour(kMenuText);
    const uint32_t disabled = MenuColour(kMenuDisabledText);
    const uint32_t selectedBackground = MenuColour(kMenuSelectedBackground);
    const uint32_t selectedText = MenuColour(kMenuSelectedText);
    const PRect bounds(0, 0, layout.width, windowHeight > 0 ? windowHeight : layout.height);
    surface->FillRect(bounds, pixel_mode::Copy, background);

    menu_font font;
    float textOffset = 0;
    font.manager->GetLineHeight(&textOffset, font.font);
    const PRect visible = surface->Clip();
    PAutoLock lock(font.manager->Lock());
    for (size_t i = 0; i < entries.size() && i < layout.rows.size(); ++i)
    {
        PRect row = layout.rows[i];
        row.top -= scrollY;
        row.bottom -= scrollY;
        if (row.bottom <= visible.top || row.top >= visible.bottom) continue;
        const kit_menu_entry& entry = entries[i];
        if (entry.separator)
        {
            const float y = std::floor((row.top + row.bottom) / 2);
            surface->FillRect(PRect(row.left + 4, y, row.right - 4, y + 1), pixel_mode::Copy,
                              BlendColorsSetAlpha(background, disabled, 128) | 0xFF000000);
            continue;
        }
        const bool selected = static_cast<int32_t>(i) == highlighted && IsSelectable(entry);
        if (selected) surface->FillRect(row, pixel_mode::Copy, selectedBackground);
        const uint32_t colour = (entry.state & kit_menu_state::kDisabled) ? disabled
                                : selected                                ? selectedText
                                                                          : text;
        if (entry.state & kit_menu_state::kChecked) DrawCheckMark(surface, row, colour);
        if (entry.subMenu != 0) DrawSubMenuArrow(surface, row, colour);
        std::string label, shortcut;
        kit_menus::SplitShownText(entry.text, &label, &shortcut);
        const int32_t rowHeight = static_cast<int32_t>(row.Height());
        const int32_t top = static_cast<int32_t>(row.top + textOffset);
        const int32_t boxHeight = std::max(1, rowHeight - static_cast<int32_t>(textOffset));
        if (!label.empty() && font.font != nullptr)
            font.manager->DrawText(label.data(),
                                   static_cast<int32_t>(std::min<size_t>(label.size(), INT32_MAX)), font.font,
                                   font.Width(label), boxHeight, colour, surface,
                                   static_cast<int32_t>(row.left + kCheckColumn), top);
        if (!shortcut.empty() && font.font != nullptr)
        {
            const int32_t width = font.Width(shortcut);
            const float right = row.right - (entry.subMenu != 0 ? kArrowColumn : kRightPadding);
            font.manager->DrawText(
                shortcut.data(), static_cast<int32_t>(std::min<size_t>(shortcut.size(), INT32_MAX)),
                font.font, width, boxHeight, colour, surface, static_cast<int32_t>(right) - width, top);
        }
    }
    // The frame last, over rows that reach the edge.
    surface->FrameRect(bounds, pixel_mode::Copy, BlendColorsSetAlpha(background, text, 90) | 0xFF000000);
}
