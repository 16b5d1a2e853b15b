// The editor's phrase requests against our local chat test server: the prompt the AI phrase preferences make,
// the phrase the reply puts on the track or into the selected phrase, and the replies that change nothing.
#include "tests/editor/EditorAIRequestsFixture.h"

#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr const char* kThreeNotes = "Here you go: [ 0 1 C4 | 1 1 E4 | 2 2 G4 ]";

std::vector<int> PitchesOf(const PhraseDef& phrase)
{
    std::vector<int> pitches;
    for (int i = 0; i < phrase.notes.CountEvents(); ++i)
        pitches.push_back(phrase.notes.EventAt(i).note_fixed);
    return pitches;
}
} // namespace

class EditorAIPhraseTest : public EditorAIRequestsTest
{
protected:
    // A selected track whose one phrase (selected too) plays D4 for a beat, then F4 for two.
    Track* AddTrackWithPhrase(bool selectPhrase)
    {
        Track* track = nullptr;
        OnWindow(
            [&]
            {
                track = editor->AddNewTrack(nullptr, 0, false, -1);
                ASSERT_NE(track, nullptr);
                track->selected = 1;
                PhraseDef definition;
                definition.length = 1024;
                definition.notes.length = 1024;
                for (auto [start, length, pitch] : {std::tuple{0, 256, 62}, std::tuple{256, 512, 65}})
                {
                    PhraseNoteEvent event;
                    event.start = start;
                    event.length = length;
                    event.flags = PhraseNoteEvent::kAbsoluteNote;
                    event.note_rendered = event.note_fixed = static_cast<int16_t>(pitch);
                    event.note_index = static_cast<int8_t>(pitch);
                    definition.notes.AddEvent(event);
                }
                auto phrase = std::make_unique<PhraseInstance>(&definition);
                PhraseInstance* placed = track->AddNewPhrase(std::move(phrase), 0);
                ASSERT_NE(placed, nullptr);
                placed->selected = selectPhrase ? 1 : 0;
                track->Update();
            });
        return track;
    }

    PhraseInstance* Suggest(bool variation)
    {
        PhraseInstance* result = nullptr;
        bool ended = false;
        UIButton* button = PlaceButton();
        OnWindow(
            [&]
            {
                auto done = [&](PhraseInstance* phrase)
                {
                    result = phrase;
                    ended = true;
                };
                if (variation)
                    editor->AI().AISuggestPhraseVariation(button, done);
                else
                    editor->AI().AISuggestPhrase(button, done);
            });
        WaitForRequest();
        EXPECT_TRUE(ended);
        return result;
    }
};

TEST_F(EditorAIPhraseTest, PhraseLandsInTheSelectedTrackAtTheCursor)
{
    Track* track = AddTrackWithPhrase(false);
    EditorPreferences& p = editor->Preferences();
    p.ai_phrase_type = "Melody";
    p.ai_phrase_length = 2048;
    p.ai_phrase_note_kind = 6;
    p.ai_phrase_allow_additional_input = 1;
    p.ai_phrase_additional_input = "Stay within one octave.";
    p.ai_genre = "Rock";
    OnWindow([&] { editor->GetTransportModel().SetCursorQuietly(2048); });
    Reply(kThreeNotes);

    PhraseInstance* placed = Suggest(false);

    ASSERT_NE(placed, nullptr);
    OnWindow(
        [&]
        {
            EXPECT_EQ(placed->track, track);
            EXPECT_EQ(placed->start, 2048);
            EXPECT_EQ(PitchesOf(placed->definition), (std::vector<int>{60, 64, 67}));
            EXPECT_EQ(track->GetPhraseCount(), 2);
        });
    const std::vector<std::string> prompts = Prompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].rfind("Create a 8-quarter note 'Melody' phrase for genre 'Rock'.", 0), 0u)
        << prompts[0];
    EXPECT_NE(prompts[0].find("Stay within one octave."), std::string::npos);
    EXPECT_NE(prompts[0].find("Don't give any explanation"), std::string::npos);
}

