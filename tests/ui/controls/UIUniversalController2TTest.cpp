#include "ui/controls/UIUniversalController2T.h"

#include "framework/PValue.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIWidgetClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A field of type T with the choices "First" (a), "Second" (b) and "Third" (c) in a headless window,
// framed from (10, 10) across the width of its text.
template <typename T> struct FieldRig
{
    FieldRig(T a, T b, T c)
    {
        widget_clock::Replace([this] { return now; }, [](int) {});
        root->SetFrame(PRect(0, 0, 400, 200));
        window.Adopt(root);
        field = new UIUniversalController2T<T>();
        field->AddValue("First", a)->AddValue("Second", b)->AddValue("Third", c);
        field->SetValue(a);
        field->fOnChange = [this](UIUniversalController2T<T>*) { ++changes; };
        root->AddChild(field);
        field->CalculateLimits();
        field->SetFrame(PRect(10, 10, 10 + field->PreferredWidth(), 10 + field->PreferredHeight()));
    }
    ~FieldRig()
    {
        delete root;
        widget_clock::Replace(nullptr, nullptr);
    }
    PPoint OnText() const { return PPoint(12, 12); }
    std::string Shown() const { return std::string(field->Label()->Text().View()); }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new CountingElement("root");
    UIUniversalController2T<T>* field = nullptr;
    int changes = 0;
    int64_t now = 5000000;
};

TEST(UIUniversalController2T, DragStepsOneChoicePerTwentyPixels)
{
    struct Case
    {
        bool upward;
        float dy;
        int expected;
    };
    const Case cases[] = {{false, 19, 0},  {false, 20, 1}, {false, 45, 2}, {false, 400, 2},
                          {false, -30, 0}, {true, -20, 1}, {true, 20, 0}};
    for (const Case& c : cases)
    {
        FieldRig<int> rig(0, 1, 2);
        rig.field->fUpwardIncreases = c.upward;
        rig.window.trackPoints = {PPoint(12, 12 + c.dy)};
        rig.field->MouseDown(rig.OnText(), 1, 1, 0);
        EXPECT_EQ(rig.field->GetValue(), c.expected) << c.upward << " " << c.dy;
        EXPECT_EQ(rig.changes, 1); // every drag step reports, changed or not
        EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);
    }
}

TEST(UIUniversalController2T, WheelStopsAtTheEndsAndZeroStepsForward)
{
    FieldRig<int> rig(10, 20, 30);
    rig.field->MouseWheel(rig.OnText(), 1, 0); // already the first
    EXPECT_EQ(rig.field->GetValue(), 10);
    EXPECT_EQ(rig.changes, 0);
    rig.field->MouseWheel(rig.OnText(), 0, 0);
    EXPECT_EQ(rig.field->GetValue(), 20);
    rig.field->MouseWheel(rig.OnText(), -1, 0);
    rig.field->MouseWheel(rig.OnText(), -1, 0); // past the last
    EXPECT_EQ(rig.field->GetValue(), 30);
    EXPECT_EQ(rig.changes, 2);
    // A value that matches no choice shows nothing, which leaves no text to turn the wheel on.
    rig.field->SetValue(99);
    EXPECT_EQ(rig.Shown(), "");
    EXPECT_EQ(rig.field->GetLabelRect().Width(), 0);
    rig.field->MouseWheel(rig.OnText(), -1, 0);
    EXPECT_EQ(rig.field->GetValue(), 99);
}

TEST(UIUniversalController2T, TrackpadAcceptsOneEventPer300Milliseconds)
{
    FieldRig<short> rig(0, 1, 2);
    rig.field->Trackpad(rig.OnText(), 0, -1, 0); // accepted: 1
    rig.now += 299;
    rig.field->Trackpad(rig.OnText(), 0, -1, 0); // dropped, and the stamp stays
    EXPECT_EQ(rig.field->GetValue(), 1);
    rig.now += 1;
    rig.field->Trackpad(PPoint(390, 190), 0, -1, 0); // accepted outside the text: restarts the window only
    EXPECT_EQ(rig.field->GetValue(), 1);
    rig.now += 299;
    rig.field->Trackpad(rig.OnText(), 0, -1, 0);
    EXPECT_EQ(rig.field->GetValue(), 1);
    rig.now += 1;
    rig.field->Trackpad(rig.OnText(), 0, -1, 0);
    EXPECT_EQ(rig.field->GetValue(), 2);

    // Another field of the same type keeps its own stamp and steps at once.
    FieldRig<short> other(0, 1, 2);
    other.now = rig.now;
    other.field->Trackpad(other.OnText(), 0, -1, 0);
    EXPECT_EQ(other.field->GetValue(), 1);
}

