// The generators' own panels on the Generator page (piano chord pattern, strum pattern, percussion): what
// their controls write into the edited copy, what the copy then plays, and the strum pattern's edits.
#include "editor/browsers/UIPhraseDB.h"
#include "editor/inspectors/phrase/ManualRhythmEditor.h"
#include "editor/inspectors/phrase/StrumPatternEdits.h"
#include "editor/inspectors/phrase/UIGeneratorPanel.h"
#include "editor/inspectors/phrase/UIMIDIFileSelector.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/inspectors/phrase/UIPhraseLengthSelector.h"
#include "editor/inspectors/phrase/UIPhraseSelector.h"
#include "editor/timeline/UISuperRhythm.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmLab.h"
#include "generate/generators/RhythmLabModel.h"
#include "generate/generators/RhythmLabPresets.h"
#include "library/DatabaseRecord.h"
#include "model/song/CompositionHistory.h"
#include "ui/widgets/DatabaseUI.h"

#include "tests/editor/EditorFilesFixture.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/FluidSynthPeak.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RunProgram.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include "editor/EditorCommandTable.h"
#include "editor/EditorExports.h"
#include "editor/PhraseInspectorRelays.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "framework/PRandom.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/MarkovGenerators.h"
#include "generate/generators/UtilityControllers.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/GrooveSettings.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementHider.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/toolkit/UIUniversalController.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A strum controller with the given steps (string words, flags), as the generator keeps them.
PhraseController StrumSteps(const std::vector<std::pair<uint32_t, uint8_t>>& steps)
{
    // Builds the controller without the generator, so the edits of strum_edit can be tested on
    // steps whose bits are all known. An empty list is allowed and gives a controller that has its
    // parameters but no step, which the delay test uses for the default.
    PhraseController controller;
    controller.name = "Strum Pattern Generator";
    controller.AddParameter().key = "strumpattern";
    // Four parameters without a key take up indices 1 to 4, so that "lastusedstrm" lands at index
    // 5 behind the pattern at index 0. The edits look the step count up by its key, but the
    // pattern parameter has to stay first.
    for (int i = 1; i < 5; ++i)
        controller.AddParameter();
    controller.AddParameter().key = "lastusedstrm";
    // The pattern is fetched only after the last AddParameter, since a growing list may move its
    // elements and leave an earlier pointer or reference behind.
    PhraseParameter& pattern = *controller.ParameterAt(0);
    for (const auto& [word, flags] : steps)
    {
        // A step is one point of the parameter's curve. Its tick carries the 32-bit string word
        // and its shape the step flags, so neither is a time or a curve form here. The cast keeps
        // the bit pattern: 0xC0000000 turns into a negative tick and is read back as the same word
        // by StepWord.
        MIDICCPoint point;
        point.tick = static_cast<int32_t>(word);
        point.shape = flags;
        point.flags = 3;
        point.value = 3;
        pattern.curve.AppendPoint(point);
    }
    return controller;
}

// Packs up to six cells into one step word, the first value for string 1. A cell has five bits:
// the state in the low three (0 ignored, 1 muted, 2 to 4 the strengths up to hard) and a
// randomisation level above them, so 3 | 8 is state 3 with level 1. Six cells fill bits 0 to 29,
// and bits 30 and 31 stay 0 until a caller sets them.
uint32_t Strings(std::initializer_list<uint32_t> cells)
{
    uint32_t word = 0;
    int string = 1;
    // The string number is passed first and advanced afterwards, so {3, 4} writes 3 to string 1
    // and 4 to string 2. Strings are counted from 1 here, unlike steps, which are counted from 0.
    for (uint32_t cell : cells)
        word = strum_edit::WithCell(word, string++, cell);
    return word;
}

// The reverse of Strings: index 0 of the result is string 1, so [1] in the tests below means
// string 2. Bits 30 and 31 of the word do not show up in it; a test that cares for them has to
// look at StepWord itself.
std::vector<uint32_t> CellsOf(const PhraseController& controller, int32_t step)
{
    std::vector<uint32_t> cells;
    for (int s = 1; s <= strum_edit::kStrings; ++s)
        cells.push_back(strum_edit::Cell(strum_edit::StepWord(controller, step), s));
    return cells;
}
} // namespace

// A plain click cycles a string through its states, Ctrl empties it, Alt advances the whole step and Shift
// empties it; bits 30 and 31 of the word survive every click.
TEST(StrumPatternEditTest, CellClicksFollowTheirModifiers)
{
    // One step with every string ignored but with bits 30 and 31 set, so that a click which
    // rewrote the whole word instead of one cell would lose them.
    PhraseController controller = StrumSteps({{0xC0000000u, 1}});
    std::vector<uint32_t> seen;
    // Five clicks make one full turn: 0, 1, 2, 3, 4 and back to 0. A sixth would start again at 1.
    for (int i = 0; i < 5; ++i)
    {
        strum_edit::ClickCell(controller, 0, 3, 0);
        seen.push_back(strum_edit::Cell(strum_edit::StepWord(controller, 0), 3));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 0}));
    // A plain click first brings the string back from 0 to 1. Without it the Ctrl click would act
    // on a string that is already empty, and the check after it would hold even if Ctrl did
    // nothing.
    strum_edit::ClickCell(controller, 0, 3, 0);
    strum_edit::ClickCell(controller, 0, 3, key_modifier::kControl);
    EXPECT_EQ(strum_edit::Cell(strum_edit::StepWord(controller, 0), 3), 0u);

    // One click on a one-step pattern. The lists before and after are in string order, from string
    // 1 to string 6, and the string member names the clicked one, which matters only for the
    // clicks that act on a single cell.
    struct click_case
    {
        const char* what;
        std::vector<uint32_t> before;
        uint32_t modifiers;
        int string;
        std::vector<uint32_t> after;
    };
    // The cases cover the precedence of the modifiers, Shift before Alt before Ctrl, and cells
    // with randomisation bits. Such a cell has a value above 4, for example 3 | 8 = 11 or 2 | 24 =
    // 26, and the next state after it is 0, not 4 or a randomised neighbour. With Alt the same
    // rule holds for the randomised cell while the five empty ones go to 1.
    const std::vector<click_case> cases = {
        {"alt advances every string", {0, 1, 2, 3, 4, 4}, key_modifier::kAlt, 1, {1, 2, 3, 4, 0, 0}},
        {"shift empties the step", {4, 3, 0, 1, 2, 4}, key_modifier::kShift, 2, {0, 0, 0, 0, 0, 0}},
        {"shift wins over alt",
         {4, 3, 0, 1, 2, 4},
         key_modifier::kShift | key_modifier::kAlt,
         2,
         {0, 0, 0, 0, 0, 0}},
        {"alt wins over ctrl",
         {0, 0, 0, 0, 0, 0},
         key_modifier::kAlt | key_modifier::kControl,
         2,
         {1, 1, 1, 1, 1, 1}},
        {"a randomised cell goes back to ignored", {3 | 8, 0, 0, 0, 0, 0}, 0, 1, {0, 0, 0, 0, 0, 0}},
        {"alt on randomised cells empties them",
         {2 | 24, 0, 0, 0, 0, 0},
         key_modifier::kAlt,
         1,
         {0, 1, 1, 1, 1, 1}},
    };
    for (const click_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only bit 31 is set here. The check after the click therefore sees both kinds of damage:
        // a lost bit 31 and a bit 30 that was switched on.
        PhraseController steps = StrumSteps(
            {{Strings({c.before[0], c.before[1], c.before[2], c.before[3], c.before[4], c.before[5]}) |
                  0x80000000u,
              1}});
        strum_edit::ClickCell(steps, 0, c.string, c.modifiers);
        EXPECT_EQ(CellsOf(steps, 0), c.after);
        EXPECT_EQ(strum_edit::StepWord(steps, 0) & 0xC0000000u, 0x80000000u);
    }
    // A step that is not there changes nothing.
    strum_edit::ClickCell(controller, 7, 1, 0);
    strum_edit::ClickCell(controller, -1, 1, 0);
    // The two clicks aimed at steps 7 and -1 of a pattern with the single step 0. The count shows
    // that an index outside the pattern neither adds steps up to it nor wraps around.
    EXPECT_EQ(strum_edit::CountSteps(controller), 1);
}

// The string buttons, the velocity and randomisation options, the directions and the delay, each over every
// step.
TEST(StrumPatternEditTest, BulkEditsReachEveryStep)
{
    // String 2 hard in one step and empty elsewhere: the button empties it everywhere.
    PhraseController steps = StrumSteps({{Strings({3, 4, 1, 0, 0, 0}), 1},
                                         {Strings({3, 0, 1, 0, 0, 0}), 2},
                                         {Strings({0, 0, 0, 0, 0, 0}), 0}});
    // String 2 holds 4, 0 and 0 over the three steps. One button sets one state for the whole
    // string, so the steps cannot each move on by themselves: that would give 0, 1 and 1, while
    // the button has to leave 0, 0 and 0.
    strum_edit::CycleString(steps, 2);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(CellsOf(steps, i)[1], 0u) << i;
    // String 3 only muted or ignored: soft everywhere.
    strum_edit::CycleString(steps, 3);
    // String 3 holds 1, 1 and 0 before the press. The button passes over the mute and writes 2
    // into every step, also into the third, where the string was ignored.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(CellsOf(steps, i)[2], strum_edit::kSoft) << i;

    // The six cells hold 10, 19, 24, 9, 4 and 0: two strengths with randomisation, an ignored and
    // a muted string with randomisation, a plain hard one and an empty one. Bit 30 and the strum
    // randomisation bits 0x18 of the flags are set too, so that an edit reaching too far would be
    // noticed.
    PhraseController velocities =
        StrumSteps({{Strings({2 | 8, 3 | 16, 0 | 24, 1 | 8, 4, 0}) | 0x40000000u, 0x18 | 1}});
    // Traced through the cells: 10 and 19 are strengths and become 4, 24 loses its level and is 0,
    // 9 loses its level and stays muted at 1, 4 stays 4 and 0 stays 0. A velocity choice therefore
    // never makes an ignored string sound.
    strum_edit::SetAllVelocities(velocities, strum_edit::kHard);
    EXPECT_EQ(CellsOf(velocities, 0), (std::vector<uint32_t>{4, 4, 0, 1, 4, 0}))
        << "ignored and muted strings stay, every randomisation goes";
    EXPECT_EQ(strum_edit::StepWord(velocities, 0) & 0xC0000000u, 0x40000000u);
    strum_edit::SetAllVelocities(velocities, strum_edit::kSoft);
    EXPECT_EQ(CellsOf(velocities, 0), (std::vector<uint32_t>{2, 2, 0, 1, 2, 0}));

    // Level 3 adds 3 * 8 = 24 to each cell's state: 2 becomes 26, 0 becomes 24 and 1 becomes 25.
    // Level 0 below takes the level away again and leaves the states as they were.
    strum_edit::SetNoteRandomisation(velocities, 3);
    EXPECT_EQ(CellsOf(velocities, 0), (std::vector<uint32_t>{26, 26, 24, 25, 26, 24}))
        << "ignored strings too";
    strum_edit::SetNoteRandomisation(velocities, 0);
    EXPECT_EQ(CellsOf(velocities, 0), (std::vector<uint32_t>{2, 2, 0, 1, 2, 0}));
    // The strum's own randomisation is kept in the flags and not in the cells. Level 2 is 2 * 8 =
    // 0x10 and has to replace the 0x18 the step started with; the lowest flag bit has to survive
    // both this change and the return to level 0.
    strum_edit::SetStrumRandomisation(velocities, 2);
    EXPECT_EQ(strum_edit::StepFlags(velocities, 0), 0x10 | 1);
    strum_edit::SetStrumRandomisation(velocities, 0);
    EXPECT_EQ(strum_edit::StepFlags(velocities, 0), 1);

    // Five steps: the lowest string plucked in steps 0 and 3, randomised only in step 4, and the mute
    // articulation on step 1 kept by every direction.
    PhraseController five = StrumSteps({{Strings({3, 3, 3, 3, 3, 3}), 0},
                                        {Strings({0, 3, 3, 3, 3, 3}), 4 | 1},
                                        {Strings({1, 3, 3, 3, 3, 3}), 2},
                                        {Strings({4, 0, 0, 0, 0, 0}), 0},
                                        {Strings({0 | 8, 3, 3, 3, 3, 3}), 1}});
    // Reads only the direction bits of the five steps. The mute articulation on step 1 is masked
    // out here and checked on its own, so that the lists compared below hold nothing but
    // directions.
    const auto directions = [&five]
    {
        std::vector<int> shown;
        for (int32_t i = 0; i < 5; ++i)
            shown.push_back(strum_edit::StepFlags(five, i) & strum_edit::kDirectionBits);
        return shown;
    };
    constexpr int U = strum_edit::kUp, D = strum_edit::kDown;
    // The alternating patterns go by the step's index and not by what the step plucks: even steps
    // get the first direction, odd steps the second. DownUp below is the exact opposite.
    strum_edit::SetDirections(five, strum_edit::Directions::UpDown);
    EXPECT_EQ(directions(), (std::vector<int>{U, D, U, D, U}));
    strum_edit::SetDirections(five, strum_edit::Directions::DownUp);
    EXPECT_EQ(directions(), (std::vector<int>{D, U, D, U, D}));
    // Auto looks at string 1 of each step. It holds 3, 0, 1, 4 and 8 here, which gives down, up,
    // up, down and down. A muted lowest string does not count as plucked, while an ignored one
    // with a randomisation level does, since it may sound.
    strum_edit::SetDirections(five, strum_edit::Directions::Auto);
    EXPECT_EQ(directions(), (std::vector<int>{D, U, U, D, D}));
    EXPECT_NE(strum_edit::StepFlags(five, 1) & strum_edit::kMuteArticulation, 0);
    strum_edit::SetDirections(five, strum_edit::Directions::Up);
    EXPECT_EQ(directions(), (std::vector<int>{U, U, U, U, U}));

    // No direction bit shows as up; clicking it sets down, and down becomes up.
    PhraseController one = StrumSteps({{0, 4}});
    // The step starts with flags 4, the mute articulation and no direction. The first toggle goes
    // to down because a missing direction counts as up, and the mute bit has to come through both
    // toggles untouched.
    strum_edit::ToggleDirection(one, 0);
    EXPECT_EQ(strum_edit::StepFlags(one, 0), strum_edit::kDown | strum_edit::kMuteArticulation);
    strum_edit::ToggleDirection(one, 0);
    EXPECT_EQ(strum_edit::StepFlags(one, 0), strum_edit::kUp | strum_edit::kMuteArticulation);
    strum_edit::ToggleMuteArticulation(one, 0);
    EXPECT_EQ(strum_edit::StepFlags(one, 0), strum_edit::kUp);

    // The delay is one setting in the panel but is kept with each step, so all five are read back.
    // A value above the range is cut to kMaxDelay rather than refused, as the 500 below shows.
    strum_edit::SetDelay(five, 9);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(strum_edit::StepDelay(five, i), 9);
    strum_edit::SetDelay(five, 500);
    EXPECT_EQ(strum_edit::StepDelay(five, 0), strum_edit::kMaxDelay);
    // A pattern without steps has nowhere to read a delay from, so the default is returned instead
    // of a 0 that would look like a chosen value.
    EXPECT_EQ(strum_edit::StepDelay(StrumSteps({}), 0), strum_edit::kDefaultDelay);
}

TEST(StrumPatternEditTest, TheLastRunsStepCountLimitsTheColumns)
{
    // Twelve equal steps are enough here: only their number counts, and what they pluck has no
    // part in it.
    std::vector<std::pair<uint32_t, uint8_t>> twelve(12, {Strings({3, 3, 3, 3, 3, 3}), 1});
    PhraseController controller = StrumSteps(twelve);
    EXPECT_EQ(strum_edit::ShownSteps(controller), 12);
    // The stored count can only narrow the grid. With twelve steps, 4 shows four columns and 40
    // shows twelve, as there is nothing to draw beyond the pattern's end.
    controller.SetParamValueByKey("lastusedstrm", 4);
    EXPECT_EQ(strum_edit::ShownSteps(controller), 4);
    controller.SetParamValueByKey("lastusedstrm", 40);
    EXPECT_EQ(strum_edit::ShownSteps(controller), 12);
    // A count that is not a number compares false with everything, so it needs a path of its own;
    // it is taken as no limit. A controller without the pattern parameter, checked last, shows no
    // columns at all.
    controller.SetParamValueByKey("lastusedstrm", std::nanf(""));
    EXPECT_EQ(strum_edit::ShownSteps(controller), 12);
    EXPECT_EQ(strum_edit::ShownSteps(PhraseController()), 0);
}

