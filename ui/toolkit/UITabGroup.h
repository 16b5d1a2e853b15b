#pragma once

#include "framework/PString.h"
#include "framework/TList.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PDirectRenderer;
class UITabGroup;

// The bar options of a tab group.
namespace tab_style
{
constexpr uint32_t kNoBar = 0x01;
constexpr uint32_t kNoBar2 = 0x02;
constexpr uint32_t kWrap = 0x08;
constexpr uint32_t kEqualWidths = 0x10;
constexpr uint32_t kCompact = 0x20;
constexpr uint32_t kSizeFromPage = 0x40;
constexpr uint32_t kRelayoutOnSelect = 0x80;
// The group's smallest size is never below the first page's, whichever page is shown: a window that holds
// the group keeps one smallest size for all its pages.
constexpr uint32_t kFirstPageMinimum = 0x100;
// The group is never narrower than its tabs in one row: a bar that does not wrap shows every tab whole, and
// the page below is laid out in that width. With kWrap that width is only the one the group asks for: given
// less (a large UI font in a small window), its tabs flow into further rows.
constexpr uint32_t kRowWidthMinimum = 0x200;
// Each page is held by a scroll group that asks for the page's smallest size wherever the screen has room
// for it: on a screen too short for a page, or in a window the window system let the user make shorter
// than that, the page scrolls upright inside the group rather than passing the window's bottom edge.
constexpr uint32_t kScrollTallPages = 0x400;
} // namespace tab_style

// Codes a tab's callback receives.
namespace tab_code
{
constexpr uint32_t kSelected = 0x53656C65;   // 'Sele'
constexpr uint32_t kDeselected = 0x44657365; // 'Dese'
} // namespace tab_code

struct ui_tab_record;

using UITabCallback = void (*)(UITabGroup*, int index, uint32_t code);
using UITabSelectionCallback = void (*)(UITabGroup*, int index);
// Paints a tab: (group, name, where to store the advance, requested width, requested height, selected,
// record). A requested size of -1 or less asks for the natural one. Returns a new display list whose bounds
// are the tab's size at (0, 0).
using UITabPainter = PDirectRenderer* (*)(UITabGroup*, const char* name, float* advance, float width,
                                          float height, bool selected, ui_tab_record* record);

struct ui_tab_record
{
    UIElement* page = nullptr;
    PString name;
    std::unique_ptr<PDirectRenderer> image; // null: to be painted
    PDrawSurface* bitmap = nullptr;
    bool bitmapOwned = false;
    float advance = 0;
    bool customColors = false;
    uint32_t selectedFill = 0;
    uint32_t selectedText = 0;
    bool pageHidden = false;
    bool tabHidden = false;
    UITabCallback callback = nullptr;
    // Makes the page the first time its tab is selected (a tab added with AddLazyTab); empty once made.
    std::function<UIElement*()> makePage;
    float savedWidth = 0;
    float savedHeight = 0;

    ui_tab_record();
    ~ui_tab_record();
    ui_tab_record(const ui_tab_record&) = delete;
    ui_tab_record& operator=(const ui_tab_record&) = delete;
    void DropImage();
};

// A bar of tabs above a content area showing the page of the selected tab; the other pages stay in the tree,
// hidden. Each tab is painted once into a bitmap and then only blitted, and a click hits a tab only where
// its bitmap is not transparent, so tabs may have any shape. Neighbouring tabs overlap by 4 units: later
// tabs lie above earlier ones and the selected tab above all.
class UITabGroup : public UIElement
{
public:
    explicit UITabGroup(uint32_t style);
    ~UITabGroup() override;

    void AddTab(const char* name, UIElement* page, UITabCallback callback);
    // A tab whose page is made only when the tab is first selected (at once when it is the selected one):
    // a page that is seldom shown costs no memory until it is. Until then the tab's page is null.
    void AddLazyTab(const char* name, std::function<UIElement*()> makePage, UITabCallback callback);
    void SelectTab(int index, bool force);
    int GetSelectedTab() const { return fSelected; }
    // -1 when no tab has that name (or for a null group).
    int FindTab(const char* name) const;
    int FindTabByTag(int tag) const;

    void UpdateLayout() override;
    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;

    void LayoutPages(const PRect& rect);
    void RenderTabs(const PRect& rect);

    // The width of all tabs that are not hidden in one row, at their own sizes: what a group must be given
    // for none to be cut without wrapping.
    float OneRowWidth();

    int CountTabs() const { return fTabs.CountItems(); }
    ui_tab_record* TabAt(int index) const { return fTabs.ItemAt(index); }
    // The page added for the tab, inside the scroll group that holds it with kScrollTallPages; null for a
    // tab whose page is not made yet or none.
    UIElement* PageAt(int index) const;
    uint32_t Style() const { return fStyle; }
    float RowHeight() const { return fRowHeight; }
    float BarWidth() const { return fBarWidth; }
    int32_t Rows() const { return fRows; }
    // Rows x row height.
    float BarHeight() const { return float(fRows) * fRowHeight; }

    // Set by the owner.
    uint32_t barBackground = 0xF00000; // 0: no background
    std::function<void(UITabGroup*)> tabChangeFunction;
    UITabPainter painter;
    UITabSelectionCallback selectionCallback = nullptr;
    uint32_t lineColor = 0x80787878;
    uint32_t unselectedFill = 0xE00000;
    uint32_t selectedFill = 0xE10000;
    uint32_t unselectedText = 0xE20000;
    uint32_t selectedText = 0xE30000;
    UIElement* cornerElement = nullptr;

private:
    // The lazy tab's page, made and added when it is still to be made.
    void MakePage(ui_tab_record* record);
    // The element that stands for the page in the group: with kScrollTallPages, its scroll group.
    UIElement* Held(UIElement* page) const;
    void DropAllImages();
    // OneRowWidth, kept until the tabs or their looks change.
    float CachedRowWidth();
    // The tab (not hidden) whose bitmap has an opaque pixel at the point relative to the frame.
    bool HitsTab(const ui_tab_record* record, PPoint local) const;

    TList<ui_tab_record*> fTabs;
    uint32_t fStyle;
    int32_t fSelected = 0;
    float fRowHeight = 0;
    float fBarWidth = 0;
    int32_t fRows = 0;
    // The resolved unselected fill and the two shading styles at the last rendering.
    int32_t fCachedFill = 0;
    int32_t fCachedShading = -1;
    int32_t fCachedSelectedShading = -1;
    float fRowWidth = -1; // -1: to be measured
};

// The default painter: a gradient body and the centred label in the medium system font.
PDirectRenderer* DrawStandardTab(UITabGroup* group, const char* name, float* advance, float width,
                                 float height, bool selected, ui_tab_record* record);
