// A new composition for a genre, and rule sets for a scale, built from canned replies of our local chat
// server.
#include "tests/editor/EditorAIRequestsFixture.h"

#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/Track.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <fstream>
#include <ostream>

namespace
{

// The presets the track functions ask for, in a library of the test's own: one list per sound font, named
// after it as the program names them.
constexpr const char* kGeneralUserPresets = R"(#Instrument Presets
name="Standard Drums"; _file="/nowhere/GeneralUser GS-VQ.sf2"; kind="SF2"; _program=0; _bank=128;
name="Acoustic Bass"; _file="/nowhere/GeneralUser GS-VQ.sf2"; kind="SF2"; _program=32; _bank=0;
name="Concert Choir"; _file="/nowhere/GeneralUser GS-VQ.sf2"; kind="SF2"; _program=52; _bank=0;
name="Rock Organ"; _file="/nowhere/GeneralUser GS-VQ.sf2"; kind="SF2"; _program=18; _bank=0;
name="Steel Guitar"; _file="/nowhere/GeneralUser GS-VQ.sf2"; kind="SF2"; _program=25; _bank=0;
)";
constexpr const char* kStringsPresets = R"(#Instrument Presets
name="Strings"; _file="/nowhere/VQStrings.sf2"; kind="SF2"; _program=48; _bank=0;
)";

struct track_row
{
    std::string name;
    bool percussion;
    std::string preset;
    bool operator==(const track_row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const track_row& row)
{
    return out << row.name << (row.percussion ? " (percussion) " : " ") << row.preset;
}

} // namespace

class EditorAISetupTest : public EditorAIRequestsTest
{
protected:
    void SetUp() override
    {
        EditorAIRequestsTest::SetUp();
        for (const auto& [file, presets] : {std::pair{"GeneralUser GS-VQ.sf2", kGeneralUserPresets},
                                            std::pair{"VQStrings.sf2", kStringsPresets}})
        {
            const std::string path = scratch.Path() + "/" + file + ".vqINST";
            std::ofstream(path) << presets;
            ASSERT_EQ(instruments.LoadListFile(nullptr, path.c_str(), 0), 0);
        }
        editor->Preferences().ai_genre = "Funk";
    }

    std::vector<track_row> Tracks()
    {
        std::vector<track_row> rows;
        OnWindow(
            [&]
            {
                Song* song = Current();
                for (int i = 0; i < song->GetTrackCount(); ++i)
                {
                    Track* track = song->GetTrack(i);
                    rows.push_back({std::string(track->GetName().View()),
                                    track->GetType() == Track::kTypePercussion,
                                    std::string(track->GetInstrument().name.View())});
                }
            });
        return rows;
    }

    // Each part: its name, scale, lines, and the chords of its first line.
    std::vector<std::string> Parts()
    {
        std::vector<std::string> parts;
        OnWindow(
            [&]
            {
                SongFragment* root = Current()->rootFragment;
                for (int i = 0; i < root->CountChildren(); ++i)
                {
                    SongFragment* part = root->ChildAt(i);
                    std::string row = std::string(part->name.View()) + " " +
                                      std::string(part->GetScale()->GetName().View()) + " " +
                                      std::to_string(part->CountChildren()) + " lines:";
                    SongFragment* line = part->CountChildren() > 0 ? part->ChildAt(0) : nullptr;
                    for (int j = 0; line != nullptr && j < line->CountChildren(); ++j)
                    {
                        BasicChord chord = line->ChildAt(j)->chord;
                        row += " " + std::string(chord
                                                     .GetDisplayName(0, nullptr, true, false, nullptr, false,
                                                                     false, nullptr)
                                                     .View());
                    }
                    parts.push_back(row);
                }
            });
        return parts;
    }

