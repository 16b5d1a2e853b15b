#include "ui/widgets/UITagList.h"

#include "library/Database2.h"
#include "library/DatabaseBrowserModel.h"
#include "library/DatabaseRecord.h"
#include "library/TagList.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIHorizontalGroupWithVerticalExpansion.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_tag_list_test
{

namespace
{

std::string Text(const PString& text)
{
    return std::string(text.View());
}

struct TagRig
{
    TagRig()
    {
        root->SetFrame(PRect(0, 0, 600, 300));
        window.Adopt(root);
    }
    ~TagRig() { delete root; }
    UITagList* Place(UITagList* list)
    {
        root->AddChild(list);
        return list;
    }
    static std::vector<std::string> Shown(UITagList* list)
    {
        std::vector<std::string> shown;
        for (int i = 0; i < list->CountTagButtons(); ++i)
            shown.push_back(Text(list->TagButtonAt(i)->Label()));
        return shown;
    }
    static void Type(UITagList* list, const char* text) { list->TextField()->SetText(text); }
    static std::string Line(const TagList& tags) { return Text(tags.ToText()); }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
};

TEST(UITagList, ShowsOnlyUserTagsOrNone)
{
    TagRig rig;
    TagList tags("name=Intro; @rock; @tempo=fast; _hidden=1; @_x=2;");
    UITagList* list = rig.Place(new UITagList(&tags, nullptr));
    EXPECT_EQ(TagRig::Shown(list), (std::vector<std::string>{"rock", "tempo=fast", "_x=2"}));
    EXPECT_TRUE(list->DeleteButton()->IsHidden());

    TagList plain("name=Verse;");
    UITagList* empty = rig.Place(new UITagList(&plain, nullptr));
    EXPECT_EQ(empty->CountTagButtons(), 0);
    ASSERT_EQ(empty->TagArea()->CountChildren(), 1);
    auto* none = dynamic_cast<UIString*>(empty->TagArea()->ChildAt(0));
    ASSERT_NE(none, nullptr);
}

TEST(UITagList, AddingSetsOrAppendsAndInvalidTextsChangeNothing)
{
    TagRig rig;
    TagList tags("name=Intro; @rock;");
    DatabaseRecord owner;
    UITagList* list = rig.Place(new UITagList(&tags, &owner));
    TagRig::Type(list, "mood=dark");
    list->AddTag();
    EXPECT_EQ(tags.Get("@mood"), "dark");
    EXPECT_EQ(TagRig::Shown(list), (std::vector<std::string>{"rock", "mood=dark"}));
    EXPECT_TRUE(owner.HasFlag(record_flag::kChanged));

    const int before = tags.CountItems();
    TagRig::Type(list, "rock");
    list->AddTag();
    EXPECT_EQ(tags.CountItems(), before);

    const std::string line = TagRig::Line(tags);
    for (const char* bad : {"my tag", "a;b", "k=\"open"})
    {
        TagRig::Type(list, bad);
        list->AddTag();
        EXPECT_FALSE(list->LastError().empty()) << bad;
        EXPECT_EQ(TagRig::Line(tags), line) << bad;
    }
    TagRig::Type(list, "");
    list->AddTag();
    EXPECT_EQ(TagRig::Line(tags), line);
}

TEST(UITagList, LongAndMultiByteTextsAreCutAtACharacterBoundary)
{
    std::string longText(300, 'a');
    EXPECT_EQ(UITagList::FitTag(longText.c_str(), UITagList::kAddRoom).size(), 254u);
    // 253 ASCII bytes and a two-byte character that would straddle the limit: the character goes whole.
    std::string straddling(253, 'b');
    straddling += "\xC3\xA9tail";
    EXPECT_EQ(UITagList::FitTag(straddling.c_str(), UITagList::kAddRoom), std::string(253, 'b'));
    EXPECT_EQ(UITagList::FitTag("short", UITagList::kAddRoom), "short");
}

TEST(UITagList, SelectingShowsDeleteAndDeletingRemovesTheFirstSelectedTag)
{
    TagRig rig;
    TagList tags("@a; @b=2; @c;");
    DatabaseRecord owner;
    UITagList* list = rig.Place(new UITagList(&tags, &owner));
    UIButton* b = list->TagButtonAt(1);
    b->MouseDown(PPoint(b->GetFrame().left + 1, b->GetFrame().top + 1), 1, 1, 0);
    EXPECT_EQ(b->GetState(), 1);
    EXPECT_FALSE(list->DeleteButton()->IsHidden());
    UIButton* c = list->TagButtonAt(2);
    c->MouseDown(PPoint(c->GetFrame().left + 1, c->GetFrame().top + 1), 1, 1, 0);
    EXPECT_EQ(list->TagButtonAt(1)->GetState(), 0); // one selection at a time
    list->DeleteSelectedTag();
    EXPECT_EQ(TagRig::Shown(list), (std::vector<std::string>{"a", "b=2"}));
    EXPECT_TRUE(list->DeleteButton()->IsHidden());
    // Nothing selected: no tag goes.
    list->DeleteSelectedTag();
    EXPECT_EQ(tags.CountItems(), 2);
}

TEST(UITagList, DoubleClickRenamesInPlaceKeepingThePosition)
{
    TagRig rig;
    TagList tags("name=Intro; @tempo=fast; @rock;");
    UITagList* list = rig.Place(new UITagList(&tags, nullptr));
    UIButton* tempo = list->TagButtonAt(0);
    tempo->MouseDown(PPoint(tempo->GetFrame().left + 1, tempo->GetFrame().top + 1), 1, 2, 0);
    ASSERT_EQ(rig.window.editState, 1);
    EXPECT_EQ(Text(rig.window.editText), "tempo=fast");
    EXPECT_EQ(rig.window.editHint, "tag or tag=value");
    EXPECT_GE(rig.window.editRect.Width(), 120);
    rig.window.EditChange("tempo=slow");
    rig.window.EndEdit(true);
    PString key, value;
    ASSERT_TRUE(tags.GetItem(1, &key, &value));
    EXPECT_EQ(Text(key), "@tempo");
    EXPECT_EQ(Text(value), "slow");

    // Renamed: still the second item.
    list->EditFinished("@tempo", PString("speed=slow"), true);
    ASSERT_TRUE(tags.GetItem(1, &key, &value));
    EXPECT_EQ(Text(key), "@speed");
    // Cancelled, empty or invalid edits change nothing.
    const std::string line = TagRig::Line(tags);
    list->EditFinished("@speed", PString("x=1"), false);
    list->EditFinished("@speed", PString(""), true);
    list->EditFinished("@speed", PString("bad key"), true);
    EXPECT_EQ(TagRig::Line(tags), line);
    EXPECT_FALSE(list->LastError().empty());
}

// The browser's side of a database: how often it was asked to show its records again.
struct CountingBrowser : DatabaseBrowserModel
{
    explicit CountingBrowser(int* count) : refreshes(count) {}
    void RefreshAfterChange() override { ++*refreshes; }
    void CollectOpenGroupPaths(TObjectList<PString*>*) override {}
    int* refreshes;
};

TEST(UITagList, CommonTagsOfSeveralRecords)
{
    TagRig rig;
    // The records' browser shows each change to their common tags; one that changes nothing leaves it be.
    Database2 database;
    int refreshes = 0;
    database.SetBrowserModel(std::make_unique<CountingBrowser>(&refreshes));
    DatabaseRecord first, second;
    first.owner = &database;
    second.owner = &database;
    first.tags = std::make_unique<TagList>("name=One; @genre=rock; @live;");
    second.tags = std::make_unique<TagList>("name=Two; @genre=pop;");
    TList<DatabaseRecord*> records;
    records.AddItem(&first);
    records.AddItem(&second);
    UITagList* list = rig.Place(new UITagList(&records));
    EXPECT_EQ(TagRig::Shown(list), (std::vector<std::string>{"genre=<multiple values>"}));

    TagRig::Type(list, "mood=dark");
    list->AddTag();
    EXPECT_EQ(first.tags->Get("@mood"), "dark");
    EXPECT_EQ(second.tags->Get("@mood"), "dark");
    // Added tags are saved with their records.
    EXPECT_TRUE(first.HasFlag(record_flag::kChanged));
    EXPECT_TRUE(second.HasFlag(record_flag::kChanged));
    EXPECT_EQ(refreshes, 1);

    list->EditFinished("@nothing", PString("bare"), true);
    EXPECT_EQ(refreshes, 1);
    list->EditFinished("@genre", PString("style=jazz"), true);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(first.tags->Get("@style"), "jazz");
    EXPECT_EQ(second.tags->Get("@style"), "jazz");
    EXPECT_LT(first.tags->Find("@genre"), 0);
    PString key, value;
    first.tags->GetItem(1, &key, &value);
    EXPECT_EQ(Text(key), "@style");          // in place
    EXPECT_GE(first.tags->Find("@live"), 0); // not common: untouched

    // Deleting a common tag takes it from every record.
    UIButton* style = list->TagButtonAt(0);
    style->MouseDown(PPoint(style->GetFrame().left + 1, style->GetFrame().top + 1), 1, 1, 0);
    list->DeleteSelectedTag();
    EXPECT_LT(first.tags->Find("@style"), 0);
    EXPECT_LT(second.tags->Find("@style"), 0);
    EXPECT_EQ(refreshes, 3);

    // No records: an empty editor.
    UITagList* none = rig.Place(new UITagList(nullptr));
    EXPECT_EQ(none->CountTagButtons(), 0);
}

} // namespace
} // namespace ui_tag_list_test
