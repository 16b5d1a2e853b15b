#pragma once

#include "framework/PRect.h"
#include "framework/TObjectList.h"

#include <cstdint>
#include <memory>
#include <vector>

class MIDICCCurve;
class PhraseController;
class PhraseEditorElement2;
class SongFragment;
class Track;
class UIElement;
class UIGuitarChordView;
struct mini_element_info;

// The kinds of the song view's bands, in the order they are stacked. Other panels and the mouse handling
// compare these numbers, so they are fixed.
namespace segment_kind
{
constexpr int32_t SEG_TRACK = 0;
constexpr int32_t SEG_TIMELINE = 1;
constexpr int32_t SEG_MASTER_TRACK = 2;
constexpr int32_t SEG_ENVELOPE_LANE = 3;
constexpr int32_t SEG_CONTROLLER_LANE = 4;
constexpr int32_t SEG_STRUCTURE_STRIP = 6;
constexpr int32_t SEG_VOICING_TRACK = 7;
constexpr int32_t SEG_END_ROW = 10;
constexpr int32_t SEG_COMPOSITE_TRACK = 1000;
} // namespace segment_kind

// One chord cell of the master-track band, in content pixels.
struct segmentphrase
{
    static constexpr uint32_t kOutOfScale = 4;
    static constexpr uint32_t kHovered = 2;

    SongFragment* fragment = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t color = 0;
    uint32_t flags = 0;
    // Where the painter put the cell's captions; the mouse handling hit-tests them.
    PRect scale_caption{0, 0, 0, 0};
    PRect tempo_caption{0, 0, 0, 0};
    PRect signature_caption{0, 0, 0, 0};
    // The cell's guitar fingering while guitar chords are shown and the slot has a chord; the view owns it.
    UIGuitarChordView* guitar_view = nullptr;

    bool OutOfScale() const { return (flags & kOutOfScale) != 0; }
};

// One laid-out band of the song view. Positions are content pixels: the scroll offset is applied only when
// the band is drawn or hit-tested.
struct segmentinfo
{
    int32_t kind = segment_kind::SEG_TRACK;
    Track* track = nullptr;
    PhraseController* controller = nullptr;
    int32_t parameter_index = 0;
    MIDICCCurve* curve = nullptr;
    UIElement* cc_editor = nullptr;
    PhraseEditorElement2* piano_roll = nullptr;
    UIElement* voicing_editor = nullptr;
    UIElement* idea_panel = nullptr;
    UIElement* live_controls = nullptr;
    int32_t start = 0;
    int32_t length = 0;
    // Master-track band only: its chord cells.
    std::unique_ptr<std::vector<segmentphrase>> phrases;
    // The band's own header controls (track bands, controller lanes, the end row); null for the kinds whose
    // controls live in the view's lists.
    std::unique_ptr<TObjectList<mini_element_info*>> controls;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 16;
    int32_t height = 16;
    int32_t min_height = 20;
    uint32_t color = 0xFFFFFFFF;

    void SetRect(int32_t left, int32_t top, int32_t w, int32_t h)
    {
        x = left;
        y = top;
        width = w;
        height = h;
    }
    bool Contains(float px, float py) const
    {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};
