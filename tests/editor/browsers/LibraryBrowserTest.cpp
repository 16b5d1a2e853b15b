#include "editor/browsers/LibraryBrowser.h"

#include "editor/browsers/BrowserRecordPicture.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/PhraseBrowserChoice.h"
#include "editor/browsers/UIChordDB.h"
#include "editor/browsers/UIInstrumentDB.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/browsers/UIProgressionDB.h"
#include "editor/browsers/UIScaleDB.h"
#include "editor/chords/ChordDragImages.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "framework/TList.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "library/InstrumentDB.h"
#include "library/TagList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/browsers/KeyedFields.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowLockHolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::filesystem::path BrowserTestSourceTree()
{
    const char* source = std::getenv("VQ_SOURCE_DIR");
    return source != nullptr && *source != 0
               ? std::filesystem::path(source)
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

// The skeleton alone over any database, as each browser builds it before adding its own parts.
class SkeletonBrowser : public LibraryBrowser
{
public:
    SkeletonBrowser(Context* parent, const browser_profile& profile, Database2* database)
        : LibraryBrowser(parent, profile, database, nullptr)
    {
        Build();
    }
};

std::unique_ptr<PhraseDef> BrowserTestPhrase(const char* name, int32_t length,
                                             std::initializer_list<int> pitches)
{
    auto def = std::make_unique<PhraseDef>();
    def->name = name;
    def->length = length;
    def->notes.Clear(length);
    int32_t start = 0;
    for (int pitch : pitches)
    {
        def->notes.AddEvent(PhraseNoteEvent(start, 256, pitch, 100));
        start += 256;
    }
    return def;
}

bool HasOpaquePixels(const PDrawSurface& picture)
{
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x)
            if ((picture.PixelAt(x, y) >> 24) != 0) return true;
    return false;
}

// The state a browser of that name starts from, nested under it in the parent's state.
void SeedBrowserState(Context& parent, const char* name, const PMessage& state)
{
    parent.EffectiveState()->RemoveName(name);
    parent.EffectiveState()->AddMessage(name, state);
}
} // namespace

class LibraryBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path source =
            BrowserTestSourceTree() / "tests" / "data" / "ui" / "widgets" / "BrowserChords.vqCHRD";
        chordFile = (std::filesystem::path(scratch.Path()) / "BrowserChords.vqCHRD").string();
        std::filesystem::copy_file(source, chordFile);
        ASSERT_EQ(chords.LoadListFile(nullptr, chordFile.c_str(), 0), 0);
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "browsertest", "Browser");
    }
    void TearDown() override
    {
        if (browser != nullptr) browser->Release();
        browser = nullptr;
        chords.SetBrowserModel(nullptr);
        window->Quit();
    }

    // A chord-library browser with the profile, placed in the window as the song editor docks it.
    // The browser goes as at the editor's end: its state into the parent's.
    void Drop()
    {
        if (browser != nullptr) browser->Release();
        browser = nullptr;
        chords.SetBrowserModel(nullptr);
    }
    LibraryBrowser* Make(const browser_profile& profile)
    {
        Drop();
        browser = new SkeletonBrowser(&parent, profile, &chords);
        browser->askOKCancel = [this](const char*, const char* text)
        {
            questions.emplace_back(text);
            return answer;
        };
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
        return browser;
    }
    const DatabaseBrowserRecords& Records() const { return browser->ListModel()->Records(); }
    std::string Filter() const { return Records().FilterExpressionText().String(); }
    std::string Search() const { return Records().SearchText().String(); }
    std::vector<std::string> Visible() const
    {
        std::vector<std::string> names;
        for (const DatabaseRecord* record : Records().VisibleRecords())
            names.emplace_back(record->name.View());
        return names;
    }
    void SelectNames(std::initializer_list<const char*> names)
    {
        for (DatabaseRecord* record : chords.Records())
            record->SetFlag(record_flag::kSelected, false);
        for (const char* name : names)
            if (DatabaseRecord* record = chords.FindRecord(name)) record->SetFlag(record_flag::kSelected);
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    std::string chordFile;
    ChordDB chords;
    Context parent{nullptr, "browsers parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    LibraryBrowser* browser = nullptr;
    std::vector<std::string> questions;
    bool answer = true;
};

// A fresh browser takes its profile's defaults; a persisted kind filter gives back its mask, any other leaves
// the initial one.
TEST_F(LibraryBrowserTest, StateRestoresExpressionsAndKindMask)
{
    Make(browser_profiles::kChords);
    EXPECT_FALSE(browser->SearchShown());
    EXPECT_TRUE(browser->SearchRow()->IsHidden());
    EXPECT_EQ(Records().DisplayTemplate(), "{name}");
    EXPECT_EQ(Records().GroupTemplate(), "{group}");
    EXPECT_EQ(Records().SortTemplate(), "{filename}/{group}/{position}");
    EXPECT_EQ(Filter(), "{chordkind}&63");
    EXPECT_EQ(browser->KindMask(), 63) << "the number after the kind token of the default filter";

    struct Case
    {
        const browser_profile* profile;
        const char* filter;
        int32_t mask;
    };
    const Case cases[] = {
        {&browser_profiles::kChords, "{chordkind}&5", 5},
        {&browser_profiles::kChords, "1", 127},
        {&browser_profiles::kChords, "({chordkind}&3)", 127},
        {&browser_profiles::kChords, "{chordkind}&  12xyz", 12},
        {&browser_profiles::kChords, "{chordkind}&", 0},
        {&browser_profiles::kPhrases, "{phrasekind}&5", 5},
        {&browser_profiles::kPhrases, "({phrasekind}&3)", 7},
        {&browser_profiles::kProgressions, "{progkind}&3", 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.profile->contextName) + " " + c.filter);
        Drop();
        PMessage state;
        state.AddString("phr_filter", c.filter);
        SeedBrowserState(parent, c.profile->contextName, state);
        Make(*c.profile);
        EXPECT_EQ(Filter(), c.filter);
        EXPECT_EQ(browser->KindMask(), c.mask);
    }
}

// Destroying a browser and building it again gives back every expression, the flags and the open groups.
TEST_F(LibraryBrowserTest, RebuiltBrowserRestoresWhatItPersisted)
{
    Make(browser_profiles::kChords);
    browser->SetShowSearch(true);
    browser->ListModel()->SetDisplayTemplate("{name}|{tags}");
    browser->ListModel()->Refresh("{group}\\{name}", true);
    browser->ListModel()->SetSortTemplate("{name}", false);
    browser->ChooseKind(2);
    browser->ListModel()->ExpandGroup("Jazz\\Sevenths");
    browser->ListModel()->ExpandGroup("Triads");
    std::vector<std::string> open;
    for (const DatabaseGroupNode* node : chords.GroupNodes())
        if (node->expanded) open.emplace_back(node->path.View());
    std::sort(open.begin(), open.end());
    ASSERT_EQ(open, (std::vector<std::string>{"Jazz\\Sevenths", "Triads"}));
    Drop();
    // As in a new process: the groups are made afresh from the persisted state.
    chords.FreeGroupNodes();

    Make(browser_profiles::kChords);
    EXPECT_TRUE(browser->SearchShown());
    EXPECT_FALSE(browser->SearchRow()->IsHidden());
    EXPECT_EQ(Records().DisplayTemplate(), "{name}|{tags}");
    EXPECT_EQ(Records().GroupTemplate(), "{group}\\{name}");
    EXPECT_EQ(Records().SortTemplate(), "{name}");
    EXPECT_EQ(Filter(), "{chordkind}&61");
    EXPECT_EQ(browser->KindMask(), 61);
    std::vector<std::string> reopened;
    for (const DatabaseGroupNode* node : chords.GroupNodes())
        if (node->expanded) reopened.emplace_back(node->path.View());
    std::sort(reopened.begin(), reopened.end());
    EXPECT_EQ(reopened, open);
}

// A word searches names under the kind filter; one of {=$<>&| makes the text an expression joined to it.
// "Clear" lets everything through and puts the mask back, so the next plain search uses that mask.
TEST_F(LibraryBrowserTest, SearchTextBecomesNameSearchOrExpression)
{
    Make(browser_profiles::kChords);
    browser->ApplySearchText("major");
    EXPECT_EQ(Search(), "major");
    EXPECT_EQ(Filter(), "({chordkind}&63)");
    browser->ApplySearchText("{length}==8");
    EXPECT_EQ(Search(), "");
    EXPECT_EQ(Filter(), "({chordkind}&63)&&({length}==8)");
    const std::string longText = "{name}$\"" + std::string(400, 'x') + "\"";
    browser->ApplySearchText(longText.c_str());
    EXPECT_EQ(Filter(), "({chordkind}&63)&&(" + longText + ")") << "a long expression is kept whole";
    EXPECT_TRUE(Visible().empty());

    browser->SearchField()->SetText("maj");
    browser->ClearSearch();
    EXPECT_EQ(Filter(), "1");
    EXPECT_EQ(Search(), "");
    EXPECT_STREQ(browser->SearchField()->GetText(), "");
    EXPECT_EQ(browser->KindMask(), 127);
    browser->ApplySearchText("m");
    EXPECT_EQ(Filter(), "({chordkind}&127)");

    // A kind menu entry drops an expression search: the kind filter alone, the search text as it was.
    browser->ApplySearchText("maj");
    browser->ApplySearchText("{notecount}==3");
    browser->ChooseKind(1);
    EXPECT_EQ(Filter(), "{chordkind}&126");
    EXPECT_EQ(Search(), "");
    browser->ApplySearchText("maj");
    browser->ChooseKind(1);
    EXPECT_EQ(Filter(), "{chordkind}&127");
    EXPECT_EQ(Search(), "maj");

    // Turning the search bar off clears the search.
    browser->SetShowSearch(true);
    browser->SetShowSearch(false);
    EXPECT_EQ(Search(), "");
    EXPECT_EQ(Filter(), "1");

    // The other two search forms.
    Make(browser_profiles::kCurves);
    browser->ApplySearchText("swell");
    EXPECT_EQ(Search(), "swell");
    EXPECT_EQ(Filter(), "");
    browser->ApplySearchText("{name}$\"a\"");
    EXPECT_EQ(Filter(), "({name}$\"a\")");
    browser->ClearSearch();
    EXPECT_STREQ(browser->SearchField()->placeholder.String(), "Filter by");
    Make(browser_profiles::kTrackTemplates);
    browser->ApplySearchText("{name}==x");
    EXPECT_EQ(Search(), "{name}==x");
    EXPECT_EQ(Filter(), "1");
}

