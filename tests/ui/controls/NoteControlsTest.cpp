#include "ui/controls/NoteControls.h"

#include "tests/ui/toolkit/TestWindow.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string NoteText(const PString& text)
{
    return std::string(text.View());
}

// The pair group inside its label group, or the bare group.
UIElement* NotePairGroup(UIElement* built)
{
    if (auto* labelled = dynamic_cast<UILabelGroup*>(built)) return labelled->ChildAt(0);
    return built;
}

template <typename S> UIValueSelector<S>* NoteSide(UIElement* built, int index)
{
    return dynamic_cast<UIValueSelector<S>*>(NotePairGroup(built)->ChildAt(index));
}

// What the user's change does: the selector takes the value and tells its handler, as a typed value, a
// drag or the wheel end.
template <typename S>
void NoteUserSets(UIValueSelector<S>* selector, typename UIValueSelector<S>::WideValue value)
{
    selector->SetValue(value);
    ASSERT_TRUE(selector->fOnChange);
    selector->fOnChange(selector);
}

struct NoteSeen
{
    int calls = 0;
    UIElement* last = nullptr;
    int lowAtCall = 0;
    int highAtCall = 0;
};

class NoteControlsTest : public ::testing::Test
{
protected:
    void SetUp() override { toolkit_options::Reset(); }
    void TearDown() override { toolkit_options::Reset(); }
};

TEST_F(NoteControlsTest, ASelectorShowsNoteNamesAndReadsNamesInAnyCaseOrNumbers)
{
    UIspec spec("Split:<AUTO>[%s]{0, 127}(MIDINOTES)('Split point')", 0);
    short split = 61;
    NoteSeen seen;
    UIElement* built = note_controls::BuildNoteSelector<short>(
        split, spec,
        [&](UIElement* e)
        {
            ++seen.calls;
            seen.last = e;
            seen.lowAtCall = split;
        },
        true);
    auto* labelled = dynamic_cast<UILabelGroup*>(built);
    ASSERT_NE(labelled, nullptr);
    auto* selector = dynamic_cast<UIValueSelector<short>*>(labelled->ChildAt(0));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(NoteText(selector->Label()), "C\u266F4");
    EXPECT_EQ(NoteText(selector->HelpText()), "Split point");
    EXPECT_EQ(selector->Options() & (VALUESEL_TEXT_LOOK | VALUESEL_CUSTOM_TEXT | VALUESEL_PLURAL_UNIT),
              VALUESEL_TEXT_LOOK | VALUESEL_CUSTOM_TEXT);

    // Typed in the in-place editor: the plain names of the user's notation, any case, or a number.
    TestWindow window;
    window.Adopt(built);
    built->SetFrame(PRect(0, 0, 300, 30));
    selector->SetFrame(PRect(100, 0, 160, 20));
    struct Case
    {
        int notation;
        const char* typed;
        short stored;
    };
    const Case cases[] = {{0, "f#5", 78}, {0, "F#5", 78}, {2, "gb5", 78}, {2, "Gb5", 78},
                          {0, "64", 64},  {0, "xyz", 0},  {0, "200", 127}};
    for (const Case& c : cases)
    {
        toolkit_options::SetChordNotation(c.notation);
        const int before = seen.calls;
        selector->MouseDown(PPoint(110, 5), 1, 2, 0);
        ASSERT_EQ(window.editState, 1) << c.typed;
        window.EditChange(c.typed);
        window.EndEdit(true);
        EXPECT_EQ(split, c.stored) << c.typed;
        EXPECT_EQ(seen.calls, before + 1) << c.typed;
        EXPECT_EQ(seen.lowAtCall, c.stored) << "the variable is written before the callback: " << c.typed;
        EXPECT_EQ(seen.last, selector);
    }
    window.Adopt(nullptr);
    delete built;
}