namespace
{
// Builds the smallest composition the panels need: one part with one line of four slots, in 4/4 at
// 120 BPM, and one instrument track. With 256 ticks to a quarter note a bar is 1024 ticks, so the
// whole is 4096 ticks long. The tempo is what the ruler test's block count is worked out from.
Song* MakePatternPanelSong()
{
    auto* song = new Song;
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    // Four slots of one bar each. The fixture places its phrase over the second and third of them,
    // which leaves a bar free on either side.
    for (int i = 0; i < 4; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    // The phrase of the fixture goes onto this track, fetched as track 0; without it there would
    // be nothing to place the phrase on.
    song->AddInstrumentTrack(nullptr, 0);
    return song;
}

// Walks the tree depth first and lists a parent before its children and the children in their
// order. The helpers below rely on this: "the first check box" or "the third row's button" means
// the third in this order.
void CollectPatternElements(UIElement* element, std::vector<UIElement*>& out)
{
    // A missing panel or a name that was not found arrives as null and yields an empty list, so
    // the callers' own checks report it.
    if (element == nullptr) return;
    out.push_back(element);
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectPatternElements(element->ChildAt(i), out);
}

// Finds controls by their C++ type; a class derived from T matches as well. The pointers belong to
// the element tree and are of no use once the page has been built anew, which is why the tests
// search again after a rebuild instead of keeping them.
template <typename T> std::vector<T*> PatternControls(UIElement* root)
{
    std::vector<UIElement*> all;
    CollectPatternElements(root, all);
    std::vector<T*> found;
    for (UIElement* element : all)
        if (auto* typed = dynamic_cast<T*>(element)) found.push_back(typed);
    return found;
}

// Many controls have neither a name nor a label of their own, so the tests find them by their help
// text, mostly the one of the parameter they show. If two share a text the first in tree order is
// returned, and null if none has it.
template <typename T> T* PatternControlWithHelp(UIElement* root, const char* help)
{
    for (T* control : PatternControls<T>(root))
        if (std::strcmp(control->HelpText().String(), help) == 0) return control;
    return nullptr;
}

// Takes the first button whose label matches exactly. That suits labels found once in a panel; for
// labels repeated in every drum row, such as "Regenerate!" or "m", the percussion test walks the
// buttons itself.
UIButton* PatternButton(UIElement* root, const char* label)
{
    for (UIButton* button : PatternControls<UIButton>(root))
        if (std::strcmp(button->Label().String(), label) == 0) return button;
    return nullptr;
}

// The N slider beside a placement control: the first slider of the nearest row around it.
UISliderControl* RowSlider(UIElement* placement)
{
    // Climbs from the control to its parents and searches the whole subtree of each. The nearest
    // ancestor that has a slider decides, so the control's own row wins over the panel around it.
    // A null control skips the loop, and reaching the root without a slider gives null as well.
    for (UIElement* row = placement != nullptr ? placement->Parent() : nullptr; row != nullptr;
         row = row->Parent())
        if (const auto sliders = PatternControls<UISliderControl>(row); !sliders.empty())
            return sliders.front();
    return nullptr;
}

// One note as read back from an exported file, with start and length in the file's own ticks.
// Those are 96 to a quarter where the composition has 256: the phrase placed at tick 1024 starts
// at 384 in the file.
struct exported_note
{
    int start;
    int length;
    int pitch;
    int velocity;
};

// Holds an editor with one placed phrase and an inspector opened on it. The inspector works on a
// copy: Edited() and the panel reach the copy, target is the phrase in the composition, and
// Apply() carries the one into the other. What touches elements or the inspector's copy runs
// inside OnWindow, and a test that listens to the result goes OpenGenerator, edits, Apply,
// Exported, in this order.
class PatternPanelTest : public EditorFilesTest
{
protected:
    // The order matters: the variation is registered first, the base class then creates the editor
    // and its window, and only after that can the song be replaced and an inspector be made that
    // holds on to the editor.
    void SetUp() override
    {
        // Every track of the program derives its notes' velocities from their levels through this variation.
        registeredExpression = controller_templates::Find(TemplateKind::Variation, "Expression").empty();
        // Registers the variation only where it is missing and remembers having done so. TearDown
        // takes away just what was added here, so a registration that was there before the test
        // outlives it.
        if (registeredExpression)
            controller_templates::Register(TemplateKind::Variation, "Expression",
                                           [] { return BuildVariation(std::string_view("Expression")); });
        EditorFilesTest::SetUp();
        // Exported() posts the command for writing a MIDI file, which needs its handler in the
        // table.
        AddExportCommands(table);
        RegisterBuiltInGenerators(nullptr);
        OnWindow(
            [&]
            {
                // The song has to be in place before the inspector and the phrase: the phrase
                // below goes onto the track that this song brings along.
                editor->ReplaceSong(MakePatternPanelSong(), false, nullptr);
                // The window's relays to the inspector, as the program registers them.
                AddPhraseInspectorRelays(editor->MutableCommandTable());
                inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
                // The tabbed view comes from the inspector but is kept and deleted by the fixture,
                // separately from it.
                tabbed = inspector->CreateTabbedPhraseView();
                // A phrase of 2048 ticks, two bars of 4/4, placed at tick 1024, the start of the
                // second bar. The track takes the phrase over, and the returned pointer is kept as
                // target for the rest of the test.
                auto placed = std::make_unique<PhraseInstance>();
                placed->definition.name = "Generated";
                placed->length = 2048;
                placed->definition.length = 2048;
                placed->selected = 1;
                target = Current()->GetTrack(0)->AddNewPhrase(std::move(placed), 1024);
            });
    }
    // The reverse of SetUp. The inspector was built with pointers to the editor and its bus
    // context, so it has to go before the base class takes the editor down.
    void TearDown() override
    {
        OnWindow(
            [&]
            {
                delete inspector;
                inspector = nullptr;
                delete tabbed;
                tabbed = nullptr;
            });
        EditorFilesTest::TearDown();
        if (registeredExpression) controller_templates::Unregister(TemplateKind::Variation, "Expression");
    }
    // The composition's phrase becomes a phrase of the built-in generator, opened afresh in the inspector.
    void OpenGenerator(const char* name)
    {
        // The name is matched exactly. An ASSERT here ends only this helper and not the test that
        // called it, so a test with a wrong name goes on with the phrase that was open before and
        // fails a second time further down.
        const BuiltInGenerator* found = nullptr;
        for (const BuiltInGenerator& generator : BuiltInGenerators())
            if (std::strcmp(generator.name, name) == 0) found = &generator;
        ASSERT_NE(found, nullptr) << name;
        std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*found);
        OnWindow(
            [&]
            {
                // The definition is overwritten in place, so target stays the same phrase on the
                // same track while its generator changes. The flag and the length are set after
                // the copy, as the copy brings its own values for both.
                target->definition.CopyFrom(*def, true);
                target->definition.flags |= PhraseDef::kGenerated;
                target->definition.length = 2048;
                // The message makes the inspector take up the phrase again and with it a fresh
                // edited copy. Whatever an earlier block changed in the former copy without
                // applying it is gone then.
                PMessage open(FourCC("open"));
                open.AddPointer("phrase", target);
                inspector->MessageReceived(&open);
            });
    }
    // A phrase container of two possible phrases, opened afresh.
    void OpenContainer()
    {
        // Opens the container generator first and fills it afterwards, since opening replaces the
        // whole definition of the composition's phrase and would wipe out phrases added before.
        OpenGenerator("Phrase Container");
        OnWindow(
            [&]
            {
                // One phrase of four beats and one of eight, put into the composition's phrase and
                // not into the inspector's copy.
                for (const auto& [name, length] : {std::pair{"Intro", 1024}, std::pair{"Verse", 2048}})
                {
                    PhraseDef def;
                    def.name = name;
                    def.length = length;
                    target->definition.note_generator->phrase_defs.push_back(
                        std::make_unique<PhraseDefCompanion>(def));
                }
                // Opened a second time because the copy made inside OpenGenerator dates from
                // before the two phrases were added.
                PMessage open(FourCC("open"));
                open.AddPointer("phrase", target);
                inspector->MessageReceived(&open);
            });
    }
    // The note generator of the copy, or null while no phrase is being edited. It is asked for
    // anew at each use, since opening a phrase replaces the copy and a pointer kept from before
    // would be left over.
    PhraseController* Edited()
    {
        PhraseInstance* edited = inspector->EditedPhrase();
        return edited != nullptr ? edited->definition.note_generator.get() : nullptr;
    }
    UIElement* Panel() { return inspector->GeneratorPanelHost(); }
    // Writes the edited copy into the composition. The export reads the composition, so an edit
    // that has not been applied is missing from the file, and this has to run before Exported().
    void Apply()
    {
        OnWindow([&] { inspector->MessageReceived(std::make_unique<PMessage>(FourCC("AplP")).get()); });
    }
    // The notes of the composition's MIDI file, read back with mido.
    std::vector<exported_note> Exported(const std::string& name)
    {
        // Runs the editor's own MIDI export to a file in the scratch folder and parses the dump of
        // that file. Reading it back with another library keeps one mistake in writing and reading
        // from cancelling itself out. The file stays there, so the FluidSynth checks can render it
        // afterwards.
        const std::string path = scratch / name;
        PostWithFile(export_command::kSongMIDIChosen, path);
        std::vector<exported_note> notes;
        for (const std::string& line : mido_support::Dump(path, scratch.Path()))
        {
            // Only lines that begin with "note " and yield all four numbers count; tempo, names
            // and other events are passed over. No matching line gives an empty list, which is why
            // the callers check for that before they compare pitches.
            exported_note note{};
            if (line.rfind("note ", 0) == 0 && std::sscanf(line.c_str(), "note %d %d %d %d", &note.start,
                                                           &note.length, &note.pitch, &note.velocity) == 4)
                notes.push_back(note);
        }
        return notes;
    }

    // Owned by the fixture: made in SetUp and deleted in TearDown, on the window's side both
    // times.
    UIPhraseInspector* inspector = nullptr;
    UIElement* tabbed = nullptr;
    // The phrase in the composition, owned by its track. Its definition changes only when a test
    // opens a generator in it or applies the copy, so comparing it with the copy shows whether an
    // edit stayed where it belongs.
    PhraseInstance* target = nullptr;
    bool registeredExpression = false;
};
} // namespace

// A fresh piano generator shows both hands and stores 384; "Rhythmic Chords" disables the placements and
// their N sliders while the drops stay enabled, and a mode choice enables the drops and the sliders of the
// "Every Nth Event:" rows.
TEST_F(PatternPanelTest, ThePianoPanelFollowsItsModeAndPlacements)
{
    OpenGenerator("Piano Chord Pattern Generator");
    OnWindow(
        [&]
        {
            PhraseController* generator = Edited();
            ASSERT_NE(generator, nullptr);
            // The hands are stored as bits of one number: 384 is 256 for the right hand plus 128
            // for the left. Opening sets both in the copy, while the composition's phrase still
            // holds the 1 its generator came with.
            EXPECT_FLOAT_EQ(generator->GetParamValue(0), 384);
            EXPECT_FLOAT_EQ(target->definition.note_generator->GetParamValue(0), 1)
                << "only the copy meets the panel";
            const auto boxes = PatternControls<UICheckBox>(Panel());
            ASSERT_GE(boxes.size(), 2u);
            EXPECT_EQ(boxes[0]->Label(), "Right Hand:");
            EXPECT_EQ(boxes[0]->GetState(), 1);
            // The hider is the small opener of the extension rows. It is checked together with its
            // target, as the two could disagree: a closed opener above rows that are still
            // visible.
            auto* hider = PatternControls<UIElementHider>(Panel()).at(0);
            EXPECT_FALSE(hider->IsShown()) << "the 9th to 13th rows start hidden";
            EXPECT_TRUE(hider->Target()->IsHidden());
        });

    // The help text is the key by which the second block finds the same control again after the
    // page was rebuilt, so it is carried from one block to the next.
    const char* ninthHelp = nullptr;
    OnWindow(
        [&]
        {
            PhraseController* generator = Edited();
            // Mode 0 and a 9th on every second event are written straight into the parameters,
            // past the controls. The view has to be rebuilt after that, since the controls shown
            // so far know nothing of the new values.
            generator->SetParamValue(2, 0);
            generator->SetParamValue(5, 2); // the 9th every 2nd event
            inspector->UpdatePhraseGeneratorView();
            ninthHelp = generator->ParameterAt(5)->help.String();
            // Three controls with different rules: the 7th has no N in its row, the 9th has one,
            // and the drop is not a placement at all.
            auto* seventh = PatternControlWithHelp<UIUniversalController>(
                Panel(), generator->ParameterAt(3)->help.String());
            auto* ninth = PatternControlWithHelp<UIUniversalController>(Panel(), ninthHelp);
            auto* drop = PatternControlWithHelp<UIUniversalController>(
                Panel(), generator->ParameterAt(6)->help.String());
            ASSERT_TRUE(seventh != nullptr && ninth != nullptr && drop != nullptr);
            EXPECT_FALSE(seventh->IsEnabled());
            EXPECT_FALSE(ninth->IsEnabled());
            EXPECT_FALSE(RowSlider(ninth)->IsEnabled());
            EXPECT_TRUE(drop->IsEnabled());
            // One parameter feeds two controls here. The stored 2 shows as the choice with value 1
            // in the menu and as 2 on the slider beside it.
            EXPECT_EQ(ninth->GetValue(), 1) << "an N shows as \"Every Nth Event:\"";
            EXPECT_FLOAT_EQ(RowSlider(ninth)->GetValue(), 2);

            // From here on the mode is changed through its control, as a user does, and the panel
            // has to follow without being rebuilt: the same ninth, drop and slider are looked at
            // before and after.
            auto* mode = PatternControlWithHelp<UIUniversalController>(
                Panel(), generator->ParameterAt(2)->help.String());
            ASSERT_NE(mode, nullptr);
            mode->ChooseValue(1);
            EXPECT_FLOAT_EQ(generator->GetParamValue(2), 1);
            EXPECT_TRUE(drop->IsEnabled());
            EXPECT_TRUE(RowSlider(ninth)->IsEnabled());
            EXPECT_FALSE(RowSlider(seventh)->IsEnabled()) << "the 7th is placed with the 3rd";
            // Choosing mode 0 disables the drop, whereas the panel built with mode 0 above had it
            // enabled. Both are expected, so the state depends on whether the mode was found or
            // chosen.
            mode->ChooseValue(0);
            EXPECT_FALSE(drop->IsEnabled());
            EXPECT_FALSE(RowSlider(ninth)->IsEnabled());
            // Back to mode 1, so that the next block builds a panel whose placements and sliders
            // can be used.
            mode->ChooseValue(1);
        });
    // "Every Nth Event:" stores the slider's N, not 1; "With 5th" stores -3 and disables the slider.
    OnWindow(
        [&]
        {
            PhraseController* generator = Edited();
            inspector->UpdatePhraseGeneratorView();
            auto* ninth = PatternControlWithHelp<UIUniversalController>(Panel(), ninthHelp);
            ASSERT_NE(ninth, nullptr);
            UISliderControl* n = RowSlider(ninth);
            // The slider is moved to 3 before any choice is made. Choosing 0 stores 0 and leaves
            // the slider alone, choosing 1 then stores the slider's 3, and -3 is a code of its own
            // for which an N has no meaning.
            n->SetValue(3, 3);
            ninth->ChooseValue(0);
            EXPECT_FLOAT_EQ(generator->GetParamValue(5), 0);
            ninth->ChooseValue(1);
            EXPECT_FLOAT_EQ(generator->GetParamValue(5), 3);
            ninth->ChooseValue(-3);
            EXPECT_FLOAT_EQ(generator->GetParamValue(5), -3);
            EXPECT_FALSE(n->IsEnabled());

            // An N slider's drag steps store nothing; its release does. The velocity stores every step.
            ninth->ChooseValue(1);
            // SetValue alone runs no handler, so the two phases of a drag are played by calling
            // the callback: after CHANGING the parameter still holds 3, after FINISHED it holds 7.
            n->SetValue(7, 3);
            n->changeCallback(n, UI_ACTION_CHANGING);
            EXPECT_FLOAT_EQ(generator->GetParamValue(5), 3);
            n->changeCallback(n, UI_ACTION_FINISHED);
            EXPECT_FLOAT_EQ(generator->GetParamValue(5), 7);
            auto* velocity =
                PatternControlWithHelp<UISliderControl>(Panel(), generator->ParameterAt(12)->help.String());
            ASSERT_NE(velocity, nullptr);
            EXPECT_FLOAT_EQ(velocity->Minimum(), 1) << "a bass note of velocity 0 would be silent";
            // The velocity has no such wait: the CHANGING phase by itself already stores 50.
            velocity->SetValue(50, 3);
            velocity->changeCallback(velocity, UI_ACTION_CHANGING);
            EXPECT_FLOAT_EQ(generator->GetParamValue(12), 50);

            // The bass slider follows the bass pattern whatever the mode.
            generator->SetParamValue(2, 0);
            // Mode 0 disabled the sliders of the chord placements above. The bass is set to 4, an
            // N, to show that its slider does not go by the mode; a code such as -19 then has no
            // N, and the slider goes off.
            generator->SetParamValue(11, 4);
            inspector->UpdatePhraseGeneratorView();
            auto* bass = PatternControlWithHelp<UIUniversalController>(
                Panel(), generator->ParameterAt(11)->help.String());
            ASSERT_NE(bass, nullptr);
            EXPECT_TRUE(RowSlider(bass)->IsEnabled());
            bass->ChooseValue(-19);
            EXPECT_FLOAT_EQ(generator->GetParamValue(11), -19);
            EXPECT_FALSE(RowSlider(bass)->IsEnabled());
        });
}

