/*
 * Shows one page at a time under a bar of painted tabs. The painter turns a tab into a draw list,
 * RenderTabs sizes and places those lists in rows and plays them into bitmaps, and Draw and
 * HitsTab work from the bitmaps alone. SelectTab swaps the pages, then recomputes limits and
 * layout for the new one. Images and the row width are cached, so a change of look has to drop
 * them before it can show. The pageHidden flag of a record mirrors the one Hide the group has
 * placed on its page.
 */
#include "ui/toolkit/UITabGroup.h"

#include "framework/PDirectRenderer.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIScrollGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kUnselectedShadingToken = 0xEE0000;
constexpr uint32_t kSelectedShadingToken = 0xEF0000;
constexpr int32_t kMediumFontFlag = 0x100;
constexpr float kMaximumPageLimit = 100000;

// Mixes white into the fill for the top of a tab's gradient: 1/8, 1/4 or 3/8 by the shading style.
uint32_t ShadedTop(uint32_t fill, int32_t shading)
{
    // The weights of fill and white add up to 256 in each style; for the first, 8160 is 32 * 255
    // and 224 + 32 = 256. A channel of 100 then becomes (22400 + 8160) / 256 = 119, and 255 stays
    // 255.
    int32_t keep, add;
    switch (shading)
    {
    case 1:
        keep = 224, add = 8160;
        break;
    case 2:
        keep = 192, add = 16320;
        break;
    case 3:
        keep = 160, add = 24480;
        break;
    default:
        // The top equals the fill, so the gradient comes out flat.
        return fill;
    }
    uint32_t result = fill & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const int32_t c = int32_t(fill >> shift & 0xFF);
        result |= uint32_t((c * keep + add) / 256) << shift;
    }
    return result;
}

// The element's limits made non-negative, with the maxima capped.
struct page_limits
{
    float minW, maxW, minH, maxH, prefW, prefH;
};
} // namespace

ui_tab_record::ui_tab_record() = default;

ui_tab_record::~ui_tab_record()
{
    // RenderTabs sets this flag on the surfaces it allocates; a bitmap without it is not the
    // record's to delete.
    if (bitmapOwned) delete bitmap;
}

// Only the draw list goes. The bitmap stays on screen until RenderTabs paints a new list and
// replaces it.
void ui_tab_record::DropImage()
{
    image.reset();
}

PDirectRenderer* DrawStandardTab(UITabGroup* group, const char* name, float* advance, float width,
                                 float height, bool selected, ui_tab_record* record)
{
    // The fixed tokens serve a caller that paints a tab without a group.
    uint32_t fillToken =
        group != nullptr ? (selected ? group->selectedFill : group->unselectedFill) : 0xE00000;
    uint32_t textToken =
        group != nullptr ? (selected ? group->selectedText : group->unselectedText) : 0xE20000;
    // A record's own colours count only while its tab is selected; otherwise it looks like its
    // neighbours.
    if (selected && record != nullptr && record->customColors)
    {
        fillToken = record->selectedFill;
        textToken = record->selectedText;
    }
    const uint32_t fill = ResolveColorToken(fillToken);
    const uint32_t text = ResolveColorToken(textToken);
    const int32_t shading =
        int32_t(ResolveColorToken(selected ? kSelectedShadingToken : kUnselectedShadingToken));
    const uint32_t top = ShadedTop(fill, shading);

    PFont* font = PFontManager::Get()->GetFont("system", kMediumFontFlag, 0, 0);
    auto label = std::make_unique<PFormattedText>(name, font, text);
    // Gives back the reference obtained from GetFont, now that the text block has been built with
    // the font.
    if (font != nullptr) font->Release();
    int32_t labelWidth = 0, labelHeight = 0;
    label->GetSize(&labelWidth, &labelHeight);

    const bool compact = group != nullptr && (group->Style() & tab_style::kCompact) != 0;
    const float p = PFontManager::ScaleSize(0.66f);
    const float margin = compact ? p - 4 : p;
    float h = float(labelHeight) + (compact ? 2 : 6);
    // A width or height of 0 or less asks for the natural size, which is how RenderTabs and
    // OneRowWidth first call the painter with -1.
    if (height > 0) h = height;
    // With a label 50 wide and a margin of 8 the tab is 50 + 16 + 8 = 74 wide; compact style takes
    // 4 off each margin and gives 66.
    const float w = width > 0 ? width : float(labelWidth) + 2 * margin + 8;

    auto list = std::make_unique<PDirectRenderer>();
    list->SetCanvas({0, 0, w, h});
    draw_command body;
    body.kind = draw_kind::Gradient;
    // The body is tied to the edges of the canvas, so RenderTabs can move the tab with SetCanvas
    // and Layout and need not call the painter again.
    body.anchors = {anchor_code::Low(), anchor_code::Low(), anchor_code::High(), anchor_code::High()};
    // Both ends share the low horizontal anchor and differ only vertically, so the colour runs
    // from top to bottom.
    body.gradientAnchors = {anchor_code::Low(), anchor_code::Low(), anchor_code::Low(), anchor_code::High()};
    body.colours = {top, fill, 0, 0};
    list->Add(body);
    draw_command caption;
    caption.kind = draw_kind::Text;
    // Centre anchors centre the text by its own size.
    caption.anchors = {anchor_code::Centre(), anchor_code::Centre(), anchor_code::Centre(),
                       anchor_code::Centre()};
    caption.colours = {text, 0, 0, 0};
    // The command holds a plain pointer and the text has to outlive this function, so the
    // unique_ptr gives it up.
    caption.text = label.release();
    list->Add(caption);
    list->Layout();
    // The advance is 4 short of the width, so the next tab overlaps this one by 4 units.
    if (advance != nullptr) *advance = w - 4;
    // The caller owns the returned list; the callers here put it into a smart pointer at once.
    return list.release();
}

