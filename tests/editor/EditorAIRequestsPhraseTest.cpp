// The editor's phrase requests against our local chat test server: the prompt the AI phrase preferences make,
// the phrase the reply puts on the track or into the selected phrase, and the replies that change nothing.
#include "tests/editor/EditorAIRequestsFixture.h"

#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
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
        PhraseInstance* phrase = AddPhrase(0, {{0, 256, 62}, {256, 512, 65}}, selectPhrase);
        return phrase != nullptr ? phrase->track : nullptr;
    }

    // A selected track with one phrase of absolute notes (start, length, pitch) at the tick at.
    PhraseInstance* AddPhrase(int32_t at, const std::vector<std::tuple<int, int, int>>& notes, bool select,
                              int32_t length = 1024)
    {
        PhraseInstance* placed = nullptr;
        OnWindow(
            [&]
            {
                Track* track = editor->AddNewTrack(nullptr, 0, false, -1);
                ASSERT_NE(track, nullptr);
                track->selected = 1;
                PhraseDef definition;
                definition.length = length;
                definition.notes.length = length;
                for (auto [start, noteLength, pitch] : notes)
                {
                    PhraseNoteEvent event;
                    event.start = start;
                    event.length = noteLength;
                    event.flags = PhraseNoteEvent::kAbsoluteNote;
                    event.note_rendered = event.note_fixed = static_cast<int16_t>(pitch);
                    event.note_index = static_cast<int8_t>(pitch);
                    definition.notes.AddEvent(event);
                }
                auto phrase = std::make_unique<PhraseInstance>(&definition);
                placed = track->AddNewPhrase(std::move(phrase), at);
                ASSERT_NE(placed, nullptr);
                placed->selected = select ? 1 : 0;
                track->Update();
            });
        return placed;
    }

    // The pitches the phrase plays, in order.
    std::vector<int> Sounding(const PhraseInstance& phrase)
    {
        std::vector<int> pitches;
        OnWindow(
            [&]
            {
                const PhraseNoteList& notes = phrase.rendered_notes;
                for (int i = 0; i < notes.CountEvents(); ++i)
                    if (const PhraseNoteEvent& e = notes.EventAt(i);
                        !e.IsDeleted() && PhraseNoteList::IsSounding(e) && e.length > 0)
                        pitches.push_back(e.note_rendered);
            });
        return pitches;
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

// In the second bar (F, then G in the third) of C major: F4 and A4 for a beat each, C6 for two beats, and B3
// at the next bar.
const std::vector<std::tuple<int, int, int>> kPhraseOverFAndG = {
    {0, 256, 65}, {256, 256, 69}, {512, 512, 84}, {1024, 256, 59}};

// The selected phrase goes out in the chosen note kind, each note against the chord and the scale where it
// sounds, and the reply that hands it back unchanged sounds as it did, also for a transposed phrase.
TEST_F(EditorAIPhraseTest, VariationGoesOutAndComesBackInTheChosenNoteKind)
{
    const struct
    {
        const char* label;
        int32_t noteKind;
        int32_t transpose;
        const char* title;  // the request title's end
        const char* format; // the start of the format's explanation; null: none
        const char* input;  // the phrase as sent, null when not compared
    } cases[] = {
        {"absolute notes", 6, 0, "for length 8/4 using absolute notes",
         " The provided phrase is in the format \"[ note_position_1 note_duration_1 note_1 |",
         "The input phrase:\n[ 0 1 F4 | 1 1 A4 | 2 2 C6 | 4 1 B3 ]"},
        {"absolute notes, transposed", 6, 2, "using absolute notes",
         " The provided phrase is in the format \"[ note_position_1 note_duration_1 note_1 |",
         "The input phrase:\n[ 0 1 G4 | 1 1 B4 | 2 2 D6 | 4 1 C#4 ]"},
        {"chord-relative notes", 3, 0, "for length 8/4 using chord-relative notes",
         " The provided phrase uses chord relative notes: 0 is the chord root note,",
         "The input phrase:\n[ 0 1 0 | 1 1 1 | 2 2 2+1oct | 4 1 1-1oct ]"},
        // An octave up keeps the notes on the chords, which a phrase of absolute notes transposed otherwise
        // leaves: the format knows only chord notes.
        {"chord-relative notes, transposed", 3, 12, "using chord-relative notes",
         " The provided phrase uses chord relative notes: 0 is the chord root note,", nullptr},
        {"scale-relative notes", 0, 0, "for length 8/4 using scale-relative notes",
         " The provided phrase uses scale relative notes: 0 is the root note (I),",
         "The input phrase:\n[ 0 1 3 | 1 1 5 | 2 2 14 | 4 1 -1 ]"},
        // A kind the reader does not know asks in note names, without a format.
        {"another kind", 9, 0, "for length 8/4", nullptr,
         "adding comments.The input phrase:\n[ 0 1 F4 | 1 1 A4 | 2 2 C6 | 4 1 B3 ]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseInstance* phrase = AddPhrase(1024, kPhraseOverFAndG, true, 2048);
        ASSERT_NE(phrase, nullptr);
        OnWindow(
            [&]
            {
                phrase->transpose_amount = c.transpose;
                phrase->track->MarkDirty(0, 0x7fffff, true);
                phrase->track->Update();
            });
        const std::vector<int> before = Sounding(*phrase);
        if (c.transpose == 0)
        {
            EXPECT_EQ(before, (std::vector<int>{65, 69, 84, 59}));
        }
        editor->Preferences().ai_phrase_note_kind = c.noteKind;
        editor->Preferences().ai_phrase_type = "";
        Reply("");
        Suggest(true);
        const std::string prompt = Prompts().back();
        const size_t sent = prompt.find("The input phrase:\n");
        ASSERT_NE(sent, std::string::npos) << prompt;
        const size_t end = prompt.find(" ]", sent);
        ASSERT_NE(end, std::string::npos) << prompt;
        const std::string phraseText = prompt.substr(sent + 18, end + 2 - (sent + 18));
        EXPECT_TRUE(helper.fRequestTitle.EndsWith(c.title)) << helper.fRequestTitle.String();
        if (c.format != nullptr)
        {
            EXPECT_NE(prompt.find(c.format), std::string::npos) << prompt;
        }
        else
        {
            EXPECT_EQ(prompt.find("The provided phrase"), std::string::npos) << prompt;
        }
        if (c.input != nullptr)
        {
            EXPECT_NE(prompt.find(c.input), std::string::npos) << prompt;
        }

        // Echoed back, the phrase sounds as it did, its transposition now in its notes.
        Reply("Here it is again: " + phraseText);
        PhraseInstance* varied = Suggest(true);
        ASSERT_EQ(varied, phrase);
        EXPECT_EQ(Sounding(*varied), before);
        OnWindow(
            [&]
            {
                EXPECT_EQ(varied->transpose_amount, 0);
                phrase->selected = 0;
            });
    }
}

// A reply in a relative kind is read in it and sounds under the harmony of the varied phrase: the second
// bar's F and the third bar's G over C major.
TEST_F(EditorAIPhraseTest, RelativeRepliesSoundUnderTheHarmonyOfThePhrase)
{
    const struct
    {
        int32_t noteKind;
        const char* reply;
        std::vector<int> sounding;
    } cases[] = {
        {0, "[ 0 1 0 | 1 1 4 | 2 1 7 | 4 1 -1 ]", {60, 67, 72, 59}},
        {3, "[ 0 1 0 | 1 1 2 | 2 1 1+1oct | 4 1 0-1oct ]", {65, 72, 81, 55}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reply);
        PhraseInstance* phrase = AddPhrase(1024, kPhraseOverFAndG, true, 2048);
        ASSERT_NE(phrase, nullptr);
        editor->Preferences().ai_phrase_note_kind = c.noteKind;
        Reply(c.reply);
        ASSERT_EQ(Suggest(true), phrase);
        EXPECT_EQ(Sounding(*phrase), c.sounding);
        OnWindow([&] { phrase->selected = 0; });
    }
}

TEST(AIPhraseText, LengthsAndPhrasesInTheReplyFormat)
{
    EXPECT_EQ(std::string(AIPhraseLengthText(2048).String()), "8/4");
    EXPECT_EQ(std::string(AIPhraseLengthText(384).String()), "1.5/4");
    EXPECT_EQ(std::string(AIPhraseLengthText(0).String()), "");
}
