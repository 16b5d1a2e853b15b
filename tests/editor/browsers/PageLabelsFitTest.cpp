// Every label, tab, text field, list row and text button of every main page, the settings' pages among them,
// fits where it is drawn in the window as it first opens, of 1024 x 700 and of 1920 x 1080: its text is no
// wider than the room its frame and the elements around it leave, unless it lies in a part of the page that
// scrolls sideways. So do those of the browsers' options, of the phrase, track and master track inspectors'
// pages and of the scale browser's properties, and their icon buttons lie whole where they show. The pages
// wider than the Composition page lay out whole in a 1024-pixel window and in the window's first size, and
// the MIDI Recaster and MIDI Import pages in every window down to the Composition page's least width: nothing
// scrolls sideways and every control lies inside the element that holds it. The bar beside the docked
// browsers sets their width, drag after drag. At the largest UI font size the settings offer, the browsers'
// options buttons show their names whole beside their icons, the docked browsers' rows show their names
// beside the Composition page and their headers break into further lines, each button whole in the area where
// a press finds it, the settings' and Support pages and the inspectors' pages show their labels whole, the
// inspectors stay inside a 1024 x 700 window, where their pages scroll upright only (their rows, buttons,
// check boxes and notes breaking into further lines), so do the scale browser's properties at each window
// size (their "Add tag" button taking a click there), the Phrase Editor page and each settings page (the
// Locations page's "Browse Folders" button taking a click there), and the Phrase Editor and MIDI Import pages
// break their rows into further lines rather than scroll sideways.
#include "StartedEditorFixture.h"

#include "editor/browsers/UIScaleDB.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/widgets/UITagList.h"
#include <typeinfo>

#include "editor/melody/MelodyEditorContext.h"
#include "editor/midiimport/MidiImportPage.h"
#include "editor/midiimport/MidiImportPanel.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/settings/AboutPage.h"
#include "editor/settings/LocationsSettingsPage.h"
#include "editor/settings/SettingsWindow.h"
#include "editor/songview/DockedBrowsersArea.h"
#include "platform/kit/KitEvent.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/CutLabels.h"
#include "tests/support/PointerDrag.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITabGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The settings page's own tab group, found below the main tab's page.
UITabGroup* InnerTabs(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* tabs = dynamic_cast<UITabGroup*>(element)) return tabs;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UITabGroup* found = InnerTabs(element->ChildAt(i))) return found;
    return nullptr;
}

class PageLabelsFit : public StartedEditor
{
protected:
    void RegisterPanels(TESKEditor& e) override
    {
        RegisterPhraseEditorPage(e);
        RegisterRulesEditorPage(e);
        RegisterMidiImportPage(e);
        RegisterMelodyEditorPage(e);
        RegisterMIDIRecasterPage(e);
        RegisterSettingsWindow(e, SettingsDeliverable::Standalone, nullptr);
        RegisterAboutPage(e);
        RegisterPhraseInspector(e);
        RegisterTrackInspector(e);
        RegisterMasterTrackInspector(e);
    }

    // The window's first size (none given), then the two sizes every page must fit.
    std::vector<std::optional<PPoint>> Sizes() const { return sizes; }
    std::vector<std::optional<PPoint>> sizes = {std::nullopt, PPoint(1024, 700), PPoint(1920, 1080)};

    // Resizes to the size (the first size stays) and names it.
    std::string SizeUp(const std::optional<PPoint>& size)
    {
        if (size) Resize(int32_t(size->x), int32_t(size->y));
        PRect bounds;
        OnWindow([&] { bounds = window->GetBounds(); });
        return std::string(size ? " at " : " at the first size, ") + std::to_string(int(bounds.Width())) +
               " x " + std::to_string(int(bounds.Height()));
    }

    void Resize(int32_t width, int32_t height)
    {
        kit_event resized;
        resized.type = KitEventType::Resized;
        resized.window = window->GetNativeWindow();
        resized.width = width;
        resized.height = height;
        platform.Inject(resized);
        Settle();
    }

    void Settle()
    {
        Drain();
        Frames();
        Drain();
        Frames();
    }

    // The cut labels of the page shown now, each named with the page.
    void Collect(const std::string& where, std::vector<std::string>* found)
    {
        OnWindow(
            [&]
            {
                while (window->CountLayers() > 0)
                    window->CloseTopLayer();
                CollectIn(window->GetRootElement(), where, found);
            });
    }

    // On the window's thread.
    void CollectIn(UIElement* element, const std::string& where, std::vector<std::string>* found) const
    {
        std::vector<cut_label> cuts;
        FindCutLabels(element, &cuts);
        FindCutIconButtons(element, &cuts);
        for (const cut_label& cut : cuts)
            found->push_back(where + ": \"" + cut.text + "\" " + std::to_string(int(cut.width)) + " px in " +
                             std::to_string(int(cut.room)));
    }

    // The cut labels of each browser's options at each window size, and how many options were opened.
    void CollectBrowsersOptions(std::vector<std::string>* found, int* opened)
    {
        UITabGroup* browsers = songEditor->BrowserTabs();
        ASSERT_NE(browsers, nullptr);
        for (const std::optional<PPoint>& size : Sizes())
        {
            const std::string at = SizeUp(size);
            for (int k = 0; k < browsers->CountTabs(); ++k)
            {
                OnWindow([&] { songEditor->ShowBrowserTab(k); });
                Settle();
                const std::string where = std::string(browsers->TabAt(k)->name.String()) + " options" + at;
                bool shown = false;
                OnWindow(
                    [&]
                    {
                        while (window->CountLayers() > 0)
                            window->CloseTopLayer();
                        auto* options =
                            dynamic_cast<UIButton*>(browsers->TabAt(k)->page->FindChild("view_options"));
                        if (options == nullptr) return;
                        options->Invoke(1);
                        shown = true;
                    });
                if (!shown) continue;
                Settle();
                OnWindow(
                    [&]
                    {
                        ASSERT_GT(window->CountLayers(), 0) << "no options opened: " << where;
                        ++*opened;
                        CollectIn(window->LayerAt(window->CountLayers() - 1)->element, where, found);
                        while (window->CountLayers() > 0)
                            window->CloseTopLayer();
                    });
            }
            OnWindow([&] { songEditor->ShowBrowserTab(0); });
        }
    }

    // The cut labels of each main page the filter takes (by its tab's name) at each window size: the song
    // page with each of its browsers, the settings with each of their pages.
    template <typename Filter> void CollectMainPages(Filter takes, std::vector<std::string>* found)
    {
        UITabGroup* tabs = editor->MainTabs();
        ASSERT_NE(tabs, nullptr);
        for (const std::optional<PPoint>& size : Sizes())
        {
            const std::string at = SizeUp(size);
            for (int i = 0; i < tabs->CountTabs(); ++i)
            {
                const std::string name = tabs->TabAt(i)->name.String();
                if (!takes(name)) continue;
                OnWindow([&] { tabs->SelectTab(i, false); });
                Settle();
                Collect(name + at, found);
                UITabGroup* browsers = i == 0 ? songEditor->BrowserTabs() : nullptr;
                for (int k = 1; browsers != nullptr && k < browsers->CountTabs(); ++k)
                {
                    OnWindow([&] { songEditor->ShowBrowserTab(k); });
                    Settle();
                    Collect(name + " / " + browsers->TabAt(k)->name.String() + at, found);
                }
                if (browsers != nullptr) OnWindow([&] { songEditor->ShowBrowserTab(0); });
                UITabGroup* inner = name == "Settings" ? InnerTabs(tabs->TabAt(i)->page) : nullptr;
                for (int k = 1; inner != nullptr && k < inner->CountTabs(); ++k)
                {
                    OnWindow([&] { inner->SelectTab(k, false); });
                    Settle();
                    Collect(name + " / " + inner->TabAt(k)->name.String() + at, found);
                }
                if (inner != nullptr) OnWindow([&] { inner->SelectTab(0, false); });
            }
        }
    }

    // Drags the thumbs of the body's scroll bars to their ends, as a user would, and tells whether there was
    // one; reports the body's last control (the lowest that takes presses, the rightmost of those) when it
    // then lies out of view or a press at its centre finds another element.
    bool ReachTheLastControl(UIScrollGroup* body, const std::string& where, std::vector<std::string>* found);
    // Drags the thumb of the body's bar of that direction, where it shows, as far as it goes towards the end
    // or the start, as a user would; tells whether the bar showed.
    bool DragThumb(UIScrollGroup* body, bool vertical, bool toEnd);
    // Drags the thumbs of the body's bars by as much as brings the element's centre into the middle of the
    // view along each direction where it lies (in part) out of view, as a user would drag them to it.
    void DragIntoView(UIScrollGroup* body, UIElement* element);
    // One such drag for each direction that needs one; tells whether there was any.
    bool DragIntoViewOnce(UIScrollGroup* body, UIElement* element);
    // A press and its release at the element's centre, taken by the window as a user's click.
    void ClickAtCentre(UIElement* element)
    {
        PPoint centre;
        OnWindow(
            [&]
            {
                const PRect frame = element->GetFrame();
                centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                std::floor((frame.top + frame.bottom) / 2));
            });
        DragPointer(platform, window, centre, centre);
        Settle();
    }
    // The same for the inspector's shown view.
    bool ReachTheLastControl(UIInspector* inspector, const std::string& where,
                             std::vector<std::string>* found)
    {
        UIScrollGroup* body = nullptr;
        OnWindow([&]
                 { body = dynamic_cast<UIScrollGroup*>(inspector->views.ItemAt(inspector->activeIndex)); });
        return ReachTheLastControl(body, where, found);
    }

    // Where the main page of that tab, at the window's size, is wider than its view: its smallest width, a
    // sideways scroll bar, or an element lying outside the group that holds it (what scrolls inside the page
    // is left to its own view).
    void CollectSidewaysFaults(int tab, const std::string& where, std::vector<std::string>* found);

    // Shows the inspector's view of that index as a click on its header button does.
    void ShowView(UIInspector* inspector, int index)
    {
        OnWindow(
            [&]
            {
                PMessage select(FourCC("Sele"));
                select.AddInt32("index", index);
                inspector->MessageReceived(&select);
            });
        Settle();
    }

    // The cut labels of each inspector's pages, opened near the window's bottom right corner at each size.
    void PhraseInspectorCuts(std::vector<std::string>* found);
    void TrackInspectorCuts(std::vector<std::string>* found);
    void MasterTrackInspectorCuts(std::vector<std::string>* found);
    // The cut labels of the scale browser's properties, opened beside a grouped scale's row at each size.
    void ScalePropertiesCuts(std::vector<std::string>* found);

    // Whether the phrase inspector's helper asks for its tabs in one row (at the default font size).
    bool tabsInOneRow = true;
    // Run on the test's thread for each view and tab the inspectors' helpers show, after their own checks.
    std::function<void(UIInspector*, const std::string& where)> eachView;
    // Run on the test's thread with the scale properties' layer at each size, after their own checks.
    std::function<void(UIElement* layer, const std::string& where)> eachProperties;

    static std::string Listed(const std::vector<std::string>& found)
    {
        std::string list;
        for (const std::string& line : found)
            list += line + "\n";
        return list;
    }
};

