// The timeline inspector's song edits on an editor with a window: each command on a fixture composition as a
// table of what moved where, then one undo back to a composition that saves byte for byte as before.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "framework/LocaleFreeNumbers.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/KeyCodes.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UIValueSelector.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
uint32_t Code(const char* text)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

// The composition every case starts from:
//   Part 1 (4/4, 120): one line of four 1024-tick slots        0 to 4096
//   Part 2 (3/4, 90):  one line of three 768-tick slots        4096 to 6400
//   Part 3 (4/4, 140): one line of two 1024-tick slots         6400 to 8448
// Track "Melody": A 0+1024, B 1024+2048 (across a slot edge), C 4096+768, D 6400+2048; a modulation curve
// with points at 0, 1536, 4096, 6400 and 7000.
Song* FixtureComposition()
{
    auto* song = new Song;
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    const auto part = [root](float tempo, TimeSignature signature, std::vector<int32_t> slots)
    {
        auto* node = new SongFragment;
        node->tempo = tempo;
        node->signature = signature;
        root->AddChild(node);
        auto* line = new SongFragment;
        node->AddChild(line);
        for (int32_t length : slots)
        {
            auto* slot = new SongFragment;
            slot->length = length;
            line->AddChild(slot);
        }
    };
    part(120.0f, TimeSignature::FourFour(), {1024, 1024, 1024, 1024});
    part(90.0f, TimeSignature(3, 4), {768, 768, 768});
    part(140.0f, TimeSignature::FourFour(), {1024, 1024});
    song->InvalidateAll();
    song->UpdateStructure();

    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, song, false);
    track->SetName("Melody");
    song->AddTrack(track);
    const auto put = [song, track](const char* name, int32_t start, int32_t length)
    {
        PhraseDef def;
        def.name = name;
        def.length = length;
        def.notes.length = length;
        for (int32_t at = 0; at < length; at += 256)
            def.notes.AddEvent(PhraseNoteEvent(at, 200, 60, 100));
        auto* p = new PhraseInstance(&def);
        p->start = start;
        p->length = length;
        p->track = track;
        p->id = song->nextPhraseId++;
        track->phrases.AddItem(p);
    };
    put("A", 0, 1024);
    put("B", 1024, 2048);
    put("C", 4096, 768);
    put("D", 6400, 2048);
    track->phrasesChanged = 1;
    track->ValidatePhrases();
    track->ccCurves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* modulation = track->ccCurves->AddCurve(1, 0);
    for (int32_t tick : {0, 1536, 4096, 6400, 7000})
        modulation->AddPoint(tick, 0.5f);
    // Rendered, as the editor has it: splits work on the rendered notes.
    song->InvalidateAll();
    song->RenderPhrases2(true);
    for (PhraseInstance* p : track->phrases)
        p->rendered_notes = p->definition.notes;
    return song;
}

struct EditCase
{
    const char* label;
    std::vector<const char*> codes; // sent in turn; the last one is the edit under test
    int32_t start, end;             // the range (enabled when start < end)
    int32_t cursor;
    // What the composition looks like afterwards: each line as "start signature tempo: slots", each phrase as
    // "name@start+length", the curve's point ticks, the playback position.
    std::vector<std::string> lines;
    std::vector<std::string> phrases;
    std::vector<int32_t> points;
    int32_t cursorAfter;
    const char* undoLabel; // null: the edit records no step
};

class TimelineEditCommandsTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        editor->ReplaceSong(FixtureComposition(), false, nullptr);
        inspector = new UITimelineInspector(editor->GetBusContext(), editor.get());
        OnWindow([&] { editor->Do("%s", "Opened"); });
    }
    void TearDown() override
    {
        inspector->Release();
        EditorFilesTest::TearDown();
    }

    void Send(const char* code)
    {
        OnWindow(
            [&]
            {
                PMessage message(Code(code));
                inspector->MessageReceived(&message);
            });
    }

    std::vector<std::string> Lines()
    {
        Song* song = Current();
        song->UpdateStructure();
        std::vector<std::string> lines;
        song->rootFragment->ForEach(
            [&](SongFragment* node)
            {
                if (node->level != 2) return;
                const TimeSignature signature = song->GetTimeSignatureAt(node->start);
                std::string text = std::to_string(node->start) + " " + std::to_string(signature.numerator) +
                                   "/" + std::to_string(signature.denominator) + " " +
                                   std::to_string(static_cast<int>(song->GetTempoAt(node->start))) + ":";
                for (int i = 0; i < node->CountChildren(); ++i)
                    text += (i > 0 ? "," : " ") + std::to_string(node->ChildAt(i)->length);
                lines.push_back(text);
            });
        return lines;
    }
    // In order of start, then name: phrases that start together keep no order of their own.
    std::vector<std::string> Phrases()
    {
        std::vector<std::pair<int32_t, std::string>> sorted;
        for (PhraseInstance* p : Current()->GetTrack(0)->phrases)
            sorted.emplace_back(p->start, std::string(p->definition.name.String()) + "@" +
                                              std::to_string(p->start) + "+" +
                                              std::to_string(p->GetLength()));
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> out;
        for (const auto& each : sorted)
            out.push_back(each.second);
        return out;
    }
    std::vector<int32_t> Points()
    {
        std::vector<int32_t> ticks;
        for (const MIDICCPoint& point : Current()->GetTrack(0)->ccCurves->CurveAt(0)->Points())
            ticks.push_back(point.tick);
        return ticks;
    }

    // Sends the codes in turn; the song as saved before the last one, which is the edit under test.
    std::string SendAll(const std::vector<const char*>& codes, int32_t start, int32_t end, int32_t cursor)
    {
        EditorTransportModel& model = editor->GetTransportModel();
        model.SetSelectionState(start, end, start < end);
        model.SetCursor(cursor);
        for (size_t i = 0; i + 1 < codes.size(); ++i)
            Send(codes[i]);
        std::string before = SavedSongBody(*Current());
        if (!codes.empty()) Send(codes.back());
        return before;
    }
    // One undo step brings back the song saved before the edit, and the step was the edit's own.
    void ExpectUndone(const std::string& before, const char* undoLabel)
    {
        if (undoLabel == nullptr)
        {
            EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before)) << "the command changed the song";
            return;
        }
        Post(file_command::kUndo);
        EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));
        EXPECT_EQ(editor->RedoHelpText().View(),
                  std::string("Redo last action  (Ctrl+Y):\n[m]") + undoLabel + "[/m]");
    }

    void Run(const EditCase& c)
    {
        SCOPED_TRACE(c.label);
        const std::string before = SendAll(c.codes, c.start, c.end, c.cursor);
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(Phrases(), c.phrases);
        EXPECT_EQ(Points(), c.points);
        EXPECT_EQ(editor->GetTransportModel().Cursor(), c.cursorAfter);
        ExpectUndone(before, c.undoLabel);
    }

    UITimelineInspector* inspector = nullptr;
};

using Lines = std::vector<std::string>;
using Phrases = std::vector<std::string>;
using Ticks = std::vector<int32_t>;

const Lines kFixtureLines{"0 4/4 120: 1024,1024,1024,1024", "4096 3/4 90: 768,768,768",
                          "6400 4/4 140: 1024,1024"};
const Phrases kFixturePhrases{"A@0+1024", "B@1024+2048", "C@4096+768", "D@6400+2048"};
const Ticks kFixturePoints{0, 1536, 4096, 6400, 7000};

