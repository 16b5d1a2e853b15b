#include "ChordWidgetFixture.h"

#include "framework/ColorConversion.h"
#include "library/DatabaseRecord.h"
#include "platform/os/SystemTime.h"
#include "tests/support/GoldenImage.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIURLString.h"

#include <string>

namespace
{

uint32_t Fill(const UIChordButton* button)
{
    return button->InnerButton()->FillToken();
}

TEST(ChordLengthText, WritesQuartersAndSixteenthStepsAndLeavesOtherLengths)
{
    struct row
    {
        int length;
        const char* text; // null: unchanged
    };
    const row rows[] = {{0, "---"},         {-5, "---"},         {256, "1/4"},  {1024, "4/4"},
                        {64, "1/16"},       {128, "1/8"},        {192, "3/16"}, {576, "2/4 + 1/16"},
                        {384, "1/4 + 1/8"}, {448, "1/4 + 3/16"}, {96, nullptr}, {300, nullptr}};
    for (const row& r : rows)
    {
        char buffer[32];
        const char* text = ChordLengthText(r.length, buffer);
        if (r.text == nullptr)
            EXPECT_EQ(text, nullptr) << r.length;
        else
            EXPECT_STREQ(text, r.text) << r.length;
    }
}

TEST_F(ChordWidgetTest, LengthMenuChoicesSetThisButtonAndCarryToTheUnspecifiedOnes)
{
    UIChordButton* a = Add("C", CB_LENGTH);
    UIChordButton* b = Add("F", CB_LENGTH);
    UIChordButton* c = Add("G", CB_LENGTH);
    EXPECT_EQ(a->lengthText->GetText(), "---");

    a->ApplyLengthChoice(1); // "+0" on an unspecified chord: a quarter
    for (UIChordButton* button : {a, b, c})
    {
        EXPECT_EQ(button->chord.length, 256);
        EXPECT_EQ(button->lengthText->GetText(), "1/4");
    }
    b->ApplyLengthChoice(3 * 256); // "3/4" keeps the sixteenths of the old length
    EXPECT_EQ(b->chord.length, 768);
    b->ApplyLengthChoice(64); // "+1/16"
    EXPECT_EQ(b->lengthText->GetText(), "3/4 + 1/16");
    EXPECT_EQ(a->chord.length, 256) << "only unspecified chords follow";

    a->ApplyLengthChoice(-4); // divide by 3: 85 cut to 64
    EXPECT_EQ(a->chord.length, 64);
    EXPECT_EQ(b->chord.length, 256);
    a->ApplyLengthChoice(-4); // 64 stays 64
    EXPECT_EQ(a->chord.length, 64);
    a->ApplyLengthChoice(-1);
    EXPECT_EQ(a->chord.length, 128);
    EXPECT_EQ(c->chord.length, 128);

    a->ApplyLengthChoice(0); // not specified: every chord
    for (UIChordButton* button : {a, b, c})
        EXPECT_EQ(button->lengthText->GetText(), "---");
    a->ApplyLengthChoice(2); // "Smaller Than 1/4"
    EXPECT_EQ(a->chord.length, 64);
    EXPECT_EQ(a->lengthText->GetText(), "1/16");
    EXPECT_EQ(c->chord.length, 64);
}

TEST_F(ChordWidgetTest, LabelModesShowTheRootTheQualityOrTheBass)
{
    struct row
    {
        const char* chord;
        ChordButtonFlag flags;
        const char* label;
    };
    const row rows[] = {
        {"C", CB_SHOW_QUALITY, "M"},
        {"G/B", CB_SHOW_BASS, "/B"},
        {"Am", CB_SHOW_BASS, "-"},
        {"F#m", CB_SHOW_ROOT, "F♯"},
    };
    for (const row& r : rows)
    {
        const std::string label = Add(r.chord, r.flags)->LabelText().String();
        EXPECT_NE(label.find(r.label), std::string::npos) << r.chord << " shows " << label;
    }
    const std::string minor = Add("Cm", CB_SHOW_QUALITY)->LabelText().String();
    EXPECT_EQ(minor.find('C'), std::string::npos) << minor;
    EXPECT_EQ(minor.find('M'), std::string::npos) << minor;
}

TEST_F(ChordWidgetTest, ColourModesFollowTheSettingsAndTheCurrentChord)
{
    UIChordButton* button = Add("C", CB_SELECTABLE);
    settings.colorMode = 0;
    button->UpdateColor();
    EXPECT_EQ(Fill(button), 0xFFFFFFFFu);

    // By common notes: nothing pressed yet is white; against C major all three notes are shared.
    settings.colorMode = 3;
    group.currentChord.Clear();
    button->UpdateColor();
    EXPECT_EQ(Fill(button), 0xFFFFFFFFu);
    group.currentChord = ChordNamed("C");
    button->UpdateColor();
    EXPECT_EQ(Fill(button), 0xFF64E380u);
    group.currentChord = ChordNamed("Am"); // A C E: two of three shared, G outside
    button->UpdateColor();
    EXPECT_EQ(Fill(button), 0xFF640000u | (((2 * 255 / 3) & ~1u) * 128 + 0x6400) | ((1 * 255 / 4) / 2 + 128));

    // By suggestion: the weight of the rule from the current chord, as a green of that depth.
    ChordProgressionRule rules;
    rules.AddTransitionRule("IV", "I", 1.0f);
    settings.colorMode = 4;
    button->UpdateColor();
    EXPECT_EQ(Fill(button), 0xFFFFFFFFu) << "no rule set: white";
    group.suggestionRules = &rules;
    group.currentChord = ChordNamed("F");
    button->UpdateColor();
    uint8_t r = 0, g = 0, b = 0;
    HSVToRGB(0x55, 150, 150, &r, &g, &b);
    EXPECT_EQ(Fill(button), 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b);
    group.currentChord = ChordNamed("G");
    button->UpdateColor();
    EXPECT_EQ(Fill(button), 0xFFE6E6E6u) << "no suggestion: light grey";

    // A colour-mode override wins over the settings; inactive only darkens.
    button->colorModeOverride = 0;
    button->UpdateColor();
    EXPECT_EQ(Fill(button), 0xFFFFFFFFu);
    button->inactive = 1;
    button->UpdateColor();
    EXPECT_EQ(Fill(button), 0xF10000u);
}

TEST_F(ChordWidgetTest, ExclusivePressesMoveTheSelectionAndToggleOffDeselects)
{
    settings.previewOptions = 0; // no sound in this test
    UIChordButton* a = Add("C", CB_SELECTABLE | CB_EXCLUSIVE | CB_PREVIEW);
    UIChordButton* b = Add("F", CB_SELECTABLE | CB_EXCLUSIVE | CB_PREVIEW);
    int clicks = 0;
    b->onClick = [&](UIChordButton*) { ++clicks; };
    Layout();
    a->MouseDown(PPoint(2, 2), 1, 1, 0);
    b->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(group.selected, b);
    b->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_TRUE(b->IsSelected()) << "pressing the selected button keeps it";
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(group.currentChord.root, b->chord.root);

    UIChordButton* t = Add("G", CB_SELECTABLE | CB_EXCLUSIVE | CB_TOGGLE_OFF);
    t->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_TRUE(t->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    t->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_FALSE(t->IsSelected());
    EXPECT_EQ(group.selected, nullptr);
}

TEST_F(ChordWidgetTest, ShiftClickSelectsFromTheNearestSelectedButton)
{
    std::vector<UIChordButton*> buttons;
    for (const char* name : {"C", "Dm", "Em", "F", "G", "Am", "Bdim", "C7"})
        buttons.push_back(Add(name, CB_SELECTABLE | CB_MULTI_SELECT));
    buttons[2]->SetSelected(1);
    buttons[6]->SetSelected(1);
    buttons[4]->MouseDown(PPoint(2, 2), 1, 1, 0x1);
    std::vector<int> selected;
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i)
        if (buttons[i]->IsSelected()) selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<int>{2, 4, 5, 6}));

    buttons[0]->MouseDown(PPoint(2, 2), 1, 1, 0x2); // Ctrl flips one
    EXPECT_TRUE(buttons[0]->IsSelected());
    EXPECT_EQ(group.selected, buttons[0]);
}

