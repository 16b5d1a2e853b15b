#include "editor/browsers/UIFileBrowser.h"

#include "editor/BrowserPages.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "fileio/FileInfoText.h"
#include "framework/BackgroundWorker.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PFile.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/window/UIWindowBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace
{
constexpr const char* kFileRootKey = "root_path";
constexpr const char* kFileExtensionsKey = "current_extensions";
constexpr const char* kFileExcludeKey = "exclude_masks";
constexpr const char* kFileSearchKey = "search_by_text";
constexpr const char* kFileSortKey = "sort_option";
constexpr const char* kFileShowSearchKey = "phr_show_search";
constexpr const char* kFileDefaultExclusions = "*.vqCOMP.history";
constexpr uint32_t kFileListFlags = 0x1E7E;
// How long a worker's job waits for the window thread to let go of the window's lock before it gives up:
// less than the workers' stop timeout, so that the browser's end always outlasts a waiting job.
constexpr auto kFileLockPatience = std::chrono::seconds(1);

// The panel: tells the browser when the window's tree deletes it first.
class FileBrowserPanel final : public UIBackground
{
public:
    FileBrowserPanel(UIFileBrowser* browser, uint32_t colour) : UIBackground(colour, 0), owner(browser) {}
    ~FileBrowserPanel() override
    {
        if (owner != nullptr) owner->PanelGone();
    }
    UIFileBrowser* owner;
};

UIButton* FileHeaderButton(const char* name, uint32_t icon, bool toggle, float scale, const char* tooltip,
                           int size)
{
    auto* button = new UIButton(name, std::function<void(UIButton*)>());
    button->SetupAsIconButton(icon, icon, !toggle, tooltip, size, scale, 0, 0);
    button->SetRounded(0xA30000, size / 2, false);
    button->SetName(name);
    return button;
}

bool IsRegularFile(const std::string& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}
} // namespace

UIFileBrowser::UIFileBrowser(Context* parent)
    : Context(parent, "UIFileBrowser", kLevel), fGate(std::make_shared<shared_gate>())
{
    fGate->owner = this;
    askYesNo = [this](const char* caption, const char* text)
    {
        UIWindowBase* window = Window();
        return window != nullptr && !window->AskYesNo(caption, text);
    };
    askYesNoCancel = [this](const char* caption, const char* text)
    {
        UIWindowBase* window = Window();
        return window != nullptr ? window->AskYesNoCancel(caption, text) : -1;
    };
    showError = [this](const char* caption, const char* text)
    {
        if (UIWindowBase* window = Window())
            UIWindowBase::ShowErrorFeedback(window, PString::Format("%s\n\n%s", caption, text));
    };
    fBoldFont = PFontManager::Get()->GetSystemBoldFont();
    LoadSettings();
    Build();
    RescanAll(false);
    UpdateList();
}

UIFileBrowser::~UIFileBrowser()
{
    {
        // A job that is running finishes its step first; none starts once the owner is gone.
        std::lock_guard<std::mutex> hold(fGate->lock);
        fGate->owner = nullptr;
    }
    fFolderLoader.reset();
    fRowInfoLoader.reset();
    if (fBoldFont != nullptr) fBoldFont->Release();
    fBoldFont = nullptr;
    SetStateInt32(kFileShowSearchKey, fShowSearch);
    SetStateString(kFileRootKey, fEntries.rootPath.c_str());
    SetStateString(kFileExtensionsKey, fEntries.fileMasks.c_str());
    SetStateString(kFileExcludeKey, fEntries.excludeMasks.c_str());
    SetStateString(kFileSearchKey, fSearchText.c_str());
    SetStateInt32(kFileSortKey, fSortOption);
    if (fPanel != nullptr)
    {
        browser_pages::Set("UIFileBrowser", nullptr);
        static_cast<FileBrowserPanel*>(fPanel)->owner = nullptr;
        // The rows stay with the list; they no longer name entries, and the list no longer calls back.
        for (int i = 0; i < fList->CountItems(); ++i)
            fList->ItemAt(i)->data = nullptr;
        fList->Unsubscribe(this);
        fList->onRowShown = nullptr;
        fList->onDrop = nullptr;
        fList->dragDataCallback = nullptr;
        if (fPanel->Parent() == nullptr && fPanel->Window() == nullptr) delete fPanel;
        fPanel = nullptr;
        fList = nullptr;
    }
    // Rows that are not in the list belong to their entries.
    for (file_browser_entry& entry : fEntries.entries)
        if (entry.row != nullptr && entry.row->list == nullptr) delete entry.row;
}

