// The AI settings menu's phrase requests against our chat test server on loopback, from the menu's buttons
// to the phrase on the track: a new phrase in the selected track at the cursor, a variation that replaces the
// selected phrase, and the menu's phrase settings that shape the request.
#include "tests/editor/EditorAIRequestsFixture.h"

#include "editor/EditorPreferences.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UILengthController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "tests/support/ElementSearch.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Works the song editor's AI settings menu as a user would and checks both ends of a phrase
// request: the prompt the server received and the notes that end up on the track. A test puts its
// answer in place with Reply() and then calls Press(), which invokes a button and waits for the
// request to end, so that the lines after it can read Prompts() and the track. Choose() works a
// menu field through a test window of its own. SetUp() builds context and menu once; TearDown()
// ends a running request before it takes them down.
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
        // A request still under way is cancelled and waited for first, so that its reply does not
        // arrive while the menu and the context are being destroyed.
        OnWindow([&] { editor->AI().CancelAIRequest(); });
        WaitForRequest();
        OnWindow(
            [&]
            {
                // The menu goes before the context that created it, and the context is given up
                // with Release(), not deleted.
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
                // A failed ASSERT leaves just the lambda: the wait below still runs and the test
                // goes on, so a wrong label also shows in the checks that follow.
                ASSERT_NE(button, nullptr) << label;
                button->Invoke(1);
            });
        WaitForRequest();
    }

    // Reads note_fixed from the phrase's definition, which suits replies in absolute notes: C3
    // gives 48 and G3 gives 55. Notes relative to a scale are read from rendered_notes instead, as
    // the settings test does.
    static std::vector<int> Pitches(const PhraseInstance& phrase)
    {
        std::vector<int> pitches;
        for (int i = 0; i < phrase.definition.notes.CountEvents(); ++i)
            pitches.push_back(phrase.definition.notes.EventAt(i).note_fixed);
        return pitches;
    }

    // Null stands for two cases, no element of that name and an element of another type, so
    // callers check the result. Elements without a name are skipped, since strcmp must not get a
    // null pointer.
    template <typename T> T* Named(const char* name)
    {
        return dynamic_cast<T*>(menu->FindIf(
            [name](UIElement* e) { return e->GetName() != nullptr && !std::strcmp(e->GetName(), name); }));
    }

    // The user picks the entry with that label from the field's pop-up, which a test window answers.
    void Choose(const char* field, const char* label)
    {
        OnWindow(
            [&]
            {
                auto* chosen = Named<UIMenuField>(field);
                ASSERT_NE(chosen, nullptr) << field;
                // The window lives for this one choice. It is created after the check above, so an
                // early return leaves the menu attached to nothing.
                TestWindow host;
                host.popUpAnswer = [label](PPoint, UIPopUp* popUp) -> UIMenuItem*
                {
                    for (UIMenuItem* item : popUp->Items())
                        if (item->Label() == label) return item;
                    return nullptr;
                };
                host.Adopt(menu.get());
                // Laid out at its preferred size, as its layer shows it, so that the press meets the field.
                menu->CalculateGroupLimits();
                // At least one unit each way, so that the frame is not empty even if a preferred
                // size is 0.
                const float width = std::max(menu->PreferredWidth(), 1.0f);
                const float height = std::max(menu->PreferredHeight(), 1.0f);
                menu->SetFrame(PRect(0, 0, width, height));
                menu->RecalculateLayout(width, height);
                const PRect area = UIMenuField::PressArea(chosen);
                chosen->MouseDown(PPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2), 1, 1,
                                  0);
                // The menu outlives host, so it is detached before host goes out of scope and does
                // not keep a window that is gone.
                UIElement::SetWindow(menu.get(), nullptr);
            });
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
            // A cursor away from 0, so that the start of 1024 expected below has to come from the
            // cursor.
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
            // Selecting the placed phrase makes it the input of the variation requested next.
            placed->selected = 1;
        });
    ASSERT_FALSE(Prompts().empty());
    EXPECT_NE(Prompts().back().find("'Bass' phrase"), std::string::npos) << Prompts().back();

    Reply("[ 0 2 D3 | 2 2 A3 ]");
    Press("Vary selected phrase");
    OnWindow(
        [&]
        {
            // Still one phrase: the variation took the place of its input and was not added beside
            // it. The phrase is fetched from the track again, because placed may point to the
            // replaced one.
            ASSERT_EQ(track->GetPhraseCount(), 1);
            EXPECT_EQ(Pitches(*track->GetPhrase(0)), (std::vector<int>{50, 57}));
        });
    // The phrase on the track is written back in the notation of the reply: 48 and 55 appear as C3
    // and G3 again.
    EXPECT_NE(Prompts().back().find("The input phrase:\n[ 0 1 C3 | 1 1 G3 ]"), std::string::npos)
        << Prompts().back();
}