// The group starts with a frame of 1 by 1. AddTab and AddLazyTab test for a width above 1 to tell
// whether it has been given a real size.
UITabGroup::UITabGroup(uint32_t style)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 1, 64000, 1, 64000,
                0, 0),
      painter(DrawStandardTab), fStyle(style)
{
    fGroupKind = ui_group_kind::kTabGroup;
}

UITabGroup::~UITabGroup()
{
    // Frees the records with their images and bitmaps. The pages are not deleted here, as they
    // were added to the group as children.
    for (int i = 0; i < fTabs.CountItems(); ++i)
        delete fTabs.ItemAt(i);
}

void UITabGroup::AddTab(const char* name, UIElement* page, UITabCallback callback)
{
    auto* record = new ui_tab_record;
    if (name != nullptr)
        record->name = name;
    else if (page != nullptr && page->GetName() != nullptr)
        record->name = page->GetName();
    // Comes after the name has been taken: Held may put a scroller around the page, and the
    // scroller bears a different name.
    page = Held(page);
    record->page = page;
    record->callback = callback;
    fTabs.AddItem(record);
    // The new tab makes the cached width of the row stale; CachedRowWidth measures again when it
    // finds a negative value.
    fRowWidth = -1;
    // A page that already sits in a window or under a parent stays where it is and is only
    // recorded.
    if (page != nullptr && page->Window() == nullptr && page->Parent() == nullptr) AddChild(page);
    // Before the first real layout there is nothing to arrange. Afterwards this also runs
    // RenderTabs, which hides the page if its tab is not the selected one.
    if (fWindow != nullptr && fFrame.Width() > 1) LayoutPages(fFrame);
}

void UITabGroup::AddLazyTab(const char* name, std::function<UIElement*()> makePage, UITabCallback callback)
{
    AddTab(name, nullptr, callback);
    // AddTab appended the record, so it is the last one.
    ui_tab_record* record = fTabs.ItemAt(fTabs.CountItems() - 1);
    record->makePage = std::move(makePage);
    // A page not made yet is not shown: selecting the tab shows it as it shows a hidden page.
    record->pageHidden = true;
    // The builder has to wait unless its own tab is the selected one. With fSelected at 0, a lazy
    // tab added first is built at once, and one added second waits for SelectTab.
    if (fTabs.CountItems() - 1 != fSelected) return;
    // Cleared before MakePage, which would otherwise hide the page it has just made.
    record->pageHidden = false;
    MakePage(record);
    if (fWindow != nullptr && fFrame.Width() > 1) LayoutPages(fFrame);
}

