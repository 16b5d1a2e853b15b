#pragma once

#include "framework/PFormattedText.h"
#include "model/song/TimeSignature.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/widgets/DatabaseUI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// A chord library in nested groups (tests/data/ui/widgets/BrowserChords.vqCHRD, copied to a scratch folder,
// as a renamed group is written back) shown by a browser model in a test window, the model placed as a panel
// places it and owned by the database.
class DatabaseUIRig
{
public:
    static std::string FixtureFile()
    {
        return (SourceTree() / "tests" / "data" / "ui" / "widgets" / "BrowserChords.vqCHRD").string();
    }

    explicit DatabaseUIRig(const std::string& source = FixtureFile())
    {
        const std::string copy = scratch / std::filesystem::path(source).filename().string();
        std::filesystem::copy_file(source, copy);
        db.LoadListFile(nullptr, copy.c_str(), 0);
        root->SetFrame(PRect(0, 0, 300, 400));
        window.bounds = PRect(0, 0, 300, 400);
        window.Adopt(root);
        model = new DatabaseUI(&db);
        db.SetBrowserModel(std::unique_ptr<DatabaseBrowserModel>(model));
        model->messageCode = 0x50682121; // 'Ph!!'
        model->target = &panel;
        root->AddChild(model->ScrollGroup());
        model->SetAttached(true);
        model->ScrollGroup()->SetFrame(PRect(0, 0, 300, 400));
        model->ScrollGroup()->PlaceChildren(model->ScrollGroup()->GetFrame());
        generation_length::Set(1, 0);
    }
    ~DatabaseUIRig()
    {
        // The database deletes its model, which takes the scroll group out of the tree.
        db.SetBrowserModel(nullptr);
        delete root;
        generation_length::Set(1, 0);
    }
    DatabaseUIRig(const DatabaseUIRig&) = delete;
    DatabaseUIRig& operator=(const DatabaseUIRig&) = delete;

    // Refresh, filter and rebuild as a panel does after loading its templates.
    void Show(const char* search = "", const char* filter = "")
    {
        model->Refresh(nullptr, true);
        model->Filter(search, filter);
        model->RegenerateList();
        List()->LayoutItems(true);
    }

    UIList* List() const { return model->List(); }

    // One line per row: indented by level, "[+]" / "[-]" for an open or closed group, "| text" for the right
    // text, "*" when selected, "{controls}" for the length controls, "(hidden)" under a closed group.
    static std::string Describe(const UIListItem* row)
    {
        const auto* item = static_cast<const UIStringItem*>(row);
        std::string line(size_t(row->level) * 2, ' ');
        line += item->TextBlock()->Text().String();
        if (row->data == nullptr) line += row->expanded ? " [+]" : " [-]";
        if (item->rightTextBlock != nullptr)
            line += std::string(" | ") + item->rightTextBlock->Text().String();
        if (row->selected) line += " *";
        if (row->accessory != nullptr) line += " {controls}";
        if (!row->visible) line += " (hidden)";
        return line;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (const UIListItem* row : List()->items)
            rows.push_back(Describe(row));
        return rows;
    }
    UIListItem* Row(const char* label) const
    {
        for (UIListItem* row : List()->items)
            if (static_cast<UIStringItem*>(row)->TextBlock()->Text().View() == label) return row;
        return nullptr;
    }
    std::vector<std::string> SelectedNames() const
    {
        std::vector<std::string> names;
        for (const DatabaseRecord* record : db.Records())
            if (record->HasFlag(record_flag::kSelected)) names.emplace_back(record->name.View());
        return names;
    }
    bool NodeOpen(const char* path) const
    {
        for (const DatabaseGroupNode* node : db.GroupNodes())
            if (node->path.View() == path) return node->expanded;
        return false;
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    TestWindow window;
    RecordingContext panel{nullptr, "browser panel"};
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
    ChordDB db;
    DatabaseUI* model = nullptr;
};

// A second browser beside the rig's: its own window and panel, its model attached beside the rig's.
struct SecondBrowser
{
    explicit SecondBrowser(DatabaseUIRig& rig) : db(rig.db)
    {
        root->SetFrame(PRect(0, 0, 300, 400));
        window.bounds = PRect(0, 0, 300, 400);
        window.Adopt(root);
        model = new DatabaseUI(&rig.db);
        rig.db.AddBrowserModel(std::unique_ptr<DatabaseBrowserModel>(model));
        model->ClaimDatabase();
        root->AddChild(model->ScrollGroup());
        model->SetAttached(true);
        model->ScrollGroup()->SetFrame(PRect(0, 0, 300, 400));
        model->ScrollGroup()->PlaceChildren(model->ScrollGroup()->GetFrame());
    }
    ~SecondBrowser()
    {
        // Taken back and deleted while attached: it takes its scroll group out of the tree.
        db.TakeBrowserModel(model).reset();
        delete root;
    }
    SecondBrowser(const SecondBrowser&) = delete;
    SecondBrowser& operator=(const SecondBrowser&) = delete;

    void Show(const char* search = "", const char* filter = "")
    {
        model->Refresh(nullptr, true);
        model->Filter(search, filter);
        model->RegenerateList();
        model->List()->LayoutItems(true);
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (const UIListItem* row : model->List()->items)
            rows.push_back(DatabaseUIRig::Describe(row));
        return rows;
    }
    UIListItem* Row(const char* label) const
    {
        for (UIListItem* row : model->List()->items)
            if (static_cast<UIStringItem*>(row)->TextBlock()->Text().View() == label) return row;
        return nullptr;
    }

    ChordDB& db;
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
    DatabaseUI* model = nullptr;
};
