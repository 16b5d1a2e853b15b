#pragma once

#include "framework/FourCC.h"

#include <cstdint>
#include <memory>

class MIDICCCurve;
class PDrawSurface;
class PFormattedText;
class Song;
class SongView;
class Track;
class UIElement;
class UILightWeightSlider;
struct UILightWeightButton;

// One small control of a band header: an icon button, a label, a colour bar, a meter, a text button, a
// slider or an embedded widget. Headers are flat lists of these, rebuilt with the band list, placed by the
// header layout and hit-tested by the view's mouse handling, which dispatches on `id`.
struct mini_element_info
{
    // Called without a surface it answers whether the control is available now; with one it draws.
    using DrawFunction = bool (*)(mini_element_info*, PDrawSurface*, SongView*);

    uint32_t id = 0;
    uint8_t visible = 1;
    uint8_t available = 1;
    float x = 0;
    float y = 0;
    float width = 0;
    // Negative: the control takes the header's free width plus this, at most max_width.
    float width_adjust = 0;
    float height = 0;
    float max_width = 64000.0f;
    // Non-zero: bitmap_alt is drawn instead of bitmap. Neither image is owned.
    uint32_t use_alt_bitmap = 0;
    PDrawSurface* bitmap = nullptr;
    PDrawSurface* bitmap_alt = nullptr;
    UIElement* element = nullptr; // owned by the view's child tree
    std::unique_ptr<PFormattedText> text;
    std::unique_ptr<UILightWeightSlider> slider;
    std::unique_ptr<UILightWeightButton> button;
    DrawFunction draw = nullptr;
    Track* track = nullptr;
    Song* song = nullptr;
    MIDICCCurve* curve = nullptr;
    // A slider's controller index; -2 the audio gain slider, -3 the level meter.
    int32_t index = 0;

    // A track control.
    mini_element_info(uint32_t code, Track* owner, DrawFunction function, float w, float h);
    // A song control (the master-track header).
    mini_element_info(uint32_t code, Song* owner, DrawFunction function, float w, float h);
    // A controller-lane control.
    mini_element_info(uint32_t code, Track* owner, MIDICCCurve* laneCurve, DrawFunction function, float w,
                      float h);
    // An embedded widget ('UIEl'), sized by the header layout.
    mini_element_info(Track* owner, UIElement* widget);
    ~mini_element_info();
    mini_element_info(const mini_element_info&) = delete;
    mini_element_info& operator=(const mini_element_info&) = delete;

    // Hit rule of the mouse handling: visible, available and inside (right and bottom exclusive).
    bool Hits(float px, float py) const
    {
        return visible != 0 && available != 0 && px >= x && px < x + width && py >= y && py < y + height;
    }
};
