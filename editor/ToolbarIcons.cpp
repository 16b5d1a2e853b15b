#include "editor/ToolbarIcons.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"

#include <cmath>

namespace
{
constexpr uint32_t kPlainIconToken = 0xA00000;
constexpr uint32_t kDisabledTextToken = 0xB00C00;
} // namespace

int ToolbarButtonSize()
{
    PFontManager* fonts = PFontManager::Get();
    auto size = static_cast<int>(fonts->GetDefaultLineSpacing());
    if (size <= 7) size += static_cast<int>(fonts->GetLineHeight());
    return size;
}

uint32_t ToolbarIconColour(TESKEditor* editor, uint32_t themeEntry)
{
    // A colour of its own (the Idea Tool's red Generate) whatever the setting.
    if (color_token::IsLiteral(themeEntry)) return themeEntry;
    if (editor == nullptr || editor->Preferences().use_color_icons == 0) return kPlainIconToken;
    // A theme without the entry hands the token back; 0 and 2 name no colour (2 is the "default" mark,
    // which as a colour would be an invisible icon).
    const uint32_t colour = ResolveColorToken(themeEntry);
    if (colour == 0 || colour == 2 || colour == themeEntry) return kPlainIconToken;
    return themeEntry;
}

uint32_t GreyedHistoryIconColour()
{
    const uint32_t base = ResolveColorToken(kDisabledTextToken);
    uint32_t tint = base & 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8)
        tint |= ((((base >> shift) & 0xFF) * 160 / 256) & 0xFF) << shift;
    return tint;
}
