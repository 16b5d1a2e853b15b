// The phrase browser over a library longer than its window: its rows work out their texts (each name with its
// length through the display template) when they are first drawn, so only the rows in view make them, and
// what changes (the template, a phrase) shows in those rows at the next drawing.
#include "editor/TESKEditor.h"
#include "editor/browsers/UIPhraseDB.h"
#include "framework/Context.h"
#include "framework/PDrawSurface.h"
#include "framework/PFormattedText.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

PDrawSurface BrowserPicture(UIKitWindow* window, UIElement* element, int width, int height);

namespace
{
constexpr int kManyPhrases = 300;

class PhraseBrowserRowTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < kManyPhrases; ++i)
        {
            auto def = std::make_unique<PhraseDef>();
            def->name = ("Many " + std::to_string(1000 + i)).c_str();
            def->length = 384;
            def->notes.Clear(def->length);
            def->notes.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
            phrases.AddPhraseDef(false, std::move(def), "Many", false);
        }
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "phrasetexts", "Phrases");
        browser = new UIPhraseDB(&parent, &phrases, &editor);
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        model = browser->ListModel();
        model->ExpandAll();
        model->Refresh(nullptr, true);
        model->RegenerateList();
    }
    void TearDown() override
    {
        browser->Release();
        phrases.SetBrowserModel(nullptr);
        window->Quit();
    }

    void Draw() { BrowserPicture(window, browser->Panel(), 320, 480); }

    std::vector<UIStringItem*> RecordRows() const
    {
        std::vector<UIStringItem*> rows;
        for (UIListItem* row : model->List()->items)
            if (row->data != nullptr) rows.push_back(static_cast<UIStringItem*>(row));
        return rows;
    }
    UIStringItem* RowOf(const DatabaseRecord* record) const
    {
        return static_cast<UIStringItem*>(model->RowOfRecord(record));
    }
    // The row at the top of the list's view.
    UIStringItem* TopRecordRow() const
    {
        for (UIStringItem* row : RecordRows())
            if (row->GetFrame().bottom > model->List()->GetFrame().top) return row;
        return nullptr;
    }
    int RowsWithTextsMade() const
    {
        int made = 0;
        for (const UIStringItem* row : RecordRows())
            if (!row->TextsWaiting()) ++made;
        return made;
    }
    static std::string Label(const UIStringItem* row) { return row->TextBlock()->Text().String(); }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    PhraseDB phrases{""};
    Context parent{nullptr, "phrase texts parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIPhraseDB* browser = nullptr;
    DatabaseUI* model = nullptr;
};

// A rebuild in place and a loader's off-screen build make rows without their texts; drawing makes those of
// the rows in view, and the rest wait.
TEST_F(PhraseBrowserRowTexts, OnlyTheRowsDrawnMakeTheirTexts)
{
    const size_t shownRecords = RecordRows().size();
    ASSERT_GT(shownRecords, static_cast<size_t>(kManyPhrases));
    EXPECT_EQ(RowsWithTextsMade(), 0);
    Draw();
    const int drawn = RowsWithTextsMade();
    EXPECT_GT(drawn, 2);
    EXPECT_LT(drawn, 40) << "a 480-pixel window shows a few dozen rows at most";
    UIStringItem* top = TopRecordRow();
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->TextsWaiting());
    EXPECT_TRUE(RecordRows().back()->TextsWaiting());

    // A loader that added phrases (sorting after the others) has only their rows made: the rows shown keep
    // their texts, the new ones wait for their drawing.
    phrases.SetNotifications(false);
    for (int i = 0; i < 3; ++i)
    {
        auto def = std::make_unique<PhraseDef>();
        def->name = ("Many " + std::to_string(2000 + i)).c_str();
        def->length = 384;
        def->notes.Clear(def->length);
        phrases.AddPhraseDef(false, std::move(def), "Many", false);
    }
    model->RefreshFromLoader();
    EXPECT_EQ(RecordRows().size(), shownRecords + 3);
    EXPECT_EQ(RowsWithTextsMade(), drawn);
    EXPECT_TRUE(RecordRows().back()->TextsWaiting());

    // After a removal the loader takes out the removed phrase's row: the others keep theirs and their texts.
    phrases.RemoveRecord(static_cast<DatabaseRecord*>(RecordRows().back()->data));
    model->RefreshFromLoader();
    EXPECT_EQ(RecordRows().size(), shownRecords + 2);
    EXPECT_EQ(RowsWithTextsMade(), drawn);

    // Every row built away from the window and swapped in, as a loader builds them when another browser
    // arranged the library since.
    model->RegenerateListOffScreen();
    model->ImportAllItemsFromList();
    EXPECT_EQ(RecordRows().size(), shownRecords + 2);
    EXPECT_EQ(RowsWithTextsMade(), 0);
    Draw();
    EXPECT_EQ(RowsWithTextsMade(), drawn);
    // The swapped-in rows serve the next rebuild in place: none is made again, none makes its text again.
    const std::vector<UIStringItem*> swapped = RecordRows();
    model->Filter("", "{phrasekind}&7");
    model->RegenerateList();
    EXPECT_EQ(RecordRows(), swapped);
    EXPECT_EQ(RowsWithTextsMade(), drawn);
}

