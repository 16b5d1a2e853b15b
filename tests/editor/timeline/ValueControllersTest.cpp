#include "editor/timeline/UILengthController.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"

#include "platform/kit/KeyCodes.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The widgets live in a test window that scripts drags and typed entries.
class ValueControllersTest : public DarkV5Widgets
{
protected:
    template <typename Widget> void Place(Widget* widget)
    {
        window.Adopt(widget);
        widget->CalculateLimits();
        widget->SetFrame(PRect(10, 10, 10 + widget->PreferredWidth(), 10 + widget->PreferredHeight()));
    }
    // Drags up by each of the offsets from press, in turn (positive is upwards).
    void Script(PPoint press, std::vector<float> ups)
    {
        window.trackPoints.clear();
        for (float up : ups)
            window.trackPoints.push_back(PPoint(press.x, press.y - up));
    }
    static PPoint Middle(const PRect& r) { return PPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
};

TEST_F(ValueControllersTest, TempoClampsFormatsAndDoesNotNotifyOnSet)
{
    UITempoController2 tempo(nullptr);
    int changes = 0;
    tempo.onChange = [&](UITempoController2*) { ++changes; };
    EXPECT_STREQ(tempo.LabelText(), "120.00 BPM");
    EXPECT_EQ(tempo.EntryText(), "120.00");

    struct Case
    {
        float set;
        int minimum, maximum;
        const char* shown;
    };
    // Either bound may be the larger one.
    for (const Case& c :
         {Case{400, 10, 360, "360.00 BPM"}, Case{5, 10, 360, "10.00 BPM"}, Case{99.5f, 10, 360, "99.50 BPM"},
          Case{400, 300, 60, "300.00 BPM"}, Case{20, 300, 60, "60.00 BPM"}})
    {
        tempo.minimum = c.minimum;
        tempo.maximum = c.maximum;
        tempo.SetTempo(c.set);
        EXPECT_STREQ(tempo.LabelText(), c.shown) << c.set;
    }
    EXPECT_EQ(changes, 0);

    UITempoController2 plain("%.0f");
    plain.SetTempo(97.6f);
    EXPECT_STREQ(plain.LabelText(), "98");
    EXPECT_EQ(plain.EntryText(), "98");
}

TEST_F(ValueControllersTest, TempoWheelDragAndShiftDrag)
{
    auto* tempo = new UITempoController2(nullptr);
    Place(tempo);
    std::vector<float> seen;
    tempo->onChange = [&](UITempoController2* t) { seen.push_back(t->Tempo()); };

    tempo->SetTempo(120.5f);
    tempo->MouseWheel(PPoint(), 1, 0);
    EXPECT_FLOAT_EQ(tempo->Tempo(), 121);
    tempo->SetTempo(120.5f);
    tempo->MouseWheel(PPoint(), -1, 0);
    EXPECT_FLOAT_EQ(tempo->Tempo(), 119);

    // A quarter of a beat per pixel, floored; twenty pixels for one beat with Shift, not rounded. A move that
    // leaves the value as it is reports nothing.
    seen.clear();
    tempo->SetTempo(120);
    const PPoint press = Middle(tempo->GetFrame());
    Script(press, {1, 8, 8, -4});
    tempo->MouseDown(press, 1, 1, 0);
    EXPECT_EQ(seen, (std::vector<float>{122, 119}));

    seen.clear();
    tempo->SetTempo(120);
    Script(press, {8});
    tempo->MouseDown(press, 1, 1, key_modifier::kShift);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 120.4f, 1e-4);

    // The drag stops at the range.
    seen.clear();
    tempo->SetTempo(355);
    Script(press, {40, 80});
    tempo->MouseDown(press, 1, 1, 0);
    EXPECT_EQ(seen, (std::vector<float>{360}));

    tempo->SetEnabled(false);
    tempo->MouseWheel(PPoint(), 1, 0);
    EXPECT_FLOAT_EQ(tempo->Tempo(), 360);
    delete tempo;
}