TEST_F(ChordWidgetTest, AShortClickKeepsTheChordSoundingAndAHeldOneStopsOnRelease)
{
    settings.previewOptions = 9;
    UIChordButton* button = Add("C", CB_SELECTABLE | CB_EXCLUSIVE | CB_PREVIEW);
    Layout();
    chord_preview_timing& timing = ChordPreviewTiming();
    button->MouseDown(PPoint(2, 2), 1, 1, 0);
    const int64_t start = timing.lastStart.load();
    ASSERT_GT(start, 0);
    button->MouseUp(PPoint(2, 2));
    EXPECT_EQ(timing.stopDeadline.load(), start + 3000000);
    EXPECT_EQ(timing.stopOptions.load(), 9u);

    button->MouseDown(PPoint(2, 2), 1, 1, 0);
    timing.lastStart.store(vq::os::SystemTimeMicros() - 400000); // held for 0.4 s
    button->MouseUp(PPoint(2, 2));
    EXPECT_EQ(timing.stopDeadline.load(), 0) << "stopped at the release";
}

TEST_F(ChordWidgetTest, PressesInColourModesThreeAndFourRecolourEveryRegisteredButton)
{
    settings.previewOptions = 0;
    settings.colorMode = 3;
    UIChordButton* c = Add("C", CB_SELECTABLE | CB_EXCLUSIVE);
    UIChordGroup other;
    other.settings = &settings;
    other.scale = group.scale;
    const BasicChord am = ChordNamed("Am");
    UIChordButton outside(&am, &other, CB_SELECTABLE);
    other.buttons.AddItem(&outside);
    settings.RegisterButtonList(chord_list_code::kQuick, &group.buttons);
    settings.RegisterButtonList(chord_list_code::kSlash, &other.buttons);
    c->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_EQ(other.currentChord.root, c->chord.root);
    EXPECT_NE(outside.InnerButton()->FillToken(), 0xFFFFFFFFu) << "recoloured against C major";
    other.buttons.MakeEmpty();
    settings.UnregisterButtonList(chord_list_code::kSlash, nullptr);
}

