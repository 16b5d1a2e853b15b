// A double click on a phrase of the Composition page in the editor started as the program starts it: a
// melody the melody editor made opens in the "Melody Editor" page, any other phrase in the "Phrase Editor".
// The phrase browser's Edit (and its double click) sends a library record the same way.
#include "StartedEditorFixture.h"

#include "editor/browsers/UIPhraseDB.h"
#include "editor/melody/MelodyEditorContext.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/songview/SongView.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UITabGroup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class MelodyPhraseDoubleClick : public StartedEditor
{
protected:
    void RegisterPanels(TESKEditor& e) override
    {
        RegisterPhraseEditorPage(e);
        RegisterMelodyEditorPage(e);
    }

    std::string SelectedTab() const
    {
        const UITabGroup* tabs = editor->MainTabs();
        if (tabs == nullptr || tabs->GetSelectedTab() < 0) return "";
        return tabs->TabAt(tabs->GetSelectedTab())->name.String();
    }
};

TEST_F(MelodyPhraseDoubleClick, AMelodyOpensInTheMelodyEditorPageAndAPlainPhraseInThePhraseEditor)
{
    auto* melody = dynamic_cast<MelodyEditorContext*>(editor->GetBusContext()->FindChild("melodyeditor"));
    ASSERT_NE(melody, nullptr);
    std::string plainTab;
    std::string melodyTab;
    PhraseInstance* opened = nullptr;
    PhraseInstance* made = nullptr;
    OnWindow(
        [&]
        {
            Song* song = editor->GetSong();
            SongView* view = SongEditorContext::SongViewOf(editor);
            if (song == nullptr || view == nullptr) return;
            auto* track = new Track(Track::kTypeMIDI, song->nextTrackId++, nullptr, song, false);
            track->SetName("Lead");
            song->AddTrack(track);
            // The melody page's own phrase, as its generator made it, put on the track; and a plain phrase.
            made = new PhraseInstance(melody->Definition());
            track->AddPhrase(made, 0);
            auto* plain = new PhraseInstance();
            plain->definition.name = "Plain";
            plain->definition.length = plain->length = 1024;
            track->AddPhrase(plain, 2048);
            view->UpdateLayout(true);

            view->OpenPhraseByDoubleClick(nullptr, plain);
            plainTab = SelectedTab();
            view->OpenPhraseByDoubleClick(nullptr, made);
            melodyTab = SelectedTab();
            opened = melody->CompositionInstance();
        });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(plainTab, "Phrase Editor");
    EXPECT_EQ(melodyTab, "Melody Editor");
    EXPECT_EQ(opened, made) << "the page edits the composition's phrase";
    OnWindow([&] { melody->ForgetCompositionInstance(made); });
}

TEST_F(MelodyPhraseDoubleClick, ABrowserMelodyOpensInTheMelodyEditorPageUnderItsLibraryGroup)
{
    auto* melody = dynamic_cast<MelodyEditorContext*>(editor->GetBusContext()->FindChild("melodyeditor"));
    auto* browser = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild("UIPhraseDB"));
    PhraseDB* phrases = GetPhraseDB();
    ASSERT_NE(melody, nullptr);
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(phrases, nullptr);
    std::string plainTab;
    std::string melodyTab;
    bool opened = false;
    OnWindow(
        [&]
        {
            // A melody the page made, stored in the library under a group, and a plain phrase.
            auto stored = std::make_unique<PhraseDef>(*melody->Definition());
            stored->name = "Browser Motive";
            DatabaseRecord* motive = phrases->AddPhraseDef(true, std::move(stored), "Leads", false);
            auto plainDefinition = std::make_unique<PhraseDef>();
            plainDefinition->name = "Browser Plain";
            plainDefinition->length = 1024;
            DatabaseRecord* plain = phrases->AddPhraseDef(true, std::move(plainDefinition), "Leads", false);
            if (motive == nullptr || plain == nullptr) return;
            // The page starts on a new melody: an opened record is told apart from it by its name.
            melody->ResetToNewMelody(false);

            browser->OpenRecordForEditing(plain);
            plainTab = SelectedTab();
            opened = browser->OpenRecordForEditing(motive);
            melodyTab = SelectedTab();
            phrases->RemoveRecord(motive);
            phrases->RemoveRecord(plain);
        });
    EXPECT_EQ(plainTab, "Phrase Editor");
    EXPECT_TRUE(opened);
    EXPECT_EQ(melodyTab, "Melody Editor");
    EXPECT_TRUE(melody->EditingLibraryPhrase());
    EXPECT_EQ(melody->libraryPhraseName, "Browser Motive");
    EXPECT_EQ(melody->libraryCategory, "Leads");
}
} // namespace