TEST_F(ValueControllersTest, TypedTempo)
{
    auto* tempo = new UITempoController2(nullptr);
    Place(tempo);
    int changes = 0;
    tempo->onChange = [&](UITempoController2*) { ++changes; };

    tempo->MouseDown(Middle(tempo->GetFrame()), 1, 2, 0);
    ASSERT_EQ(window.editsStarted, 1);
    EXPECT_STREQ(window.editText.String(), "120.00");
    EXPECT_EQ(window.editHint, "Tempo");
    EXPECT_EQ(window.editStyle, 0x603);
    PRect inner = tempo->GetFrame();
    inner.InsetBy(PPoint(2, 2));
    EXPECT_EQ(window.editRect, inner);
    window.EndEdit(false);
    EXPECT_EQ(changes, 0);

    struct Case
    {
        const char* typed;
        bool accepted;
        float tempo;
        int changes;
    };
    // Typed values clamp like set ones; a cancelled, empty or unreadable entry changes nothing.
    for (const Case& c : {Case{"96.5", true, 96.5f, 1}, Case{"900", true, 360, 1}, Case{"140", false, 360, 0},
                          Case{"", true, 360, 0}, Case{"fast", true, 360, 0}, Case{"90 BPM", true, 90, 1}})
    {
        changes = 0;
        tempo->MouseDown(Middle(tempo->GetFrame()), 1, 2, 0);
        window.EditChange(c.typed);
        window.EndEdit(c.accepted);
        EXPECT_FLOAT_EQ(tempo->Tempo(), c.tempo) << c.typed;
        EXPECT_EQ(changes, c.changes) << c.typed;
    }

    // A window that refuses its lock gets no tempo.
    changes = 0;
    tempo->MouseDown(Middle(tempo->GetFrame()), 1, 2, 0);
    window.EditChange("80");
    window.BindLockElsewhere();
    window.EndEdit(true);
    window.UnbindLock();
    EXPECT_FLOAT_EQ(tempo->Tempo(), 90);
    EXPECT_EQ(changes, 0);
    delete tempo;
}

