#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewClip.h"
#include "editor/songview/SongViewHeaderCallbacks.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kHeaderHighlight = 0x30FFFFFF;
constexpr uint32_t kHeaderShade = 0x50000000;
constexpr uint32_t kDropHatch = 0xFF00D000;
// The piano roll's rhythm-lane display, which the band list sets on rhythm tracks' rolls.
constexpr EditingFlags2 kRhythmLaneBit = 0x100000;

// Each of red, green and blue x becomes x - ceil(k * x / 256); alpha stays.
uint32_t Darken(uint32_t colour, uint32_t k)
{
    auto channel = [k](uint32_t x) { return x - (k * x + 255) / 256; };
    return (colour & 0xFF000000) | channel((colour >> 16) & 0xFF) << 16 | channel((colour >> 8) & 0xFF) << 8 |
           channel(colour & 0xFF);
}

} // namespace

int32_t SongView::SeparatorThickness()
{
    // A number in the theme, compared unsigned.
    const uint32_t n = song_theme::Colour(song_theme::kTrackSeparatorHeight) + 1;
    return static_cast<int32_t>(std::min<uint32_t>(n, 15));
}

int32_t SongView::HeaderColourScheme() const
{
    return editor != nullptr ? editor->Options().trackHeaderTheme : track_header_scheme;
}

uint32_t SongView::TrackHeaderColour(const Track& track) const
{
    if (track.selected == 0) return song_theme::Colour(song_theme::kTrackHeader);
    return song_theme::Colour(header_colours::TracksHaveFocus(*this)
                                  ? song_theme::kTrackHeaderSelectedActive
                                  : song_theme::kTrackHeaderSelectedInactive);
}

uint32_t SongView::TitleColourOf(const Track& track) const
{
    if (track.selected == 0) return song_theme::Colour(song_theme::kTrackTitle);
    return song_theme::Colour(header_colours::TracksHaveFocus(*this)
                                  ? song_theme::kTrackTitleSelectedActive
                                  : song_theme::kTrackTitleSelectedInactive);
}

uint32_t SongView::HeaderTintFromTrackColor(const Track& track, uint32_t colour) const
{
    uint32_t k = 153;
    if (track.selected != 0)
    {
        const bool focus = header_colours::TracksHaveFocus(*this);
        const uint32_t selected = song_theme::Colour(focus ? song_theme::kTrackHeaderSelectedActive
                                                           : song_theme::kTrackHeaderSelectedInactive);
        if (selected != 0) return selected;
        k = focus ? 102 : 127;
    }
    return Darken(colour, k);
}

void SongView::DrawTrackHeaderBackground(PDrawSurface* surface, segmentinfo& band, float& x, float oy,
                                         float& stripeWidth, float& indent)
{
    Track* track = band.track;
    if (track == nullptr) return;
    SongViewSavedClip saved(surface);
    const float X = x;
    const float top = oy + static_cast<float>(band.y);
    const float bottom = top + static_cast<float>(band.height);
    const auto hw = static_cast<float>(header_width);
    if (!NarrowSongViewClip(surface, PRect{X, top, X + hw + 6, bottom})) return;
    uint32_t headerColour = TrackHeaderColour(*track);
    track_header_colors[track] = headerColour;
    const int32_t scheme = HeaderColourScheme();
    if (scheme == 1) surface->FillRect(PRect{X, top, X + hw, bottom}, pixel_mode::Copy, headerColour);
    x = X + 2;
    indent = 2;
    if (track->folderId >= 0)
    {
        x = X + color_stripe_width + 2;
        indent = color_stripe_width + 2;
        surface->FillRect(PRect{X, top, x, bottom}, pixel_mode::Copy, headerColour);
    }
    stripeWidth = color_stripe_width;
    const float S = color_stripe_width;
    const uint32_t trackColour = band.color;
    switch (scheme)
    {
    case 1:
        surface->FillRect(PRect{x, top, x + S, bottom}, pixel_mode::Copy, trackColour);
        break;
    case 2:
    {
        surface->FillRect(PRect{x, top, x + S, bottom}, pixel_mode::Copy, trackColour);
        const uint32_t tint = HeaderTintFromTrackColor(*track, trackColour);
        track_header_colors[track] = tint;
        surface->FillRect(PRect{x + S, top, x + hw, bottom}, pixel_mode::Copy, tint);
        break;
    }
    case 3:
    {
        stripeWidth = 0;
        const uint32_t tint = HeaderTintFromTrackColor(*track, trackColour);
        track_header_colors[track] = tint;
        surface->FillRect(PRect{x, top, x + hw, bottom}, pixel_mode::Copy, tint);
        break;
    }
    case 4:
    {
        stripeWidth = 0;
        const uint32_t tint = HeaderTintFromTrackColor(*track, trackColour);
        track_header_colors[track] = tint;
        const PRect area{x, top, x + hw, bottom};
        surface->FillHorizontalGradient(area, PPoint{x, top}, PPoint{x + hw, top}, tint, Darken(tint, 127));
        break;
    }
    default:
        // No stripe and no tint.
        break;
    }
    // The drop hatch goes over the scheme's fills, so that it shows in every scheme: thin diagonals, thicker
    // and wider apart in large UI fonts.
    if (hovered_track == track)
        surface->FillHatched(PRect{X, top, X + hw, bottom}, pixel_mode::Copy, kDropHatch,
                             PFontManager::ScaleSize(1.0f) > 22 ? 1 : 0);
}