void UIFileBrowser::PanelGone()
{
    std::lock_guard<std::mutex> hold(fGate->lock);
    browser_pages::Set("UIFileBrowser", nullptr);
    // The list deleted the rows it held; those outside it are still the entries'.
    for (file_browser_entry& entry : fEntries.entries)
        if (entry.row != nullptr && entry.row->list != nullptr) entry.row = nullptr;
    fPanel = nullptr;
    fSearchRow = nullptr;
    fSearchField = nullptr;
    fList = nullptr;
}

bool UIFileBrowser::MessageReceived(PMessage* message)
{
    if (message != nullptr && message->what == FourCC("Evnt"))
    {
        message->GetString("name");
        return true;
    }
    return Context::MessageReceived(message);
}

UIWindowBase* UIFileBrowser::Window() const
{
    return fList != nullptr ? dynamic_cast<UIWindowBase*>(fList->Window()) : nullptr;
}

void UIFileBrowser::LoadSettings()
{
    PMessage* state = EffectiveState();
    auto text = [state](const char* key) -> std::string
    {
        const char* value = state != nullptr ? state->GetString(key, "") : "";
        return value != nullptr ? value : "";
    };
    fEntries.rootPath = text(kFileRootKey);
    fEntries.fileMasks = text(kFileExtensionsKey);
    fEntries.excludeMasks = text(kFileExcludeKey);
    fSearchText = text(kFileSearchKey);
    fSortOption = GetStateInt32(kFileSortKey, 0);
    fShowSearch = GetStateInt32(kFileShowSearchKey, 0);
    if (fEntries.rootPath.empty())
    {
        if (PApplication* application = PApplication::Current())
            fEntries.rootPath = std::string(application->GetDataFolder().View());
        // Without the program around it (a test, a tool) the user's home stands for the data folder.
        const char* home = std::getenv("HOME");
        if (fEntries.rootPath.empty() && home != nullptr) fEntries.rootPath = home;
    }
    if (fEntries.fileMasks.empty()) fEntries.fileMasks = "*";
    if (fEntries.excludeMasks.empty()) fEntries.excludeMasks = kFileDefaultExclusions;
}

void UIFileBrowser::Build()
{
    const int size = static_cast<int>(0.75f * PFontManager::Get()->GetLineHeight());
    auto* panel = new FileBrowserPanel(this, kPanelColour);
    panel->SetGroupKind(VERTICAL);
    panel->SetSpacing(2);
    panel->SetContext(this);
    panel->SetName("UIFileBrowser");
    fPanel = panel;
    browser_pages::Set("UIFileBrowser", fPanel);

    auto* header = new UIElement(HORIZONTAL, "browser_header", 0, 0);
    header->AddFlags(UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS);
    header->SetSpacing(4);
    UIButton* collapse =
        FileHeaderButton("collapse_all_button_", FourCC("lsv^"), false, 0.8f, "Collapse All", size);
    collapse->SetClickHandler(
        [this](UIButton*)
        {
            if (fList != nullptr) fList->CollapseAll();
        });
    UIButton* expand =
        FileHeaderButton("expand_all_button_", FourCC("ls^v"), false, 0.8f, "Expand All", size);
    expand->SetClickHandler(
        [this](UIButton*)
        {
            if (fList != nullptr) fList->ExpandAll();
        });
    UIButton* search =
        FileHeaderButton("enable_search", FourCC("sear"), true, 1.0f, "Enable search bar", size);
    search->SetState(fShowSearch);
    search->SetClickHandler([this](UIButton* button) { SetShowSearch(button->GetState() != 0); });
    UIButton* options = FileHeaderButton("view_options", FourCC("wren"), false, 0.8f,
                                         "Browser Group/Sort/Filter/Display Options", size);
    options->SetClickHandler([this](UIButton* button) { OpenOptions(button); });
    header->AddChild(collapse);
    header->AddChild(expand);
    header->AddChild((new UIElement(0u, 1.0f))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    header->AddChild(search);
    header->AddChild(options);
    fPanel->AddChild(header);

    fSearchRow = new UIElement(HORIZONTAL, "search_row", 0, 0);
    fSearchRow->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN | UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS);
    fSearchRow->SetSpacing(4);
    UIButton* clear = FileHeaderButton("Clear", FourCC("clea"), false, 1.0f, "Clear search field", size);
    clear->SetClickHandler([this](UIButton*) { ClearSearch(); });
    clear->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    fSearchRow->AddChild(clear);
    // One line: Enter searches.
    fSearchField = new UITextControl(160, text_control_option::kSingleLine);
    fSearchField->SetName("search_field");
    fSearchField->SetSizeLimits(80, 64000, -1, -1, -2, 0.5f);
    fSearchField->SetText(fSearchText.c_str(), "Search by text");
    fSearchField->SetHelpText("Search by text\n\nPress 'Enter' to start searching");
    fSearchField->SetEnterHandler([this](UITextControl* field) { ApplySearch(field->GetText()); });
    fSearchField->SetupRecentItems("searchbytext_fil", this,
                                   [this](RecentItemsHandler*)
                                   {
                                       if (fSearchField != nullptr) ApplySearch(fSearchField->GetText());
                                   });
    fSearchRow->AddChild(fSearchField);
    fPanel->AddChild(fSearchRow);
    if (fShowSearch == 0) fSearchRow->Hide();

    fList = new UIList(kFileListFlags);
    fList->AddFlags(UI_REQUIRES_MOUSE_MOVED_EVENTS);
    fList->SetName("file_list");
    fList->Subscribe(this, list_mask::kSecondaryClick,
                     [this](Publisher*, uint32_t, void*, int32_t index) { OpenProperties(index); });
    fList->Subscribe(this, list_mask::kExpanded,
                     [this](Publisher*, uint32_t, void*, int32_t index) { RowsExpanded(index); });
    fList->onRowShown = [this](UIList*, int index) { RowShown(index); };
    fList->SetDropType(0, kDroppedFiles);
    fList->onDrop = [this](UIList*, PMessage* message, UIListItem* row) { DropFiles(message, row); };
    fList->dragDataCallback = [](UIList* list, UIListItem* row, PMessage* message)
    {
        auto* browser = dynamic_cast<UIFileBrowser*>(list->GetContext());
        if (browser != nullptr) browser->FillDragMessage(row, message);
    };
    fList->SetContext(this);
    auto* scroll = new UIScrollGroup(0, "scroller", 0, 1, fList);
    fPanel->AddChild(scroll);
}

