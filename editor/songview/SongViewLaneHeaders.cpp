#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewClip.h"
#include "editor/songview/SongViewTheme.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cmath>

namespace lane_header_paint
{
constexpr uint32_t kLabelColourEntry = 0xFF; // "Label color"
constexpr uint32_t kCompositeFrame = 0xFF808080;
constexpr uint32_t kCompositeKeyLabels = 0xFFFFFFFF;
constexpr uint8_t kBipolarController = 128;
// The piano roll's rhythm-lane display, which the band list sets on rhythm tracks' rolls.
constexpr EditingFlags2 kRhythmLane = 0x100000;

// The controller whose scale the header shows: the lane editor's choice, else the curve's own.
uint8_t ShownController(const segmentinfo& band, uint8_t fallback)
{
    if (const auto* editor = dynamic_cast<const UIMIDICCEditor*>(band.cc_editor)) return editor->controller;
    if (band.curve != nullptr) return band.curve->Controller();
    return fallback;
}

// Three labels down the right of the header: the maximum at the top, the middle level and the minimum at
// the bottom, each beside a short tick. The middle label is left out when the row cannot hold three.
// Returns the top label's left edge, where a caption on the same line must end.
float DrawScale(PDrawSurface* surface, PFormattedText& text, const PRect& area, uint32_t colour,
                const PString& high, const PString& middle, const PString& low)
{
    float topLeft = area.right;
    text.SetColour(colour);
    const float right = area.right - 2;
    const float tickLeft = right - 4;
    auto label = [&](const PString& caption, float y, float tickY)
    {
        surface->FillRect(PRect{tickLeft, tickY, right, tickY + 1}, pixel_mode::Copy, colour);
        if (caption.IsEmpty()) return;
        text.SetText(caption);
        const auto w = static_cast<float>(text.GetWidth());
        const PPoint at{tickLeft - 2 - w, y};
        text.Draw(surface, &at);
        if (y == area.top + 1) topLeft = at.x;
    };
    text.SetText("0");
    const auto h = static_cast<float>(text.GetHeight());
    label(high, area.top + 1, area.top + 1);
    label(low, area.bottom - h - 1, area.bottom - 2);
    if (area.bottom - area.top >= 3 * h + 4)
    {
        const float mid = std::floor((area.top + area.bottom) / 2);
        label(middle, mid - std::floor(h / 2), mid);
    }
    return topLeft;
}

float DrawControllerScale(PDrawSurface* surface, PFormattedText& text, const PRect& area, uint32_t colour,
                          uint8_t controller)
{
    if (controller == kBipolarController)
        return DrawScale(surface, text, area, colour, "100%", "0%", "-100%");
    return DrawScale(surface, text, area, colour, "100%", "50%", "0%");
}

const PhraseParameter* EnvelopeParameter(const segmentinfo& band)
{
    if (band.controller == nullptr || band.controller->CountParameters() == 0) return nullptr;
    const int32_t index = std::clamp(band.parameter_index, 0, band.controller->CountParameters() - 1);
    return band.controller->ParameterAt(index);
}
} // namespace lane_header_paint

PhraseEditorElement2* SongView::PianoRollAbove(const segmentinfo& band)
{
    PhraseEditorElement2* roll = nullptr;
    for (const segmentinfo& other : segments)
    {
        if (&other == &band) return roll;
        if (other.kind == segment_kind::SEG_TRACK || other.kind == segment_kind::SEG_COMPOSITE_TRACK)
            roll = other.piano_roll;
    }
    return nullptr;
}