    void Create(UIButton* button = nullptr)
    {
        OnWindow([&] { editor->AI().AISetupTracks(button); });
        WaitForRequest();
    }
    // The same, answering the save prompt (when the first reply brings it) with answer; how many prompts
    // were asked. It waits for the set-up's request to end, however long its three replies take: giving up
    // after a number of rounds left the save prompt of a slow run open with nobody to answer it.
    int32_t CreateAnswering(int32_t answer, UIButton* button = nullptr)
    {
        // The first reply can bring the prompt before the start's own wait is over: that wait answers too.
        int32_t asked = OnWindowAnsweringEach(answer, [&] { editor->AI().AISetupTracks(button); });
        for (bool running = true; running;)
        {
            asked += OnWindowAnsweringEach(answer, [&] { running = editor->AI().IsAIRequestRunning(); });
            if (running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Drain();
        return asked;
    }

    InstrumentDB instruments;
};

TEST_F(EditorAISetupTest, TracksStructureAndVersesBuildTheNewComposition)
{
    Replies({"<drum kit> <Bass Guitar> <string section> <SYNTHESIZER pad> <Drums>",
             "<intro, 4, 4/4> <verse, 16, 4/4> <chorus, 12, 3/4>",
             "<intro> [C major] [C G]\n<verse> [A minor] [Am F C G]\n<chorus> [F major] [F C]"});
    Song* before = Current();
    UIButton* button = PlaceButton();
    Create(button);

    ASSERT_NE(Current(), before) << "the new composition replaced the old one";
    EXPECT_EQ(Tracks(), (std::vector<track_row>{{"Drum Kit", true, "Standard Drums"},
                                                {"Bass Guitar", false, "Steel Guitar"},
                                                {"String Section", false, "Strings"},
                                                {"Synthesizer Pad", false, "Rock Organ"},
                                                {"Drums", false, "Standard Drums"}}));
    EXPECT_EQ(Parts(),
              (std::vector<std::string>{"intro C Major 1 lines: C G", "verse A Minor 4 lines: Am F C G",
                                        "chorus F Major 3 lines: F C"}));
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Project created using AI");
    const std::vector<std::string> prompts = Prompts();
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_NE(prompts[0].find("Funk"), std::string::npos);
    EXPECT_NE(prompts[2].find("intro"), std::string::npos) << "the verse request names the units";
    bool enabled = false;
    OnWindow([&] { enabled = button->IsEnabled(); });
    EXPECT_TRUE(enabled);
    EXPECT_EQ(editor->AI().CurrentAIBubble(), 0u);
}

TEST_F(EditorAISetupTest, SettingsAndFailuresDecideWhatIsAskedAndKept)
{
    const struct
    {
        const char* label;
        int8_t structure, progressions;
        std::vector<nlohmann::json> replies;
        size_t requests;
        bool newSong;
        std::vector<std::string> parts;
        const char* error;
    } cases[] = {
        {"tracks only: the new song's one part and line",
         0,
         1,
         {"<piano>"},
         1,
         true,
         {"Part 1 C Major 1 lines: C F G C"},
         nullptr},
        {"no progressions: default chords",
         1,
         0,
         {"<piano>", "<verse, 8, 4/4>"},
         2,
         true,
         {"verse C Major 2 lines: I IIm IV V7"},
         nullptr},
        {"structure without items: no parts, and one progression asked for",
         1,
         1,
         {"<piano>", "No structure today.", "[D major] [D A]"},
         3,
         true,
         {},
         nullptr},
        {"failed progression keeps the defaults",
         1,
         1,
         {"<piano>", "<verse, 4, 4/4>", Failure("Rate limited")},
         3,
         true,
         {"verse C Major 1 lines: I IIm IV V7"},
         "Rate limited"},
        {"failed tracks: no composition, the rest is still asked",
         1,
         1,
         {Failure("Invalid key given"), "<verse, 8, 4/4>", "[verse] [D major] [D A]"},
         3,
         false,
         {"verse C Major 1 lines: C F G Am E"},
         "Invalid key given"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        editor->Preferences().ai_setup_track_structure = c.structure;
        editor->Preferences().ai_setup_track_progressions = c.progressions;
        OnWindow([&] { editor->ReplaceSong(MakeSong(), false, nullptr); });
        Song* before = Current();
        const size_t asked = Prompts().size();
        Replies(c.replies);
        // The composition before is thrown away unsaved.
        CreateAnswering(1);
        EXPECT_EQ(Prompts().size() - asked, c.requests);
        EXPECT_EQ(Current() != before, c.newSong);
        EXPECT_EQ(Parts(), c.parts);
        if (c.error != nullptr)
        {
            EXPECT_TRUE(ShowsTextContaining(c.error));
        }
    }
}

TEST_F(EditorAISetupTest, CancelledSavePromptEndsTheSetUp)
{
    Edit("Tempo changed", 100.0f);
    Replies({"<piano>", "<verse, 8, 4/4>", "[C major] [C]"});
    Song* before = Current();
    UIButton* button = PlaceButton();
    EXPECT_EQ(CreateAnswering(2, button), 1) << "the save prompt, cancelled";
    EXPECT_EQ(Current(), before);
    EXPECT_EQ(Prompts().size(), 1u) << "nothing is asked after the prompt was cancelled";
    bool enabled = false;
    OnWindow([&] { enabled = button->IsEnabled(); });
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(Shows(kAIWaitingText));
}

TEST_F(EditorAISetupTest, GenreMenuCreateRunsTheSetUpAfterItsLayerWent)
{
    editor->Preferences().ai_setup_track_structure = 0;
    Replies({"<lead guitar>"});
    Song* before = Current();
    UIButton* create = nullptr;
    OnWindow(
        [&]
        {
            UIElement* menu = editor->CreateAINewCompositionForGenreMenu();
            window->OpenStandardModalLayer2(menu, "New composition", 0, 0, nullptr);
            create = dynamic_cast<UIButton*>(editor->GenreMenuControls()[2]);
        });
    ASSERT_NE(create, nullptr);
    // The click returns at once and its layer closes while the reply is still on its way: the button is gone
    // when the reply comes.
    OnWindow([&] { create->Invoke(1); });
    WaitForRequest();
    ASSERT_NE(Current(), before);
    EXPECT_EQ(Tracks(), (std::vector<track_row>{{"Lead Guitar", false, "Steel Guitar"}}));
    EXPECT_FALSE(Shows(kAIWaitingText));
}

TEST_F(EditorAISetupTest, RuleSetsGoIntoTheRuleLibrary)
{
    ChordProgressionRuleDB library((scratch.Path() + "/ProgressionRules").c_str());
    Reply("I : I(0.5), IV(0.3), V(0.6)\nii7 : V7(1)\nThe [V] leads <home>.");
    UIButton* button = PlaceButton();
    std::vector<ChordProgressionRule*> shown;
    OnWindow(
        [&]
        {
            editor->AI().AICreateChordRuleSet(button, "Major",
                                              [&](ChordProgressionRule* set) { shown.push_back(set); });
        });
    WaitForRequest();
    ASSERT_EQ(shown.size(), 1u);
    ChordProgressionRule* set = shown[0];
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name, "AI 'Major' rules");
    EXPECT_EQ(editor->Preferences().last_edited_rule, "AI 'Major' rules");
    EXPECT_EQ(set->start_rules.CountItems(), 2);
    EXPECT_EQ(set->end_rules.CountItems(), 2);
    ASSERT_EQ(set->transition_rules.CountItems(), 4);
    EXPECT_STREQ(set->transition_rules.ItemAt(3)->cur, "IIm7");
    EXPECT_STREQ(set->transition_rules.ItemAt(3)->next, "V7");
    // The explanation is what is left of the reply, with its marks as bold and italics, in a bubble.
    EXPECT_EQ(editor->AI().AIExplanationText(), "The [b]V[/b] leads [i]home[/i].");
    EXPECT_TRUE(ShowsTextContaining("The [b]V[/b] leads [i]home[/i]."));
    EXPECT_NE(editor->AI().CurrentAIBubble(), 0u);
    const int32_t sets = library.CountRecords();

    // Asked again for the same scale, with the explanation off: the reply replaces the set's rules, no
    // bubble opens and the instructions stay unsent while they are off.
    editor->Preferences().ai_explain_rules = 0;
    editor->Preferences().ai_rules_additional_input = "Only triads.";
    Reply("V : I(1)");
    OnWindow(
        [&]
        {
            editor->AI().AICreateChordRuleSet(button, "Major",
                                              [&](ChordProgressionRule* again) { shown.push_back(again); });
        });
    WaitForRequest();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], set);
    EXPECT_EQ(library.CountRecords(), sets);
    EXPECT_EQ(set->transition_rules.CountItems(), 1);
    EXPECT_TRUE(editor->AI().AIExplanationText().IsEmpty());
    EXPECT_EQ(Prompts().back().find("Only triads."), std::string::npos);