// ---- reading and listing

void UIFileBrowser::SetRootPath(const std::string& path)
{
    fEntries.rootPath = path;
    RescanAll(false);
    UpdateList();
}

void UIFileBrowser::SetFileMasks(const std::string& masks)
{
    fEntries.fileMasks = masks;
    RescanAll(false);
    UpdateList();
}

void UIFileBrowser::SetExcludeMasks(const std::string& masks)
{
    fEntries.excludeMasks = masks;
    RescanAll(false);
    UpdateList();
}

void UIFileBrowser::SetSortOption(int32_t option)
{
    fSortOption = option;
    UpdateList();
}

void UIFileBrowser::RescanAll(bool recursive)
{
    for (file_browser_entry& entry : fEntries.entries)
    {
        if (entry.row == nullptr) continue;
        if (entry.row->list != nullptr)
        {
            entry.row->keepOnClear = false; // the next rebuild deletes it
            entry.row->data = nullptr;
        }
        else
        {
            delete entry.row;
        }
        entry.row = nullptr;
    }
    fShown.clear();
    fEntries.RescanAll(recursive);
}

void UIFileBrowser::LoadFolder(int32_t id)
{
    file_browser_entry* folder = fEntries.FindFolder(id);
    if (folder == nullptr || folder->IsRead()) return;
    fEntries.ScanFolder(folder->path, id, false);
    UpdateList();
}

