// The super-rhythm editor as the phrase inspector builds it: its lanes show the rhythm and the result, edits
// in the lanes reach the notes, and the operators, sliders and dropped phrases change the record.
#include "editor/timeline/UISuperRhythm.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/RhythmLabModel.h"
#include "generate/generators/RhythmLabPresets.h"
#include "model/phrase/PhraseDef.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// One bar of four quarters in ticks: a quarter is 256, as the snap choices below show, and 4 * 256
// = 1024.
constexpr int32_t kBar = 1024;

// Holds a record with two rhythms and an editor working on that same record. Tests may therefore
// write to the record directly, but must then call an editor method that refreshes the lanes
// before they read the curves.
struct SuperRhythmRig : ::testing::Test
{
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        // Over four bars the two presets give 16 quarters and 32 eighths, the counts that the
        // tests below build on.
        record.length = 4 * kBar;
        record.SelectPreset(0, FindRhythmLabPreset("1/4"), 0);
        record.SelectPreset(1, FindRhythmLabPreset("1/8"), 0);
        root->SetFrame(PRect(0, 0, 640, 480));
        window.Adopt(root);
        // Runs on each change the editor reports. The two counters let a test tell an ordinary
        // change from one that also asks for a new seed.
        editor = new UISuperRhythm(&record,
                                   [this](UISuperRhythm* changed)
                                   {
                                       ++changes;
                                       if (changed->NewSeedAsked()) ++newSeeds;
                                   });
        root->AddChild(editor);
        editor->SetFrame(PRect(0, 0, 640, 480));
        editor->RecalculateLayout(640, 480);
    }
    // The editor was added to root, so it gets no delete of its own. TearDown runs before the
    // members are destroyed, so window still exists at this point.
    void TearDown() override { delete root; }

    std::vector<float> Values(const MIDICCCurve& curve)
    {
        std::vector<float> values;
        for (const MIDICCPoint& point : curve.Points())
            values.push_back(point.value);
        return values;
    }
    // An edit of the lane's curve as the curve editor reports it when a gesture ends.
    void Edited(UIMIDICCEditor* lane) { lane->curveEditor->onChange(lane->curveEditor, false); }

    // Members are built in the order they are declared and destroyed in reverse, so the theme is
    // in force before the window and root exist and until the window is gone.
    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
    SuperRhythm record;
    UISuperRhythm* editor = nullptr;
    int changes = 0;
    int newSeeds = 0;
};

TEST_F(SuperRhythmRig, TheLanesShowRhythmOneAndTheResultLaneOnlyWithAnOperator)
{
    EXPECT_EQ(std::string(editor->pianoRoll->GetName()), "sr_phrase_preview");
    // Compared by address: the lane shows the editor's own curve and not a copy, which is why the
    // tests can read either one.
    EXPECT_EQ(editor->rhythmLane->curveEditor->curve, &editor->RhythmCurve());
    EXPECT_EQ(editor->RhythmCurve().CountPoints(), 16) << "quarter notes over four bars";
    EXPECT_EQ(editor->RhythmCurve().Controller(), 253);
    EXPECT_EQ(std::string(editor->rhythmLane->curveEditor->title.String()), "Rhythm #1 accents");
    EXPECT_TRUE(editor->resultLane->IsHidden());
    EXPECT_TRUE(editor->warning->IsHidden());
    EXPECT_EQ(editor->rhythmButtons[0]->GetState(), 1);
    EXPECT_EQ(changes, 0) << "building the editor is no change";

    // Rhythms count from 0 in the code and from 1 on screen, so index 1 is titled "Rhythm #2". Its
    // eighths give 4 * 8 = 32 points.
    editor->SelectRhythm(1);
    EXPECT_EQ(editor->RhythmCurve().CountPoints(), 32);
    EXPECT_EQ(std::string(editor->rhythmLane->curveEditor->title.String()), "Rhythm #2 accents");
    EXPECT_EQ(editor->rhythmButtons[1]->GetState(), 1);
    EXPECT_EQ(editor->rhythmButtons[0]->GetState(), 0);

    editor->ChooseOperator(0, 1); // Add
    EXPECT_FALSE(editor->resultLane->IsHidden());
    EXPECT_EQ(editor->ResultCurve().CountPoints(), editor->Editing().Result().CountEvents());
    // Still 1 after both SelectRhythm and ChooseOperator: selecting the rhythm to look at does not
    // count as a change of the record.
    EXPECT_EQ(changes, 1);
    editor->ChooseOperator(0, 0);
    EXPECT_TRUE(editor->resultLane->IsHidden());
}