TEST_F(ChordWidgetTest, HelpTextNamesTheChordItsFormulaAndItsNotes)
{
    UIChordButton* button = Add("Am7", CB_HELP_TEXT);
    button->UpdateHelpText(PPoint(0, 0));
    const std::string help = button->HelpText().String();
    EXPECT_NE(help.find("Am7"), std::string::npos) << help;
    EXPECT_NE(help.find("\n(R-"), std::string::npos) << help;
    EXPECT_NE(help.find("A, C, E, G"), std::string::npos) << help;
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_chords_tests
TEST_F(ChordWidgetTest, ButtonsInEveryColourModeMatchTheirPicture)
{
    ChordProgressionRule rules;
    rules.AddTransitionRule("I", "IV", 0.6f);
    group.suggestionRules = &rules;
    group.currentChord = ChordNamed("C");
    const char* names[] = {"C", "Dm7", "Em", "F", "G7", "Am"};
    for (int mode = 0; mode <= 5; ++mode)
    {
        UIChordButton* button = Add(names[mode], CB_SELECTABLE | CB_EXCLUSIVE | CB_WEIGHT_BAR);
        button->colorModeOverride = mode;
        button->SetWeight(0.25f * static_cast<float>(mode));
        button->UpdateColor();
    }
    UIChordButton* highlighted = Add("Bdim", CB_SELECTABLE);
    highlighted->highlighted = 1;
    highlighted->UpdateColor();
    Add("C#", CB_SELECTABLE | CB_GREY | CB_COMPACT | CB_SHOW_ROOT);
    Add("C", CB_SELECTABLE | CB_LENGTH)->ApplyLengthChoice(1);
    const PRect frame = Layout();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, row.get(), surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "chord_buttons_colour_modes"));
}

} // namespace

