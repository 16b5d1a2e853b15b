// The AI settings menu's phrase requests against our chat test server on loopback, from the menu's buttons
// to the phrase on the track: a new phrase in the selected track at the cursor, and a variation that replaces
// the selected phrase.
#include "tests/editor/EditorAIRequestsFixture.h"

#include "editor/EditorPreferences.h"
#include "editor/songview/SongEditorContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "tests/support/ElementSearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class AIPhraseMenu : public EditorAIRequestsTest
{
protected:
    void SetUp() override
    {
        EditorAIRequestsTest::SetUp();
        OnWindow([&] { songEditor = new SongEditorContext(editor.get(), editor->GetBusContext(), nullptr); });
        // The menu's model list may ask the service first: its request ends before a phrase is asked for.
        OnWindow([&] { menu.reset(songEditor->CreateAISettingsMenu()); });
        WaitForRequest();
    }
    void TearDown() override
    {
        OnWindow([&] { editor->AI().CancelAIRequest(); });
        WaitForRequest();
        OnWindow(
            [&]
            {
                menu.reset();
                songEditor->Release();
            });
        EditorAIRequestsTest::TearDown();
    }

    void Press(const char* label)
    {
        OnWindow(
            [&]
            {
                UIButton* button = FindButtonLabelled(menu.get(), label);
                ASSERT_NE(button, nullptr) << label;
                button->Invoke(1);
            });
        WaitForRequest();
    }

    static std::vector<int> Pitches(const PhraseInstance& phrase)
    {
        std::vector<int> pitches;
        for (int i = 0; i < phrase.definition.notes.CountEvents(); ++i)
            pitches.push_back(phrase.definition.notes.EventAt(i).note_fixed);
        return pitches;
    }

    SongEditorContext* songEditor = nullptr;
    std::unique_ptr<UIElement> menu;
};

TEST_F(AIPhraseMenu, TheButtonsPutTheRepliedPhraseOnTheTrack)
{
    Track* track = nullptr;
    OnWindow(
        [&]
        {
            track = editor->AddNewTrack(nullptr, 0, false, -1);
            ASSERT_NE(track, nullptr);
            track->selected = 1;
            editor->GetTransportModel().SetCursorQuietly(1024);
        });
    ASSERT_NE(track, nullptr);
    editor->Preferences().ai_phrase_type = "Bass";
    Reply("[ 0 1 C3 | 1 1 G3 ]");
    Press("Suggest phrase");
    PhraseInstance* placed = nullptr;
    OnWindow(
        [&]
        {
            ASSERT_EQ(track->GetPhraseCount(), 1);
            placed = track->GetPhrase(0);
            EXPECT_EQ(placed->start, 1024);
            EXPECT_EQ(Pitches(*placed), (std::vector<int>{48, 55}));
            placed->selected = 1;
        });
    ASSERT_FALSE(Prompts().empty());
    EXPECT_NE(Prompts().back().find("'Bass' phrase"), std::string::npos) << Prompts().back();

    Reply("[ 0 2 D3 | 2 2 A3 ]");
    Press("Vary selected phrase");
    OnWindow(
        [&]
        {
            ASSERT_EQ(track->GetPhraseCount(), 1);
            EXPECT_EQ(Pitches(*track->GetPhrase(0)), (std::vector<int>{50, 57}));
        });
    EXPECT_NE(Prompts().back().find("The input phrase:\n[ 0 1 C3 | 1 1 G3 ]"), std::string::npos)
        << Prompts().back();
}
} // namespace