// The hands: with both on the exported phrase has a bass part below the chords; the left hand off leaves
// only the chords, and "Randomize!" then keeps the bass pattern.
TEST_F(PatternPanelTest, BothPianoHandsAreHeardAndEachCanBeSwitchedOff)
{
    // The notes of an export can be read only through mido, so without it nothing in this test
    // could be checked.
    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    OpenGenerator("Piano Chord Pattern Generator");
    Apply();
    const std::vector<exported_note> both = Exported("both.mid");
    ASSERT_FALSE(both.empty());
    // Starts at 128, one above the highest MIDI pitch, so any note replaces it. The counterpart
    // below starts at -1 for the same reason. Both are called on lists already checked not to be
    // empty.
    const auto lowest = [](const std::vector<exported_note>& notes)
    {
        int low = 128;
        for (const exported_note& note : notes)
            low = std::min(low, note.pitch);
        return low;
    };
    const auto highest = [](const std::vector<exported_note>& notes)
    {
        int high = -1;
        for (const exported_note& note : notes)
            high = std::max(high, note.pitch);
        return high;
    };
    // Twelve semitones are an octave. Chords alone could span less, so the distance points to a
    // bass part that lies clearly apart.
    EXPECT_GE(highest(both) - lowest(both), 12) << "a bass below the chords";

    // Lives outside the window call so that it can take the bass pattern's value from before the
    // press on "Randomize!" and be compared with the one after it.
    float bass = 0;
    OnWindow(
        [&]
        {
            const auto boxes = PatternControls<UICheckBox>(Panel());
            // The box is looked up by its label and not by its place. SetState then puts the mark
            // in and Invoke runs the handler, which are two steps of what a single click does.
            auto left = std::find_if(boxes.begin(), boxes.end(),
                                     [](UICheckBox* b) { return b->Label() == "Left Hand:"; });
            ASSERT_NE(left, boxes.end());
            (*left)->SetState(0);
            (*left)->Invoke(1);
            EXPECT_FLOAT_EQ(Edited()->GetParamValue(0), 256);
            // With the left hand off the stored hands are 384 - 128 = 256. Parameter 11 is the
            // bass pattern, which a random draw has to leave alone while its hand is silent, so
            // that switching the hand on again brings back the user's choice.
            bass = Edited()->GetParamValue(11);
            PatternButton(Panel(), "Randomize!")->Invoke(1);
            EXPECT_FLOAT_EQ(Edited()->GetParamValue(11), bass) << "the silent hand's pattern stays";
        });
    Apply();
    const std::vector<exported_note> right = Exported("right.mid");
    ASSERT_FALSE(right.empty());
    // Compared with the first export rather than with a fixed pitch, since "Randomize!" has
    // changed the chords in between and their exact pitches are not known.
    EXPECT_GT(lowest(right), lowest(both)) << "no bass without the left hand";

    // Both takes rendered through FluidSynth: each sounds.
    if (!test_support::FluidSynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI font is missing";
    // The peak is the loudest sample of the rendered take. It shows that a synthesizer makes sound
    // of the file, which the note lists alone do not prove.
    EXPECT_GT(test_support::FluidSynthPeak(scratch / "both.mid", scratch / "both.wav"), 1000);
    EXPECT_GT(test_support::FluidSynthPeak(scratch / "right.mid", scratch / "right.wav"), 1000);
}

// Three scripted cell clicks (plain, Ctrl, Alt), the direction and mute buttons, then "Hard" in the options:
// the grid shows the copy's pattern after each rebuild, and the exported strums are louder.
TEST_F(PatternPanelTest, StrumClicksEditThePatternAndHardStrumsAreLouder)
{
    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    OpenGenerator("Strum Pattern Generator");
    int32_t columns = 0;
    OnWindow(
        [&]
        {
            ASSERT_NE(Edited(), nullptr);
            // The number of columns is not known beforehand, as the generator draws the pattern.
            // The grid has one child more than steps, because child 0 is the column of string
            // buttons; step n is therefore child n + 1 from here on.
            columns = strum_edit::ShownSteps(*Edited());
            UIElement* grid = Panel()->FindChild("strum_grid");
            ASSERT_NE(grid, nullptr);
            EXPECT_EQ(grid->CountChildren(), columns + 1);
            EXPECT_EQ(grid->ChildAt(0)->CountChildren(), 6) << "six string buttons";
        });
    // The script below clicks in steps 0, 1 and 2, so at least three columns are needed.
    ASSERT_GT(columns, 2);
    Apply();
    // Exported before the first click, as the reference for the loudness comparison at the end.
    const std::vector<exported_note> before = Exported("before.mid");
    ASSERT_FALSE(before.empty());

    // One click as a user sees it: the step, the row counted from the top and the keys held. Rows
    // and strings run against each other, string = 6 - row.
    struct scripted_click
    {
        int32_t step;
        int row; // from the top: row 0 is string 6
        uint32_t modifiers;
    };
    // A plain click on string 6 of step 0, Ctrl on string 1 of step 1 and Alt on string 3 of step
    // 2. The last one advances the whole step, whichever of its cells is clicked.
    const scripted_click clicks[] = {{0, 0, 0}, {1, 5, key_modifier::kControl}, {2, 3, key_modifier::kAlt}};
    for (const scripted_click& click : clicks)
    {
        uint32_t expected = 0;
        OnWindow(
            [&]
            {
                // The same click is first made on a private copy of the generator with the edit
                // function tested further up. The resulting word is what the panel has to produce,
                // so the test does not need to know the drawn pattern.
                PhraseController probe(*Edited());
                strum_edit::ClickCell(probe, click.step, strum_edit::kStrings - click.row, click.modifiers);
                expected = strum_edit::StepWord(probe, click.step);
                // The cells read the keys held when they are clicked from the platform.
                Platform* previous = Platform::Current();
                // The cell's handler asks the current platform for the keys, so the test's
                // platform is put in place for the length of one click and the former one is
                // restored, with its modifiers back at 0 for the clicks that follow.
                Platform::SetCurrent(&platform);
                platform.SetModifiers(click.modifiers);
                auto* cell = dynamic_cast<UIButton*>(
                    Panel()->FindChild("strum_grid")->ChildAt(click.step + 1)->ChildAt(click.row));
                ASSERT_NE(cell, nullptr);
                cell->Invoke(1);
                platform.SetModifiers(0);
                Platform::SetCurrent(previous);
            });
        // Checked in a window call of its own, after the click's handler has returned, so that the
        // word is the one that outlasts whatever the click set off.
        OnWindow([&] { EXPECT_EQ(strum_edit::StepWord(*Edited(), click.step), expected) << click.step; });
    }
    OnWindow(
        [&]
        {
            // Column of step 0. Its children 0 to 5 are the strings, child 7 the direction button
            // and child 8 the mute button; both are pressed through the same pointer within this
            // one window call.
            UIElement* column = Panel()->FindChild("strum_grid")->ChildAt(1);
            const uint8_t flags = strum_edit::StepFlags(*Edited(), 0);
            dynamic_cast<UIButton*>(column->ChildAt(7))->Invoke(1);
            dynamic_cast<UIButton*>(column->ChildAt(8))->Invoke(1);
            // The expected flags are worked out from the old ones: the direction becomes up if it
            // was down and down in the other cases, and of the remaining flags only the mute bit
            // is turned over. Any other flag that changed would show as a difference.
            EXPECT_EQ(strum_edit::StepFlags(*Edited(), 0),
                      ((flags & strum_edit::kDown) != 0 ? strum_edit::kUp : strum_edit::kDown) |
                          ((flags & ~strum_edit::kDirectionBits) ^ strum_edit::kMuteArticulation));
        });
    // The options work on the copy too; "Hard" makes every plucked string hard.
    OnWindow(
        [&]
        {
            // The options are built as a separate tree that belongs to this test, yet they write
            // to the same copy as the grid.
            std::unique_ptr<UIElement> options(inspector->BuildStrumOptions(inspector->EditedPhrase()));
            ASSERT_NE(options, nullptr);
            UIButton* hard = PatternButton(options.get(), "Hard");
            ASSERT_NE(hard, nullptr);
            hard->Invoke(1);
            // A cell may be ignored, muted or exactly hard. A hard string with a randomisation
            // level, for example 4 | 8 = 12, would fail too, as its strength could still vary.
            for (int32_t step = 0; step < strum_edit::CountSteps(*Edited()); ++step)
                for (uint32_t cell : CellsOf(*Edited(), step))
                    EXPECT_TRUE(cell == 0 || cell == 1 || cell == strum_edit::kHard) << step;
            auto selectors = PatternControls<UIValueSelector<short>>(options.get());
            auto* muteKey =
                PatternControlWithHelp<UIValueSelector<short>>(options.get(), "Set mute keyswitch");
            ASSERT_NE(muteKey, nullptr);
            EXPECT_EQ(std::string(muteKey->Label().String()), "D1 (26)");
            auto boxes = PatternControls<UICheckBox>(options.get());
            ASSERT_EQ(boxes.size(), 3u);
            EXPECT_TRUE(muteKey->IsEnabled());
            // The first box chooses the soft strum. With it set, both the keyswitch selector and
            // the automatic muting have nothing to act on and are disabled.
            boxes[0]->SetState(1);
            boxes[0]->Invoke(1);
            EXPECT_FALSE(muteKey->IsEnabled()) << "the soft strum mutes instead of the keyswitch";
            EXPECT_FLOAT_EQ(Edited()->GetParamValue(6), 1);
            auto* autoMute = PatternControlWithHelp<UIValueSelector<short>>(
                options.get(),
                "You can automatically mute quick strums using this setting.\nNote: the 'mute' "
                "button is overridden only for quick strums.");
            ASSERT_NE(autoMute, nullptr);
            EXPECT_FALSE(autoMute->IsEnabled());
            // Switched off again before the export: the checks below look for the keyswitch note,
            // which the soft strum would take the place of.
            boxes[0]->SetState(0);
            boxes[0]->Invoke(1);
        });
    Apply();
    std::vector<exported_note> after = Exported("after.mid");
    ASSERT_FALSE(after.empty());
    // The "m" of the first step adds the palm mute keyswitch (D1) there; the rest are strummed strings.
    const auto keySwitch =
        std::find_if(after.begin(), after.end(), [](const exported_note& n) { return n.pitch == 26; });
    ASSERT_NE(keySwitch, after.end());
    // The phrase begins at tick 1024, four quarters into the song. With 96 file ticks to a quarter
    // that is 4 * 96 = 384, so the keyswitch sits on the phrase's first step.
    EXPECT_EQ(keySwitch->start, 384);
    // The keyswitch notes are no strummed strings and carry a velocity of their own, so they are
    // taken out before the loudness is compared. remove_if only moves the rest forward; erase cuts
    // the list to its new length.
    after.erase(
        std::remove_if(after.begin(), after.end(), [](const exported_note& n) { return n.pitch == 26; }),
        after.end());
    const auto loudest = [](const std::vector<exported_note>& notes)
    {
        int velocity = 0;
        for (const exported_note& note : notes)
            velocity = std::max(velocity, note.velocity);
        return velocity;
    };
    // Starts above the highest MIDI velocity of 127 so that the first note replaces it.
    const auto softest = [](const std::vector<exported_note>& notes)
    {
        int velocity = 128;
        for (const exported_note& note : notes)
            velocity = std::min(velocity, note.velocity);
        return velocity;
    };
    // Comparing softest with loudest shows that all strings are equally strong, and the softest
    // against the one from before shows that the change went upwards. The last check names the
    // velocity itself, 120.
    EXPECT_EQ(softest(after), loudest(after)) << "every strummed string is hard";
    EXPECT_GT(softest(after), softest(before));
    EXPECT_EQ(loudest(after), 120);

    // One render through FluidSynth of the hard strums: they sound.
    if (!test_support::FluidSynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI font is missing";
    EXPECT_GT(test_support::FluidSynthPeak(scratch / "after.mid", scratch / "after.wav"), 1000)
        << "the strums are heard";
}

// Emptying the first step keeps the user's pattern: Shift on its first column, or its last plucked string
// cycled back to ignored, leaves that step silent and every other step as it was through the regenerations
// that follow, where a first step of 0 would have the generator draw a whole new pattern.
// Each cell of a step shows its string's state: an empty cell nothing, a muted string the mute icon, a
// strength the pick, and a stored state the panel cannot make (5 to 7, or with randomisation bits above) its
// "X" and no icon.
TEST_F(PatternPanelTest, EachStrumCellShowsItsStringsStateAndAnUnknownStateAnX)
{
    OpenGenerator("Strum Pattern Generator");
    // One cell for each kind of state: ignored, muted, two plain strengths, and two the panel has
    // no picture for. 3 | 8 is 11 and lies above the strengths because of its randomisation, 7 is
    // a state beyond hard.
    const uint32_t word = Strings({0, 1, 2, 3 | 8, 4, 7});
    OnWindow(
        [&]
        {
            // The edited copy holds the drawn pattern: its first step takes the word, and the phrase is
            // opened again with it.
            PhraseController* edited = Edited();
            // The copy already has a pattern at this point, so the word replaces the first step of
            // an existing curve. Only the tick is changed; the step's flags and the other steps
            // stay as drawn.
            ASSERT_NE(edited, nullptr);
            PhraseParameter* pattern = edited->ParameterAt(edited->FindParameter("strumpattern"));
            ASSERT_NE(pattern, nullptr);
            ASSERT_GT(pattern->curve.CountPoints(), 0);
            pattern->curve.MutablePointAt(0)->tick = static_cast<int32_t>(word);
            // The changed copy is carried back into the composition's phrase and opened from
            // there, so the grid is built from a stored pattern as it would be for a phrase of a
            // saved song.
            target->definition.CopyFrom(inspector->EditedPhrase()->definition, true);
            PMessage open(FourCC("open"));
            open.AddPointer("phrase", target);
            inspector->MessageReceived(&open);
        });
    OnWindow(
        [&]
        {
            // First makes sure that reopening kept the unusual word. If it had been tidied up on
            // the way, the checks of the cells would test other states than those meant.
            ASSERT_EQ(strum_edit::StepWord(*Edited(), 0), word);
            UIElement* column = Panel()->FindChild("strum_grid")->ChildAt(1);
            // Row 0 is string 6.
            for (int row = 0; row < strum_edit::kStrings; ++row)
            {
                // From the top the rows show 7, 4, 11, 2, 1 and 0: "X", an icon, "X", two icons
                // and an empty cell. The icon is expected for 1 to 4 only, the "X" for everything
                // above 4, so no cell has both.
                const uint32_t cell = strum_edit::Cell(word, strum_edit::kStrings - row);
                auto* button = dynamic_cast<UIButton*>(column->ChildAt(row));
                ASSERT_NE(button, nullptr) << row;
                const bool known = cell <= strum_edit::kHard;
                EXPECT_STREQ(button->Label().String(), known ? "" : "X") << "cell " << cell;
                EXPECT_EQ(button->Icon() != nullptr, cell >= strum_edit::kMuted && known) << "cell " << cell;
            }
        });
}

// Remembers every step's word and the place of the first hit, then empties step 0 in two ways and
// compares after each one. The other steps are compared bit by bit, which would catch a freshly
// drawn pattern even if it looked similar.
TEST_F(PatternPanelTest, EmptyingTheFirstStrumStepKeepsThePattern)
{
    OpenGenerator("Strum Pattern Generator");
    std::vector<uint32_t> words;
    int32_t firstHit = -1;
    OnWindow(
        [&]
        {
            // Copies of the words, taken before the first click. They are values and not pointers,
            // so they stay valid through the rebuilds and regenerations below.
            for (int32_t step = 0; step < strum_edit::CountSteps(*Edited()); ++step)
                words.push_back(strum_edit::StepWord(*Edited(), step));
            // The earliest hit of the rhythm that is not deleted; -1 means none was seen yet. The
            // first step is strummed there, and its silence is measured from that tick on.
            for (const PhraseNoteEvent& hit : inspector->EditedPhrase()->definition.rhythm.events)
                if (!hit.IsDeleted() && (firstHit < 0 || hit.start < firstHit)) firstHit = hit.start;
        });
    ASSERT_GT(words.size(), 2u);
    ASSERT_GE(firstHit, 0);
    // Clicks a cell of step 0, which is child 1 of the grid, with the given keys held. The
    // platform is exchanged for the click only, as in the test of the scripted clicks.
    const auto clickFirstColumn = [&](int row, uint32_t modifiers)
    {
        OnWindow(
            [&]
            {
                Platform* previous = Platform::Current();
                Platform::SetCurrent(&platform);
                platform.SetModifiers(modifiers);
                auto* cell =
                    dynamic_cast<UIButton*>(Panel()->FindChild("strum_grid")->ChildAt(1)->ChildAt(row));
                ASSERT_NE(cell, nullptr);
                cell->Invoke(1);
                platform.SetModifiers(0);
                Platform::SetCurrent(previous);
            });
    };
    const auto expectKept = [&](const char* how)
    {
        OnWindow(
            [&]
            {
                SCOPED_TRACE(how);
                // The length is checked first and with ASSERT, because the loop below reads a step
                // for every remembered word.
                ASSERT_EQ(strum_edit::CountSteps(*Edited()), static_cast<int32_t>(words.size()));
                // Step 0 is compared by its cells and not by its whole word, so bits 30 and 31 are
                // free to differ from what they were. The steps after it have to match in all 32
                // bits.
                EXPECT_EQ(CellsOf(*Edited(), 0), std::vector<uint32_t>(6, 0u));
                for (size_t step = 1; step < words.size(); ++step)
                    EXPECT_EQ(strum_edit::StepWord(*Edited(), static_cast<int32_t>(step)), words[step])
                        << step;
                int atFirstHit = 0, later = 0;
                // Notes are sorted into two heaps: those within 32 ticks of the first hit, an
                // eighth of a quarter, and those later. The window is wider than a single tick
                // because the strings of a strum sound one after the other. The first heap has to
                // be empty and the second must not be.
                for (const PhraseNoteEvent& note : inspector->EditedPhrase()->definition.notes.events)
                    if (!note.IsDeleted()) ++(note.start < firstHit + 32 ? atFirstHit : later);
                EXPECT_EQ(atFirstHit, 0) << "the emptied step strikes nothing";
                EXPECT_GT(later, 0) << "the other steps play on";
            });
    };
    clickFirstColumn(0, key_modifier::kShift);
    expectKept("Shift");
    // A regeneration with new seeds is the harder test: a pattern that counted as missing would be
    // drawn again here, and the remembered words would no longer match.
    OnWindow([&] { inspector->MessageReceived(std::make_unique<PMessage>(FourCC("ReGP")).get()); });
    expectKept("Shift, then a regeneration with new seeds");

    // One string plucked, then cycled on to ignored again: the step is empty once more.
    clickFirstColumn(2, 0);
    // Row 2 is string 4. One plain click takes it from ignored to muted, so the step is no longer
    // empty and the Ctrl click that follows has something to take away.
    OnWindow([&] { EXPECT_EQ(strum_edit::Cell(strum_edit::StepWord(*Edited(), 0), 4), strum_edit::kMuted); });
    clickFirstColumn(2, key_modifier::kControl);
    expectKept("Ctrl on the last string");
}

// "Add Note" counts down from the lowest note (48 first), stops at eight rows; a row's own "Regenerate!"
// after its window timer leaves the other rows' hits and every lock as they were; a muted row is not heard.
TEST_F(PatternPanelTest, PercussionRowsAddRegenerateAloneAndMute)
{
    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    OpenGenerator("Percussion Generator");
    // The list is fetched through the copy at each use instead of being kept, so the lambdas below
    // look at the rows the copy has at that moment.
    const auto rows = [&] { return Edited()->percussion_tracks.get(); };
    const auto notes = [&]
    {
        std::vector<int> shown;
        for (const PhraseController::PercussionTrackInfo* info : *rows())
            shown.push_back(info->note);
        return shown;
    };
    OnWindow(
        [&]
        {
            ASSERT_NE(Panel(), nullptr);
            ASSERT_NE(rows(), nullptr);
            EXPECT_EQ(rows()->CountItems(), 0);
            EXPECT_NE(PatternButton(Panel(), "Add Note"), nullptr);
            PatternButton(Panel(), "Add Note")->Invoke(1);
        });
    OnWindow([&] { EXPECT_EQ(notes(), std::vector<int>{48}); });
    // The first row is moved from 48 to 36 by hand. The next rows then have to go down from 36 and
    // not from 48, which shows that the lowest note present decides.
    OnWindow([&] { rows()->ItemAt(0)->note = 36; });
    for (int i = 0; i < 7; ++i)
        OnWindow([&] { PatternButton(Panel(), "Add Note")->Invoke(1); });
    OnWindow(
        [&]
        {
            // Seven more presses give 35 down to 29 and so eight rows, the limit at which the
            // button goes off.
            EXPECT_EQ(notes(), (std::vector<int>{36, 35, 34, 33, 32, 31, 30, 29}));
            EXPECT_FALSE(PatternButton(Panel(), "Add Note")->IsEnabled());
            // Each row plays its own hits.
            for (PhraseController::PercussionTrackInfo* info : *rows())
                info->controller->PrepareForRun();
            // Locks the row of note 35. It has to keep its hits, its own "Regenerate!" button has
            // to be disabled, and the lock itself must still be there at the end.
            rows()->ItemAt(1)->locked = true;
        });
    OnWindow(
        [&]
        {
            // The changes above were made in the data and not through the controls. The
            // regeneration gives each row hits to play, and the rebuild shows the rows with their
            // lock.
            inspector->MessageReceived(std::make_unique<PMessage>(FourCC("ReGP")).get());
            inspector->UpdatePhraseGeneratorView();
        });

    // A row is recognised in the finished notes by its pitch, which works because the eight rows
    // have eight different notes.
    const auto hitsOf = [&](int note)
    {
        std::vector<int> starts;
        for (const PhraseNoteEvent& event : inspector->EditedPhrase()->definition.notes.events)
            if (event.note_rendered == note) starts.push_back(event.start);
        return starts;
    };
    // The seeds of the fourth row's rhythm: new ones show that its regeneration ran.
    const auto seedsOf = [&]
    {
        // Row 3 is the one of note 33: 36, 35, 34, 33. Its seeds are a surer sign than its hits
        // that a regeneration took place, as new seeds can by chance draw the old hits.
        std::vector<RandomState> seeds;
        for (const PhraseParameter& parameter : rows()->ItemAt(3)->controller->parameters)
            seeds.push_back(parameter.random_state);
        return seeds;
    };
    std::vector<std::vector<int>> before;
    std::vector<RandomState> seeds;
    // The test's own clock, advanced by hand so that the wait of the button depends neither on the
    // machine's speed nor on real time.
    int64_t now = 1'000'000'000;
    OnWindow(
        [&]
        {
            // Filled from note 29 upwards, so the hits of a note are at index note - 29; the
            // regenerated row of note 33 is at index 4.
            for (int note = 29; note <= 36; ++note)
                before.push_back(hitsOf(note));
            seeds = seedsOf();
            // The window reads the variable by reference, so advancing now moves the window's
            // time. The clock has to be replaced again before this variable goes out of scope.
            window->SetTickClock([&now] { return now; }, true);
        });
    // New seeds may draw the hits the row had (about one press in 170 for these settings): the row is
    // pressed again then, up to three times.
    bool changed = false;
    // Ends with the first press that brings other hits and after three presses at the latest.
    for (int press = 0; press < 3 && !changed; ++press)
    {
        OnWindow(
            [&]
            {
                // The panel in the editor's window, so that "Regenerate!" waits on the window's timer; each
                // regeneration builds the panel anew.
                UIElement::SetWindow(inspector->GeneratorPage(), window);
                // Collected anew on each press, because the regeneration of the press before has
                // replaced the buttons. The index in this list is the row, so [1] is the locked
                // row and [3] the one being tested.
                std::vector<UIButton*> again;
                for (UIButton* button : PatternControls<UIButton>(Panel()))
                    if (button->Label() == "Regenerate!") again.push_back(button);
                ASSERT_EQ(again.size(), 8u);
                EXPECT_FALSE(again[1]->IsEnabled()) << "a locked row keeps its hits";
                again[3]->Invoke(1);
            });
        // Nothing happens before the wait is over.
        OnWindow(
            [&]
            {
                // The press by itself only starts a wait. Neither the seeds nor the hits may have
                // changed before the clock has moved.
                EXPECT_EQ(seedsOf(), seeds);
                EXPECT_EQ(hitsOf(33), before[4]);
            });
        bool ran = false;
        // The new hits may come from a worker: a loaded machine gets up to ten seconds.
        for (int attempt = 0; attempt < 200 && !ran; ++attempt)
        {
            // The first 20 rounds run without a pause, which is enough when the work is done on
            // the window's side. After that each round gives other threads 50 ms, 180 * 50 ms = 9
            // seconds at most.
            if (attempt >= 20) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Time first, then the tick that looks for expired waits, then the messages that this
            // tick posted. In another order a round would see the effect of the one before.
            now += 60'000;
            window->RunTick();
            Drain();
            OnWindow(
                [&]
                {
                    // The new seeds replace the remembered ones, so that a second press is
                    // measured against the state it starts from and not against the very first.
                    const std::vector<RandomState> drawn = seedsOf();
                    ran = drawn != seeds;
                    if (!ran) return;
                    seeds = drawn;
                    changed = hitsOf(33) != before[4];
                });
        }
        if (!ran)
        {
            // The window's clock is handed back below before the case ends.
            ADD_FAILURE() << "the wait never ran the row's regeneration, press " << press + 1;
            // Leaves the loop instead of the test, so that the block below still detaches the page
            // and gives the window another clock.
            break;
        }
    }
    OnWindow(
        [&]
        {
            // Undoes what the presses needed: the page no longer belongs to the window, and the
            // clock is one that refers to nothing in this test. Both outlive the local variables
            // otherwise.
            UIElement::SetWindow(inspector->GeneratorPage(), nullptr);
            window->SetTickClock([] { return int64_t(1'000'000'000); }, true);
            for (int note = 29; note <= 36; ++note)
            {
                if (note == 33) continue;
                // Every row but the pressed one must have exactly the hits from before, the locked
                // one included. The row of note 33 was left out above as the one allowed to
                // change.
                EXPECT_EQ(hitsOf(note), before[static_cast<size_t>(note - 29)]) << note;
            }
            std::vector<bool> locks;
            for (const PhraseController::PercussionTrackInfo* info : *rows())
                locks.push_back(info->locked);
            EXPECT_EQ(locks, (std::vector<bool>{false, true, false, false, false, false, false, false}));
        });
    EXPECT_TRUE(changed) << "the row drew a new rhythm";

    // The first row muted through its button is not in the composition's file.
    OnWindow(
        [&]
        {
            // The buttons come in row order, so the first one labelled "m" belongs to the first
            // row, note 36. The loop stops there, as the other seven rows have the same label.
            for (UIButton* button : PatternControls<UIButton>(Panel()))
                if (button->Label() == "m")
                {
                    button->SetState(1);
                    button->Invoke(1);
                    break;
                }
            EXPECT_TRUE(rows()->ItemAt(0)->muted);
        });
    Apply();
    bool heard36 = false, heard35 = false;
    for (const exported_note& note : Exported("muted.mid"))
    {
        // Note 35 is looked for as well. Without it a file with no drums at all would pass as
        // proof that the mute works.
        heard36 = heard36 || note.pitch == 36;
        heard35 = heard35 || note.pitch == 35;
    }
    EXPECT_FALSE(heard36);
    EXPECT_TRUE(heard35);

    // The rows left, rendered through FluidSynth, sound.
    if (!test_support::FluidSynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI font is missing";
    EXPECT_GT(test_support::FluidSynthPeak(scratch / "muted.mid", scratch / "muted.wav"), 1000);
}

namespace
{
// A container controller by itself, without a phrase around it, since the list under test needs
// only the possible phrases. Each definition is handed to its companion, so the local one may go
// away at the end of the loop's turn.
PhraseController ContainerWith(const std::vector<std::pair<const char*, int32_t>>& phrases)
{
    PhraseController controller;
    controller.name = "Phrase Container";
    for (const auto& [name, length] : phrases)
    {
        PhraseDef def;
        def.name = name;
        def.length = length;
        controller.phrase_defs.push_back(std::make_unique<PhraseDefCompanion>(def));
    }
    return controller;
}

// The texts of the string rows of all lists below the element, in their order; rows of another
// kind are passed over. Compared with ContainerNames, it shows whether the visible list and the
// data behind it agree.
std::vector<std::string> ContainerRows(UIElement* group)
{
    std::vector<std::string> rows;
    for (UIList* list : PatternControls<UIList>(group))
        for (int i = 0; i < list->CountItems(); ++i)
            if (auto* row = dynamic_cast<UIStringItem*>(list->ItemAt(i)))
                rows.emplace_back(row->TextBlock()->Text().String());
    return rows;
}

std::vector<std::string> ContainerNames(const PhraseController& controller)
{
    std::vector<std::string> names;
    for (const auto& companion : controller.phrase_defs)
        names.emplace_back(PhraseDefOf(companion.get())->name.String());
    return names;
}
} // namespace

// The container's possible phrases: listed with their beats, moved up and down with their rows, removed
// with the selection but never down to none.
TEST_F(PatternPanelTest, TheContainersPhraseListReordersAndKeepsOnePhrase)
{
    OnWindow(
        [&]
        {
            // The beats shown are whole quarters of 256 ticks with the rest cut off: 1000 / 256 is
            // 3.9 and shows as 3, 2048 gives 8 and 512 gives 2. The controller is declared before
            // the list that works on it, and so it is destroyed after it.
            PhraseController controller = ContainerWith({{"Intro", 1000}, {"Verse", 2048}, {"Outro", 512}});
            std::unique_ptr<UIElement> group(inspector->ContainerPhraseList(&controller));
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(ContainerRows(group.get()),
                      (std::vector<std::string>{"Intro (3 beats)", "Verse (8 beats)", "Outro (2 beats)"}));
            UIList* list = PatternControls<UIList>(group.get()).at(0);
            UIButton* remove = PatternButton(group.get(), "Remove");
            UIButton* up = PatternButton(group.get(), "Up");
            UIButton* down = PatternButton(group.get(), "Down");
            ASSERT_TRUE(remove != nullptr && up != nullptr && down != nullptr);
            // Nothing is selected yet, so none of the three commands has a row to act on.
            EXPECT_FALSE(remove->IsEnabled() || up->IsEnabled() || down->IsEnabled());

            // As a click selects: the list reports the selection after it has changed.
            list->SelectItem(list->ItemAt(2), false, false, false);
            // Selecting in code only marks the list as changed; the handler that enables the
            // buttons runs when the pending callback is fired.
            list->FirePendingCallback();
            EXPECT_TRUE(remove->IsEnabled());
            EXPECT_TRUE(up->IsEnabled());
            EXPECT_FALSE(down->IsEnabled()) << "the last row";
            // "Outro" goes from the third to the second place. The selection goes with it, which
            // the enabled "Down" and the next press on "Up" depend on: they act on the same phrase
            // without a new click.
            up->Invoke(1);
            EXPECT_EQ(ContainerNames(controller), (std::vector<std::string>{"Intro", "Outro", "Verse"}));
            EXPECT_EQ(ContainerRows(group.get())[1], "Outro (2 beats)");
            EXPECT_TRUE(down->IsEnabled());
            up->Invoke(1);
            EXPECT_FALSE(up->IsEnabled()) << "now the first row";
            // A press on the disabled button, at the top of the list. The order checked after it
            // is the one from the press before, so the phrase neither leaves the list nor goes
            // round to its end.
            up->Invoke(1);
            EXPECT_EQ(ContainerNames(controller), (std::vector<std::string>{"Outro", "Intro", "Verse"}));

            // Nothing selected in a phrase browser: the list is only filled again.
            PatternButton(group.get(), "Add selection")->Invoke(1);
            EXPECT_EQ(ContainerNames(controller).size(), 3u);

            // The list was just filled again, so it is looked up and selected anew rather than
            // relying on the rows from before.
            list = PatternControls<UIList>(group.get()).at(0);
            list->SelectItem(list->ItemAt(0), false, false, false);
            // The second argument adds the row to the selection instead of replacing it, so both
            // "Outro" and "Intro" are removed by one press.
            list->SelectItem(list->ItemAt(1), true, false, false);
            list->FirePendingCallback();
            remove->Invoke(1);
            EXPECT_EQ(ContainerNames(controller), std::vector<std::string>{"Verse"});
            EXPECT_FALSE(remove->IsEnabled());

            // Here every phrase is selected. Removing goes through them in order and stops before
            // the container would be empty: "A" goes and "B" stays.
            PhraseController two = ContainerWith({{"A", 256}, {"B", 256}});
            std::unique_ptr<UIElement> second(inspector->ContainerPhraseList(&two));
            UIList* rows = PatternControls<UIList>(second.get()).at(0);
            rows->SelectItem(rows->ItemAt(0), false, false, false);
            rows->SelectItem(rows->ItemAt(1), true, false, false);
            rows->FirePendingCallback();
            PatternButton(second.get(), "Remove")->Invoke(1);
            EXPECT_EQ(ContainerNames(two), std::vector<std::string>{"B"}) << "the last phrase stays";
        });
}

// The container's count is heard: with one phrase the exported phrase plays one of its two possible phrases
// throughout, with two ("AB...") both, one after the other; the second take also sounds through FluidSynth.
TEST_F(PatternPanelTest, TheContainersCountIsHeardInTheExportedComposition)
{
    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    OpenGenerator("Phrase Container");
    OnWindow(
        [&]
        {
            // The phrases go into the composition's phrase; the open message below then gives the
            // inspector a copy that has them.
            PhraseController* container = target->definition.note_generator.get();
            for (const auto& [name, pitch] : {std::pair{"Low", 48}, std::pair{"High", 72}})
            {
                PhraseDef def;
                def.name = name;
                def.length = 1024;
                def.notes.Clear(1024);
                // Four quarters on a single pitch per phrase, 48 or 72. The pitch alone then tells
                // from the exported file which of the two was played.
                for (int32_t start = 0; start < 1024; start += 256)
                    def.notes.AddEvent(PhraseNoteEvent(start, 200, pitch, 100));
                container->phrase_defs.push_back(std::make_unique<PhraseDefCompanion>(def));
            }
            PMessage open(FourCC("open"));
            open.AddPointer("phrase", target);
            inspector->MessageReceived(&open);
        });
    // Presses the button for a number of phrases, the first button standing for one, so the number
    // minus one is its place. The regeneration lays the phrases out anew for this count, and Apply
    // makes the result visible to the export.
    const auto chooseCount = [&](int phrases)
    {
        OnWindow(
            [&]
            {
                UIElement* buttons = inspector->GeneratorPage()->FindChild("phrase_count");
                ASSERT_NE(buttons, nullptr);
                dynamic_cast<UIButton*>(buttons->ChildAt(phrases - 1))->Invoke(1);
                inspector->MessageReceived(std::make_unique<PMessage>(FourCC("ReGP")).get());
            });
        Apply();
    };
    // The different pitches of the exported file, each listed once and in rising order, so that
    // the result does not depend on which phrase came first.
    const auto pitches = [&](const char* file)
    {
        std::vector<int> heard;
        for (const exported_note& note : Exported(file))
            if (std::find(heard.begin(), heard.end(), note.pitch) == heard.end()) heard.push_back(note.pitch);
        std::sort(heard.begin(), heard.end());
        return heard;
    };
    chooseCount(1);
    const std::vector<int> one = pitches("one.mid");
    // The count has to be exactly one before the pitch is looked at. Which of the two phrases is
    // drawn is left to chance, so either is right.
    ASSERT_EQ(one.size(), 1u) << "one phrase throughout";
    EXPECT_TRUE(one[0] == 48 || one[0] == 72) << one[0];
    chooseCount(2);
    EXPECT_EQ(pitches("two.mid"), (std::vector<int>{48, 72})) << "both phrases";

    if (!test_support::FluidSynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI font is missing";
    EXPECT_GT(test_support::FluidSynthPeak(scratch / "two.mid", scratch / "two.wav"), 300) << "silence is 0";
}

// "Add selection" appends copies of the phrases selected in the phrase browser, in the order the browser
// lists them (by name), their generators too; a selection holding the phrase container itself stops there
// with a message, keeping the phrases listed before it.
TEST_F(PatternPanelTest, AddSelectionTakesThePhraseBrowsersSelectedPhrases)
{
    // A library in memory for this test alone. It is declared before the browser that shows it, so
    // the browser is gone before the library in any case.
    PhraseDB library(nullptr);
    std::unique_ptr<UIPhraseDB> browser;
    DatabaseRecord* riff = nullptr;
    DatabaseRecord* chords = nullptr;
    DatabaseRecord* itself = nullptr;
    OnWindow(
        [&]
        {
            auto def = std::make_unique<PhraseDef>();
            def->name = "Riff";
            def->length = 2048;
            riff = library.AddPhraseDef(false, std::move(def), "Tests", false);
            const BuiltInGenerator* chordGenerator = nullptr;
            for (const BuiltInGenerator& generator : BuiltInGenerators())
                if (std::strcmp(generator.name, "Chord Generator") == 0) chordGenerator = &generator;
            ASSERT_NE(chordGenerator, nullptr);
            // A phrase with a generator, to see whether adding it copies the generator along with
            // the name and the length.
            std::unique_ptr<PhraseDef> generated = BuildGeneratorDef(*chordGenerator);
            generated->name = "Chords";
            generated->length = 1024;
            chords = library.AddPhraseDef(false, std::move(generated), "Tests", false);
            // A record that bears the container's name, as the one entry that a container must not
            // take in.
            auto container = std::make_unique<PhraseDef>();
            container->name = "Phrase Container";
            itself = library.AddPhraseDef(false, std::move(container), "Tests", false);
            browser = std::make_unique<UIPhraseDB>(editor->GetBusContext(), &library, editor.get());
            // The browser's list is built here so that the three records are listed, in open
            // folders, when the inspector asks for the selection.
            browser->ListModel()->ExpandAll();
            browser->ListModel()->RegenerateList();
        });
    ASSERT_TRUE(riff != nullptr && chords != nullptr && itself != nullptr);
    OpenContainer();
    const auto select = [&](std::initializer_list<DatabaseRecord*> records)
    {
        OnWindow(
            [&]
            {
                // Takes the mark off all records before setting the new ones; otherwise the second
                // call would still include the selection of the first.
                for (DatabaseRecord* record : library.Records())
                    record->SetFlag(record_flag::kSelected, false);
                for (DatabaseRecord* record : records)
                    record->SetFlag(record_flag::kSelected);
                inspector->PropertiesTabs()->SelectTab(4, true);
                PatternButton(inspector->GeneratorPage(), "Add selection")->Invoke(1);
            });
    };
    // Given as chords and riff, which is also the order by name. The second call gives riff first,
    // and still "Chords" has to come first, so the browser's order decides and not the order of
    // selecting.
    select({chords, riff});
    OnWindow(
        [&]
        {
            ASSERT_EQ(ContainerNames(*Edited()),
                      (std::vector<std::string>{"Intro", "Verse", "Chords", "Riff"}));
            EXPECT_EQ(ContainerRows(inspector->GeneratorPage()).back(), "Riff (8 beats)");
            // Index 2 is the first added phrase, behind "Intro" and "Verse". It has to be an
            // object of its own, as editing it in the container would otherwise change the
            // library's record.
            const PhraseDef* copy = PhraseDefOf(Edited()->phrase_defs[2].get());
            ASSERT_NE(copy->note_generator, nullptr) << "the copy keeps its generator";
            EXPECT_STREQ(copy->note_generator->name.String(), "Chord Generator");
            EXPECT_NE(copy, library.GetPhraseDef(chords)) << "a copy, not the library's own";
            EXPECT_EQ(target->definition.note_generator->phrase_defs.size(), 2u)
                << "only the copy meets the list";
        });
    // By name the three are listed as "Chords", "Phrase Container", "Riff". "Chords" is added a
    // second time, then the container ends the run and "Riff" is not reached. The result has five
    // names and not six.
    select({riff, itself, chords});
    OnWindow(
        [&]
        {
            EXPECT_EQ(ContainerNames(*Edited()),
                      (std::vector<std::string>{"Intro", "Verse", "Chords", "Riff", "Chords"}))
                << "\"Riff\", listed after the container, is not added";
        });
    EXPECT_TRUE(Shows("Phrase Container cannot be added here"));
    // The browser is an element tree and is taken down on the window's side like the others.
    OnWindow([&] { browser.reset(); });
}

// On the Generator page the container's commands each get room for their whole label, side by side, so that
// a pointer reaches each of them.
TEST_F(PatternPanelTest, TheContainersCommandsShowTheirWholeLabels)
{
    OpenContainer();
    OnWindow(
        [&]
        {
            inspector->PropertiesTabs()->SelectTab(4, true);
            UIElement* page = inspector->GeneratorPage();
            // Limits first, then the frame, then the layout: the layout spreads the given size
            // according to the limits, so the frames read below are valid only after all three.
            page->CalculateGroupLimits();
            page->SetFrame(PRect(0, 0, 520, 560));
            page->RecalculateLayout(520, 560);
            // The right edge of the command before. It starts at -1 so that the first button may
            // begin at 0; each later one has to start where its neighbour ended or further right.
            float right = -1;
            for (const char* label : {"Add selection", "Remove", "Up", "Down"})
            {
                SCOPED_TRACE(label);
                UIButton* button = PatternButton(page, label);
                ASSERT_NE(button, nullptr);
                const PRect frame = button->GetFrame();
                // A width of 300 is enough for any label, so a button that would like more is not
                // held to it. The half pixel allows for rounding in the layout.
                EXPECT_GE(frame.Width() + 0.5f, std::min(button->PreferredWidth(), 300.0f));
                EXPECT_GE(frame.left, right) << "overlaps the command before it";
                right = frame.right;
            }
        });
}

namespace
{
// A generator of the library as a damaged record may hold it.
struct damaged_case
{
    const char* generator;
    // Does its damage in place on a generator that was built whole. One test applies it to the
    // open copy, the other to a record before it is written to disk.
    std::function<void(PhraseController&)> damage;
};

// Too few parameters, values out of every range or not numbers, string words with states the panel cannot
// make, more drum rows than the panel adds, and rows stored with their editors open.
std::vector<damaged_case> DamagedGeneratorCases()
{
    // Captured by value in the cases below, since they are called long after this function has
    // returned.
    const float nan = std::nanf("");
    return {
        {"Piano Chord Pattern Generator", [](PhraseController& c) { c.parameters.resize(3); }},
        {"Piano Chord Pattern Generator",
         [nan](PhraseController& c)
         {
             for (PhraseParameter& p : c.parameters)
                 p.value = nan;
         }},
        {"Piano Chord Pattern Generator",
         [](PhraseController& c)
         {
             // Close to the largest float and far outside what an int can hold, with the sign
             // changing from one parameter to the next. A panel that turned such a value into a
             // menu index or a width unchecked would leave every range.
             for (size_t i = 0; i < c.parameters.size(); ++i)
                 c.parameters[i].value = i % 2 == 0 ? 3.0e38f : -3.0e38f;
         }},
        {"Strum Pattern Generator",
         [](PhraseController& c)
         {
             // All bits set in the word and in the flags. Forty of these are appended behind the
             // pattern's own steps, so the grid is also longer than usual, and the negative step
             // count stored with it cannot limit it.
             MIDICCPoint step;
             step.tick = -1; // every cell 31, bits 30 and 31 set
             step.shape = 0xFF;
             step.flags = 0xFF;
             for (int i = 0; i < 40; ++i)
                 c.parameters[0].curve.AppendPoint(step);
             c.SetParamValueByKey("lastusedstrm", -5);
             c.SetParamValue(4, 9999);
             c.SetParamValue(10, -7);
         }},
        {"Strum Pattern Generator", [](PhraseController& c) { c.parameters.resize(1); }},
        {"Percussion Generator",
         [](PhraseController& c)
         {
             // A new list of twelve rows, four more than the button would ever add. The list takes
             // over each row it is given.
             c.percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
             for (int i = 0; i < 12; ++i)
             {
                 auto* row = new PhraseController::PercussionTrackInfo();
                 // Notes at both ends of a 16-bit number, where a pitch is 0 to 127. The offsets
                 // are the smallest 32-bit number in rows 0, 3, 6 and 9, a value that cannot be
                 // negated, and 777 in the others.
                 row->note = static_cast<int16_t>(i % 2 == 0 ? -32768 : 32767);
                 row->offset = i % 3 == 0 ? INT32_MIN : 777;
                 c.percussion_tracks->AddItem(row);
             }
         }},
        // Rows stored with their editors open: a hand-drawn rhythm named so but without its hits, one with
        // hits far outside any pattern and a length beyond every phrase, and a generated one of no numbers.
        {"Percussion Generator",
         [nan](PhraseController& c)
         {
             c.percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
             for (int i = 0; i < 9; ++i)
             {
                 auto* row = new PhraseController::PercussionTrackInfo();
                 // This flag stands for a row stored with its editor open, so building the panel
                 // has to build the editors of these rows too.
                 row->aux_flag = true;
                 c.percussion_tracks->AddItem(row);
             }
             // The name alone says that the rhythm is drawn by hand; no list of hits comes with
             // it, and the editor has to cope with its absence.
             c.percussion_tracks->ItemAt(0)->controller->name = kManualEditingName;
             // One hit before the start with the longest possible length and one near the end of
             // the number range with a negative one. Start plus length does not fit into 32 bits
             // for numbers of this size, and the same goes for the rhythm length set below.
             PhraseNoteList wild;
             wild.Clear(INT32_MAX);
             wild.AddEvent(PhraseNoteEvent(-5000, INT32_MAX, 60, 127));
             wild.AddEvent(PhraseNoteEvent(INT32_MAX - 10, -40, 60, -128));
             InitManualEditing(*c.percussion_tracks->ItemAt(1)->controller, &wild);
             c.percussion_tracks->ItemAt(1)->controller->rhythm_length = INT32_MAX;
             c.percussion_tracks->ItemAt(1)->controller->rhythm_length_fixed = -7;
             // A rhythm of one slider parameter whose value is not a number and whose maximum lies
             // far below zero, so the slider's range is turned around.
             PhraseController& generated = *c.percussion_tracks->ItemAt(2)->controller;
             generated.AddParameter().value = nan;
             generated.ParameterAt(0)->kind = parameter_kind::kSlider;
             generated.ParameterAt(0)->max = -3.0e38f;
         }},
    };
}
} // namespace

// Damaged generator records build their panels without fault: too few parameters, values out of every range
// or not numbers, string words with states the panel cannot make, and more drum rows than the panel adds.
TEST_F(PatternPanelTest, DamagedGeneratorsBuildTheirPanels)
{
    const std::vector<damaged_case> cases = DamagedGeneratorCases();
    for (const damaged_case& c : cases)
    {
        SCOPED_TRACE(c.generator);
        OpenGenerator(c.generator);
        OnWindow(
            [&]
            {
                ASSERT_NE(Edited(), nullptr);
                // The damage hits the open copy and not the composition's phrase. The page is then
                // rebuilt straight from the damaged values, without a library in between that
                // might have put them right.
                c.damage(*Edited());
                inspector->UpdatePhraseGeneratorView();
                ASSERT_NE(Panel(), nullptr);
                EXPECT_GT(Panel()->CountChildren(), 0);
                // The strum options are built only where the generator has more than one
                // parameter; the case cut down to the pattern alone is left out here.
                if (std::strcmp(c.generator, "Strum Pattern Generator") == 0 &&
                    Edited()->CountParameters() > 1)
                {
                    std::unique_ptr<UIElement> options(
                        inspector->BuildStrumOptions(inspector->EditedPhrase()));
                    ASSERT_NE(options, nullptr);
                    auto* delay = PatternControlWithHelp<UIValueSelector<short>>(
                        options.get(), "Set strumming speed (delay between strings in 1024th notes)");
                    ASSERT_NE(delay, nullptr);
                    // Whatever the damaged copy holds, the selector may show no more than the
                    // longest delay the panel offers.
                    EXPECT_LE(delay->GetValue(), strum_edit::kMaxDelay);
                }
                if (std::strcmp(c.generator, "Percussion Generator") == 0)
                {
                    EXPECT_FALSE(PatternButton(Panel(), "Add Note")->IsEnabled())
                        << "more rows than the panel adds";
                }
            });
    }
}

// The same damaged generators, and one with malformed labels, written as records of a phrase library and
// read back from its files by another library: each read record builds its Generator page without fault.
TEST_F(PatternPanelTest, DamagedGeneratorRecordsReadFromALibraryFileBuildTheirPanels)
{
    std::vector<damaged_case> cases = DamagedGeneratorCases();
    // Labels that carry the choices of a menu, separated by bars: one with 400 empty choices, one
    // of bars and dashes only and one where dashes and real choices alternate. The value belonging
    // to the last is far beyond any choice.
    cases.push_back({"Arpeggiator", [](PhraseController& c)
                     {
                         ASSERT_GE(c.CountParameters(), 3);
                         c.parameters[0].label = std::string("Many").append(400, '|').c_str();
                         c.parameters[1].label = "|-|-|";
                         c.parameters[2].label = "Mode|A|-|B|-C";
                         c.parameters[2].value = 1e30f;
                     }});
    const std::string folder = scratch / "Damaged library";
    std::filesystem::create_directories(folder);
    std::vector<std::string> names;
    OnWindow(
        [&]
        {
            // The writing library lives only within this block, so it is gone by the time the
            // other one reads the folder.
            PhraseDB writer(folder.c_str());
            for (size_t i = 0; i < cases.size(); ++i)
            {
                const BuiltInGenerator* found = nullptr;
                for (const BuiltInGenerator& generator : BuiltInGenerators())
                    if (std::strcmp(generator.name, cases[i].generator) == 0) found = &generator;
                ASSERT_NE(found, nullptr) << cases[i].generator;
                std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*found);
                // Every record gets a number in its name, since several cases damage the same
                // generator and could not be told apart by its name when they are read back.
                def->name = PString::Format("Damaged %zu", i);
                def->length = 2048;
                cases[i].damage(*def->note_generator);
                names.emplace_back(def->name.String());
                ASSERT_NE(writer.AddPhraseDef(false, std::move(def), "Damaged", true), nullptr);
            }
        });
    // An ASSERT inside the block above ends only that block. Comparing the counts here stops the
    // test if a record was not written, before the loop below asks for a name that is not there.
    ASSERT_EQ(names.size(), cases.size());
    PhraseDB reader(nullptr);
    // A second library that has seen none of the objects, so what it returns can only come from
    // the files.
    reader.LoadCustomFolder(folder.c_str());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(names[i] + " (" + cases[i].generator + ")");
        OnWindow(
            [&]
            {
                DatabaseRecord* record = reader.FindRecord(names[i].c_str(), "Damaged");
                ASSERT_NE(record, nullptr) << "the record was not read back";
                const PhraseDef* read = reader.GetPhraseDef(record);
                ASSERT_NE(read->note_generator, nullptr);
                // From here on the record takes the way of any library phrase: into the
                // composition's phrase, opened in the inspector and shown on the Generator page,
                // including its layout.
                target->definition.CopyFrom(*read, true);
                target->definition.flags |= PhraseDef::kGenerated;
                PMessage open(FourCC("open"));
                open.AddPointer("phrase", target);
                inspector->MessageReceived(&open);
                inspector->PropertiesTabs()->SelectTab(4, true);
                UIElement* page = inspector->GeneratorPage();
                ASSERT_NE(page, nullptr);
                EXPECT_GT(page->CountChildren(), 0);
                page->CalculateGroupLimits();
                page->SetFrame(PRect(0, 0, 520, 560));
                page->RecalculateLayout(520, 560);
                for (UISliderControl* slider : PatternControls<UISliderControl>(page))
                {
                    // One of the damaged ranges runs backwards, with the maximum below the
                    // minimum, so the two ends are sorted before the value is compared with them.
                    const float low = std::min(slider->Minimum(), slider->Maximum());
                    const float high = std::max(slider->Minimum(), slider->Maximum());
                    // With an end that is not a number each comparison would be false and the
                    // check would fail without saying anything about the slider's value.
                    if (std::isnan(low) || std::isnan(high)) continue;
                    EXPECT_GE(slider->RawValue(), low);
                    EXPECT_LE(slider->RawValue(), high);
                }
                // The piano panel's choices show each stored setting as one of their own: the read brought
                // the mode, the position and the placement and bass codes to values the panel sets.
                if (std::strcmp(cases[i].generator, "Piano Chord Pattern Generator") == 0)
                    for (UIUniversalController* choices : PatternControls<UIUniversalController>(page))
                    {
                        // Looks for the control's value among those of its own choices. A value
                        // outside them would leave the menu without a marked entry, and the panel
                        // would show a setting the user never sees.
                        bool offered = false;
                        for (int k = 0; k < choices->CountChoices(); ++k)
                            offered = offered || choices->ChoiceAt(k)->value == choices->GetValue();
                        EXPECT_TRUE(offered) << choices->GetValue() << " is none of its choices";
                    }
                if (PhraseController* edited = Edited(); edited != nullptr && edited->percussion_tracks)
                {
                    EXPECT_FALSE(PatternButton(page, "Add Note")->IsEnabled())
                        << "more rows than the panel adds";
                }
            });
    }
}

namespace
{
// Seeds of one's own in every random state the copy's generators draw from, so that a picture shows the
// same steps and hits in every run.
void FixPatternSeeds(PhraseController& controller, uint64_t seed)
{
    // Both halves of a seed are worked out from one number, so equal calls give equal patterns.
    // The rows of a percussion generator have controllers with random states of their own; each
    // gets the next number, with 11 for the generator 12 and 13 for the first rows, so that the
    // rows do not all draw the same rhythm.
    for (PhraseParameter& parameter : controller.parameters)
        parameter.random_state = RandomState{seed * 2654435761u + 1, seed * 40503u + 7};
    if (controller.percussion_tracks)
        for (PhraseController::PercussionTrackInfo* row : *controller.percussion_tracks)
            FixPatternSeeds(*row->controller, ++seed);
}

// Lays the page out at the given size and draws it onto a new surface of that size. Several tests
// call it for the layout alone and drop the picture: only then do the elements have the frames
// needed to press at a point.
PDrawSurface DrawPatternPage(UIElement* page, float width, float height)
{
    page->CalculateGroupLimits();
    page->SetFrame(PRect(0, 0, width, height));
    page->RecalculateLayout(width, height);
    PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    DrawElementTree(&surface, page, surface.Bounds());
    return surface;
}
} // namespace

// Each panel on its Generator page as built and after one edit: the piano panel with its extension rows
// open and the left hand off, the strum grid after "Hard" and a column emptied, the drum rows with one muted.
TEST_F(PatternPanelTest, ThePanelsLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    // The pictures were taken in this theme, so it has to be in force while anything is drawn.
    ThemeScope scope("Dark V5");
    // The copy regenerated from fixed seeds (a strum pattern made anew from them), then its page built again.
    const auto settle = [&]
    {
        // Opening a generator draws with random seeds. To get the same picture each time, the
        // seeds are replaced after opening and everything is generated a second time from them.
        OnWindow(
            [&]
            {
                PhraseDef& def = inspector->EditedPhrase()->definition;
                FixPatternSeeds(*def.note_generator, 11);
                if (def.rhythm_generator) FixPatternSeeds(*def.rhythm_generator, 23);
                // An existing strum pattern is kept through a regeneration, fixed seeds or not.
                // Clearing the curve makes the generator draw a new one, this time from the seeds
                // set above.
                if (std::strcmp(def.note_generator->name.String(), "Strum Pattern Generator") == 0)
                    def.note_generator->ClearParamCurve(0);
                PMessage regenerate(FourCC("regn"));
                regenerate.AddInt32("panel", 2);
                inspector->MessageReceived(&regenerate);
            });
    };
    const auto picture = [&](const char* name)
    {
        OnWindow(
            [&]
            {
                inspector->PropertiesTabs()->SelectTab(4, true);
                // The golden picture is compared at one fixed size, 520 by 560, for all of these
                // panels.
                EXPECT_TRUE(MatchesGolden(DrawPatternPage(inspector->GeneratorPage(), 520, 560), name));
            });
    };
    OpenGenerator("Piano Chord Pattern Generator");
    settle();
    picture("pattern_panel_piano");
    OnWindow(
        [&]
        {
            // 256 is the right hand alone, and the 9th goes to every third event. Both are written
            // into the copy directly; the regeneration in the next block brings them onto the
            // page.
            Edited()->SetParamValue(0, 256);
            Edited()->SetParamValue(5, 3);
            auto* hider = PatternControls<UIElementHider>(Panel()).at(0);
            // A press two pixels inside the opener's corner, as a user's click would arrive. Its
            // frame is known because the picture before has laid the page out.
            hider->MouseDown(PPoint(hider->GetFrame().left + 2, hider->GetFrame().top + 2), 1, 1, 0);
        });
    OnWindow(
        [&]
        {
            PMessage regenerate(FourCC("regn"));
            regenerate.AddInt32("panel", 2);
            inspector->MessageReceived(&regenerate);
        });
    // The opened rows must have outlasted the rebuild, or the second picture would show the closed
    // panel once more.
    OnWindow([&] { EXPECT_NE(inspector->PianoExtensionsShown(), 0); });
    picture("pattern_panel_piano_edited");

    OpenGenerator("Strum Pattern Generator");
    settle();
    picture("pattern_panel_strum");
    OnWindow(
        [&]
        {
            // The model functions are called directly here, as the clicks themselves are tested
            // elsewhere and only the look matters. Shift on string 1 of step 1 empties that whole
            // column.
            strum_edit::SetAllVelocities(*Edited(), strum_edit::kHard);
            strum_edit::ClickCell(*Edited(), 1, 1, key_modifier::kShift);
            strum_edit::SetDirections(*Edited(), strum_edit::Directions::UpDown);
            PMessage regenerate(FourCC("regn"));
            regenerate.AddInt32("panel", 2);
            inspector->MessageReceived(&regenerate);
        });
    picture("pattern_panel_strum_edited");

    OpenGenerator("Percussion Generator");
    OnWindow(
        [&]
        {
            // Three rows are put together by hand, each with its own copy of the named rhythm
            // generator. They are added before settle() runs, so that their seeds are replaced
            // along with the others and no random rhythm gets into the picture.
            for (int16_t note : {42, 38, 36})
            {
                auto* row = new PhraseController::PercussionTrackInfo();
                row->note = note;
                if (const PhraseDef* found = FindGeneratorDef("Probabilistic Rhythm"))
                    row->controller = std::make_unique<PhraseController>(*found->note_generator);
                Edited()->percussion_tracks->AddItem(row);
            }
        });
    settle();
    picture("pattern_panel_percussion");
    OnWindow(
        [&]
        {
            // One change per row that can be seen: the second is muted, the third is locked and
            // moved by 64 ticks, the first stays as it was for comparison.
            Edited()->percussion_tracks->ItemAt(1)->muted = true;
            Edited()->percussion_tracks->ItemAt(2)->locked = true;
            Edited()->percussion_tracks->ItemAt(2)->offset = 64;
            PMessage regenerate(FourCC("regn"));
            regenerate.AddInt32("panel", 2);
            inspector->MessageReceived(&regenerate);
        });
    picture("pattern_panel_percussion_edited");

    // The container's list as built, then its second phrase moved up with "3" phrases chosen.
    OpenContainer();
    settle();
    picture("pattern_panel_container");
    OnWindow(
        [&]
        {
            ASSERT_GE(Edited()->phrase_defs.size(), 2u);
            // Selects the second phrase and moves it up, with the pending callback in between, as
            // "Up" is enabled only by the selection's handler.
            UIList* list = PatternControls<UIList>(inspector->GeneratorPage()).at(0);
            list->SelectItem(list->ItemAt(1), false, false, false);
            list->FirePendingCallback();
            PatternButton(inspector->GeneratorPage(), "Up")->Invoke(1);
            // The parameter for the number of phrases is found by its kind, not by a fixed index;
            // -1 stays if there is none.
            int32_t count = -1;
            for (int32_t i = 0; i < Edited()->CountParameters() && count < 0; ++i)
                if (Edited()->parameters[static_cast<size_t>(i)].kind == parameter_kind::kPhraseCount)
                    count = i;
            ASSERT_GE(count, 0);
            // The parameter keeps its control as an untyped pointer that was stored as a
            // UIElement, so it has to be cast back to just that type before anything else.
            auto* buttons = static_cast<UIElement*>(Edited()->parameters[static_cast<size_t>(count)].control);
            ASSERT_NE(buttons, nullptr);
            // The third button stands for three phrases but stores 2, as the parameter counts its
            // choices from 0.
            dynamic_cast<UIButton*>(buttons->ChildAt(2))->Invoke(1);
            EXPECT_FLOAT_EQ(Edited()->GetParamValue(count), 2);
            // The page is built again for the three-phrase arrangements, as its posted rebuild does.
            inspector->UpdatePhraseGeneratorView();
        });
    picture("pattern_panel_container_edited");
}

namespace
{
// A MIDI file written by mido: one track of four notes climbing from the pitch, 96 ticks a quarter.
bool WriteSelectorMIDI(const std::string& folder, const std::string& path, int pitch)
{
    // The file is put together as a small Python script, so the tests read MIDI that was not
    // written by the program itself. The four notes go up in whole tones: from 40 they are 40, 42,
    // 44 and 46, each a quarter of 96 ticks and each starting where the last one ended, which
    // makes one bar of 4/4.
    std::string script = "import mido\nf = mido.MidiFile(ticks_per_beat=96)\nt = mido.MidiTrack()\n"
                         "f.tracks.append(t)\nt.append(mido.MetaMessage('track_name', name='Tune'))\n";
    for (int i = 0; i < 4; ++i)
        script += "t.append(mido.Message('note_on', note=" + std::to_string(pitch + 2 * i) +
                  ", velocity=90, time=0))\nt.append(mido.Message('note_off', note=" +
                  std::to_string(pitch + 2 * i) + ", velocity=0, time=96))\n";
    script += "f.save('" + path + "')\n";
    const std::string file = folder + "/selector.py";
    // The temporary stream is closed at the end of this statement, so the script is completely on
    // disk before Python is started. The result is true only if Python ended without an error; its
    // output is thrown away.
    std::ofstream(file) << script;
    return std::system(("/usr/bin/python3 " + file + " > /dev/null 2>&1").c_str()) == 0;
}

// A MIDI file written by mido: two tracks of four notes each, "Low" climbing from 48 and "High" from 72.
bool WriteTwoTrackMIDI(const std::string& folder, const std::string& path)
{
    // Two tracks with names and ranges that do not overlap: 48, 50, 52, 54 and 72, 74, 76, 78. The
    // lowest and highest pitch of what was read then tell which of the tracks were taken.
    std::string script = "import mido\nf = mido.MidiFile(ticks_per_beat=96)\n";
    for (const auto& [name, pitch] : {std::pair{"Low", 48}, std::pair{"High", 72}})
    {
        script +=
            std::string("t = mido.MidiTrack()\nf.tracks.append(t)\nt.append(mido.MetaMessage('track_name', "
                        "name='") +
            name + "'))\n";
        for (int i = 0; i < 4; ++i)
            script += "t.append(mido.Message('note_on', note=" + std::to_string(pitch + 2 * i) +
                      ", velocity=90, time=0))\nt.append(mido.Message('note_off', note=" +
                      std::to_string(pitch + 2 * i) + ", velocity=0, time=96))\n";
    }
    script += "f.save('" + path + "')\n";
    const std::string file = folder + "/two-tracks.py";
    std::ofstream(file) << script;
    return std::system(("/usr/bin/python3 " + file + " > /dev/null 2>&1").c_str()) == 0;
}

// The selector sits somewhere below the control of the "learn" parameter. Null is returned when
// the generator has no such parameter or no page has been built for it. It has to be asked for
// again after each rebuild.
UIMIDIFileSelector* FileSelectorOf(PhraseController* controller)
{
    const int32_t index = controller->FindParameter("learn");
    PhraseParameter* parameter = controller->ParameterAt(index);
    if (parameter == nullptr || parameter->control == nullptr) return nullptr;
    const auto found = PatternControls<UIMIDIFileSelector>(static_cast<UIElement*>(parameter->control));
    return found.empty() ? nullptr : found.front();
}

// Returned as a pair in a vector so that it can be compared in one go. Without any note the result
// is 128 and -1, which no real range can equal.
std::vector<int> LowestAndHighest(const PhraseNoteList& notes)
{
    int low = 128, high = -1;
    for (const PhraseNoteEvent& note : notes.events)
        if (!note.IsDeleted())
        {
            low = std::min<int>(low, note.note_rendered);
            high = std::max<int>(high, note.note_rendered);
        }
    return {low, high};
}

// The mean pitch of the notes; 0 without notes.
double MeanPitch(const PhraseNoteList& notes)
{
    // A single number for how high a melody lies. The learned walks are random, so the test
    // compares their average height and not their notes.
    double sum = 0;
    int count = 0;
    for (const PhraseNoteEvent& note : notes.events)
        if (!note.IsDeleted())
        {
            sum += note.note_rendered;
            ++count;
        }
    return count > 0 ? sum / count : 0;
}

// Like FileSelectorOf, for generators whose "learn" control takes phrases only.
UIPhraseSelector* LearnSelectorOf(PhraseController* controller)
{
    const int32_t index = controller->FindParameter("learn");
    PhraseParameter* parameter = controller->ParameterAt(index);
    if (parameter == nullptr || parameter->control == nullptr) return nullptr;
    const auto found = PatternControls<UIPhraseSelector>(static_cast<UIElement*>(parameter->control));
    return found.empty() ? nullptr : found.front();
}
} // namespace

// The Markov Melody Generator's buttons write its model; its "Learn:" takes a dragged phrase and learns it;
// DUVO's "MIDI file:" takes a MIDI file written by mido. Both refuse a drop of another code, and a phrase
// drop without its phrase.
TEST_F(PatternPanelTest, TheLearnSelectorsTakePhrasesAndMIDIFilesAndRefuseOtherDrops)
{
    OpenGenerator("Markov Melody Generator");
    // A tune of four quarters, 60, 62, 64 and 66, that is used for both generators. It lives in
    // the test and is only pointed to by the messages, so the selectors have to take what they
    // need during the drop.
    PhraseDef dropped;
    dropped.name = "Tune";
    dropped.length = 1024;
    for (int i = 0; i < 4; ++i)
        dropped.notes.AddEvent(PhraseNoteEvent(i * 256, 200, static_cast<int16_t>(60 + 2 * i), 100));
    dropped.notes.length = 1024;
    // Its "Reset" and "Randomize!" write the movement weights: all 20, then whole quarters of 100.
    OnWindow(
        [&]
        {
            UIButton* reset = PatternButton(inspector->GeneratorPage(), "['clea'] Reset");
            UIButton* randomize = PatternButton(inspector->GeneratorPage(), "['dice'] Randomize!");
            ASSERT_TRUE(reset != nullptr && randomize != nullptr);
            reset->Invoke(1);
            // The movement weights are recognised by their value: after "Reset" they are the
            // parameters that hold exactly 20. Their places are remembered so that the same ones
            // can be read after "Randomize!".
            std::vector<size_t> weights;
            for (size_t i = 0; i < Edited()->parameters.size(); ++i)
                if (Edited()->parameters[i].value == 20.0f) weights.push_back(i);
            EXPECT_GE(weights.size(), 4u);
            randomize->Invoke(1);
            for (size_t i : weights)
            {
                const float weight = Edited()->parameters[i].value;
                // Allowed are 0, 25, 50, 75 and 100. The 20 from the reset is not among them, so a
                // button that did nothing would be noticed.
                EXPECT_TRUE(weight >= 0 && weight <= 100 && std::fmod(weight, 25.0f) == 0) << weight;
            }
        });
    OnWindow(
        [&]
        {
            UIPhraseSelector* selector = LearnSelectorOf(Edited());
            ASSERT_NE(selector, nullptr);
            // The first wrong drop has a phrase but another code, the second the right code but no
            // phrase. The count of 0 after them shows that neither has touched the model.
            PMessage wrong(FourCC("CHRD"));
            wrong.AddPointer("phrase", &dropped);
            EXPECT_FALSE(selector->HandleDrop(&wrong));
            EXPECT_FALSE(selector->HandleDrop(std::make_unique<PMessage>(FourCC("DRph")).get()));
            EXPECT_EQ(MarkovMelodyLearnedPhrase(*Edited())->notes.CountEvents(), 0);
            PMessage drop(FourCC("DRph"));
            drop.AddPointer("phrase", &dropped);
            EXPECT_TRUE(selector->HandleDrop(&drop));
            const PhraseDef* learned = MarkovMelodyLearnedPhrase(*Edited());
            EXPECT_EQ(learned->notes.CountEvents(), 4);
            EXPECT_EQ(std::string(learned->name.String()), "Tune");
            // The selector's small preview shows the learned phrase as its single instance.
            EXPECT_EQ(selector->Preview()->instances.CountItems(), 1);
        });
    // Looked at in a new window call, since the generator does not run inside the drop's handler
    // but through a message that is handled after it.
    OnWindow(
        [&] {
            EXPECT_GT(inspector->EditedPhrase()->definition.notes.CountEvents(), 0)
                << "the learned walk plays";
        });

    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    const std::string file = scratch / "tunes.mid";
    ASSERT_TRUE(WriteTwoTrackMIDI(scratch.Path(), file));
    OpenGenerator("DUVO Duvazozuriz");
    std::vector<int32_t> tracks;
    double lowWalk = 0;
    OnWindow(
        [&]
        {
            UIMIDIFileSelector* selector = FileSelectorOf(Edited());
            ASSERT_NE(selector, nullptr);
            EXPECT_FALSE(selector->TrackMenu()->IsEnabled()) << "no file yet";
            // Differs from the accepted code in its last letter only and names an existing file,
            // so the refusal can only be due to the code.
            PMessage wrong(FourCC("_DRQ"));
            wrong.AddString("file", file.c_str());
            EXPECT_FALSE(selector->HandleDrop(&wrong));
            PMessage drop(FourCC("_DRP"));
            drop.AddString("file", file.c_str());
            EXPECT_TRUE(selector->HandleDrop(&drop));
            // Both tracks are offered, named with their places in the file; the first is chosen.
            UIPopUp* menu = selector->TrackMenu()->GetPopUp();
            ASSERT_EQ(menu->CountItems(), 2);
            EXPECT_TRUE(selector->TrackMenu()->IsEnabled());
            // The places of the two tracks within the file, taken from the menu entries. They are
            // not assumed to be 0 and 1, and all later choices and expected selections use them.
            for (int32_t i = 0; i < menu->CountItems(); ++i)
                tracks.push_back(menu->ItemAt(i)->Message()->GetInt32("track", -1));
            EXPECT_NE(std::string(menu->ItemAt(0)->Label().String()).find("Low"), std::string::npos);
            EXPECT_NE(std::string(menu->ItemAt(1)->Label().String()).find("High"), std::string::npos);
            EXPECT_TRUE(menu->ItemAt(0)->IsMarked());
            EXPECT_FALSE(menu->ItemAt(1)->IsMarked());
            EXPECT_EQ(std::string(selector->TrackMenu()->Label().String()), menu->ItemAt(0)->Label().String())
                << "the menu names the chosen track";
            // The chosen tracks are bits of one number, the bit's place being the track. At first
            // only the first track is in it, and the notes read are accordingly 48 to 54.
            EXPECT_EQ(selector->Selection(), 1 << tracks[0]);
            EXPECT_EQ(LowestAndHighest(selector->Content().notes), (std::vector<int>{48, 54}));
            // The path is kept with the "learn" parameter itself, so the page can show the file
            // again after it has been rebuilt.
            const int32_t learn = Edited()->FindParameter("learn");
            EXPECT_EQ(std::string(Edited()->ParameterAt(learn)->text_min.String()), file);
        });
    ASSERT_EQ(tracks.size(), 2u);
    OnWindow(
        [&]
        {
            // The average height of a melody learned from the low track alone, kept for the
            // comparison with the one learned from the high track.
            lowWalk = MeanPitch(inspector->EditedPhrase()->definition.notes);
            ASSERT_GT(lowWalk, 0) << "the walk plays what it learned from the file";
            // The second track chosen too: both are merged and learnt.
            FileSelectorOf(Edited())->ChooseTrack(tracks[1]);
        });
    OnWindow(
        [&]
        {
            UIMIDIFileSelector* selector = FileSelectorOf(Edited());
            ASSERT_NE(selector, nullptr);
            // Both bits are set and the notes reach from 48 to 78, the bottom of one track to the
            // top of the other, so the tracks were merged.
            EXPECT_EQ(selector->Selection(), (1 << tracks[0]) | (1 << tracks[1]));
            EXPECT_EQ(LowestAndHighest(selector->Content().notes), (std::vector<int>{48, 78}));
            // Unchoosing both leaves the last one chosen.
            selector->ChooseTrack(tracks[0]);
            selector->ChooseTrack(tracks[1]);
            // The first call takes the low track out. The second would take out the last one left,
            // which is not allowed, so the high track stays chosen and the model never learns from
            // nothing.
            EXPECT_EQ(selector->Selection(), 1 << tracks[1]);
            EXPECT_EQ(LowestAndHighest(selector->Content().notes), (std::vector<int>{72, 78}));
        });
    // The page built again shows the file and the tracks the model learnt last.
    OnWindow(
        [&]
        {
            // The two tracks lie 24 semitones apart. Half of that is asked for, so the random
            // course of the two walks cannot hide the difference, and a walk that still learned
            // from both tracks would hardly get there.
            EXPECT_GT(MeanPitch(inspector->EditedPhrase()->definition.notes), lowWalk + 12)
                << "the walk learnt from the high track alone plays higher";
            inspector->UpdatePhraseGeneratorView();
            UIMIDIFileSelector* selector = FileSelectorOf(Edited());
            ASSERT_NE(selector, nullptr);
            EXPECT_EQ(std::string(selector->Source().String()), file);
            EXPECT_EQ(selector->Selection(), 1 << tracks[1]);
            UIPopUp* menu = selector->TrackMenu()->GetPopUp();
            ASSERT_EQ(menu->CountItems(), 2);
            EXPECT_FALSE(menu->ItemAt(0)->IsMarked());
            EXPECT_TRUE(menu->ItemAt(1)->IsMarked());
            // A dragged phrase replaces the file: no track menu then.
            PMessage drop(FourCC("DRph"));
            // The same control also takes phrases. A selection of -1 then means that there are no
            // tracks to choose from, as opposed to a number with bits for tracks.
            drop.AddPointer("phrase", &dropped);
            EXPECT_TRUE(selector->HandleDrop(&drop));
            EXPECT_EQ(selector->Selection(), -1);
            EXPECT_FALSE(selector->TrackMenu()->IsEnabled());
            EXPECT_EQ(std::string(selector->Source().String()), "Tune");
        });
    // Built again, the page shows the learnt phrase's name and its notes.
    OnWindow(
        [&]
        {
            // After the rebuild the control has no file to read from, so the name and the four
            // notes, 60 to 66, have to come from what the model has learned.
            inspector->UpdatePhraseGeneratorView();
            UIMIDIFileSelector* selector = FileSelectorOf(Edited());
            ASSERT_NE(selector, nullptr);
            EXPECT_EQ(std::string(selector->Source().String()), "Tune");
            EXPECT_EQ(selector->Selection(), -1);
            EXPECT_EQ(selector->Content().notes.CountEvents(), 4);
            EXPECT_EQ(LowestAndHighest(selector->Content().notes), (std::vector<int>{60, 66}));
        });
}

// A drum row's rhythm generator is chosen in its "Rhythm" menu: "Manual Editing" keeps the hits the row
// plays (so the regenerated row sounds as before, now editable by hand), and a generator's name gives the row
// a fresh copy of it with the row's pattern length, repetition, variations and arrow kept; the other rows
// keep theirs.
TEST_F(PatternPanelTest, ADrumRowsRhythmGeneratorIsChosenInItsMenu)
{
    OpenGenerator("Percussion Generator");
    const auto rows = [&] { return Edited()->percussion_tracks.get(); };
    for (int i = 0; i < 2; ++i)
        OnWindow([&] { PatternButton(Panel(), "Add Note")->Invoke(1); });
    OnWindow(
        [&]
        {
            ASSERT_EQ(rows()->CountItems(), 2);
            for (PhraseController::PercussionTrackInfo* info : *rows())
                info->controller->PrepareForRun();
            // The first row is shifted by 64 ticks. "Manual Editing" copies what the row plays,
            // and if the shift went into the copied hits and were then applied again on playing,
            // the hits checked below would come 64 ticks late.
            rows()->ItemAt(0)->offset = 64;
            inspector->MessageReceived(std::make_unique<PMessage>(FourCC("ReGP")).get());
            inspector->UpdatePhraseGeneratorView();
        });
    const auto hitsOf = [&](int note)
    {
        // Start and length together, so that a rhythm taken over with the right beats but other
        // durations would be noticed.
        std::vector<std::pair<int, int>> hits;
        for (const PhraseNoteEvent& event : inspector->EditedPhrase()->definition.notes.events)
            if (!event.IsDeleted() && event.note_rendered == note)
                hits.emplace_back(event.start, event.length);
        return hits;
    };
    // Each row has a menu of the same name; the row's number picks from them in tree order. The
    // menu is looked up at every call because choosing from it may rebuild the rows. A row that
    // does not exist gives null.
    const auto menuOf = [&](int row) -> UIPopUp*
    {
        std::vector<UIMenuField*> menus;
        for (UIMenuField* field : PatternControls<UIMenuField>(Panel()))
            if (field->GetName() != nullptr && std::strcmp(field->GetName(), "percussion_rhythm") == 0)
                menus.push_back(field);
        return row < static_cast<int>(menus.size()) ? menus[static_cast<size_t>(row)]->GetPopUp() : nullptr;
    };
    // Chooses like a click: it finds the entry and calls the handler of the menu that holds it,
    // without opening a window. The top level is searched first together with the sub-menu below
    // each entry; those have handlers of their own. Getting to the end means that no entry has
    // this label.
    const auto choose = [&](int row, const char* label)
    {
        UIPopUp* menu = menuOf(row);
        ASSERT_NE(menu, nullptr);
        for (int i = 0; i < menu->CountItems(); ++i)
        {
            UIMenuItem* item = menu->ItemAt(i);
            if (item->Label() == label)
            {
                menu->Callback()(item);
                return;
            }
            if (UIPopUp* sub = item->SubMenu())
                for (int k = 0; k < sub->CountItems(); ++k)
                    if (sub->ItemAt(k)->Label() == label)
                    {
                        ASSERT_TRUE(sub->Callback());
                        sub->Callback()(sub->ItemAt(k));
                        return;
                    }
        }
        FAIL() << label;
    };
    std::vector<std::pair<int, int>> before;
    std::string otherRow;
    OnWindow(
        [&]
        {
            // The first added row has note 48, the second 47, so 48 stands for the row whose
            // generator is about to change.
            before = hitsOf(48);
            ASSERT_FALSE(before.empty());
            otherRow = rows()->ItemAt(1)->controller->name.String();
            UIPopUp* menu = menuOf(0);
            ASSERT_NE(menu, nullptr);
            // The row's "Probabilistic Rhythm" is marked, in the obsolete generators' sub-menu.
            std::vector<std::string> marked;
            // Collects marks from the menu and its sub-menus. The single name in the result also
            // proves that no second entry is marked along with it.
            for (int i = 0; i < menu->CountItems(); ++i)
            {
                UIMenuItem* item = menu->ItemAt(i);
                if (item->IsMarked()) marked.push_back(item->Label().String());
                if (UIPopUp* sub = item->SubMenu())
                    for (int k = 0; k < sub->CountItems(); ++k)
                        if (sub->ItemAt(k)->IsMarked()) marked.push_back(sub->ItemAt(k)->Label().String());
            }
            EXPECT_EQ(marked, std::vector<std::string>{"Probabilistic Rhythm"});
            choose(0, kManualEditingName);
            EXPECT_STREQ(rows()->ItemAt(0)->controller->name.String(), kManualEditingName);
            ASSERT_NE(rows()->ItemAt(0)->controller->note_list, nullptr);
            // Every hit that sounded is in the row's own list now. Whether they also sound at the
            // same ticks is checked in the next window call, after the regeneration.
            EXPECT_EQ(rows()->ItemAt(0)->controller->note_list->CountEvents(),
                      static_cast<int>(before.size()));
        });
    OnWindow(
        [&]
        {
            EXPECT_EQ(hitsOf(48), before);
            EXPECT_EQ(std::string(rows()->ItemAt(1)->controller->name.String()), otherRow);
        });
    // Another generator for the second row keeps what was set about its pattern; its name again changes
    // nothing.
    std::string chosen;
    // A recognisable pair of numbers that a new random draw would practically never give.
    const RandomState seed{0x0123456789ABCDEFull, 0x0FEDCBA987654321ull};
    OnWindow(
        [&]
        {
            PhraseController& second = *rows()->ItemAt(1)->controller;
            // Everything a row lets the user set about its pattern gets a value of its own before
            // the change, so each value can be recognised in the new controller.
            second.rhythm_length = 512;
            second.rhythm_length_fixed = 512;
            second.repeat_variations = static_cast<int32_t>(rhythm_variation::kChange);
            second.repeat_variation_amount = 0x321;
            second.random_state = seed;
            second.flags |= PhraseControllerFlags::kFollowsRhythmBrowser;
            UIPopUp* menu = menuOf(1);
            ASSERT_NE(menu, nullptr);
            // Takes the first entry that names another generator, whatever it is called, so the
            // test does not depend on a certain one. Entries with a meaning of their own, headings
            // without a message and the row's present generator are passed over.
            for (int i = 0; i < menu->CountItems() && chosen.empty(); ++i)
            {
                const std::string label = menu->ItemAt(i)->Label().String();
                if (!label.empty() && label != kManualEditingName && label != "Follow Track" &&
                    label != otherRow && label != "Obsolete" && menu->ItemAt(i)->Message() != nullptr)
                    chosen = label;
            }
            ASSERT_FALSE(chosen.empty());
            choose(1, chosen.c_str());
            // Read through the row again: choosing has put a new controller in the place of the
            // old one, and the reference named second must not be used after that.
            const PhraseController& now = *rows()->ItemAt(1)->controller;
            EXPECT_EQ(std::string(now.name.String()), chosen);
            EXPECT_EQ(now.rhythm_length, 512);
            EXPECT_EQ(now.rhythm_length_fixed, 512);
            EXPECT_EQ(now.repeat_variations, static_cast<int32_t>(rhythm_variation::kChange));
            EXPECT_EQ(now.repeat_variation_amount, 0x321u);
            EXPECT_EQ(now.random_state, seed);
            EXPECT_NE(now.flags & PhraseControllerFlags::kFollowsRhythmBrowser, 0u) << "the arrow stays on";
            EXPECT_STREQ(rows()->ItemAt(0)->controller->name.String(), kManualEditingName);
        });
}

namespace
{
// Finds the nth element of a name in tree order, counted from 0. The counter goes down only for
// elements whose name matches, because the conditions before it are checked first: with which = 1
// the first match is passed over and the second returned.
UIElement* NamedPatternElement(UIElement* root, const char* name, int which = 0)
{
    std::vector<UIElement*> all;
    CollectPatternElements(root, all);
    for (UIElement* element : all)
        if (element->GetName() != nullptr && std::strcmp(element->GetName(), name) == 0 && which-- == 0)
            return element;
    return nullptr;
}

int CountNamedPatternElements(UIElement* root, const char* name)
{
    int count = 0;
    // Asks for the first, the second and so on until one is missing; that index is the count.
    while (NamedPatternElement(root, name, count) != nullptr)
        ++count;
    return count;
}

// The ticks of the edited copy's notes of one pitch.
std::vector<int> PatternHitsOf(PhraseInstance* edited, int note)
{
    // Sorted, as the notes of several rows share one list whose order says nothing about a single
    // row.
    std::vector<int> hits;
    for (const PhraseNoteEvent& event : edited->definition.notes.events)
        if (!event.IsDeleted() && event.note_rendered == note) hits.push_back(event.start);
    std::sort(hits.begin(), hits.end());
    return hits;
}

// A press in the rhythm editor at a tick, in the middle of its height.
void PressRhythmEditorAt(ManualRhythmEditor* editor, int tick, int clicks, uint32_t modifiers, bool right)
{
    // The page must have been laid out before, normally by DrawPatternPage, since the point is
    // worked out from the element's frame and its scale. The handlers are called directly with the
    // keys as an argument, so the platform's modifiers play no part.
    PhraseEditorElement2* element = editor->Editor();
    const PRect frame = element->GetFrame();
    // Two pixels right of the tick, so that rounding does not put the press before it.
    PPoint point{element->XForTick(tick) + 2, (frame.top + frame.bottom) / 2};
    // On a hit that starts there: inside its mark.
    PhraseNoteList* hits = element->GetNoteList(editor->EditedRhythm());
    // If a hit starts at this tick the press has to land on its mark, whose height on the lane
    // depends on the hit. The point is then moved into the mark, and the mark is checked to lie
    // within the visible area, with a pixel to spare at the bottom. Without such a hit the point
    // in the middle of the lane stays.
    for (int i = 0; hits != nullptr && i < hits->CountEvents(); ++i)
        if (hits->EventAt(i).start == tick)
        {
            float left = 0, top = 0, right = 0, bottom = 0;
            element->GetNoteRect(editor->EditedRhythm(), hits->EventAt(i), &left, &top, &right, &bottom);
            EXPECT_TRUE(top >= frame.top && bottom <= frame.bottom + 1)
                << "the hit is shown: " << top << " " << bottom << " in " << frame.top << " " << frame.bottom;
            point = PPoint{left + 2, (top + bottom) / 2};
        }
    if (right)
        element->RhythmWithLengthEditing_HandleRightClick(point, clicks, static_cast<int>(modifiers));
    else
        element->RhythmWithLengthEditing_HandleLeftClick(point, 1, clicks, static_cast<int>(modifiers));
}
} // namespace

// A drum row's "Edit" opens its rhythm editor in place of its preview (a generated rhythm shows its settings
// under the preview instead); hits drawn, removed and accented there are what the row plays at once, the
// velocity lane follows the hits, and closing the editor brings the preview back with the drawn hits.
TEST_F(PatternPanelTest, ADrumRowsEditButtonOpensItsRhythmEditor)
{
    OpenGenerator("Percussion Generator");
    const auto rows = [&] { return Edited()->percussion_tracks.get(); };
    for (int i = 0; i < 2; ++i)
        OnWindow([&] { PatternButton(Panel(), "Add Note")->Invoke(1); });
    OnWindow(
        [&]
        {
            ASSERT_EQ(rows()->CountItems(), 2);
            PhraseNoteList hits;
            hits.Clear(2048);
            hits.AddEvent(PhraseNoteEvent(0, 128, 60, PhraseNoteEvent::kStrongAccent));
            hits.AddEvent(PhraseNoteEvent(512, 128, 60, PhraseNoteEvent::kStrongAccent));
            // Only the first row gets a rhythm drawn by hand, at 0 and 512. The second keeps its
            // generated one, so both kinds of row can be opened and compared in one panel.
            InitManualEditing(*rows()->ItemAt(0)->controller, &hits);
            rows()->ItemAt(0)->controller->rhythm_length = 2048;
            inspector->MessageReceived(std::make_unique<PMessage>(FourCC("ReGP")).get());
            inspector->UpdatePhraseGeneratorView();
            EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 48), (std::vector<int>{0, 512}));
            EXPECT_EQ(CountNamedPatternElements(Panel(), "percussion_row_preview"), 2);
            // Opens both rows. The buttons are found by name and number before anything has been
            // rebuilt, and each press sets the state first and then runs the handler.
            for (int row = 0; row < 2; ++row)
            {
                auto* edit = dynamic_cast<UIButton*>(NamedPatternElement(Panel(), "percussion_edit", row));
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(
                    std::string(edit->HelpText().String()),
                    "Edit rhythm.\nNote: it is possible to open multiple editors.\nRefrain from opening "
                    "all editors at the same time...");
                edit->SetState(1);
                edit->Invoke(1);
            }
        });
    std::vector<int> otherRow;
    OnWindow(
        [&]
        {
            EXPECT_TRUE(rows()->ItemAt(0)->aux_flag && rows()->ItemAt(1)->aux_flag);
            // One of each: the drawn row shows an editor and has lost its preview, while the
            // generated row has kept its preview and gained the settings.
            EXPECT_EQ(CountNamedPatternElements(Panel(), "percussion_row_editor"), 1);
            EXPECT_EQ(CountNamedPatternElements(Panel(), "percussion_row_preview"), 1)
                << "the generated row keeps its preview";
            EXPECT_EQ(CountNamedPatternElements(Panel(), "percussion_row_settings"), 1);
            otherRow = PatternHitsOf(inspector->EditedPhrase(), 47);
            auto* editor =
                dynamic_cast<ManualRhythmEditor*>(NamedPatternElement(Panel(), "percussion_row_editor"));
            ASSERT_NE(editor, nullptr);
            EXPECT_STREQ(editor->Editor()->GetName(), "rhythm_editing");
            // The picture is not used; drawing gives the editor the frames that the presses below
            // are aimed by. The page is made 900 high so that the opened rows have room.
            DrawPatternPage(inspector->GeneratorPage(), 520, 900);
            // Ctrl draws a hit on the snap grid, Ctrl on a hit removes it, a right click weakens its accent.
            PressRhythmEditorAt(editor, 1024, 1, key_modifier::kControl, false);
            // The hits were at 0 and 512. Ctrl at 1024 adds one, Ctrl at 512 takes one away, and
            // the right click at 0 lowers the accent by one step, so 0 and 1024 are left.
            PressRhythmEditorAt(editor, 512, 1, key_modifier::kControl, false);
            PressRhythmEditorAt(editor, 0, 1, 0, true);
            const PhraseNoteList& drawn = *rows()->ItemAt(0)->controller->note_list;
            ASSERT_EQ(drawn.CountEvents(), 2);
            EXPECT_EQ(drawn.EventAt(0).start, 0);
            EXPECT_EQ(drawn.EventAt(0).level, PhraseNoteEvent::kStrongAccent - 1);
            EXPECT_EQ(drawn.EventAt(1).start, 1024);
            // The lane below the hits has to have been brought up to date by the same presses: one
            // hit came and one went, and two points remain.
            MIDICCCurve* velocities = editor->VelocityLane()->phraseCurve;
            ASSERT_NE(velocities, nullptr);
            EXPECT_EQ(velocities->CountPoints(), 2) << "one velocity point per hit";
        });
    OnWindow(
        [&]
        {
            // The notes of the copy follow without "Regenerate!" being pressed, while the
            // generated row has to keep its hits exactly.
            EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 48), (std::vector<int>{0, 1024}));
            EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 47), otherRow)
                << "the other row is left alone";
            auto* edit = dynamic_cast<UIButton*>(NamedPatternElement(Panel(), "percussion_edit", 0));
            ASSERT_NE(edit, nullptr);
            // Closing rebuilds the row with its preview. The drawn hits belong to the row's
            // controller and not to the editor, so they have to outlast it.
            edit->SetState(0);
            edit->Invoke(1);
        });
    OnWindow(
        [&]
        {
            EXPECT_EQ(CountNamedPatternElements(Panel(), "percussion_row_editor"), 0);
            EXPECT_EQ(CountNamedPatternElements(Panel(), "percussion_row_preview"), 2);
            EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 48), (std::vector<int>{0, 1024}));
        });
}