void UITabGroup::MakePage(ui_tab_record* record)
{
    if (record->page != nullptr || !record->makePage) return;
    const std::function<UIElement*()> make = std::move(record->makePage);
    // The builder is detached before it runs, so a call that comes back here while it is working
    // finds nothing to make. A builder that returns null is not tried again.
    record->makePage = nullptr;
    UIElement* page = Held(make());
    if (page == nullptr) return;
    record->page = page;
    if (page->Window() == nullptr && page->Parent() == nullptr && AddChild(page) == nullptr)
    {
        // The window's lock was refused: the page is made again at the next selection.
        delete page;
        record->page = nullptr;
        record->makePage = make;
        return;
    }
    // Shown by the selection that made it, as any page is; until then hidden like its neighbours.
    if (record->pageHidden) page->Hide();
}

UIElement* UITabGroup::Held(UIElement* page) const
{
    // A null page passes through, so a lazy tab gets no scroller until its page exists.
    if (page == nullptr || !(fStyle & tab_style::kScrollTallPages)) return page;
    // Named apart from the page: a search by the page's name still finds the page.
    return new UIScrollGroup(UISG_FILL_OR_SCROLL | UISG_CONTENT_MINIMUM, "tab page scroller", 0, 0, page);
}

UIElement* UITabGroup::PageAt(int index) const
{
    const ui_tab_record* record = fTabs.ItemAt(index);
    if (record == nullptr || record->page == nullptr) return nullptr;
    // Undoes Held, so that the caller gets the page that was added and not the scroller around it.
    if (fStyle & tab_style::kScrollTallPages)
        if (auto* scroller = dynamic_cast<UIScrollGroup*>(record->page)) return scroller->Content();
    return record->page;
}

int UITabGroup::FindTab(const char* name) const
{
    if (name == nullptr) return -1;
    // With equal names the first tab is the one found.
    for (int i = 0; i < fTabs.CountItems(); ++i)
        if (std::strcmp(fTabs.ItemAt(i)->name.String(), name) == 0) return i;
    return -1;
}

int UITabGroup::FindTabByTag(int tag) const
{
    for (int i = 0; i < fTabs.CountItems(); ++i)
    {
        UIElement* page = fTabs.ItemAt(i)->page;
        // Only tabs whose page exists can match, so a lazy tab is not found by tag before it has
        // been built.
        if (page != nullptr && page->Value().Type() == value_type::Int32 && page->Value().GetInt32() == tag)
            return i;
    }
    return -1;
}

// An index past the end picks the last tab and a negative one changes nothing. Unless forced,
// selecting the current tab does no work beyond the lock and the update counter.
void UITabGroup::SelectTab(int index, bool force)
{
    if (index < 0) return;
    const int count = fTabs.CountItems();
    if (index >= count) index = count - 1;
    // Without tabs the clamp above leaves -1, and this brings the index back to 0.
    if (count <= 1) index = 0;

    // Held in a local, so that the counter and the lock are undone on the same window even if a
    // callback changes fWindow.
    UIElementWindow* window = fWindow;
    bool locked = false;
    if (window != nullptr)
    {
        // The change goes on when the lock is refused: the caller asked for it.
        locked = window->LockWindow();
        // Holds back redraws until the matching +1 at the end. If another hold is still active
        // there, the counter is below 0 and RedrawAll is left to the outer one.
        window->AdjustUpdateCounter(-1);
    }
    if (force || index != fSelected)
    {
        for (int i = 0; i < count; ++i)
        {
            ui_tab_record* record = fTabs.ItemAt(i);
            if (i == index)
            {
                // The page is made while the record still counts as hidden, so MakePage hides it
                // and the Show below balances that.
                MakePage(record);
                if (!record->pageHidden) continue;
                // The callback runs before the page appears, and while fSelected still holds the
                // old index. Tabs are handled in index order: going from tab 2 to tab 0, tab 0
                // hears kSelected before tab 2 hears kDeselected.
                if (record->callback != nullptr) record->callback(this, i, tab_code::kSelected);
                if (record->page != nullptr) record->page->Show();
                record->pageHidden = false;
                // The painter draws selected and unselected tabs differently, so the tabs that
                // change state lose their image and are painted anew by RenderTabs.
                record->DropImage();
            }
            else if (!record->pageHidden)
            {
                if (record->callback != nullptr) record->callback(this, i, tab_code::kDeselected);
                if (record->page != nullptr)
                {
                    // Read before Hide, while the page still has the size it was shown at.
                    const PRect frame = record->page->GetFrame();
                    if (fStyle & tab_style::kSizeFromPage)
                    {
                        // Each tab is given the size of the page that leaves, so the group keeps
                        // at least that preferred size whichever page comes next.
                        for (int k = 0; k < count; ++k)
                        {
                            fTabs.ItemAt(k)->savedWidth = frame.Width();
                            fTabs.ItemAt(k)->savedHeight = frame.Height();
                        }
                    }
                    else
                    {
                        record->savedWidth = frame.Width();
                        record->savedHeight = frame.Height();
                    }
                    record->page->Hide();
                }
                record->pageHidden = true;
                record->DropImage();
            }
        }
        fSelected = index;
        // Has to follow the change of fSelected, since the limits are taken from the selected
        // record's page.
        CalculateGroupLimits();
        if (fStyle & tab_style::kRelayoutOnSelect)
        {
            if (fWindow != nullptr)
                LayoutPages(
                    {fFrame.left, fFrame.top, fFrame.left + fPreferredWidth, fFrame.top + fPreferredHeight});
            // The preferred size just computed for the new page is put back after RequestRelayout,
            // so that it holds whatever that call does to it.
            const float w = fPreferredWidth, h = fPreferredHeight;
            RequestRelayout(this, 0, nullptr);
            fPreferredWidth = w;
            fPreferredHeight = h;
            if (fWindow != nullptr)
            {
                PRect frame = fFrame;
                fWindow->Invalidate(frame, false);
            }
        }
        else if (fWindow != nullptr)
        {
            LayoutPages(fFrame);
        }
        if (tabChangeFunction) tabChangeFunction(this);
        if (selectionCallback != nullptr) selectionCallback(this, fSelected);
    }
    if (window != nullptr)
    {
        if (window->AdjustUpdateCounter(1) >= 0) window->RedrawAll();
        if (locked) window->UnlockWindow();
    }
}