TEST_F(TimelineEditCommandsTest, RangeEditsCopiesAndPastes)
{
    for (const EditCase& c : std::vector<EditCase>{
             {"remove splits the phrase across the range and keeps both outer parts",
              {"Del!"},
              1536,
              2560,
              0,
              {"0 4/4 120: 1024,512,512,1024", "3072 3/4 90: 768,768,768", "5376 4/4 140: 1024,1024"},
              {"A@0+1024", "B@1024+512", "B@1536+512", "C@3072+768", "D@5376+2048"},
              {0, 1536, 3072, 5376, 5976},
              0,
              "Timeline range removed (destructive)"},
             {"cut keeps a phrase that starts before the range whole",
              {"Xtim"},
              1536,
              2560,
              0,
              {"0 4/4 120: 1024,512,512,1024", "3072 3/4 90: 768,768,768", "5376 4/4 140: 1024,1024"},
              {"A@0+1024", "B@1024+2048", "C@3072+768", "D@5376+2048"},
              {0, 1536, 3072, 5376, 5976},
              0,
              "Timeline range cut"},
             // The 3/4 part goes with its signature and tempo; the position past the new end comes back to
             // it.
             {"remove a whole part",
              {"Del!"},
              4096,
              6400,
              8000,
              {"0 4/4 120: 1024,1024,1024,1024", "4096 4/4 140: 1024,1024"},
              {"A@0+1024", "B@1024+2048", "D@4096+2048"},
              {0, 1536, 4096, 4696},
              6144,
              "Timeline range removed (destructive)"},
             {"duplicate inside a line",
              {"2xti"},
              1024,
              2048,
              0,
              {"0 4/4 120: 1024,1024,1024,1024,1024", "5120 3/4 90: 768,768,768", "7424 4/4 140: 1024,1024"},
              {"A@0+1024", "B@1024+2048", "B@2048+1024", "C@5120+768", "D@7424+2048"},
              {0, 1536, 2560, 5120, 7424, 8024},
              0,
              "Timeline range duplicated"},
             // Chord slots are what the structure clipboard holds: the copies join the line at the range end.
             {"duplicate the 3/4 part",
              {"2xti"},
              4096,
              6400,
              0,
              {"0 4/4 120: 1024,1024,1024,1024", "4096 3/4 90: 768,768,768",
               "6400 4/4 140: 768,768,768,1024,1024"},
              {"A@0+1024", "B@1024+2048", "C@4096+768", "C@6400+768", "D@8704+2048"},
              {0, 1536, 4096, 6400, 8704, 9304},
              0,
              "Timeline range duplicated"},
             {"duplicate up to the end adds phrases but no chord slots",
              {"2xti"},
              6400,
              8448,
              0,
              kFixtureLines,
              {"A@0+1024", "B@1024+2048", "C@4096+768", "D@6400+2048", "D@8448+2048"},
              {0, 1536, 4096, 6400, 7000, 9048},
              0,
              "Timeline range duplicated"},
             {"copy, then paste into the 3/4 part",
              {"Ctim", "Vtim"},
              1024,
              2048,
              4096,
              {"0 4/4 120: 1024,1024,1024,1024", "4096 3/4 90: 1024,768,768,768", "7424 4/4 140: 1024,1024"},
              {"A@0+1024", "B@1024+2048", "B@4096+1024", "C@5120+768", "D@7424+2048"},
              {0, 1536, 4096, 4608, 7424, 8024},
              5120,
              "Timeline range pasted"},
             // Overwriting keeps the length; the pasted phrase lies over the one that was there.
             {"copy, then paste over the 3/4 part",
              {"Ctim", "Vti2"},
              0,
              1024,
              4096,
              {"0 4/4 120: 1024,1024,1024,1024", "4096 3/4 90: 1024,512,768", "6400 4/4 140: 1024,1024"},
              {"A@0+1024", "B@1024+2048", "A@4096+1024", "C@4096+768", "D@6400+2048"},
              kFixturePoints,
              5120,
              "Timeline range pasted"},
             {"a paste before any copy changes nothing but is recorded",
              {"Vtim"},
              0,
              0,
              1024,
              kFixtureLines,
              kFixturePhrases,
              kFixturePoints,
              1024,
              "Timeline range pasted"},
             {"a copy changes nothing and records nothing",
              {"Ctim"},
              1024,
              2048,
              0,
              kFixtureLines,
              kFixturePhrases,
              kFixturePoints,
              0,
              nullptr},
         })
        Run(c);
}