// An open drum row takes a rhythm of its own: a mido-written MIDI file or a phrase dropped on its target
// becomes the row's hand-drawn rhythm (a drop of another kind changes nothing), and its length setting
// repeats a shorter pattern over the phrase. The other row plays on as it did.
TEST_F(PatternPanelTest, AnOpenDrumRowTakesADroppedRhythmAndALengthOfItsOwn)
{
    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    const std::string file = scratch / "row.mid";
    ASSERT_TRUE(WriteSelectorMIDI(scratch.Path(), file, 40));
    OpenGenerator("Percussion Generator");
    const auto rows = [&] { return Edited()->percussion_tracks.get(); };
    for (int i = 0; i < 2; ++i)
        OnWindow([&] { PatternButton(Panel(), "Add Note")->Invoke(1); });
    std::vector<int> otherRow;
    OnWindow(
        [&]
        {
            ASSERT_EQ(rows()->CountItems(), 2);
            // The hits of the second row before anything is dropped. They are compared after each
            // change to the first row.
            otherRow = PatternHitsOf(inspector->EditedPhrase(), 47);
            EXPECT_EQ(CountNamedPatternElements(Panel(), "percussion_drop_target"), 0)
                << "closed rows have none";
            auto* edit = dynamic_cast<UIButton*>(NamedPatternElement(Panel(), "percussion_edit", 0));
            ASSERT_NE(edit, nullptr);
            edit->SetState(1);
            edit->Invoke(1);
        });
    // Looked up at every use, since each accepted drop changes the row and its target may be
    // another element afterwards.
    const auto target = [&] { return NamedPatternElement(Panel(), "percussion_drop_target"); };
    OnWindow(
        [&]
        {
            EXPECT_EQ(CountNamedPatternElements(Panel(), "percussion_drop_target"), 1);
            auto* length =
                dynamic_cast<UIPhraseLengthSelector*>(NamedPatternElement(Panel(), "percussion_row_length"));
            ASSERT_NE(length, nullptr);
            // The length control of the row has to work on this row's own controller and not on
            // the phrase. The text names the phrase's length as long as the row has none of its
            // own: 2048 / 256 = 8 quarters.
            EXPECT_EQ(length->Controller(), rows()->ItemAt(0)->controller.get());
            EXPECT_EQ(std::string(length->GetLengthText().String()), "Phrase (8/4)");
            ASSERT_NE(target(), nullptr);
            // The window hands a dragged file only to an element that takes its code.
            bool takesFiles = false;
            // An element can name several codes it takes; it is enough that one of them is the
            // code for files.
            for (int slot = 0; slot < 4; ++slot)
                takesFiles = takesFiles || target()->DropType(slot) == FourCC("_DRP");
            EXPECT_TRUE(takesFiles);
            // The message has the path of a usable file but the code of something else, so the row
            // has to stay with its generator.
            PMessage wrong(FourCC("CHRD"));
            wrong.AddString("file", file.c_str());
            target()->MessageDropped(PPoint(1, 1), &wrong);
            EXPECT_STREQ(rows()->ItemAt(0)->controller->name.String(), "Probabilistic Rhythm");
            PMessage drop(FourCC("_DRP"));
            drop.AddString("file", file.c_str());
            target()->MessageDropped(PPoint(1, 1), &drop);
        });
    OnWindow(
        [&]
        {
            EXPECT_STREQ(rows()->ItemAt(0)->controller->name.String(), kManualEditingName);
            // The file's bar of quarters repeats over the phrase's two bars.
            EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 48),
                      (std::vector<int>{0, 256, 512, 768, 1024, 1280, 1536, 1792}));
            EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 47), otherRow);
            EXPECT_EQ(CountNamedPatternElements(Panel(), "percussion_row_editor"), 1)
                << "the dropped rhythm is drawn by hand from now on";
            // The hits are at 0 and 384 and the last ends at 384 + 128 = 512. The expected ticks
            // further down repeat every 512, the point where the hits end, and not every 1024, the
            // length of the dropped phrase.
            PhraseDef dropped;
            dropped.length = 1024;
            dropped.notes.Clear(1024);
            dropped.notes.AddEvent(PhraseNoteEvent(0, 128, 60, PhraseNoteEvent::kStrongAccent));
            dropped.notes.AddEvent(PhraseNoteEvent(384, 128, 60, PhraseNoteEvent::kStrongAccent));
            PMessage drop(UIDropTarget::kToggleDropCode);
            drop.AddPointer("phrase", &dropped);
            target()->MessageDropped(PPoint(1, 1), &drop);
        });
    OnWindow(
        [&]
        {
            EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 48),
                      (std::vector<int>{0, 384, 512, 896, 1024, 1408, 1536, 1920}));
            // A pattern of six quarters, as the length layer leaves it when it closes.
            auto* length =
                dynamic_cast<UIPhraseLengthSelector*>(NamedPatternElement(Panel(), "percussion_row_length"));
            ASSERT_NE(length, nullptr);
            // The length is written as the length layer does it, and closing the layer is what
            // makes the panel act on it. 1536 ticks are six quarters.
            length->Controller()->rhythm_length = 1536;
            length->EditorClosed();
        });
    OnWindow(
        [&]
        {
            EXPECT_EQ(rows()->ItemAt(0)->controller->rhythm_length, 1536);
            // The hits play once at 0 and 384 and start again after 1536, at 1536 and 1920. The
            // repetition every 512 ticks from before is gone, because the row now has a length of
            // its own.
            EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 48), (std::vector<int>{0, 384, 1536, 1920}));
            EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 47), otherRow);
            auto* length =
                dynamic_cast<UIPhraseLengthSelector*>(NamedPatternElement(Panel(), "percussion_row_length"));
            ASSERT_NE(length, nullptr);
            EXPECT_EQ(std::string(length->GetLengthText().String()), "6/4");
        });
}

