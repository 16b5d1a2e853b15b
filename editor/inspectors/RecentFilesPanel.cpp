#include "editor/inspectors/RecentFilesPanel.h"

#include "framework/PFile.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/LibraryPaths.h"
#include "model/song/Song.h"
#include "model/song/SongTemplateDB.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
constexpr int kMaxRecentRows = 8;
constexpr uint32_t kLabelColour = 0xFF0000;
constexpr uint32_t kRowFill = 0xF10000;
constexpr uint32_t kRemoveFill = 0xA30000;
constexpr uint32_t kNormalText = 0xF30000;
constexpr uint32_t kSelectedButtonFill = 0xC00000;
constexpr uint32_t kInfoFeedbackColour = 0xAF0000;
constexpr uint32_t kIconClear = 0x636C6561; // 'clea'

float FontHeight()
{
    return PFontManager::Get()->GetFontHeight();
}

int HalfLineRadius()
{
    return static_cast<int>(PFontManager::Get()->GetLineHeight() / 2);
}

UIElement* Spacer(float height)
{
    auto* spacer = new UIElement(PRect(0, 0, 1, height), "spacer", 0, 1, 1, height, height, 0, 0);
    return spacer;
}

UIElement* Column(const char* title)
{
    auto* column = new UIElement(VERTICAL, "panel", 0, 0);
    column->SetSpacing(-1);
    // The title takes a reference of its own.
    PFont* font = PFontManager::Get()->GetAlternateFont();
    column->AddChild(new UIString(title, font, kLabelColour, true));
    if (font != nullptr) font->Release();
    return column;
}

// A detail line of a recent file: an indent one line high, then the text, half transparent.
UIElement* DetailLine(const char* text)
{
    auto* line = new UIElement(HORIZONTAL, "detail", 0, 0);
    line->SetSpacing(0);
    const float indent = PFontManager::Get()->GetLineHeight();
    line->AddChild(
        new UIElement(PRect(0, 0, indent, indent), "indent", 0, indent, indent, indent, indent, 0, 0));
    auto* label = new UIString(text, nullptr, kNormalText, true);
    label->SetAlpha(0x80);
    line->AddChild(label);
    return line;
}