std::string Described(const PRect& frame)
{
    return std::to_string(int(frame.left)) + ", " + std::to_string(int(frame.top)) + " to " +
           std::to_string(int(frame.right)) + ", " + std::to_string(int(frame.bottom));
}

// The first tag list of the tree.
UITagList* TagListIn(UIElement* element)
{
    if (auto* tags = dynamic_cast<UITagList*>(element)) return tags;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UITagList* found = TagListIn(element->ChildAt(i))) return found;
    return nullptr;
}

// The element's frame lies wholly inside the window's bounds.
bool InsideWindow(const PRect& frame, const PRect& bounds)
{
    return frame.left >= bounds.left && frame.top >= bounds.top && frame.right <= bounds.right &&
           frame.bottom <= bounds.bottom;
}

// Reports the element when it lies out of the window or a press at its centre finds another element; on the
// window's thread.
void PressFinds(UIKitWindow* window, UIElement* element, const std::string& where,
                std::vector<std::string>* found)
{
    const PRect frame = element->GetFrame();
    const PPoint centre(std::floor((frame.left + frame.right) / 2),
                        std::floor((frame.top + frame.bottom) / 2));
    const std::string named =
        where + ": \"" + (element->GetName() != nullptr ? element->GetName() : "") + "\" " + Described(frame);
    if (!InsideWindow(frame, window->GetBounds())) found->push_back(named + " lies out of the window");
    if (window->FindElement(centre, UISearchKind::MouseDown, 0) != element)
        found->push_back(named + ": a press at its centre finds another element");
}

// The lowest shown element of the tree that takes presses, the rightmost of those; what lies in a scroll
// group of its own (a list) is left to that group.
UIElement* LastControl(UIElement* element)
{
    UIElement* last = nullptr;
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        UIElement* child = element->ChildAt(i);
        if (child->IsHidden() || dynamic_cast<UIScrollGroup*>(child) != nullptr) continue;
        UIElement* candidate = LastControl(child);
        if ((child->Flags() & UI_REQUIRES_MOUSE_DOWN_EVENTS) && child->IsEnabled() &&
            child->GetFrame().Width() > 0 && child->GetFrame().Height() > 0)
        {
            if (candidate == nullptr || child->GetFrame().bottom > candidate->GetFrame().bottom)
                candidate = child;
        }
        if (candidate == nullptr) continue;
        const PRect at = candidate->GetFrame();
        if (last == nullptr || at.bottom > last->GetFrame().bottom ||
            (at.bottom == last->GetFrame().bottom && at.right > last->GetFrame().right))
            last = candidate;
    }
    return last;
}

// The rows of the tree (a horizontal group, a captioned row or a flow row) that ask for more than width
// although none of their controls does, named by their paths: rows that do not break into further lines.
void RowsWiderThan(const UIElement* element, float width, const std::string& path,
                   std::vector<std::string>* found)
{
    bool wideChild = false;
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        const UIElement* child = element->ChildAt(i);
        if (child->IsHidden() || child->MinWidth() <= width) continue;
        wideChild = true;
        RowsWiderThan(child, width, path + "/" + (child->GetName() != nullptr ? child->GetName() : "?"),
                      found);
    }
    const int32_t kind = element->GroupKind();
    const bool row =
        kind == HORIZONTAL || kind == ui_group_kind::kLabelGroup || kind == ui_group_kind::kFlowRow;
    if (row && !wideChild && element->MinWidth() > width)
        found->push_back(path + " " + std::to_string(int(element->MinWidth())) + " px");
}

// The innermost elements of the tree that ask for more than width, named by their paths and least widths:
// what keeps a view from being as narrow as its window.
void WidestControls(const UIElement* element, float width, const std::string& path,
                    std::vector<std::string>* found)
{
    bool wideChild = false;
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        const UIElement* child = element->ChildAt(i);
        if (child->IsHidden() || child->MinWidth() <= width) continue;
        wideChild = true;
        WidestControls(child, width, path + "/" + (child->GetName() != nullptr ? child->GetName() : "?"),
                       found);
    }
    if (!wideChild && element->MinWidth() > width)
    {
        // The widest child, whose least width with the element's margins passes the room.
        const UIElement* widest = nullptr;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (const UIElement* child = element->ChildAt(i);
                !child->IsHidden() && (widest == nullptr || child->MinWidth() > widest->MinWidth()))
                widest = child;
        std::string label;
        for (const UIElement* below = widest; below != nullptr;)
        {
            label += " > " + std::string(below->GetName() != nullptr ? below->GetName() : "?") + " " +
                     typeid(*below).name() + " " + std::to_string(int(below->MinWidth())) + " px";
            const UIElement* next = nullptr;
            for (int i = 0; i < below->CountChildren(); ++i)
                if (const UIElement* child = below->ChildAt(i);
                    !child->IsHidden() && (next == nullptr || child->MinWidth() > next->MinWidth()))
                    next = child;
            below = next;
        }
        if (const auto* button = dynamic_cast<const UIButton*>(element))
            label += " \"" + std::string(button->Label().String()) + "\"";
        found->push_back(path + label + " (" + typeid(*element).name() + ") " +
                         std::to_string(int(element->MinWidth())) + " px");
    }
}

bool PageLabelsFit::DragThumb(UIScrollGroup* body, bool vertical, bool toEnd)
{
    std::optional<std::pair<PPoint, PPoint>> drag;
    OnWindow(
        [&]
        {
            UIScrollbar* bar = body->GetScrollbar(vertical);
            if (bar->IsHidden()) return;
            const PRect thumb = bar->GetThumbRect();
            const PPoint from(std::floor((thumb.left + thumb.right) / 2),
                              std::floor((thumb.top + thumb.bottom) / 2));
            const float by =
                (toEnd ? 1 : -1) * (vertical ? bar->GetFrame().Height() : bar->GetFrame().Width());
            drag.emplace(from, vertical ? PPoint(from.x, from.y + by) : PPoint(from.x + by, from.y));
        });
    if (!drag) return false;
    DragPointer(platform, window, drag->first, drag->second);
    Settle();
    return true;
}

void PageLabelsFit::DragIntoView(UIScrollGroup* body, UIElement* element)
{
    // A drag moves the thumb by whole pixels, and the page by as many times more as its length is the
    // bar's: a long page may need a second, shorter drag.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (!DragIntoViewOnce(body, element)) return;
}

bool PageLabelsFit::DragIntoViewOnce(UIScrollGroup* body, UIElement* element)
{
    bool dragged = false;
    for (const bool vertical : {true, false})
    {
        std::optional<std::pair<PPoint, PPoint>> drag;
        OnWindow(
            [&]
            {
                UIScrollbar* bar = body->GetScrollbar(vertical);
                if (bar->IsHidden()) return;
                const auto low = [vertical](const PRect& r) { return vertical ? r.top : r.left; };
                const auto high = [vertical](const PRect& r) { return vertical ? r.bottom : r.right; };
                const PRect view = body->GetContentRect(), frame = element->GetFrame();
                PRect shown = view;
                shown = {std::max(view.left, window->GetBounds().left),
                         std::max(view.top, window->GetBounds().top),
                         std::min(view.right, window->GetBounds().right),
                         std::min(view.bottom, window->GetBounds().bottom)};
                const float centre = (low(frame) + high(frame)) / 2;
                // In view already: wholly, or at its centre where it is larger than the view.
                const bool larger = high(frame) - low(frame) > high(shown) - low(shown);
                if (larger ? centre >= low(shown) && centre < high(shown)
                           : low(frame) >= low(shown) && high(frame) <= high(shown))
                    return;
                const PRect thumb = bar->GetThumbRect();
                const float track = high(bar->GetFrame()) - low(bar->GetFrame()) - (high(thumb) - low(thumb));
                const float range =
                    (vertical ? body->Content()->GetFrame().Height() : body->Content()->GetFrame().Width()) -
                    (high(view) - low(view));
                if (track <= 0 || range <= 0) return;
                const float by = std::round((centre - (low(shown) + high(shown)) / 2) * track / range);
                const PPoint from(std::floor((thumb.left + thumb.right) / 2),
                                  std::floor((thumb.top + thumb.bottom) / 2));
                drag.emplace(from, vertical ? PPoint(from.x, from.y + by) : PPoint(from.x + by, from.y));
            });
        if (!drag) continue;
        DragPointer(platform, window, drag->first, drag->second);
        Settle();
        dragged = true;
    }
    return dragged;
}