// On the Rhythm page a "Manual Editing" rhythm is drawn by hand: the drawn hits become the edited copy's
// rhythm at once and its notes follow them; a generated rhythm shows no editor.
TEST_F(PatternPanelTest, AManualRhythmIsDrawnOnTheRhythmPage)
{
    OpenGenerator("Arpeggiator");
    OnWindow(
        [&]
        {
            // The Arpeggiator comes with a generated rhythm, for which no editor exists; the same
            // call returns one once the rhythm is drawn by hand.
            EXPECT_EQ(inspector->ManualRhythm(), nullptr);
            PhraseController& rhythm = *inspector->EditedPhrase()->definition.rhythm_generator;
            PhraseNoteList hits;
            hits.Clear(2048);
            hits.AddEvent(PhraseNoteEvent(0, 256, 60, PhraseNoteEvent::kStrongAccent));
            InitManualEditing(rhythm, &hits);
            // Regenerates the notes from the rhythm that has just been replaced and only then
            // rebuilds the page, so that the editor and the preview start from the same hits.
            inspector->RegenerateEditedPhrase(dynamic_cast<PhraseEditorElement2*>(NamedPatternElement(
                                                  inspector->GeneratorPage(), "phrase_preview")),
                                              true, false);
            inspector->UpdatePhraseGeneratorView();
            ASSERT_NE(inspector->ManualRhythm(), nullptr);
            DrawPatternPage(inspector->RhythmPage(), 520, 600);
            // A double click beside the hits writes one on the snap grid.
            PressRhythmEditorAt(inspector->ManualRhythm(), 512, 2, 0, false);
            // Fetched again after the press, since the editor works on a rhythm of its own and
            // hands the result back to the copy.
            const PhraseController& now = *inspector->EditedPhrase()->definition.rhythm_generator;
            ASSERT_NE(now.note_list, nullptr);
            ASSERT_EQ(now.note_list->CountEvents(), 2);
            EXPECT_EQ(now.note_list->EventAt(1).start, 512);
            std::vector<int> starts;
            for (const PhraseNoteEvent& note : inspector->EditedPhrase()->definition.notes.events)
                if (!note.IsDeleted()) starts.push_back(note.start);
            // Finding a note at 512 shows that the new hit went all the way from the editor
            // through the rhythm into the notes of the Arpeggiator.
            EXPECT_NE(std::find(starts.begin(), starts.end(), 512), starts.end()) << "the new hit plays";
        });
}

