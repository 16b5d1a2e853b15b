// The voicing editor: keys toggled on its keyboard become the voicing group of the chord's size, the
// library's voicings select the keys they sound, and a universal voicing is saved into the library.
#include "ChordWidgetFixture.h"

#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIKeyboard.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "theory/ChordVoicingDB.h"
#include "theory/Voicing.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuSelector.h"
#include "ui/toolkit/UIPopUp.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::string VoicingText(const PString& text)
{
    return std::string(text.View());
}

// Takes the list by value, so the caller's own list keeps its order. SelectedKeys() is compared
// element by element and comes back ascending, so expected keys given in another order have to be
// sorted first.
std::vector<int> Sorted(std::vector<int> keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

class VoicingEditorTest : public ChordWidgetTest
{
public:
    // Works on a copy of the shipped voicing file in a scratch folder, because SaveAs() writes
    // into the library's folder and must not touch the source tree.
    void SetUp() override
    {
        ChordWidgetTest::SetUp();
        ASSERT_TRUE(scratch.Ok());
        const std::string folder = scratch / "ChordVoicings";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(Source("data/ChordVoicings/DefaultVoicings.vqVOIC"),
                                   folder + "/DefaultVoicings.vqVOIC");
        // Constructed only after the file is in place, since nothing later in the fixture asks the
        // library to load its folder.
        voicings = std::make_unique<ChordVoicingDB>(folder.c_str());
        scale = Scale("Major", 0, nullptr);
    }
    // The editor goes first. It was given pointers to text, chord and scale, which are declared
    // after it and so would be destroyed before it if member destruction were left to do the work.
    void TearDown() override
    {
        editor.reset();
        voicings.reset();
        ChordWidgetTest::TearDown();
    }
    // Resolves a path against VQ_SOURCE_DIR, where an empty value counts as unset. Otherwise the
    // root is four parents above this source file: the first gives tests/editor/chords, the fourth
    // the root, so moving the file to another depth means changing the count.
    static std::string Source(const char* path)
    {
        const char* source = std::getenv("VQ_SOURCE_DIR");
        const std::string root = source != nullptr && *source != 0 ? std::string(source)
                                                                   : std::filesystem::path(__FILE__)
                                                                         .parent_path()
                                                                         .parent_path()
                                                                         .parent_path()
                                                                         .parent_path()
                                                                         .string();
        return root + "/" + path;
    }

    // Builds an editor that edits text in place, with neither chord nor scale. The fixture owns
    // the result, so a pointer from an earlier Universal() or ForChord() call dangles once either
    // is called again. The reports are not cleared here; a test that builds several editors does
    // that itself.
    ChordVoicingEditor* Universal(const char* start)
    {
        text = start;
        editor.reset(BuildChordVoicingEditorElement(false, nullptr, nullptr, &text,
                                                    [this](const PString& changed)
                                                    { reported.push_back(VoicingText(changed)); }));
        return editor.get();
    }
    // Builds an editor on the fixture's own chord, so a test can read its edits back from
    // chord.voicingPattern.
    ChordVoicingEditor* ForChord(const char* name)
    {
        chord = ChordNamed(name);
        editor.reset(BuildChordVoicingEditorElement(true, &chord, &scale, nullptr,
                                                    [this](const PString& changed)
                                                    { reported.push_back(VoicingText(changed)); }));
        return editor.get();
    }
    // A click on the key, which the keyboard takes or refuses by its own rules.
    void Toggle(int key)
    {
        UIKeyboard* keyboard = editor->Keyboard();
        const PPoint at = PointOnKey(*keyboard, key);
        // PointOnKey() answers (-1, -1) for a key it cannot find. The assertion leaves only this
        // function, so the calling test records the failure and goes on.
        ASSERT_GE(at.x, 0) << "key " << key << " is not shown";
        const PRect frame = keyboard->GetFrame();
        // The point found is relative to the keyboard, while MouseDown() is given one in the
        // coordinates of the keyboard's frame, hence the added corner.
        keyboard->MouseDown(PPoint(frame.left + at.x, frame.top + at.y), 1, 1, 0);
    }
    // A point on the key relative to the keyboard's top-left corner (x below 0 when no point hits it).
    static PPoint PointOnKey(const UIKeyboard& keyboard, int key)
    {
        // Seven white keys for each octave touched, both ends included: notes 36 to 83 would give
        // 6 - 3 + 1 = 4 octaves, or 28 white key widths.
        const int width =
            7 * keyboard.WhiteKeyWidth() * (keyboard.HighNote() / 12 - keyboard.LowNote() / 12 + 1);
        // Scans near the lower edge first, where the white keys lie side by side, then near the
        // top, which is where a black key such as 61 can be hit. The half pixel aims at pixel
        // centres.
        for (const float y : {static_cast<float>(keyboard.KeyLength() - 2), 2.0f})
            for (int x = 0; x < width; ++x)
                if (keyboard.HitTest(PPoint(static_cast<float>(x) + 0.5f, y)) == key)
                    return PPoint(static_cast<float>(x) + 0.5f, y);
        return PPoint(-1, -1);
    }

    ScratchFolder scratch;
    std::unique_ptr<ChordVoicingDB> voicings;
    std::unique_ptr<ChordVoicingEditor> editor;
    // The universal editor holds a pointer to this string and writes each edit into it, so it has
    // to outlive the editor.
    PString text;
    BasicChord chord;
    Scale scale;
    // The texts passed to the editor's change callback, oldest first.
    std::vector<std::string> reported;
};

TEST_F(VoicingEditorTest, UniversalScriptsGiveTheirTextAndKeys)
{
    const std::string rest = "$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0";
    // A voicing text is a name, "@", then groups separated by "$". A group has one field per chord
    // tone, separated by ";", and a field lists octave shifts separated by ",". In "*New@-1,0;0;0"
    // the root sounds at 60 - 12 = 48 and at 60, the third at 64 and the fifth at 67. The leading
    // "*" marks an edit that is not saved.
    struct row
    {
        const char* start;
        std::vector<std::string> script; // "key N", "add N on|off", "show N"
        const char* text;                // expected text
        std::vector<int> keys;
    };
    // Groups are told apart by their number of fields, not their place: "show 4" on "Mine@0;1;0"
    // appends a seven-tone group directly after the three-tone one. An added tone such as "+9:0"
    // does not count towards the size, and key 74 can be toggled once it is there.
    const row rows[] = {
        {"", {}, "New@0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0$", {60, 64, 67}},
        // A second root an octave down: the root field lists its copies in ascending key order.
        {"", {"key 48"}, "*New@-1,0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0", {48, 60, 64, 67}},
        {"", {"key 64", "key 76"}, "*New@0;1;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0", {60, 67, 76}},
        // Keys of no chord tone do not toggle.
        {"", {"key 61", "key 62"}, "New@0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0$", {60, 64, 67}},
        // Two keys keep sounding.
        {"",
         {"key 60", "key 64", "key 67"},
         "*New@;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0",
         {64, 67}},
        {"",
         {"add 9 on", "key 74"},
         "*New@0;0;0;+9:0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0",
         {60, 64, 67, 74}},
        {"",
         {"add 9 on", "key 74", "add 9 off"},
         "*New@0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0",
         {60, 64, 67}},
        // A size the text lacks is made from the largest smaller one.
        {"Mine@0;1;0", {"show 4"}, "Mine@0;1;0$0;1;0;0;0;0;0", {60, 67, 71, 74, 76, 77, 81}},
        {"Mine@0;1;0$-1;0;0;0", {"show 2"}, "Mine@0;1;0$-1;0;0;0$-1;0;0;0;0", {48, 64, 67, 71, 74}},
        {"Mine@0;1;0", {"show 1", "key 59"}, "*Mine@0;1;0$0;1;0;-1,0", {59, 60, 67, 71, 76}},
    };
    for (const row& r : rows)
    {
        std::string trace = std::string("'") + r.start + "'";
        for (const std::string& step : r.script)
            trace += " / " + step;
        SCOPED_TRACE(trace);
        // The list belongs to the fixture and still holds the previous row's reports.
        reported.clear();
        ChordVoicingEditor* e = Universal(r.start);
        for (const std::string& step : r.script)
        {
            const std::string verb = step.substr(0, step.find(' '));
            const std::string argument = step.substr(step.find(' ') + 1);
            if (verb == "key")
                Toggle(std::stoi(argument));
            else if (verb == "show")
            {
                // The selector counts from the three-tone group, so 0 shows three tones and 4
                // shows seven. The control is set and its handler then called directly, as for the
                // "Add" buttons below.
                e->ShowSelector()->SetIntValue(std::stoi(argument));
                e->ShowChanged(std::stoi(argument));
            }
            else
            {
                // std::stoi stops at the first character that is no digit, so "9 on" gives 9.
                const int extension = std::stoi(argument);
                const bool on = argument.ends_with("on");
                e->AddButton(extension)->SetState(on ? 1 : 0);
                e->AddToggled(extension, on);
            }
        }
        EXPECT_EQ(VoicingText(text), r.text);
        EXPECT_EQ(e->SelectedKeys(), Sorted(r.keys));
        // Undoing an edit does not clear the mark: adding the ninth and taking it away again
        // leaves the starting voicing, yet the text keeps its "*" and can be saved.
        const bool edited = std::string(r.text).starts_with('*');
        EXPECT_EQ(e->SaveButton()->IsEnabled(), edited);
        // Keys report the new text; "Add" and "Show:" change it without a report.
        if (!r.script.empty() && r.script.back().starts_with("key") && edited)
        {
            EXPECT_EQ(reported.back(), r.text);
        }
        // The row ending in "add 9 off" is checked by neither branch: its earlier key press has
        // already reported, so the list is not empty, and its last step adds no report to compare.
        if (!r.script.empty() && !r.script.back().starts_with("key") && !edited)
        {
            EXPECT_TRUE(reported.empty());
        }
    }
}

TEST_F(VoicingEditorTest, AFreshUniversalEditorAndItsSaveProposal)
{
    ChordVoicingEditor* e = Universal("");
    EXPECT_EQ(VoicingText(e->ShownName()), "New");
    EXPECT_EQ(e->ShowValue(), 0);
    EXPECT_FALSE(e->SaveButton()->IsEnabled());
    EXPECT_EQ(e->AddButton(9)->GetState(), 0);
    // The keyboard numbers the tones (in every octave) and refuses the keys of no tone and the last two
    // keys itself; its octave menu and C labels help to find the octaves.
    UIKeyboard* keyboard = e->Keyboard();
    EXPECT_EQ(keyboard->labelMode, 3);
    EXPECT_TRUE(keyboard->keepTwoSelected);
    EXPECT_TRUE(keyboard->cLabelsBelow);
    EXPECT_TRUE(keyboard->octaveMenu);
    // The first and last entries of the octave menu must reach keys 0 and 107, nine full octaves.
    // With a lowest key of 48, for example, the first shift would have to be -4.
    EXPECT_EQ(keyboard->octaveMenuBaseLow + 12 * keyboard->octaveMenuFirstShift, 0);
    EXPECT_EQ(keyboard->octaveMenuBaseHigh + 12 * keyboard->octaveMenuLastShift, 107);
    EXPECT_EQ((std::vector<int>{keyboard->State(36), keyboard->State(52), keyboard->State(79),
                                keyboard->State(62)}),
              (std::vector<int>{1, 3, 5, 0}));
    Toggle(48);
    EXPECT_EQ(VoicingText(e->ShownName()), "*New");
    // The proposal drops the "*" and appends " Edited", so saving an edit does not by default
    // replace the voicing it came from.
    EXPECT_EQ(VoicingText(e->ProposedSaveName()), "New Edited");

    // The "Add" buttons start from the text and follow "Show:".
    ChordVoicingEditor* withNinth = Universal("Nine@0;0;0;+9:0$0;0;0;0");
    EXPECT_EQ(withNinth->AddButton(9)->GetState(), 1);
    EXPECT_EQ(withNinth->AddButton(7)->GetState(), 0);
    // Shows the four-tone group, which has no "+9" field, so the ninth reads as off although the
    // three-tone group has it. The seventh is already one of the four tones and cannot be added.
    withNinth->ShowChanged(1);
    EXPECT_FALSE(withNinth->AddButton(7)->IsEnabled());
    EXPECT_TRUE(withNinth->AddButton(9)->IsEnabled());
    EXPECT_EQ(withNinth->AddButton(9)->GetState(), 0);
}

TEST_F(VoicingEditorTest, SavingStoresTheVoicingUnderItsNameWithoutAt)
{
    ChordVoicingEditor* e = Universal("");
    Toggle(48);
    // Counted before saving, so the check does not depend on how many voicings the shipped file
    // holds.
    const int records = voicings->CountRecords();
    // "@" ends the name within a voicing text, so one inside the name is replaced by "_" before
    // the text is built.
    e->SaveAs("Low@Root");
    EXPECT_EQ(VoicingText(text), "Low_Root@-1,0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0");
    EXPECT_EQ(voicings->CountRecords(), records + 1);
    const PString* stored = ChordVoicingDB::PatternOf(voicings->FindRecord("Low_Root"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(VoicingText(*stored), VoicingText(text));
    EXPECT_EQ(VoicingText(e->ShownName()), "Low_Root");
    // Save stays enabled after saving although the "*" is gone, unlike in a newly built editor on
    // an unmarked text.
    EXPECT_TRUE(e->SaveButton()->IsEnabled());
    // The file is written at once, under a name the library made safe.
    bool written = false;
    // The only other file put in the folder by the fixture is the default library, whose name does
    // not contain the one searched for.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Path()))
        written = written || entry.path().filename().string().find("Low_Root") != std::string::npos;
    EXPECT_TRUE(written);

    // The same name again replaces the record.
    Toggle(48);
    e->SaveAs("Low_Root");
    EXPECT_EQ(voicings->CountRecords(), records + 1);
    EXPECT_EQ(VoicingText(*ChordVoicingDB::PatternOf(voicings->FindRecord("Low_Root"))),
              "Low_Root@0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0");
}

TEST_F(VoicingEditorTest, ChordModeRenamesEditsToCustomAndResetsToClosed)
{
    // A chord's edits differ from the universal ones: the text holds just the group of the chord's
    // size, and an edit changes the name to "Custom" instead of putting a "*" before it.
    ChordVoicingEditor* e = ForChord("C");
    EXPECT_EQ(VoicingText(e->ShownName()), "Closed");
    EXPECT_EQ(e->SelectedKeys(), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(e->ToneNumber(62), 0);
    EXPECT_EQ(e->ToneNumber(76), 3);
    EXPECT_EQ(e->Keyboard()->labelMode, 4) << "the tones by their note names";
    EXPECT_EQ(e->Keyboard()->State(76), 3);
    // 52 is the third, 64, an octave down, so the second field becomes "-1,0".
    Toggle(52);
    EXPECT_EQ(VoicingText(chord.voicingPattern), "Custom@0;-1,0;0");
    EXPECT_EQ(VoicingText(e->ShownName()), "Custom");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "Custom@0;-1,0;0");
    EXPECT_EQ(e->SelectedKeys(), (std::vector<int>{52, 60, 64, 67}));

    e->Reset();
    EXPECT_EQ(VoicingText(e->ShownName()), "Closed");
    // Read from the chord itself, so a reset that only redrew the keyboard would fail.
    EXPECT_EQ(chord.voicingTable[0], 0);
    EXPECT_EQ(e->SelectedKeys(), (std::vector<int>{60, 64, 67}));
}

TEST_F(VoicingEditorTest, EveryLibraryVoicingSelectsTheKeysItSounds)
{
    // Chords of three, four and five tones, so that a different group of the library's texts is
    // used for each.
    for (const char* name : {"C", "Am7", "G9"})
    {
        ChordVoicingEditor* e = ForChord(name);
        UIPopUp* menu = e->MenuField()->GetPopUp();
        // With an empty menu the loop below would check nothing and still pass.
        ASSERT_GT(menu->CountItems(), 0) << name;
        for (int i = 0; i < menu->CountItems(); ++i)
        {
            UIMenuItem* item = menu->ItemAt(i);
            const PString pattern = item->GetData()->GetString();
            SCOPED_TRACE(std::string(name) + " " + VoicingText(pattern));
            // Only voicings with a group of the chord's size are offered.
            EXPECT_FALSE(GetVoicingVariant(pattern, ChordNamed(name).intervals.Count()).IsEmpty());
            // The same editor takes one voicing after another, so keys left over from the previous
            // choice would show up as a difference.
            e->ChooseVoicing(pattern);
            // The expected keys come from a newly named chord voiced by the theory code, without
            // the editor. The pattern has to be set before CalculateNotes(), and the scale is the
            // one the editor was given.
            BasicChord expected = ChordNamed(name);
            expected.SetVoicingPattern(pattern);
            expected.CalculateNotes(&scale);
            std::vector<int> keys(expected.voicedNotes.begin(), expected.voicedNotes.end());
            EXPECT_EQ(e->SelectedKeys(), Sorted(keys));
            EXPECT_EQ(VoicingText(e->ShownName()), VoicingText(GetVoicingPatternName(pattern)));
        }
    }
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_chords_tests
TEST_F(VoicingEditorTest, BothModesMatchTheirPictures)
{
    for (const bool chordMode : {true, false})
    {
        ChordVoicingEditor* e = chordMode ? ForChord("Am7") : Universal("");
        if (!chordMode)
        {
            // The ninth has to be added before key 74 is clicked, or the keyboard would refuse it.
            e->AddButton(9)->SetState(1);
            e->AddToggled(9, true);
            Toggle(74);
        }
        // The limits are calculated before the preferred size is read, and the frame is set before
        // the layout is run, the same order as in the fixture's Layout().
        e->CalculateGroupLimits();
        const float width = e->PreferredWidth();
        const float height = e->PreferredHeight();
        e->SetFrame(PRect(0, 0, width, height));
        e->RecalculateLayout(width, height);
        PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
        DrawElementTree(&surface, e, surface.Bounds());
        EXPECT_TRUE(MatchesGolden(surface, chordMode ? "voicing_editor_chord" : "voicing_editor_universal"));
    }
}

} // namespace
