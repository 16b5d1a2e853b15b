#pragma once

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIToolkitMarkupServices.h"

#include <cstdint>
#include <vector>

// Widgets resolve their colours through the process-wide colour manager. A test that draws them puts a
// built-in theme on that manager for its own time and gives the manager its old colours back afterwards,
// so that the order tests run in never changes a picture.
class ThemeScope
{
public:
    explicit ThemeScope(const char* theme)
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIToolkitMarkupServices::Install();
        UIColorManager* manager = UIColorManager::Get();
        fSaved = manager->ColorData();
        manager->ApplyBuiltinTheme(theme, false);
    }
    ~ThemeScope()
    {
        UIColorManager::Get()->ApplyColorData(fSaved.data(), static_cast<int>(fSaved.size()), false);
    }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

private:
    std::vector<uint8_t> fSaved;
};

inline uint32_t ThemeColor(uint32_t token)
{
    return UIColorManager::Get()->GetColor(token);
}

// A surface at (0, 0) filled with the theme's window background.
inline PDrawSurface WindowCanvas(int width, int height)
{
    PDrawSurface surface;
    surface.InitFromRect(PRect{0, 0, float(width), float(height)});
    surface.FillRect(surface.Bounds(), pixel_mode::Copy, ThemeColor(0xF00000));
    return surface;
}

#include "ui/toolkit/UIElement.h"

// Draws the element and its subtree as a window's drawing pass does: each element with the clip narrowed to
// its frame (inside its parent's clip).
inline void DrawElementTree(PDrawSurface* surface, UIElement* element, const PRect& parentClip)
{
    if (element == nullptr || element->IsHidden()) return;
    const PRect clip = parentClip & element->GetFrame();
    if (!clip.IsValid()) return;
    surface->SetClip(clip);
    element->Draw(surface);
    for (int i = 0; i < element->CountChildren(); ++i)
        DrawElementTree(surface, element->ChildAt(i), clip);
    surface->SetClip(parentClip);
}
