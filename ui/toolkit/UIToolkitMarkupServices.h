#pragma once

#include "framework/UIMarkupServices.h"

#include <cstdint>
#include <functional>

// What the toolkit gives the framework's text markup: the frames of elements placed inside text and their
// moves. Theme colours and icon bitmaps come from the colour manager and the icon cache, which plug their
// resolvers in here; until they do, tokens stay as they are and icons draw nothing.
class UIToolkitMarkupServices : public UIMarkupServices
{
public:
    using ColorResolver = std::function<uint32_t(uint32_t token)>;
    using IconProvider =
        std::function<PDrawSurface*(uint32_t code, uint32_t colour, int32_t size, int32_t second)>;

    // The process-wide services, made on first use.
    static UIToolkitMarkupServices& Get();
    // Installs the process-wide services into the framework (once; later calls change nothing).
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