TEST_F(ValueControllersTest, TappedTempo)
{
    UITempoController2 tempo(nullptr);
    int64_t now = 1'000'000'000;
    tempo.clock = [&] { return now; };
    int changes = 0;
    tempo.onChange = [&](UITempoController2*) { ++changes; };
    const auto tap = [&](int64_t after)
    {
        now += after;
        tempo.MouseDown(PPoint(), 2, 1, 0);
    };

    tempo.SetTempo(100);
    for (int i = 0; i < 4; ++i)
        tap(500'000);
    EXPECT_FLOAT_EQ(tempo.Tempo(), 100) << "four taps never set a tempo";
    tap(500'000);
    EXPECT_FLOAT_EQ(tempo.Tempo(), 120);
    EXPECT_EQ(changes, 1);
    // Each further tap averages the last four intervals.
    tap(250'000);
    EXPECT_FLOAT_EQ(tempo.Tempo(), 60'000'000.0f / (1'750'000.0f / 4));

    // A pause above three seconds starts a new run: four more taps set nothing.
    changes = 0;
    tap(3'000'001);
    for (int i = 0; i < 3; ++i)
        tap(400'000);
    EXPECT_EQ(changes, 0);
    tap(400'000);
    EXPECT_FLOAT_EQ(tempo.Tempo(), 150);
}

TEST_F(ValueControllersTest, TempoHelpTexts)
{
    UITempoController2 tempo(nullptr);
    tempo.SetTempo(98.25f);
    tempo.UpdateHelpText(PPoint());
    EXPECT_EQ(tempo.HelpText(),
              "[b]Tempo[/b] is 98.25 BPM.\n\nUse the mouse wheel or drag/Shift-drag for setting "
              "the tempo.\nDouble-click to enter a value, right-click to set the tempo by "
              "tapping.");
    tempo.usesHostTempo = true;
    tempo.UpdateHelpText(PPoint());
    EXPECT_EQ(tempo.HelpText(),
              "[b]Tempo[/b] is 98.25 BPM (using host tempo).\n\nClick on  '['morh']'  to "
              "override the host tempo.\nWhen the host tempo is used, parts and lines cannot "
              "override the tempo.");
}

TEST_F(ValueControllersTest, SignatureTextsAndHelp)
{
    UISignatureController signature;
    EXPECT_STREQ(signature.NumeratorText(), "4");
    EXPECT_STREQ(signature.DenominatorText(), "/4");
    int changes = 0;
    signature.onChange = [&](UISignatureController*) { ++changes; };

    struct Case
    {
        int numerator, denominator;
        const char* top;
        const char* bottom;
        const char* help;
    };
    for (const Case& c :
         {Case{7, 8, "7", "/8", "7/8"}, Case{0, 4, "-", "/-", "-/-"}, Case{4, 3, "-", "/-", "-/-"},
          Case{17, 4, "-", "/-", "-/-"}, Case{16, 16, "16", "/16", "16/16"}})
    {
        signature.SetSignature(
            TimeSignature(static_cast<int8_t>(c.numerator), static_cast<uint8_t>(c.denominator)), false);
        EXPECT_STREQ(signature.NumeratorText(), c.top);
        EXPECT_STREQ(signature.DenominatorText(), c.bottom);
        signature.UpdateHelpText(PPoint());
        EXPECT_EQ(signature.HelpText().View(),
                  std::string("[b]Signature[/b] is ") + c.help +
                      "\n\nUse the mouse wheel or drag for setting the signature.");
    }
    EXPECT_EQ(changes, 0);
    signature.SetSignature(TimeSignature(3, 4), true);
    EXPECT_EQ(changes, 1);
    signature.usesHostSignature = true;
    signature.UpdateHelpText(PPoint());
    EXPECT_EQ(signature.HelpText(),
              "[b]Signature[/b] is 3/4 (using host signature).\n\nClick on  '['morh']'  to "
              "override the host signature.");
}

TEST_F(ValueControllersTest, SignatureWheel)
{
    auto* signature = new UISignatureController;
    Place(signature);
    std::vector<uint16_t> reported;
    signature->onChange = [&](UISignatureController* s) { reported.push_back(s->Signature().Packed()); };

    struct Case
    {
        TimeSignature from;
        bool numerator;
        float delta;
        TimeSignature to;
    };
    const TimeSignature invalid(0, 3);
    for (const Case& c : {
             Case{TimeSignature(16, 4), true, 1, TimeSignature(16, 4)},
             Case{TimeSignature(7, 8), true, 1, TimeSignature(8, 8)},
             Case{TimeSignature(1, 8), true, -1, TimeSignature(1, 8)},
             Case{TimeSignature(4, 16), false, 1, TimeSignature(4, 16)},
             Case{TimeSignature(4, 16), false, -1, TimeSignature(4, 8)},
             Case{TimeSignature(3, 1), false, -1, TimeSignature(3, 1)},
             Case{TimeSignature(3, 4), false, 0, TimeSignature(3, 8)},
             Case{invalid, true, 1, TimeSignature::FourFour()},
             Case{invalid, false, -1, TimeSignature::FourFour()},
         })
    {
        signature->SetSignature(c.from, false);
        reported.clear();
        const PRect label = c.numerator ? signature->NumeratorFrame() : signature->DenominatorFrame();
        signature->MouseWheel(Middle(label), c.delta, 0);
        EXPECT_EQ(signature->Signature(), c.to) << int(c.from.numerator) << "/" << int(c.from.denominator)
                                                << (c.numerator ? " top " : " bottom ") << c.delta;
        // Even an end that stays put is reported once.
        EXPECT_EQ(reported.size(), 1u);
    }
    // Beside both labels the wheel does nothing.
    reported.clear();
    signature->MouseWheel(PPoint(signature->GetFrame().right - 1, 12), 1, 0);
    EXPECT_TRUE(reported.empty());
    delete signature;
}

TEST_F(ValueControllersTest, SignatureDrags)
{
    auto* signature = new UISignatureController;
    Place(signature);
    std::vector<std::string> reported;
    signature->onChange = [&](UISignatureController* s)
    {
        reported.push_back(std::to_string(s->Signature().numerator) + "/" +
                           std::to_string(s->Signature().denominator));
    };

    // Numerator: 0.15 per pixel (0.05 with Shift), held to 1..16.
    signature->SetSignature(TimeSignature(4, 4), false);
    PPoint press = Middle(signature->NumeratorFrame());
    Script(press, {7, 20, 200, -100});
    signature->MouseDown(press, 1, 1, 0);
    EXPECT_EQ(reported, (std::vector<std::string>{"5/4", "7/4", "16/4", "1/4"}));

    reported.clear();
    signature->SetSignature(TimeSignature(4, 4), false);
    Script(press, {20, 40});
    signature->MouseDown(press, 2, 1, key_modifier::kShift);
    EXPECT_EQ(reported, (std::vector<std::string>{"5/4", "6/4"}));

    // Denominator: an index into 1, 2, 4, 8, 16 at 0.1 per pixel, held to the list.
    reported.clear();
    signature->SetSignature(TimeSignature(3, 4), false);
    press = Middle(signature->DenominatorFrame());
    Script(press, {10, 100, -25});
    signature->MouseDown(press, 1, 1, 0);
    EXPECT_EQ(reported, (std::vector<std::string>{"3/8", "3/16", "3/1"}));

    // A press beside both labels tracks nothing.
    reported.clear();
    Script(press, {50});
    signature->MouseDown(PPoint(signature->GetFrame().right - 1, press.y), 1, 1, 0);
    EXPECT_TRUE(reported.empty());
    delete signature;
}

struct LengthCase
{
    int32_t length;
    int32_t forced;
    int32_t finest;
    int32_t count;
    int32_t unit;
};

TEST_F(ValueControllersTest, LengthChoosesItsUnit)
{
    UILengthController length(0);
    EXPECT_STREQ(length.CountText(), "999");
    EXPECT_STREQ(length.UnitText(), "4");
    for (const LengthCase& c : {
             LengthCase{768, 0, 32, 3, 4},    // three quarters
             LengthCase{96, 0, 32, 3, 32},    // three 32nds
             LengthCase{1024, 0, 32, 4, 4},   // a whole note shown in quarters
             LengthCase{40, 0, 32, 2, 32},    // 5/128 limited to 32nds, rounded up
             LengthCase{768, 8, 32, 6, 8},    // forced eighths
             LengthCase{768, 1, 32, 3, 4},    // a coarser forced unit does not coarsen
             LengthCase{0, 0, 32, 0, 4},      // nothing is 0 quarters
             LengthCase{3, 0, 32, 1, 32},     // an odd length (unit 1024) is one 32nd
             LengthCase{3, 0, 1024, 3, 1024}, // unless the finest unit allows it
             LengthCase{4096, 0, 2, 8, 2},    // fine limit of 2: a unit of 1 becomes 2
             LengthCase{64, 0, 2, 1, 4},      // and a unit of 16 becomes 4
         })
    {
        length.SetFinestUnit(c.finest);
        length.SetLength(c.length, false, c.forced);
        EXPECT_EQ(length.Count(), c.count) << c.length << " forced " << c.forced << " finest " << c.finest;
        EXPECT_EQ(length.Unit(), c.unit) << c.length << " forced " << c.forced << " finest " << c.finest;
        EXPECT_EQ(length.CountText(), std::to_string(c.count));
        EXPECT_EQ(length.UnitText(), "/" + std::to_string(c.unit));
        EXPECT_EQ(length.Length(), c.length) << "the stored length is not rounded";
    }
    int changes = 0;
    length.onChange = [&](UILengthController*) { ++changes; };
    length.SetLength(512, true, 0);
    EXPECT_EQ(changes, 1);
}

TEST_F(ValueControllersTest, LengthWheel)
{
    auto* length = new UILengthController(0);
    Place(length);
    std::vector<int32_t> reported;
    length->onChange = [&](UILengthController* l) { reported.push_back(l->Length()); };

    // Down on the unit of 3/8: the length rounds up to 2/4.
    length->SetLength(384, false, 0);
    ASSERT_EQ(length->Unit(), 8);
    length->CalculateLimits();
    length->MouseWheel(Middle(length->UnitFrame()), -1, 0);
    EXPECT_EQ(length->Count(), 2);
    EXPECT_EQ(length->Unit(), 4);
    EXPECT_EQ(reported, (std::vector<int32_t>{512}));

    // Up on the unit keeps the length: the unit changes without a report.
    reported.clear();
    length->MouseWheel(Middle(length->UnitFrame()), 1, 0);
    EXPECT_EQ(length->Unit(), 8);
    EXPECT_EQ(length->Count(), 4);
    EXPECT_TRUE(reported.empty());
    // Past the finest unit it stays.
    length->SetLength(32, false, 0);
    length->MouseWheel(Middle(length->UnitFrame()), 1, 0);
    EXPECT_EQ(length->Unit(), 32);

    // The count steps by one unit, refused past the maximum or below the minimum.
    reported.clear();
    length->SetLength(768, false, 0);
    length->maximumLength = 1024;
    length->minimumLength = 512;
    length->MouseWheel(Middle(length->CountFrame()), 1, 0);
    length->MouseWheel(Middle(length->CountFrame()), 1, 0);
    EXPECT_EQ(length->Length(), 1024);
    length->MouseWheel(Middle(length->CountFrame()), -1, 0);
    length->MouseWheel(Middle(length->CountFrame()), -1, 0);
    length->MouseWheel(Middle(length->CountFrame()), -1, 0);
    EXPECT_EQ(reported, (std::vector<int32_t>{1024, 768, 512}));

    // A coarser unit whose rounding leaves the range is refused.
    length->SetLength(640, false, 0); // 5/8
    length->maximumLength = 700;
    length->MouseWheel(Middle(length->UnitFrame()), -1, 0);
    EXPECT_EQ(length->Unit(), 8);
    EXPECT_EQ(length->Length(), 640);
    delete length;
}

TEST_F(ValueControllersTest, LengthDragsAndLimits)
{
    auto* length = new UILengthController(0);
    Place(length);
    std::vector<std::string> reported;
    length->onChange = [&](UILengthController* l)
    { reported.push_back(std::to_string(l->Count()) + "/" + std::to_string(l->Unit())); };

    // Count: 0.15 per pixel from the count at the press; the default maximum is 65536 ticks.
    length->SetLength(768, false, 0);
    length->CalculateLimits();
    PPoint press = Middle(length->CountFrame());
    Script(press, {7, 14, -40, 10000});
    length->MouseDown(press, 1, 1, 0);
    EXPECT_EQ(reported, (std::vector<std::string>{"4/4", "5/4", "0/4"}));
    EXPECT_EQ(length->Length(), 0);

    // At the maximum a count step up does nothing.
    reported.clear();
    length->SetLength(65536, false, 0);
    length->MouseWheel(Middle(length->CountFrame()), 1, 0);
    EXPECT_EQ(length->Length(), 65536);
    EXPECT_TRUE(reported.empty());

    // Unit: an index into 1 ... 1024 at 0.1 per pixel, held between the coarsest and the finest unit.
    reported.clear();
    length->SetLength(768, false, 0);
    length->CalculateLimits();
    press = Middle(length->UnitFrame());
    Script(press, {10, 30, 60, -20});
    length->MouseDown(press, 1, 1, 0);
    EXPECT_EQ(reported, (std::vector<std::string>{"6/8", "24/32", "1/1"}));
    EXPECT_EQ(length->Length(), 1024);

    // Dragging back to the unit at the press gives its length back.
    reported.clear();
    length->SetLength(384, false, 0);
    Script(press, {-10, 0});
    length->MouseDown(press, 1, 1, 0);
    EXPECT_EQ(reported, (std::vector<std::string>{"2/4", "3/8"}));
    delete length;
}

TEST_F(ValueControllersTest, LengthHelpTextAndSteadyWidth)
{
    UILengthController length(UILengthController::kSteadyWidth);
    length.SetFinestUnit(32);
    length.SetLength(256, false, 0);
    length.UpdateHelpText(PPoint());
    EXPECT_EQ(length.HelpText(),
              "[b]Length[/b] is 1/4\n\nUse the mouse wheel or drag for setting the length.");
    length.name = "phrase length";
    length.UpdateHelpText(PPoint());
    EXPECT_EQ(length.HelpText(),
              "[b]Phrase length[/b] is 1/4\n\nUse the mouse wheel or drag for setting the phrase length.");

    // With a steady width the widget keeps its width from 1/4 to 12/8; without, it grows.
    length.CalculateLimits();
    const float steady = length.PreferredWidth();
    length.SetLength(1536, false, 8);
    ASSERT_STREQ(length.CountText(), "12");
    length.CalculateLimits();
    EXPECT_FLOAT_EQ(length.PreferredWidth(), steady);
    UILengthController plain(0);
    plain.SetLength(256, false, 0);
    plain.CalculateLimits();
    const float narrow = plain.PreferredWidth();
    plain.SetLength(1536, false, 8);
    plain.CalculateLimits();
    EXPECT_GT(plain.PreferredWidth(), narrow);
}

TEST_F(ValueControllersTest, HoverFollowsTheLabels)
{
    auto* length = new UILengthController(0);
    Place(length);
    length->SetLength(768, false, 0);
    length->CalculateLimits();
    length->MouseMoved(Middle(length->UnitFrame()), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_TRUE(length->IsUnitHovered());
    EXPECT_FALSE(length->IsCountHovered());
    const size_t redraws = window.invalidated.size();
    length->MouseMoved(Middle(length->CountFrame()), UI_TRANSIT_INSIDE, nullptr);
    EXPECT_TRUE(length->IsCountHovered());
    EXPECT_FALSE(length->IsUnitHovered());
    EXPECT_EQ(window.invalidated.size(), redraws + 1);
    length->MouseMoved(Middle(length->CountFrame()), UI_TRANSIT_INSIDE, nullptr);
    EXPECT_EQ(window.invalidated.size(), redraws + 1) << "no redraw without a change";
    length->MouseMoved(PPoint(500, 500), UI_TRANSIT_EXITED, nullptr);
    EXPECT_FALSE(length->IsCountHovered());
    delete length;
}

// The three widgets side by side: a hovered tempo, a signature with its denominator hovered and a disabled
// length.
TEST_F(ValueControllersTest, Golden)
{
    auto* tempo = new UITempoController2(nullptr);
    auto* signature = new UISignatureController;
    auto* length = new UILengthController(0);
    tempo->SetTempo(96.5f);
    signature->SetSignature(TimeSignature(7, 8), false);
    length->SetLength(384, false, 0);
    length->SetEnabled(false);
    float x = 4;
    for (UIElement* widget : std::initializer_list<UIElement*>{tempo, signature, length})
    {
        window.Adopt(widget);
        widget->CalculateLimits();
        widget->SetFrame(PRect(x, 4, x + widget->PreferredWidth(), 4 + widget->PreferredHeight()));
        x += widget->PreferredWidth() + 8;
    }
    tempo->MouseMoved(Middle(tempo->GetFrame()), UI_TRANSIT_ENTERED, nullptr);
    signature->MouseMoved(Middle(signature->DenominatorFrame()), UI_TRANSIT_ENTERED, nullptr);
    PDrawSurface canvas = Canvas(static_cast<int>(x), static_cast<int>(8 + tempo->PreferredHeight()));
    for (UIElement* widget : std::initializer_list<UIElement*>{tempo, signature, length})
        DrawElement(&canvas, widget);
    EXPECT_TRUE(MatchesGolden(canvas, "value_controllers"));
    delete tempo;
    delete signature;
    delete length;
}
} // namespace