// A search and its Clear made while another of the window's threads holds the window's lock for a moment wait
// for it and are made, instead of being dropped without a word.
TEST_F(LibraryBrowserTest, ASearchWaitsForAnotherThreadHoldingTheWindowsLock)
{
    Make(browser_profiles::kChords);
    const struct
    {
        const char* what;
        std::function<void()> gesture;
        const char* search;
        const char* filter;
    } gestures[] = {
        {"search", [&] { browser->ApplySearchText("major"); }, "major", "({chordkind}&63)"},
        {"clear", [&] { browser->ClearSearch(); }, "", "1"},
    };
    for (const auto& g : gestures)
    {
        SCOPED_TRACE(g.what);
        const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(*window, g.gesture);
        ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
        EXPECT_TRUE(hold.waited) << "the gesture did not wait for the window's lock";
        EXPECT_EQ(Search(), g.search);
        EXPECT_EQ(Filter(), g.filter);
    }
}

// Search and Clear need the list's window: without one they change nothing.
TEST_F(LibraryBrowserTest, SearchWithoutWindowDoesNothing)
{
    browser = new SkeletonBrowser(&parent, browser_profiles::kChords, &chords);
    browser->ApplySearchText("major");
    EXPECT_EQ(Search(), "");
    EXPECT_EQ(Filter(), "{chordkind}&63");
    browser->ClearSearch();
    EXPECT_EQ(Filter(), "{chordkind}&63");
    // The panel was never placed: the browser deletes it, the database the list.
    Drop();
}

TEST_F(LibraryBrowserTest, DisplayExpressionSplitsAtFirstBar)
{
    struct Case
    {
        const char* display;
        const char* main;
        const char* second;
    };
    const Case cases[] = {
        {"{name}|{tags}", "{name}", "{tags}"},
        {"{name}", "{name}", ""},
        {"a|b|c", "a", "b|c"},
        {"|x", "", "x"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        const auto [main, second] = LibraryBrowser::SplitDisplay(c.display);
        EXPECT_EQ(main, c.main) << c.display;
        EXPECT_EQ(second, c.second) << c.display;
    }
    const std::string huge = std::string(600, 'n') + "|" + std::string(700, 't');
    const auto [main, second] = LibraryBrowser::SplitDisplay(huge);
    EXPECT_EQ(main.size(), 600u);
    EXPECT_EQ(second.size(), 700u);
}

// The options popup shows the expressions, commits each field, and resets to the browser's own values.
TEST_F(LibraryBrowserTest, OptionsPopupEditsAndResetsExpressions)
{
    Make(browser_profiles::kChords);
    browser->ListModel()->SetDisplayTemplate("{name}|{tags}|x");
    KeyedFields keyed(platform, browser->PrepareBrowserOptions());
    UIElement* options = keyed.Content();
    auto field = [&](const char* name) { return dynamic_cast<UITextControl*>(options->FindChild(name)); };
    ASSERT_NE(field("Group By:"), nullptr);
    EXPECT_STREQ(field("Group By:")->GetText(), "{group}");
    EXPECT_STREQ(field("Sort By:")->GetText(), "{filename}/{group}/{position}");
    EXPECT_STREQ(field("Display As:")->GetText(), "{name}");
    EXPECT_STREQ(field("  (2nd line):")->GetText(), "{tags}|x");
    // Typed on the keyboard: Return ends each field's edit.
    EXPECT_EQ(keyed.TypeAndReturn("Display As:", "{name}"), "");
    EXPECT_EQ(Records().DisplayTemplate(), "{name}|{tags}|x") << "committing stores the same expression";
    EXPECT_EQ(keyed.TypeAndReturn("  (2nd line):", ""), "");
    EXPECT_EQ(Records().DisplayTemplate(), "{name}");
    EXPECT_EQ(keyed.TypeAndReturn("Sort By:", "{name}"), "");
    EXPECT_EQ(Records().SortTemplate(), "{name}");
    EXPECT_EQ(keyed.TypeAndReturn("Group By:", ""), "");
    EXPECT_EQ(Records().GroupTemplate(), "") << "an empty expression is taken as typed";

    browser->ChooseKind(4);
    auto* reset = dynamic_cast<UIButton*>(options->FindChild("Reset All Browser Options"));
    ASSERT_NE(reset, nullptr);
    reset->Invoke(1);
    EXPECT_STREQ(field("Sort By:")->GetText(), "{group}/{name}");
    EXPECT_STREQ(field("Group By:")->GetText(), "{group}");
    EXPECT_STREQ(field("Display As:")->GetText(), "{name}");
    EXPECT_STREQ(field("  (2nd line):")->GetText(), "");
    EXPECT_EQ(Records().SortTemplate(), "{group}/{name}");
    EXPECT_EQ(Filter(), "{chordkind}&63");
    EXPECT_EQ(browser->KindMask(), 63);
}

// Each browser resets to its own values (some differ from its defaults).
TEST_F(LibraryBrowserTest, ResetUsesEachBrowsersValues)
{
    struct Case
    {
        const browser_profile* profile;
        const char* display;
        const char* group;
        const char* sort;
        const char* filter;
        int32_t mask;
    };
    const Case cases[] = {
        {&browser_profiles::kPhrases, "{namewithlength}", "{group}", "{group}/{name}", "{phrasekind}&7", 7},
        {&browser_profiles::kRhythms, "{namewithlength}", "{group}", "{group}/{name}", "{rhythmkind}&3", 3},
        {&browser_profiles::kScales, "{name}", "{group}", "{filename}/{group}/{position}", "{scalekind}&127",
         127},
        {&browser_profiles::kChords, "{name}", "{group}", "{group}/{name}", "{chordkind}&63", 63},
        {&browser_profiles::kInstruments, "{name}", "{filenamenoext}\\{group}", "{filenamenoext}/{position}",
         "{instkind}&7", 7},
        {&browser_profiles::kProgressions, "{name}", "{group}", "{group}/{position}", "{progkind}&7", 7},
        {&browser_profiles::kCurves, "{name}", "{group}", "{group}/{position}", "", -1},
        {&browser_profiles::kTrackTemplates, "{name}", "{group}", "{group}/{name}", "1", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.profile->contextName);
        parent.EffectiveState()->RemoveName(c.profile->contextName);
        Make(*c.profile);
        browser->ChooseKind(1);
        browser->ListModel()->SetDisplayTemplate("{tags}");
        browser->ResetBrowserOptions();
        EXPECT_EQ(Records().DisplayTemplate(), c.display);
        EXPECT_EQ(Records().GroupTemplate(), c.group);
        EXPECT_EQ(Records().SortTemplate(), c.sort);
        EXPECT_EQ(Filter(), c.filter);
        if (c.mask >= 0)
        {
            EXPECT_EQ(browser->KindMask(), c.mask);
        }
    }
    // The track-template reset ("1") and the envelope browser's empty reset filter list every record.
    int listed = 0;
    for (const DatabaseRecord* record : chords.Records())
        if (!record->HasFlag(record_flag::kHidden)) ++listed;
    EXPECT_EQ(static_cast<int>(Visible().size()), listed);
    Make(browser_profiles::kCurves);
    browser->ResetBrowserOptions();
    EXPECT_EQ(static_cast<int>(Visible().size()), listed);
}

TEST_F(LibraryBrowserTest, PropertiesTitleCountsSelection)
{
    Make(browser_profiles::kTrackTemplates);
    SelectNames({});
    EXPECT_EQ(browser->PropertiesTitle(), "No track_templates selected");
    const DatabaseRecord* first = chords.GetRecord(0);
    SelectNames({first->name.String()});
    EXPECT_EQ(browser->PropertiesTitle(), first->name);
    SelectNames({chords.GetRecord(0)->name.String(), chords.GetRecord(1)->name.String(),
                 chords.GetRecord(2)->name.String()});
    EXPECT_EQ(browser->PropertiesTitle(), "3 track_templates selected");
    Make(browser_profiles::kPhrases);
    SelectNames({chords.GetRecord(0)->name.String(), chords.GetRecord(1)->name.String()});
    EXPECT_EQ(browser->PropertiesTitle(), "2 phrases selected");
}

// A dragged row carries the browser's code, the row's record and (where the browser names one) its payload;
// nothing else.
TEST_F(LibraryBrowserTest, DragMessageCarriesExactlyTheRowsRecord)
{
    struct Case
    {
        const browser_profile* profile;
        uint32_t code;
        const char* payload;
    };
    const Case cases[] = {
        // (The fixture is a chord library: the other payload lookups are the drag sources' own.)
        {&browser_profiles::kChords, drag_code::kChord, "chord"},
        {&browser_profiles::kCurves, drag_code::kCurve, nullptr},
        {&browser_profiles::kTrackTemplates, FourCC("DRtt"), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.profile->contextName);
        Make(*c.profile);
        DatabaseRecord* record = chords.GetRecord(2);
        PMessage message(FourCC("junk"));
        message.AddString("stale", "x");
        browser->FillDragMessage(record, &message, false);
        EXPECT_EQ(message.what, c.code);
        EXPECT_EQ(message.GetPointer("record"), static_cast<void*>(record));
        EXPECT_EQ(message.CountEntries(), c.payload != nullptr ? 2 : 1);
        if (c.payload != nullptr)
        {
            EXPECT_EQ(message.GetPointer(c.payload), static_cast<void*>(GetChordOfRecord(record)));
        }
    }

    // Through the list's own drag: the pressed row's record.
    Make(browser_profiles::kChords);
    browser->ListModel()->ExpandAll();
    UIList* list = browser->ListModel()->List();
    UIListItem* row = nullptr;
    for (UIListItem* item : list->items)
        if (item->data != nullptr) row = item;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(list->dragImageBuilder);
    TList<UIListItem*> rows;
    rows.AddItem(row);
    PMessage dragged;
    PDrawSurface image;
    bool owns = false;
    PPoint hot(0, 0);
    list->dragImageBuilder(list, &rows, &dragged, &image, &owns, &hot, PPoint(0, 0));
    EXPECT_EQ(dragged.what, drag_code::kChord);
    EXPECT_EQ(dragged.GetPointer("record"), row->data);
}

// The confirmations name up to three records and count the rest with the plural of the record word.
TEST_F(LibraryBrowserTest, SelectionQuestionNamesRecordsInListOrder)
{
    Make(browser_profiles::kChords);
    browser->ListModel()->Filter("", "1");
    const auto& visible = Records().VisibleRecords();
    ASSERT_GE(visible.CountItems(), 5);
    auto name = [&](int i) { return std::string(visible.ItemAt(i)->name.View()); };
    auto select = [&](int count)
    {
        for (DatabaseRecord* record : chords.Records())
            record->SetFlag(record_flag::kSelected, false);
        // Chosen backwards: the question still follows the list.
        for (int i = count - 1; i >= 0; --i)
            visible.ItemAt(i)->SetFlag(record_flag::kSelected);
    };
    const char* ask = "Do you really want to delete";
    select(0);
    EXPECT_FALSE(browser->FormatSelectionQuestion(ask).has_value());
    select(1);
    EXPECT_EQ(*browser->FormatSelectionQuestion(ask), std::string(ask) + " '" + name(0) + "'?");
    select(2);
    EXPECT_EQ(*browser->FormatSelectionQuestion(ask),
              std::string(ask) + " '" + name(0) + "' and '" + name(1) + "'?");
    select(3);
    EXPECT_EQ(*browser->FormatSelectionQuestion(ask),
              std::string(ask) + " '" + name(0) + "', '" + name(1) + "' and '" + name(2) + "'?");
    select(5);
    EXPECT_EQ(*browser->FormatSelectionQuestion(ask),
              std::string(ask) + " '" + name(0) + "', '" + name(1) + "' and 3 other chords?");
}

// Removing asks first; after OK the records leave the library file, which is rewritten without them and
// reads back with the others; Cancel removes nothing.
TEST_F(LibraryBrowserTest, RemoveRewritesLibraryFileWithoutTheRecords)
{
    Make(browser_profiles::kChords);
    browser->ListModel()->Filter("", "1");
    const int before = chords.CountRecords();
    const std::string first(Records().VisibleRecords().ItemAt(0)->name.View());
    const std::string second(Records().VisibleRecords().ItemAt(1)->name.View());
    SelectNames({first.c_str(), second.c_str()});
    answer = false;
    browser->RemoveSelected();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Do you really want to delete '" + first + "' and '" + second + "'?");
    EXPECT_EQ(chords.CountRecords(), before);

    answer = true;
    browser->RemoveSelected();
    EXPECT_EQ(chords.CountRecords(), before - 2);
    EXPECT_EQ(chords.FindRecord(first.c_str()), nullptr);
    EXPECT_TRUE(std::filesystem::exists(chordFile)) << "a file holding other records is never deleted";
    ChordDB reread;
    ASSERT_EQ(reread.LoadListFile(nullptr, chordFile.c_str(), 0), 0);
    EXPECT_EQ(reread.CountRecords(), before - 2);
    EXPECT_EQ(reread.FindRecord(first.c_str()), nullptr);
    EXPECT_EQ(reread.FindRecord(second.c_str()), nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "no temporary file left: " << entry.path();

    SelectNames({});
    questions.clear();
    browser->RemoveSelected();
    EXPECT_TRUE(questions.empty()) << "nothing selected asks nothing";
}

// The properties popup: empty for no selection; for several, a tag editor, the tag removal and the counted
// remove button.
TEST_F(LibraryBrowserTest, PropertiesEditorFollowsSelectionCount)
{
    Make(browser_profiles::kChords);
    SelectNames({});
    std::unique_ptr<UIElement> none(browser->PreparePhraseProperties());
    EXPECT_EQ(none->CountChildren(), 0);
    SelectNames({chords.GetRecord(0)->name.String(), chords.GetRecord(1)->name.String()});
    std::unique_ptr<UIElement> several(browser->PreparePhraseProperties());
    EXPECT_NE(several->FindChild("Remove"), nullptr);
    auto* remove = dynamic_cast<UIButton*>(several->FindChild("Remove"));
    EXPECT_EQ(remove->Label(), "Remove 2 records");

    // Removing the tags of the selection asks with its own question and keeps other record items.
    DatabaseRecord* tagged = chords.GetRecord(0);
    tagged->tags = std::make_unique<TagList>();
    tagged->tags->Add("@mood", "dark");
    tagged->tags->Add("aliases", "x");
    browser->ListModel()->Filter("", "1");
    answer = true;
    browser->RemoveAllTagsFromSelection();
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back().rfind("Do you really want to remove all tags from '", 0), 0u);
    EXPECT_LT(tagged->tags->Find("@mood"), 0);
    EXPECT_GE(tagged->tags->Find("aliases"), 0);
}

// ---- the phrase browser

class PhraseBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hook = phrases.AddPhraseDef(false, BrowserTestPhrase("Hook", 1024, {60, 64, 67}), "Mine", false);
        answer = phrases.AddPhraseDef(false, BrowserTestPhrase("Answer", 512, {67, 65}), "Mine", false);
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "phrasebrowser", "Phrases");
        browser = new UIPhraseDB(&parent, &phrases, &editor);
        browser->sendToInspector = [this](PMessage* message) { sent.push_back(*message); };
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        browser->Release();
        phrases.SetBrowserModel(nullptr);
        window->Quit();
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    PhraseDB phrases{""};
    Context parent{nullptr, "phrase browser parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIPhraseDB* browser = nullptr;
    DatabaseRecord* hook = nullptr;
    DatabaseRecord* answer = nullptr;
    std::vector<PMessage> sent;
};