PString LastOpenedText(int64_t date)
{
    const std::time_t when = static_cast<std::time_t>(date);
    std::tm local{};
    localtime_r(&when, &local);
    return PString::Format("Last opened %04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::vector<recent_item> RecentItems(const PMessage* list)
{
    std::vector<recent_item> items;
    if (list == nullptr) return items;
    for (int32_t i = 0;; ++i)
    {
        const char* info = list->GetString("info", i);
        if (info == nullptr) break;
        recent_item item;
        item.info.SetTo(info);
        const char* text = nullptr;
        if (list->FindString("info2", &text, i) == 0) item.info2.SetTo(text);
        if (list->FindString("info3", &text, i) == 0) item.info3.SetTo(text);
        if (list->FindString("path", &text, i) == 0) item.path.SetTo(text);
        list->FindInt64("date", &item.date, i);
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const recent_item& a, const recent_item& b) { return a.date > b.date; });
    if (items.size() > kMaxRecentRows) items.resize(kMaxRecentRows);
    return items;
}

// The panel's message copy, shared by its rows and released with the layer.
using SharedMessage = std::shared_ptr<PMessage>;

void PostChoice(UIWindowBase* window, const SharedMessage& message, const PString& path)
{
    if (window == nullptr) return;
    PMessage copy(*message);
    copy.AddString("path", path.String());
    window->PostMessage(&copy);
    window->CloseTopLayer();
}

UIElement* RecentRow(UIWindowBase* window, UIElement* panel, const recent_item& item,
                     const SharedMessage& message, const std::function<void(const char*)>& onRemove)
{
    auto* row = new UIElement(VERTICAL, "recent", 0, 0);
    row->SetSpacing(1);

    PString label = item.info;
    if (!item.info2.IsEmpty())
    {
        label += "  (";
        label += item.info2;
        label += ")";
    }
    const PString path = item.path;
    auto* open = new UIButton(label.String(),
                              [window, message, path](UIButton*) { PostChoice(window, message, path); });
    PMessage ripath(0);
    ripath.AddString("ripath", path.String());
    open->SetMessage(&ripath);
    open->SetSizeLimits(1, 64000, 1, 64000, 0, 0.5f);
    open->SetStyle(289);
    open->SetRounded(kRowFill, HalfLineRadius(), false);

    if (onRemove)
    {
        auto* line = new UIElement(HORIZONTAL, "entry", 0, 0);
        line->AddChild(open);
        auto* remove = new UIButton("Remove", nullptr);
        remove->SetupAsIconButton(kIconClear, kIconClear, true, "Remove entry", 0, 1.0f, 0, 0);
        remove->SetLabel("Remove");
        remove->SetBehaviour(4);
        remove->SetRounded(kRemoveFill, HalfLineRadius(), false);
        remove->SetClickHandler(
            [window, panel, row, path, onRemove](UIButton*)
            {
                onRemove(path.String());
                // Taking the row away deletes this button and this handler: nothing captured is read after.
                UIWindowBase* const owner = window;
                UIElement* const list = panel;
                UIElement* const entry = row;
                const bool locked = owner != nullptr && owner->LockWindow();
                UIElement::RequestRelayout(list);
                list->RemoveChild(entry);
                if (locked) owner->UnlockWindow();
            });
        line->AddChild(remove);
        row->AddChild(line);
    }
    else
        row->AddChild(open);

    if (!item.info3.IsEmpty()) row->AddChild(DetailLine(item.info3.String()));
    row->AddChild(DetailLine(LastOpenedText(item.date).String()));
    row->AddChild(Spacer(std::floor(FontHeight() / 2)));
    return row;
}

layer_id OpenPanelLayer(UIWindowBase* window, PRect anchor, UIElement* panel)
{
    const PRect target(anchor.right, std::floor((anchor.top + anchor.bottom) / 2), anchor.right,
                       std::floor((anchor.top + anchor.bottom) / 2));
    return window->OpenStandardModalLayer(target, 0, panel, nullptr, 0, 0, {});
}
} // namespace

layer_id OpenRecentsPanel(Context*, UIWindowBase* window, PRect anchor, const PMessage* list, int,
                          const char* title, const PMessage* rowMessage,
                          std::function<void(const char* path)> onRemove)
{
    if (window == nullptr) return 0;
    const std::vector<recent_item> items = RecentItems(list);
    auto message = std::make_shared<PMessage>(rowMessage != nullptr ? *rowMessage : PMessage(0));

    UIElement* panel = Column(title != nullptr ? title : "");
    panel->AddChild(Spacer(FontHeight()));
    if (items.empty()) panel->AddChild(new UIString("None", nullptr, kLabelColour, true));
    for (const recent_item& item : items)
        panel->AddChild(RecentRow(window, panel, item, message, onRemove));
    return OpenPanelLayer(window, anchor, panel);
}

