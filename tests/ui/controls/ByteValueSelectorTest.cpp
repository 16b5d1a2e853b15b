#include "framework/PValue.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIWidgetClock.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// An eight-bit selector in a headless window, framed at (10, 10) to (110, 30), on a virtual clock.
template <typename T> struct ByteRig
{
    ByteRig(uint32_t options, int lo, int hi, int snap = 1, int step = 1)
    {
        widget_clock::Replace([this] { return now; }, [](int) {});
        root->SetFrame(PRect(0, 0, 400, 200));
        window.Adopt(root);
        selector = new UIValueSelector<T>(options);
        root->AddChild(selector);
        selector->SetFrame(PRect(10, 10, 110, 30));
        selector->Setup(static_cast<T>(lo), static_cast<T>(hi), static_cast<T>(snap), static_cast<T>(step),
                        "%d", nullptr);
        selector->fOnChange = [this](UIValueSelector<T>*) { ++changes; };
    }
    ~ByteRig()
    {
        delete root;
        widget_clock::Replace(nullptr, nullptr);
    }
    int Value() const { return selector->GetValue(); }
    // The spin arrows: the upper or lower half of the square at the right end.
    void Arrow(bool up)
    {
        const PRect zone = selector->ContentRect();
        window.pressDuration = 1;
        selector->MouseDown(PPoint(zone.right - 2, up ? zone.top + 1 : zone.bottom - 2), 1, 1, 0);
    }
    void RightDrag(float dx)
    {
        window.mouse = PPoint(20, 20);
        window.trackPoints = {PPoint(20 + dx, 20)};
        selector->MouseDown(PPoint(20, 20), 2, 1, 0);
    }
    void Type(const char* text)
    {
        selector->MouseDown(PPoint(20, 20), 1, 1, 0);
        window.EditChange(text);
        window.EndEdit(true);
    }
    void Trackpad(float dy)
    {
        now += 1000;
        selector->Trackpad(PPoint(20, 20), 0, dy, 0);
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new CountingElement("root");
    UIValueSelector<T>* selector = nullptr;
    int changes = 0;
    int64_t now = 1000000;
};

// At either end of its range every gesture that would step past it leaves the value where it is: the narrow
// type never wraps round to the other end.
TEST(ByteValueSelector, GesturesAtTheEndsHoldTheValue)
{
    ByteRig<unsigned char> low(0, 0, 15);
    low.Arrow(false);
    EXPECT_EQ(low.Value(), 0);
    low.selector->MouseWheel(PPoint(20, 20), -1, 0);
    EXPECT_EQ(low.Value(), 0);
    low.Trackpad(-1);
    EXPECT_EQ(low.Value(), 0);
    low.RightDrag(-100);
    EXPECT_EQ(low.Value(), 0);

    ByteRig<signed char> high(0, -127, 127);
    high.selector->SetValue(127);
    high.Arrow(true);
    EXPECT_EQ(high.Value(), 127);
    high.selector->MouseWheel(PPoint(20, 20), 1, 0);
    EXPECT_EQ(high.Value(), 127);
    high.Trackpad(1);
    EXPECT_EQ(high.Value(), 127);

    // Full-range byte: 255 rounds up to 300 on a grid of 100 before stepping; computed narrow it would wrap.
    ByteRig<unsigned char> full(0, 0, 255, 1, 100);
    full.selector->SetValue(255);
    full.selector->MouseWheel(PPoint(20, 20), 1, 0);
    EXPECT_EQ(full.Value(), 255);
    ByteRig<signed char> bottom(0, -128, 127, 1, 100);
    bottom.selector->SetValue(-128);
    bottom.selector->MouseWheel(PPoint(20, 20), -1, 0);
    EXPECT_EQ(bottom.Value(), -128);
}

TEST(ByteValueSelector, RightDragCoversTheWideRange)
{
    struct Case
    {
        float dx;
        int expected;
    };
    // -100 .. 100 is a range of 200; as a byte difference it would be -56 and the drag would run backwards.
    for (const Case c : {Case{100, 100}, Case{-100, -100}, Case{50, 50}, Case{300, 100}})
    {
        ByteRig<signed char> rig(0, -100, 100);
        rig.RightDrag(c.dx);
        EXPECT_EQ(rig.Value(), c.expected) << c.dx;
    }
    ByteRig<unsigned char> wide(0, 0, 255);
    wide.RightDrag(100);
    EXPECT_EQ(wide.Value(), 127); // 127.5 truncated
}

TEST(ByteValueSelector, WideValuesAreRoundedAndClampedBeforeNarrowing)
{
    struct Case
    {
        int lo, hi, snap;
        int in;
        int expected;
    };
    const Case unsignedCases[] = {{0, 255, 1, 300, 255}, {0, 255, 1, -5, 0},   {0, 255, 1, 256, 255},
                                  {0, 200, 12, 17, 12},  {0, 200, 12, 18, 24}, {100, 200, 1, 150, 150}};
    for (const Case& c : unsignedCases)
    {
        ByteRig<unsigned char> rig(0, c.lo, c.hi, c.snap);
        rig.selector->SetValue(c.in);
        EXPECT_EQ(rig.Value(), c.expected) << "unsigned " << c.in;
    }
    const Case signedCases[] = {{-127, 127, 12, 17, 12},    {-127, 127, 12, 18, 24},
                                {-127, 127, 12, -18, -24},  {-127, 127, 1, 200, 127},
                                {-127, 127, 1, -200, -127}, {127, -127, 1, -300, -127}};
    for (const Case& c : signedCases)
    {
        ByteRig<signed char> rig(0, c.lo, c.hi, c.snap);
        rig.selector->SetValue(c.in);
        EXPECT_EQ(rig.Value(), c.expected) << "signed " << c.in;
    }
}

TEST(ByteValueSelector, TypedTextIsClampedNotWrapped)
{
    struct Case
    {
        const char* typed;
        int expected;
    };
    for (const Case c : {Case{"300", 255}, Case{"-5", 0}, Case{"77", 77}, Case{"100000", 255}})
    {
        ByteRig<unsigned char> rig(0, 0, 255);
        rig.Type(c.typed);
        EXPECT_EQ(rig.Value(), c.expected) << c.typed;
        EXPECT_EQ(rig.changes, 1);
    }
    ByteRig<signed char> sc(0, -100, 100);
    sc.Type("-300");
    EXPECT_EQ(sc.Value(), -100);
}

TEST(ByteValueSelector, BoundTargetsGetTheValueWithItsSign)
{
    ByteRig<signed char> sc(0, -127, 127);
    PValue item(0);
    signed char variable = 0;
    int told = 0;
    item.AddListener([&](PValue*) { ++told; });
    sc.selector->fDataItem = &item;
    sc.selector->BindVariable(&variable);
    sc.selector->SetValue(-3);
    EXPECT_EQ(item.GetInt32(), -3);
    EXPECT_EQ(variable, -3);
    EXPECT_EQ(sc.Value(), -3);
    EXPECT_EQ(told, 1);
    sc.selector->SetValue(-3);
    EXPECT_EQ(told, 1); // the same number tells nobody

    ByteRig<unsigned char> uc(0, 0, 255);
    PValue unsignedItem(0);
    uc.selector->fDataItem = &unsignedItem;
    uc.selector->SetValue(255);
    EXPECT_EQ(unsignedItem.GetInt32(), 255);
    EXPECT_EQ(uc.Value(), 255);
    // A drag starts from the low byte of what the record holds.
    unsignedItem.ChangeInt32(0x1F0);
    EXPECT_EQ(uc.Value(), 0xF0);
}

TEST(ByteValueSelector, PluralUnitsAndTheFormatterWalk)
{
    ByteRig<unsigned char> uc(VALUESEL_PLURAL_UNIT, 0, 255);
    uc.selector->Setup(0, 255, 1, 1, "%d", "bar");
    uc.selector->SetValue(1);
    EXPECT_EQ(std::string(uc.selector->Label().View()), "1 bar");
    uc.selector->SetValue(0);
    EXPECT_EQ(std::string(uc.selector->Label().View()), "0 bars");

    ByteRig<signed char> sc(VALUESEL_PLURAL_UNIT, -10, 10);
    sc.selector->Setup(-10, 10, 1, 1, "%d", "bar");
    sc.selector->SetValue(-1);
    EXPECT_EQ(std::string(sc.selector->Label().View()), "-1 bar");
    sc.selector->SetValue(-2);
    EXPECT_EQ(std::string(sc.selector->Label().View()), "-2 bars");

    // The walk over 0, 2, ... 126 ends below the maximum and picks the widest text; a byte counter stepping
    // past 127 would wrap and never end.
    ByteRig<signed char> walk(VALUESEL_TEXT_LOOK, 0, 127, 1, 2);
    walk.selector->SetTextConversion([](signed char v) { return PString(v == 100 ? "hundred!" : "n"); },
                                     [](const PString&) { return static_cast<signed char>(0); });
    walk.selector->Setup(0, 127, 1, 2, "", nullptr);
    EXPECT_EQ(std::string(walk.selector->GetWidestLabel().View()), "hundred!");
    walk.selector->CalculateLimits();
    EXPECT_GT(walk.selector->PreferredWidth(), 0);
}

TEST(ByteValueSelector, Golden)
{
    ByteRig<signed char> rig(0, -127, 127);
    rig.selector->Setup(-127, 127, 1, 1, "%d", "st");
    rig.selector->SetValue(-12);
    PDrawSurface canvas = WindowCanvas(104, 24);
    rig.selector->SetFrame(PRect(2, 2, 102, 22));
    rig.selector->Draw(&canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "value_selector_byte"));
}