void SongView::DrawEnvelopeLaneHeader(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy,
                                      PhraseEditorElement2* rollAbove)
{
    using namespace lane_header_paint;
    SongViewSavedClip saved(surface);
    const float top = oy + static_cast<float>(band.y);
    const float bottom = top + static_cast<float>(band.height);
    const auto hw = static_cast<float>(header_width);
    const auto n = static_cast<float>(SeparatorThickness());
    const uint32_t separator = song_theme::Colour(song_theme::kTrackSeparatorLine);
    float x = X;
    float stripeWidth = 0;
    float indent = 0;
    DrawTrackHeaderBackground(surface, band, x, oy, stripeWidth, indent);
    if (rollAbove != nullptr)
    {
        const float left = ox + static_cast<float>(band.x) + 6;
        rollAbove->DrawBeatGrid(surface, PRect{left, top, left + static_cast<float>(band.width), bottom});
    }
    surface->FillRect(PRect{x + hw, bottom - n, x + hw + static_cast<float>(band.width), bottom},
                      pixel_mode::Copy, separator);

    const PhraseParameter* parameter = EnvelopeParameter(band);
    const uint32_t labels = song_theme::Colour(kLabelColourEntry);
    const PRect scale{x, top, x + hw, bottom};
    const uint8_t controller = ShownController(band, PhraseParameter::kEnvelopeController);
    float captionRight = x + hw;
    {
        SongViewSavedClip scaleClip(surface);
        if (NarrowSongViewClip(surface, PRect{X, top, X + hw, bottom}))
        {
            if (controller == PhraseParameter::kEnvelopeController)
            {
                if (parameter != nullptr)
                    captionRight = DrawScale(surface, *ui_text, scale, labels, parameter->text_max,
                                             parameter->text_mid, parameter->text_min) -
                                   3;
            }
            else
                captionRight = DrawControllerScale(surface, *ui_text, scale, labels, controller) - 3;
        }
    }

    ui_text->SetText(parameter != nullptr ? parameter->label : PString());
    {
        SongViewSavedClip captionClip(surface);
        // Cut at the header's edge, and before the scale's top label, which shares its line.
        PRect clip = surface->Clip();
        clip.right = std::min({clip.right, x + hw, captionRight});
        if (clip.left < clip.right && clip.top < clip.bottom)
        {
            surface->SetClip(clip);
            ui_text->SetColour(band.track != nullptr ? TitleColourOf(*band.track)
                                                     : song_theme::Colour(song_theme::kTrackTitle));
            const PPoint at{x + 11, top + 1};
            ui_text->Draw(surface, &at);
        }
    }
    surface->FillRect(PRect{x, bottom - n, x + hw, bottom}, pixel_mode::Copy, separator);
}

void SongView::DrawControllerLaneHeader(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy)
{
    using namespace lane_header_paint;
    (void)ox;
    SongViewSavedClip saved(surface);
    const float top = oy + static_cast<float>(band.y);
    const float bottom = top + static_cast<float>(band.height);
    const auto hw = static_cast<float>(header_width);
    const auto n = static_cast<float>(SeparatorThickness());
    const uint32_t separator = song_theme::Colour(song_theme::kTrackSeparatorLine);
    surface->FillRect(PRect{X + hw, bottom - n, X + hw + static_cast<float>(band.width), bottom},
                      pixel_mode::Copy, separator);
    if (band.curve == nullptr || !NarrowSongViewClip(surface, PRect{X, top, X + hw + 6, bottom})) return;
    float x = X;
    float stripeWidth = 0;
    float indent = 0;
    DrawTrackHeaderBackground(surface, band, x, oy, stripeWidth, indent);
    DrawControllerScale(surface, *ui_text, PRect{x, top, x + hw, bottom},
                        song_theme::Colour(kLabelColourEntry), ShownController(band, 0));
    if (band.controls)
    {
        // The stripe's width is kept free whatever the scheme, so the controls line up across schemes.
        LayoutControllerLaneHeaderControls(*band.controls, x + color_stripe_width + 2, top + 1,
                                           static_cast<float>(band.height));
        DrawHeaderControls(*band.controls, surface);
    }
    surface->FillRect(PRect{x, bottom - n, x + hw, bottom}, pixel_mode::Copy, separator);
}