// Paints each visible tab at its natural size just to measure it and throws the images away. Three
// tabs 74 wide with an advance of 70 need 3 * 70 + 4 = 214.
float UITabGroup::OneRowWidth()
{
    if (painter == nullptr) return 0;
    float width = 0, last = 0;
    for (int i = 0; i < fTabs.CountItems(); ++i)
    {
        ui_tab_record* record = fTabs.ItemAt(i);
        if (record->tabHidden) continue;
        float advance = 0;
        std::unique_ptr<PDirectRenderer> image(
            painter(this, record->name.String(), &advance, -1, -1, i == fSelected, record));
        if (!image) continue;
        // Each tab overlaps the next by what its width exceeds its advance; the last one shows whole.
        last = image->Canvas().Width() - advance;
        width += advance;
    }
    return std::ceil(width + last);
}

float UITabGroup::CachedRowWidth()
{
    // Measuring paints every visible tab, so the result is kept until AddTab or DropAllImages sets
    // it back to -1.
    if (fRowWidth < 0) fRowWidth = OneRowWidth();
    return fRowWidth;
}

void UITabGroup::DropAllImages()
{
    fRowWidth = -1;
    for (int i = 0; i < fTabs.CountItems(); ++i)
        fTabs.ItemAt(i)->DropImage();
}