namespace
{
TEST_F(ChordWidgetTest, AnEditedWeightBarWritesTheRuleAndMarksItsRuleSetChanged)
{
    ChordProgressionRuleDB library(nullptr);
    auto* owned = new ChordProgressionRule;
    owned->name = "Edited";
    owned->AddTransitionRule("I", "IV", 0.5f);
    ChordProgressionRule* set = library.AddRuleSet(owned);
    ASSERT_NE(set, nullptr);
    DatabaseRecord* record = nullptr;
    for (DatabaseRecord* candidate : library.Records())
        if (candidate->payload == set) record = candidate;
    ASSERT_NE(record, nullptr);
    record->flags &= static_cast<uint8_t>(~record_flag::kChanged);
    cprule* held = nullptr;
    ASSERT_TRUE(set->FindTransition("I", "IV", &held, false));

    UIChordButton* button = Add("F", CB_SELECTABLE | CB_WEIGHT_EDITABLE);
    button->linkedRule = held;
    button->weightBar->SetValue(16, 3);
    button->weightBar->changeCallback(button->weightBar, ui_action{});
    EXPECT_FLOAT_EQ(button->weight, 0.8f);
    EXPECT_FLOAT_EQ(held->weight, 0.8f);
    EXPECT_TRUE(record->HasFlag(record_flag::kChanged));

    // A bar moved to 0 still means a weak suggestion, and a rule no set holds marks nothing.
    record->flags &= static_cast<uint8_t>(~record_flag::kChanged);
    cprule stray{};
    button->linkedRule = &stray;
    button->weightBar->SetValue(0, 3);
    button->weightBar->changeCallback(button->weightBar, ui_action{});
    EXPECT_FLOAT_EQ(stray.weight, 0.05f);
    EXPECT_FALSE(record->HasFlag(record_flag::kChanged));
}
} // namespace

namespace
{
// The base size is kept for the font manager it was measured with. A font manager made after the last one
// ended (the next plug-in instance in a host) measures it again at its own size, and one at the first size
// gives the first base back.
TEST(ChordButtonBase, ALaterFontManagerMeasuresItAgainAtItsSize)
{
    auto freshFonts = [](int32_t sizeOffset)
    {
        PFontManager::Destroy();
        PFontManager* fonts = PFontManager::Get();
        fonts->LoadEmbeddedFonts();
        fonts->SetUserSizeOffset(sizeOffset);
    };
    freshFonts(0);
    const float width = UIChordButton::MeasureBaseSize();
    const float height = UIChordButton::BaseHeight();
    freshFonts(6);
    EXPECT_GT(UIChordButton::MeasureBaseSize(), width);
    EXPECT_GT(UIChordButton::BaseHeight(), height);
    // Later tests of this process draw with a manager at the default size.
    freshFonts(0);
    EXPECT_EQ(UIChordButton::MeasureBaseSize(), width);
    EXPECT_EQ(UIChordButton::BaseHeight(), height);
}

// Chord buttons made before the manager's faces are loaded (a window built first) measure nothing; the
// buttons made once the faces are there get the base size of the faces, not that empty one.
TEST_F(ChordWidgetTest, ButtonsMadeBeforeTheFacesLoadLeaveNoSizeBehind)
{
    PFontManager::Destroy();
    PFontManager::Get()->LoadEmbeddedFonts();
    const float width = UIChordButton::MeasureBaseSize();
    const float height = UIChordButton::BaseHeight();

    PFontManager::Destroy();
    PFontManager::Get();
    UIChordButton* early = Add("C", CB_SELECTABLE);
    EXPECT_LT(early->InnerButton()->HardMinWidth(), width);
    PFontManager::Get()->LoadEmbeddedFonts();
    EXPECT_EQ(UIChordButton::MeasureBaseSize(), width);
    EXPECT_EQ(UIChordButton::BaseHeight(), height);
    EXPECT_EQ(Add("F", CB_SELECTABLE)->InnerButton()->HardMinWidth(), width);
}
} // namespace