// The header row holds the phrase browser's buttons in their order; the "Chord Generator" starts selected.
TEST_F(PhraseBrowserTest, HeaderRowAndStartingSelection)
{
    std::vector<std::string> names;
    for (int i = 0; i < browser->HeaderRow()->CountChildren(); ++i)
    {
        const char* name = browser->HeaderRow()->ChildAt(i)->GetName();
        names.emplace_back(name != nullptr ? name : "");
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"collapse_all_button_", "expand_all_button_", "link_phrase_button",
                                        "one_click_preview_button", "reload_phrases", "", "enable_preview",
                                        "enable_search", "filter_phrases", "view_options"}));
    ASSERT_NE(browser->CurrentPhrase(), nullptr);
    EXPECT_EQ(browser->CurrentPhrase()->name, "Chord Generator");
    EXPECT_EQ(browser->KindMask(), 7);
    int declared = 0;
    for (int i = 0; i < browser->CountNotifications(); ++i)
        if (std::string(browser->NotificationAt(i)) == "PhraseSelected") ++declared;
    EXPECT_EQ(declared, 1);
}

// What the fills take from the browser: a copy of the selected row's phrase, none without a selected row.
TEST_F(PhraseBrowserTest, TheChoiceOfTheFillsIsACopyOfTheSelectedPhrase)
{
    const auto select = [this](DatabaseRecord* record, bool on)
    {
        PMessage selection(LibraryBrowser::kListCode);
        selection.AddPointer("record", record);
        selection.AddBool("selected", on);
        selection.AddBool("invoked", false);
        browser->MessageReceived(&selection);
    };
    select(hook, true);
    ASSERT_NE(browser->ListModel()->GetSelectedRecord(0), nullptr);
    std::unique_ptr<PhraseDef> chosen = PhraseBrowserChoice(&parent);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->name, "Hook");
    EXPECT_NE(chosen.get(), phrases.GetPhraseDef(hook));
    // A search that leaves every row out leaves none selected.
    browser->ListModel()->Records().Filter("no phrase is called this", nullptr);
    ASSERT_EQ(browser->ListModel()->GetSelectedRecord(0), nullptr);
    EXPECT_EQ(PhraseBrowserChoice(&parent), nullptr);
    EXPECT_EQ(PhraseBrowserChoice(nullptr), nullptr);
}

// Choosing "Samples" in the kind menu hides the factory phrases; choosing it again shows them.
TEST_F(PhraseBrowserTest, KindMenuTogglesSamples)
{
    browser->ChooseKind(2);
    EXPECT_EQ(browser->KindMask(), 5);
    EXPECT_EQ(browser->ListModel()->Records().FilterExpressionText(), "{phrasekind}&5");
    browser->ChooseKind(2);
    EXPECT_EQ(browser->KindMask(), 7);
    browser->ApplySearchText("{length}==8");
    EXPECT_EQ(browser->ListModel()->Records().FilterExpressionText(), "({phrasekind}&7)&&({length}==8)");
}

