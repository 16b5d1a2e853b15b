// Two editors in one process (two plug-in instances with their editors open) share the libraries, and each
// editor's browsers show them on their own: a search or a selection in one leaves the other's as it was, a
// phrase saved in one shows in both, and closing either leaves the other's browsers working.
#include "tests/editor/browsers/StartedEditorFixture.h"

#include "editor/browsers/UIPhraseDB.h"
#include "framework/PEvent.h"
#include "generate/generators/PhraseDB.h"
#include "model/phrase/PhraseDef.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIList.h"
#include "ui/widgets/DatabaseUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

class TwoEditorsBrowsers : public StartedEditor
{
protected:
    void SetUp() override
    {
        StartedEditor::SetUp();
        if (HasFatalFailure()) return;
        second = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
        RegisterSongEditorPanel(*second, nullptr);
        RegisterLibraryBrowsers(*second);
        second->RunStartupJob(nullptr);
        second->CustomLoaders().JoinCustomLoaders();
        secondWindow = dynamic_cast<UIKitWindow*>(second->GetWindow());
        ASSERT_NE(secondWindow, nullptr);
        ASSERT_NE(secondWindow, window);
        first = PhraseBrowserOf(editor);
        other = PhraseBrowserOf(second);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(other, nullptr);
        Drain();
        OnSecondWindow([] {});
    }
    void TearDown() override
    {
        CloseSecond();
        StartedEditor::TearDown();
    }

    static UIPhraseDB* PhraseBrowserOf(TESKEditor* of)
    {
        return dynamic_cast<UIPhraseDB*>(of->GetBusContext()->FindChild("UIPhraseDB"));
    }
    template <typename Work> void OnSecondWindow(Work work)
    {
        PEvent done;
        secondWindow->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        ASSERT_TRUE(done.WaitFor(10'000'000));
    }
    void CloseSecond()
    {
        if (second == nullptr) return;
        OnSecondWindow([] {});
        ShutDownEditor(second);
        second = nullptr;
        other = nullptr;
    }
    static bool Shows(UIPhraseDB* browser, const DatabaseRecord* record)
    {
        return browser->ListModel()->RowOfRecord(record) != nullptr;
    }
    static bool RowSelected(UIPhraseDB* browser, const DatabaseRecord* record)
    {
        const UIListItem* row = browser->ListModel()->RowOfRecord(record);
        return row != nullptr && row->selected;
    }

    TESKEditor* second = nullptr;
    UIKitWindow* secondWindow = nullptr;
    UIPhraseDB* first = nullptr;
    UIPhraseDB* other = nullptr;
};

} // namespace

TEST_F(TwoEditorsBrowsers, EachEditorsBrowsersWorkOnTheirOwnAndTheLastOneLeft)
{
    PhraseDB* phrases = GetPhraseDB();
    ASSERT_NE(phrases, nullptr);
    ASSERT_EQ(first->Library(), phrases);
    ASSERT_EQ(other->Library(), phrases);
    // Every library has one list model per editor's browser.
    EXPECT_NE(first->ListModel(), other->ListModel());
    EXPECT_EQ(phrases->CountBrowserModels(), 2);
    EXPECT_EQ(GetChordDB()->CountBrowserModels(), 2);

    DatabaseRecord* quarters = phrases->FindRecord("Root Quarters");
    ASSERT_NE(quarters, nullptr);
    int32_t all = 0;
    OnWindow([&] { all = first->ListModel()->Records().VisibleRecords().CountItems(); });
    ASSERT_GT(all, 1);

    // The second editor searches, the first selects: each sees only what it did.
    OnSecondWindow([&] { other->ApplySearchText("Root"); });
    OnWindow([&] { first->ListModel()->SelectRecord(quarters, true); });
    Drain();
    OnSecondWindow(
        [&]
        {
            EXPECT_LT(other->ListModel()->Records().VisibleRecords().CountItems(), all);
            for (const DatabaseRecord* record : other->ListModel()->Records().VisibleRecords())
                EXPECT_NE(std::string(record->name.String()).find("Root"), std::string::npos)
                    << record->name.String();
            EXPECT_TRUE(Shows(other, quarters));
            EXPECT_FALSE(RowSelected(other, quarters)) << "the first editor's selection stays there";
            EXPECT_NE(other->ListModel()->GetSelectedRecord(0), quarters);
        });
    OnWindow(
        [&]
        {
            EXPECT_EQ(first->ListModel()->Records().VisibleRecords().CountItems(), all);
            EXPECT_TRUE(RowSelected(first, quarters));
            EXPECT_EQ(first->ListModel()->GetSelectedRecord(0), quarters);
            EXPECT_EQ(first->ListModel()->GetSelectedRecord(1), nullptr);
        });

    // A phrase saved in the first editor shows in both browsers (the second's under its search).
    DatabaseRecord* saved = nullptr;
    OnWindow(
        [&]
        {
            auto copy = std::make_unique<PhraseDef>();
            copy->CopyFrom(*phrases->GetPhraseDef(quarters), true);
            copy->name = "Root Twin";
            saved = phrases->AddPhraseDef(false, std::move(copy), "Twins", true);
        });
    ASSERT_NE(saved, nullptr);
    Drain();
    OnSecondWindow([&] { EXPECT_TRUE(Shows(other, saved)); });
    OnWindow([&] { EXPECT_TRUE(Shows(first, saved)); });

    // The second editor closes: the libraries stay, and the first editor's browser goes on working.
    CloseSecond();
    ASSERT_EQ(GetPhraseDB(), phrases);
    EXPECT_EQ(phrases->CountBrowserModels(), 1);
    EXPECT_EQ(GetChordDB()->CountBrowserModels(), 1);
    OnWindow(
        [&]
        {
            EXPECT_EQ(first->ListModel()->GetSelectedRecord(0), quarters);
            first->ApplySearchText("Twin");
            ASSERT_EQ(first->ListModel()->Records().VisibleRecords().CountItems(), 1);
            first->ListModel()->SelectRecord(saved, true);
            EXPECT_TRUE(RowSelected(first, saved));
            phrases->RemoveRecordAndFile(saved);
            EXPECT_EQ(first->ListModel()->Records().VisibleRecords().CountItems(), 0);
            first->ClearSearch();
            EXPECT_EQ(first->ListModel()->Records().VisibleRecords().CountItems(), all);
        });
}

TEST_F(TwoEditorsBrowsers, TheFirstEditorClosingLeavesTheSecondsBrowsers)
{
    PhraseDB* phrases = GetPhraseDB();
    DatabaseRecord* quarters = phrases->FindRecord("Root Quarters");
    ASSERT_NE(quarters, nullptr);
    OnWindow([&] { first->ApplySearchText("Quarters"); });
    OnSecondWindow([&] { other->ListModel()->SelectRecord(quarters, true); });

    // The first editor ends as the unit's shutdown ends it; the second keeps the libraries.
    Drain();
    ShutDownEditor(editor);
    editor = nullptr;
    first = nullptr;
    ASSERT_EQ(GetPhraseDB(), phrases);
    EXPECT_EQ(phrases->CountBrowserModels(), 1);
    OnSecondWindow(
        [&]
        {
            EXPECT_TRUE(RowSelected(other, quarters));
            other->ApplySearchText("Root");
            EXPECT_TRUE(Shows(other, quarters));
            other->ClearSearch();
            other->ListModel()->CollapseAll();
            other->ListModel()->ExpandAll();
            EXPECT_TRUE(Shows(other, quarters));
        });
    // The last editor to end deletes the libraries.
    CloseSecond();
    EXPECT_EQ(GetPhraseDB(), nullptr);
}