// A Rhythm Lab rhythm is edited on the Rhythm page in its own editor: a preset chosen there goes into the
// edited copy's accent model, and the change is one undo step.
TEST_F(PatternPanelTest, TheRhythmLabEditorRegeneratesTheCopyAsOneStep)
{
    OpenGenerator("Arpeggiator");
    const RhythmLabPreset* chosen = nullptr;
    OnWindow(
        [&]
        {
            PhraseInstance* edited = inspector->EditedPhrase();
            ASSERT_NE(edited, nullptr);
            // The rhythm generator of the copy is replaced by a newly set up Rhythm Lab, and the
            // flag marks the rhythm as generated. The page is rebuilt after that, as it decides by
            // the generator which editor to show.
            auto lab = std::make_unique<PhraseController>();
            SetupRhythmLab(lab.get());
            edited->definition.rhythm_generator = std::move(lab);
            edited->definition.flags |= PhraseDef::kRhythmGenerated;
            inspector->UpdatePhraseGeneratorView();
            auto* rhythmEditor = dynamic_cast<UISuperRhythm*>(inspector->RhythmPage()->FindIf(
                [](UIElement* element) { return dynamic_cast<UISuperRhythm*>(element) != nullptr; }));
            ASSERT_NE(rhythmEditor, nullptr) << "the Rhythm page shows no Rhythm Lab editor";
            ASSERT_GT(RhythmLabPresets().size(), 1u);
            chosen = &RhythmLabPresets()[1];
            // Writes an entry into the history first, so that the change of the preset has
            // something to come after and can be told apart from it.
            editor->Do("Start");
            rhythmEditor->ChoosePreset(*chosen);
            const auto* model = dynamic_cast<const SuperRhythm*>(
                inspector->EditedPhrase()->definition.rhythm_generator->accent_model.get());
            ASSERT_NE(model, nullptr);
            // Compared by address: the layer has to refer to the entry of the preset table itself,
            // which is why the pointer was kept above.
            EXPECT_EQ(model->LayerPreset(0), chosen);
        });
    // The undo step is made by a message, so the queue has to be worked off before the history is
    // read.
    Drain();
    CompositionHistory& history = CompositionHistory::Get();
    // The table stays locked while its entries are read, as long as this variable lives. The entry
    // of the current id has to have at least one before it.
    auto lock = history.LockTable();
    const int32_t index = history.FindIndex(history.GetCurrentId());
    ASSERT_GE(index, 1);
    EXPECT_EQ(std::string(history.Entries()[static_cast<size_t>(index)].label),
              "Rhythm Lab parameter changed");
}

