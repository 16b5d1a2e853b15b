/*
 * Positions the controls of the band headers and paints them. A layout pass queries the draw
 * functions without a surface, which for most headers settles whether a control applies, and then
 * places the controls in a tall or a low arrangement chosen by the band's height. The results are
 * kept in the items: position and size, visible for whether the arrangement shows the control, and
 * available for whether it applies at all. Painting needs both flags set and uses the stored
 * places, so a layout has to come first. Fitting a band to its rows borrows the same layout as a
 * measuring run and then restores the items.
 */
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "editor/songview/UILightWeightButton.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/song/Track.h"
#include "ui/controls/UILightWeightSlider.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using List = TObjectList<mini_element_info*>;

mini_element_info* FindControl(const List& list, uint32_t id)
{
    for (mini_element_info* item : list)
        if (item->id == id) return item;
    return nullptr;
}

// The -1 for a missing control lets callers take the maximum of several indices, and adding one to
// it gives the start of the list.
int IndexOfControl(const List& list, uint32_t id)
{
    for (int i = 0; i < list.CountItems(); ++i)
        if (list.ItemAt(i)->id == id) return i;
    return -1;
}

float HeaderGap()
{
    return PFontManager::ScaleSize(0.2f);
}

// The draw functions serve two purposes: with a null surface the return value tells whether the
// control applies, with a real one they paint. Each must therefore cope with a null surface. Items
// without a draw function keep the availability they had.
void AskAvailability(List& list, SongView& view)
{
    for (mini_element_info* item : list)
        if (item->draw != nullptr) item->available = item->draw(item, nullptr, &view) ? 1 : 0;
}

// A negative width_adjust means "the header's width less this much", capped at max_width: with 200
// available, an adjustment of -50 and a cap of 120, the width is 120. Other items keep their
// width. This has to run before placing, because Right() reads the width.
void Stretch(List& list, float available)
{
    for (mini_element_info* item : list)
        if (item->width_adjust < 0) item->width = std::min(available + item->width_adjust, item->max_width);
}

// Accepts null so that callers can pass on a lookup that found nothing. It makes the control
// visible but leaves available alone, so an unavailable control can be placed and still not be
// painted.
void PlaceControl(mini_element_info* item, float x, float y)
{
    if (item == nullptr) return;
    item->x = x;
    item->y = y;
    item->visible = 1;
}

void HideControl(mini_element_info* item)
{
    if (item != nullptr) item->visible = 0;
}

bool Usable(const mini_element_info* item)
{
    return item != nullptr && item->available != 0;
}

// Meaningful only once the item has been placed in this pass, which is why rows are built from
// left to right. Unlike the two helpers above it does not accept null.
float Right(const mini_element_info* item)
{
    return item->x + item->width;
}
} // namespace

bool SongView::UsesTwoHeaderRows(const TObjectList<mini_element_info*>& list, float height)
{
    const mini_element_info* name = FindControl(list, FourCC("name"));
    const mini_element_info* mute = FindControl(list, FourCC("mute"));
    const mini_element_info* solo = FindControl(list, FourCC("solo"));
    if (name == nullptr || mute == nullptr || solo == nullptr) return false;
    // The tall form needs room for the name, a gap and the higher of the two buttons: with all
    // three 20 high and a gap of 3, it starts at a height of 43.
    return height >= std::max(solo->height, mute->height) + name->height + HeaderGap();
}