void SongView::DrawCompositeTrackHeader(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy)
{
    using namespace lane_header_paint;
    SongViewSavedClip saved(surface);
    const float top = oy + static_cast<float>(band.y);
    const float bottom = top + static_cast<float>(band.height);
    const auto width = static_cast<float>(band.width);
    // The band's frame and header stay put when the view scrolls sideways; only the roll moves.
    const float L = X + static_cast<float>(band.x);
    surface->FillRect(PRect{L, bottom - 1, L + width, bottom}, pixel_mode::Copy, kCompositeFrame);
    surface->FillRect(PRect{L, top, L + 6, bottom}, pixel_mode::Copy, kCompositeFrame);
    surface->FillRect(PRect{L, top, L + 6, top + 1}, pixel_mode::Copy, kCompositeFrame);
    surface->FillRect(PRect{X, top, L, bottom - 1}, pixel_mode::Copy,
                      song_theme::Colour(song_theme::kTrackHeader));
    surface->FillRect(PRect{X, bottom - 1, L, bottom}, pixel_mode::Copy, kCompositeFrame);
    {
        SongViewSavedClip controlsClip(surface);
        PRect clip = surface->Clip();
        clip.right = std::min(clip.right, X + static_cast<float>(header_width) - 1);
        if (clip.left < clip.right)
        {
            surface->SetClip(clip);
            LayoutCompositeHeaderControls(header_items_3, X, top, static_cast<float>(band.height));
            DrawHeaderControls(header_items_3, surface);
        }
    }
    PhraseEditorElement2* roll = band.piano_roll;
    if (roll == nullptr) return;
    const PRect clip = surface->Clip();
    if (!NarrowSongViewClip(surface, PRect{clip.left, top, clip.right, bottom})) return;
    roll->MoveTo(PPoint{ox + static_cast<float>(band.x), top}, false);
    roll->ResizeTo(width, static_cast<float>(band.height) - 1, false);
    // The strip's width is what the header's presses test against.
    roll->keyboardWidth = (roll->flags & kRhythmLane) == 0 ? PFontManager::ScaleSize(2.4f) : 0;
    if ((roll->flags & kRhythmLane) == 0)
        roll->DrawKeyboard(surface, L - 1, top, roll->keyboardWidth,
                           song_theme::Colour(song_theme::kTrackTitle));
}

void SongView::DrawCompositeTrackLane(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy)
{
    using namespace lane_header_paint;
    SongViewSavedClip saved(surface);
    PhraseEditorElement2* roll = band.piano_roll;
    const float top = oy + static_cast<float>(band.y);
    const float bottom = top + static_cast<float>(band.height);
    const float keys = PFontManager::ScaleSize(2.4f);
    const float left = ox + static_cast<float>(band.x);
    if (!NarrowSongViewClip(surface, PRect{left - keys, top, left + static_cast<float>(band.width), bottom}))
        return;
    PRect clip = surface->Clip();
    const float laneLeft = X + static_cast<float>(header_width) + (editing_mode == 4 ? idea_column_width : 0);
    clip.left = std::max(clip.left, laneLeft);
    if (clip.right <= clip.left) return;
    surface->SetClip(clip);
    if (!NarrowSongViewClip(surface, GetFrame()) || roll == nullptr) return;
    roll->MoveTo(PPoint{left, top}, false);
    roll->ResizeTo(static_cast<float>(band.width), static_cast<float>(band.height) - 1, false);
    roll->Draw(surface);
    // A lane that found the song busy is painted again on the next frame.
    if (roll->PaintRefused()) InvalidateRect(surface->Clip(), false);
    roll->DrawKeyboard(surface, X + static_cast<float>(band.x) - 1, top, keys, kCompositeKeyLabels);
    // The band's frame stays put over the roll as it scrolls.
    const float L = X + static_cast<float>(band.x);
    surface->FillRect(PRect{L, top, L + 6, bottom}, pixel_mode::Copy, kCompositeFrame);
    surface->FillRect(PRect{L, bottom - 1, L + static_cast<float>(band.width), bottom}, pixel_mode::Copy,
                      kCompositeFrame);
}
