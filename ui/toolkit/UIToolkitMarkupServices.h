#pragma once

#include "ui/toolkit/UIThemeMarkupServices.h"

#include <cstdint>
#include <functional>

// What the toolkit gives the framework's text markup: theme colours and icons (through the colour manager
// and the icon cache), and the frames of elements placed inside text and their moves. A resolver or icon
// provider plugged in here takes the place of the theme's.
class UIToolkitMarkupServices : public UIThemeMarkupServices
{
public:
    using ColorResolver = std::function<uint32_t(uint32_t token)>;
    using IconProvider =
        std::function<PDrawSurface*(uint32_t code, uint32_t colour, int32_t size, int32_t second)>;

    // The process-wide services, made on first use.
    static UIToolkitMarkupServices& Get();
    // Installs the process-wide services into the framework unless they are installed already.
    static void Install();

    void SetColorResolver(ColorResolver resolver);
    void SetIconProvider(IconProvider provider);

    uint32_t GetColor(uint32_t token) override;
    PDrawSurface* GetIconBitmap(uint32_t code, uint32_t colour, int32_t size, int32_t secondSize) override;
    bool GetElementFrame(UIElement* element, PRect* frame) override;
    void MoveElement(UIElement* element, PPoint position, bool invalidate) override;

private:
    UIToolkitMarkupServices() = default;
};
