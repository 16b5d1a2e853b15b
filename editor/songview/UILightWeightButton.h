#pragma once

#include "framework/PRect.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <memory>

class PDrawSurface;
class PFormattedText;

// A text button drawn inside a band header, without a window element of its own: the header layout places
// it, the header drawing paints it and the view's mouse handling calls on_click.
struct UILightWeightButton
{
    using Callback = std::function<void(UILightWeightButton*)>;

    // The label colour and the three state colours are colour tokens or ARGB values.
    UILightWeightButton(const char* caption, uint32_t labelColour, uint32_t normal, uint32_t some,
                        uint32_t all);
    ~UILightWeightButton();
    UILightWeightButton(const UILightWeightButton&) = delete;
    UILightWeightButton& operator=(const UILightWeightButton&) = delete;

    // The state a draw shows: the bound byte when there is one (clamped to 0…2), else the own state.
    uint8_t CurrentState() const;
    // A box in the state's fill with the "Slider edge color" edge and the caption in label_color, at R.
    void Draw(PDrawSurface* surface, PRect r);

    uint8_t state = 0;
    // Read instead of state when set; the track's note summaries are bound here.
    const uint8_t* bound_state = nullptr;
    uint32_t colors[4] = {0, 0, 0, 0};
    uint32_t label_color = 0x370000; // "Track header slider label"
    PString label;
    Callback on_click;
    // Never set by the song view.
    Callback second_callback;
    std::unique_ptr<PFormattedText> text;
    PRect rect{0, 0, 1, 1};
};