// A mode switched to "Set" brings its value into the "Set" range: a length change of -300 becomes 32 (1/32),
// rests of -100 and 700 become 0 and 512.
TEST_F(PatternPanelTest, RhythmProcessingSetModesClampTheirValues)
{
    OpenGenerator("Arpeggiator");
    // The name of the mode control, the mode to start from, the stored value and the value
    // expected after switching to "Set".
    struct clamp_case
    {
        const char* mode;
        uint8_t from;
        int32_t value;
        int32_t set;
    };
    for (const clamp_case& c :
         {clamp_case{"processing_length_mode", 2, -300, 32}, clamp_case{"processing_rest_mode", 1, -100, 0},
          clamp_case{"processing_rest_mode", 1, 700, 512}})
    {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.value));
        OnWindow(
            [&]
            {
                GrooveSettings& g = inspector->EditedPhrase()->definition.groove.Edit();
                const bool length = std::strcmp(c.mode, "processing_length_mode") == 0;
                (length ? g.length_mode : g.rest_mode) = c.from;
                (length ? g.length_value : g.rest_value) = c.value;
                // The settings are written before the panel is opened, so its controls are built
                // with the mode and the value of this case.
                inspector->MessageReceived(std::make_unique<PMessage>(FourCC("RPr!")).get());
                UIElement* view = inspector->RhythmProcessingView();
                ASSERT_NE(view, nullptr);
                auto* field =
                    PatternControls<UIUniversalController2T<unsigned char>>(NamedPatternElement(view, c.mode))
                        .at(0);
                // Mode 0 is "Set". Setting the value does not run the change handler, so it is
                // called by hand; the clamping happens in there. -300 goes up to 32, as a length
                // of 0 or less could not be heard, while rests may go down to 0.
                field->SetValue(0);
                field->fOnChange(field);
                EXPECT_EQ(length ? g.length_value : g.rest_value, c.set);
            });
    }
}

// "Apply rhythm processing..." opens the groove settings of the edited copy beside the inspector: a control
// regenerates the copy, the length and rest modes reconfigure their sliders and clamp the values, "Reset all
// settings" brings every default back, and applying carries the settings into the composition.
TEST_F(PatternPanelTest, RhythmProcessingEditsTheCopysGrooveSettings)
{
    OpenGenerator("Arpeggiator");
    OnWindow(
        [&]
        {
            auto* button = dynamic_cast<UIButton*>(
                NamedPatternElement(inspector->RhythmPage(), "rhythm_processing_button"));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(std::string(button->Label().String()), "Apply rhythm processing...");
            // Gives the button its frame. The three checks after it make sure that it has a
            // visible size and lies within a page of 340 pixels.
            DrawPatternPage(inspector->RhythmPage(), 520, 340);
            EXPECT_GT(button->GetFrame().Height(), 4.0f) << "shown";
            EXPECT_GT(button->GetFrame().Width(), 40.0f) << "shown";
            EXPECT_LT(button->GetFrame().bottom, 340.0f) << "shown";
            EXPECT_EQ(std::string(button->HelpText().String()),
                      "Open a separate inspector with non-destructive rhythm options");
            // Each setting gets a value that differs from its default or lies outside its range,
            // so that the clamping and the reset further down have something to change.
            GrooveSettings& g = inspector->EditedPhrase()->definition.groove.Edit();
            g.length_value = 1024;
            g.rest_mode = 1;
            g.rest_value = -100;
            g.left_offsets = 0;
            g.accent_eighth = 1.7f;
            inspector->MessageReceived(std::make_unique<PMessage>(FourCC("RPr!")).get());
            ASSERT_NE(inspector->RhythmProcessingInspector(), nullptr);
            EXPECT_STREQ(inspector->RhythmProcessingInspector()->Name(), "RhythmInspector");
            EXPECT_EQ(std::string(inspector->RhythmProcessingInspector()->title.String()),
                      "Phrase ▶ Rhythm Processing");
            UIElement* view = inspector->RhythmProcessingView();
            ASSERT_NE(view, nullptr);
            for (const char* row :
                 {"processing_offsets", "processing_options", "processing_durations", "processing_lengths",
                  "processing_rests", "processing_set_rests", "processing_splits", "processing_joins",
                  "processing_accents", "processing_swing", "processing_humanize", "processing_reset"})
                EXPECT_NE(NamedPatternElement(view, row), nullptr) << row;

            // The menu is inside the element of that name, so it is searched for below it. The
            // next helper then sets a value and runs the handler, which is what a user's choice
            // amounts to.
            const auto mode = [&](const char* name) {
                return PatternControls<UIUniversalController2T<unsigned char>>(
                           NamedPatternElement(view, name))
                    .at(0);
            };
            const auto choose = [](UIUniversalController2T<unsigned char>* field, unsigned char value)
            {
                field->SetValue(value);
                field->fOnChange(field);
            };
            // A length change goes no further than two quarters either way, 2 * 256 = 512 ticks,
            // so 1024 is cut to 512 and the slider's ends have to read -2/4 and +2/4.
            choose(mode("processing_length_mode"), 2); // Change
            EXPECT_EQ(g.length_value, 512);
            const auto lengthSlider =
                PatternControls<UISliderControl2>(NamedPatternElement(view, "processing_lengths"));
            ASSERT_FALSE(lengthSlider.empty());
            // One of the sliders in the row is enough, but both of its captions have to fit.
            bool relabelled = false;
            for (UISliderControl2* slider : lengthSlider)
                relabelled |= std::string(slider->LeftCaption().String()) == "-2/4" &&
                              std::string(slider->RightCaption().String()) == "+2/4";
            EXPECT_TRUE(relabelled);
            choose(mode("processing_rest_mode"), 0); // Set
            EXPECT_EQ(g.rest_value, 0);

            // The swing through its slider: the copy's notes change.
            g.swing_division = 128;
            const PhraseNoteList before = inspector->EditedPhrase()->definition.notes;
            g.swing = 1.6f;
            inspector->RegenerateEditedPhrase(dynamic_cast<PhraseEditorElement2*>(NamedPatternElement(
                                                  inspector->GeneratorPage(), "phrase_preview")),
                                              false, false);
            bool moved = false;
            const PhraseNoteList& after = inspector->EditedPhrase()->definition.notes;
            // Goes only as far as both lists reach. One note with another start is enough as
            // proof.
            for (int i = 0; i < std::min(before.CountEvents(), after.CountEvents()); ++i)
                moved |= before.EventAt(i).start != after.EventAt(i).start;
            EXPECT_TRUE(moved) << "swing moves the off-beat eighths";
            auto* reset = dynamic_cast<UIButton*>(NamedPatternElement(view, "processing_reset"));
            ASSERT_NE(reset, nullptr);
            reset->Invoke(1);
        });
    OnWindow(
        [&]
        {
            const GrooveSettings& g = inspector->EditedPhrase()->definition.groove.Get();
            // Compares the whole set of settings with a new one, so a setting left out by the
            // reset is noticed even if it is not named here. The two checks after it name defaults
            // that are not 0.
            EXPECT_EQ(g, GrooveSettings());
            EXPECT_EQ(g.left_offsets, 34u);
            EXPECT_FLOAT_EQ(g.accent_eighth, 1.0f);
            EXPECT_NE(NamedPatternElement(inspector->RhythmProcessingView(), "processing_reset"), nullptr)
                << "rebuilt";
            // A value that differs from the default, set after the reset, so that the composition
            // can only have it through Apply.
            inspector->EditedPhrase()->definition.groove->swing = 1.5f;
        });
    Apply();
    OnWindow([&] { EXPECT_FLOAT_EQ(target->definition.groove.Get().swing, 1.5f); });
}