// Works in three passes: paint missing images and find the row height and the widest tab, repaint
// those that fall short, then place the tabs and refresh their bitmaps. Positions start at 0,0 and
// not at the group's corner; Draw adds the frame's origin and MouseDown takes it off. The last
// pass also brings the pages' visibility in line with fSelected.
void UITabGroup::RenderTabs(const PRect& rect)
{
    bool taken = false;
    const bool locked = TakeWindowLock(&taken);
    fRows = 1;
    const int count = fTabs.CountItems();
    // Marks the tabs whose list is new in this call, because their bitmaps no longer match and
    // must be played again.
    std::vector<bool> painted(size_t(count), false);
    float widest = 0;
    fRowHeight = 0;
    for (int i = 0; i < count; ++i)
    {
        ui_tab_record* record = fTabs.ItemAt(i);
        if (record->tabHidden) continue;
        // An existing image is reused, so a changed name or colour does not show until the image
        // has been dropped.
        if (!record->image && painter != nullptr)
        {
            record->image.reset(
                painter(this, record->name.String(), &record->advance, -1, -1, i == fSelected, record));
            painted[size_t(i)] = true;
        }
        if (!record->image) continue;
        const PRect bounds = record->image->Canvas();
        fRowHeight = std::max(fRowHeight, bounds.Height());
        widest = std::max(widest, bounds.Width());
    }
    const bool equal = (fStyle & tab_style::kEqualWidths) != 0;
    for (int i = 0; i < count; ++i)
    {
        ui_tab_record* record = fTabs.ItemAt(i);
        if (record->tabHidden || !record->image || painter == nullptr) continue;
        const PRect bounds = record->image->Canvas();
        // Tabs of a bar share one height: with natural heights of 20 and 24 the first is painted
        // again at 24. With kEqualWidths the same goes for the width.
        if (bounds.Height() < fRowHeight || (equal && bounds.Width() < widest))
        {
            record->image.reset(painter(this, record->name.String(), &record->advance, equal ? widest : -1,
                                        fRowHeight, i == fSelected, record));
            painted[size_t(i)] = true;
        }
    }
    float x = 0, y = 0;
    // Flowing tabs keep clear of the corner element: the rows beside it end where it begins, so that its
    // buttons never lie over a tab.
    const float cornerWidth = cornerElement != nullptr ? cornerElement->PreferredWidth() : 0;
    const float cornerHeight = cornerElement != nullptr ? cornerElement->PreferredHeight() : 0;
    // In a group 300 wide with a corner element of 40 by 20, the row at 0 offers 260 and the next,
    // at 24, the full 300.
    const auto available = [&](float rowTop)
    { return rowTop < cornerHeight ? rect.Width() - cornerWidth : rect.Width(); };
    for (int i = 0; i < count; ++i)
    {
        ui_tab_record* record = fTabs.ItemAt(i);
        if (record->image && !record->tabHidden)
        {
            PRect bounds = record->image->Canvas();
            const float width = bounds.Width();
            // A tab too wide for a row of its own stays there rather than leaving empty rows; a row beside
            // the corner element is left even by its first tab when that does not fit.
            while ((fStyle & tab_style::kWrap) && fRowHeight > 0 && (x > 0 || available(y) < rect.Width()) &&
                   x + width > available(y))
            {
                // Each round starts a lower row. Once y has passed the corner element a row offers
                // the full width and x is 0, so the loop ends even for a tab wider than the group.
                // The test for a positive row height matters because y would otherwise never grow.
                ++fRows;
                y += fRowHeight;
                x = 0;
            }
            const PRect placed{x, y, x + width, y + fRowHeight};
            // A list that already has this canvas needs no new layout.
            if (!(placed == bounds))
            {
                record->image->SetCanvas(placed);
                record->image->Layout();
            }
            if (painted[size_t(i)] || record->bitmap == nullptr)
            {
                if (record->bitmapOwned) delete record->bitmap;
                record->bitmap = new PDrawSurface;
                record->bitmapOwned = true;
                record->bitmap->InitFromRect(placed);
                record->image->Play(record->bitmap);
            }
            else if (!(record->bitmap->Bounds() == placed))
            {
                // A tab that moved to another row keeps its pixels at its new place.
                auto moved = new PDrawSurface;
                moved->InitFromRect(placed);
                PDrawSurface* old = record->bitmap;
                moved->DrawBitmap(old, placed, pixel_mode::Copy);
                if (record->bitmapOwned) delete old;
                record->bitmap = moved;
                record->bitmapOwned = true;
            }
        }
        if (record->page != nullptr)
        {
            // Show and Hide are counted calls, so the flag makes sure that the group hides a page
            // once and shows it once. This also catches pages added since the last selection.
            if (i == fSelected && record->pageHidden)
            {
                record->page->Show();
                record->pageHidden = false;
            }
            else if (i != fSelected && !record->pageHidden)
            {
                record->page->Hide();
                record->pageHidden = true;
            }
        }
        x += record->advance;
    }
    fBarWidth = x;
    if (locked) ReleaseWindowLock(taken);
}

