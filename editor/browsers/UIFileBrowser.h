#pragma once

#include "editor/browsers/FileBrowserEntries.h"
#include "framework/Context.h"
#include "framework/FourCC.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BackgroundWorker;
class PFont;
class PMessage;
class UIButton;
class UIElement;
class UIList;
class UIListItem;
class UITextControl;
class UIWindowBase;

// The browser over the files below one folder on disk: a tree of folders and files limited by file and
// exclusion masks, searchable by name, sorted by name, size or time, with a one-line description (tempo and
// metre of a MIDI file, format of a WAV or AIFF file) read in the background for each file row that comes
// into view. Its rows drag out as dropped files; files dropped on a folder row are copied there. The
// properties popup renames and deletes; nothing is passed to a shell.
//
// Threads: the window thread builds, searches, refreshes and edits. The folder loader ("Expand All") and the
// row-information loader run on two workers; each takes the list window's lock around its change, so the
// entry table, the display list and the rows have that lock as their one guard.
class UIFileBrowser : public Context
{
public:
    static constexpr int32_t kLevel = 50;
    static constexpr uint32_t kPanelColour = 0x310000 | 0xFF000000;

    // Reads the root folder at once.
    explicit UIFileBrowser(Context* parent);
    // Stops the workers and persists the settings.
    ~UIFileBrowser() override;

    bool MessageReceived(PMessage* message) override;

    UIElement* Panel() const { return fPanel; }
    UIList* List() const { return fList; }
    UITextControl* SearchField() const { return fSearchField; }
    UIElement* SearchRow() const { return fSearchRow; }
    FileBrowserEntries& Entries() { return fEntries; }
    const std::vector<file_browser_entry*>& Shown() const { return fShown; }

    const std::string& RootPath() const { return fEntries.rootPath; }
    int32_t SortOption() const { return fSortOption; }
    const std::string& SearchText() const { return fSearchText; }

    // ---- reading and listing
    void SetRootPath(const std::string& path);
    void SetFileMasks(const std::string& masks);
    void SetExcludeMasks(const std::string& masks);
    void SetSortOption(int32_t option);
    void RescanAll(bool recursive);
    void LoadFolder(int32_t id);
    // Brings one folder's entries and rows in line with the disk (0: the root).
    void RefreshFolder(int32_t id);
    void UpdateList();
    std::string GetFullPath(const file_browser_entry* entry) const { return fEntries.FullPath(entry); }
    // A row was expanded (index) or all rows were ("Expand All": a negative index).
    void RowsExpanded(int32_t index);
    // A file row came into view for the first time: its description is read on the row-information loader.
    void RowShown(int32_t index);

    // ---- the header and search rows
    void ApplySearch(const char* text);
    void ClearSearch();
    void SetShowSearch(bool on);
    bool SearchShown() const { return fShowSearch != 0; }

    // ---- properties, options, drags and drops
    PString PropertiesTitle() const;
    UIElement* PrepareFileProperties();
    UIElement* PrepareBrowserOptions();
    // Renames the entry to the name (refused with a message when it holds '/', NUL or is "." or "..");
    // true when renamed.
    bool RenameEntry(file_browser_entry* entry, const std::string& name);
    // Asks, then deletes the entry (a folder with everything below it, links themselves, never what they
    // point to).
    bool DeleteEntry(file_browser_entry* entry);
    // Asks, then deletes the selected rows' entries; counts as when the popup was built.
    void DeleteSelection(int32_t folders, int32_t files);
    // The message a dragged row carries: its file as dropped files are delivered.
    void FillDragMessage(UIListItem* row, PMessage* message);
    // Files dropped on a row: copied into it when it is a folder row.
    void DropFiles(PMessage* message, UIListItem* row);
    // The folder entry of the row; null for file rows, placeholders and none.
    file_browser_entry* EntryOfRow(UIListItem* row) const;

    // Questions and messages; tests replace them. AskYesNo: true for Yes; AskYesNoCancel: 0 Yes, 1 No, -1.
    std::function<bool(const char* caption, const char* text)> askYesNo;
    std::function<int32_t(const char* caption, const char* text)> askYesNoCancel;
    std::function<void(const char* caption, const char* text)> showError;

    // The panel's tree was deleted before the browser: none of its elements is touched again.
    void PanelGone();

    // Shared with the workers' jobs, which may outlive the browser by their stop timeout.
    struct shared_gate
    {
        std::mutex lock;
        UIFileBrowser* owner = nullptr;
    };

private:
    // What a drag out of the list carries, and what the list takes.
    static constexpr uint32_t kDroppedFiles = FourCC("_DRP");

    void Build();
    void LoadSettings();
    void RebuildRows();
    void InsertRow(file_browser_entry* entry, UIListItem* parent);
    void InsertChildRows(int32_t folderId, UIListItem* row);
    bool BuildRowInfo(int32_t index);
    void OpenProperties(int32_t index);
    void OpenOptions(UIButton* button);
    void ChooseFolder(UIButton* button);
    void RunPresetsMenu(UIButton* button, UITextControl* field);
    void DeletePath(const std::string& path, bool folder);
    // Runs the change under the gate and the list window's lock, retried while the window thread holds it.
    bool RunOnWorker(const std::function<void()>& change);
    UIWindowBase* Window() const;
    file_browser_entry* EntryOf(UIListItem* row) const;
    std::vector<UIListItem*> SelectedRows() const;

    FileBrowserEntries fEntries;
    std::vector<file_browser_entry*> fShown;
    std::string fSearchText;
    int32_t fSortOption = 0;
    int32_t fShowSearch = 0;
    // Set while the rows are rebuilt: the list's expansion news of rows being placed is not the user's.
    bool fBuildingRows = false;
    UIElement* fPanel = nullptr;
    UIElement* fSearchRow = nullptr;
    UITextControl* fSearchField = nullptr;
    UIList* fList = nullptr;
    PFont* fBoldFont = nullptr;
    std::shared_ptr<shared_gate> fGate;
    std::unique_ptr<BackgroundWorker> fFolderLoader;
    std::unique_ptr<BackgroundWorker> fRowInfoLoader;
};

void RegisterFileBrowser(class TESKEditor& editor);