void UIFileBrowser::RefreshFolder(int32_t id)
{
    file_browser_entry rootEntry;
    file_browser_entry* folder = fEntries.FindFolder(id);
    if (folder == nullptr)
    {
        rootEntry.path = fEntries.rootPath;
        rootEntry.flags =
            file_browser_entry::kFolder | file_browser_entry::kRead | file_browser_entry::kExpanded;
        folder = &rootEntry;
        id = 0;
    }
    std::vector<file_browser_entry> fresh;
    fEntries.ListFolder(folder->path, id, fresh);
    UIWindowBase* window = Window();
    const bool locked = window != nullptr && window->LockWindow();
    std::vector<int32_t> removedFolders;
    auto dropEntry = [this](file_browser_entry& entry)
    {
        if (entry.row != nullptr)
        {
            // The rows below a folder's row are their own entries' and go as those entries are dropped:
            // removed with the folder's row they would be deleted under the entries that still name them.
            if (fList != nullptr && entry.row->list != nullptr)
                fList->RemoveItem(entry.row, false);
            else
                delete entry.row;
            entry.row = nullptr;
        }
        entry.name.clear();
    };
    for (file_browser_entry& entry : fEntries.entries)
    {
        if (entry.parentId != id || entry.IsRemoved()) continue;
        const bool kept = std::any_of(fresh.begin(), fresh.end(),
                                      [&entry](const file_browser_entry& f) { return f.name == entry.name; });
        if (kept) continue;
        if (entry.IsFolder()) removedFolders.push_back(entry.id);
        dropEntry(entry);
    }
    // Everything below a removed folder goes with it.
    while (!removedFolders.empty())
    {
        const int32_t gone = removedFolders.back();
        removedFolders.pop_back();
        for (file_browser_entry& entry : fEntries.entries)
            if (entry.parentId == gone && !entry.IsRemoved())
            {
                if (entry.IsFolder()) removedFolders.push_back(entry.id);
                dropEntry(entry);
            }
    }
    UIListItem* folderRow = nullptr;
    if (fList != nullptr && id > 0)
        for (int i = 0; i < fList->CountItems(); ++i)
            if (file_browser_entry* entry = EntryOf(fList->ItemAt(i)); entry != nullptr && entry->id == id)
                folderRow = fList->ItemAt(i);
    file_browser_entry* folderEntry = fEntries.FindFolder(id);
    for (file_browser_entry& candidate : fresh)
    {
        const bool known =
            std::any_of(fEntries.entries.begin(), fEntries.entries.end(),
                        [&candidate](const file_browser_entry& e)
                        { return e.parentId == candidate.parentId && e.name == candidate.name; });
        if (known) continue;
        if (folderRow != nullptr && folderEntry != nullptr && !folderEntry->IsRead()) continue;
        fEntries.entries.push_back(candidate);
        file_browser_entry& added = fEntries.entries.back();
        if (fList != nullptr && (id == 0 || folderRow != nullptr))
        {
            InsertRow(&added, folderRow);
            fShown.push_back(&added);
        }
        if (folderEntry != nullptr) ++folderEntry->size;
    }
    if (locked) window->UnlockWindow();
}

void UIFileBrowser::UpdateList()
{
    fShown.clear();
    for (file_browser_entry& entry : fEntries.entries)
    {
        if (entry.IsRemoved()) continue;
        if (fSearchText.empty() || FileBrowserEntries::ContainsNoCase(entry.name, fSearchText))
            fShown.push_back(&entry);
        else if (entry.row != nullptr && fList != nullptr && entry.row->IsSelected())
            entry.row->selected = false;
    }
    FileBrowserEntries::Sort(fShown, fSortOption);
    RebuildRows();
}

void UIFileBrowser::RebuildRows()
{
    if (fList == nullptr) return;
    UIWindowBase* window = Window();
    const bool locked = window != nullptr && window->LockWindow();
    fList->autoLayout = false;
    fBuildingRows = true;
    fList->RemoveAllItems();
    // The folders that lead to each shown entry are shown too.
    const size_t direct = fShown.size();
    for (size_t i = 0; i < direct; ++i)
    {
        int32_t parent = fShown[i]->parentId;
        for (size_t steps = 0; parent > 0 && steps <= fEntries.entries.size(); ++steps)
        {
            file_browser_entry* folder = fEntries.FindFolder(parent);
            if (folder == nullptr) break;
            if (std::find(fShown.begin(), fShown.end(), folder) == fShown.end()) fShown.push_back(folder);
            parent = folder->parentId;
        }
    }
    // The folders added lead to hits: they take their places among the others.
    if (fShown.size() > direct) FileBrowserEntries::Sort(fShown, fSortOption);
    const size_t live =
        static_cast<size_t>(std::count_if(fEntries.entries.begin(), fEntries.entries.end(),
                                          [](const file_browser_entry& e) { return !e.IsRemoved(); }));
    if (fShown.size() < live)
        for (file_browser_entry* entry : fShown)
            entry->flags |= file_browser_entry::kExpanded;
    for (file_browser_entry* entry : fShown)
        if (entry->parentId == 0) InsertRow(entry, nullptr);
    fBuildingRows = false;
    fList->autoLayout = true;
    if (window != nullptr) fList->LayoutItems(true);
    fList->Invalidate();
    if (locked) window->UnlockWindow();
}