TEST_F(SuperRhythmRig, SubtractingIdenticalRhythmsShowsTheWarningAndAOneNoteSlider)
{
    // With equal layers, Subtract (2) leaves no note at all. The slider's range must still be
    // valid, so it shrinks to 1..1 instead of ending at 0, below its minimum.
    record.layers[1] = record.layers[0];
    editor->ChooseOperator(0, 2);
    EXPECT_FALSE(editor->warning->IsHidden());
    EXPECT_EQ(editor->noteCountSlider->Minimum(), 1.0f);
    EXPECT_EQ(editor->noteCountSlider->Maximum(), 1.0f);
    editor->ChooseOperator(0, 0);
    EXPECT_TRUE(editor->warning->IsHidden());
}

TEST_F(SuperRhythmRig, ANoteCountPastTheResultBecomesMaxAtTheRelease)
{
    // The result has 16 quarters, and the slider gets one more position above them: 17 stands for
    // MAX and is stored as a note_count of 0.
    EXPECT_EQ(editor->noteCountSlider->Maximum(), 17.0f);
    EXPECT_EQ(editor->noteCountSlider->GetValue(), 17.0f) << "MAX shows at the top";
    // With 4 stored first, a 0 can only come from the handler, so the two calls below show which
    // action writes it.
    record.note_count = 4;
    editor->noteCountSlider->SetValue(17);
    editor->NoteCountChanged(UI_ACTION_CHANGING);
    EXPECT_NE(record.note_count, 0) << "only the release counts";
    editor->NoteCountChanged(UI_ACTION_FINISHED);
    EXPECT_EQ(record.note_count, 0);
    char text[64] = "";
    // The callback supplies its own text for the MAX position and returns true; for an ordinary
    // count such as 5 it returns false.
    ASSERT_TRUE(editor->noteCountSlider->textCallback(text, sizeof text, 17));
    EXPECT_STREQ(text, "Note count: MAX");
    EXPECT_FALSE(editor->noteCountSlider->textCallback(text, sizeof text, 5));
    editor->noteCountSlider->SetValue(5);
    editor->NoteCountChanged(UI_ACTION_FINISHED);
    EXPECT_EQ(record.note_count, 5);
}

// Edits in the lanes reach the notes: a medium accent shows as 100 and stays so; a timing of -1 is 64 ticks
// early; a result point writes into the rhythm note it came from.
TEST_F(SuperRhythmRig, LaneEditsReachTheNotes)
{
    record.layers[0].EventAt(1).level = PhraseNoteEvent::kMediumAccent;
    // The refresh also writes to the record: the symbolic accent level is replaced by the number
    // 100, which the curve shows as 100 / 127, about 0.787.
    editor->UpdateRhythmEditor();
    EXPECT_NEAR(editor->RhythmCurve().PointAt(1).value, 100.0f / 127, 1e-6);
    EXPECT_EQ(record.layers[0].EventAt(1).level, 100);

    editor->ChooseDisplayMode(SuperRhythmEditing::kTiming);
    EXPECT_EQ(editor->RhythmCurve().Controller(), 249);
    EXPECT_EQ(editor->rhythmLane->curveEditor->valueMin, -1.0f);
    // Only growth is checked later, so the test does not depend on how many reports one edit
    // makes.
    const int before = changes;
    editor->rhythmLane->curveEditor->curve->MutablePointAt(2)->value = -1.0f;
    Edited(editor->rhythmLane);
    EXPECT_EQ(record.layers[0].EventAt(2).start_offset, -64);
    EXPECT_EQ(record.layers[0].EventAt(1).level, 100) << "the other quantities stay";
    EXPECT_EQ(record.layers[0].CountEvents(), 16);
    EXPECT_GT(changes, before);

    editor->ChooseDisplayMode(SuperRhythmEditing::kAccents);
    editor->ChooseOperator(0, 1);
    MIDICCCurve* result = editor->resultLane->curveEditor->curve;
    ASSERT_EQ(result, &editor->ResultCurve());
    // The tick is noted before the edit, so the check below can show that point 0 came from event
    // 0 of rhythm 1.
    const int32_t tick = result->PointAt(0).tick;
    // A curve value is scaled by 127 to give the level: 0.5 * 127 = 63.5, which is stored as 63,
    // so the fraction is dropped.
    result->MutablePointAt(0)->value = 0.5f;
    Edited(editor->resultLane);
    EXPECT_EQ(record.layers[0].EventAt(0).start, tick);
    EXPECT_EQ(record.layers[0].EventAt(0).level, 63);
}