// The curve points a time edit carries are those removing the range drops: after its start, up to its end,
// so that a cut pasted back where it was gives the curve back. Around the range 1024 to 2048 the curve has a
// point before it, at each edge, two inside and two after it; each point's value tells it apart.
TEST_F(TimelineEditCommandsTest, CurvePointsTravelWithTheRange)
{
    const std::vector<std::pair<int32_t, float>> drawnPoints{
        {512, 0.1f}, {1024, 0.2f}, {1280, 0.3f}, {1792, 0.4f}, {2048, 0.5f}, {2560, 0.6f}, {4096, 0.7f}};
    OnWindow(
        [&]
        {
            MIDICCCurve* curve = Current()->GetTrack(0)->ccCurves->CurveAt(0);
            curve->RemoveAllPoints();
            for (const auto& [tick, value] : drawnPoints)
                curve->AddPoint(tick, value);
            editor->Do("%s", "Curve drawn");
        });
    const auto curvePoints = [&]
    {
        const locale_free::NumericScope numbers; // the test reads and writes numbers with a dot too
        std::vector<std::string> out;
        for (const MIDICCPoint& point : Current()->GetTrack(0)->ccCurves->CurveAt(0)->Points())
        {
            char text[32];
            std::snprintf(text, sizeof text, "%d=%.1f", point.tick, point.value);
            out.emplace_back(text);
        }
        return out;
    };
    const std::vector<std::string> drawn{"512=0.1",  "1024=0.2", "1280=0.3", "1792=0.4",
                                         "2048=0.5", "2560=0.6", "4096=0.7"};
    const struct
    {
        const char* label;
        std::vector<const char*> codes;
        int32_t cursor;
        std::vector<std::string> points;
        const char* undoLabel;
    } cases[] = {
        {"a copy changes nothing", {"Ctim"}, 0, drawn, nullptr},
        {"a cut removes the points after the start up to the end",
         {"Xtim"},
         0,
         {"512=0.1", "1024=0.2", "1536=0.6", "3072=0.7"},
         "Timeline range cut"},
        {"a paste puts the points at the position and moves the later ones",
         {"Ctim", "Vtim"},
         3072,
         {"512=0.1", "1024=0.2", "1280=0.3", "1792=0.4", "2048=0.5", "2560=0.6", "3328=0.3", "3840=0.4",
          "4096=0.5", "5120=0.7"},
         "Timeline range pasted"},
        {"a duplicate repeats the points after the range",
         {"2xti"},
         0,
         {"512=0.1", "1024=0.2", "1280=0.3", "1792=0.4", "2048=0.5", "2304=0.3", "2816=0.4", "3072=0.5",
          "3584=0.6", "5120=0.7"},
         "Timeline range duplicated"},
        {"an overwriting paste replaces the points under it and moves nothing",
         {"Ctim", "Vti2"},
         2048,
         {"512=0.1", "1024=0.2", "1280=0.3", "1792=0.4", "2048=0.5", "2304=0.3", "2816=0.4", "3072=0.5",
          "4096=0.7"},
         "Timeline range pasted"},
        // Last: its undo step takes back the paste only, and the cut stays.
        {"a cut pasted back at the start gives the curve back",
         {"Xtim", "Vtim"},
         1024,
         drawn,
         "Timeline range pasted"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string before = SendAll(c.codes, 1024, 2048, c.cursor);
        EXPECT_EQ(curvePoints(), c.points);
        ExpectUndone(before, c.undoLabel);
    }
}

TEST_F(TimelineEditCommandsTest, InsertionsLengthenAChordSlot)
{
    for (const EditCase& c : std::vector<EditCase>{
             {"a beat at the second slot of a line lengthens the first",
              {"Ins1"},
              0,
              0,
              1024,
              {"0 4/4 120: 1280,1024,1024,1024", "4352 3/4 90: 768,768,768", "6656 4/4 140: 1024,1024"},
              {"A@0+1024", "B@1280+2048", "C@4352+768", "D@6656+2048"},
              {0, 1792, 4352, 6656, 7256},
              1280,
              "1/4 added to timeline"},
             {"a beat at the first slot of a line lengthens that slot",
              {"Ins1"},
              0,
              0,
              4096,
              {"0 4/4 120: 1024,1024,1024,1024", "4096 3/4 90: 1024,768,768", "6656 4/4 140: 1024,1024"},
              {"A@0+1024", "B@1024+2048", "C@4352+768", "D@6656+2048"},
              {0, 1536, 4096, 6656, 7256},
              4352,
              "1/4 added to timeline"},
             {"a bar inside the 3/4 part is three beats",
              {"InsM"},
              0,
              0,
              4500,
              {"0 4/4 120: 1024,1024,1024,1024", "4096 3/4 90: 1536,768,768", "7168 4/4 140: 1024,1024"},
              {"A@0+1024", "B@1024+2048", "C@4096+768", "D@7168+2048"},
              {0, 1536, 4096, 7168, 7768},
              5268,
              "One bar (3 beats) added to timeline"},
         })
        Run(c);
}

TEST_F(TimelineEditCommandsTest, Splits)
{
    for (const EditCase& c : std::vector<EditCase>{
             {"at the position",
              {"Divi"},
              0,
              0,
              2000,
              kFixtureLines,
              {"A@0+1024", "B@1024+976", "B@2000+1072", "C@4096+768", "D@6400+2048"},
              kFixturePoints,
              2000,
              "Phrase(s) split"},
             // Bars counted from each line's start: 2048 in the first line, 7424 in the last; 3/4 bars
             // (4096, 4864, 5632) cross no phrase.
             {"at bar lines without a range",
              {"DivB"},
              0,
              0,
              0,
              kFixtureLines,
              {"A@0+1024", "B@1024+1024", "B@2048+1024", "C@4096+768", "D@6400+1024", "D@7424+1024"},
              kFixturePoints,
              0,
              "Phrase(s) split at bar boundaries"},
             {"at chord slots inside the range only",
              {"DivC"},
              1024,
              6400,
              0,
              kFixtureLines,
              {"A@0+1024", "B@1024+1024", "B@2048+1024", "C@4096+768", "D@6400+2048"},
              kFixturePoints,
              0,
              "Phrase(s) split at chord boundaries"},
             {"at the range's edges",
              {"DivR"},
              1536,
              7000,
              0,
              kFixtureLines,
              {"A@0+1024", "B@1024+512", "B@1536+1536", "C@4096+768", "D@6400+600", "D@7000+1448"},
              kFixturePoints,
              0,
              "Phrase(s) split at timeline region"},
         })
        Run(c);
}

// 'InsX' takes its length from the Actions view: two bars in 3/4 are 1536 ticks, reported as six beats.
TEST_F(TimelineEditCommandsTest, InsertBarsFromTheActionsView)
{
    OnWindow(
        [&]
        {
            inspector->UpdateViews();
            ASSERT_NE(inspector->insertLengthSelector, nullptr);
            inspector->insertLengthSelector->SetValue(2);
            inspector->insertUnit = 1;
        });
    Run({"two bars in 3/4",
         {"InsX"},
         0,
         0,
         4500,
         {"0 4/4 120: 1024,1024,1024,1024", "4096 3/4 90: 2304,768,768", "7936 4/4 140: 1024,1024"},
         {"A@0+1024", "B@1024+2048", "C@4096+768", "D@7936+2048"},
         {0, 1536, 4096, 7936, 8536},
         6036,
         "6 beats added to timeline"});
}

// The timeline group's default keys reach the inspector through the editor's key route while the timeline
// has the keyboard focus; with the focus elsewhere they do nothing to the timeline.
TEST_F(TimelineEditCommandsTest, TimelineKeysRunTheCommands)
{
    EditorTransportModel& model = editor->GetTransportModel();
    model.SetCursor(1024);
    model.SetSelection(1024, 2048);
    const auto key = [&](int32_t code, uint32_t modifiers)
    { OnWindow([&] { editor->HandleKeyDown(code, static_cast<int32_t>(modifiers), 0); }); };

    OnWindow([&] { editor->GetFocusHandler()->SetFocusArea(FourCC("work"), 0); });
    key(key_code::kRight, 0);
    EXPECT_EQ(model.Cursor(), 1024) << "the workspace has the focus";

    OnWindow([&] { editor->GetFocusHandler()->SetFocusArea(FourCC("time"), 0); });
    key(key_code::kRight, 0);
    EXPECT_EQ(model.Cursor(), 1280);
    key(key_code::kLeft, key_modifier::kShift); // a bar back, to the nearest beat
    EXPECT_EQ(model.Cursor(), 256);
    key(key_code::kRight, key_modifier::kControl);
    EXPECT_EQ(model.SelectionStart(), 1280);
    EXPECT_EQ(model.SelectionEnd(), 2304);

    key(key_code::kDelete, 0);
    EXPECT_EQ(Current()->rootFragment->length, 8448 - 1024);
    EXPECT_FALSE(model.HasSelectionFlag());
    key('+', 0);
    EXPECT_EQ(Current()->rootFragment->length, 8448 - 1024 + 256);
    EXPECT_EQ(model.Cursor(), 512);
    Post(file_command::kUndo);
    EXPECT_EQ(editor->RedoHelpText().View(), "Redo last action  (Ctrl+Y):\n[m]1/4 added to timeline[/m]");
}

// Remove disables the range; cut and duplicate keep it where it was.
TEST_F(TimelineEditCommandsTest, RangeAfterTheEdits)
{
    EditorTransportModel& model = editor->GetTransportModel();
    model.SetSelection(1024, 2048);
    Send("2xti");
    EXPECT_TRUE(model.HasValidSelection());
    EXPECT_EQ(model.SelectionEnd(), 2048);
    Send("Xtim");
    EXPECT_TRUE(model.HasValidSelection());
    Send("Del!");
    EXPECT_FALSE(model.HasSelectionFlag());
}
} // namespace