layer_id OpenTemplatesPanel(Context*, UIWindowBase* window, PRect anchor, const char*,
                            const PMessage* rowMessage, std::function<Song*()> currentSong)
{
    if (window == nullptr) return 0;
    std::vector<template_item> items;
    if (SongTemplateDB* templates = GetSongTemplateDB())
    {
        PAutoLock lock(templates->GetLock());
        for (int32_t i = 0; i < templates->CountRecords(); ++i)
        {
            const DatabaseRecord* record = templates->GetRecord(i);
            items.push_back({record->name, SongTemplateDB::TemplatePath(record)});
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const template_item& a, const template_item& b)
                     { return CompareNoCase(a.name.String(), b.name.String()) < 0; });

    auto message = std::make_shared<PMessage>(rowMessage != nullptr ? *rowMessage : PMessage(0));
    UIElement* panel = Column("Templates");
    panel->AddChild(Spacer(FontHeight() + 1));
    if (items.empty()) panel->AddChild(new UIString("None", nullptr, kLabelColour, true));
    for (const template_item& item : items)
    {
        auto* button =
            new UIButton(item.name.String(),
                         [window, message, item](UIButton*)
                         {
                             Platform* platform = window->GetPlatform();
                             const bool ctrl = platform != nullptr &&
                                               (platform->GetModifiers() & key_modifier::kControl) != 0;
                             if (!ctrl)
                             {
                                 PostChoice(window, message, item.path);
                                 return;
                             }
                             // Deleting needs no confirmation; a file that will not go still loses its
                             // record.
                             if (!item.path.IsEmpty())
                             {
                                 std::error_code ignored;
                                 std::filesystem::remove(item.path.String(), ignored);
                             }
                             if (SongTemplateDB* templates = GetSongTemplateDB())
                             {
                                 PAutoLock lock(templates->GetLock());
                                 if (DatabaseRecord* record = templates->FindRecord(item.name.String()))
                                     templates->RemoveRecord(record);
                             }
                             // Closing the panel deletes this handler.
                             UIWindowBase* const owner = window;
                             owner->CloseTopLayer();
                             UIWindowBase::ShowInfoFeedback(owner, "Template deleted", nullptr, true);
                         });
        button->SetRounded(kRowFill, HalfLineRadius(), false);
        panel->AddChild(button);
    }
    panel->AddChild(Spacer(std::floor(FontHeight() / 2)));
    auto* add =
        new UIButton("Add Current Composition As Template", [window, currentSong](UIButton*)
                     { AddCurrentCompositionAsTemplate(window, currentSong ? currentSong() : nullptr); });
    add->SetHelpText(
        "Make sure you set the title of the composition before saving\nit as a template. Remove a "
        "template by Ctrl-click on the item.");
    add->SetFillTokens(kSelectedButtonFill, kSelectedButtonFill, kSelectedButtonFill);
    add->SetSizeLimits(5, 2048, 5, 50, -2, 0.5f);
    panel->AddChild(add);
    return OpenPanelLayer(window, anchor, panel);
}

int32_t AddCurrentCompositionAsTemplate(UIWindowBase* window, Song* song)
{
    if (window != nullptr) window->CloseTopLayer();
    const PString title = song != nullptr ? song->GetName() : PString();
    if (title.IsEmpty() || title == "Untitled")
    {
        UIWindowBase::ShowErrorFeedback(window,
                                        "Make sure you set the composition 'title' first which\nwill become "
                                        "the file name and the template name.\nTemplate was not saved.");
        if (window != nullptr) window->CloseTransientLayer();
        return -1;
    }
    SongTemplateDB* templates = GetSongTemplateDB();
    if (templates == nullptr || templates->Root().IsEmpty()) return -1;
    PString path = templates->Root();
    if (!path.EndsWith("/")) path += "/";
    // The title names the file: it must stay a name inside the templates folder that the library loads
    // (no step out, no hidden name, nothing a file name may not hold).
    path += library_paths::SafeNameComponent(title.View());
    path += ".";
    path += SongTemplateDB::kExtension;

    int32_t result = -1;
    if (PFile::FileExists(path.String()))
    {
        // The main window's own question; without a window nothing is overwritten.
        const bool cancelled =
            window == nullptr || window->AskOKCancel("Filename or Title already exists",
                                                     "Filename or Title already exists in the Templates\n"
                                                     "directory. Do you want to overwrite the template?");
        if (!cancelled) result = song->Save(path.String());
    }
    else
    {
        result = song->Save(path.String());
        if (result == 0)
        {
            PAutoLock lock(templates->GetLock());
            templates->LoadRecordFile(nullptr, path.String(), SongTemplateDB::kLoadFlags);
        }
    }
    if (window != nullptr) window->CloseTransientLayer();
    return result == 0 ? 0 : -1;
}