void UITabGroup::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr || (fStyle & (tab_style::kNoBar | tab_style::kNoBar2))) return;
    const PRect bar{fFrame.left, fFrame.top, fFrame.right, fFrame.top + BarHeight()};
    // Nothing is painted, and no colour is checked, when the bar lies outside the clip.
    if (!(bar & renderer->Clip()).IsValid()) return;

    const int32_t fill = int32_t(ResolveColorToken(unselectedFill));
    const int32_t shading = int32_t(ResolveColorToken(kUnselectedShadingToken));
    const int32_t selectedShading = int32_t(ResolveColorToken(kSelectedShadingToken));
    // The colours are baked into the bitmaps, so a change of theme is noticed here by comparing
    // the resolved values with those of the last painting.
    if (fill != fCachedFill || shading != fCachedShading || selectedShading != fCachedSelectedShading)
    {
        DropAllImages();
        RenderTabs(fFrame);
        fCachedFill = fill;
        fCachedShading = shading;
        fCachedSelectedShading = selectedShading;
    }
    // Computed again because RenderTabs may just have changed the number or height of the rows.
    const PRect barNow{fFrame.left, fFrame.top, fFrame.right, fFrame.top + BarHeight()};
    if (barBackground != 0) renderer->FillRect(barNow, pixel_mode::Copy, ResolveColorToken(barBackground));

    auto blit = [&](const ui_tab_record* record)
    {
        if (record->tabHidden || record->bitmap == nullptr) return;
        const PRect b = record->bitmap->Bounds();
        renderer->DrawBitmap(
            record->bitmap,
            {b.left + fFrame.left, b.top + fFrame.top, b.right + fFrame.left, b.bottom + fFrame.top},
            pixel_mode::Blend);
    };
    // The order makes the selected tab look joined to its page: the others first, then the line
    // along the bottom of the bar, then the selected tab over both the line and its neighbours'
    // overlap.
    for (int i = 0; i < fTabs.CountItems(); ++i)
        if (i != fSelected) blit(fTabs.ItemAt(i));
    renderer->FillRect({fFrame.left, barNow.bottom - 1, fFrame.right, barNow.bottom}, pixel_mode::Blend,
                       lineColor);
    if (ui_tab_record* selected = fTabs.ItemAt(fSelected)) blit(selected);
}

bool UITabGroup::HitsTab(const ui_tab_record* record, PPoint local) const
{
    if (record == nullptr || record->tabHidden || record->bitmap == nullptr) return false;
    const PPoint origin = record->bitmap->Origin();
    const int32_t x = int32_t(local.x - origin.x);
    const int32_t y = int32_t(local.y - origin.y);
    // The casts above cut towards zero and turn -0.5 into 0, so points just left of or above the
    // tab have to be ruled out on the unrounded values.
    if (local.x < origin.x || local.y < origin.y) return false;
    if (x >= record->bitmap->Width() || y >= record->bitmap->Height()) return false;
    // Transparent pixels do not count as the tab, so where tabs overlap a click can reach the one
    // showing through.
    return (record->bitmap->PixelAt(x, y) >> 24) != 0;
}

void UITabGroup::MouseDown(PPoint point, int, int, int)
{
    bool taken = false;
    // In a window the click is dropped when the lock is refused; a group without a window goes on
    // without one.
    if (fWindow != nullptr && !TakeWindowLock(&taken)) return;
    const PPoint local{point.x - fFrame.left, point.y - fFrame.top};
    // The selected tab is drawn on top, so it is asked first, and a click on it changes nothing.
    if (!HitsTab(fTabs.ItemAt(fSelected), local))
    {
        // Later tabs are drawn over earlier ones, so the search runs from last to first to find
        // the one visible at the point.
        for (int i = fTabs.CountItems() - 1; i >= 0; --i)
        {
            if (HitsTab(fTabs.ItemAt(i), local))
            {
                SelectTab(i, false);
                break;
            }
        }
    }
    ReleaseWindowLock(taken);
}

void UITabGroup::UpdateLayout()
{
    // The images go first, as RenderTabs would otherwise reuse them and show the old names and
    // colours.
    DropAllImages();
    RenderTabs(fFrame);
}

bool UITabGroup::LayoutChildren(float width, float height)
{
    if (fGroupKind == ui_group_kind::kTabGroup)
        LayoutPages({fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height});
    // No further pass is asked of the caller, because LayoutPages repeats the page's layout
    // itself.
    return false;
}