// The phrase library's texts read the phrases alone: a setting change keeps them, and the list is the one a
// browser that works every text out again shows (rows, texts, order and groups). A phrase changed and marked
// so shows its new length all the same.
TEST_F(PhraseBrowserTest, ASettingChangeShowsWhatEveryTextMadeAgainShows)
{
    // Names the template walks further: parentheses with and without a comparison, a lone one, a brace, an
    // operator outside parentheses; and a generated phrase without length, which shows its bare name.
    for (const char* name : {"Ask (1=1)", "Open (", "Close )", "Brace {length}", "Rock & Roll", "Plain"})
        phrases.AddPhraseDef(false, BrowserTestPhrase(name, 384, {60}), "Mine\\Odd", false);
    std::unique_ptr<PhraseDef> made = BrowserTestPhrase("Made Up", 0, {});
    made->flags |= PhraseDef::kGenerated;
    phrases.AddPhraseDef(false, std::move(made), "Mine", false);
    DatabaseUI* model = browser->ListModel();
    model->ExpandAll();
    const auto rows = [model]
    {
        std::vector<std::string> lines;
        for (const UIListItem* row : model->List()->items)
        {
            const auto* item = static_cast<const UIStringItem*>(row);
            std::string line(size_t(row->level) * 2, ' ');
            line += item->TextBlock()->Text().String();
            if (item->rightTextBlock != nullptr)
                line += std::string(" | ") + item->rightTextBlock->Text().String();
            if (row->data == nullptr)
                line += " [group]";
            else
                line += " @" + std::string(static_cast<const DatabaseRecord*>(row->data)->name.View());
            lines.push_back(line);
        }
        return lines;
    };
    model->RefreshAfterChange();
    const std::vector<std::string> shown = rows();
    ASSERT_GT(shown.size(), 10u);
    const auto has = [&shown](const std::string& line)
    { return std::find(shown.begin(), shown.end(), line) != shown.end(); };
    EXPECT_TRUE(has("    Ask 1  [c:00340000](3/8) @Ask (1=1)"));
    EXPECT_TRUE(has("    Open (  [c:00340000](3/8) @Open ("));
    EXPECT_TRUE(has("    Close )  [c:00340000](3/8) @Close )"));
    EXPECT_TRUE(has("    Brace 1  [c:00340000](3/8) @Brace {length}"));
    EXPECT_TRUE(has("  Made Up @Made Up"));

    model->RefreshAfterChange();
    EXPECT_EQ(rows(), shown);
    // As after a reload: every text made again.
    model->Records().ForgetTexts();
    model->Refresh(nullptr, true);
    model->RegenerateList();
    EXPECT_EQ(rows(), shown);
    for (DatabaseRecord* record : model->Records().VisibleRecords())
    {
        PString expected;
        phrases.FormatRecordText(record, "{namewithlength}", &expected, false);
        EXPECT_EQ(model->Records().DisplayText(record), expected.View()) << record->name.String();
    }

    // Changed in place and marked, without a word to the browsers: the next setting change shows it.
    DatabaseRecord* plain = phrases.FindRecord("Plain");
    ASSERT_NE(plain, nullptr);
    phrases.GetPhraseDef(plain)->length = 1024;
    plain->SetFlag(record_flag::kChanged);
    model->RefreshAfterChange();
    std::vector<std::string> expected = shown;
    std::replace(expected.begin(), expected.end(), std::string("    Plain  [c:00340000](3/8) @Plain"),
                 std::string("    Plain  [c:00340000](4/4) @Plain"));
    EXPECT_NE(expected, shown);
    EXPECT_EQ(rows(), expected);
}

// A selection in the list is published with the phrase and the one-click replace state.
TEST_F(PhraseBrowserTest, SelectionBroadcastsPhrase)
{
    RecordingContext listener(nullptr, "listener");
    listener.Subscribe("UIPhraseDB:PhraseSelected");
    PMessage selection(LibraryBrowser::kListCode);
    selection.AddPointer("record", hook);
    selection.AddBool("selected", true);
    selection.AddBool("invoked", false);
    browser->MessageReceived(&selection);
    EXPECT_EQ(browser->CurrentPhrase(), phrases.GetPhraseDef(hook));
    ASSERT_EQ(listener.Received().size(), 1u);
    EXPECT_EQ(listener.Received()[0].message.GetPointer("object"),
              static_cast<void*>(phrases.GetPhraseDef(hook)));
    EXPECT_EQ(browser->PreviewPhrase().definition.name, "Hook");

    PMessage cleared(LibraryBrowser::kListCode);
    browser->MessageReceived(&cleared);
    EXPECT_EQ(browser->CurrentPhrase(), nullptr);
    ASSERT_EQ(listener.Received().size(), 2u);
    EXPECT_EQ(listener.Received()[1].message.GetPointer("object"), nullptr);
}

// Drops on the list: a phrase asks the inspector to save it under the row's group, files to import them;
// anything else, or a drop without its fields, does nothing.
TEST_F(PhraseBrowserTest, DropsBecomeSaveAndImportRequests)
{
    browser->ListModel()->ExpandAll();
    UIListItem* hookRow = browser->ListModel()->RowOfRecord(hook);
    ASSERT_NE(hookRow, nullptr);
    UIList* list = browser->ListModel()->List();
    ASSERT_TRUE(list->onDrop);
    const std::unique_ptr<PhraseDef> dropped = BrowserTestPhrase("Dropped", 256, {50});
    PMessage phrase(drag_code::kPhrase);
    phrase.AddPointer("phrasedef", dropped.get());
    list->onDrop(list, &phrase, hookRow);
    PMessage files(drag_code::kFiles);
    files.AddString("file", "/tmp/a.mid");
    files.AddString("file", "/tmp/b.mid");
    list->onDrop(list, &files, nullptr);
    PMessage noPhrase(drag_code::kPhrase);
    list->onDrop(list, &noPhrase, hookRow);
    PMessage noFiles(drag_code::kFiles);
    list->onDrop(list, &noFiles, hookRow);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].what, FourCC("SavP"));
    EXPECT_STREQ(sent[0].GetString("group"), "Mine");
    EXPECT_EQ(sent[0].GetPointer("phrasedef"), static_cast<void*>(dropped.get()));
    EXPECT_STREQ(sent[0].GetString("name"), "Dropped");
    EXPECT_EQ(sent[1].what, FourCC("MFCo"));
    EXPECT_EQ(sent[1].GetString("group"), nullptr) << "no row under the drop";
    EXPECT_STREQ(sent[1].GetString("file", 1), "/tmp/b.mid");
}

// A dragged phrase row carries a copy of the phrase for the song view, handed over once.
TEST_F(PhraseBrowserTest, DraggedRowCarriesPhraseCopy)
{
    PMessage message;
    browser->FillDragMessage(hook, &message, false);
    EXPECT_EQ(message.what, drag_code::kPhrase);
    EXPECT_EQ(message.GetPointer("record"), static_cast<void*>(hook));
    std::unique_ptr<PhraseDef> taken = DraggedPhrases().Take(message.GetInt32("phrase"));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->name, "Hook");
}

// Built-in generators cannot be removed: a question over them and two phrases names the two only.
TEST_F(PhraseBrowserTest, BuiltInGeneratorsAreNeverRemoved)
{
    browser->ListModel()->Filter("", "1");
    for (DatabaseRecord* record : phrases.Records())
        record->SetFlag(record_flag::kSelected, false);
    DatabaseRecord* generator = phrases.FindRecord("Chord Generator", PhraseDB::kGeneratorGroup);
    ASSERT_NE(generator, nullptr);
    generator->SetFlag(record_flag::kSelected);
    EXPECT_FALSE(browser->FormatSelectionQuestion("Q").has_value());
    hook->SetFlag(record_flag::kSelected);
    answer->SetFlag(record_flag::kSelected);
    const std::optional<std::string> question = browser->FormatSelectionQuestion("Q");
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->find("Chord Generator"), std::string::npos) << *question;
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    auto* remove = dynamic_cast<UIButton*>(properties->FindChild("Remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->Label(), "Remove 3 phrases");

    // One built-in generator: "Insert" alone, no tag editor.
    for (DatabaseRecord* record : phrases.Records())
        record->SetFlag(record_flag::kSelected, false);
    generator->SetFlag(record_flag::kSelected);
    std::unique_ptr<UIElement> single(browser->PreparePhraseProperties());
    EXPECT_NE(single->FindChild("Insert"), nullptr);
    EXPECT_EQ(single->FindChild("Remove"), nullptr);
}

// Inserting puts the first selected phrase at the play cursor of the selected track (else the first) and
// moves the cursor to its end, so that a second insert follows the first.
TEST_F(PhraseBrowserTest, InsertPlacesPhraseAtCursorAndMovesCursor)
{
    auto owned = std::make_unique<Song>();
    Song* song = owned.get();
    SongFragment* root = song->rootFragment;
    root->signature = TimeSignature::FourFour();
    root->scale.SetMajor();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < 4; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        slot->chord.SetFromName("C");
        line->AddChild(slot);
    }
    song->UpdateStructure();
    auto* first = new Track(Track::kTypeMIDI, 1, nullptr, song, false);
    auto* second = new Track(Track::kTypeMIDI, 2, nullptr, song, false);
    song->AddTrack(first);
    song->AddTrack(second);
    editor.SetSong(song);
    second->selected = 1;
    for (DatabaseRecord* record : phrases.Records())
        record->SetFlag(record_flag::kSelected, false);
    browser->ListModel()->Filter("", "1");
    EXPECT_FALSE(browser->InsertSelectedPhrase()) << "nothing selected";
    answer->SetFlag(record_flag::kSelected);
    editor.GetSongViewPort().SetTimelinePosition(1024);
    ASSERT_TRUE(browser->InsertSelectedPhrase());
    ASSERT_TRUE(browser->InsertSelectedPhrase());
    ASSERT_EQ(second->phrases.CountItems(), 2);
    EXPECT_EQ(first->phrases.CountItems(), 0);
    EXPECT_EQ(second->phrases.ItemAt(0)->start, 1024);
    EXPECT_EQ(second->phrases.ItemAt(1)->start, 1536);
    EXPECT_EQ(second->phrases.ItemAt(1)->definition.name, "Answer");
    EXPECT_EQ(editor.GetSongViewPort().Cursor(), 2048);
    editor.SetSong(nullptr);
}

// The pictures of the phrase browser (header, search row, preview and list), its options popup and its
// token page.
PDrawSurface BrowserPicture(UIKitWindow* window, UIElement* element, int width, int height);
PDrawSurface PropertiesPicture(UIKitWindow* window, UIElement* properties);