// Sizing snaps the stored value to the grid: a value at the top of a narrow type that rounds up past the
// type's end stays at the end of the range, and the next wheel step does not jump to the other end.
template <typename T> void ExpectSizingKeepsTheEnd(int lo, int hi, int snap, int at)
{
    ByteRig<T> rig(0, lo, hi, snap);
    rig.selector->SetValue(at);
    ASSERT_EQ(rig.Value(), at);
    rig.selector->GetWidestLabel();
    EXPECT_EQ(rig.Value(), at) << sizeof(T) << "-byte, grid " << snap;
    rig.selector->MouseWheel(PPoint(20, 20), at > 0 ? 1 : -1, 0);
    EXPECT_EQ(rig.Value(), at) << sizeof(T) << "-byte, grid " << snap;
}

TEST(ByteValueSelector, SizingNeverWrapsTheStoredValue)
{
    ExpectSizingKeepsTheEnd<unsigned char>(0, 255, 100, 255);
    ExpectSizingKeepsTheEnd<signed char>(-128, 127, 5, 127);
    ExpectSizingKeepsTheEnd<signed char>(-128, 127, 5, -128);
    ExpectSizingKeepsTheEnd<uint16_t>(0, 65535, 1000, 65535);
    ExpectSizingKeepsTheEnd<int16_t>(-32768, 32767, 5, 32767);
    ExpectSizingKeepsTheEnd<int16_t>(-32768, 32767, 5, -32768);
}

TEST(ByteValueSelector, SnappingStaysWithinTheType)
{
    EXPECT_EQ(SnapToGrid<unsigned char>(255, 100), 255);
    EXPECT_EQ(SnapToGrid<signed char>(127, 5), 127);
    EXPECT_EQ(SnapToGrid<signed char>(-128, 5), -128);
    EXPECT_EQ(SnapToGrid<uint16_t>(65535, 1000), 65535);
    EXPECT_EQ(SnapToGrid<int16_t>(32767, 5), 32767);
    EXPECT_EQ(SnapToGrid<int32_t>(INT32_MAX, 1000), INT32_MAX);
    EXPECT_EQ(SnapToGrid<signed char>(7, 5), 10); // still rounds half away from zero inside the type
}

} // namespace
