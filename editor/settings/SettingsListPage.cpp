#include "editor/settings/SettingsListPage.h"

#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListFilterer.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITextListItems.h"

#include <cmath>

namespace
{
constexpr float kLargest = 64000;
constexpr uint32_t kPageGround = 0xF00000;
constexpr uint32_t kBarButtonFill = 0xA30000;
} // namespace

float SettingsTextWidth(const char* text)
{
    int32_t width = 0;
    int32_t height = 0;
    PFontManager::Get()->StringWidth(text, &width, &height, nullptr);
    return float(width);
}

SettingsListPage::SettingsListPage(const char* name) : UIBackground(kPageGround, 0)
{
    SetName(name);
    SetGroupKind(VERTICAL);
    SetMargins(kMargin, kMargin, kMargin, kMargin);

    // Collapsible headings with their rows as children; nothing is selected by a click on a row.
    fList = new UIList(UIL_SINGLE_SELECTION);
    fList->SetSizeLimits(kListMinimumWidth, kLargest, kListMinimumHeight, kLargest, 1, 1);

    fBar = new UIElement(HORIZONTAL, "prefbar", 0, 0.5f);
    fCollapseAll = NewBarButton(kCollapseAllName, FourCC("lsv^"), "Collapse All");
    fCollapseAll->SetClickHandler([this](UIButton*) { fList->CollapseAll(); });
    fExpandAll = NewBarButton(kExpandAllName, FourCC("ls^v"), "Expand All");
    fExpandAll->SetClickHandler([this](UIButton*) { fList->ExpandAll(); });
    fFilterer = new UIListFilterer(fList);
    fBar->AddChild(fCollapseAll);
    fBar->AddChild(fExpandAll);
    fBar->AddChild(fFilterer);
    AddChild(fBar);

    // Rows wider than the page (long captions at a large font) scroll sideways rather than being cut.
    fScroller = new UIScrollGroup(UISG_HORIZONTAL_AS_NEEDED, kScrollerName, 0, 2, fList);
    // An arrow step moves the list by about one row.
    if (UIScrollbar* bar = fScroller->GetScrollbar(true)) bar->SetSteps(23, 0, 0);
    // A group shares the page's height in proportion to what it prefers: the bar keeps its one line and the
    // list takes the rest.
    fScroller->SetSizeLimits(kListMinimumWidth, kLargest, kListMinimumHeight, kLargest, 0, 1);
    AddChild(fScroller);
}

UIButton* SettingsListPage::NewBarButton(const char* name, uint32_t icon, const char* help)
{
    const int size = int(std::floor(PFontManager::Get()->GetLineHeight() * 0.75f));
    auto* button = new UIButton(name, static_cast<const PMessage*>(nullptr), nullptr);
    button->SetName(name);
    button->SetupAsIconButton(icon, icon, true, help, size, 0.8f, 0, 0);
    button->SetRounded(kBarButtonFill, size / 2, false);
    button->SetHelpText(help);
    return button;
}

UIListItem* SettingsListPage::AddHeading(const char* title, int32_t* state)
{
    PFont* font = PFontManager::Get()->GetSystemBoldFont();
    UIListItem* heading = fList->AddString(title, nullptr, font);
    if (font != nullptr) font->Release();
    heading->searchText = title;
    // At a large font a long heading breaks into lines rather than running past a narrow list.
    if (auto* text = dynamic_cast<UIStringItem*>(heading)) text->WrapToRoom();
    heading->expandable = true;
    heading->expandedVariable = state;
    // Rows added later see the heading closed and stay hidden until it opens.
    heading->expanded = state == nullptr || *state != 0;
    return heading;
}

UIListItem* SettingsListPage::AddRow(UIListItem* heading, UIElement* control, const char* searchText)
{
    if (control == nullptr) return nullptr;
    UIListItem* row = fList->AddElement(control, heading);
    row->SetNotSelectable();
    row->searchText = searchText != nullptr ? searchText : "";
    return row;
}