void UITabGroup::LayoutPages(const PRect& rect)
{
    bool taken = false;
    const bool locked = TakeWindowLock(&taken);
    if (cornerElement != nullptr)
    {
        if (cornerElement->GroupKind() != 0)
            cornerElement->LayoutChildren(cornerElement->PreferredWidth(), cornerElement->PreferredHeight());
        ResizeTo(cornerElement, cornerElement->PreferredWidth(), cornerElement->PreferredHeight(), false);
        MoveTo(cornerElement, {rect.right - cornerElement->PreferredWidth(), rect.top}, false);
    }
    // Settles the rows and their height, so it has to run before BarHeight is read to place the
    // page.
    RenderTabs(rect);
    if (ui_tab_record* record = fTabs.ItemAt(fSelected); record != nullptr && record->page != nullptr)
    {
        UIElement* page = record->page;
        const float barHeight = BarHeight();
        const PPoint at{rect.left, rect.top + barHeight};
        MoveTo(page, at, false);
        float width = rect.Width();
        float height = rect.Height() - barHeight;
        // A window made smaller than the first page's smallest size (no window manager keeps it to its size
        // hints) leaves the group larger than the window: a later page, which asks for no such size, gets
        // only what the window shows, so that it scrolls inside it rather than past its edges.
        if ((fStyle & tab_style::kFirstPageMinimum) && fSelected != 0 && fWindow != nullptr)
        {
            const PRect bounds = fWindow->GetBounds();
            const float scale = fWindow->GetUIScale();
            if (bounds.IsValid() && scale > 0)
            {
                // The window's bounds are scaled to the units of the layout. With a right bound of
                // 800, a scale of 1 and the page at 10, 790 units show: a group 1000 wide gives
                // the page 790, unless its minimum width is larger.
                const float shownRight = std::floor(bounds.right * scale) - at.x;
                const float shownBottom = std::floor(bounds.bottom * scale) - at.y;
                width = std::max(page->MinWidth(), std::min(shownRight, width));
                height = std::max(page->MinHeight(), std::min(shownBottom, height));
            }
        }
        if (page->GroupKind() != 0)
        {
            float w = width, h = height;
            // A true result means the page's limits have to be worked out again before another
            // attempt; after ten more the layout is taken as it stands.
            bool again = page->LayoutChildren(w, h);
            for (int pass = 0; again && pass < 10; ++pass)
            {
                page->CalculateGroupLimits();
                // Clamps the full space each time and not the last result, so a width narrowed in
                // one pass can recover in the next. The upper bound is raised to the minimum
                // because std::clamp needs its bounds in order.
                w = std::clamp(width, page->MinWidth(), std::max(page->MinWidth(), page->MaxWidth()));
                h = std::clamp(height, page->MinHeight(), std::max(page->MinHeight(), page->MaxHeight()));
                again = page->LayoutChildren(w, h);
            }
        }
        // Placed again in case the passes above moved the page.
        MoveTo(page, at, false);
        ResizeTo(page, width, height, false);
    }
    if (locked) ReleaseWindowLock(taken);
    Invalidate(false);
}

