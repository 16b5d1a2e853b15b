// A pop-up menu pictured as the window draws it when it opens.
#pragma once

#include "framework/PDrawSurface.h"
#include "platform/kit/KitMenu.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"

#include <vector>

// The menu (built first when it was not) with the row highlighted, -1 for none.
inline PDrawSurface PopUpPicture(UIPopUp& popUp, int32_t highlighted = -1)
{
    if (!popUp.IsBuilt())
    {
        popUp.BuildNative();
        popUp.SetBuilt(true);
    }
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(popUp.NativeMenu());
    const menu_layout layout = UIMenuLayout::Measure(entries);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(layout.width), static_cast<int>(layout.height));
    UIMenuLayout::Draw(&canvas, layout, entries, highlighted);
    return canvas;
}
