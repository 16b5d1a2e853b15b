// The value editor of a point: what each field shows and what typing into it stores.
#include "CurveLaneFixture.h"

#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Opens the value editor's form for a point, types into its named fields and checks both the texts
// the form then shows and the value the curve stores. Open binds a curve to the lane and builds
// the form; Field, Text and Type work on that form until the next Open replaces it. Type runs the
// field's change handler before it returns, so the checks after it see the new value at once.
struct ValueEditor : ::testing::Test
{
    void SetUp() override { PFontManager::Get()->LoadEmbeddedFonts(); }

    // Null stands both for a name the form does not have and for a child that is no text control;
    // the tests read it as "this field is not offered".
    UITextControl* Field(const char* name) { return dynamic_cast<UITextControl*>(form->FindChild(name)); }
    std::string Text(const char* name)
    {
        UITextControl* field = Field(name);
        return field != nullptr ? field->GetText() : "<none>";
    }
    void Type(const char* name, const char* text)
    {
        UITextControl* field = Field(name);
        ASSERT_NE(field, nullptr) << name;
        field->SetText(text);
        field->onChange(field);
    }
    void Open(MIDICCCurve& curve, int index, bool multiple)
    {
        lane.lane->SetCurve(&curve);
        // The fixture owns the form, and the previous one is deleted here, so a pointer from Field
        // must not be kept across a second Open.
        form.reset(lane.editor->GenerateEventValueEditor(index, multiple));
    }

    // Declared before the form, so the form is destroyed first, while the lane whose editor built
    // it still exists.
    CurveLane lane{PRect(0, 0, 256, 64)};
    std::unique_ptr<UIElement> form;
};
} // namespace

TEST_F(ValueEditor, PercentIsClampedPerControllerAndWrittenBack)
{
    MIDICCCurve volume(midicc::kHoldPedal);
    volume.AddPoint(0, 0.5f);
    Open(volume, 0, false);
    EXPECT_EQ(Text("percent"), "50.0000");
    // 0.5 x 127 is 63.5 and the fraction is cut off, not rounded up.
    EXPECT_EQ(Text("msb"), "63");
    EXPECT_EQ(Field("lsb"), nullptr); // a 7-bit controller
    Type("percent", "150");
    EXPECT_FLOAT_EQ(volume.PointAt(0).value, 1.0f);
    EXPECT_EQ(Text("percent"), "100.0000");
    EXPECT_EQ(Text("msb"), "127");
    // Text without a number counts as 0; it does not leave the former 1.0 in place.
    Type("percent", "garbled");
    EXPECT_FLOAT_EQ(volume.PointAt(0).value, 0.0f);

    MIDICCCurve bend(midicc::kPitchBend);
    bend.AddPoint(0, 0.5f);
    Open(bend, 0, false);
    // Pitch bend percentages are signed around the middle: (-20 / 100 + 1) / 2 = 0.4.
    Type("percent", "-20");
    EXPECT_FLOAT_EQ(bend.PointAt(0).value, 0.4f);
    EXPECT_EQ(Text("percent"), "-20.0000");
}

TEST_F(ValueEditor, ByteFieldsOfFourteenBitControllersKeepTheOtherHalf)
{
    MIDICCCurve bend(midicc::kPitchBend);
    // 0x1234 is 4660, or 36 x 128 + 52, so the low field shows 52, which is 0x34.
    bend.AddPoint(0, static_cast<float>(0x1234) / 16383.0f);
    Open(bend, 0, false);
    EXPECT_EQ(Text("14bit"), std::to_string(0x1234));
    EXPECT_EQ(Text("lsb"), std::to_string(0x34));
    Type("msb", "0x10"); // read as 16
    // Only the upper seven bits change: 16 x 128 + 52 = 2100.
    EXPECT_EQ(Text("14bit"), std::to_string(0x10 << 7 | 0x34));
    Type("lsb", "5");
    EXPECT_EQ(Text("14bit"), std::to_string(0x10 << 7 | 5));
    Type("msb", "-3"); // held to 0 and written back
    EXPECT_EQ(Text("msb"), "0");
    EXPECT_EQ(Text("14bit"), "5");
    Type("14bit", "20000");
    EXPECT_EQ(Text("14bit"), "16383");
    EXPECT_FLOAT_EQ(bend.PointAt(0).value, 1.0f);
}

TEST_F(ValueEditor, AMultipleSelectionTakesTheTypedValueEverywhere)
{
    MIDICCCurve volume(midicc::kHoldPedal);
    for (int32_t tick : {0, 256, 512})
        volume.AddPoint(tick, 0.1f);
    volume.SelectIndexRange(0, 1);
    Open(volume, 1, true);
    EXPECT_EQ(Field("position"), nullptr);
    ASSERT_NE(dynamic_cast<UIString*>(form->ChildAt(0)), nullptr);
    EXPECT_STREQ(dynamic_cast<UIString*>(form->ChildAt(0))->GetText().String(), "(Multiple selection)");
    Type("msb", "127");
    EXPECT_FLOAT_EQ(volume.PointAt(0).value, 1.0f);
    EXPECT_FLOAT_EQ(volume.PointAt(1).value, 1.0f);
    EXPECT_FLOAT_EQ(volume.PointAt(2).value, 0.1f);
}

TEST_F(ValueEditor, PositionMovesOnlyThePointAndReportsAStep)
{
    MIDICCCurve volume(midicc::kHoldPedal);
    volume.AddPoint(0, 0.1f);
    volume.AddPoint(256, 0.2f);
    // The shown position includes this offset: 1024 + 256 = 1280 ticks, five quarters of 256,
    // which is bar 2, beat 2. Typing 2.3.00 means 1536, stored without the offset as 512.
    volume.SetEditorTickOffset(1024);
    Open(volume, 1, false);
    std::vector<bool> reports;
    lane.editor->onChange = [&](UICurveEditor*, bool running) { reports.push_back(running); };
    // The timeline's primary format: bars, beats and hundredths.
    EXPECT_EQ(Text("position"), "2.2.00");
    Type("position", "2.3.00");
    EXPECT_EQ(volume.PointAt(1).tick, 512);
    EXPECT_EQ(reports, std::vector<bool>{true});
    Type("msb", "64");
    EXPECT_EQ(reports.size(), 1u);               // value edits report nothing
    EXPECT_EQ(lane.editor->history->Count(), 1); // and write no history
}

TEST_F(ValueEditor, PositionIsFixedOnVelocityCurvesAndEnvelopesGetOnePlainNumber)
{
    MIDICCCurve velocity(midicc::kNoteOnVelocity);
    velocity.SetDensity(192);
    velocity.AddPoint(0, 0.5f);
    Open(velocity, 0, false);
    EXPECT_FALSE(Field("position")->IsEnabled());

    MIDICCCurve envelope(midicc::kLastGeneral);
    envelope.AddPoint(0, 0.25f);
    // The lane's range is the limit here: 9 is held to 4 and stored as 4.0, not scaled into 0 to
    // 1.
    lane.editor->valueMin = 0;
    lane.editor->valueMax = 4;
    Open(envelope, 0, false);
    EXPECT_EQ(Field("percent"), nullptr);
    EXPECT_EQ(Text("value"), "0.2500");
    Type("value", "9");
    EXPECT_EQ(Text("value"), "4.0000");
    EXPECT_FLOAT_EQ(envelope.PointAt(0).value, 4.0f);
}
