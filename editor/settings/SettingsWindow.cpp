#include "editor/settings/SettingsWindow.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/settings/AILocalModelRows.h"
#include "editor/settings/KeyboardShortcutsSettingsPage.h"
#include "editor/settings/LocationsSettingsPage.h"
#include "editor/settings/PreviewSettingsPage.h"
#include "editor/settings/SettingsListPage.h"
#include "editor/settings/SoundFontsSettingsPage.h"
#include "editor/settings/UserInterfaceSettingsPage.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>
#include <string>

namespace
{
// Empties the menu and leaves the one entry, selected and ticked.
void FillSingleEntryMenu(UIMenuField* field, const char* entry)
{
    if (field == nullptr) return;
    UIElementWindow* window = field->Window();
    if (window != nullptr && !window->LockWindow()) return;
    UIPopUp* popUp = field->GetPopUp();
    popUp->RemoveAllItems();
    popUp->AddItem(new UIMenuItem(entry, static_cast<const PMessage*>(nullptr), 0, 0))->SetMarked(true);
    field->UpdateLabel();
    if (window != nullptr) window->UnlockWindow();
}
// The "Preview" tab reads the chord options again each time it is shown: the chord palette changes them too.
void PreviewTabChanged(UITabGroup* tabs, int index, uint32_t code)
{
    if (code != tab_code::kSelected || tabs == nullptr) return;
    if (auto* preview = dynamic_cast<PreviewSettingsPage*>(tabs->PageAt(index)))
        preview->RefreshChordPreviewOptions();
}
} // namespace

UITabGroup* GenerateSettingsPanel(TESKEditor& editor, SettingsDeliverable deliverable,
                                  const LeadingSettingsPages& leadingPages)
{
    // In a window narrower than the tabs' row (a large UI font) the tabs flow into further rows; in one
    // shorter than a page (a large UI font on a short screen) the page scrolls inside it.
    auto* tabs = new UITabGroup(tab_style::kWrap | tab_style::kScrollTallPages);
    tabs->SetName(kSettingsWindowName);
    tabs->SetFlags(tabs->Flags() | UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS);
    if (leadingPages) leadingPages(editor, tabs);
    tabs->AddTab(kSoundFontsPageName, GenerateSF2SettingsPanel(editor), nullptr);
    // The preview slots' page (its instrument menus, about 0.5 MB) and the three largest pages (about 5 MB
    // of rows and texts together) are made when first shown: a start that never opens them does not hold
    // them. Each reads the editor's state as it is made, and their hooks do nothing until then.
    tabs->AddLazyTab(
        kPreviewPageName,
        [&editor, deliverable] { return GeneratePreviewSettingsPanel(editor, deliverable); },
        &PreviewTabChanged);
    tabs->AddTab(kLocationsPageName, GenerateDirectorySettingsPanel(editor), nullptr);
    tabs->AddLazyTab(
        kMiscellaneousPageName,
        [&editor, deliverable] { return GenerateUISettingsPanel(editor, deliverable); }, nullptr);
    tabs->AddLazyTab(
        kUserInterfacePageName, [&editor] { return GenerateColorSettingsPanel(editor); }, nullptr);
    tabs->AddLazyTab(
        kKeyboardShortcutsPageName, [&editor] { return GenerateKeyboardShortcutsPanel(editor); }, nullptr);
    tabs->SelectTab(0, true);
    return tabs;
}

bool ShowLocalModelSettings(UIElement* root)
{
    if (root == nullptr) return false;
    UITabGroup* tabs = nullptr;
    root->FindIf(
        [&tabs](UIElement* element)
        {
            if (element->GetName() != nullptr && std::strcmp(element->GetName(), kSettingsWindowName) == 0)
                tabs = dynamic_cast<UITabGroup*>(element);
            return tabs != nullptr;
        });
    if (tabs == nullptr) return false;
    const int page = tabs->FindTab(kMiscellaneousPageName);
    if (page < 0) return false;
    tabs->SelectTab(page, true);
    auto* list = dynamic_cast<SettingsListPage*>(tabs->PageAt(page));
    if (list == nullptr || list->List() == nullptr) return false;
    // The rows of a closed heading are not in the element tree: the list's own rows are searched.
    UIListItem* row = nullptr;
    for (int i = 0; i < list->List()->CountItems() && row == nullptr; ++i)
    {
        UIListItem* item = list->List()->ItemAt(i);
        if (item->content != nullptr &&
            item->content->FindIf([](UIElement* element)
                                  { return dynamic_cast<LocalModelDownloadRow*>(element) != nullptr; }))
            row = item;
    }
    if (row == nullptr) return false;
    UIListItem* heading = row->parent != nullptr ? row->parent : row;
    if (heading != row) list->List()->SetExpanded(heading, true);
    // The page was only just selected: its list takes its place in the window before the row's offset is
    // worked out from it.
    if (auto* window = dynamic_cast<UIWindowBase*>(root->Window())) window->RecalculateLayout2(true);
    list->List()->LayoutItems(true);
    list->List()->ScrollItemToTop(heading);
    return true;
}

void RegisterSettingsWindow(TESKEditor& editor, SettingsDeliverable deliverable,
                            LeadingSettingsPages leadingPages)
{
    editor.GetPanelRegistry().Fill(
        kSettingsWindowName,
        [deliverable, leadingPages = std::move(leadingPages)](TESKEditor& owner, PanelBuildOutput& output)
        {
            output.page = GenerateSettingsPanel(owner, deliverable, leadingPages);
            return output.page != nullptr;
        },
        false);
}

void FillPreviewDeviceMenu(UIMenuField* field)
{
    FillSingleEntryMenu(field, "<none>");
}

void FillPreviewDeviceMenu(UIMenuField* field, const midi_output_choices& choices, const char* stored,
                           uint32_t code)
{
    if (field == nullptr) return;
    if (choices.outputs.empty())
    {
        FillSingleEntryMenu(field, "<none>");
        return;
    }
    UIElementWindow* window = field->Window();
    if (window != nullptr && !window->LockWindow()) return;
    UIPopUp* popUp = field->GetPopUp();
    popUp->RemoveAllItems();
    const auto add = [popUp, code](const std::string& label, int32_t id, const std::string& name)
    {
        PMessage choose(code);
        choose.AddInt32("ID", id);
        choose.AddString("Name", name.c_str());
        return popUp->AddItem(new UIMenuItem(label.c_str(), &choose, 0, 0));
    };
    const std::string wanted = stored != nullptr ? stored : "";
    UIMenuItem* first = add("Default (" + choices.defaultName + ")", -1, "");
    UIMenuItem* marked = nullptr;
    for (const auto& [id, name] : choices.outputs)
    {
        UIMenuItem* item = add(name, id, name);
        if (marked == nullptr && !wanted.empty() && name == wanted) marked = item;
    }
    (marked != nullptr ? marked : first)->SetMarked(true);
    field->UpdateLabel();
    if (window != nullptr) window->UnlockWindow();
}