void SongView::LayoutTrackHeaderControls(TObjectList<mini_element_info*>& list, float x, float y, float width,
                                         float height)
{
    AskAvailability(list, *this);
    Stretch(list, width);
    const float g = HeaderGap();
    mini_element_info* name = FindControl(list, FourCC("name"));
    mini_element_info* mute = FindControl(list, FourCC("mute"));
    mini_element_info* solo = FindControl(list, FourCC("solo"));
    mini_element_info* view = FindControl(list, FourCC("view"));
    // The controls tested here are dereferenced without further checks below. If one is missing,
    // all controls keep their earlier places, though availability and widths are already updated.
    if (name == nullptr || mute == nullptr || solo == nullptr || view == nullptr) return;
    mini_element_info* handle = FindControl(list, FourCC("drgM"));
    if (handle == nullptr) handle = FindControl(list, FourCC("drgA"));
    mini_element_info* chord = FindControl(list, FourCC("chor"));

    if (UsesTwoHeaderRows(list, height))
    {
        PlaceControl(handle, x, y);
        PlaceControl(name, handle != nullptr ? x + handle->width : x, y);
        const float y2 = y + name->height + g;
        PlaceControl(mute, x, y2);
        PlaceControl(solo, Right(mute) + g, y2);
        float next = Right(solo) + g;
        // An unavailable control takes no room, so those after it move left.
        for (uint32_t id : {FourCC("view"), FourCC("enve"), FourCC("vst "), FourCC("idea"), FourCC("gene")})
        {
            mini_element_info* item = FindControl(list, id);
            if (!Usable(item)) continue;
            PlaceControl(item, next, y2);
            next = Right(item) + g;
        }
        float y3 = y2 + mute->height + g;
        if (chord != nullptr)
        {
            mini_element_info* scale = FindControl(list, FourCC("scal"));
            mini_element_info* absolute = FindControl(list, FourCC("abso"));
            // The three buttons share one row and are shown or hidden together, judged by the
            // first one's height. They get positions either way, and y3 moves on even when they
            // are hidden, so the rows below stay clear of them.
            const bool fits = y3 + chord->height <= y + height;
            PlaceControl(chord, x, y3);
            if (scale != nullptr) PlaceControl(scale, Right(chord) + g, y3);
            if (absolute != nullptr)
                PlaceControl(absolute, (scale != nullptr ? Right(scale) : Right(chord)) + g, y3);
            for (mini_element_info* item : {chord, scale, absolute})
                if (item != nullptr) item->visible = fits ? 1 : 0;
            y3 += chord->height + g;
        }
        // Finds the last fixed control, so that only the rows after it are stacked. In a MIDI
        // header without idea controls, fold is entry 7, eye_ 8 and chor, scal and abso are 9 to
        // 11, so stacking starts at 12. Without the note kind buttons it starts right after fold.
        int last = -1;
        for (uint32_t id : {FourCC("enve"), FourCC("idea"), FourCC("gene"), FourCC("fold")})
            last = std::max(last, IndexOfControl(list, id));
        if (chord != nullptr) last = std::max(last, IndexOfControl(list, FourCC("abso")));
        y3 += 8;
        // Once one row does not fit, the later ones are hidden too, even if they are lower, so no
        // row appears below a missing one.
        bool full = false;
        for (int i = last + 1; i < list.CountItems(); ++i)
        {
            mini_element_info* item = list.ItemAt(i);
            if (item->available == 0) continue;
            item->x = x;
            item->y = y3;
            // An embedded element decides its own size, so it is laid out first and its frame read
            // afterwards. The height test applies only to the other controls; an element's visible
            // flag is left as it is.
            if (item->element != nullptr)
            {
                item->element->CalculateGroupLimits();
                item->element->RecalculateLayout(-1, -1);
                const PRect frame = item->element->GetFrame();
                item->width = frame.Width();
                item->height = frame.Height();
            }
            else
            {
                if (y3 + item->height > y + height) full = true;
                item->visible = full ? 0 : 1;
            }
            y3 += item->height + g;
        }
        return;
    }

    // Low form, a single row: mute, solo, the idea button if the list has one, and then the name.
    PlaceControl(mute, x, y);
    PlaceControl(solo, Right(mute) + g, y);
    float next = Right(solo) + g;
    if (mini_element_info* idea = FindControl(list, FourCC("idea")))
    {
        PlaceControl(idea, next, y);
        next = Right(idea) + g;
    }
    PlaceControl(name, next, y);
    for (uint32_t id : {FourCC("view"), FourCC("vst "), FourCC("enve"), FourCC("gene")})
        HideControl(FindControl(list, id));
    // Everything from here to the end of the list is to disappear, including fold, the note kind
    // buttons and the controller rows. The start is the last of the listed controls or the entry
    // after solo, whichever comes later; earlier ones were dealt with above.
    int from = IndexOfControl(list, FourCC("solo")) + 1;
    for (uint32_t id : {FourCC("enve"), FourCC("vst "), FourCC("gene"), FourCC("idea")})
        from = std::max(from, IndexOfControl(list, id));
    for (int i = from; i < list.CountItems(); ++i)
    {
        mini_element_info* item = list.ItemAt(i);
        // The name and the Idea button were placed on this row; they stay.
        if (item == name || item->id == FourCC("idea")) continue;
        if (item->available != 0) item->visible = 0;
    }
}