// What a row shows is what the template makes of the phrase, made once: the same text asked for (TextBlock)
// before any drawing, and the same after the row's texts were made by drawing.
TEST_F(PhraseBrowserRowTexts, ARowsTextIsTheTemplatesText)
{
    DatabaseRecord* record = phrases.FindRecord("Many 1000");
    ASSERT_NE(record, nullptr);
    PString expected;
    phrases.FormatRecordText(record, "{namewithlength}", &expected, false);
    EXPECT_EQ(Label(RowOf(record)), expected.View());
    EXPECT_FALSE(RowOf(record)->TextsWaiting());
    Draw();
    for (UIStringItem* row : RecordRows())
        if (!row->TextsWaiting())
        {
            PString made;
            phrases.FormatRecordText(static_cast<DatabaseRecord*>(row->data), "{namewithlength}", &made,
                                     false);
            EXPECT_EQ(Label(row), made.View());
        }
}

// A new display template and a renamed phrase show in the rows in view at the next drawing; the rows out of
// view make the new texts when they come into view.
TEST_F(PhraseBrowserRowTexts, AChangedTemplateOrPhraseShowsAtOnceInTheRowsInView)
{
    Draw();
    UIStringItem* top = TopRecordRow();
    ASSERT_NE(top, nullptr);
    auto* topRecord = static_cast<DatabaseRecord*>(top->data);
    UIStringItem* last = RecordRows().back();
    ASSERT_TRUE(last->TextsWaiting());

    // As the browser options apply a new display text.
    model->SetDisplayTemplate("{name}:|{group}");
    model->RegenerateList();
    Draw();
    top = RowOf(topRecord);
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->TextsWaiting());
    const std::string name(topRecord->name.View());
    EXPECT_EQ(Label(top), name + ":");
    ASSERT_NE(top->rightTextBlock, nullptr);
    EXPECT_EQ(std::string(top->rightTextBlock->Text().String()), phrases.GetRecordGroup(topRecord));
    EXPECT_TRUE(RowOf(static_cast<DatabaseRecord*>(last->data))->TextsWaiting());

    // Renamed so that it keeps its place.
    topRecord->name = (name + "!").c_str();
    phrases.MarkRecordChanged(topRecord);
    Draw();
    top = RowOf(topRecord);
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->TextsWaiting());
    EXPECT_EQ(Label(top), name + "!:");

    // Back to the default: the kept rows make their texts anew.
    model->SetDisplayTemplate("{namewithlength}");
    model->RegenerateList();
    Draw();
    top = RowOf(topRecord);
    EXPECT_FALSE(top->TextsWaiting());
    PString expected;
    phrases.FormatRecordText(topRecord, "{namewithlength}", &expected, false);
    EXPECT_EQ(Label(top), expected.View());
    EXPECT_EQ(top->rightTextBlock, nullptr);
}

// A name of several lines gives its row its height when the row is made, before any drawing, whether a
// rebuild in place or a loader made it: the list's scroll range already holds it, and drawing every row
// changes it no more. The rows of one-line names still wait for their texts.
TEST_F(PhraseBrowserRowTexts, ANameOfSeveralLinesHasItsHeightBeforeItsRowIsDrawn)
{
    auto range = [&] { return model->List()->DataPosition()->dataRect.Height(); };
    DatabaseRecord* renamed = phrases.FindRecord("Many 1100");
    ASSERT_NE(renamed, nullptr);
    const float oneLine = RowOf(renamed)->GetFrame().Height();
    // The row shows the phrase's own name.
    renamed->name = "Many 1100\nsecond\nthird\nfourth\nfifth";
    static_cast<PhraseDef*>(renamed->payload)->name = renamed->name;
    phrases.MarkRecordChanged(renamed);
    phrases.SetNotifications(false);
    auto def = std::make_unique<PhraseDef>();
    def->name = "Many 1200\nloaded\nthird\nfourth\nfifth";
    def->length = 384;
    def->notes.Clear(def->length);
    DatabaseRecord* loaded = phrases.AddPhraseDef(false, std::move(def), "Many", false);
    model->RefreshFromLoader();

    for (DatabaseRecord* record : {renamed, loaded})
    {
        UIStringItem* row = RowOf(record);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->TextsWaiting());
        EXPECT_GT(row->GetFrame().Height(), oneLine) << record->name.View();
    }
    EXPECT_EQ(RowsWithTextsMade(), 2);
    const float measured = range();
    for (UIStringItem* row : RecordRows())
        row->MakeTexts();
    model->List()->LayoutItems(true);
    EXPECT_EQ(range(), measured);
}

// A row whose phrase was deleted before the rebuild that drops it draws without reading the phrase.
TEST_F(PhraseBrowserRowTexts, ARowOfADeletedPhraseDrawsWithoutIt)
{
    Draw();
    // Rows further down have not made their texts; delete their records behind the list's back.
    std::vector<UIStringItem*> rows = RecordRows();
    UIStringItem* waiting = rows.back();
    ASSERT_TRUE(waiting->TextsWaiting());
    phrases.RemoveRecord(static_cast<DatabaseRecord*>(waiting->data));
    waiting->MakeTexts();
    EXPECT_EQ(std::string(waiting->TextBlock()->Text().String()), "");
    // The next rebuild drops the row.
    model->Refresh(nullptr, true);
    model->RegenerateList();
    EXPECT_EQ(RecordRows().size(), rows.size() - 1);
}
} // namespace