TEST_F(EditorAIPhraseTest, PreferencesShapeTheRequest)
{
    const struct
    {
        const char* label;
        const char* type;
        int32_t length, noteKind;
        int8_t explain, allowInput;
        const char* present;
        const char* absent;
    } cases[] = {
        {"chord-relative chords ask for a harmonic rhythm", "Chords", 4096, 3, 0, 0,
         "Create a 16-quarter note harmonic rhythm for chords", "Avoid nothing"},
        {"no type and no length", "", 0, 0, 0, 0, "Create a phrase.", "-quarter note"},
        {"explained", "Bass", 1024, 6, 1, 0, "Explain your choices", "Don't give any explanation"},
        {"extra input when allowed", "Bass", 1024, 6, 0, 1, "Avoid nothing", "Explain your choices"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EditorPreferences& p = editor->Preferences();
        p.ai_phrase_type = c.type;
        p.ai_phrase_length = c.length;
        p.ai_phrase_note_kind = c.noteKind;
        p.ai_explain_phrase = c.explain;
        p.ai_phrase_allow_additional_input = c.allowInput;
        p.ai_phrase_additional_input = "Avoid nothing";
        const size_t before = Prompts().size();
        Reply(kThreeNotes);
        Suggest(false);
        const std::vector<std::string> prompts = Prompts();
        ASSERT_EQ(prompts.size(), before + 1);
        EXPECT_NE(prompts.back().find(c.present), std::string::npos) << prompts.back();
        EXPECT_EQ(prompts.back().find(c.absent), std::string::npos) << prompts.back();
    }
}

TEST_F(EditorAIPhraseTest, RepliesWithoutAPhraseAddNothingAndSayWhy)
{
    Track* track = AddTrackWithPhrase(false);
    const struct
    {
        const char* label;
        nlohmann::json reply;
        const char* shown;
    } cases[] = {
        {"words only", "I cannot write music today.", "The AI reply holds no phrase"},
        {"an empty phrase", "[ ]", "The AI reply holds no phrase"},
        {"notes out of range", "[ 0 1 C12 | 1 1 300 ]", "The AI reply holds no phrase"},
        {"a failed request", Failure("quota exceeded"), "quota exceeded"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Replies({c.reply});
        EXPECT_EQ(Suggest(false), nullptr);
        EXPECT_TRUE(ShowsTextContaining(c.shown));
        OnWindow([&] { EXPECT_EQ(track->GetPhraseCount(), 1); });
    }
}

TEST_F(EditorAIPhraseTest, VariationReplacesTheSelectedPhrase)
{
    Track* track = AddTrackWithPhrase(true);
    editor->Preferences().ai_genre = "Jazz";
    editor->Preferences().ai_mood = "Calm";
    editor->Preferences().ai_phrase_type = "";
    Reply(kThreeNotes);

    PhraseInstance* varied = Suggest(true);

    ASSERT_NE(varied, nullptr);
    OnWindow(
        [&]
        {
            EXPECT_EQ(track->GetPhraseCount(), 1);
            EXPECT_EQ(varied, track->GetPhrase(0));
            EXPECT_EQ(PitchesOf(varied->definition), (std::vector<int>{60, 64, 67}));
        });
    const std::vector<std::string> prompts = Prompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("I give you a 4-quarter note phrase"), std::string::npos) << prompts[0];
    EXPECT_NE(prompts[0].find("better suit the genre and mood . "), std::string::npos) << prompts[0];
    EXPECT_NE(prompts[0].find("The input phrase:\n[ 0 1 D4 | 1 2 F4 ]"), std::string::npos) << prompts[0];
}

TEST_F(EditorAIPhraseTest, VariationWithoutASelectedPhraseAsksNothing)
{
    AddTrackWithPhrase(false);
    Reply(kThreeNotes);
    EXPECT_EQ(Suggest(true), nullptr);
    EXPECT_TRUE(ShowsTextContaining("Please select a phrase to vary first"));
    EXPECT_TRUE(Prompts().empty());
}

TEST(AIPhraseText, LengthsAndPhrasesInTheReplyFormat)
{
    EXPECT_EQ(std::string(AIPhraseLengthText(2048).String()), "8/4");
    EXPECT_EQ(std::string(AIPhraseLengthText(384).String()), "1.5/4");
    EXPECT_EQ(std::string(AIPhraseLengthText(0).String()), "");
}
