// The progression browser over a small library of its own: its text fields typed on the keyboard (the save
// dialog of a dropped progression and the properties' copy group; what Return, or a click on the copy button,
// commits is written to the library folder and read back from it by a fresh library) and its panel's picture.
#include "editor/browsers/UIProgressionDB.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PString.h"
#include "library/DatabaseRecord.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/browsers/KeyedFields.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

PDrawSurface BrowserPicture(UIKitWindow* window, UIElement* element, int width, int height);

namespace
{

class ProgressionBrowserKeyed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The chord names the progressions are written in are read through the chord library.
        const std::filesystem::path file = SourceTree() / "data" / "Chords" / "DefaultChords.vqCHRD";
        ASSERT_EQ(chords.LoadListFile(nullptr, file.c_str(), 0), 0);
        progressions = std::make_unique<ChordProgressionDB>(scratch.Path().c_str());
        for (const char* chords : {"C Am F G", "Dm G C"})
        {
            auto* progression = new ChordProgression(PString(chords));
            progression->SetName(chords);
            ASSERT_NE(progressions->AddProgression(progression, "Mine"), nullptr);
        }
        browser = new UIProgressionDB(&parent, progressions.get(), &editor);
    }
    void TearDown() override
    {
        Drop();
        if (window != nullptr) window->Quit();
        UIProgressionDB::CopyGroupName().SetTo(keptCopyGroup.c_str());
    }
    void Drop()
    {
        if (window != nullptr) window->SetRootElement(nullptr, nullptr, true, false);
        if (browser != nullptr) browser->Release();
        browser = nullptr;
        if (progressions != nullptr) progressions->SetBrowserModel(nullptr);
        progressions.reset();
    }
    // The browser and its library go (the library saves what changed); a fresh library reads the folder.
    std::unique_ptr<ChordProgressionDB> Reread()
    {
        Drop();
        auto reread = std::make_unique<ChordProgressionDB>(scratch.Path().c_str());
        reread->LoadLibrary();
        return reread;
    }
    // The chords of the record of this name in the group, as text; "(none)" when there is no such record.
    static std::string ChordsOf(ChordProgressionDB& library, const char* name, const char* group)
    {
        DatabaseRecord* record = library.FindRecord(name, group);
        if (record == nullptr) return "(none)";
        return ChordProgressionDB::GetProgression(record)->GetChordListText(nullptr).String();
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    ChordDB chords;
    Context parent{nullptr, "progression keyed parent"};
    std::unique_ptr<ChordProgressionDB> progressions;
    UIProgressionDB* browser = nullptr;
    UIKitWindow* window = nullptr;
    // The program-wide copy group, put back afterwards.
    const std::string keptCopyGroup{UIProgressionDB::CopyGroupName().View()};
};

} // namespace

// A dropped progression's dialog: the group and name typed (each ended with Return) are what its OK saves,
// and the folder holds the copy afterwards; the proposed name, the chord list, is replaced, not added to.
TEST_F(ProgressionBrowserKeyed, TheSaveDialogSavesTheGroupAndNameTyped)
{
    ChordProgression dropped(PString("C F G C"));
    KeyedFields keyed(platform, browser->PrepareSaveDialog(dropped, "Mine"));
    EXPECT_EQ(keyed.TypeAndReturn("Group:", "Typed Group"), "");
    EXPECT_EQ(keyed.TypeAndReturn("Name:", "Typed Name"), "");
    auto* name = dynamic_cast<UITextControl*>(keyed.Content()->FindChild("Name:"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetText(), "Typed Name");
    DatabaseRecord* saved = browser->SaveFromDialog(keyed.Content());
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(progressions->GetRecordGroup(saved), "Typed Group");

    // An empty name saves nothing.
    EXPECT_EQ(keyed.TypeAndReturn("Name:", ""), "");
    EXPECT_EQ(browser->SaveFromDialog(keyed.Content()), nullptr);

    const std::string expected = ChordsOf(*progressions, "Typed Name", "Typed Group");
    EXPECT_NE(expected.find('F'), std::string::npos) << expected;
    std::unique_ptr<ChordProgressionDB> reread = Reread();
    EXPECT_EQ(ChordsOf(*reread, "Typed Name", "Typed Group"), expected);
    EXPECT_EQ(ChordsOf(*reread, "C Am F G", "Mine"), "C - Am - F - G") << "the library's own records stay";
}

// The copy group typed in the properties: Return keeps it for the next copy, and a click on "Copy
// progressions to group" while the edit is still open copies into what the field shows. The copies are in
// the folder afterwards, the sources where they were.
TEST_F(ProgressionBrowserKeyed, TheCopyGroupTypedIsWhereTheCopiesGo)
{
    for (DatabaseRecord* record : progressions->Records())
        record->SetFlag(record_flag::kSelected, true);
    KeyedFields keyed(platform, browser->PreparePhraseProperties());
    EXPECT_EQ(keyed.TypeAndReturn("Group:", "Returned"), "");
    EXPECT_EQ(UIProgressionDB::CopyGroupName(), "Returned");
    ASSERT_TRUE(keyed.Click("Copy progressions to group"));
    EXPECT_EQ(ChordsOf(*progressions, "C Am F G", "Returned"), "C - Am - F - G");
    EXPECT_EQ(ChordsOf(*progressions, "Dm G C", "Returned"), "Dm - G - C");

    EXPECT_EQ(keyed.Type("Group:", "Clicked"), "");
    ASSERT_TRUE(keyed.Click("Copy progressions to group"));
    EXPECT_EQ(UIProgressionDB::CopyGroupName(), "Clicked");
    EXPECT_EQ(ChordsOf(*progressions, "Dm G C", "Clicked"), "Dm - G - C");

    std::unique_ptr<ChordProgressionDB> reread = Reread();
    for (const char* group : {"Mine", "Returned", "Clicked"})
    {
        SCOPED_TRACE(group);
        EXPECT_EQ(ChordsOf(*reread, "C Am F G", group), "C - Am - F - G");
        EXPECT_EQ(ChordsOf(*reread, "Dm G C", group), "Dm - G - C");
    }
}

// The panel with its search row and its group open, one progression selected, as the program draws it.
TEST_F(ProgressionBrowserKeyed, PanelLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    window = new UIKitWindow(&platform, PRect(0, 0, 320, 300), "progbrowser", "Progressions");
    window->SetRootElement(browser->Panel(), nullptr, true, false);
    browser->SetShowSearch(true);
    browser->ListModel()->ExpandAll();
    browser->ListModel()->SelectRecord(progressions->FindRecord("Dm G C"), false);
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, browser->Panel(), 320, 300), "progression_browser"));
}