TEST_F(SuperRhythmRig, AOneBarPhraseDroppedOnTheLaneRepeatsOverFourBars)
{
    // The message carries only a pointer to the phrase, so the phrase must stay alive until
    // MessageDropped has returned.
    PhraseDef phrase;
    phrase.notes.length = kBar;
    for (int32_t start : {0, 256, 384})
        phrase.notes.AddEvent().start = start;
    PMessage drop(FourCC("DRph"));
    drop.AddPointer("phrase", &phrase);
    // The drop goes to the selected rhythm, here the third. Three notes in one bar, repeated over
    // four bars, make 12, and event 3 is the first note again, one bar later at 1024.
    editor->SelectRhythm(2);
    editor->rhythmLane->curveEditor->MessageDropped(PPoint(10, 10), &drop);
    EXPECT_EQ(record.layers[2].CountEvents(), 12);
    EXPECT_EQ(editor->RhythmCurve().CountPoints(), 12);
    EXPECT_EQ(record.layers[2].EventAt(3).start, kBar);

    PhraseDef empty;
    PMessage nothing(FourCC("DRph"));
    nothing.AddPointer("phrase", &empty);
    editor->rhythmLane->curveEditor->MessageDropped(PPoint(10, 10), &nothing);
    EXPECT_EQ(record.layers[2].CountEvents(), 12) << "an empty phrase changes nothing";
}

TEST_F(SuperRhythmRig, DraggingTheExpectednessShowsTheFinalWeightsOnTheRhythmLane)
{
    editor->expectednessSlider->SetValue(0.9f);
    // CHANGED stands for a drag still under way. The lane shows the final weights for that time
    // and keeps the rhythm's curve as overriddenCurve; FINISHED puts it back.
    editor->ExpectednessChanged(UI_ACTION_CHANGED);
    EXPECT_EQ(editor->Editing().DisplayModeValue(), SuperRhythmEditing::kWeights);
    EXPECT_EQ(editor->rhythmLane->curveEditor->curve, &editor->FinalWeightsCurve());
    EXPECT_EQ(editor->rhythmLane->curveEditor->overriddenCurve, &editor->RhythmCurve());
    EXPECT_EQ(std::string(editor->rhythmLane->curveEditor->title.String()), "Final weights");
    // The record follows during the drag already, unlike the note count, which waits for the
    // release.
    EXPECT_FLOAT_EQ(record.expectedness, 0.9f);
    editor->ExpectednessChanged(UI_ACTION_FINISHED);
    EXPECT_EQ(editor->rhythmLane->curveEditor->curve, &editor->RhythmCurve());

    editor->ResetExpectedness();
    EXPECT_FLOAT_EQ(record.expectedness, 0.5f);
    EXPECT_FLOAT_EQ(editor->expectednessSlider->GetValue(), 0.5f);
}