// Stacks the available embedded elements and skips all other items. It returns the y for whatever
// would follow, gap included: from y 60 with a gap of 3, elements 40 and 30 high land at 60 and
// 103, and the result is 136. With no such element y comes back unchanged.
float SongView::LayoutEmbeddedHeaderControls(TObjectList<mini_element_info*>& list, float x, float y)
{
    const float g = HeaderGap();
    for (mini_element_info* item : list)
    {
        if (item->element == nullptr || item->available == 0) continue;
        item->element->CalculateGroupLimits();
        item->element->RecalculateLayout(-1, -1);
        const PRect frame = item->element->GetFrame();
        item->width = frame.Width();
        item->height = frame.Height();
        PlaceControl(item, x, y);
        y += item->height + g;
    }
    return y;
}

void SongView::LayoutRhythmHeaderControls(TObjectList<mini_element_info*>& list, float x, float y,
                                          float width)
{
    // A rhythm header shows its handle and name; the rest keep where they were.
    AskAvailability(list, *this);
    Stretch(list, width);
    mini_element_info* handle = FindControl(list, FourCC("drgM"));
    mini_element_info* name = FindControl(list, FourCC("name"));
    if (handle != nullptr)
    {
        // Only the position is written, not through PlaceControl, so the visible flag stays as it
        // was.
        handle->x = x;
        handle->y = y;
    }
    if (name != nullptr)
    {
        name->x = x + (handle != nullptr ? handle->width : 0);
        name->y = y;
    }
    LayoutEmbeddedHeaderControls(list, x, y + (name != nullptr ? name->height : 0) + 8);
}

// Chooses the layout by track type. The rhythm layout gets no height, since it has no low form. A
// band without controls or without a track is left alone.
void SongView::LayoutTrackBandHeaderControls(segmentinfo& band, float x, float y, float width)
{
    if (!band.controls || band.track == nullptr) return;
    TObjectList<mini_element_info*>& list = *band.controls;
    const auto height = static_cast<float>(band.height);
    if (band.track->type == Track::kTypeRhythm)
        LayoutRhythmHeaderControls(list, x, y, width);
    else if (band.track->type == Track::kTypeFolder)
        LayoutFolderHeaderControls(list, x, y, width, height);
    else
        LayoutTrackHeaderControls(list, x, y, width, height);
}

