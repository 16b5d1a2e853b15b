#include "ui/toolkit/UIThemeMarkupServices.h"

#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIIcons.h"

uint32_t UIThemeMarkupServices::GetColor(uint32_t token)
{
    const UIColorManager* manager = UIColorManager::Current();
    return manager != nullptr ? manager->GetColor(token) : token;
}

PDrawSurface* UIThemeMarkupServices::GetIconBitmap(uint32_t code, uint32_t colour, int32_t size,
                                                   int32_t secondSize)
{
    return ::GetIconBitmap(code, colour, size, secondSize);
}

bool UIThemeMarkupServices::GetElementFrame(UIElement*, PRect*)
{
    return false;
}

void UIThemeMarkupServices::MoveElement(UIElement*, PPoint, bool) {}