TEST(UIUniversalController2T, NarrowInstancesMeetTheBoundNumberAtTheirWidth)
{
    PValue item(0);
    int told = 0;
    item.AddListener([&](PValue*) { ++told; });

    FieldRig<short> s(-1, 0, 1);
    s.field->fDataItem = &item;
    s.field->SetValue(-1);
    EXPECT_EQ(item.GetInt32(), -1);

    FieldRig<signed char> sc(-1, 0, 1);
    sc.field->fDataItem = &item;
    item.ChangeInt32(0);
    sc.field->SetValue(-1);
    EXPECT_EQ(item.GetInt32(), -1);

    FieldRig<unsigned char> uc(0, 128, 255);
    uc.field->fDataItem = &item;
    uc.field->SetValue(255);
    EXPECT_EQ(item.GetInt32(), 255);

    // 256 reads as 0 through the low byte, but 0 is still a change of the 32-bit number.
    item.ChangeInt32(256);
    EXPECT_EQ(uc.field->GetValue(), 0);
    const int before = told;
    uc.field->SetValue(0);
    EXPECT_EQ(item.GetInt32(), 0);
    EXPECT_EQ(told, before + 1);
    // The value already held: nobody is told.
    uc.field->SetValue(0);
    EXPECT_EQ(told, before + 1);
}

TEST(UIUniversalController2T, BoundItemRefreshesTheLabelThroughItsListener)
{
    FieldRig<int> rig(0, 1, 2);
    PValue item(0);
    rig.field->BindDataItem(&item);
    rig.field->SetValue(2);
    EXPECT_EQ(rig.Shown(), "Third");
    item.ChangeInt32(1);
    EXPECT_EQ(rig.Shown(), "Second");
    // The field goes first: the item no longer calls it.
    rig.root->RemoveChild(rig.field); // deletes it
    EXPECT_EQ(item.CountListeners(), 0);
    item.ChangeInt32(0);
}

TEST(UIUniversalController2T, MenuMarksTheCurrentChoiceAndOnlyOpensOnTheText)
{
    FieldRig<int> rig(0, 1, 2);
    rig.field->SetValue(1);
    std::vector<bool> marks;
    rig.window.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
    {
        for (UIMenuItem* item : popUp->Items())
            marks.push_back(item->IsMarked());
        return popUp->ItemAt(2);
    };
    rig.field->MouseDown(PPoint(rig.field->GetLabelRect().right + 5, 12), 2, 1, 0);
    EXPECT_TRUE(rig.window.popUpPlaces.empty());
    rig.field->MouseDown(rig.OnText(), 2, 1, 0);
    EXPECT_EQ(marks, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(rig.field->GetValue(), 2);
    EXPECT_EQ(rig.changes, 1);
}

TEST(UIUniversalController2T, SizesToTheWidestChoiceOrFollowsTheCurrentOne)
{
    FieldRig<int> rig(0, 1, 2);
    const float widest = rig.field->PreferredWidth();
    rig.field->SetValue(0);
    rig.field->CalculateLimits();
    EXPECT_EQ(rig.field->PreferredWidth(), widest);
    EXPECT_EQ(rig.field->MinWidth(), widest);
    rig.field->fFitToCurrentLabel = true;
    rig.field->CalculateLimits();
    EXPECT_LT(rig.field->PreferredWidth(), widest); // "First" is narrower than "Second"
    const int requests = rig.window.layoutRequests;
    rig.field->SetValue(1);
    EXPECT_GT(rig.window.layoutRequests, requests);
    // Hover follows the text, not the element.
    rig.field->MouseMoved(rig.OnText(), UI_TRANSIT_INSIDE, nullptr);
    EXPECT_TRUE(rig.field->IsHovered());
    rig.field->MouseMoved(PPoint(12, 12), UI_TRANSIT_EXITED, nullptr);
    EXPECT_FALSE(rig.field->IsHovered());
}

} // namespace