// What is set in the menu's phrase settings is what the next request asks for, and its reply is read in the
// chosen note kind.
TEST_F(AIPhraseMenu, ThePhraseSettingsShapeTheNextRequest)
{
    Track* track = nullptr;
    OnWindow(
        [&]
        {
            track = editor->AddNewTrack(nullptr, 0, false, -1);
            ASSERT_NE(track, nullptr);
            track->selected = 1;
            editor->GetTransportModel().SetCursorQuietly(0);
        });
    ASSERT_NE(track, nullptr);
    EditorPreferences& p = editor->Preferences();
    p.ai_phrase_type = "Melody";
    // 6 is the kind stored for absolute notes, so scale-relative wording in the prompt has to come
    // from the choice made through the field.
    p.ai_phrase_note_kind = 6;
    p.ai_phrase_allow_additional_input = 0;
    p.ai_phrase_additional_input = "";
    p.ai_explain_phrase = 0;
    Choose("ai_phrase_note_kind", "Scale-relative notes");
    OnWindow(
        [&]
        {
            auto* length = Named<UILengthController>("ai_phrase_length");
            auto* allow = Named<UICheckBox>("ai_phrase_allow_additional_input");
            auto* text = Named<UITextControl>("ai_phrase_additional_input");
            auto* explain = Named<UICheckBox>("ai_explain_phrase");
            ASSERT_NE(length, nullptr);
            ASSERT_NE(allow, nullptr);
            ASSERT_NE(text, nullptr);
            ASSERT_NE(explain, nullptr);
            // At 256 ticks to the quarter note, 1536 ticks are the 6 quarter notes named in the
            // prompt.
            length->SetLength(1536, true, 4);
            allow->SetState(1);
            allow->Invoke(1);
            text->SetText("Only step-wise motion.");
            text->onChange(text);
            explain->SetState(1);
            explain->Invoke(1);
        });
    // The last number of each group is a scale step counted from 0, so 0, 2 and 4 are the first,
    // third and fifth notes of the scale. The words after the bracket must not disturb the reading
    // of the notes.
    Reply("[ 0 1 0 | 1 1 2 | 2 4 4 ] Rising through the triad.");
    Press("Suggest phrase");

    ASSERT_FALSE(Prompts().empty());
    const std::string prompt = Prompts().back();
    // rfind() from position 0 can match at the very start alone, so this checks the prompt's
    // opening words.
    EXPECT_EQ(prompt.rfind("Create a 6-quarter note 'Melody' phrase. Use scale relative notes:", 0), 0u)
        << prompt;
    EXPECT_NE(
        prompt.find("refrain from adding comments. Only step-wise motion. Explain your choices in a few "
                    "sentences."),
        std::string::npos)
        << prompt;
    OnWindow(
        [&]
        {
            ASSERT_EQ(track->GetPhraseCount(), 1);
            const PhraseNoteList& notes = track->GetPhrase(0)->rendered_notes;
            std::vector<int> pitches;
            for (int i = 0; i < notes.CountEvents(); ++i)
                pitches.push_back(notes.EventAt(i).note_rendered);
            // C, E and G over C major.
            EXPECT_EQ(pitches, (std::vector<int>{60, 64, 67}));
        });
}
} // namespace