TEST_F(NoteControlsTest, ASelectorWithoutALabelIsReturnedBare)
{
    UIspec spec("[%s]{0, 127}(MIDINOTES)", 0);
    unsigned char note = 60;
    UIElement* built = note_controls::BuildNoteSelector<unsigned char>(note, spec, nullptr, false);
    auto* selector = dynamic_cast<UIValueSelector<unsigned char>*>(built);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(NoteText(selector->Label()), "C4");
    NoteUserSets(selector, 300); // the 8-bit selector clamps before it narrows
    EXPECT_EQ(note, 127);
    delete built;
}

TEST_F(NoteControlsTest, ARangePushesAndPullsTheOtherSideAfterTheCallback)
{
    // extra is the distance; one table for both sides, each row from low 60 and high 70 or 40/60.
    struct Case
    {
        int64_t distance;
        short low, high;
        bool moveLow;
        short to;
        short lowAfter, highAfter;
        short lowShown, highShown;
        short lowAtCall, highAtCall;
    };
    const Case cases[] = {
        {12, 60, 70, true, 65, 65, 77, 65, 77, 65, 70},  // push up
        {12, 60, 70, false, 50, 38, 50, 38, 50, 60, 50}, // pull down
        {12, 40, 60, true, 55, 55, 67, 55, 67, 55, 60},  //
        {12, 40, 60, false, 45, 33, 45, 33, 45, 40, 45}, //
        {12, 40, 60, true, 120, 120, 132, 120, 127, 120,
         60},                                           // the variable keeps the sum, the selector its end
        {12, 40, 60, true, 48, 48, 60, 48, 60, 48, 60}, // exactly the distance: nothing moves
        {0, 40, 60, true, 60, 60, 60, 60, 60, 60, 60},  // equal is allowed with no distance
        {0, 40, 60, true, 70, 70, 70, 70, 70, 70, 60},  // but low never stays above high
        {0, 40, 60, false, 30, 30, 30, 30, 30, 40, 30},
    };
    for (const Case& c : cases)
    {
        UIspec spec("Note range:<AUTO>[%s]{0, 127, 0, 1}(MODERN,MIDINOTERANGE)('Range')", 0);
        spec.extra = SpecNumber(c.distance);
        short low = c.low;
        short high = c.high;
        NoteSeen seen;
        UIElement* built = CreateUIElementT2<short>(low, high, spec,
                                                    [&](UIElement* e)
                                                    {
                                                        ++seen.calls;
                                                        seen.last = e;
                                                        seen.lowAtCall = low;
                                                        seen.highAtCall = high;
                                                    });
        auto* lowSel = NoteSide<short>(built, 0);
        auto* highSel = NoteSide<short>(built, 2);
        ASSERT_NE(lowSel, nullptr);
        ASSERT_NE(highSel, nullptr);
        NoteUserSets(c.moveLow ? lowSel : highSel, c.to);
        const std::string row = std::to_string(c.distance) + " " + std::to_string(c.to);
        EXPECT_EQ(low, c.lowAfter) << row;
        EXPECT_EQ(high, c.highAfter) << row;
        EXPECT_EQ(lowSel->GetValue(), c.lowShown) << row;
        EXPECT_EQ(highSel->GetValue(), c.highShown) << row;
        EXPECT_EQ(seen.calls, 1) << "the pushed side runs no handler: " << row;
        EXPECT_EQ(seen.last, c.moveLow ? static_cast<UIElement*>(lowSel) : highSel) << row;
        EXPECT_EQ(seen.lowAtCall, c.lowAtCall) << row;
        EXPECT_EQ(seen.highAtCall, c.highAtCall) << row;
        delete built;
    }
}