void SongView::FitTrackBandToLiveRows(segmentinfo& band)
{
    if (band.live_controls == nullptr || !band.controls) return;
    // Measured in a header with room for everything; the places the last paint gave the controls, which
    // presses test, are put back.
    struct placement
    {
        // Holds every item field the layout may change. A layout that starts writing another field
        // needs it added here, or the measuring run would leak into what is painted and pressed.
        float x, y, width, height;
        uint8_t visible, available;
    };
    std::vector<placement> kept;
    kept.reserve(static_cast<size_t>(band.controls->CountItems()));
    for (const mini_element_info* item : *band.controls)
        kept.push_back({item->x, item->y, item->width, item->height, item->visible, item->available});
    // The band is made as high as can be stored for the measuring run, so that no row is dropped
    // for lack of room. The real height must be back before the comparison at the end.
    const int32_t height = band.height;
    band.height = kMaxStoredHeight;
    LayoutTrackBandHeaderControls(band, 0, 1, static_cast<float>(header_width));
    band.height = height;
    float rowsBottom = 0;
    for (int i = 0; i < band.controls->CountItems(); ++i)
    {
        mini_element_info* item = band.controls->ItemAt(i);
        // Read before the fields are restored below, as only now do they hold the measured place.
        // Entry i of kept belongs to item i because the layout neither adds nor reorders items. If
        // the live rows are not available, the bottom stays 0.
        if (item->element == band.live_controls && item->available != 0) rowsBottom = item->y + item->height;
        const placement& was = kept[static_cast<size_t>(i)];
        item->x = was.x;
        item->y = was.y;
        item->width = was.width;
        item->height = was.height;
        item->visible = was.visible;
        item->available = was.available;
    }
    // The rows end above the separator line and the band's lower edge, which a press drags.
    const int32_t needed =
        static_cast<int32_t>(std::ceil(rowsBottom)) + std::max<int32_t>(SeparatorThickness(), kEdgeZone);
    // Both values can only grow. If the rows end at 150.3 and the larger margin is 5, needed is
    // 151 + 5 = 156: a band 120 high grows to 156, while one of 200 keeps its height and only has
    // its minimum raised.
    band.min_height = std::max(band.min_height, needed);
    band.height = std::max(band.height, needed);
}

void SongView::LayoutFolderHeaderControls(TObjectList<mini_element_info*>& list, float x, float y,
                                          float width, float height)
{
    AskAvailability(list, *this);
    Stretch(list, width);
    const float g = HeaderGap();
    mini_element_info* fold = FindControl(list, FourCC("fold"));
    mini_element_info* name = FindControl(list, FourCC("name"));
    mini_element_info* mute = FindControl(list, FourCC("mute"));
    mini_element_info* solo = FindControl(list, FourCC("solo"));
    if (fold == nullptr || name == nullptr || mute == nullptr || solo == nullptr) return;
    mini_element_info* eye = FindControl(list, FourCC("eye_"));
    mini_element_info* gene = FindControl(list, FourCC("gene"));
    // The fold button comes first in both forms. In the tall form the name stands beside it and
    // the buttons start below it at x; in the low form the buttons follow it on the same row.
    PlaceControl(fold, x, y);
    const float x1 = x + fold->width + g;
    HideControl(FindControl(list, FourCC("view")));
    for (uint32_t id : {FourCC("enve"), FourCC("vst "), FourCC("idea")})
        HideControl(FindControl(list, id));
    const bool twoRows = UsesTwoHeaderRows(list, height);
    const float rowY = twoRows ? y + name->height + g : y;
    if (twoRows) PlaceControl(name, x1, y);
    PlaceControl(mute, twoRows ? x : x1, rowY);
    PlaceControl(solo, Right(mute) + g, rowY);
    // Tracks the right end of the button row, so that the generate button and, in the low form,
    // the name join on without a hole when eye_ or gene is missing.
    mini_element_info* lastPlaced = solo;
    if (eye != nullptr)
    {
        PlaceControl(eye, Right(solo) + g, rowY);
        lastPlaced = eye;
    }
    if (gene != nullptr)
    {
        if (Usable(gene))
        {
            PlaceControl(gene, Right(lastPlaced) + g, rowY);
            lastPlaced = gene;
        }
        else
            HideControl(gene);
    }
    // In the low form the name can only be placed now, since its x depends on which buttons came
    // before it.
    if (!twoRows) PlaceControl(name, Right(lastPlaced) + g, y);
    LayoutEmbeddedHeaderControls(list, x, rowY + mute->height + g + 8);
}