    // A failing service shows its error; the set made before keeps its rules, and a scale without a set yet
    // gets none.
    server.SetReply("completions", Failure("Service unavailable"));
    for (const char* scale : {"Major", "Dorian"})
    {
        OnWindow(
            [&]
            {
                editor->AI().AICreateChordRuleSet(
                    button, scale, [&](ChordProgressionRule* failed) { shown.push_back(failed); });
            });
        WaitForRequest();
    }
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(ShowsTextContaining("Service unavailable"));
    EXPECT_EQ(shown[2], set);
    EXPECT_EQ(set->transition_rules.CountItems(), 1);
    EXPECT_EQ(shown[3], nullptr);
    EXPECT_EQ(library.CountRecords(), sets);

    // A reply without a single rule is refused with its message, for a scale with a set and one without.
    Reply("No rules today.");
    for (const char* scale : {"Major", "Lydian"})
    {
        OnWindow(
            [&]
            {
                editor->AI().AICreateChordRuleSet(
                    button, scale, [&](ChordProgressionRule* empty) { shown.push_back(empty); });
            });
        WaitForRequest();
    }
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_TRUE(ShowsTextContaining("The AI reply held no chord rules."));
    EXPECT_EQ(shown[4], set);
    EXPECT_EQ(set->transition_rules.CountItems(), 1);
    EXPECT_EQ(shown[5], nullptr);
    EXPECT_EQ(library.CountRecords(), sets);
}