bool PageLabelsFit::ReachTheLastControl(UIScrollGroup* body, const std::string& where,
                                        std::vector<std::string>* found)
{
    if (body == nullptr)
    {
        found->push_back(where + ": the view does not scroll");
        return false;
    }
    const auto dragThumb = [&](bool vertical, bool toEnd) { return DragThumb(body, vertical, toEnd); };
    UIElement* last = nullptr;
    // Down to the end, then sideways to the control: to the start where it lies left of the view.
    bool scrolled = dragThumb(true, true);
    int sideways = 0;
    OnWindow(
        [&]
        {
            last = LastControl(body->Content());
            if (last == nullptr) return;
            const PRect frame = last->GetFrame();
            const PRect view = body->GetContentRect();
            const float centre = (frame.left + frame.right) / 2;
            sideways = centre < view.left ? -1 : centre > view.right ? 1 : 0;
        });
    // A page that another part of the program fills may have none here.
    if (last == nullptr) return scrolled;
    if (sideways != 0) scrolled = dragThumb(false, sideways > 0) || scrolled;

    OnWindow(
        [&]
        {
            const PRect frame = last->GetFrame();
            const std::string named = where + ": the last control \"" +
                                      (last->GetName() != nullptr ? last->GetName() : "") + "\" " +
                                      Described(frame);
            // Wholly in view upright; sideways at least its middle, as a control wider than the view can be.
            PRect view = body->GetContentRect();
            view = {std::max(view.left, window->GetBounds().left),
                    std::max(view.top, window->GetBounds().top),
                    std::min(view.right, window->GetBounds().right),
                    std::min(view.bottom, window->GetBounds().bottom)};
            const PPoint centre(std::floor((frame.left + frame.right) / 2),
                                std::floor((frame.top + frame.bottom) / 2));
            if (frame.top < view.top || frame.bottom > view.bottom || centre.x < view.left ||
                centre.x >= view.right)
                found->push_back(named + " lies out of the view " + Described(view));
            UIElement* pressed = window->FindElement(centre, UISearchKind::MouseDown, 0);
            if (pressed != last && !last->HasDescendant(pressed))
                found->push_back(named + ": a press there finds " +
                                 (pressed != nullptr && pressed->GetName() != nullptr ? pressed->GetName()
                                                                                      : "another element"));
        });
    return scrolled;
}

// The elements of the tree that lie, by more than a pixel, outside the element holding them; a part that
// scrolls (a scroll group's content) is left to its scroll group.
void FindElementsOutside(const UIElement* element, const std::string& path, std::vector<std::string>* found)
{
    const PRect outer = element->GetFrame();
    if (dynamic_cast<const UIScrollGroup*>(element) != nullptr) return;
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        const UIElement* child = element->ChildAt(i);
        const PRect frame = child->GetFrame();
        if (child->IsHidden() || frame.Width() <= 0 || frame.Height() <= 0) continue;
        const std::string name = path + "/" + (child->GetName() != nullptr ? child->GetName() : "?");
        if (frame.left < outer.left - 1 || frame.right > outer.right + 1 || frame.top < outer.top - 1 ||
            frame.bottom > outer.bottom + 1)
            found->push_back(name);
        FindElementsOutside(child, name, found);
    }
}

void PageLabelsFit::CollectSidewaysFaults(int tab, const std::string& where, std::vector<std::string>* found)
{
    OnWindow(
        [&]
        {
            auto* scroller = dynamic_cast<UIScrollGroup*>(editor->MainTabs()->TabAt(tab)->page);
            ASSERT_NE(scroller, nullptr) << where;
            const UIElement* content = scroller->Content();
            if (content->MinWidth() > scroller->GetContentRect().Width())
                found->push_back(where + ": smallest width " + std::to_string(int(content->MinWidth())) +
                                 " px in " + std::to_string(int(scroller->GetContentRect().Width())));
            if (!scroller->GetScrollbar(false)->IsHidden()) found->push_back(where + ": scrolls sideways");
            std::vector<std::string> outside;
            FindElementsOutside(content, "", &outside);
            for (const std::string& path : outside)
                found->push_back(where + ": " + path + " lies outside its group");
        });
}

TEST_F(PageLabelsFit, TheWidePagesLayOutWholeInA1024PixelWindowAndInTheFirstSize)
{
    UITabGroup* tabs = editor->MainTabs();
    ASSERT_NE(tabs, nullptr);
    // The recaster's option pages are laid out one at a time, each as its tab shows it.
    const std::vector<std::string> recasterTabs = {"rhythmtab",  "rhythmgentab", "melodytab", "timingtab",
                                                   "accentstab", "chordstab",    "shapetab"};
    std::vector<std::string> found;
    for (const PPoint size : {PPoint(1024, 700), PPoint(1200, 800)})
    {
        Resize(int32_t(size.x), int32_t(size.y));
        const std::string at = " at " + std::to_string(int(size.x)) + " x " + std::to_string(int(size.y));
        for (const char* name : {"Melody Editor", "MIDI Recaster", "Chord Rules Editor", "MIDI Import"})
        {
            const int index = tabs->FindTab(name);
            ASSERT_GE(index, 0) << name;
            const bool recaster = std::string(name) == "MIDI Recaster";
            for (size_t k = 0; k < (recaster ? recasterTabs.size() : 1); ++k)
            {
                const std::string where = name + (recaster ? " / " + recasterTabs[k] : std::string()) + at;
                OnWindow(
                    [&]
                    {
                        while (window->CountLayers() > 0)
                            window->CloseTopLayer();
                        tabs->SelectTab(index, false);
                        if (!recaster) return;
                        auto* tab = dynamic_cast<UIButton*>(
                            tabs->TabAt(index)->page->FindChild(recasterTabs[k].c_str()));
                        ASSERT_NE(tab, nullptr) << recasterTabs[k];
                        tab->Invoke(1);
                    });
                Settle();
                CollectSidewaysFaults(index, where, &found);
                Collect(where, &found);
            }
        }
    }
    std::string list;
    for (const std::string& line : found)
        list += line + "\n";
    EXPECT_TRUE(found.empty()) << list;
}

// The MIDI Recaster page, each of its option pages, and the MIDI Import page in windows from the Composition
// page's least width up: their rows break into further lines (the recaster's option page going below its
// column of tabs, a caption above its control, a notice between its words, the bit buttons into two rows, a
// slider alone on its line giving up some width), so that nothing scrolls sideways, every control lies inside
// the element that holds it and no label or icon button is cut, at every width.
TEST_F(PageLabelsFit, TheRecasterAndImportPagesLayOutInTheRoomOfTheNarrowestWindow)
{
    UITabGroup* tabs = editor->MainTabs();
    ASSERT_NE(tabs, nullptr);
    // The window's least width, the Composition page's.
    float least = 0;
    OnWindow([&] { least = window->GetRootElement()->MinWidth(); });
    ASSERT_GT(least, 0);
    ASSERT_LT(least, 430);
    const std::vector<std::string> recasterTabs = {"rhythmtab",  "rhythmgentab", "melodytab", "timingtab",
                                                   "accentstab", "chordstab",    "shapetab"};
    std::vector<std::string> found;
    for (const int width : {int(least), 430, 500, 600, 710, 780})
    {
        Resize(width, 700);
        // The window takes each width: the case asks what it is meant to.
        OnWindow([&] { ASSERT_EQ(int(window->GetBounds().Width()), width); });
        const std::string at = " at " + std::to_string(width) + " x 700";
        for (const char* name : {"MIDI Recaster", "MIDI Import"})
        {
            const int index = tabs->FindTab(name);
            ASSERT_GE(index, 0) << name;
            const bool recaster = std::string(name) == "MIDI Recaster";
            for (size_t k = 0; k < (recaster ? recasterTabs.size() : 1); ++k)
            {
                const std::string where = name + (recaster ? " / " + recasterTabs[k] : std::string()) + at;
                OnWindow(
                    [&]
                    {
                        while (window->CountLayers() > 0)
                            window->CloseTopLayer();
                        tabs->SelectTab(index, false);
                        if (!recaster) return;
                        auto* tab = dynamic_cast<UIButton*>(
                            tabs->TabAt(index)->page->FindChild(recasterTabs[k].c_str()));
                        ASSERT_NE(tab, nullptr) << recasterTabs[k];
                        tab->Invoke(1);
                    });
                Settle();
                CollectSidewaysFaults(index, where, &found);
                Collect(where, &found);
            }
        }
    }
    // With a file loaded, the import page shows its tracks and the file's description, which breaks between
    // its words, in the narrowest window too.
    using midi_event_builder::TrackBytes;
    TrackBytes lead;
    lead.Meta(0, 3, {'L', 'e', 'a', 'd'});
    for (int bar = 0; bar < 4; ++bar)
        lead.Note(static_cast<uint32_t>(bar * 1024), 1024, 60 + bar, 0);
    const std::string file = scratch / "Band.mid";
    const std::vector<uint8_t> bytes = SMFImage(1, 256, {lead.Build()});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Resize(int32_t(least), 700);
    const int import = tabs->FindTab("MIDI Import");
    OnWindow(
        [&]
        {
            auto* page = dynamic_cast<MidiImportPage*>(
                editor->GetBusContext()->FindChild(MidiImportSettings::kContextName));
            ASSERT_NE(page, nullptr);
            ASSERT_NE(page->Panel(), nullptr);
            tabs->SelectTab(import, false);
            page->Panel()->LoadFile(file.c_str());
        });
    Settle();
    const std::string where = "MIDI Import with a file at " + std::to_string(int(least)) + " x 700";
    CollectSidewaysFaults(import, where, &found);
    // The file name field holds the file's whole path, which may be longer than the field in any window: it
    // scrolls in the field.
    std::vector<std::string> withFile;
    Collect(where, &withFile);
    for (const std::string& cut : withFile)
        if (cut.rfind(where + ": \"field " + file, 0) != 0) found.push_back(cut);
    OnWindow(
        [&]
        {
            auto* page = dynamic_cast<MidiImportPage*>(
                editor->GetBusContext()->FindChild(MidiImportSettings::kContextName));
            const UIString* info = page->Panel()->FileInfoLabel();
            EXPECT_GT(info->GetFrame().Height(), 2 * PFontManager::Get()->GetLineHeight())
                << where << ": the file's description \"" << info->GetText().String() << "\" is one line "
                << Described(info->GetFrame());
        });
    EXPECT_TRUE(found.empty()) << Listed(found);
}