void SongView::LayoutControllerLaneHeaderControls(TObjectList<mini_element_info*>& list, float x, float y,
                                                  float height)
{
    AskAvailability(list, *this);
    // This layout goes by index: the name is 0, the menu button 1, mute 2, and the sliders follow
    // from 3.
    if (list.CountItems() < 3) return;
    const float g = HeaderGap();
    mini_element_info* c0 = list.ItemAt(0);
    mini_element_info* c1 = list.ItemAt(1);
    mini_element_info* c2 = list.ItemAt(2);
    if (height >= std::max(c2->height, c1->height) + c0->height + g)
    {
        PlaceControl(c0, x, y);
        PlaceControl(c1, x, y + c0->height + g);
        PlaceControl(c2, Right(c1) + g, c1->y);
        float yy = y + c0->height + g + c2->height + g;
        // As in the track header, the first slider that does not fit hides all those after it.
        // When the lane grows, the next layout shows them again, because visible is set anew for
        // each available slider.
        bool full = false;
        for (int i = 3; i < list.CountItems(); ++i)
        {
            mini_element_info* item = list.ItemAt(i);
            if (item->available == 0) continue;
            if (yy + item->height > y + height) full = true;
            item->x = x;
            item->y = yy;
            item->visible = full ? 0 : 1;
            yy += item->height + g;
        }
        return;
    }
    // Low form: mute and then the name. The menu button and the sliders are hidden.
    PlaceControl(c2, x, y);
    PlaceControl(c0, Right(c2) + g, y);
    HideControl(c1);
    for (int i = 3; i < list.CountItems(); ++i)
        if (list.ItemAt(i)->available != 0) list.ItemAt(i)->visible = 0;
}

void SongView::LayoutMasterHeaderControls(TObjectList<mini_element_info*>& list, float x, float y,
                                          float height)
{
    // Unlike AskAvailability, this does not ask items that are already unavailable, so a control
    // that was switched off once stays off in later layouts.
    for (mini_element_info* item : list)
        if (item->available != 0 && item->draw != nullptr)
            item->available = item->draw(item, nullptr, this) ? 1 : 0;
    const bool hasHandle = list.CountItems() > 0 && list.ItemAt(0)->id == FourCC("drgM");
    // Shifts the numbering so that c(1) is the title with or without a handle. The highest index
    // used is c(8), so the list needs 9 items with a handle and 8 without. c(0) may be used only
    // when there is a handle, as it would otherwise ask for item -1.
    const int first = hasHandle ? 0 : -1;
    if (list.CountItems() < first + 9) return;
    auto c = [&](int k) { return list.ItemAt(first + k); };
    const float g = HeaderGap();
    mini_element_info* naming = FindControl(list, FourCC("cde1"));
    mini_element_info* idea = FindControl(list, FourCC("idea"));
    mini_element_info* gene = FindControl(list, FourCC("gene"));
    mini_element_info* title = c(1);
    auto placeFirstRow = [&](float titleX)
    {
        PlaceControl(title, titleX, y);
        // Half a button's width sets this pair apart from the title. With the title at 0 and 120
        // wide, a gap of 3 and buttons 25 wide, the first lands at 120 + 3 + 12 = 135 and the
        // second at 163.
        PlaceControl(c(2), Right(title) + g + std::floor(c(2)->width / 2), y);
        PlaceControl(c(3), Right(c(2)) + g, y);
    };
    if (height >= c(4)->height + title->height + g)
    {
        if (hasHandle) PlaceControl(c(0), x, y);
        placeFirstRow(hasHandle ? x + c(0)->width : x);
        const float y2 = y + title->height + g;
        float next = x;
        // The naming button leads the second row although it comes after c(8) in the list.
        if (naming != nullptr)
        {
            PlaceControl(naming, x, y2);
            next = Right(naming) + g;
        }
        for (int k = 4; k <= 8; ++k)
        {
            PlaceControl(c(k), next, y2);
            next = Right(c(k)) + g;
        }
        // Once hidden by a low header, these two are only placed again until the list is rebuilt.
        for (mini_element_info* item : {idea, gene})
            if (Usable(item))
            {
                item->x = next;
                item->y = y2;
                next = Right(item) + g;
            }
        return;
    }
    placeFirstRow(x);
    if (hasHandle) HideControl(c(0));
    for (int k = 4; k <= 8; ++k)
        HideControl(c(k));
    HideControl(naming);
    HideControl(idea);
    // Clearing available rather than visible makes this last, since the query at the top passes
    // over unavailable items.
    if (gene != nullptr) gene->available = 0;
}