TEST_F(PhraseBrowserTest, PanelOptionsAndTokenPageLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    browser->SetShowSearch(true);
    browser->SetShowPreview(true);
    browser->ListModel()->ExpandGroup("Mine");
    browser->ListModel()->RegenerateList();
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, browser->Panel(), 320, 480), "phrase_browser"));
    std::unique_ptr<UIElement> options(browser->PrepareBrowserOptions());
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, options.get(), 360, 150), "phrase_browser_options"));
    std::unique_ptr<UIElement> tokens(browser->MakeTokenHelpPage());
    // At the size the bubble gives it: its own.
    tokens->CalculateGroupLimits();
    const int tokensWidth = static_cast<int>(tokens->PreferredWidth());
    const int tokensHeight = static_cast<int>(tokens->PreferredHeight());
    EXPECT_GT(tokensHeight, 400);
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, tokens.get(), tokensWidth, tokensHeight),
                              "phrase_browser_tokens"));
}

// ---- the rhythm browser

class RhythmBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rhythms.AddRhythm(BrowserTestPhrase("Clave", 1024, {60, 60, 60}), "Latin", false));
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "rhythmbrowser", "Rhythms");
        browser = new UIRhythmDB(&parent, &rhythms, &editor);
        browser->sendToInspector = [this](PMessage* message) { sent.push_back(*message); };
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        browser->Release();
        rhythms.SetBrowserModel(nullptr);
        window->Quit();
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RhythmDB rhythms{""};
    Context parent{nullptr, "rhythm browser parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIRhythmDB* browser = nullptr;
    std::vector<PMessage> sent;
};

// The rhythm browser is the phrase browser without one-click replace, over its own kinds, topic and messages.
TEST_F(RhythmBrowserTest, DiffersFromPhraseBrowserWhereItShould)
{
    std::vector<std::string> names;
    for (int i = 0; i < browser->HeaderRow()->CountChildren(); ++i)
    {
        const char* name = browser->HeaderRow()->ChildAt(i)->GetName();
        names.emplace_back(name != nullptr ? name : "");
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"collapse_all_button_", "expand_all_button_",
                                        "one_click_preview_button", "reload_phrases", "", "enable_preview",
                                        "enable_search", "filter_phrases", "view_options"}));
    EXPECT_EQ(browser->KindMask(), 3);
    EXPECT_EQ(browser->CurrentPhrase(), nullptr) << "nothing selected at the start";
    EXPECT_EQ(browser->PreviewPhrase().GetLength(), 1024) << "the empty preview spans a bar";
    ASSERT_NE(browser->PreviewPane(), nullptr);
    EXPECT_STREQ(browser->PreviewPane()->GetName(), "rhythm_preview");
    // A custom rhythm (no sample file) is listed under the second kind: hiding "Custom" hides it.
    DatabaseRecord* clave = rhythms.FindRecord("Clave");
    ASSERT_NE(clave, nullptr);
    const auto listed = [&]
    {
        const auto& visible = browser->ListModel()->Records().VisibleRecords();
        return visible.HasItem(clave);
    };
    EXPECT_TRUE(listed());
    browser->ChooseKind(2);
    EXPECT_EQ(browser->ListModel()->Records().FilterExpressionText(), "{rhythmkind}&1");
    EXPECT_FALSE(listed());
    browser->ChooseKind(2);
    EXPECT_TRUE(listed());

    RecordingContext listener(nullptr, "rhythm listener");
    listener.Subscribe("UIRhythmDB:RhythmSelected");
    PMessage selection(LibraryBrowser::kListCode);
    selection.AddPointer("record", clave);
    selection.AddBool("selected", true);
    selection.AddBool("invoked", false);
    browser->MessageReceived(&selection);
    ASSERT_EQ(listener.Received().size(), 1u);
    EXPECT_EQ(listener.Received()[0].message.GetPointer("object"),
              static_cast<void*>(rhythms.GetPhraseDef(clave)));
    EXPECT_EQ(listener.Received()[0].message.GetInt32("state"), 0);

    UIList* list = browser->ListModel()->List();
    const std::unique_ptr<PhraseDef> dropped = BrowserTestPhrase("Tresillo", 1024, {60});
    PMessage phrase(drag_code::kPhrase);
    phrase.AddPointer("phrase", dropped.get());
    list->onDrop(list, &phrase, browser->ListModel()->RowOfRecord(clave));
    PMessage files(drag_code::kFiles);
    files.AddString("file", "/tmp/r.mid");
    list->onDrop(list, &files, nullptr);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].what, FourCC("SaRH"));
    EXPECT_EQ(sent[0].GetPointer("phrasedef"), static_cast<void*>(dropped.get()));
    EXPECT_EQ(sent[0].GetPointer("phrase"), static_cast<void*>(dropped.get()));
    EXPECT_STREQ(sent[0].GetString("name"), "Tresillo");
    EXPECT_EQ(sent[1].what, FourCC("MFCr"));

    for (DatabaseRecord* record : rhythms.Records())
        record->SetFlag(record_flag::kSelected, true);
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    auto* remove = dynamic_cast<UIButton*>(properties->FindChild("Remove"));
    ASSERT_NE(remove, nullptr);
    if (rhythms.CountRecords() > 1)
    {
        EXPECT_EQ(remove->Label(), PString::Format("Remove %d patterns", rhythms.CountRecords()));
    }
}

// With one-click replace on, phrases selected in the composition select their library records (without a
// list notification); phrases without a record are skipped. Off, nothing follows.
TEST_F(PhraseBrowserTest, CompositionSelectionSelectsLinkedRecords)
{
    auto owned = std::make_unique<Song>();
    Song* song = owned.get();
    auto* track = new Track(Track::kTypeMIDI, 1, nullptr, song, false);
    song->AddTrack(track);
    const auto add = [&](const char* name, const char* group, bool selected)
    {
        auto* instance = new PhraseInstance(phrases.GetPhraseDef(hook));
        instance->definition.name = name;
        instance->definition.category = group;
        instance->selected = selected ? 1 : 0;
        track->phrases.AddItem(instance);
    };
    add("Hook", "Mine", true);
    add("Answer", "Mine", true);
    add("Nowhere", "Mine", true);
    add("Answer", "Other", false);
    editor.SetSong(song);
    RecordingContext listener(nullptr, "link listener");
    listener.Subscribe("UIPhraseDB:PhraseSelected");
    const auto selectedNames = [&]
    {
        std::vector<std::string> names;
        for (const DatabaseRecord* record : phrases.Records())
            if (record->HasFlag(record_flag::kSelected)) names.emplace_back(record->name.View());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = selectedNames();
    PMessage changed(kContextEventCode);
    changed.AddString("name", "songeditor:PhraseSelectionChanged");
    browser->MessageReceived(&changed);
    EXPECT_EQ(selectedNames(), before) << "one-click replace is off";

    auto* link = dynamic_cast<UIButton*>(browser->HeaderRow()->FindChild("link_phrase_button"));
    ASSERT_NE(link, nullptr);
    link->SetState(1);
    browser->OnOneClickReplaceButton(link);
    ASSERT_TRUE(browser->OneClickReplace());
    browser->MessageReceived(&changed);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Answer", "Hook"}));
    EXPECT_TRUE(listener.Received().empty()) << "the linked selection publishes nothing";
    editor.SetSong(nullptr);
}

// A properties request opens the editor in a popup titled after the selection, at the request's point.
TEST_F(PhraseBrowserTest, PropertiesRequestOpensTitledPopup)
{
    for (DatabaseRecord* record : phrases.Records())
        record->SetFlag(record_flag::kSelected, false);
    hook->SetFlag(record_flag::kSelected);
    const int layers = window->CountLayers();
    PMessage request(DatabaseUI::kPropertiesCode);
    request.AddPointer("record", hook);
    request.AddBool("openleft", true);
    request.AddPoint("pos", PPoint(120, 200));
    browser->MessageReceived(&request);
    EXPECT_EQ(browser->LastPropertiesPosition().x, 120);
    EXPECT_EQ(window->CountLayers(), layers + 1);
    EXPECT_EQ(browser->PropertiesTitle(), "Hook");
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    for (const char* name : {"Edit", "Insert", "Remove", "Show In Explorer"})
        EXPECT_NE(properties->FindChild(name), nullptr) << name;
    EXPECT_TRUE(properties->FindChild("Edit")->IsEnabled());
    // The panel starts with the phrase's picture, 160 x 64, with its notes drawn.
    auto* picture = dynamic_cast<BrowserRecordPicture*>(properties->ChildAt(0));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->Picture(), nullptr);
    EXPECT_EQ(picture->Picture()->Width(), 160);
    EXPECT_EQ(picture->Picture()->Height(), 64);
    EXPECT_TRUE(HasOpaquePixels(*picture->Picture()));
}

// A rhythm's properties start with its hits 200 pixels wide.
TEST_F(RhythmBrowserTest, PropertiesStartWithTheRhythmsPicture)
{
    DatabaseRecord* clave = rhythms.FindRecord("Clave");
    ASSERT_NE(clave, nullptr);
    for (DatabaseRecord* record : rhythms.Records())
        record->SetFlag(record_flag::kSelected, record == clave);
    browser->ListModel()->Filter("", "1");
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    auto* picture = dynamic_cast<BrowserRecordPicture*>(properties->ChildAt(0));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->Picture(), nullptr);
    EXPECT_EQ(picture->Picture()->Width(), 200);
    EXPECT_TRUE(HasOpaquePixels(*picture->Picture()));
}

// The properties of one phrase and of one rhythm (its picture, the actions and the tags), as the program
// draws them.
TEST_F(PhraseBrowserTest, PropertiesEditorLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    for (DatabaseRecord* record : phrases.Records())
        record->SetFlag(record_flag::kSelected, record == hook);
    browser->ListModel()->Filter("", "1");
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    EXPECT_TRUE(MatchesGolden(PropertiesPicture(window, properties.get()), "phrase_properties"));
}

