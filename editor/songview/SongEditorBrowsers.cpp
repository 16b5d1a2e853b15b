// The library browsers docked at the right of the Composition page: a resize bar and a tab group holding
// each built browser's panel, shown or hidden by the browsers configuration.
#include "editor/songview/SongEditorContext.h"

#include "editor/BrowserPages.h"
#include "ui/toolkit/ResizeBar.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UITabGroup.h"

#include <array>

namespace
{
struct docked_browser
{
    const char* label;
    const char* shortLabel;
    const char* contextName;
};

constexpr std::array<docked_browser, 9> kDockedBrowsers = {{
    {"Phrases", "Phr", "UIPhraseDB"},
    {"Rhythms", "Rhy", "UIRhythmDB"},
    {"Scales", "Scl", "UIScaleDB"},
    {"Chords", "Chd", "UIChordDB"},
    {"Progressions", "Prg", "UIProgressionDB"},
    {"CC Envelopes", "CC", "UICurveDB"},
    {"Instruments", "Ins", "UIInstrumentDB"},
    {"Track Templates", "Trk", "UITrackTemplateDB"},
    {"Files", "Fil", "UIFileBrowser"},
}};
constexpr float kMinimumBrowsersWidth = 16;
} // namespace

void SongEditorContext::AddDockedBrowsers(UIElement* row)
{
    if (row == nullptr || fBrowsersArea != nullptr) return;
    bool any = false;
    for (const docked_browser& browser : kDockedBrowsers)
        if (browser_pages::Find(browser.contextName) != nullptr) any = true;
    // Pages and tests that build no browser keep the page as it was.
    if (!any) return;
    if (browsers_width < kMinimumBrowsersWidth) browsers_width = kMinimumBrowsersWidth;

    auto* bar = new ResizeBar(RB_HORIZONTAL | RB_FIX_NEXT | RB_HIGHLIGHT_ON_HOVER);
    bar->SetName("browsers resize bar");
    bar->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    bar->onNextResized = [this](float width) { browsers_width = width; };
    auto* area = new UIElement(VERTICAL, "browsers area", 0, 0);
    area->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    area->SetSizeLimits(browsers_width, browsers_width, 100, 64000, 0, 1);
    // Narrow as the area is, every tab stays reachable: the bar wraps into rows.
    auto* tabs = new UITabGroup(tab_style::kWrap);
    tabs->SetName("browser tabs");
    for (const docked_browser& browser : kDockedBrowsers)
        if (UIElement* page = browser_pages::Find(browser.contextName))
            tabs->AddTab(browsers_labels == 0 ? browser.label : browser.shortLabel, page, nullptr);
    area->AddChild(tabs);
    row->AddChildren(bar, area);
    fBrowsersBar = bar;
    fBrowsersArea = area;
    fBrowserTabs = tabs;
    SetBrowsersConfig(browsers_config);
}

void SongEditorContext::SetBrowsersConfig(int32_t config)
{
    browsers_config = config & 3;
    if (fBrowsersArea == nullptr || fBrowsersBar == nullptr) return;
    if (browsers_width < kMinimumBrowsersWidth) browsers_width = kMinimumBrowsersWidth;
    const bool areaShown = (browsers_config & 1) != 0;
    const bool barShown = browsers_config != 0;
    if (areaShown && fBrowsersArea->IsHidden()) fBrowsersArea->Show();
    if (!areaShown && !fBrowsersArea->IsHidden())
    {
        // Closing keeps the width the user gave the area.
        if (fBrowsersArea->Window() != nullptr) browsers_width = fBrowsersArea->GetFrame().Width();
        fBrowsersArea->Hide();
    }
    if (barShown && fBrowsersBar->IsHidden()) fBrowsersBar->Show();
    if (!barShown && !fBrowsersBar->IsHidden()) fBrowsersBar->Hide();
    fBrowsersArea->SetSizeLimits(browsers_width, browsers_width, -1, -1, -10, -1);
    if ((browsers_config & 2) != 0)
        fBrowsersArea->SetSizeLimits(-1, -1, browsers_height, browsers_height, -10, -1);
    if (fPanelRoot != nullptr && fPanelRoot->Window() != nullptr)
    {
        fPanelRoot->RequestRelayout();
        fPanelRoot->Invalidate();
    }
}

void SongEditorContext::ShowBrowserTab(int32_t index)
{
    if (fBrowserTabs == nullptr) return;
    fBrowserTabs->SelectTab(index, false);
    if ((browsers_config & 1) == 0) SetBrowsersConfig(browsers_config | 1);
}