// Works out the limits of the page area first: those of the selected page, then the floors set by
// the first page and by the row of tabs. The bar's height comes on top at the very end.
void UITabGroup::CalculateGroupLimits()
{
    if (cornerElement != nullptr)
    {
        if (cornerElement->GroupKind() != 0)
            cornerElement->CalculateGroupLimits();
        else
            cornerElement->CalculateLimits();
    }
    page_limits page{fMinWidth, fMaxWidth, fMinHeight, fMaxHeight, fPreferredWidth, fPreferredHeight};
    ui_tab_record* record = fTabs.ItemAt(fSelected);
    if (CountChildren() > 0 && record != nullptr && record->page != nullptr)
    {
        UIElement* p = record->page;
        if (p->GroupKind() != 0)
        {
            p->CalculateGroupLimits();
        }
        else if (fPreferredWidth < 0 || p->PreferredWidth() <= 0)
        {
            p->CalculateLimits();
            p->ApplyLimitsAndRules();
            if (p->PreferredWidth() < 0)
            {
                p->CalculateLimits();
                p->ApplyLimitsAndRules();
            }
        }
        // The tighter of the page's current and hard limits counts on each side.
        float minW = std::max(p->MinWidth(), p->HardMinWidth());
        float maxW = std::min(p->MaxWidth(), p->HardMaxWidth());
        float minH = std::max(p->MinHeight(), p->HardMinHeight());
        float maxH = std::min(p->MaxHeight(), p->HardMaxHeight());
        // The minimum wins when limits cross: with minimum 100, maximum 80 and a preferred width
        // of 90 the result is 100.
        float prefW = std::max(minW, std::min(p->PreferredWidth(), maxW));
        float prefH = std::max(minH, std::min(p->PreferredHeight(), maxH));
        // A page that must not be resized is pinned to its preferred size by making both limits
        // equal to it.
        if (p->Weight() == NO_RESIZE)
        {
            minW = maxW = prefW;
            minH = maxH = prefH;
        }
        // Written back to the page, so that the clamps in LayoutPages work with the same numbers.
        p->SetLimits(minW, maxW, minH, maxH);
        p->SetPreferredSize(prefW, prefH);
        page = {std::max(0.0f, minW),  std::min(kMaximumPageLimit, std::max(0.0f, maxW)),
                std::max(0.0f, minH),  std::min(kMaximumPageLimit, std::max(0.0f, maxH)),
                std::max(0.0f, prefW), std::max(0.0f, prefH)};
    }
    if (fStyle & tab_style::kSizeFromPage)
    {
        fMinWidth = page.minW;
        fMaxWidth = page.maxW;
        fMinHeight = page.minH;
        fMaxHeight = page.maxH;
        fPreferredWidth = std::max(page.prefW, page.minW);
        fPreferredHeight = page.prefH;
        // The kept size stops the group jumping when a smaller page comes up, but never squeezes a larger
        // page below its own preferred size: it would stand at its least size until laid out anew.
        if (record != nullptr && record->savedWidth > 0 && record->savedHeight > 0)
        {
            // With a kept size of 400 by 300, a page that prefers 250 by 500 gives 400 by 500.
            fPreferredWidth = std::max(record->savedWidth, fPreferredWidth);
            fPreferredHeight = std::max(record->savedHeight, fPreferredHeight);
        }
    }
    else
    {
        fMinWidth = page.minW;
        fMinHeight = page.minH;
        fMaxWidth =
            (fFlags & UI_MAXIMUM_WIDTH_IS_MINIMUM_OF_MAXWS) ? std::max(page.maxW, page.minW) : page.maxW;
        fMaxHeight =
            (fFlags & UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS) ? std::max(page.maxH, page.minH) : page.maxH;
        fPreferredWidth = page.prefW;
        fPreferredHeight = page.prefH;
    }
    // The first page sets a floor under the others: if its minimum width is 300 and the selected
    // page's is 120, the group's is 300. Maximum and preferred size are lifted along so that they
    // do not fall below it. A lazy first page that has not been made sets no floor.
    if ((fStyle & tab_style::kFirstPageMinimum) && fSelected != 0)
        if (ui_tab_record* first = fTabs.ItemAt(0); first != nullptr && first->page != nullptr)
        {
            UIElement* p = first->page;
            if (p->GroupKind() != 0)
                p->CalculateGroupLimits();
            else
                p->CalculateLimits();
            fMinWidth = std::max(fMinWidth, std::max(p->MinWidth(), p->HardMinWidth()));
            fMinHeight = std::max(fMinHeight, std::max(p->MinHeight(), p->HardMinHeight()));
            fMaxWidth = std::max(fMaxWidth, fMinWidth);
            fMaxHeight = std::max(fMaxHeight, fMinHeight);
            fPreferredWidth = std::max(fPreferredWidth, fMinWidth);
            fPreferredHeight = std::max(fPreferredHeight, fMinHeight);
        }
    if (fStyle & tab_style::kRowWidthMinimum)
    {
        const float row = CachedRowWidth();
        // Wrapping tabs can flow into more rows, so only the maximum and preferred width make room
        // for a single row. With a row of 214 and a page with minimum 100 and preferred 150, the
        // minimum is 100 with kWrap and 214 without; the preferred width is 214 either way.
        if (!(fStyle & tab_style::kWrap)) fMinWidth = std::max(fMinWidth, row);
        const float asked = std::max(fMinWidth, row);
        fMaxWidth = std::max(fMaxWidth, asked);
        fPreferredWidth = std::max(fPreferredWidth, asked);
    }
    // Added last because the heights above, kept sizes included, describe the page alone; added
    // sooner, the bar could disappear in one of the maxima. A page at least 200 high under a bar
    // of 24 makes the group's minimum 224.
    const float bar = BarHeight();
    fMinHeight += bar;
    fMaxHeight += bar;
    fPreferredHeight += bar;
    ApplyLimitsAndRules();
}