// "Open in MIDI Recaster" hands the selected phrase to the recaster, whose Apply then goes to that record.
TEST_F(PhraseBrowserTest, OpenInMIDIRecasterHandsThePhraseToTheRecaster)
{
    Context root(nullptr, "recaster root");
    auto* recaster = new MIDIRecasterContext(&root, nullptr, nullptr);
    for (DatabaseRecord* record : phrases.Records())
        record->SetFlag(record_flag::kSelected, record == hook);
    browser->ListModel()->Filter("", "1");
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    auto* open = dynamic_cast<UIButton*>(properties->FindChild("Open in MIDI Recaster"));
    ASSERT_NE(open, nullptr);
    open->Invoke(1);
    EXPECT_TRUE(recaster->FromLibrary());
    EXPECT_EQ(recaster->LibraryPhraseName().View(), "Hook");
    EXPECT_EQ(recaster->LibraryPhraseGroup().View(), "Mine");
    std::vector<int> pitches;
    for (const PhraseNoteEvent& e : recaster->Engine().GetNotes().events)
        if (!e.IsDeleted()) pitches.push_back(e.note_rendered);
    EXPECT_EQ(pitches, (std::vector<int>{60, 64, 67}));
    recaster->Release();
}

TEST_F(RhythmBrowserTest, PropertiesEditorLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    DatabaseRecord* clave = rhythms.FindRecord("Clave");
    ASSERT_NE(clave, nullptr);
    for (DatabaseRecord* record : rhythms.Records())
        record->SetFlag(record_flag::kSelected, record == clave);
    browser->ListModel()->Filter("", "1");
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    EXPECT_TRUE(MatchesGolden(PropertiesPicture(window, properties.get()), "rhythm_properties"));
}

// ---- the scale browser

namespace
{
struct read_record
{
    std::string name;
    std::string group;
};

// The record lines of a library file in its text form: each one's name and "group2" group.
std::vector<read_record> RecordsReadFromTheFile(const std::string& path)
{
    std::vector<read_record> records;
    std::ifstream in(path);
    // A value is quoted, or runs to the next ';' (progression files write their groups bare).
    const auto value = [](const std::string& line, const std::string& key) -> std::string
    {
        const size_t at = line.find(key + "=");
        if (at == std::string::npos || (at > 0 && line[at - 1] != ' ')) return "";
        size_t start = at + key.size() + 1;
        if (start < line.size() && line[start] == '"')
        {
            ++start;
            return line.substr(start, line.find('"', start) - start);
        }
        return line.substr(start, line.find(';', start) - start);
    };
    for (std::string line; std::getline(in, line);)
        if (line.rfind("name=\"", 0) == 0) records.push_back({value(line, "name"), value(line, "group2")});
    return records;
}

// The rows of records listed by group: the groups in the order of their names folded to lower case (records
// without one first), the records of a group in the order given; a group row at its first record, its
// records indented under it.
std::vector<std::string> RowsOfGroupedRecords(std::vector<read_record> records)
{
    const auto folded = [](std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::stable_sort(records.begin(), records.end(),
                     [&](const read_record& a, const read_record& b)
                     { return folded(a.group) < folded(b.group); });
    std::vector<std::string> rows;
    std::string open;
    for (const read_record& record : records)
    {
        if (!record.group.empty() && record.group != open) rows.push_back("[" + record.group + "]");
        open = record.group;
        rows.push_back((record.group.empty() ? "" : "  ") + record.name);
    }
    return rows;
}

// The rows a browser sorted "{filename}/{group}/{position}" shows for one library file after all its groups
// are opened, worked out from the file's text form read here.
std::vector<std::string> RowsReadFromTheFile(const std::string& path)
{
    return RowsOfGroupedRecords(RecordsReadFromTheFile(path));
}

// The list's rows as RowsReadFromTheFile writes them.
std::vector<std::string> ListedRows(DatabaseUI* model)
{
    std::vector<std::string> rows;
    for (const UIListItem* row : model->List()->items)
    {
        const std::string text = static_cast<const UIStringItem*>(row)->TextBlock()->Text().String();
        rows.push_back(row->data == nullptr ? "[" + text + "]"
                                            : std::string(row->level > 0 ? "  " : "") + text);
    }
    return rows;
}
} // namespace

class ScaleBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scaleFile = (std::filesystem::path(scratch.Path()) / "Browser.vqSCAL").string();
        std::ofstream(scaleFile) << "#Scale Database\n"
                                    "name=\"Major\"; notes=0,2,4,5,7,9,11; \n"
                                    "name=\"Minor\"; notes=0,2,3,5,7,8,10; \n"
                                    "name=\"Dorian\"; notes=0,2,3,5,7,9,10; group2=\"Modes\"; \n"
                                    "name=\"Whole Tone\"; notes=0,2,4,6,8,10; group2=\"Symmetric\"; \n";
        ASSERT_EQ(scales.LoadListFile(nullptr, scaleFile.c_str(), 0), 0);
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "scalebrowser", "Scales");
        browser = new UIScaleDB(&parent, &scales, &editor);
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        browser->Release();
        scales.SetBrowserModel(nullptr);
        window->Quit();
    }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (const DatabaseRecord* record : browser->ListModel()->Records().VisibleRecords())
            names.emplace_back(record->name.View());
        std::sort(names.begin(), names.end());
        return names;
    }
    void SelectOnly(const char* name)
    {
        for (DatabaseRecord* record : scales.Records())
            record->SetFlag(record_flag::kSelected, std::string_view(record->name.View()) == name);
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    std::string scaleFile;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    ScaleDB scales;
    Context parent{nullptr, "scale browser parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIScaleDB* browser = nullptr;
};

// The kinds are the scale families: hiding "Major" hides the scales holding the major notes, "Other" the
// ones in none of the families.
TEST_F(ScaleBrowserTest, KindsFollowScaleFamilies)
{
    EXPECT_EQ(browser->KindMask(), 127);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Dorian", "Major", "Minor", "Whole Tone"}));
    browser->ChooseKind(1);
    EXPECT_EQ(browser->ListModel()->Records().FilterExpressionText(), "{scalekind}&126");
    // Dorian on C holds none of the six families' pitch classes: it is "Other", like the whole-tone scale.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Dorian", "Minor", "Whole Tone"}));
    browser->ChooseKind(64);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Minor"}));
    browser->ClearSearch();
    EXPECT_EQ(browser->KindMask(), 127);
}

// A selection is published and shown on the keyboard; a dragged row carries the record and its scale.
TEST_F(ScaleBrowserTest, SelectionShowsOnKeyboardAndDrags)
{
    RecordingContext listener(nullptr, "scale listener");
    listener.Subscribe("UIScaleDB:ScaleSelected");
    browser->SetShowPreview(true);
    DatabaseRecord* dorian = scales.FindRecord("Dorian");
    ASSERT_NE(dorian, nullptr);
    PMessage selection(LibraryBrowser::kListCode);
    selection.AddPointer("record", dorian);
    browser->MessageReceived(&selection);
    ASSERT_EQ(listener.Received().size(), 1u);
    EXPECT_EQ(listener.Received()[0].message.GetPointer("object"),
              static_cast<void*>(GetScaleOfRecord(dorian)));
    std::vector<int> keys;
    for (int pitch = 0; pitch < 12; ++pitch)
        if (browser->PreviewKeyboard()->IsSelected(pitch)) keys.push_back(pitch);
    EXPECT_EQ(keys, (std::vector<int>{0, 2, 3, 5, 7, 9, 10}));

    PMessage drag;
    browser->FillDragMessage(dorian, &drag, false);
    EXPECT_EQ(drag.what, drag_code::kScale);
    EXPECT_EQ(drag.GetPointer("record"), static_cast<void*>(dorian));
    EXPECT_EQ(drag.GetPointer("scale"), static_cast<void*>(GetScaleOfRecord(dorian)));
}

// Renaming and regrouping a scale in its properties editor from the keyboard are saved: Return ends each
// field's edit (it starts no new line) and the file read again holds them.
TEST_F(ScaleBrowserTest, RenameAndRegroupAreSavedToTheLibraryFile)
{
    SelectOnly("Dorian");
    browser->ListModel()->Filter("", "1");
    KeyedFields properties(platform, browser->PreparePhraseProperties());
    auto* name = dynamic_cast<UITextControl*>(properties.Content()->FindChild("Name:"));
    auto* group = dynamic_cast<UITextControl*>(properties.Content()->FindChild("Group:"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(name->GetText(), "Dorian");
    EXPECT_STREQ(group->GetText(), "Modes");
    EXPECT_EQ(properties.TypeAndReturn("Name:", "Dorian Mode"), "");
    SelectOnly("Dorian Mode");
    browser->ListModel()->Filter("", "1");
    EXPECT_EQ(properties.TypeAndReturn("Group:", "Church"), "");

    ScaleDB reread;
    ASSERT_EQ(reread.LoadListFile(nullptr, scaleFile.c_str(), 0), 0);
    DatabaseRecord* renamed = reread.FindRecord("Dorian Mode");
    ASSERT_NE(renamed, nullptr);
    EXPECT_STREQ(reread.GetRecordGroup(renamed), "Church");
    EXPECT_EQ(reread.FindRecord("Dorian"), nullptr);
    EXPECT_NE(reread.FindRecord("Whole Tone"), nullptr) << "the other scales of the file stay";
}

// The three keyboards of the properties editor write the scale's notes, naming notes and chord-root
// exclusions as the keys selected, ascending; the file read again holds them.
TEST_F(ScaleBrowserTest, KeyboardsWriteTheScaleListsToTheLibraryFile)
{
    SelectOnly("Dorian");
    browser->ListModel()->Filter("", "1");
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    auto* notes = dynamic_cast<UIKeyboard*>(properties->FindChild("scalekb"));
    auto* naming = dynamic_cast<UIKeyboard*>(properties->FindChild("scalekb2"));
    auto* roots = dynamic_cast<UIKeyboard*>(properties->FindChild("scalekb3"));
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(naming, nullptr);
    ASSERT_NE(roots, nullptr);
    std::vector<int> shown;
    for (int key = 0; key < 12; ++key)
        if (notes->IsSelected(key)) shown.push_back(key);
    EXPECT_EQ(shown, (std::vector<int>{0, 2, 3, 5, 7, 9, 10})) << "the keyboard opens on the scale's notes";

    for (int key = 0; key < 12; ++key)
        notes->SetSelection(key, 0);
    for (int key : {4, 0, 7})
    {
        notes->SetSelection(key, 1);
        notes->onChanged(notes);
    }
    dynamic_cast<UIButton*>(properties->FindChild("naming_minor"))->Invoke(1);
    EXPECT_STREQ(naming->Label(3), "III");
    EXPECT_STREQ(naming->Label(10), "VII");
    EXPECT_STREQ(naming->Label(4), "");
    roots->SetSelection(11, 1);
    roots->SetSelection(2, 1);
    roots->onChanged(roots);

    auto lists = [this]()
    {
        ScaleDB reread;
        EXPECT_EQ(reread.LoadListFile(nullptr, scaleFile.c_str(), 0), 0);
        const Scale* scale = GetScaleOfRecord(reread.FindRecord("Dorian"));
        std::vector<std::vector<int>> out(3);
        if (scale == nullptr) return out;
        for (int i = 0; i < scale->intervals.Count(); ++i)
            out[0].push_back(scale->intervals[i]);
        for (int i = 0; i < scale->namingNotes.Count(); ++i)
            out[1].push_back(scale->namingNotes[i]);
        for (int i = 0; i < scale->noChordBaseNotes.Count(); ++i)
            out[2].push_back(scale->noChordBaseNotes[i]);
        return out;
    };
    EXPECT_EQ(lists(), (std::vector<std::vector<int>>{{0, 4, 7}, {0, 2, 3, 5, 7, 8, 10}, {2, 11}}));

    dynamic_cast<UIButton*>(properties->FindChild("clear_naming"))->Invoke(1);
    dynamic_cast<UIButton*>(properties->FindChild("clear_roots"))->Invoke(1);
    EXPECT_EQ(lists(), (std::vector<std::vector<int>>{{0, 4, 7}, {}, {}}));
    EXPECT_NE(scales.FindRecord("Whole Tone"), nullptr);
}

// "New Scale" adds a major scale of that name and selects it.
TEST_F(ScaleBrowserTest, NewScaleIsAMajorScaleAndSelected)
{
    SelectOnly("Minor");
    DatabaseRecord* added = browser->AddNewScale();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name.View(), "New Scale");
    EXPECT_EQ(browser->ListModel()->GetSelectedRecord(0), added);
    const Scale* scale = GetScaleOfRecord(added);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(ScaleKindBits(*scale), 1) << "the kind filter counts it as major";
    std::vector<std::string> names = Listed();
    EXPECT_EQ(std::count(names.begin(), names.end(), "New Scale"), 1);
    browser->ChooseKind(1);
    names = Listed();
    EXPECT_EQ(std::count(names.begin(), names.end(), "New Scale"), 0);
}

TEST_F(ScaleBrowserTest, PropertiesEditorLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    SelectOnly("Dorian");
    browser->ListModel()->Filter("", "1");
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    EXPECT_TRUE(MatchesGolden(PropertiesPicture(window, properties.get()), "scale_properties"));
}

// The rows, groups and order of the list are those the library file gives when read here.
TEST_F(ScaleBrowserTest, RowsAreThoseTheLibraryFileGives)
{
    browser->ListModel()->ExpandAll();
    const std::vector<std::string> expected = RowsReadFromTheFile(scaleFile);
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(ListedRows(browser->ListModel()), expected);
}

TEST_F(ScaleBrowserTest, PanelLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    browser->SetShowSearch(true);
    browser->SetShowPreview(true);
    PMessage selection(LibraryBrowser::kListCode);
    selection.AddPointer("record", scales.FindRecord("Minor"));
    browser->MessageReceived(&selection);
    browser->ListModel()->ExpandAll();
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, browser->Panel(), 320, 480), "scale_browser"));
}

