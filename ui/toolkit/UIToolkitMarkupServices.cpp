#include "ui/toolkit/UIToolkitMarkupServices.h"

#include "ui/toolkit/UIElement.h"

#include <memory>
#include <mutex>

namespace
{
// Read on every drawing thread, replaced once at start-up: a shared pointer swapped under a mutex keeps
// a resolver alive while a caller is inside it.
std::mutex gHooksMutex;
std::shared_ptr<UIToolkitMarkupServices::ColorResolver> gColorResolver;
std::shared_ptr<UIToolkitMarkupServices::IconProvider> gIconProvider;
std::mutex gInstallMutex;
} // namespace

UIToolkitMarkupServices& UIToolkitMarkupServices::Get()
{
    static UIToolkitMarkupServices services;
    return services;
}

void UIToolkitMarkupServices::Install()
{
    std::lock_guard lock(gInstallMutex);
    if (GetUIMarkupServices() != &Get()) InstallUIMarkupServices(&Get());
}

void UIToolkitMarkupServices::SetColorResolver(ColorResolver resolver)
{
    auto shared = resolver ? std::make_shared<ColorResolver>(std::move(resolver)) : nullptr;
    std::lock_guard lock(gHooksMutex);
    gColorResolver = std::move(shared);
}

void UIToolkitMarkupServices::SetIconProvider(IconProvider provider)
{
    auto shared = provider ? std::make_shared<IconProvider>(std::move(provider)) : nullptr;
    std::lock_guard lock(gHooksMutex);
    gIconProvider = std::move(shared);
}

uint32_t UIToolkitMarkupServices::GetColor(uint32_t token)
{
    std::shared_ptr<ColorResolver> resolver;
    {
        std::lock_guard lock(gHooksMutex);
        resolver = gColorResolver;
    }
    return resolver ? (*resolver)(token) : UIThemeMarkupServices::GetColor(token);
}

PDrawSurface* UIToolkitMarkupServices::GetIconBitmap(uint32_t code, uint32_t colour, int32_t size,
                                                     int32_t secondSize)
{
    std::shared_ptr<IconProvider> provider;
    {
        std::lock_guard lock(gHooksMutex);
        provider = gIconProvider;
    }
    return provider ? (*provider)(code, colour, size, secondSize)
                    : UIThemeMarkupServices::GetIconBitmap(code, colour, size, secondSize);
}

bool UIToolkitMarkupServices::GetElementFrame(UIElement* element, PRect* frame)
{
    if (element == nullptr || frame == nullptr) return false;
    *frame = element->GetFrame();
    return frame->IsValid();
}

void UIToolkitMarkupServices::MoveElement(UIElement* element, PPoint position, bool invalidate)
{
    UIElement::MoveTo(element, position, invalidate);
}