TEST_F(NoteControlsTest, ThePitchRangeDescriptorBuildsTwoSelectorsInALabelGroup)
{
    UIspec spec(
        "MIDI pitch range:<AUTO>[%s]{0, 127, 12, 1}(MODERN,MIDINOTERANGE)('The lowest and highest MIDI "
        "pitch to detect')",
        0);
    unsigned char low = 36;
    unsigned char high = 96;
    UIElement* built = CreateUIElementT2<unsigned char>(low, high, spec, nullptr);
    auto* labelled = dynamic_cast<UILabelGroup*>(built);
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(labelled->RequestedCaptionWidth(), -2.0f);
    UIElement* group = labelled->ChildAt(0);
    ASSERT_EQ(group->CountChildren(), 3);
    EXPECT_EQ(group->GroupKind(), HORIZONTAL);
    auto* dash = dynamic_cast<UIString*>(group->ChildAt(1));
    ASSERT_NE(dash, nullptr);
    EXPECT_EQ(NoteText(dash->GetText()), "-");
    for (int index : {0, 2})
    {
        auto* side = NoteSide<short>(built, index);
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->MinValue(), 0);
        EXPECT_EQ(side->MaxValue(), 127);
        EXPECT_EQ(NoteText(side->HelpText()), "The lowest and highest MIDI pitch to detect");
    }
    EXPECT_EQ(NoteText(NoteSide<short>(built, 0)->Label()), "C2");
    EXPECT_EQ(NoteText(NoteSide<short>(built, 2)->Label()), "C7");
    // A byte pushed past its top keeps its low bits; the selector shows the end of its range.
    NoteUserSets(NoteSide<short>(built, 2), 100);
    EXPECT_EQ(high, 100);
    NoteUserSets(NoteSide<short>(built, 0), 120);
    EXPECT_EQ(low, 120);
    EXPECT_EQ(high, 132);
    delete built;
}

TEST_F(NoteControlsTest, AFloatPairShowsWholeNotesAndStoresWholeNumbers)
{
    UIspec spec("[%s]{0, 127, 12, 1}(MIDINOTERANGE)", 0);
    float low = 60.7f;
    float high = 80.2f;
    UIElement* built = CreateUIElementT2<float>(low, high, spec, nullptr);
    EXPECT_EQ(NoteSide<short>(built, 0)->GetValue(), 60);
    EXPECT_EQ(NoteSide<short>(built, 2)->GetValue(), 80);
    EXPECT_EQ(low, 60.7f) << "building writes nothing";
    NoteUserSets(NoteSide<short>(built, 0), 62);
    EXPECT_EQ(low, 62.0f);
    EXPECT_EQ(high, 80.2f);
    delete built;
}

TEST_F(NoteControlsTest, TheTwoVariableBuilderAnswersOtherKindsWithAnEmptyVerticalGroup)
{
    UIspec spec("Mode:[{A=1}][{B=2}]", 0);
    spec.kind = SPEC_SELECTOR;
    bool called = false;
    auto callback = [&](UIElement*) { called = true; };
    short s1 = 1, s2 = 2;
    unsigned char b1 = 1, b2 = 2;
    float f1 = 1, f2 = 2;
    std::vector<UIElement*> built = {CreateUIElementT2<short>(s1, s2, spec, callback),
                                     CreateUIElementT2<unsigned char>(b1, b2, spec, callback),
                                     CreateUIElementT2<float>(f1, f2, spec, callback)};
    for (UIElement* element : built)
    {
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GroupKind(), VERTICAL);
        EXPECT_EQ(element->CountChildren(), 0);
        delete element;
    }
    EXPECT_FALSE(called);
}

TEST_F(NoteControlsTest, ASelectorOverTheWholeIntegerRangeSizesItselfFromTheEnds)
{
    // Four billion names would stall the sizing: the ends of so long a range are measured instead.
    UIspec spec("[%s]{-2147483648, 2147483647}(MIDINOTES)", 0);
    int note = 60;
    UIElement* built = note_controls::BuildNoteSelector<int>(note, spec, nullptr, true);
    auto* selector = dynamic_cast<UIValueSelector<int>*>(built);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(NoteText(selector->GetWidestLabel()), "G2729");
    EXPECT_EQ(NoteText(selector->Label()), "C4");
    delete built;
}

} // namespace