void UIFileBrowser::InsertRow(file_browser_entry* entry, UIListItem* parent)
{
    if (entry->row == nullptr)
    {
        auto* row = new UIStringAndElementItem(entry->name.c_str());
        row->textColor = 0xF90000;
        row->selectedTextColor = 0xFA0000;
        row->rowColor = 0xF60000;
        row->selectedRowColor = 0xF70000;
        row->keepOnClear = true;
        entry->row = row;
    }
    UIListItem* row = entry->row;
    row->data = entry;
    if (parent != nullptr)
    {
        file_browser_entry* folder = EntryOf(parent);
        const int at = fList->IndexOf(parent) + 1;
        if (folder != nullptr && folder->IsRead() && folder->size == 0 && at < fList->CountItems() &&
            fList->ItemAt(at)->parent == parent && fList->ItemAt(at)->data == nullptr)
            fList->RemoveItem(fList->ItemAt(at), true);
    }
    fList->AddItem(row, parent);
    if (!entry->IsFolder()) return;
    if (auto* named = dynamic_cast<UIStringAndElementItem*>(row)) named->SetFont(fBoldFont);
    row->expandable = true;
    const bool expanded = (entry->flags & file_browser_entry::kExpanded) != 0;
    if (entry->IsRead())
    {
        InsertChildRows(entry->id, row);
        if (entry->size == 0)
        {
            UIListItem* empty = fList->AddString("(empty)", row);
            if (empty != nullptr) empty->SetNotSelectable();
        }
    }
    else
    {
        fList->AddString("Reading files...", row);
    }
    const bool building = fBuildingRows;
    fBuildingRows = true;
    fList->SetExpanded(row, expanded);
    fBuildingRows = building;
}

void UIFileBrowser::InsertChildRows(int32_t folderId, UIListItem* row)
{
    // Copied: a child folder's own rows do not change the list of this one's children.
    const std::vector<file_browser_entry*> shown = fShown;
    for (file_browser_entry* entry : shown)
        if (entry->parentId == folderId && !entry->IsRemoved()) InsertRow(entry, row);
}

file_browser_entry* UIFileBrowser::EntryOf(UIListItem* row) const
{
    return row != nullptr ? static_cast<file_browser_entry*>(row->data) : nullptr;
}

file_browser_entry* UIFileBrowser::EntryOfRow(UIListItem* row) const
{
    file_browser_entry* entry = EntryOf(row);
    return entry != nullptr && entry->IsFolder() ? entry : nullptr;
}

void UIFileBrowser::RowsExpanded(int32_t index)
{
    if (fList == nullptr || fBuildingRows) return;
    if (index >= 0)
    {
        UIListItem* row = fList->ItemAt(index);
        file_browser_entry* entry = EntryOf(row);
        if (entry == nullptr) return;
        if (row->expanded)
            entry->flags |= file_browser_entry::kExpanded;
        else
            entry->flags &= static_cast<uint16_t>(~file_browser_entry::kExpanded);
        if (entry->IsFolder() && !entry->IsRead()) LoadFolder(entry->id);
        return;
    }
    if (fFolderLoader == nullptr)
    {
        std::shared_ptr<shared_gate> gate = fGate;
        fFolderLoader = std::make_unique<BackgroundWorker>(
            "filebrowser folders", BackgroundWorker::kDefaultStopTimeoutMicros, false,
            [gate](int32_t id)
            {
                UIFileBrowser* owner = nullptr;
                {
                    std::lock_guard<std::mutex> hold(gate->lock);
                    owner = gate->owner;
                }
                if (owner == nullptr) return false;
                owner->RunOnWorker([owner, id]() { owner->LoadFolder(id); });
                return true;
            });
    }
    UIWindowBase* window = Window();
    const bool locked = window != nullptr && window->LockWindow();
    for (int i = 0; i < fList->CountItems(); ++i)
    {
        UIListItem* row = fList->ItemAt(i);
        file_browser_entry* entry = EntryOf(row);
        if (entry == nullptr || !entry->IsFolder()) continue;
        if (row->expanded)
            entry->flags |= file_browser_entry::kExpanded;
        else
            entry->flags &= static_cast<uint16_t>(~file_browser_entry::kExpanded);
        if (!entry->IsRead()) fFolderLoader->AddJob(entry->id);
    }
    if (locked) window->UnlockWindow();
}