TEST_F(RhythmBrowserTest, PanelLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    browser->SetShowSearch(true);
    browser->ListModel()->ExpandAll();
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, browser->Panel(), 320, 300), "rhythm_browser"));
}

// ---- the chord browser

class ChordBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path file =
            BrowserTestSourceTree() / "data" / "Chords" / "DefaultChords.vqCHRD";
        ASSERT_EQ(chords.LoadListFile(nullptr, file.c_str(), 0), 0);
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "chordbrowser", "Chords");
        browser = new UIChordDB(&parent, &chords, &editor);
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        browser->Release();
        chords.SetBrowserModel(nullptr);
        window->Quit();
    }
    void Select(const char* name)
    {
        PMessage selection(LibraryBrowser::kListCode);
        selection.AddPointer("record", chords.FindRecord(name));
        browser->MessageReceived(&selection);
    }
    std::vector<int> Pressed() const
    {
        std::vector<int> keys;
        for (int note = 0; note < 128; ++note)
            if (browser->PreviewKeyboard()->IsSelected(note)) keys.push_back(note);
        return keys;
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    ChordDB chords;
    Context parent{nullptr, "chord browser parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIChordDB* browser = nullptr;
};

// The kind menu hides chords by their highest extension; choosing "13th" twice restores the mask.
TEST_F(ChordBrowserTest, KindMenuHidesByHighestExtension)
{
    EXPECT_EQ(browser->KindMask(), 63);
    browser->ChooseKind(32);
    EXPECT_EQ(browser->ListModel()->Records().FilterExpressionText(), "{chordkind}&31");
    DatabaseRecord* ninth = chords.FindRecord("9th");
    ASSERT_NE(ninth, nullptr);
    EXPECT_TRUE(browser->ListModel()->Records().VisibleRecords().HasItem(ninth));
    browser->ChooseKind(8);
    EXPECT_FALSE(browser->ListModel()->Records().VisibleRecords().HasItem(ninth));
    browser->ChooseKind(8);
    browser->ChooseKind(32);
    EXPECT_EQ(browser->KindMask(), 63);
}

// The keyboard shows the chord from its root over at least an octave, with its notes pressed; clearing the
// selection clears the keys and keeps the range.
TEST_F(ChordBrowserTest, KeyboardShowsSelectedChord)
{
    RecordingContext listener(nullptr, "chord listener");
    listener.Subscribe("UIChordDB:ChordSelected");
    browser->SetShowPreview(true);
    EXPECT_TRUE(Pressed().empty());
    Select("Major");
    EXPECT_EQ(Pressed(), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(browser->PreviewKeyboard()->LowNote(), 0);
    EXPECT_EQ(browser->PreviewKeyboard()->HighNote(), 11);
    // The root is marked; a chord without a slash bass marks no bass.
    EXPECT_EQ(browser->PreviewKeyboard()->highlightNote1, 0);
    EXPECT_EQ(browser->PreviewKeyboard()->highlightNote2, UIKeyboard::kNoHighlight);
    Select("Add 9th");
    EXPECT_EQ(Pressed(), (std::vector<int>{0, 4, 7, 14}));
    EXPECT_EQ(browser->PreviewKeyboard()->HighNote(), 14);
    PMessage cleared(LibraryBrowser::kListCode);
    browser->MessageReceived(&cleared);
    EXPECT_TRUE(Pressed().empty());
    EXPECT_EQ(browser->PreviewKeyboard()->HighNote(), 14);
    EXPECT_EQ(browser->PreviewKeyboard()->highlightNote1, UIKeyboard::kNoHighlight);
    ASSERT_EQ(listener.Received().size(), 3u);
    EXPECT_EQ(listener.Received()[1].message.GetPointer("object"),
              static_cast<void*>(GetChordOfRecord(chords.FindRecord("Add 9th"))));
    EXPECT_EQ(listener.Received()[2].message.GetPointer("object"), nullptr);
}

// A chord given by scale degrees is dragged as the keyboard shows it: I/III in C minor has its bass on E
// flat, three keys above the root, where read in C major it would lie on E.
TEST_F(ChordBrowserTest, DraggedDegreeChordShowsItsBassInTheSongsKey)
{
    DatabaseRecord* record = chords.FindRecord("Major");
    ASSERT_NE(record, nullptr);
    BasicChord* chord = GetChordOfRecord(record);
    chord->degreeMode = 1;
    chord->root = 0;
    chord->bass = 2;
    Song song;
    song.rootFragment->scale.SetMajorOrMinor(0, true);
    editor.SetSong(&song);
    browser->ListModel()->ExpandGroup("Triads");
    UIList* list = browser->ListModel()->List();
    UIListItem* row = browser->ListModel()->RowOfRecord(record);
    ASSERT_NE(row, nullptr);
    TList<UIListItem*> rows;
    rows.AddItem(row);
    PMessage drag;
    PDrawSurface dragged;
    bool owns = false;
    PPoint hot(0, 0);
    list->dragImageBuilder(list, &rows, &drag, &dragged, &owns, &hot, PPoint(0, 0));
    editor.SetSong(nullptr);
    EXPECT_EQ(drag.GetPointer("record"), static_cast<void*>(record));

    const auto picture = [&](int16_t bass)
    {
        BasicChord shown(*chord);
        shown.degreeMode = 0;
        shown.bass = bass;
        PDrawSurface image;
        EXPECT_TRUE(ChordDragImage(shown, &image, nullptr));
        return image;
    };
    const auto same = [](const PDrawSurface& a, const PDrawSurface& b)
    {
        if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
        for (int32_t y = 0; y < a.Height(); ++y)
            for (int32_t x = 0; x < a.Width(); ++x)
                if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
        return true;
    };
    ASSERT_GT(dragged.Width(), 0);
    EXPECT_TRUE(same(dragged, picture(3))) << "C minor over E flat";
    EXPECT_FALSE(same(dragged, picture(4))) << "not C major over E";
}

// The chord library the program ships, listed with every group open: the rows, groups and order are those
// its file gives when read here.
TEST_F(ChordBrowserTest, RowsAreThoseTheLibraryFileGives)
{
    browser->ListModel()->ExpandAll();
    const std::vector<std::string> expected =
        RowsReadFromTheFile((BrowserTestSourceTree() / "data" / "Chords" / "DefaultChords.vqCHRD").string());
    ASSERT_GT(expected.size(), 40u);
    EXPECT_EQ(ListedRows(browser->ListModel()), expected);
}

// The other libraries with a text form, listed in their own browsers beside the shipped chords (progressions
// are read through the chord names).
class LibraryRowsTest : public ChordBrowserTest
{
protected:
    // The rows of the browser over the library with every group open; the browser goes afterwards.
    static std::vector<std::string> RowsListedBy(LibraryBrowser* shown, Database2& library)
    {
        shown->ListModel()->ExpandAll();
        std::vector<std::string> rows = ListedRows(shown->ListModel());
        shown->Release();
        library.SetBrowserModel(nullptr);
        return rows;
    }
};

// The progression library the program ships, in the progression browser with every group open and each row
// showing the bare name: the rows, groups and order are those its file gives when read here (its groups are
// written without quotes).
TEST_F(LibraryRowsTest, ProgressionRowsAreThoseTheLibraryFileGives)
{
    const std::string file =
        (BrowserTestSourceTree() / "data" / "Progressions" / "DefaultProgressions.vqCHPR").string();
    ChordProgressionDB progressions(nullptr);
    ASSERT_EQ(progressions.LoadListFile(nullptr, file.c_str(), 0), 0);
    auto* progressionBrowser = new UIProgressionDB(&parent, &progressions, &editor);
    progressionBrowser->ListModel()->SetDisplayTemplate("{name}");
    progressionBrowser->ListModel()->RegenerateList();
    const std::vector<std::string> expected = RowsReadFromTheFile(file);
    EXPECT_GT(expected.size(), 15u);
    EXPECT_EQ(RowsListedBy(progressionBrowser, progressions), expected);
}

// The instrument presets the program ships, in the instrument browser with every group open: a group for
// each file, named by it less its extension, its presets in file order, and the built-in host preset in the
// group of its own source; as the files give them when read here.
TEST_F(LibraryRowsTest, InstrumentRowsAreThoseTheLibraryFilesGive)
{
    const std::filesystem::path folder = BrowserTestSourceTree() / "data" / "Instruments";
    InstrumentDB instruments(nullptr);
    std::vector<read_record> records = {{InstrumentDB::kHostPresetName, InstrumentDB::kHostSourceFile}};
    for (const char* file : {"GeneralMIDI.vqINST", "GeneralMIDIPercussion.vqINST", "TimGM6mb.sf2.vqINST"})
    {
        const std::string path = (folder / file).string();
        ASSERT_EQ(instruments.LoadListFile(folder.c_str(), path.c_str(), 0), 0) << file;
        for (read_record& record : RecordsReadFromTheFile(path))
            records.push_back({record.name, std::filesystem::path(file).stem().string()});
    }
    const std::vector<std::string> expected = RowsOfGroupedRecords(records);
    EXPECT_GT(expected.size(), 300u);
    EXPECT_EQ(RowsListedBy(new UIInstrumentDB(&parent, &instruments, &editor), instruments), expected);
}

TEST_F(ChordBrowserTest, PanelLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    browser->SetShowSearch(true);
    browser->SetShowPreview(true);
    Select("9th");
    browser->ListModel()->ExpandGroup("Triads");
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, browser->Panel(), 320, 480), "chord_browser"));
}

