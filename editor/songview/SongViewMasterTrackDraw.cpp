// The master track's lane: one block per chord with its name, its guitar fingering below it when guitar
// chords are shown, and the scale, tempo and signature captions in the strip under the blocks; the marker
// line Alt shows over a chord.
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr uint32_t kScaleChangeBar = 0xFF000000;
// Used in turn down the marker line, the first colour on its top dash.
constexpr uint32_t kMarkerDashes[2] = {0xFFFF5555, 0xFFFFFFFF};
constexpr float kMarkerDash = 4;
// Captions may overhang their block's right end by this much.
constexpr float kCaptionOverhang = 100;
// Opacity steps of a short fade, strongest first: a block's right end uses one pixel column for
// each step, a caption's left side two pixels.
constexpr uint32_t kFadeAlphas[4] = {0xC0, 0x90, 0x60, 0x30};

// Rectangles that do not meet give a result whose right lies below its left or whose bottom lies
// above its top, so callers test it with MasterIsEmpty. Spans 0 to 10 and 20 to 30 give left 20,
// right 10.
PRect MasterIntersect(const PRect& a, const PRect& b)
{
    return PRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

bool MasterIsEmpty(const PRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

void MasterFill(PDrawSurface* s, float left, float top, float right, float bottom, uint32_t colour)
{
    s->FillRect(PRect{left, top, right, bottom}, pixel_mode::Copy, colour);
}

void MasterBlend(PDrawSurface* s, float left, float top, float right, float bottom, uint32_t colour)
{
    s->FillRect(PRect{left, top, right, bottom}, pixel_mode::Blend, colour);
}

uint32_t Channel(uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

// Each of red, green and blue through f, alpha kept.
template <typename F> uint32_t MapChannels(uint32_t colour, F&& f)
{
    // The mask wraps a result above 255 instead of clamping it, so f has to stay in range. The
    // formulas used here do at the top end: (221 * 255 + 8925) >> 8 and (96 * 255 + 40800) >> 8
    // are both 255.
    return (colour & 0xFF000000) | (f(Channel(colour, 16)) & 0xFF) << 16 |
           (f(Channel(colour, 8)) & 0xFF) << 8 | (f(Channel(colour, 0)) & 0xFF);
}

// A chord's name drawn on a block of nearly its own colour is moved away from it: darker on a bright block,
// lighter on a dark one.
uint32_t ContrastingName(uint32_t name, uint32_t block)
{
    // The sum of three channel differences, from 0 for equal colours to 765 for black against
    // white.
    int distance = 0;
    for (int shift : {16, 8, 0})
        distance +=
            std::abs(static_cast<int>(Channel(name, shift)) - static_cast<int>(Channel(block, shift)));
    if (distance >= 80) return name;
    // The weights add up to 256, so brightness stays within 0 to 255. Name 0xFF404040 on block
    // 0xFF505050 has distance 48 and brightness 80, so each channel becomes (96 * 64 + 40800) >> 8
    // = 183 and the name turns light.
    const uint32_t brightness =
        (76 * Channel(block, 16) + 152 * Channel(block, 8) + 28 * Channel(block, 0)) / 256;
    if (brightness >= 140) return MapChannels(name, [](uint32_t c) { return (96 * c) >> 8; });
    return MapChannels(name, [](uint32_t c) { return (96 * c + 40800) >> 8; });
}

} // namespace

PString SongView::SignatureCaption(const TimeSignature& signature)
{
    // A signature a bar can have; anything else a file may hold shows as "-/-".
    const int n = signature.numerator;
    const int d = signature.denominator;
    const bool shown = n >= 1 && n <= 16 && (d == 1 || d == 2 || d == 4 || d == 8 || d == 16);
    // 3/4 is shown as it is; 17/4 fails on its numerator and 4/3 on its denominator.
    return shown ? PString::Format("%d/%d", n, d) : PString("-/-");
}

PString SongView::TempoCaption(float tempo)
{
    // Rounds for display alone: 119.6 reads "120 BPM".
    return PString::Format("%.0f BPM", static_cast<double>(tempo));
}

// Paints back to front inside one clip: the strip, the blocks from left to right, then the marker
// line. ox shifts the stored x of the row and its blocks, top their stored y. Besides drawing, it
// refreshes the caption rectangles of the blocks it reaches.
void SongView::DrawMasterTrack(PDrawSurface* surface, segmentinfo& band, float left, float top, float ox)
{
    const PRect saved = surface->Clip();
    // Zero without guitar chords, so the same sums serve both cases. The row hangs below the band,
    // which is why it is added to the clip's bottom and to each block's bottom.
    const float guitarRow = fGuitarViews.ShowsGuitarChords() ? static_cast<float>(chord_name_height) : 0;
    const float laneLeft = static_cast<float>(band.x) + ox;
    const float laneRight = laneLeft + static_cast<float>(band.width);
    const float bandTop = top + static_cast<float>(band.y);
    const float bandBottom = bandTop + static_cast<float>(band.height);
    PRect clip = MasterIntersect(saved, PRect{laneLeft, bandTop, laneRight, bandBottom + guitarRow});
    if (MasterIsEmpty(clip)) return;

    const KeyboardFocusHandler* focus = editor != nullptr ? editor->GetFocusHandler() : nullptr;
    // The selection looks active while the keyboard focus is on the master track, so a focus
    // change needs a redraw.
    const uint32_t selection = focus != nullptr && focus->CurrentArea() == FourCC("mast")
                                   ? master_colors[song_theme::kMasterActiveSelection]
                                   : master_colors[song_theme::kMasterInactiveSelection];
    // Nothing of the lane reaches into the header or the Idea Tool column.
    const float columnsRight =
        left + static_cast<float>(header_width) + (editing_mode == 4 ? idea_column_width : 0);
    // Moving the left edge can empty a clip that passed the first test, for a lane scrolled wholly
    // behind the columns, hence the second test.
    clip.left = std::max(clip.left, columnsRight);
    if (MasterIsEmpty(clip)) return;
    surface->SetClip(clip);

    const uint32_t background = master_colors[song_theme::kMasterBackground];
    const uint32_t grid = master_colors[song_theme::kMasterGrid];
    // The strip is the band's lowest text line: a band from 40 to 100 with a line height of 16 has
    // its strip from 84 to 100.
    const float stripTop = bandBottom - static_cast<float>(line_height);
    MasterFill(surface, laneLeft, stripTop, laneRight, bandBottom, background);
    MasterBlend(surface, laneLeft, stripTop - 1, laneRight, stripTop, grid);
    MasterFill(surface, laneLeft, bandTop, laneLeft + 20, stripTop, background);

    // The pipeline holds the lock already (it is recursive); refused, the blocks are drawn without it as
    // the pipeline does.
    const bool locked = segment_lock.Lock();
    const bool keyboardInput = song != nullptr && song->keyboardChordInput != 0;
    int32_t descent = 0;
    if (chord_text && chord_text->Font() != nullptr)
    {
        int32_t ascent = 0;
        int32_t gap = 0;
        chord_text->Font()->GetAscentDescentGap(&ascent, &descent, &gap);
    }
    // Raises the name by about two thirds of the font's descent, in whole pixels: a descent of 6
    // gives 4. Without a font the descent stays 0 and nothing is raised.
    const float nameLift = std::round(0.65f * static_cast<float>(descent));
    // Only the left edge limits anything in practice; the large right and bottom leave the rest to
    // the surface's clip.
    const PRect guitarClip{left + static_cast<float>(header_width) + idea_column_width + 6, 0, 64000, 64000};

    if (band.phrases)
        for (segmentphrase& block : *band.phrases)
        {
            // Done before the visibility tests, so a block passed over by them is left with an
            // empty view clip; a drawn block gets guitarClip further down.
            if (block.guitar_view != nullptr) block.guitar_view->SetClipRect(PRect{-1, -1, 0, 0});
            const float bx = static_cast<float>(block.x) + ox;
            const float blockTop = top + static_cast<float>(block.y);
            const float blockBottom = blockTop + static_cast<float>(block.height) + guitarRow;
            const float blockRight = bx + static_cast<float>(block.width);
            // Stopping at the first block beyond the right edge relies on the blocks lying in
            // order from left to right.
            if (bx > clip.right || clip.bottom < blockTop || clip.top > bandBottom) break;
            // Skips on instead of stopping, as later blocks may be in view. A block ending at 250
            // is still drawn for a clip starting at 300, since its captions may reach 350.
            if (blockRight + kCaptionOverhang < clip.left) continue;
            SongFragment* fragment = block.fragment;

            // Recording wins over selection, and selection over the block's own colour.
            uint32_t colour = block.color;
            if (fragment != nullptr && fragment->recording)
                colour = master_colors[song_theme::kMasterRecording];
            else if (fragment != nullptr && fragment->selected)
                colour = selection;
            // The gradient runs from a lighter top to a darker bottom: a channel of 128 becomes
            // 145 and 110, one of 0 becomes 34 and 0.
            const uint32_t lighter = MapChannels(colour, [](uint32_t c) { return (221 * c + 8925) >> 8; });
            const uint32_t darker = MapChannels(colour, [](uint32_t c) { return (221 * c) >> 8; });
            surface->FillGradientRect(PRect{bx, blockTop, blockRight, blockBottom}, PPoint{bx, blockTop},
                                      PPoint{bx, blockBottom}, lighter, darker);

            // Captions start where the block ends, guitar row included. As blocks go left to
            // right, a long caption is painted over by the captions of the block after it.
            DrawMarkerCaptions(surface, block, bx, blockBottom);

            MasterBlend(surface, bx, blockTop, bx + 1, blockBottom, grid);
            MasterBlend(surface, bx, blockTop, blockRight, blockTop + 1, grid);
            MasterBlend(surface, bx, blockBottom - 1, blockRight, blockBottom, grid);

            // Declared outside the chord test because the guitar view takes the same colour, even
            // for a block without a chord.
            uint32_t nameColour = master_colors[song_theme::kMasterChordText];
            const BasicChord* chord = fragment != nullptr ? fragment->GetChord() : nullptr;
            if (chord != nullptr && chord_text)
            {
                // The first match decides: hover, then keyboard chord input, then a chord outside
                // the scale, then selection.
                if (hover[0] == &block)
                    nameColour = master_colors[song_theme::kMasterHover];
                else if (keyboardInput)
                    nameColour = master_colors[song_theme::kMasterOverriddenChord];
                else if (block.OutOfScale())
                    nameColour = master_colors[song_theme::kMasterNonScaleChord];
                else if (fragment->selected)
                    nameColour = master_colors[song_theme::kMasterSelectedChord];
                // Applies to whichever colour was picked above, hover included, as long as the
                // chord is out of scale.
                if (block.OutOfScale()) nameColour = ContrastingName(nameColour, colour);
                // The name is built from local copies of chord and scale, which keeps the
                // fragment's own data out of the call.
                BasicChord named = *chord;
                const Scale* inForce = fragment->GetScale(0);
                Scale scale = inForce != nullptr ? *inForce : SongFragment::DefaultScale();
                const int32_t style = fragment->GetInheritedValue();
                chord_text->SetText(named.GetFullName(static_cast<uint32_t>(style), &scale, true, true,
                                                      nullptr, true, true, 0.5f));
                chord_text->SetColour(nameColour);
                const PPoint at{bx + 4, blockTop + 1 - nameLift};
                chord_text->Draw(surface, &at);
            }

            if (UIGuitarChordView* view = block.guitar_view)
            {
                view->MoveTo(PPoint{bx + 4, blockTop + static_cast<float>(block.height)}, false);
                view->ResizeTo(static_cast<float>(block.width), static_cast<float>(chord_name_height), false);
                view->SetClipRect(guitarClip);
                view->SetColourOverride(nameColour);
                // The view synchronises with its chord as it draws; its own clip keeps it off the columns.
                const PRect before = surface->Clip();
                UIWindowBase::DrawDetached(view, before, surface);
                // Later blocks and the marker line rely on the lane's clip, whatever the view's
                // drawing left set.
                surface->SetClip(before);
            }

            // Fades a name or fingering that is too long into the block's colour, so it has to
            // come after both. With blockRight at 200, column 199 gets alpha 0xC0 and column 196
            // gets 0x30. The bottom grid line is spared.
            const uint32_t rgb = colour & 0x00FFFFFF;
            for (int i = 0; i < 4; ++i)
            {
                const float x = blockRight - static_cast<float>(i) - 1;
                MasterBlend(surface, x, blockTop, x + 1, blockBottom - 1, kFadeAlphas[i] << 24 | rgb);
            }

            // A scale marker at tick 0 gets no bar, as nothing precedes it to change from.
            if (fragment != nullptr && fragment->scaleMarker && fragment->start > 0)
                MasterFill(surface, bx, blockTop + 1, bx + 2, blockBottom - 1, kScaleChangeBar);
        }

    // Drawn last to lie over the blocks, while the lane's clip still applies.
    DrawChordMarker(surface, top);
    if (locked) segment_lock.Unlock();
    // The early returns all come before the clip is set, so this one restore is enough.
    surface->SetClip(saved);
}

void SongView::DrawChordMarker(PDrawSurface* surface, float top)
{
    // A zero bottom or a span without height means there is no marker to draw.
    if (chord_marker.bottom == 0 || chord_marker.bottom <= chord_marker.top) return;
    const float bottom = top + static_cast<float>(chord_marker.bottom);
    int dash = 0;
    // The last dash is cut at the bottom: a line from 10 to 24 has dashes at 10, 14 and 18, and
    // one of two pixels at 22.
    for (float y = top + static_cast<float>(chord_marker.top); y < bottom; y += kMarkerDash, ++dash)
        MasterFill(surface, chord_marker.x - 1, y, chord_marker.x + 1, std::min(y + kMarkerDash, bottom),
                   kMarkerDashes[dash % 2]);
}

// Lays out up to three captions in a row, scale, tempo and signature, and stores where each one
// landed in the cell. left and top are the strip's position under the block on the surface.
void SongView::DrawMarkerCaptions(PDrawSurface* surface, segmentphrase& cell, float left, float top)
{
    const PRect none{0, 0, -1, -1};
    // Cleared before any return, so a caption no longer shown leaves no old rectangle behind.
    cell.scale_caption = cell.tempo_caption = cell.signature_caption = none;
    SongFragment* slot = cell.fragment;
    if (slot == nullptr || !ui_text) return;
    const uint32_t background = master_colors[song_theme::kMasterBackground];
    const float captionBottom = top + static_cast<float>(line_height) - 1;
    // Captions are kept relative to the block: below its chord area and its guitar row.
    const float captionTop =
        static_cast<float>(cell.height) + (fGuitarViews.ShowsGuitarChords() ? chord_name_height : 0);
    float offset = 0;
    // A caption in the original colour where the value is set, in the reference colour where it is only
    // carried on from an earlier place.
    auto caption = [&](SongFragment* source, const PString& text, int hoverIndex, PRect& where)
    {
        // The text has to be set before its width is measured.
        ui_text->SetText(text);
        const auto width = static_cast<float>(ui_text->GetWidth());
        // Compares start ticks; a marker without a source counts as carried on.
        const bool setHere = source != nullptr && source->start == slot->start;
        ui_text->SetColour(hover[hoverIndex] == &cell ? master_colors[song_theme::kMasterHover]
                           : setHere                  ? master_colors[song_theme::kMasterOriginal]
                                                      : master_colors[song_theme::kMasterReference]);
        const float x = left + offset;
        const uint32_t rgb = background & 0x00FFFFFF;
        // Fades out what lies under the eight pixels before the caption: i = 0 covers the two next
        // to it at 0xC0, i = 3 the outermost two at 0x30.
        for (int i = 0; i < 4; ++i)
            MasterBlend(surface, x - static_cast<float>(2 * i + 2), top, x - static_cast<float>(2 * i),
                        captionBottom, kFadeAlphas[i] << 24 | rgb);
        // The extra 40 pixels wipe the tail of an earlier block's caption behind this text.
        MasterFill(surface, x, top, x + width + 40, captionBottom, background);
        where = PRect{offset + 2, captionTop, offset + width + 2,
                      captionTop + static_cast<float>(line_height) - 1};
        const PPoint at{x + 2, top};
        ui_text->Draw(surface, &at);
        // Leaves room for the next caption's fade: a text 60 wide at offset 0 puts the next
        // caption at 68, with its fade from 60 to 68.
        offset += width + 8;
    };
    if (slot->scaleMarker)
    {
        const Scale* scale =
            slot->scaleMarkerSource != nullptr ? &slot->scaleMarkerSource->scale : slot->GetScale(0);
        // Hover entries 1 to 3 stand for the scale, tempo and signature captions; entry 0 is the
        // chord name.
        caption(slot->scaleMarkerSource, scale->GetName(), 1, cell.scale_caption);
    }
    if (slot->tempoMarker)
    {
        // A marker with a source shows the source's value, one without shows the slot's own.
        const float tempo =
            slot->tempoMarkerSource != nullptr ? slot->tempoMarkerSource->GetTempo() : slot->GetTempo();
        caption(slot->tempoMarkerSource, TempoCaption(tempo), 2, cell.tempo_caption);
    }
    if (slot->signatureMarker)
    {
        const TimeSignature signature = slot->signatureMarkerSource != nullptr
                                            ? slot->signatureMarkerSource->GetTimeSignature()
                                            : slot->GetTimeSignature();
        caption(slot->signatureMarkerSource, SignatureCaption(signature), 3, cell.signature_caption);
    }
}