// A drum row's hand-drawn rhythm open for editing (snap and grid, the hits, their velocities, "Preview"), a
// generated row open on its generator's settings, and the rhythm processing panel, as they are drawn.
TEST_F(PatternPanelTest, TheRhythmEditorsAndTheProcessingPanelLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope scope("Dark V5");
    // The snap of an eighth and a grid that follows it are set here, since the editors in the
    // picture show both and would otherwise depend on the options found.
    editor->Options().snap = 128;
    editor->Options().grid = 0;
    OpenGenerator("Percussion Generator");
    for (int i = 0; i < 2; ++i)
        OnWindow([&] { PatternButton(Panel(), "Add Note")->Invoke(1); });
    OnWindow(
        [&]
        {
            PhraseController::PercussionTrackList& rows = *Edited()->percussion_tracks;
            PhraseNoteList hits;
            hits.Clear(2048);
            // Three hits that look different: a strong and a weak accent and one with a level of
            // its own, with three different lengths.
            hits.AddEvent(PhraseNoteEvent(0, 256, 60, PhraseNoteEvent::kStrongAccent));
            hits.AddEvent(PhraseNoteEvent(384, 128, 60, PhraseNoteEvent::kWeakAccent));
            hits.AddEvent(PhraseNoteEvent(1024, 512, 60, 90));
            InitManualEditing(*rows.ItemAt(0)->controller, &hits);
            rows.ItemAt(0)->controller->rhythm_length = 2048;
            for (int row = 0; row < 2; ++row)
                rows.ItemAt(row)->aux_flag = true;
            // The seeds are replaced before the regeneration. The second row's generated rhythm is
            // part of the picture and would be another one in every run.
            FixPatternSeeds(*Edited(), 5);
            PMessage regenerate(FourCC("regn"));
            regenerate.AddInt32("panel", 2);
            inspector->MessageReceived(&regenerate);
        });
    OnWindow(
        [&]
        {
            inspector->PropertiesTabs()->SelectTab(4, true);
            EXPECT_TRUE(MatchesGolden(DrawPatternPage(inspector->GeneratorPage(), 520, 760),
                                      "pattern_panel_percussion_editors"));
        });
    OpenGenerator("Arpeggiator");
    OnWindow(
        [&]
        {
            // Mode 2, a change of the length, is set before the panel opens, so the picture shows
            // the slider with its ends for that mode.
            inspector->EditedPhrase()->definition.groove->length_mode = 2;
            inspector->OpenRhythmProcessing();
            EXPECT_TRUE(MatchesGolden(DrawPatternPage(inspector->RhythmProcessingView(), 860, 360),
                                      "rhythm_processing_panel"));
        });
}

// The ruler above the Generator page's preview: moving its cursor sets where the variation preview starts,
// and a rebuilt page shows the cursor where it was left.
TEST_F(PatternPanelTest, TheGeneratorPagesRulerSetsThePreviewStart)
{
    OpenGenerator("Arpeggiator");
    OnWindow(
        [&]
        {
            UITimelineView* timeline = inspector->GeneratorTimeline();
            ASSERT_NE(timeline, nullptr);
            ASSERT_NE(timeline->editor, nullptr);
            // The ruler has to belong to the page's own preview and not to another phrase editor.
            EXPECT_STREQ(timeline->editor->GetName(), "phrase_preview");
            timeline->ruler->SetPosition(1024, false, false);
            EXPECT_EQ(inspector->PreviewCursor(), 1024);
            // The rebuild makes a new ruler, so its position can only come from the inspector,
            // which remembers the cursor.
            inspector->UpdatePhraseGeneratorView();
            ASSERT_NE(inspector->GeneratorTimeline(), nullptr);
            EXPECT_EQ(inspector->GeneratorTimeline()->ruler->GetPosition(), 1024);
            // Past the phrase's end the cursor stops at the end.
            inspector->GeneratorTimeline()->ruler->SetPosition(100000, false, false);
            EXPECT_LE(inspector->PreviewCursor(), 2048);
        });
}

// While a preview plays, the ruler's cursor follows it: the phrase preview from the phrase's start, the
// variation preview at its place in the composition (counted from the phrase's start there). A page rebuilt
// meanwhile follows on; when the preview stops the cursor is back where the next variation preview starts.
TEST_F(PatternPanelTest, TheGeneratorPagesRulerFollowsThePlayingPreview)
{
    OpenGenerator("Arpeggiator");
    // The cursor stands two quarters into the phrase. The phrase preview has to ignore it, the
    // variation preview has to start there, and both have to give it back unchanged.
    OnWindow([&] { inspector->GeneratorTimeline()->ruler->SetPosition(512, false, false); });
    // Blocks of 512 frames at 48 kHz: 94 of them last two quarters at 120 BPM.
    const auto playTwoQuarters = [&]
    {
        // Plays the preview without a sound device by asking for one block after another. 94 * 512
        // = 48128 frames are just over one second at 48 kHz, and a second at 120 BPM is two
        // quarters or 512 ticks. The events themselves are not looked at.
        std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
        for (int block = 0; block < 94; ++block)
        {
            int32_t count = 0;
            hub.RenderMIDI(true, 0, 0, 512, &count, events.data(), static_cast<int32_t>(events.size()));
        }
    };
    // Asks for the place as the ruler does while it draws. Without a provider the result is -1,
    // which is far from any expected tick.
    const auto rulerTick = [&]
    {
        UITimeline* ruler = inspector->GeneratorTimeline()->ruler.get();
        EXPECT_TRUE(ruler->TrackingActive());
        const std::function<int32_t()> provider = ruler->GetPositionProvider();
        return provider ? provider() : -1;
    };
    struct preview_case
    {
        uint32_t code;
        int32_t followed;
    };
    // The phrase preview plays from the phrase's start; the variation preview from the cursor.
    for (const preview_case& c : {preview_case{FourCC("PrVP"), 512}, preview_case{FourCC("PrVA"), 1024}})
    {
        SCOPED_TRACE(c.code);
        OnWindow([&] { ASSERT_TRUE(inspector->MessageReceived(std::make_unique<PMessage>(c.code).get())); });
        playTwoQuarters();
        OnWindow(
            [&]
            {
                ASSERT_TRUE(inspector->RulerFollowsPreview());
                EXPECT_NEAR(rulerTick(), c.followed, 24);
                inspector->UpdatePhraseGeneratorView();
                EXPECT_NEAR(rulerTick(), c.followed, 24) << "the rebuilt page's ruler follows too";
                // The play position moving the ruler is not where the next variation preview starts.
                inspector->GeneratorTimeline()->ruler->SetPosition(c.followed, false, false);
                // The ruler was moved to the playing place, 512 or 1024, yet the remembered cursor
                // must still be 512. In the second case the two differ, so a mix-up shows there.
                EXPECT_EQ(inspector->PreviewCursor(), 512);
                // The same message a second time stops the preview. The ruler then no longer
                // follows and goes back to the cursor.
                EXPECT_TRUE(inspector->MessageReceived(std::make_unique<PMessage>(c.code).get()));
                EXPECT_FALSE(inspector->RulerFollowsPreview());
                UITimeline* ruler = inspector->GeneratorTimeline()->ruler.get();
                EXPECT_FALSE(ruler->TrackingActive());
                EXPECT_EQ(ruler->GetPosition(), 512);
            });
        Drain();
        // Leaves the hub empty, so that the blocks of the second case are rendered for its own
        // preview only.
        hub.RemoveAllRenderers();
    }
}

// The rhythm editor's snap and grid: a stored value that is none of the choices reads as a quarter note, a
// grid of 0 follows the snap; the settings it was given are the ones it changes.
TEST(ManualRhythmEditorTest, SnapAndGridFollowTheirSettings)
{
    PhraseController rhythm;
    PhraseNoteList hits;
    hits.Clear(1024);
    hits.AddEvent(PhraseNoteEvent(0, 128, 60, PhraseNoteEvent::kStrongAccent));
    InitManualEditing(rhythm, &hits);
    // The snap and grid given to the editor, then the values expected after it has read them, and
    // last the spacing of the lines it draws.
    struct snap_case
    {
        int32_t snap, grid;
        int32_t shownSnap, shownGrid, editorGrid;
    };
    // 100 is no snap on offer and reads as 256, a quarter; 77 is no grid on offer and reads as 256
    // as well. 170 and 42 are valid. With a grid of 0 the lines are as far apart as the snap, for
    // example 64.
    for (const snap_case& c : {snap_case{64, 0, 64, 0, 64}, snap_case{100, 32, 256, 32, 32},
                               snap_case{170, 77, 170, 256, 256}, snap_case{42, 0, 42, 0, 42}})
    {
        SCOPED_TRACE(c.snap);
        int32_t snap = c.snap, grid = c.grid;
        // The editor gets pointers and writes the corrected values back through them, so the
        // caller's own variables are checked after it has been made.
        ManualRhythmEditor editor(rhythm, 1024, &snap, &grid, nullptr, nullptr);
        EXPECT_EQ(snap, c.shownSnap);
        EXPECT_EQ(grid, c.shownGrid);
        EXPECT_EQ(ManualRhythmEditor::GridTicks(editor.Snap(), editor.Grid()), c.editorGrid);
    }
    int32_t snap = 128, grid = 0;
    ManualRhythmEditor editor(rhythm, 1024, &snap, &grid, nullptr, nullptr);
    editor.SetSnap(32);
    EXPECT_EQ(snap, 32);
    editor.SetGrid(512);
    EXPECT_EQ(grid, 512);
    EXPECT_EQ(snap, 32) << "the grid leaves the snap alone";
    ASSERT_NE(editor.Rhythm().note_list, nullptr);
    // The editor has the same single hit but a list of its own. Drawing in it changes the caller's
    // rhythm only when the editor hands the result over.
    EXPECT_EQ(editor.Rhythm().note_list->CountEvents(), 1) << "the editor works on its own copy";
    EXPECT_NE(editor.Rhythm().note_list.get(), rhythm.note_list.get());
}

// Hooks that run inside a control's handler do not run the generator themselves: they post to the window,
// whose relays reach the inspector. A learned melody posts 'piRS' (and, learned with Ctrl, 'piRH' first
// for the rhythm it brings); an edited drum row posts 'pgR!' naming its rhythm, the inspector and the edit.
TEST_F(PatternPanelTest, LearnedMelodiesAndEditedDrumRowsRunTheGeneratorThroughTheWindow)
{
    // One message as it came by: its code, the two pointers it names and the reason of the edit,
    // with null or -1 where the message does not have them.
    struct posted
    {
        uint32_t code;
        void* rhythm;
        void* inspector;
        int32_t reason;
    };
    std::vector<posted> log;
    // A second table with the real relays. The handlers put into the editor's table below write
    // each message down and then pass it on to this one, so the inspector still gets it and the
    // program behaves as without the log.
    EditorCommandTable relays;
    AddPhraseInspectorRelays(relays);
    for (uint32_t code : {FourCC("piRH"), FourCC("piRS"), FourCC("pgR!")})
        editor->MutableCommandTable().Add(
            code,
            [&log, &relays](TESKEditor& owner, PMessage& message)
            {
                void* rhythm = nullptr;
                void* named = nullptr;
                message.FindPointer("rhythm_gen", &rhythm);
                message.FindPointer("phrase_inspector", &named);
                log.push_back({message.what, rhythm, named, message.GetInt32("edit_reason", -1)});
                relays.Dispatch(owner, message);
            });
    // Returns the codes seen since the last call and empties the log, so that each check covers
    // just the step before it.
    const auto codes = [&]
    {
        std::vector<uint32_t> seen;
        for (const posted& entry : log)
            seen.push_back(entry.code);
        log.clear();
        return seen;
    };

    OpenGenerator("Markov Melody Generator");
    PhraseDef dropped;
    dropped.name = "Tune";
    dropped.length = 1024;
    for (int i = 0; i < 6; ++i)
        dropped.notes.AddEvent(PhraseNoteEvent(i * 128, 100, static_cast<int16_t>(60 + (i % 3) * 2), 100));
    dropped.notes.length = 1024;
    const auto drop = [&]
    {
        OnWindow(
            [&]
            {
                UIPhraseSelector* selector = LearnSelectorOf(Edited());
                ASSERT_NE(selector, nullptr);
                PMessage message(FourCC("DRph"));
                message.AddPointer("phrase", &dropped);
                EXPECT_TRUE(selector->HandleDrop(&message));
                // Checked while the window call of the drop is still running: the selector may
                // have posted a message by now, but none may have been handled.
                EXPECT_TRUE(log.empty()) << "nothing runs inside the drop's handler";
            });
    };
    drop();
    EXPECT_EQ(codes(), std::vector<uint32_t>{FourCC("piRS")});
    OnWindow([&] { EXPECT_GT(inspector->EditedPhrase()->definition.notes.CountEvents(), 0); });
    // The drop asks the platform whether Ctrl is held, so the test's platform stands in the place
    // of the current one around this drop only.
    Platform* previous = Platform::Current();
    Platform::SetCurrent(&platform);
    platform.SetModifiers(key_modifier::kControl);
    drop();
    platform.SetModifiers(0);
    Platform::SetCurrent(previous);
    // The six learned notes became the rhythm of the copy as well, drawn by hand.
    OnWindow(
        [&]
        {
            const PhraseController* rhythm = inspector->EditedPhrase()->definition.rhythm_generator.get();
            ASSERT_NE(rhythm, nullptr);
            EXPECT_STREQ(rhythm->name.String(), "Manual Editing") << "Ctrl made the learned notes the rhythm";
        });
    // The rhythm comes first, since the melody that is generated next is laid over its hits.
    // Without Ctrl above only the second message was posted.
    EXPECT_EQ(codes(), (std::vector<uint32_t>{FourCC("piRH"), FourCC("piRS")}));

    OpenGenerator("Percussion Generator");
    const auto rows = [&] { return Edited()->percussion_tracks.get(); };
    OnWindow([&] { PatternButton(Panel(), "Add Note")->Invoke(1); });
    OnWindow(
        [&]
        {
            ASSERT_EQ(rows()->CountItems(), 1);
            PhraseNoteList hits;
            hits.Clear(2048);
            hits.AddEvent(PhraseNoteEvent(0, 128, 60, PhraseNoteEvent::kStrongAccent));
            InitManualEditing(*rows()->ItemAt(0)->controller, &hits);
            rows()->ItemAt(0)->controller->rhythm_length = 2048;
            inspector->MessageReceived(std::make_unique<PMessage>(FourCC("ReGP")).get());
            inspector->UpdatePhraseGeneratorView();
            auto* edit = dynamic_cast<UIButton*>(NamedPatternElement(Panel(), "percussion_edit", 0));
            ASSERT_NE(edit, nullptr);
            edit->SetState(1);
            edit->Invoke(1);
        });
    // Throws away whatever opening the generator and the row has posted, so that the log starts
    // empty for the drawn hit.
    codes();
    OnWindow(
        [&]
        {
            auto* editor =
                dynamic_cast<ManualRhythmEditor*>(NamedPatternElement(Panel(), "percussion_row_editor"));
            ASSERT_NE(editor, nullptr);
            DrawPatternPage(inspector->GeneratorPage(), 520, 900);
            PressRhythmEditorAt(editor, 1024, 1, key_modifier::kControl, false);
        });
    // A single press may post a single message. It has to be the one for drum rows, as the other
    // two belong to learning.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].code, FourCC("pgR!"));
    EXPECT_EQ(log[0].rhythm, static_cast<void*>(rows()->ItemAt(0)->controller.get()));
    // The inspector is posted as its Context part. A class with several base classes can have
    // different addresses for them, so the pointer is cast to Context before it is made untyped;
    // without that the comparison could fail for the same object.
    EXPECT_EQ(log[0].inspector, static_cast<void*>(static_cast<Context*>(inspector)));
    EXPECT_EQ(log[0].reason, edit_reason::kManualRhythm);
    OnWindow([&] { EXPECT_EQ(PatternHitsOf(inspector->EditedPhrase(), 48), (std::vector<int>{0, 1024})); });
    codes();

    // Another rhythm generator ('rego') builds the rows anew; an edit of the same one ('regM') keeps them.
    const auto relay = [&](int32_t reason)
    {
        // Posts what an edited row posts, with a reason of the test's choosing. The reason is the
        // only thing that differs between the two calls, so it alone can make the difference
        // below.
        OnWindow(
            [&]
            {
                PMessage edited(FourCC("pgR!"));
                edited.AddPointer("rhythm_gen", rows()->ItemAt(0)->controller.get());
                edited.AddPointer("phrase_inspector", static_cast<Context*>(inspector));
                edited.AddInt32("edit_reason", reason);
                window->PostToLooper(edited);
            });
    };
    const auto marked = [&]
    {
        // Looks for the mark in the row's editor. An element that was built anew has its normal
        // help text and not the mark.
        bool found = false;
        OnWindow(
            [&]
            {
                UIElement* shown = NamedPatternElement(Panel(), "percussion_row_editor");
                ASSERT_NE(shown, nullptr);
                found = std::string(shown->HelpText().String()) == "marked";
            });
        return found;
    };
    // The help text serves as a mark on the present element. An address would be less certain,
    // since a new element could by chance be given the place of the old one.
    OnWindow([&] { NamedPatternElement(Panel(), "percussion_row_editor")->SetHelpText("marked"); });
    relay(edit_reason::kSet);
    EXPECT_TRUE(marked()) << "the rows stay in place";
    relay(edit_reason::kRhythmGenerator);
    EXPECT_FALSE(marked()) << "the rows were built anew";
}