bool UIFileBrowser::RunOnWorker(const std::function<void()>& change)
{
    const auto until = std::chrono::steady_clock::now() + kFileLockPatience;
    while (std::chrono::steady_clock::now() < until)
    {
        {
            std::lock_guard<std::mutex> hold(fGate->lock);
            if (fGate->owner == nullptr || fList == nullptr) return false;
            UIWindowBase* window = Window();
            if (window == nullptr)
            {
                change();
                return true;
            }
            // Never waits for the window's lock under the gate: the window thread may be waiting for the
            // gate while it holds its lock.
            if (window->TryLockWindow())
            {
                change();
                window->UnlockWindow();
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void UIFileBrowser::RowShown(int32_t index)
{
    if (fList == nullptr) return;
    file_browser_entry* entry = EntryOf(fList->ItemAt(index));
    if (entry == nullptr || entry->IsFolder()) return;
    if (fRowInfoLoader == nullptr)
    {
        std::shared_ptr<shared_gate> gate = fGate;
        fRowInfoLoader = std::make_unique<BackgroundWorker>(
            "filebrowser rowinfo", BackgroundWorker::kDefaultStopTimeoutMicros, false,
            [gate](int32_t queued)
            {
                UIFileBrowser* owner = nullptr;
                {
                    std::lock_guard<std::mutex> hold(gate->lock);
                    owner = gate->owner;
                }
                if (owner == nullptr) return false;
                owner->BuildRowInfo(queued);
                return true;
            });
    }
    fRowInfoLoader->Post(index);
}

bool UIFileBrowser::BuildRowInfo(int32_t index)
{
    // The path is read under the lock; the file is read without it; the label goes in under it again.
    std::string path;
    const void* entryAddress = nullptr;
    if (!RunOnWorker(
            [&]()
            {
                UIListItem* row = fList->ItemAt(index);
                file_browser_entry* entry = EntryOf(row);
                if (entry == nullptr || entry->IsFolder()) return;
                path = GetFullPath(entry);
                entryAddress = entry;
            }) ||
        path.empty())
        return false;
    // Only regular files are opened: a FIFO or a device would block the worker or be read for ever.
    PString text;
    if (!IsRegularFile(path) || !FileInfoText(path.c_str(), text)) return false;
    bool placed = false;
    RunOnWorker(
        [&]()
        {
            UIListItem* row = fList->ItemAt(index);
            auto* named = dynamic_cast<UIStringAndElementItem*>(row);
            if (named == nullptr || EntryOf(row) != entryAddress || named->element != nullptr) return;
            auto* label = new UIString(text.String(), nullptr, 0xF90000, false);
            label->SetName("file_info");
            label->SetAlpha(0xA0);
            named->element = label;
            named->AddChild(label);
            named->CalculateLimits();
            if (fList->Window() != nullptr) fList->LayoutItems(true);
            placed = true;
        });
    return placed;
}

// ---- search

// A search and its Clear wait for the window's lock, as every mouse move of this thread waits for it: the
// loaders hold it only while they merge what they read, and a search typed meanwhile would otherwise be
// dropped without a word. It is refused only to a window that is going away.
void UIFileBrowser::ApplySearch(const char* text)
{
    UIWindowBase* window = Window();
    if (window == nullptr || !window->LockWindow()) return;
    fSearchText = text != nullptr ? text : "";
    if (!fSearchText.empty() && fEntries.HasUnreadFolder()) RescanAll(true);
    UpdateList();
    window->UnlockWindow();
}

void UIFileBrowser::ClearSearch()
{
    UIWindowBase* window = Window();
    if (window == nullptr || !window->LockWindow()) return;
    const char* shown = fSearchField->GetText();
    fSearchField->SetText(shown != nullptr && *shown != 0 ? "" : nullptr, "Search by text");
    fSearchField->Invalidate();
    fSearchText.clear();
    UpdateList();
    window->UnlockWindow();
}

void UIFileBrowser::SetShowSearch(bool on)
{
    fShowSearch = on ? 1 : 0;
    if (fSearchRow == nullptr) return;
    if (on)
    {
        if (fSearchRow->IsHidden()) fSearchRow->Show();
    }
    else
    {
        ClearSearch();
        if (!fSearchRow->IsHidden()) fSearchRow->Hide();
    }
    if (fPanel->Window() != nullptr)
    {
        fPanel->RequestRelayout();
        fPanel->Invalidate();
    }
}

// ---- registration

void RegisterFileBrowser(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "UIFileBrowser",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            new UIFileBrowser(bus);
            return true;
        },
        false);
}