TEST_F(PageLabelsFit, NoLabelOfAnyPageIsCutAtEitherWindowSize)
{
    std::vector<std::string> found;
    CollectMainPages([](const std::string&) { return true; }, &found);
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// Each browser's options, opened by the options button of its header: their buttons, the file browser's
// with an icon left of each name, and their other labels show whole.
TEST_F(PageLabelsFit, TheBrowsersOptionsShowTheirLabels)
{
    std::vector<std::string> found;
    int opened = 0;
    CollectBrowsersOptions(&found, &opened);
    EXPECT_GT(opened, 0) << "no browser has options";
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The phrase inspector opened at a point near the window's bottom right corner, as a right click there opens
// it: each of its six tabs shows its whole title in one row, and each page shows whole inside the window,
// the Variations page's add button with it.
void PageLabelsFit::PhraseInspectorCuts(std::vector<std::string>* found)
{
    UIPhraseInspector* inspector = nullptr;
    PhraseInstance* phrase = nullptr;
    OnWindow(
        [&]
        {
            inspector = dynamic_cast<UIPhraseInspector*>(editor->GetBusContext()->FindChild("Phrase"));
            Song* song = editor->GetSong();
            if (inspector == nullptr || song == nullptr || song->GetTrackCount() == 0) return;
            auto added = std::make_unique<PhraseInstance>();
            added->definition.name = "Inspected";
            added->definition.notes.Clear(1024);
            added->definition.length = 1024;
            added->length = 1024;
            added->selected = 1;
            phrase = song->GetTrack(0)->AddNewPhrase(std::move(added), 0);
        });
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(phrase, nullptr);
    UITabGroup* tabs = inspector->PropertiesTabs();
    ASSERT_EQ(tabs->CountTabs(), 6);
    for (const std::optional<PPoint>& size : Sizes())
    {
        const std::string at = SizeUp(size);
        OnWindow(
            [&]
            {
                const PRect bounds = window->GetBounds();
                PMessage open(FourCC("open"));
                open.AddPointer("phrase", phrase);
                open.AddPointer("window", static_cast<UIWindowBase*>(window));
                open.AddPoint("pos", PPoint(bounds.right - 10, bounds.bottom - 10));
                inspector->MessageReceived(&open);
            });
        Settle();
        for (int i = 0; i < tabs->CountTabs(); ++i)
        {
            OnWindow([&] { tabs->SelectTab(i, false); });
            Settle();
            const std::string where = "phrase inspector / " + std::string(tabs->TabAt(i)->name.String()) + at;
            OnWindow(
                [&]
                {
                    UIElement* panel = inspector->displayer.root;
                    ASSERT_NE(panel, nullptr);
                    if (tabsInOneRow)
                    {
                        EXPECT_EQ(tabs->Rows(), 1) << where;
                    }
                    for (int k = 0; k < tabs->CountTabs(); ++k)
                        EXPECT_LE(tabs->TabAt(k)->bitmap->Bounds().right, tabs->GetFrame().Width())
                            << where << ": the tab \"" << tabs->TabAt(k)->name.String()
                            << "\" runs past the tab group";
                    CollectIn(panel, where, found);
                    const PRect bounds = window->GetBounds();
                    EXPECT_TRUE(InsideWindow(panel->GetFrame(), bounds))
                        << where << ": the panel " << Described(panel->GetFrame()) << " leaves the window";
                    // At a large font the button may lie further down, where the page scrolls.
                    if (std::string(tabs->TabAt(i)->name.String()) != "Variations" || !tabsInOneRow) return;
                    auto* add = dynamic_cast<UIButton*>(tabs->TabAt(i)->page->FindChild("add"));
                    ASSERT_NE(add, nullptr) << where;
                    EXPECT_TRUE(InsideWindow(add->GetFrame(), bounds))
                        << where << ": the add button " << Described(add->GetFrame()) << " is off screen";
                });
            if (eachView) eachView(inspector, where);
        }
        if (eachView)
        {
            ShowView(inspector, 1);
            eachView(inspector, "phrase inspector / Actions" + at);
            ShowView(inspector, 0);
        }
        OnWindow([&] { inspector->displayer.Close(); });
    }
}

TEST_F(PageLabelsFit, ThePhraseInspectorsTabsAndPagesFitTheWindow)
{
    std::vector<std::string> found;
    PhraseInspectorCuts(&found);
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The track inspector opened on the first track at a point near the window's bottom right corner, as a right
// click on a track's header opens it: each of its pages shows its labels and buttons whole, inside the
// window.
void PageLabelsFit::TrackInspectorCuts(std::vector<std::string>* found)
{
    UITrackInspector* inspector = nullptr;
    Track* track = nullptr;
    OnWindow(
        [&]
        {
            inspector = dynamic_cast<UITrackInspector*>(editor->GetBusContext()->FindChild("Track"));
            Song* song = editor->GetSong();
            if (song != nullptr && song->GetTrackCount() > 0) track = song->GetTrack(0);
        });
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(track, nullptr);
    for (const std::optional<PPoint>& size : Sizes())
    {
        const std::string at = SizeUp(size);
        OnWindow(
            [&]
            {
                const PRect bounds = window->GetBounds();
                PMessage open(FourCC("open"));
                open.AddPoint("pos", PPoint(bounds.right - 10, bounds.bottom - 10));
                open.AddPointer("track", track);
                open.AddPointer("window", static_cast<UIWindowBase*>(window));
                inspector->MessageReceived(&open);
            });
        Settle();
        UITabGroup* tabs = inspector->tabs;
        ASSERT_NE(tabs, nullptr);
        ASSERT_GE(tabs->CountTabs(), 4);
        for (int i = 0; i < tabs->CountTabs(); ++i)
        {
            if (tabs->TabAt(i)->tabHidden) continue;
            OnWindow([&] { tabs->SelectTab(i, false); });
            Settle();
            const std::string where = "track inspector / " + std::string(tabs->TabAt(i)->name.String()) + at;
            OnWindow(
                [&]
                {
                    UIElement* panel = inspector->displayer.root;
                    ASSERT_NE(panel, nullptr) << where;
                    CollectIn(panel, where, found);
                    EXPECT_TRUE(InsideWindow(panel->GetFrame(), window->GetBounds()))
                        << where << ": the panel " << Described(panel->GetFrame()) << " leaves the window";
                });
            if (eachView) eachView(inspector, where);
        }
        if (eachView)
        {
            ShowView(inspector, 1);
            eachView(inspector, "track inspector / Actions" + at);
            ShowView(inspector, 0);
        }
        OnWindow([&] { inspector->displayer.Close(); });
    }
}

TEST_F(PageLabelsFit, TheTrackInspectorsPagesFitTheWindow)
{
    std::vector<std::string> found;
    TrackInspectorCuts(&found);
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The master track inspector opened on the song near the window's bottom right corner, as a right click on
// the master track's header opens it: each of its views shows its labels and buttons whole.
void PageLabelsFit::MasterTrackInspectorCuts(std::vector<std::string>* found)
{
    UIMasterTrackInspector* inspector = nullptr;
    SongFragment* fragment = nullptr;
    OnWindow(
        [&]
        {
            inspector =
                dynamic_cast<UIMasterTrackInspector*>(editor->GetBusContext()->FindChild("MasterTrack"));
            if (Song* song = editor->GetSong()) fragment = song->GetRootFragment();
        });
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(fragment, nullptr);
    for (const std::optional<PPoint>& size : Sizes())
    {
        const std::string at = SizeUp(size);
        OnWindow(
            [&]
            {
                const PRect bounds = window->GetBounds();
                PMessage open(FourCC("open"));
                open.AddPoint("pos", PPoint(bounds.right - 10, bounds.bottom - 10));
                open.AddPointer("window", static_cast<UIWindowBase*>(window));
                open.AddPointer("fragment", fragment);
                inspector->MessageReceived(&open);
            });
        Settle();
        int views = 0;
        OnWindow([&] { views = inspector->buttons.CountItems(); });
        ASSERT_GT(views, 0);
        for (int i = 0; i < views; ++i)
        {
            ShowView(inspector, i);
            std::string where;
            OnWindow(
                [&]
                {
                    where = "master track inspector / " +
                            std::string(inspector->buttons.ItemAt(i)->Label().String()) + at;
                    UIElement* panel = inspector->displayer.root;
                    ASSERT_NE(panel, nullptr) << where;
                    CollectIn(panel, where, found);
                    EXPECT_TRUE(InsideWindow(panel->GetFrame(), window->GetBounds()))
                        << where << ": the panel " << Described(panel->GetFrame()) << " leaves the window";
                });
            if (eachView) eachView(inspector, where);
        }
        OnWindow([&] { inspector->displayer.Close(); });
    }
}

TEST_F(PageLabelsFit, TheMasterTrackInspectorsViewsFitTheWindow)
{
    std::vector<std::string> found;
    MasterTrackInspectorCuts(&found);
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The scale browser's properties of a scale in a group, opened beside its row as a click on the row's
// properties button opens them: the "Name:" and "Group:" fields show their texts whole.
void PageLabelsFit::ScalePropertiesCuts(std::vector<std::string>* found)
{
    auto* scales = dynamic_cast<UIScaleDB*>(editor->GetBusContext()->FindChild("UIScaleDB"));
    ASSERT_NE(scales, nullptr);
    for (const std::optional<PPoint>& size : Sizes())
    {
        const std::string at = SizeUp(size);
        bool grouped = false;
        OnWindow(
            [&]
            {
                // The record whose group is the longest.
                DatabaseRecord* chosen = nullptr;
                size_t longest = 0;
                for (DatabaseRecord* record : scales->Library()->Records())
                    if (const char* group = scales->Library()->GetRecordGroup(record);
                        group != nullptr && std::string_view(group).size() > longest)
                    {
                        chosen = record;
                        longest = std::string_view(group).size();
                    }
                if (chosen == nullptr) return;
                grouped = true;
                for (DatabaseRecord* record : scales->Library()->Records())
                    record->SetFlag(record_flag::kSelected, record == chosen);
                const PRect bounds = window->GetBounds();
                PMessage properties(DatabaseUI::kPropertiesCode);
                properties.AddPoint("pos", PPoint(bounds.right - 200, bounds.top + 300));
                properties.AddBool("openleft", true);
                scales->MessageReceived(&properties);
            });
        ASSERT_TRUE(grouped) << "no scale lies in a group";
        Settle();
        UIElement* layer = nullptr;
        OnWindow(
            [&]
            {
                ASSERT_GT(window->CountLayers(), 0) << "no properties opened" << at;
                layer = window->LayerAt(window->CountLayers() - 1)->element;
                ASSERT_NE(layer->FindChild("Group:"), nullptr);
                CollectIn(layer, "scale properties" + at, found);
            });
        if (layer != nullptr && eachProperties) eachProperties(layer, "scale properties" + at);
        OnWindow(
            [&]
            {
                while (window->CountLayers() > 0)
                    window->CloseTopLayer();
            });
    }
}

TEST_F(PageLabelsFit, TheScalePropertiesFieldsShowTheirTexts)
{
    std::vector<std::string> found;
    ScalePropertiesCuts(&found);
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The bar between the page and the docked browsers moves their edge either way, drag after drag, and the
// width it leaves is the one kept; the browsers go no narrower than their rows need at the font, and no
// wider than the page can spare.
TEST_F(PageLabelsFit, TheDockedBrowsersBarSetsTheirWidthDragAfterDrag)
{
    Resize(1200, 800);
    UIElement* bar = nullptr;
    OnWindow([&] { bar = window->GetRootElement()->FindChild("browsers resize bar"); });
    ASSERT_NE(bar, nullptr);
    const float least = DockedBrowsersArea::LeastWidth();
    auto dragBy = [&](float distance)
    {
        PRect frame;
        OnWindow([&] { frame = bar->GetFrame(); });
        const PPoint press(std::floor(frame.left + frame.Width() / 2),
                           std::floor(frame.top + frame.Height() / 2));
        DragPointer(platform, window, press, PPoint(press.x + distance, press.y));
        Settle();
        float shown = 0;
        OnWindow([&] { shown = songEditor->BrowsersArea()->GetFrame().Width(); });
        return shown;
    };
    float kept = 0;
    OnWindow([&] { kept = songEditor->browsers_width; });
    ASSERT_GT(kept, least);
    EXPECT_EQ(dragBy(-100), kept + 100) << "the first drag did not widen the browsers";
    EXPECT_EQ(dragBy(40), kept + 60) << "a second drag did not move the edge back";
    OnWindow([&] { EXPECT_EQ(songEditor->browsers_width, kept + 60); });
    // Dragged far to the left, they leave the page room for its widest header part and its scroll bar, and
    // the window's smallest width stays what it was.
    float smallest = 0;
    platform.GetWindowSizeLimits(window->GetNativeWindow(), &smallest, nullptr, nullptr, nullptr);
    const float widest = dragBy(-5000);
    OnWindow(
        [&]
        {
            auto* page =
                dynamic_cast<UIScrollGroup*>(window->GetRootElement()->FindChild("songeditor scroller"));
            auto* transport = dynamic_cast<UIFlowRow*>(page->FindChild("transport row"));
            ASSERT_NE(transport, nullptr);
            // The transport bar on one line, with the gap after it.
            const UIElement* bar = transport->FindChild("transport bar");
            ASSERT_NE(bar, nullptr);
            const float header = std::max(transport->LeastWidth(), bar->PreferredWidth() + 8);
            EXPECT_GT(widest, kept + 60);
            EXPECT_EQ(page->GetFrame().Width(), header + page->GetScrollbar(true)->GetThickness())
                << "the dragged browsers took the page's room";
            EXPECT_EQ(songEditor->browsers_width, widest);
        });
    float smallestAfter = 0;
    platform.GetWindowSizeLimits(window->GetNativeWindow(), &smallestAfter, nullptr, nullptr, nullptr);
    EXPECT_EQ(smallestAfter, smallest) << "the wide browsers widened the window's smallest width";
    EXPECT_EQ(dragBy(5000), least) << "the browsers went narrower than their rows need";
    OnWindow(
        [&]
        {
            EXPECT_EQ(songEditor->browsers_width, least);
            // Closed and opened again, they come back at the width the user left.
            songEditor->SetBrowsersConfig(0);
            songEditor->SetBrowsersConfig(1);
        });
    Settle();
    OnWindow([&] { EXPECT_EQ(songEditor->BrowsersArea()->GetFrame().Width(), least); });
}

// The program started at the largest UI font size the settings offer, 48 pt, as a user who chose it starts
// it.
class PageLabelsFitAtTheLargestFont : public PageLabelsFit
{
protected:
    void ChooseSettings(SettingsStore& settings) override
    {
        // A program just started measures its text at the size chosen, not at the size an earlier case of
        // this process measured it.
        fontsBefore = PFontManager::Get()->Sizes();
        PFontManager::Get()->ResetSizes();
        settings.SetInt32("auto_set_font_size", 0);
        settings.SetInt32("font_size_delta", kLargestFontSizeDelta);
    }
    void TearDown() override
    {
        PageLabelsFit::TearDown();
        PFontManager::Get()->RestoreSizes(fontsBefore);
    }

    // The master track's fill menu lists the chords of its choice, wider than a 1024-pixel window at this
    // font: as the toolkit's value menus do, it shows the start of its text, shortened with "...", in the
    // room it has. Takes that cut out of the list; false when there was none.
    static bool TakeOutTheFillMenu(std::vector<std::string>* cuts)
    {
        const auto shortened =
            std::find_if(cuts->begin(), cuts->end(),
                         [](const std::string& cut)
                         {
                             return cut.rfind("master track inspector / Actions at 1024 x ", 0) == 0 &&
                                    cut.find(": \"button Scale chords from scale root:") != std::string::npos;
                         });
        if (shortened == cuts->end()) return false;
        cuts->erase(shortened);
        return true;
    }

    // The offset from the base size of the settings' "48 pt".
    static constexpr int32_t kLargestFontSizeDelta = 36;
    PFontManager::SizeState fontsBefore;
};

// The file browser's options buttons have icons as high as the text, so at 48 pt far wider than at the
// default size: each button still shows its name whole beside its icon, at every window size, and the
// folder and extensions fields are as much wider as the font is larger, so the test's folder and the
// default masks show whole.
TEST_F(PageLabelsFitAtTheLargestFont, TheBrowsersOptionsShowTheirLabelsAndFields)
{
    EXPECT_EQ(PFontManager::Get()->BaseSize(), 48);
    std::vector<std::string> found;
    int opened = 0;
    CollectBrowsersOptions(&found, &opened);
    EXPECT_GT(opened, 0) << "no browser has options";
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// Each settings page and the Support page at 48 pt: the settings' tabs flow into further rows, buttons,
// captions and menus are as wide as their texts at that size, a preference whose choices have no room beside
// its caption column puts its caption above them, broken into lines where it is wider than the list, as a
// heading wider than its list breaks too, a folder's path longer than its field shows its end after "...",
// the other rows wider than the page scroll sideways rather than being cut, the sound fonts' buttons break
// into further lines and the Support page's list marks have room for their size.
TEST_F(PageLabelsFitAtTheLargestFont, TheSettingsPagesShowTheirLabels)
{
    std::vector<std::string> found;
    CollectMainPages([](const std::string& name) { return name == "Settings" || name == "Support"; }, &found);
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The phrase, track and master track inspectors at 48 pt: their buttons are as wide as their labels at that
// size (a width limit in pixels gives way) or, in a window narrower than a label, show it whole on further
// lines, the track and phrase inspectors' tabs flow into further rows where the window is narrower than their
// row, and each panel lies inside the window.
TEST_F(PageLabelsFitAtTheLargestFont, TheInspectorsButtonsAndTabsShowTheirLabels)
{
    tabsInOneRow = false;
    std::vector<std::string> found;
    PhraseInspectorCuts(&found);
    TrackInspectorCuts(&found);
    MasterTrackInspectorCuts(&found);
    TakeOutTheFillMenu(&found);
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// Each view and page of the three inspectors at 48 pt in a 1024 x 700 window (on a screen no larger, where
// the Composition page scrolls, its docked browsers hidden), most of them larger than the window: the panel
// stays inside the window and its body scrolls, so that with its scroll bars dragged to their ends its last
// control lies in view, where a press finds it.
TEST_F(PageLabelsFitAtTheLargestFont, EachInspectorViewScrollsToItsLastControlIn1024By700)
{
    platform.SetMaximumWindowSize(PPoint(1024, 700));
    sizes = {PPoint(1024, 700)};
    // The docked browsers keep their least height (the Composition page's lanes scroll); hidden, the window
    // takes the screen's size.
    OnWindow([&] { songEditor->SetBrowsersConfig(0); });
    Resize(1024, 700);
    OnWindow([&] { ASSERT_EQ(window->GetBounds().Height(), 700); });
    tabsInOneRow = false;
    std::vector<std::string> unreached;
    int scrolled = 0;
    eachView = [&](UIInspector* inspector, const std::string& where)
    { scrolled += ReachTheLastControl(inspector, where, &unreached) ? 1 : 0; };
    std::vector<std::string> cuts;
    PhraseInspectorCuts(&cuts);
    TrackInspectorCuts(&cuts);
    MasterTrackInspectorCuts(&cuts);
    EXPECT_TRUE(unreached.empty()) << Listed(unreached);
    // The pages larger than the window do scroll: the case asks what it is meant to.
    EXPECT_GT(scrolled, 0);
}

// Each view and page of the three inspectors at 48 pt in a 1024 x 700 window: a row of controls wider than
// the view (a caption beside its control, an indent before it, a slider beside its menu, a lock beside its
// menu) breaks into further lines, the caption going above its control, and a button, check box or note
// whose text is wider than the view breaks its text into lines, so that no view scrolls sideways.
TEST_F(PageLabelsFitAtTheLargestFont, TheInspectorsRowsBreakIntoLinesIn1024By700)
{
    platform.SetMaximumWindowSize(PPoint(1024, 700));
    sizes = {PPoint(1024, 700)};
    OnWindow([&] { songEditor->SetBrowsersConfig(0); });
    Resize(1024, 700);
    tabsInOneRow = false;
    std::vector<std::string> found;
    int viewed = 0;
    int fillMenus = 0;
    eachView = [&](UIInspector* inspector, const std::string& where)
    {
        OnWindow(
            [&]
            {
                auto* body = dynamic_cast<UIScrollGroup*>(inspector->views.ItemAt(inspector->activeIndex));
                ASSERT_NE(body, nullptr) << where;
                ++viewed;
                const float width = body->GetContentRect().Width();
                std::vector<std::string> rows;
                RowsWiderThan(body->Content(), width, "", &rows);
                for (const std::string& row : rows)
                    found.push_back(where + ": the row " + row + " does not break in " +
                                    std::to_string(int(width)));
                if (!body->GetScrollbar(false)->IsHidden())
                {
                    std::vector<std::string> wide;
                    WidestControls(body->Content(), width, "", &wide);
                    std::string named;
                    for (const std::string& control : wide)
                        named += "\n    " + control;
                    found.push_back(where + ": scrolls sideways, " +
                                    std::to_string(int(body->Content()->MinWidth())) + " px in " +
                                    std::to_string(int(width)) + named);
                }
                // The fill menu's chosen text, shortened with "...", shows whole in its help bubble.
                auto* master = dynamic_cast<UIMasterTrackInspector*>(inspector);
                if (master == nullptr || master->fillMenu == nullptr ||
                    master->fillMenu->MenuField() == nullptr ||
                    where.rfind("master track inspector / Actions", 0) != 0)
                    return;
                UIMenuField* menu = master->fillMenu->MenuField();
                ++fillMenus;
                const std::string label = menu->Label().String();
                if (!menu->Placement().shortened)
                    found.push_back(where + ": the fill menu shows \"" + label + "\" whole");
                if (!(menu->Flags() & UI_SHOW_HELP_TEXT))
                    found.push_back(where + ": the shortened fill menu shows no help bubble");
                menu->UpdateHelpText(menu->GetFrame().LeftTop());
                const std::string help = menu->HelpText().String();
                if (help.size() < label.size() || help.substr(help.size() - label.size()) != label)
                    found.push_back(where + ": the fill menu's help \"" + help + "\" lacks \"" + label +
                                    "\"");
            });
    };
    std::vector<std::string> cuts;
    PhraseInspectorCuts(&cuts);
    TrackInspectorCuts(&cuts);
    MasterTrackInspectorCuts(&cuts);
    EXPECT_TRUE(TakeOutTheFillMenu(&cuts)) << "the fill menu fits: it need not be left out";
    EXPECT_TRUE(found.empty()) << Listed(found);
    EXPECT_TRUE(cuts.empty()) << Listed(cuts);
    EXPECT_GT(viewed, 10);
    EXPECT_EQ(fillMenus, 1);
}

// The MIDI Recaster, Phrase Editor and MIDI Import pages at 48 pt: the recaster's "CHORDS:" caption is
// placed over the keyboard (as wide as the font makes it) by the layout, the phrase's name field grows with
// the font, and on the import page the step numbers sit in squares of the font's size, the track table
// scrolls sideways once its columns are wider than its view and the scale row breaks into further lines.
TEST_F(PageLabelsFitAtTheLargestFont, TheRecasterPhraseEditorAndImportPagesShowTheirLabels)
{
    std::vector<std::string> found;
    CollectMainPages([](const std::string& name)
                     { return name == "MIDI Recaster" || name == "Phrase Editor" || name == "MIDI Import"; },
                     &found);
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The scale browser's properties at 48 pt: the "Name:" and "Group:" fields and their captions show whole.
TEST_F(PageLabelsFitAtTheLargestFont, TheScalePropertiesFieldsShowTheirTexts)
{
    std::vector<std::string> found;
    ScalePropertiesCuts(&found);
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The scale browser's properties at 48 pt, taller than the window at each size: the modal stays inside the
// window and its body scrolls upright, so that with the bar dragged to its end the last control lies in view,
// where a press finds it.
TEST_F(PageLabelsFitAtTheLargestFont, TheScalePropertiesScrollToTheirLastControlInsideTheWindow)
{
    std::vector<std::string> unreached;
    int scrolled = 0;
    eachProperties = [&](UIElement* layer, const std::string& where)
    {
        UIScrollGroup* body = nullptr;
        OnWindow(
            [&]
            {
                EXPECT_TRUE(InsideWindow(layer->GetFrame(), window->GetBounds()))
                    << where << ": the properties " << Described(layer->GetFrame()) << " leave the window";
                body = dynamic_cast<UIScrollGroup*>(layer->FindChild("properties body"));
            });
        scrolled += ReachTheLastControl(body, where, &unreached) ? 1 : 0;
    };
    std::vector<std::string> cuts;
    ScalePropertiesCuts(&cuts);
    // Asked for 1024 x 700 the window grows to the Composition page's least height at this font; on a screen
    // no larger it keeps about that size (the docked browsers' least height adds a little).
    platform.SetMaximumWindowSize(PPoint(1024, 700));
    sizes = {PPoint(1024, 700)};
    ScalePropertiesCuts(&cuts);
    EXPECT_TRUE(cuts.empty()) << Listed(cuts);
    EXPECT_TRUE(unreached.empty()) << Listed(unreached);
    EXPECT_EQ(scrolled, 4) << "the properties fit the window: the case asks nothing";
}

// The scale browser's properties at 48 pt, at each window size and on a screen of 1024 x 700: with a tag
// typed into the tags' field and the body's bar dragged to its end, a click at the centre of the "Add tag"
// button, which lay below the window before, adds the tag to the scale.
TEST_F(PageLabelsFitAtTheLargestFont, TheScalePropertiesAddTagButtonTakesAClickInsideTheWindow)
{
    std::vector<std::string> found;
    int added = 0;
    eachProperties = [&](UIElement* layer, const std::string& where)
    {
        UIScrollGroup* body = nullptr;
        UITagList* tags = nullptr;
        OnWindow(
            [&]
            {
                body = dynamic_cast<UIScrollGroup*>(layer->FindChild("properties body"));
                tags = TagListIn(layer);
            });
        ASSERT_NE(body, nullptr) << where;
        ASSERT_NE(tags, nullptr) << where;
        const std::string tag = "fits" + std::to_string(added);
        OnWindow([&] { tags->TextField()->SetText(tag.c_str()); });
        DragThumb(body, true, true);
        bool shown = false;
        OnWindow(
            [&]
            {
                const PRect frame = tags->AddButton()->GetFrame();
                PRect view = body->GetContentRect();
                shown = InsideWindow(frame, view) && InsideWindow(frame, window->GetBounds());
                if (!shown)
                    found.push_back(where + ": the button " + Described(frame) + " lies out of the view " +
                                    Described(view));
            });
        if (!shown) return;
        ClickAtCentre(tags->AddButton());
        OnWindow(
            [&]
            {
                if (tags->Tags()->Find(("@" + tag).c_str()) < 0)
                    found.push_back(where + ": the click added no tag");
                else
                    ++added;
            });
    };
    std::vector<std::string> cuts;
    ScalePropertiesCuts(&cuts);
    platform.SetMaximumWindowSize(PPoint(1024, 700));
    sizes = {PPoint(1024, 700)};
    ScalePropertiesCuts(&cuts);
    EXPECT_TRUE(found.empty()) << Listed(found);
    EXPECT_TRUE(cuts.empty()) << Listed(cuts);
    EXPECT_EQ(added, 4);
}

// The Phrase Editor page at 48 pt, wider and taller than a 1024 x 700 window, in such a window on a larger
// screen (a window no window manager keeps to its smallest size, which the Composition page makes taller) and
// on a screen no larger: the page lies inside the window, scrolls there and cuts no icon button (the CC
// lane's, the naming row's toggles); with its bars dragged to them, a click at the centre of the naming row's
// Persist Name toggle, in the middle of the page's lowest row, turns it on, and one on the CC toggle at the
// page's bottom left hides the CC lane.
TEST_F(PageLabelsFitAtTheLargestFont, ThePhraseEditorPageScrollsInsideA1024By700Window)
{
    const int tab = editor->MainTabs()->FindTab("Phrase Editor");
    ASSERT_GE(tab, 0);
    std::vector<std::string> found;
    for (const bool screenAsSmall : {false, true})
    {
        if (screenAsSmall) platform.SetMaximumWindowSize(PPoint(1024, 700));
        // Resized with the page shown, as a user resizes the window on it.
        OnWindow([&] { editor->MainTabs()->SelectTab(tab, false); });
        Settle();
        Resize(1024, 700);
        const std::string where =
            std::string("Phrase Editor at 1024 x 700") + (screenAsSmall ? " on a screen as small" : "");
        UIScrollGroup* page = nullptr;
        UIButton* toggle = nullptr;
        UIButton* persist = nullptr;
        OnWindow(
            [&]
            {
                page = dynamic_cast<UIScrollGroup*>(editor->MainTabs()->TabAt(tab)->page);
                ASSERT_NE(page, nullptr);
                toggle = dynamic_cast<UIButton*>(page->FindChild("CC"));
                persist = dynamic_cast<UIButton*>(page->FindChild("Persist Name"));
                if (!InsideWindow(page->GetFrame(), window->GetBounds()))
                    found.push_back(where + ": the page " + Described(page->GetFrame()) +
                                    " passes the window's edges");
                CollectIn(page, where, &found);
            });
        ASSERT_NE(toggle, nullptr);
        ASSERT_NE(persist, nullptr);
        EXPECT_FALSE(page->GetScrollbar(true)->IsHidden() && page->GetScrollbar(false)->IsHidden())
            << where << ": the page does not scroll";
        // The lowest controls: the naming row's toggle in the middle of the row, the CC toggle at its left.
        DragIntoView(page, persist);
        OnWindow([&] { PressFinds(window, persist, where, &found); });
        ClickAtCentre(persist);
        OnWindow(
            [&]
            {
                if (persist->GetState() == 0)
                    found.push_back(where + ": the click on the Persist Name toggle did not turn it on");
            });
        ClickAtCentre(persist);
        DragIntoView(page, toggle);
        int32_t shownBefore = 0;
        OnWindow(
            [&]
            {
                shownBefore = editor->Preferences().pe_is_midi_cc_editing_shown;
                PressFinds(window, toggle, where, &found);
            });
        ClickAtCentre(toggle);
        OnWindow(
            [&]
            {
                if (editor->Preferences().pe_is_midi_cc_editing_shown == shownBefore)
                    found.push_back(where + ": the click on the CC toggle did not change the lane");
            });
        // Shown again for the next window.
        ClickAtCentre(toggle);
    }
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The nearest scroll group holding the element, or none.
UIScrollGroup* ScrollerOf(UIElement* element)
{
    for (UIElement* up = element->Parent(); up != nullptr; up = up->Parent())
        if (auto* scroller = dynamic_cast<UIScrollGroup*>(up)) return scroller;
    return nullptr;
}

// Each settings page at 48 pt in a 1024 x 700 window, on a larger screen (a window no window manager keeps to
// its smallest size) and on a screen no larger: the page lies inside the window, a page taller than its room
// scrolls upright there and its icon buttons lie whole where they show. On the Locations page, with the page
// scrolled to it, a click at the centre of the last row's "Browse Folders" button, which lay below the
// window's bottom edge before, asks for the model files' folder.
TEST_F(PageLabelsFitAtTheLargestFont, EachSettingsPageScrollsInsideA1024By700Window)
{
    const int tab = editor->MainTabs()->FindTab("Settings");
    ASSERT_GE(tab, 0);
    std::vector<std::string> found;
    int pages = 0;
    int asked = 0;
    for (const bool screenAsSmall : {false, true})
    {
        if (screenAsSmall) platform.SetMaximumWindowSize(PPoint(1024, 700));
        OnWindow([&] { editor->MainTabs()->SelectTab(tab, false); });
        Settle();
        Resize(1024, 700);
        UITabGroup* inner = nullptr;
        OnWindow([&] { inner = InnerTabs(editor->MainTabs()->TabAt(tab)->page); });
        ASSERT_NE(inner, nullptr);
        for (int k = 0; k < inner->CountTabs(); ++k)
        {
            OnWindow([&] { inner->SelectTab(k, false); });
            Settle();
            std::string where;
            UIElement* page = nullptr;
            LocationsSettingsPage* locations = nullptr;
            OnWindow(
                [&]
                {
                    where = "Settings / " + std::string(inner->TabAt(k)->name.String()) + " at 1024 x 700" +
                            (screenAsSmall ? " on a screen as small" : "");
                    page = inner->TabAt(k)->page;
                    ASSERT_NE(page, nullptr) << where;
                    ++pages;
                    if (!InsideWindow(page->GetFrame(), window->GetBounds()))
                        found.push_back(where + ": the page " + Described(page->GetFrame()) +
                                        " passes the window's edges " + Described(window->GetBounds()));
                    CollectIn(page, where, &found);
                    locations = dynamic_cast<LocationsSettingsPage*>(
                        page->FindIf([](UIElement* element)
                                     { return dynamic_cast<LocationsSettingsPage*>(element) != nullptr; },
                                     page));
                });
            if (locations == nullptr) continue;
            std::vector<PMessage> requests;
            UIButton* browse = nullptr;
            OnWindow(
                [&]
                {
                    locations->postRequest = [&requests](PMessage& request) { requests.push_back(request); };
                    // The row's "Browse..." button stands before its field.
                    const UIElement* controls =
                        locations->Field(LocationsSettingsPage::Row::Models)->Parent();
                    browse = dynamic_cast<UIButton*>(controls->ChildAt(0));
                });
            ASSERT_NE(browse, nullptr) << where;
            // The last row lies at the page's foot: the bar dragged to its end, as a user would.
            if (UIScrollGroup* scroller = ScrollerOf(browse)) DragThumb(scroller, true, true);
            OnWindow([&] { PressFinds(window, browse, where, &found); });
            ClickAtCentre(browse);
            OnWindow(
                [&]
                {
                    if (requests.size() != 1 || requests[0].what != LocationsSettingsPage::kFolderRequest ||
                        requests[0].GetInt32("message", 0) != int32_t(LocationsSettingsPage::kModelsChosen))
                        found.push_back(where + ": the click on the model files' \"Browse Folders\" button "
                                                "asked for no folder");
                    else
                        ++asked;
                    locations->postRequest = nullptr;
                });
        }
        OnWindow([&] { inner->SelectTab(0, false); });
    }
    EXPECT_TRUE(found.empty()) << Listed(found);
    EXPECT_EQ(asked, 2);
    EXPECT_GE(pages, 12);
}

// How far the scroll group's content reaches past its view sideways: the content laid out wider than the
// view, or in view mode its data (a list's rows) wider than the content's frame.
float SidewaysRange(const UIScrollGroup* scroller)
{
    const UIElement* content = scroller->Content();
    if (content == nullptr) return 0;
    if (scroller->GroupFlags() & (UISG_CONTENT_MODE | UISG_FILL_OR_SCROLL))
        return content->GetFrame().Width() - scroller->GetContentRect().Width();
    const ui_data_position* record = content->DataPosition();
    return record != nullptr ? record->dataRect.Width() - content->GetFrame().Width() : 0;
}

// The first text of the tree, as a caption, a button or a label shows it: what names a row.
std::string FirstText(const UIElement* element)
{
    if (const auto* group = dynamic_cast<const UILabelGroup*>(element); group != nullptr && group->Caption())
        return group->Caption()->Text().String();
    if (const auto* button = dynamic_cast<const UIButton*>(element)) return button->Label().String();
    if (const auto* label = dynamic_cast<const UIString*>(element)) return label->GetText().String();
    for (int i = 0; i < element->CountChildren(); ++i)
        if (std::string text = FirstText(element->ChildAt(i)); !text.empty()) return text;
    return "";
}

// The shown rows of the list that are wider than the room the list gives them, each with its width.
std::string RowsWiderThanTheList(const UIList* list)
{
    std::string rows;
    for (int i = 0; i < list->CountItems(); ++i)
    {
        const UIListItem* item = list->ItemAt(i);
        const UIElement* row = item->content;
        if (row == nullptr || !item->visible) continue;
        const float room = list->GetFrame().Width() - float(item->level) * list->indent - list->expanderWidth;
        if (row->GetFrame().Width() > room + 0.5f)
            rows += "\n    \"" + FirstText(row) + "\" " + typeid(*row).name() + " " +
                    std::to_string(int(row->GetFrame().Width())) + " px in " + std::to_string(int(room));
    }
    return rows;
}

// The scroll groups of the tree that scroll sideways or have content wider than their view, named by their
// paths, with what keeps their content from being as narrow as the view.
void FindSidewaysScrollers(const UIElement* element, const std::string& path, std::vector<std::string>* found)
{
    if (element->IsHidden()) return;
    if (const auto* scroller = dynamic_cast<const UIScrollGroup*>(element))
    {
        const float range = SidewaysRange(scroller);
        if (range > 0.5f || !scroller->GetScrollbar(false)->IsHidden())
        {
            const float view = scroller->GetContentRect().Width();
            std::string named;
            if (const auto* list = dynamic_cast<const UIList*>(scroller->Content()))
                named = RowsWiderThanTheList(list);
            else if (scroller->Content() != nullptr)
            {
                std::vector<std::string> wide;
                WidestControls(scroller->Content(), view, "", &wide);
                for (const std::string& control : wide)
                    named += "\n    " + control;
            }
            found->push_back(path + " scrolls sideways by " + std::to_string(int(range)) + " px in " +
                             std::to_string(int(view)) +
                             (scroller->GetScrollbar(false)->IsHidden() ? " (its bar hidden)" : "") + named);
        }
    }
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        const UIElement* child = element->ChildAt(i);
        FindSidewaysScrollers(child, path + "/" + (child->GetName() != nullptr ? child->GetName() : "?"),
                              found);
    }
}

// Each settings page at 48 pt in the window's first size, 1024 x 700 and 1920 x 1080: no part of it scrolls
// sideways (the Sound Fonts page's gain slider, alone on its line, gives up some width), but for the pages
// named below, whose rows do not break into further lines yet: the Preview page (its preview slots' rows)
// and the lists of the Miscellaneous, User Interface and Keyboard Shortcuts pages (a caption column wider
// than a small window). Each of those still does somewhere, so that the list shrinks as they are built.
TEST_F(PageLabelsFitAtTheLargestFont, NoSettingsPageScrollsSideways)
{
    const int tab = editor->MainTabs()->FindTab("Settings");
    ASSERT_GE(tab, 0);
    std::vector<std::string> found;
    int pages = 0;
    for (const std::optional<PPoint>& size : Sizes())
    {
        OnWindow([&] { editor->MainTabs()->SelectTab(tab, false); });
        Settle();
        const std::string at = SizeUp(size);
        UITabGroup* inner = nullptr;
        OnWindow([&] { inner = InnerTabs(editor->MainTabs()->TabAt(tab)->page); });
        ASSERT_NE(inner, nullptr);
        for (int k = 0; k < inner->CountTabs(); ++k)
        {
            OnWindow([&] { inner->SelectTab(k, false); });
            Settle();
            OnWindow(
                [&]
                {
                    const std::string where =
                        "Settings / " + std::string(inner->TabAt(k)->name.String()) + at;
                    UIElement* page = inner->TabAt(k)->page;
                    ASSERT_NE(page, nullptr) << where;
                    ++pages;
                    FindSidewaysScrollers(page, where + ": ", &found);
                });
        }
        OnWindow([&] { inner->SelectTab(0, false); });
    }
    const std::vector<std::string> stillSideways = {"Settings / Preview at ", "Settings / Miscellaneous at ",
                                                    "Settings / User Interface at ",
                                                    "Settings / Keyboard Shortcuts at "};
    std::vector<std::string> unexpected;
    std::vector<int> seen(stillSideways.size(), 0);
    for (const std::string& line : found)
    {
        const auto known = std::find_if(stillSideways.begin(), stillSideways.end(),
                                        [&](const std::string& page) { return line.rfind(page, 0) == 0; });
        if (known == stillSideways.end())
            unexpected.push_back(line);
        else
            ++seen[size_t(known - stillSideways.begin())];
    }
    EXPECT_TRUE(unexpected.empty()) << Listed(unexpected);
    for (size_t i = 0; i < stillSideways.size(); ++i)
        EXPECT_GT(seen[i], 0) << stillSideways[i]
                              << "... no longer scrolls sideways: take it out of the list";
    EXPECT_GE(pages, 18);
}

// The Phrase Editor page at 48 pt in the window's first size, 1024 x 700 and 1920 x 1080: its toolbar, tools
// and naming rows break into further lines (a caption above its field where the two do not fit side by side)
// rather than widen the page, so that the page needs no sideways scroll and each control lies inside the
// group that holds it; only the piano roll scrolls sideways, in its own view.
TEST_F(PageLabelsFitAtTheLargestFont, ThePhraseEditorPageBreaksItsRowsRatherThanScrollingSideways)
{
    const int tab = editor->MainTabs()->FindTab("Phrase Editor");
    ASSERT_GE(tab, 0);
    std::vector<std::string> found;
    for (const std::optional<PPoint>& size : Sizes())
    {
        const std::string where = "Phrase Editor" + SizeUp(size);
        OnWindow([&] { editor->MainTabs()->SelectTab(tab, false); });
        Settle();
        OnWindow(
            [&]
            {
                auto* scroller = dynamic_cast<UIScrollGroup*>(editor->MainTabs()->TabAt(tab)->page);
                ASSERT_NE(scroller, nullptr);
                const float width = scroller->GetContentRect().Width();
                std::vector<std::string> rows;
                RowsWiderThan(scroller->Content(), width, "", &rows);
                for (const std::string& row : rows)
                    found.push_back(where + ": the row " + row + " does not break in " +
                                    std::to_string(int(width)));
                std::vector<std::string> wide;
                WidestControls(scroller->Content(), width, "", &wide);
                for (const std::string& control : wide)
                    found.push_back(where + ": wider than the page: " + control);
            });
        CollectSidewaysFaults(tab, where, &found);
        Collect(where, &found);
    }
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The MIDI Import page at 48 pt in the window's first size, 1024 x 700 and 1920 x 1080: the file row, the
// second step's title (between its words), the channel 10 row (its caption beside the menu) and the rows of
// the other steps break into further lines rather than widen the page, so that each row is as narrow as the
// page, the page needs no sideways scroll and each control lies inside the group that holds it; only the
// track table, whose columns are wider than the page, scrolls sideways inside its own view.
TEST_F(PageLabelsFitAtTheLargestFont, TheImportPageBreaksItsRowsRatherThanScrollingSideways)
{
    const int tab = editor->MainTabs()->FindTab("MIDI Import");
    ASSERT_GE(tab, 0);
    std::vector<std::string> found;
    for (const std::optional<PPoint>& size : Sizes())
    {
        const std::string where = "MIDI Import" + SizeUp(size);
        OnWindow([&] { editor->MainTabs()->SelectTab(tab, false); });
        Settle();
        OnWindow(
            [&]
            {
                auto* scroller = dynamic_cast<UIScrollGroup*>(editor->MainTabs()->TabAt(tab)->page);
                ASSERT_NE(scroller, nullptr);
                UIElement* page = scroller->Content();
                const float room =
                    scroller->GetContentRect().Width() - page->Margins().left - page->Margins().right;
                // The rows of the page, those of its two groups of steps one by one.
                for (int i = 0; i < page->CountChildren(); ++i)
                {
                    const UIElement* group = page->ChildAt(i);
                    const std::string name = group->GetName() != nullptr ? group->GetName() : "";
                    const bool steps = name == "detection" || name == "options";
                    for (int k = 0; k < (steps ? group->CountChildren() : 1); ++k)
                    {
                        const UIElement* row = steps ? group->ChildAt(k) : group;
                        if (row->MinWidth() > room)
                            found.push_back(where + ": the row \"" +
                                            (row->GetName() != nullptr ? row->GetName() : "") + "\" needs " +
                                            std::to_string(int(row->MinWidth())) + " px of " +
                                            std::to_string(int(room)));
                    }
                }
                // The title shows all its lines.
                auto* title = dynamic_cast<UIString*>(page->FindChild("2")->ChildAt(1));
                ASSERT_NE(title, nullptr);
                int32_t width = 0, height = 0;
                title->TextBlock()->GetSize(&width, &height);
                if (float(height) > title->GetFrame().Height())
                    found.push_back(where + ": the second step's title is " + std::to_string(height) +
                                    " px high in " + std::to_string(int(title->GetFrame().Height())));
            });
        CollectSidewaysFaults(tab, where, &found);
        Collect(where, &found);
    }
    EXPECT_TRUE(found.empty()) << Listed(found);
}

// The docked browsers on the Composition page at 48 pt: stored 200 pixels wide (the default), too narrow for
// their rows' text beside the list's expander, indent and scroll bar at that size, they take the font's least
// width, and their group rows and the rows under them show their names (shortened with "..." where long) at
// every window size, the page's icon buttons whole beside them. The stored width stays the user's: at the
// default size the browsers show it again.
TEST_F(PageLabelsFitAtTheLargestFont, TheDockedBrowsersRowsShowTheirLabels)
{
    std::vector<std::string> found;
    CollectMainPages([](const std::string& name) { return name == "Composition"; }, &found);
    EXPECT_TRUE(found.empty()) << Listed(found);
    OnWindow(
        [&]
        {
            EXPECT_EQ(songEditor->browsers_width, 200);
            EXPECT_EQ(songEditor->BrowsersArea()->GetFrame().Width(), DockedBrowsersArea::LeastWidth());
            EXPECT_GT(DockedBrowsersArea::LeastWidth(), 200);
        });
}

// The transport bar at 48 pt beside the docked browsers: in a 1024-pixel window their least width leaves the
// page less than the six buttons need, and the bar breaks into a further line inside the page, every button
// whole within it; at 1920 pixels it keeps its one line.
TEST_F(PageLabelsFitAtTheLargestFont, TheTransportBarBreaksIntoLinesBesideTheDockedBrowsers)
{
    for (const int32_t width : {1024, 1920})
    {
        SCOPED_TRACE(width);
        Resize(width, 1080);
        OnWindow(
            [&]
            {
                auto* page =
                    dynamic_cast<UIScrollGroup*>(window->GetRootElement()->FindChild("songeditor scroller"));
                ASSERT_NE(page, nullptr);
                auto* bar = dynamic_cast<UIFlowRow*>(page->FindChild("transport bar"));
                ASSERT_NE(bar, nullptr);
                EXPECT_EQ(bar->Lines().size(), width == 1024 ? 2u : 1u);
                const PRect room = page->GetContentRect();
                for (const char* name : {"Back", "Forw", "Stop", "Play", "Record", "Loop"})
                {
                    const UIElement* button = bar->FindChild(name);
                    ASSERT_NE(button, nullptr) << name;
                    if (button->IsHidden()) continue;
                    EXPECT_TRUE(InsideWindow(button->GetFrame(), room))
                        << name << " " << Described(button->GetFrame()) << " leaves the page "
                        << Described(room);
                }
            });
    }
}

// The docked browsers' header rows at 48 pt, each browser's at each window size: too many buttons for one
// line of the area (the phrase browser's ten need about 550 pixels), they break into further lines, and each
// button lies whole in the area and in the window, where a press at its centre finds it.
TEST_F(PageLabelsFitAtTheLargestFont, TheDockedBrowsersHeaderButtonsLieInTheAreaAndTakePresses)
{
    UITabGroup* browsers = songEditor->BrowserTabs();
    ASSERT_NE(browsers, nullptr);
    std::vector<std::string> found;
    size_t phraseLines = 0;
    for (const std::optional<PPoint>& size : Sizes())
    {
        const std::string at = SizeUp(size);
        for (int k = 0; k < browsers->CountTabs(); ++k)
        {
            OnWindow([&] { songEditor->ShowBrowserTab(k); });
            Settle();
            OnWindow(
                [&]
                {
                    const std::string where = std::string(browsers->TabAt(k)->name.String()) + at;
                    UIElement* header = browsers->TabAt(k)->page->FindChild("browser_header");
                    ASSERT_NE(header, nullptr) << where;
                    if (auto* row = dynamic_cast<UIFlowRow*>(header); row != nullptr && k == 0)
                        phraseLines = std::max(phraseLines, row->Lines().size());
                    const PRect area = songEditor->BrowsersArea()->GetFrame();
                    for (int i = 0; i < header->CountChildren(); ++i)
                    {
                        auto* button = dynamic_cast<UIButton*>(header->ChildAt(i));
                        if (button == nullptr || button->IsHidden()) continue;
                        const PRect frame = button->GetFrame();
                        const std::string named =
                            where + ": \"" + button->GetName() + "\" " + Described(frame);
                        if (!InsideWindow(frame, area) || !InsideWindow(frame, window->GetBounds()))
                            found.push_back(named + " leaves the area " + Described(area));
                        const PPoint centre(std::floor((frame.left + frame.right) / 2),
                                            std::floor((frame.top + frame.bottom) / 2));
                        if (window->FindElement(centre, UISearchKind::MouseDown, 0) != button)
                            found.push_back(named + ": a press at its centre finds another element");
                    }
                });
        }
        OnWindow([&] { songEditor->ShowBrowserTab(0); });
    }
    EXPECT_TRUE(found.empty()) << Listed(found);
    EXPECT_GT(phraseLines, 1u) << "the phrase browser's header stayed on one line";
}

} // namespace