void SongView::LayoutCompositeHeaderControls(TObjectList<mini_element_info*>& list, float x, float y,
                                             float height)
{
    // The answers are not stored, so this layout leaves every item's availability as it was.
    for (mini_element_info* item : list)
        if (item->draw != nullptr) item->draw(item, nullptr, this);
    if (list.CountItems() < 3) return;
    const float g = HeaderGap();
    mini_element_info* c0 = list.ItemAt(0);
    mini_element_info* c1 = list.ItemAt(1);
    mini_element_info* c2 = list.ItemAt(2);
    float yy = y;
    bool shown = true;
    if (height >= std::max(c2->height, c1->height) + c0->height + g)
    {
        PlaceControl(c0, x + 9, y);
        PlaceControl(c1, x + 9, y + c0->height + g);
        PlaceControl(c2, Right(c1) + g, c1->y);
        yy = y + c0->height + c1->height + 2 * g;
    }
    else
    {
        PlaceControl(c1, x + 9, y);
        PlaceControl(c2, Right(c1) + g, y);
        PlaceControl(c0, Right(c2) + g, y);
        // In the low form no member is shown, but the loop below still gives them positions.
        shown = false;
    }
    const float bottom = y + height;
    // Each member takes six entries. The bound makes sure that all six exist, so an incomplete
    // group at the end is not touched.
    for (int i = 3; i + 5 < list.CountItems(); i += 6)
    {
        mini_element_info* d[6];
        for (int k = 0; k < 6; ++k)
            d[k] = list.ItemAt(i + k);
        // The two rows of a member are tested separately, and shown never turns true again. With
        // the bottom at 100, yy at 60, a name 20 high and buttons 25 high, the name ends at 80 and
        // is shown, the buttons would end at 105 and are hidden, and so are all later members.
        if (yy + d[1]->height > bottom) shown = false;
        d[0]->visible = d[1]->visible = shown ? 1 : 0;
        d[0]->x = x;
        d[0]->y = yy;
        d[0]->width = PFontManager::ScaleSize(0.6f);
        d[0]->height = d[1]->height;
        d[1]->x = x + d[0]->width + g;
        d[1]->y = yy;
        yy += d[1]->height;
        if (yy + d[3]->height > bottom) shown = false;
        for (int k = 2; k < 6; ++k)
            d[k]->visible = shown ? 1 : 0;
        // The lower bar starts exactly where the upper one ends and has the same x and width, so
        // the two read as one strip beside the member. The gap is added only after the whole
        // member.
        d[2]->x = x;
        d[2]->y = yy;
        d[2]->width = d[0]->width;
        d[2]->height = d[3]->height;
        d[3]->x = Right(d[2]) + g;
        d[4]->x = Right(d[3]) + g;
        d[5]->x = Right(d[4]) + g;
        d[3]->y = d[4]->y = d[5]->y = yy;
        yy += d[3]->height + g;
    }
}

void SongView::DrawHeaderControls(TObjectList<mini_element_info*>& list, PDrawSurface* surface)
{
    for (mini_element_info* item : list)
    {
        if (item->visible == 0 || item->available == 0) continue;
        const PRect r{item->x, item->y, item->x + item->width, item->y + item->height};
        // The first of these a control has is what it shows.
        if (item->bitmap != nullptr)
            surface->DrawBitmap(item->use_alt_bitmap != 0 && item->bitmap_alt != nullptr ? item->bitmap_alt
                                                                                         : item->bitmap,
                                r, pixel_mode::Blend);
        else if (item->slider)
            item->slider->Draw(r, surface);
        else if (item->button)
            item->button->Draw(surface, r);
        else if (item->element != nullptr)
        {
            // The element draws itself from its own frame, so the place kept in the item is handed
            // to it first.
            item->element->MoveTo(PPoint{item->x, item->y}, false);
            item->element->ResizeTo(item->width, item->height, false);
            item->element->Draw(surface);
        }
        else if (item->draw != nullptr)
            item->draw(item, surface, this);
    }
}