void SongView::DrawTrackHeader(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy)
{
    SongViewSavedClip saved(surface);
    const float top = oy + static_cast<float>(band.y);
    const float bottom = top + static_cast<float>(band.height);
    const auto hw = static_cast<float>(header_width);
    if (band.track == nullptr || !NarrowSongViewClip(surface, PRect{X, top, X + hw + 6, bottom})) return;
    float x = X;
    float stripeWidth = 0;
    float indent = 0;
    DrawTrackHeaderBackground(surface, band, x, oy, stripeWidth, indent);

    Track& track = *band.track;
    const uint32_t label = TitleColourOf(track);
    PhraseEditorElement2* roll = band.piano_roll;
    const int32_t type = track.type;
    // The header draws the keyboard strip (or a tab track's string names) from the lane's own placement, one
    // pixel below the band's top, so that each key stands beside its note row. The lane keeps the frame its
    // layout gave it, which its hit tests and the inspector's pop-up anchor read: left moved, the frame would
    // depend on whether the last redraw reached the lane or only the header.
    struct kept_frame
    {
        PhraseEditorElement2* roll;
        PRect frame;
        ~kept_frame()
        {
            if (roll != nullptr && frame.IsValid() && frame.Height() > 0) roll->SetFrame(frame);
        }
    } kept{roll, roll != nullptr ? roll->GetFrame() : PRect()};
    auto placeRoll = [&]
    {
        roll->MoveTo(PPoint{ox + hw + idea_column_width, top + 1}, false);
        roll->ResizeTo(static_cast<float>(band.width), static_cast<float>(band.height) - 1, false);
    };
    if (type == Track::kTypeFolder && roll != nullptr) placeRoll();
    if (type != Track::kTypeAudio && type != Track::kTypeFolder && type != Track::kTypeRhythm &&
        roll != nullptr)
    {
        placeRoll();
        // The keyboard strip at the header's right edge: not over a rhythm lane, in the DAW view or beside
        // the Idea Tool column. A guitar tab track shows its string names there instead.
        const bool rhythmLane = (roll->flags & kRhythmLaneBit) != 0;
        // The strip's width is what the header's presses test against: none where none is drawn.
        roll->keyboardWidth = 0;
        if (type == Track::kTypeGuitarTab && (song == nullptr || song->dawView == 0) && editing_mode != 4)
            roll->DrawStringNames(surface, X + hw - 1, label);
        else if (type != Track::kTypeGuitarTab && (song == nullptr || song->dawView == 0) &&
                 track.showKeyboard != 0 && !rhythmLane && editing_mode != 4)
        {
            roll->keyboardWidth = PFontManager::ScaleSize(2.4f);
            roll->DrawKeyboard(surface, X + hw - 1, top + 1, roll->keyboardWidth, label);
        }
    }

    if (band.controls)
    {
        LayoutTrackBandHeaderControls(band, x + stripeWidth + 2, top + 1, hw - indent);
        DrawHeaderControls(*band.controls, surface);
    }
    if (band.live_controls != nullptr)
    {
        // The window draws the rows after the view, within this header's visible part; rows the layout
        // left out (a header too low for them) are not drawn at all.
        bool placed = false;
        if (band.controls)
            for (const mini_element_info* item : *band.controls)
                if (item->element == band.live_controls) placed = item->visible != 0 && item->available != 0;
        const PRect frame = GetFrame();
        band.live_controls->SetClipRect(placed ? PRect{X, frame.top + pinned_rows_height, X + hw + 6, bottom}
                                               : kHiddenChildClip);
    }

    const uint32_t separator = song_theme::Colour(song_theme::kTrackSeparatorLine);
    const auto n = static_cast<float>(SeparatorThickness());
    if (n >= 2)
        surface->FillRect(PRect{x, bottom - n, x + hw, bottom}, pixel_mode::Copy, separator);
    else
        surface->FillRect(PRect{x, bottom - 1, x + hw, bottom}, pixel_mode::Blend, kHeaderShade);
    surface->FillRect(PRect{x, top, x + hw, top + 1}, pixel_mode::Blend, kHeaderHighlight);
    if (editing_mode != 4)
        surface->FillRect(PRect{x + hw - 1, top, x + hw, bottom}, pixel_mode::Copy, separator);
}