TEST_F(SuperRhythmRig, TheOperatorMenuOffersTheFiveOperatorsAndSetsTheOne)
{
    // The test owns the menu it asked for. The buttons belong to it, so they may be invoked only
    // while it is alive.
    std::unique_ptr<UIElement> menu(editor->PrepareOperatorMenu(1, editor->operatorButtons[1]));
    std::vector<std::string> labels;
    for (int i = 0; i < menu->CountChildren(); ++i)
        labels.push_back(static_cast<UIButton*>(menu->ChildAt(i))->Label().String());
    EXPECT_EQ(labels, (std::vector<std::string>{"['op_0'] Ignore", "['op_+'] Add", "['op_-'] Subtract",
                                                "['op_*'] Keep same", "['op_x'] Add new/remove same"}));
    // Entries stand in the order of their operator values, so child 3, "Keep same", stores 3. The
    // menu was made for operator 1, and operators[1] is the one that changes.
    static_cast<UIButton*>(menu->ChildAt(3))->Invoke(1);
    EXPECT_EQ(record.operators[1], 3);
    EXPECT_FALSE(editor->resultLane->IsHidden());

    // Counts one new seed in total, so choosing the operator above did not ask for one.
    editor->Editing().Regenerate();
    EXPECT_EQ(newSeeds, 1);
}

// The display selector is a row of four toggle buttons: Length (3) stands before Timing (2); a click on one
// switches the lanes to that property.
TEST_F(SuperRhythmRig, TheDisplaySelectorOffersFourPropertiesInItsOwnOrder)
{
    UIUniversalControllerT<signed char>* selector = editor->displayModeControl;
    ASSERT_NE(selector, nullptr);
    std::vector<std::string> labels;
    std::vector<UIButton*> buttons;
    // Walks the tree depth first with a stack. Children are pushed last to first so that they are
    // popped first to last; otherwise the labels would come out in reverse and the order check
    // would fail.
    std::vector<UIElement*> pending{selector};
    while (!pending.empty())
    {
        UIElement* element = pending.back();
        pending.pop_back();
        if (auto* button = dynamic_cast<UIButton*>(element)) buttons.push_back(button);
        for (int i = element->CountChildren() - 1; i >= 0; --i)
            pending.push_back(element->ChildAt(i));
    }
    for (UIButton* button : buttons)
        labels.emplace_back(button->Label().String());
    EXPECT_EQ(labels, (std::vector<std::string>{"['penc'] Accents", "['penc'] Weights", "['penc'] Length",
                                                "['penc'] Timing"}));
    EXPECT_NE(std::string(selector->HelpText().String()).find("Select display for editing"),
              std::string::npos);
    // SetValue puts the value into the control, and the test then calls the action callback itself
    // in place of a click.
    selector->SetValue(3);
    selector->fOnAction(selector, ui_action{});
    EXPECT_EQ(editor->Editing().DisplayModeValue(), 3);
}

// The snap and grid choices are the song view's: straight values down to 1/32 (the grid to 1/64), dotted and
// triplet values, and "Off" for the snap, "(Snap)" for the grid.
TEST_F(SuperRhythmRig, SnapAndGridOfferTheSongViewsChoices)
{
    using Choices = std::vector<std::pair<std::string, int>>;
    const auto choices = [](const UIUniversalController2T<int>* selector)
    {
        Choices list;
        for (int i = 0; i < selector->CountChoices(); ++i)
            list.emplace_back(selector->ChoiceAt(i).label.String(), selector->ChoiceAt(i).value);
        return list;
    };
    const Choices straight{{"2/4", 512}, {"1/4", 256}, {"1/8", 128}, {"1/16", 64}, {"1/32", 32}};
    // Dotted values are one and a half times the straight ones: 256 * 1.5 = 384 for 3/8. Triplets
    // are a third of the next longer value, rounded down: 512 / 3 gives 170, 256 / 3 gives 85 and
    // 128 / 3 gives 42.
    const Choices rest{{"3/4", 768},  {"3/8", 384}, {"3/16", 192}, {"3/32", 96},
                       {"1/4T", 170}, {"1/8T", 85}, {"1/16T", 42}};
    Choices snap = straight;
    snap.insert(snap.end(), rest.begin(), rest.end());
    // The value for "Off" is a step of one tick, while "(Snap)" in the grid is 0, which is no step
    // length. The lists are compared in order, so where 1/64 is inserted matters too.
    snap.emplace_back("Off", 1);
    Choices grid = straight;
    grid.emplace_back("1/64", 16);
    grid.insert(grid.end(), rest.begin(), rest.end());
    grid.emplace_back("(Snap)", 0);
    EXPECT_EQ(choices(editor->snapSelector), snap);
    EXPECT_EQ(choices(editor->gridSelector), grid);
}