namespace
{
// A progression from the built-in rules over 1000 ticks goes into 768 (whole quarter notes) of the second
// slot; the rest of that slot keeps its chord, the phrases stay, and one undo brings the same bytes back.
class TimelineProgressionTest : public TimelineEditCommandsTest
{
protected:
    TestChordLibrary chordNames;
    TestScaleLibrary scaleNames;
    ChordProgressionRuleDB rules{nullptr};
};

TEST_F(TimelineProgressionTest, GeneratesIntoTheRegionRoundedToQuarters)
{
    OnWindow(
        [&]
        {
            inspector->ruleSetName = "Default Major Scale Rules";
            inspector->numberOfChords = 3;
            inspector->connectToPrevious = 0;
        });
    EditorTransportModel& model = editor->GetTransportModel();
    model.SetSelection(1024, 2024);
    const std::string before = SavedSongBody(*Current());
    Send("genP");

    Song* song = Current();
    song->UpdateStructure();
    SongFragment* line = song->rootFragment->ChildAt(0)->ChildAt(0);
    std::vector<int32_t> lengths;
    int32_t generated = 0;
    for (int i = 0; i < line->CountChildren(); ++i)
    {
        const SongFragment* slot = line->ChildAt(i);
        lengths.push_back(slot->length);
        if (slot->start >= 1024 && slot->start < 1792)
        {
            generated += slot->length;
            EXPECT_FALSE(slot->chord.name.IsEmpty()) << "slot at " << slot->start;
            EXPECT_FALSE(slot->selected);
        }
    }
    EXPECT_EQ(generated, 768);
    ASSERT_GE(lengths.size(), 5u);
    EXPECT_EQ(lengths.front(), 1024);
    // The slot's tail after the generated quarter notes, then the two slots after it, as they were.
    EXPECT_EQ(std::vector<int32_t>(lengths.end() - 3, lengths.end()),
              (std::vector<int32_t>{256, 1024, 1024}));
    EXPECT_EQ(song->rootFragment->length, 8448);
    EXPECT_EQ(Phrases(), kFixturePhrases);

    Post(file_command::kUndo);
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));
    EXPECT_EQ(editor->RedoHelpText().View(),
              "Redo last action  (Ctrl+Y):\n[m]Progression generated to region[/m]");
}