// Removing the phrase the browser shows leaves it pointing at nothing, as a selection without a record does.
TEST_F(PhraseBrowserTest, RemovedCurrentPhraseIsForgotten)
{
    PMessage selection(LibraryBrowser::kListCode);
    selection.AddPointer("record", hook);
    browser->MessageReceived(&selection);
    ASSERT_EQ(browser->CurrentPhrase(), phrases.GetPhraseDef(hook));
    for (DatabaseRecord* record : phrases.Records())
        record->SetFlag(record_flag::kSelected, record == hook);
    browser->ListModel()->Filter("", "1");
    browser->askOKCancel = [](const char*, const char*) { return true; };
    browser->RemoveSelected();
    EXPECT_EQ(phrases.FindRecord("Hook"), nullptr);
    EXPECT_EQ(browser->CurrentRecord(), nullptr);
    EXPECT_EQ(browser->CurrentPhrase(), nullptr);
    browser->SetShowPreview(true);
    EXPECT_EQ(browser->PreviewPhrase().rendered_notes.CountEvents(), 0);
}

// ---- the chord properties editor, over a copy of a small chord file

class ChordPropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path source =
            BrowserTestSourceTree() / "tests" / "data" / "ui" / "widgets" / "BrowserChords.vqCHRD";
        chordFile = (std::filesystem::path(scratch.Path()) / "BrowserChords.vqCHRD").string();
        userFile = (std::filesystem::path(scratch.Path()) / ChordDB::kUserFileName).string();
        std::filesystem::copy_file(source, chordFile);
        chords = std::make_unique<ChordDB>(userFile.c_str());
        ASSERT_EQ(chords->LoadListFile(nullptr, chordFile.c_str(), 0), 0);
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "chordproperties", "Chords");
        browser = new UIChordDB(&parent, chords.get(), &editor);
        browser->askOKCancel = [](const char*, const char*) { return false; };
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        browser->Release();
        chords->SetBrowserModel(nullptr);
        window->Quit();
    }
    void SelectOnly(std::initializer_list<const char*> names)
    {
        for (DatabaseRecord* record : chords->Records())
            record->SetFlag(record_flag::kSelected, false);
        for (const char* name : names)
            if (DatabaseRecord* record = chords->FindRecord(name)) record->SetFlag(record_flag::kSelected);
        browser->ListModel()->Filter("", "1");
    }
    // The chord as the file holds it now.
    std::vector<int> StoredIntervals(const char* name) const
    {
        ChordDB reread;
        EXPECT_EQ(reread.LoadListFile(nullptr, chordFile.c_str(), 0), 0);
        std::vector<int> intervals;
        DatabaseRecord* record = reread.FindRecord(name);
        if (record == nullptr) return {-1};
        const BasicChord* chord = GetChordOfRecord(record);
        for (int i = 0; i < chord->intervals.Count(); ++i)
            intervals.push_back(chord->intervals[i]);
        return intervals;
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    std::string chordFile;
    std::string userFile;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<ChordDB> chords;
    Context parent{nullptr, "chord properties parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIChordDB* browser = nullptr;
};

// The keyboard opens on the chord's intervals; each key change, the name, the aliases and the group are
// written to the file at once.
TEST_F(ChordPropertiesTest, EditsAreSavedToTheLibraryFile)
{
    SelectOnly({"Major"});
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    auto* keyboard = dynamic_cast<UIKeyboard*>(properties->FindChild("chr_uikb"));
    ASSERT_NE(keyboard, nullptr);
    std::vector<int> pressed;
    for (int key = 0; key < 30; ++key)
        if (keyboard->IsSelected(key)) pressed.push_back(key);
    EXPECT_EQ(pressed, (std::vector<int>{0, 4, 7}));
    keyboard->SetSelection(11, 1);
    keyboard->onChanged(keyboard);
    EXPECT_EQ(StoredIntervals("Major"), (std::vector<int>{0, 4, 7, 11}));
    for (int key : {0, 4, 7, 11})
        keyboard->SetSelection(key, 0);
    keyboard->onChanged(keyboard);
    EXPECT_EQ(StoredIntervals("Major"), std::vector<int>{}) << "every key off stores no intervals";

    // Typed on the keyboard: Return ends each field's edit.
    KeyedFields fields(platform, properties.release());
    for (const auto& [field, text] : {std::pair{"Aliases:", "maj, M"}, std::pair{"Group:", "Basics/Triads"},
                                      std::pair{"Name:", "Major Triad"}})
        EXPECT_EQ(fields.TypeAndReturn(field, text), "") << field;
    ChordDB reread;
    ASSERT_EQ(reread.LoadListFile(nullptr, chordFile.c_str(), 0), 0);
    DatabaseRecord* renamed = reread.FindRecord("Major Triad");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(GetChordOfRecord(renamed)->name.View(), "Major Triad");
    EXPECT_EQ(GetChordOfRecord(renamed)->shortNames.View(), "maj, M");
    EXPECT_STREQ(reread.GetRecordGroup(renamed), "Basics/Triads");
    EXPECT_EQ(reread.FindRecord("Major"), nullptr);
    EXPECT_NE(reread.FindRecord("Minor 7th"), nullptr) << "the other chords of the file stay";
}

// "New Chord" adds a fifth named "New Chord" ("N") and selects it; several chords offer the common tags and
// one removal for all.
TEST_F(ChordPropertiesTest, NewChordAndSeveralChords)
{
    SelectOnly({"Minor"});
    DatabaseRecord* added = browser->AddNewChord();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(browser->ListModel()->GetSelectedRecord(0), added);
    EXPECT_EQ(browser->ListModel()->GetSelectedRecord(1), nullptr);
    const BasicChord* chord = GetChordOfRecord(added);
    EXPECT_EQ(chord->name.View(), "New Chord");
    EXPECT_EQ(chord->shortNames.View(), "N");
    ASSERT_EQ(chord->intervals.Count(), 2);
    EXPECT_EQ(chord->intervals[1], 7);
    ChordDB reread;
    ASSERT_EQ(reread.LoadListFile(nullptr, userFile.c_str(), 0), 0);
    EXPECT_NE(reread.FindRecord("New Chord"), nullptr) << "the new chord is in the user file";

    SelectOnly({"Major", "Minor", "Power"});
    std::unique_ptr<UIElement> several(browser->PreparePhraseProperties());
    auto* remove = dynamic_cast<UIButton*>(several->FindChild("Remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->Label(), "Remove 3 Chords");
}

TEST_F(ChordPropertiesTest, PropertiesEditorLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    SelectOnly({"Dominant 7th"});
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    EXPECT_TRUE(MatchesGolden(PropertiesPicture(window, properties.get()), "chord_properties"));
}
