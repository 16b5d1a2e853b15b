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
    UIElement* element = nullptr; // owned by the view's child tree
    std::unique_ptr<PFormattedText> text;
    DrawFunction draw = nullptr;
    Track* track = nullptr;
    Song* song = nullptr;
    MIDICCCurve* curve = nullptr;
    int32_t index = 0;
    // The fixed text of a title label; a track's title shows the track's name instead.
    const char* caption = nullptr;

    mini_element_info();
    mini_element_info(uint32_t code, float w, float h, DrawFunction function, Track* owner);
    ~mini_element_info();
    mini_element_info(const mini_element_info&) = delete;
    mini_element_info& operator=(const mini_element_info&) = delete;
};