// Without the named rule set nothing happens and nothing is recorded.
TEST_F(TimelineProgressionTest, AMissingRuleSetDoesNothing)
{
    OnWindow([&] { inspector->ruleSetName = "No Such Rules"; });
    editor->GetTransportModel().SetSelection(1024, 2048);
    const std::string before = SavedSongBody(*Current());
    const PString undo = editor->UndoHelpText();
    Send("genP");
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));
    EXPECT_EQ(editor->UndoHelpText(), undo);
}
} // namespace

namespace
{
// A song whose lock is refused is left as it was; the removal still gives up its range.
TEST_F(TimelineEditCommandsTest, ARefusedSongLockChangesNothing)
{
    EditorTransportModel& model = editor->GetTransportModel();
    model.SetSelection(1024, 2048);
    const std::string before = SavedSongBody(*Current());
    Current()->trackLock.SetBlockingThread(0x7FFFFFF0);
    Send("Del!");
    Current()->trackLock.SetBlockingThread(0);
    EXPECT_EQ(Lines(), kFixtureLines);
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));
    EXPECT_FALSE(model.HasSelectionFlag());
}
} // namespace

namespace
{
// 'open' shows the panel with freshly built views; a range change while it is shown rebuilds them in place.
TEST_F(TimelineEditCommandsTest, OpenShowsThePanelAndRangeChangesRebuildIt)
{
    const auto names = [](UIElement* view)
    {
        std::vector<std::string> out;
        for (int i = 0; i < view->CountChildren(); ++i)
            if (const char* name = view->ChildAt(i)->GetName(); name != nullptr && name[0] != 0)
                out.emplace_back(name);
        return out;
    };
    OnWindow(
        [&]
        {
            PMessage open(FourCC("open"));
            open.AddPoint("pos", PPoint(40, 40));
            open.AddPointer("window", window);
            inspector->MessageReceived(&open);
        });
    EXPECT_TRUE(inspector->displayer.IsOpen());
    const std::vector<std::string> first = names(inspector->ActionsView());
    EXPECT_EQ(std::count(first.begin(), first.end(), "Del!"), 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), "DivC"), 1) << "the views were built for the panel";

    editor->GetTransportModel().SetSelection(1024, 2048);
    Send("MoSR");
    const std::vector<std::string> shown = names(inspector->ActionsView());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Del!"), 1) << "the view was rebuilt for the new range";
    EXPECT_TRUE(inspector->displayer.IsOpen());
}
} // namespace
