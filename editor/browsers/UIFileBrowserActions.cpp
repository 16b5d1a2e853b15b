// The file browser's actions on its rows: the properties panel with renaming and deleting, drags out of it
// and files dropped onto it, and the options panel with its folder and mask choices.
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
struct sort_choice
{
    const char* label;
    int32_t value;
};
constexpr std::array<sort_choice, 8> kFileSortChoices = {{
    {"By Name (A to Z)", 0},
    {"By Name (Z to A)", 4096},
    {"By Size (Ascending)", 1},
    {"By Size (Descending)", 4097},
    {"By Creation Date (Ascending)", 2},
    {"By Creation Date (Descending)", 4098},
    {"By Modification Date (Ascending)", 3},
    {"By Modification Date (Descending)", 4099},
}};

struct mask_preset
{
    const char* label;
    const char* masks;
};
constexpr std::array<mask_preset, 5> kFileMaskPresets = {{
    {"All Files", "*"},
    {"MIDI Files", "*.mid;*.smf;*.midi"},
    {"Audio Files (WAV, AIFF)", "*.wav;*.wave;*.bwf;*.aif;*.aiff"},
    {"WAV Files", "*.wav;*.wave;*.bwf"},
    {"AIFF Files", "*.aif;*.aiff"},
}};

std::string LastComponent(const std::string& path)
{
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) cut = path.find_last_of('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsRealFolder(const std::string& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

PString TimeText(uint32_t packed)
{
    const unpacked_file_time t = UnpackFileTime(packed);
    return PString::Format("%04u.%02u.%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                           t.second);
}
} // namespace

// ---- properties

std::vector<UIListItem*> UIFileBrowser::SelectedRows() const
{
    std::vector<UIListItem*> rows;
    if (fList == nullptr) return rows;
    for (int i = 0; i < fList->CountItems(); ++i)
        if (fList->ItemAt(i)->IsSelected()) rows.push_back(fList->ItemAt(i));
    return rows;
}

PString UIFileBrowser::PropertiesTitle() const
{
    const std::vector<UIListItem*> rows = SelectedRows();
    if (rows.empty()) return PString("No files selected");
    if (rows.size() == 1)
    {
        const file_browser_entry* entry = EntryOf(rows.front());
        return PString(entry != nullptr ? entry->name.c_str() : "Error!");
    }
    return PString::Format("%d items selected", static_cast<int>(rows.size()));
}

void UIFileBrowser::OpenProperties(int32_t index)
{
    if (fList == nullptr || index < 0) return;
    UIListItem* row = fList->ItemAt(index);
    if (EntryOf(row) == nullptr) return;
    UIWindowBase* window = Window();
    if (window == nullptr) return;
    const PRect frame = row->GetFrame();
    const PPoint anchor(frame.left, std::floor((frame.top + frame.bottom) / 2));
    const PString title = PropertiesTitle();
    window->OpenStandardModalLayer(PRect(anchor.x, anchor.y, anchor.x, anchor.y), 2, PrepareFileProperties(),
                                   title.String(), 0, 0, nullptr);
}

UIElement* UIFileBrowser::PrepareFileProperties()
{
    auto* group = new UIElement(VERTICAL, "file_properties", 0, 0);
    group->SetContext(this);
    const std::vector<UIListItem*> rows = SelectedRows();
    int32_t width = 0;
    PFontManager::Get()->StringWidth("Folder Name:", &width, nullptr, nullptr);
    const float labelWidth = static_cast<float>(width + 20);
    auto line = [group, labelWidth](const char* caption, const PString& text)
    {
        auto* value = new UIString(text.String(), nullptr, 0xF90000, false);
        auto* labelled = new UILabelGroup(caption, labelWidth, value);
        labelled->SetName(caption);
        group->AddChild(labelled);
    };
    if (rows.size() == 1)
    {
        file_browser_entry* entry = EntryOf(rows.front());
        if (entry == nullptr) return group;
        const bool folder = entry->IsFolder();
        auto* name = new UITextControl(200, folder ? "Folder Name:" : "File Name:", labelWidth, 1251);
        name->SetName("name_field");
        name->SetText(entry->name.c_str(), "File name");
        name->SetHelpText("File name");
        name->SetSizeLimits(10, 64000, 10, 64000, -2, 0.5f);
        name->SetEnterHandler([this, entry](UITextControl* field)
                              { RenameEntry(entry, field->GetText() != nullptr ? field->GetText() : ""); });
        group->AddChild(name);
        if (!folder)
            line("Size:", PString::Format("%u bytes", static_cast<unsigned>(entry->size & 0xFFFFFFFF)));
        line("Created:", TimeText(entry->created));
        line("Modified:", TimeText(entry->modified));
        auto* remove = new UIButton(folder ? "Remove Folder" : "Remove File",
                                    [this, entry](UIButton* pressed)
                                    {
                                        if (!DeleteEntry(entry)) return;
                                        if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                            window->CloseTransientLayer();
                                    });
        remove->SetName("Remove");
        remove->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
        group->AddChild(remove);
        return group;
    }
    int32_t folders = 0;
    int32_t files = 0;
    int64_t bytes = 0;
    for (UIListItem* row : rows)
        if (const file_browser_entry* entry = EntryOf(row))
        {
            if (entry->IsFolder())
                ++folders;
            else
            {
                ++files;
                bytes += entry->size;
            }
        }
    if (folders > 0)
        group->AddChild(
            (new UIString(PString::Format("%d folders selected", folders).String(), nullptr, 0xF90000, false))
                ->SetName("folder_count"));
    if (files > 0)
        group->AddChild((new UIString(PString::Format("%d files selected (%lld bytes)", files,
                                                      static_cast<long long>(bytes))
                                          .String(),
                                      nullptr, 0xF90000, false))
                            ->SetName("file_count"));
    auto* remove = new UIButton("Remove Files",
                                [this, folders, files](UIButton* pressed)
                                {
                                    DeleteSelection(folders, files);
                                    if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                        window->CloseTransientLayer();
                                });
    remove->SetName("Remove");
    remove->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    group->AddChild(remove);
    return group;
}

bool UIFileBrowser::RenameEntry(file_browser_entry* entry, const std::string& name)
{
    if (entry == nullptr || entry->IsRemoved()) return false;
    const std::string from = GetFullPath(entry);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
    {
        showError("Error during rename", ("Not a valid file name: \"" + name + "\"").c_str());
        return false;
    }
    const std::string folder = from.substr(0, from.size() - entry->name.size());
    const std::string to = folder + name;
    std::error_code error;
    // An existing entry of the new name is never replaced.
    const bool taken =
        std::filesystem::symlink_status(to, error).type() != std::filesystem::file_type::not_found;
    if (taken || ::rename(from.c_str(), to.c_str()) != 0)
    {
        showError("Error during rename", ("Renaming failed for\n" + from).c_str());
        return false;
    }
    RefreshFolder(entry->parentId);
    UpdateList();
    return true;
}

void UIFileBrowser::DeletePath(const std::string& path, bool folder)
{
    std::error_code error;
    // remove_all removes a link itself, never what it points to, and stays below the path.
    if (folder && IsRealFolder(path))
        std::filesystem::remove_all(path, error);
    else
        std::filesystem::remove(path, error);
}

bool UIFileBrowser::DeleteEntry(file_browser_entry* entry)
{
    if (entry == nullptr || entry->IsRemoved()) return false;
    const bool folder = entry->IsFolder();
    if (!askYesNo("Are you sure?", folder ? "Really delete the selected folder? This cannot be reversed."
                                          : "Really delete the selected file? This cannot be reversed."))
        return false;
    DeletePath(GetFullPath(entry), folder);
    RefreshFolder(entry->parentId);
    return true;
}

void UIFileBrowser::DeleteSelection(int32_t folders, int32_t files)
{
    const char* what = folders > 0 && files > 0 ? "files and folders" : (folders > 0 ? "folders" : "files");
    const std::string question =
        std::string("Really delete the selected ") + what + "? This cannot be reversed.";
    if (!askYesNo("Are you sure?", question.c_str())) return;
    std::vector<int32_t> refresh;
    for (UIListItem* row : SelectedRows())
    {
        file_browser_entry* entry = EntryOf(row);
        if (entry == nullptr || entry->IsRemoved()) continue;
        if (std::find(refresh.begin(), refresh.end(), entry->parentId) == refresh.end())
            refresh.push_back(entry->parentId);
        DeletePath(GetFullPath(entry), entry->IsFolder());
    }
    for (int32_t id : refresh)
        RefreshFolder(id);
}

// ---- drags and drops

void UIFileBrowser::FillDragMessage(UIListItem* row, PMessage* message)
{
    file_browser_entry* entry = EntryOf(row);
    if (message == nullptr || entry == nullptr) return;
    message->MakeEmpty();
    message->what = kDroppedFiles;
    message->AddString("file", GetFullPath(entry).c_str());
    message->AddPointer("info", entry);
    message->AddBool("force_handle_as_outside_drag", true);
}

void UIFileBrowser::DropFiles(PMessage* message, UIListItem* row)
{
    if (message == nullptr || message->what != kDroppedFiles) return;
    const char* first = nullptr;
    if (message->FindString("file", &first) != 0) return;
    file_browser_entry* folder = EntryOfRow(row);
    if (folder == nullptr) return;
    const std::string target = GetFullPath(folder);
    const int32_t id = folder->id;
    int32_t answer = -2; // not asked yet
    const char* source = nullptr;
    for (int i = 0; message->FindString("file", &source, i) == 0; ++i)
    {
        if (source == nullptr) continue;
        const std::string from = source;
        const std::string to = target + "/" + LastComponent(from);
        std::error_code error;
        const bool exists =
            std::filesystem::symlink_status(to, error).type() != std::filesystem::file_type::not_found;
        if (exists && answer == -2)
        {
            answer = askYesNoCancel(
                "Target exists!",
                (to + " already exists!\nOverwrite this and other existing target files and folders?")
                    .c_str());
            if (answer < 0) break;
        }
        // A folder is never copied into itself or below itself.
        if (IsRealFolder(from))
        {
            if (target == from || target.rfind(from + "/", 0) == 0) continue;
            if (exists && answer != 0) continue;
            CopyFolderToFolder(from.c_str(), target.c_str());
        }
        else
        {
            if (exists && answer != 0) continue;
            CopyFileToFolder(from.c_str(), target.c_str(), !(exists && answer == 0));
        }
    }
    RefreshFolder(id);
    UpdateList();
}

// ---- options

namespace
{
// A button of the options with its icon left of its name, the icon as high as the text.
UIButton* OptionsButton(const char* label, uint32_t icon, std::function<void(UIButton*)> handler)
{
    auto* button = new UIButton(label, std::move(handler));
    button->SetStyle(button_style::kIconLeft);
    const int size = static_cast<int>(PFontManager::Get()->GetFontHeight());
    button->SetIcons(GetIconBitmap(icon, 0xA00000, size, 0), GetIconBitmap(icon, 0xA10000, size, 0), nullptr);
    return button;
}
} // namespace

UIElement* UIFileBrowser::PrepareBrowserOptions()
{
    auto* panel = new UIElement(VERTICAL, "file_browser_options", 0, 0);
    panel->SetContext(this);
    int32_t width = 0;
    PFontManager::Get()->StringWidth("Sort Options:", &width, nullptr, nullptr);
    const float captionWidth = static_cast<float>(width + 10);
    auto labelled = [panel, captionWidth](const char* caption, UIElement* content)
    {
        auto* group = new UILabelGroup(caption, captionWidth, content);
        group->SetName(caption);
        panel->AddChild(group);
    };
    // The fields are as wide as 320 pixels are at the default font size, so a folder or a list of masks
    // keeps its room at a large UI font.
    const float fieldWidth = PFontManager::ScaleSize(80.0f / 3.0f);
    auto field =
        [fieldWidth](const char* name, const std::string& text, const char* placeholder, const char* tooltip)
    {
        auto* control = new UITextControl(fieldWidth, text_control_option::kSingleLine);
        control->SetName(name);
        control->SetSizeLimits(fieldWidth, 64000, -1, -1, -2, 0.5f);
        control->SetText(text.c_str(), placeholder);
        control->SetHelpText(tooltip);
        return control;
    };
    auto text = [](UITextControl* control)
    { return std::string(control->GetText() != nullptr ? control->GetText() : ""); };

    auto* folderRow = new UIElement(HORIZONTAL, "folder_row", 0, 0);
    folderRow->SetSpacing(4);
    auto* open = OptionsButton("Open...", FourCC("fold"), [this](UIButton* button) { ChooseFolder(button); });
    open->SetName("Open...");
    open->SetHelpText("Select folder");
    open->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    UITextControl* folder = field("folder_field", fEntries.rootPath, "Full path", "Folder to browse");
    folder->SetEnterHandler([this, text](UITextControl* control) { SetRootPath(text(control)); });
    folderRow->AddChild(open);
    folderRow->AddChild(folder);
    labelled("Folder:", folderRow);

    auto* includeRow = new UIElement(HORIZONTAL, "include_row", 0, 0);
    includeRow->SetSpacing(4);
    UITextControl* include = field("extensions_field", fEntries.fileMasks, "File extensions",
                                   "File extensions using wildcards, e.g. *.wav;*.aiff .\nUse semicolon, "
                                   "comma or space between file masks.");
    include->SetEnterHandler([this, text](UITextControl* control) { SetFileMasks(text(control)); });
    auto* presets = OptionsButton("Presets", FourCC("filt"),
                                  [this, include](UIButton* button) { RunPresetsMenu(button, include); });
    presets->SetName("Presets");
    presets->SetHelpText("Presets");
    presets->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    includeRow->AddChild(presets);
    includeRow->AddChild(include);
    labelled("Include:", includeRow);

    UITextControl* exclude = field("exclusions_field", fEntries.excludeMasks, "Exclusions",
                                   "File exclusions using wildcards, e.g. *.tmp;*.old .\nUse semicolon, "
                                   "comma or space between file masks.");
    exclude->SetEnterHandler([this, text](UITextControl* control) { SetExcludeMasks(text(control)); });
    labelled("Exclude:", exclude);

    auto* sort = new UIUniversalControllerT<int>(1, 2);
    sort->SetName("sort_choice");
    for (const sort_choice& choice : kFileSortChoices)
        sort->AddValue(choice.label, choice.value);
    sort->SetValue(fSortOption & file_sort::kKeyMask);
    sort->SetHelpText("Sort options");
    sort->fOnAction = [this](UIUniversalControllerT<int>* self, ui_action)
    { SetSortOption((fSortOption & ~file_sort::kKeyMask) | (self->GetValue() & file_sort::kKeyMask)); };
    labelled("Sort Options:", sort);

    auto* among =
        new UICheckBox("Sort Folders Among Files", static_cast<const PMessage*>(nullptr), nullptr, false);
    among->SetName("folders_among_files");
    among->SetHelpText("You can display the folders at the top of the list, or among the file items.");
    among->SetState((fSortOption & file_sort::kFoldersAmongFiles) != 0 ? 1 : 0);
    among->SetClickHandler(
        [this](UIButton* box)
        {
            SetSortOption(box->GetState() != 0 ? fSortOption | file_sort::kFoldersAmongFiles
                                               : fSortOption & ~file_sort::kFoldersAmongFiles);
        });
    labelled("", among);
    return panel;
}

void UIFileBrowser::OpenOptions(UIButton* button)
{
    UIWindowBase* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    window->OpenStandardModalLayer(PRect(frame.left, frame.bottom, frame.right, frame.bottom), 1,
                                   PrepareBrowserOptions(), "Browser Options", 0, 0, nullptr);
}

void UIFileBrowser::ChooseFolder(UIButton* button)
{
    UIWindowBase* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    std::weak_ptr<shared_gate> gate = fGate;
    auto* panel =
        new UIFilePanel(file_panel_mode::kPickFolder, fEntries.rootPath.c_str(), "", "Select a folder",
                        [gate, window](UIFilePanel* chosen)
                        {
                            std::shared_ptr<shared_gate> alive = gate.lock();
                            UIFileBrowser* owner = alive != nullptr ? alive->owner : nullptr;
                            if (owner != nullptr && chosen->GetResult() == 0 && window->LockWindow())
                            {
                                owner->SetRootPath(std::string(chosen->GetPath().View()));
                                window->UnlockWindow();
                            }
                            delete chosen;
                        });
    panel->SetFilter("All Files:*.*");
    if (panel->Show(window) != 0) delete panel;
}

void UIFileBrowser::RunPresetsMenu(UIButton* button, UITextControl* field)
{
    UIPopUp menu;
    for (const mask_preset& preset : kFileMaskPresets)
    {
        const std::string masks = preset.masks;
        menu.AddItem(new UIMenuItem(
            preset.label,
            [this, masks, field](UIMenuItem*)
            {
                if (field != nullptr &&
                    std::string(field->GetText() != nullptr ? field->GetText() : "") != masks)
                {
                    field->SetText(masks.c_str());
                    field->Invalidate();
                }
                SetFileMasks(masks);
            },
            false));
    }
    const PRect frame = button->GetFrame();
    menu.Go(PPoint(frame.left, frame.bottom), button->Window(), button);
}