// The result lane shows each note in its source rhythm's colour: a point's colour index is its rhythm.
TEST_F(SuperRhythmRig, ResultPointsCarryTheirSourceRhythm)
{
    editor->ChooseOperator(0, 1);
    const UICurveEditor* lane = editor->resultLane->curveEditor;
    EXPECT_NE(lane->flags & curve_editor_flags::kColourEventsByTable, 0u);
    ASSERT_EQ(lane->eventColourCount, 5u);
    // Compared by address: the lane uses the shared colour table itself, so the table has to
    // outlive the lane.
    EXPECT_EQ(lane->eventColourTable, UISuperRhythm::Colours().data());
    std::set<int> sources;
    // The shape field of a result point holds the index of its source rhythm, counted from 0.
    for (const MIDICCPoint& point : editor->ResultCurve().Points())
        sources.insert(point.shape);
    EXPECT_EQ(sources, (std::set<int>{0, 1})) << "quarters from rhythm 1, eighths from rhythm 2";
    EXPECT_NE(editor->ResultCurve().Density() & 0x80, 0) << "an event lane";
}

// The presets pop-up lists every preset once, in the table's order, each family after a separator; it
// draws as the golden image.
TEST_F(SuperRhythmRig, ThePresetsMenuIsGroupedAsTheTableListsThem)
{
    UIPopUp popUp;
    UISuperRhythm::FillPresetMenu(popUp);
    std::vector<std::string> expected;
    for (const RhythmLabMenuItem& entry : PrepareRhythmPresetMenu())
        expected.push_back(entry.index < 0 ? std::string("--") : std::string(entry.label));
    // A negative index marks a separator. Those at the front of the table's list are dropped here
    // because the pop-up does not begin with one.
    while (!expected.empty() && expected.front() == "--")
        expected.erase(expected.begin());
    std::vector<std::string> shown;
    std::vector<int> codes;
    for (int i = 0; i < popUp.CountItems(); ++i)
    {
        UIMenuItem* item = popUp.ItemAt(i);
        shown.push_back(item->IsSeparator() ? std::string("--") : std::string(item->Label().String()));
        // Each item's message code is the preset's table index plus one, so the first preset has
        // code 1 and none has 0.
        if (!item->IsSeparator()) codes.push_back(static_cast<int>(item->Message()->what));
    }
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(codes.size(), RhythmLabPresets().size()) << "every preset once";
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(codes[i], static_cast<int>(i) + 1) << "in table order";
    EXPECT_GE(std::count(shown.begin(), shown.end(), "--"), 3) << "triplets, clave patterns, cross rhythms";

    // The pop-up is never opened here, so its native menu is built by hand before the entries are
    // read. The one layout gives the canvas its size and is used for drawing as well.
    popUp.BuildNative();
    popUp.SetBuilt(true);
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(popUp.NativeMenu());
    const menu_layout layout = UIMenuLayout::Measure(entries);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(layout.width), static_cast<int>(layout.height));
    UIMenuLayout::Draw(&canvas, layout, entries, 1);
    EXPECT_TRUE(MatchesGolden(canvas, "super_rhythm_presets_menu"));
}

TEST_F(SuperRhythmRig, Picture)
{
    editor->ChooseOperator(0, 1);
    // The operator has just brought up the result lane, which was hidden when SetUp did the
    // layout, so the layout is computed again before drawing.
    editor->RecalculateLayout(640, 480);
    PDrawSurface surface = WindowCanvas(640, 480);
    UIWindowBase::DrawDetached(editor, PRect(0, 0, 640, 480), &surface);
    EXPECT_TRUE(MatchesGolden(surface, "super_rhythm_editor"));
}

} // namespace
