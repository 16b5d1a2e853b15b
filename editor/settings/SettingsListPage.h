#pragma once

#include "ui/toolkit/UIBackground.h"

#include <cstdint>

class UIButton;
class UIList;
class UIListFilterer;
class UIListItem;
class UIScrollGroup;

// The long, filterable settings pages ("Miscellaneous" and the other list-shaped ones): a bar with "Collapse
// All", "Expand All" and a search field over a list of collapsible headings, each holding its rows. A
// heading's open state lives in an integer of its owner (1 open, 0 closed) that opening and closing write,
// so the state survives a restart wherever that integer is persisted. Every row carries the text the search
// field matches.
class SettingsListPage : public UIBackground
{
public:
    static constexpr const char* kScrollerName = "prefscroller";
    static constexpr const char* kCollapseAllName = "collapse_all_button_";
    static constexpr const char* kExpandAllName = "expand_all_button_";
    static constexpr float kMargin = 8;
    static constexpr float kListMinimumWidth = 400;
    static constexpr float kListMinimumHeight = 440;

    explicit SettingsListPage(const char* name);

    // A top-level heading in the heading font, open when *state is not 0; null state: always starts open
    // and remembers nothing.
    UIListItem* AddHeading(const char* title, int32_t* state);
    // A row under the heading that wraps the control; null when there is no control.
    UIListItem* AddRow(UIListItem* heading, UIElement* control, const char* searchText);

    UIList* List() const { return fList; }
    UIScrollGroup* Scroller() const { return fScroller; }
    UIListFilterer* Filterer() const { return fFilterer; }
    UIButton* CollapseAllButton() const { return fCollapseAll; }
    UIButton* ExpandAllButton() const { return fExpandAll; }
    // The bar above the list, where a page adds controls of its own after the search field.
    UIElement* Bar() const { return fBar; }

private:
    UIButton* NewBarButton(const char* name, uint32_t icon, const char* help);

    UIList* fList = nullptr;
    UIScrollGroup* fScroller = nullptr;
    UIListFilterer* fFilterer = nullptr;
    UIButton* fCollapseAll = nullptr;
    UIButton* fExpandAll = nullptr;
    UIElement* fBar = nullptr;
};

// The width of the text in the interface font, as the pages size their caption columns.
float SettingsTextWidth(const char* text);
