/*
 * Checks how a window shows feedback: entries that a handler turns into a layer, messages that
 * fade in and out, and bubbles that point at an anchor. Changes to entries are handled on the
 * window's feedback looper, so the tests call Drain before they look at the result. Fades follow
 * the fixture's clock instead of real time: TickAt moves it to a time after the start, and the
 * opacity is read there. Colours and shapes are compared with golden images.
 */
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PEvent.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIProgressBar.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/FeedbackHandlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace ui_window_feedback_test
{

namespace
{
using namespace dual_platform;

// Searches depth first and starts with the element itself, so a label nested in the first child is
// found before a label that is the second child. Null is allowed and gives null.
UIString* FirstLabelIn(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* label = dynamic_cast<UIString*>(element)) return label;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIString* found = FirstLabelIn(element->ChildAt(i))) return found;
    return nullptr;
}

::testing::AssertionResult FirstTextIs(UIElement* element, const char* text)
{
    // Only the first label is compared. The result carries the text that was found, which a plain
    // bool would not show in the failure.
    UIString* label = FirstLabelIn(element);
    if (label == nullptr) return ::testing::AssertionFailure() << "no label";
    if (label->GetText() != text)
        return ::testing::AssertionFailure() << "text is " << label->GetText().String();
    return ::testing::AssertionSuccess();
}

template <typename Kind> struct Feedback : WindowOn<Kind>
{
    ThemeScope theme{"Dark V5"};
    // Atomic because the handler counts on the feedback looper while the test thread reads.
    std::atomic<int> handled{0};

    void CountingHandler()
    {
        this->window->SetFeedbackHandler([this](UIWindowBase*) { ++handled; });
    }
    // Waits until the feedback looper has worked through what was posted so far.
    void Drain()
    {
        PLooper* looper = this->window->GetFeedbackLooper();
        // Without a looper nothing can have been posted, so there is nothing to wait for.
        if (looper == nullptr) return;
        PEvent done;
        // The lambda queues up behind what was posted before it, so its signal means that the
        // earlier handler calls are done.
        looper->PostLambda(
            [&](PMessage*, void*)
            {
                done.Signal();
                return true;
            });
        // The wait is bounded so that a stuck looper fails the test instead of hanging it. A
        // failure here leaves only Drain; the calling test goes on.
        ASSERT_TRUE(done.WaitFor(5'000'000));
    }
    // Opacity of the layer at the time (µs after the start).
    float OpacityAt(layer_id id, int64_t micros)
    {
        // The tick comes first because it may close a layer that has finished fading. The -1 then
        // tells a closed layer from one that is still there with opacity 0.
        this->TickAt(micros);
        return this->window->HasLayer(id) ? this->Opacity(id) : -1;
    }
};
TYPED_TEST_SUITE(Feedback, Kinds, KindNames);

TYPED_TEST(Feedback, EntriesChangeUnderTheirRulesAndEveryRealChangePosts)
{
    UIKitWindow* window = this->window;
    // Without a handler the entries still change, but nothing runs.
    UIWindowBase::FeedbackEntry* lone = window->AddFeedbackEntry("alone", false, false, true);
    EXPECT_EQ(window->CountFeedbackEntries(), 1);
    // The looper is missing while no handler is set, even though an entry was added, which is why
    // Drain has to accept null.
    EXPECT_EQ(window->GetFeedbackLooper(), nullptr);
    window->RemoveFeedbackEntry(lone);

    this->CountingHandler();
    auto* first = window->AddFeedbackEntry("one", true, false, true);
    auto* second = window->AddFeedbackEntry(nullptr, false, false, false);
    window->AddFeedbackEntry("three", false, false, false);
    // A null text becomes an empty one when an entry is added, but in an update it means that the
    // text stays as it is.
    EXPECT_EQ(second->text, "");
    EXPECT_EQ(first->progress, 0);
    window->UpdateFeedbackEntry(first, "one, later", 0.5f);
    EXPECT_EQ(first->text, "one, later");
    EXPECT_EQ(first->progress, 0.5f);
    // Progress only on an entry that has it.
    window->UpdateFeedbackEntry(second, nullptr, 0.7f);
    EXPECT_FALSE(second->hasProgress);
    EXPECT_EQ(second->progress, 0);
    // A progress of -1 takes the progress off the entry, and the value itself stays -1 rather than
    // going back to 0.
    window->UpdateFeedbackEntry(first, nullptr, -1);
    EXPECT_FALSE(first->hasProgress);
    EXPECT_EQ(first->progress, -1);
    this->Drain();
    EXPECT_EQ(this->handled.load(), 6);
    ASSERT_NE(window->GetFeedbackLooper(), nullptr);
    EXPECT_STREQ(window->GetFeedbackLooper()->Name(), "FB Looper");

    // Removing the first takes every later entry with it; stale entries post nothing.
    window->RemoveFeedbackEntry(first);
    EXPECT_EQ(window->CountFeedbackEntries(), 0);
    this->Drain();
    // Taken after the removal's own handler call is through, so any later rise would come from the
    // stale calls below.
    const int after = this->handled.load();
    // This entry went together with the first, so the window may only look the pointer up among
    // its entries, not read through it.
    window->UpdateFeedbackEntry(second, "gone", 1);
    window->RemoveFeedbackEntry(second);
    window->UpdateFeedbackEntry(nullptr, "none", 1);
    this->Drain();
    EXPECT_EQ(this->handled.load(), after);
}

TYPED_TEST(Feedback, DefaultHandlerKeepsOneLayerThatFollowsTheEntries)
{
    UIKitWindow* window = this->window;
    window->SetFeedbackHandler(GetDefaultFeedbackHandler(nullptr));
    // The last argument decides whether an entry calls for a layer: this one passes false and gets
    // none, while the job below passes true and brings the layer up.
    auto* hidden = window->AddFeedbackEntry("hidden", false, false, false);
    this->Drain();
    EXPECT_EQ(window->FeedbackLayer(), 0u);
    auto* job = window->AddFeedbackEntry("Rendering", true, false, true);
    window->UpdateFeedbackEntry(job, nullptr, 0.25f);
    this->Drain();
    const layer_id id = window->FeedbackLayer();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(window->FindLayer(id)->flags, 0x18u);
    auto* bubble = dynamic_cast<UIBubbleLayer*>(window->GetLayerElement(id, nullptr, nullptr));
    ASSERT_NE(bubble, nullptr);
    // Every entry has a label, shown or not; the one with progress has its bar below it.
    ASSERT_EQ(bubble->CountChildren(), 3);
    EXPECT_EQ(static_cast<UIString*>(bubble->ChildAt(0))->GetText(), "hidden");
    EXPECT_EQ(static_cast<UIString*>(bubble->ChildAt(1))->GetText(), "Rendering");
    auto* bar = dynamic_cast<UIProgressBar*>(bubble->ChildAt(2));
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->Progress(), 0.25f);
    EXPECT_EQ(bar->GetFrame().Height(), 3);
    EXPECT_LE(bubble->GetFrame().right, 200);

    // An update without progress rebuilds into the same layer without a bar.
    window->UpdateFeedbackEntry(job, "Done", -1);
    this->Drain();
    EXPECT_EQ(window->FeedbackLayer(), id);
    // The rebuild may have replaced the bubble inside the layer, so it is fetched again by the id,
    // which is what stays the same.
    bubble = dynamic_cast<UIBubbleLayer*>(window->GetLayerElement(id, nullptr, nullptr));
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->CountChildren(), 2);

    // This is the first entry, so removing it takes the job with it, and with no entry left the
    // layer has to close.
    window->RemoveFeedbackEntry(hidden);
    this->Drain();
    EXPECT_EQ(window->FeedbackLayer(), 0u);
    EXPECT_FALSE(window->HasLayer(id));
}

TYPED_TEST(Feedback, BigHandlerCentresItsBubbleAndAnchoredOnesStandLeftOfTheirElement)
{
    UIKitWindow* window = this->window;
    window->SetFeedbackHandler(GetBigInfoFeedbackHandler());
    auto* entry = window->AddFeedbackEntry("Loading libraries", false, false, true);
    this->Drain();
    UIElement* bubble = window->GetLayerElement(window->FeedbackLayer(), nullptr, nullptr);
    ASSERT_NE(bubble, nullptr);
    const PRect frame = bubble->GetFrame();
    // The position is cut to a whole unit: a bubble 81 wide would stand at 59, not at 59.5.
    EXPECT_EQ(frame.left, std::floor((200 - frame.Width()) / 2));
    EXPECT_EQ(frame.top, std::floor((100 - frame.Height()) / 2));
    window->RemoveFeedbackEntry(entry);
    this->Drain();
    EXPECT_EQ(window->FeedbackLayer(), 0u);

    // The owner names the element the default bubble stands next to.
    auto* anchor = new Fill(0xFF00FF00, 20, 20);
    // The anchor is never added to the window, so the test owns it and its position is set by
    // hand.
    anchor->MoveTo(PPoint(170, 40), false);
    window->SetFeedbackHandler(GetDefaultFeedbackHandler([anchor](UIWindowBase*) { return anchor; }));
    window->AddFeedbackEntry("Hi", false, false, true);
    this->Drain();
    bubble = window->GetLayerElement(window->FeedbackLayer(), nullptr, nullptr);
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->GetFrame().top, 40);
    // The bubble ends one scaled unit to the left of the anchor's left edge at 170, and its top
    // lines up with the anchor's top at 40.
    EXPECT_EQ(bubble->GetFrame().right, 170 - PFontManager::ScaleSize(1));
    window->RemoveFeedbackEntry(nullptr);
    this->Drain();
    // The handler asks for the anchor on the looper, so the anchor may go only after Drain.
    delete anchor;
}

TYPED_TEST(Feedback, MessagesFadeInStayByLengthAndFadeOut)
{
    // The stay is in microseconds and counts from the end of the 300000 fade-in to the start of
    // the fade-out.
    struct row
    {
        size_t characters;
        bool fadeOut;
        int64_t stays;
    };
    // The lengths 100 and 101 lie on either side of the limit where the stay goes from 3 to 6
    // seconds. The last row does not fade out, so its stay is not read.
    for (const row& r : {row{100, true, 3000000}, row{101, true, 6000000}, row{20, false, 0}})
    {
        SCOPED_TRACE(r.characters);
        // The clock goes back for each row, so that the message starts at the moment from which
        // OpacityAt counts.
        this->clock.now = this->kStart;
        const std::string text(r.characters, 'x');
        const layer_id id = UIWindowBase::ShowInfoFeedback(this->window, text.c_str(), nullptr, r.fadeOut);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(this->window->FindLayer(id)->flags, 0x818u);
        EXPECT_FLOAT_EQ(this->OpacityAt(id, 0), 0);
        // The fade-in runs evenly to 0.8, not to 1, so half of its 300000 gives 0.4.
        EXPECT_FLOAT_EQ(this->OpacityAt(id, 150000), 0.4f);
        EXPECT_FLOAT_EQ(this->OpacityAt(id, 300000), 0.8f);
        if (!r.fadeOut)
        {
            EXPECT_FLOAT_EQ(this->OpacityAt(id, 60000000), 0.8f);
            // A message without a fade-out is still there after a minute, so the test has to close
            // it.
            this->window->CloseLayer(id, true, true);
            continue;
        }
        EXPECT_FLOAT_EQ(this->OpacityAt(id, 300000 + r.stays - 1), 0.8f);
        // The fade-out takes 500000. With 100 characters it starts at 3300000, is at half of 0.8
        // at 3550000, and the layer is gone at 3800000.
        EXPECT_FLOAT_EQ(this->OpacityAt(id, 300000 + r.stays + 250000), 0.4f);
        EXPECT_EQ(this->OpacityAt(id, 300000 + r.stays + 500000), -1);
    }
    // With no window to show it in, the call returns 0, which is no layer's id.
    EXPECT_EQ(UIWindowBase::ShowErrorFeedback(nullptr, "nowhere"), 0u);
}

TYPED_TEST(Feedback, MessageAndBubblesDrawAsTheGoldenImages)
{
    const layer_id message = UIWindowBase::ShowErrorFeedback(this->window, "Disk full");
    // The end of the fade-in is a time of steady opacity, so the picture does not depend on a
    // point within the fade.
    this->TickAt(300000);
    this->Frame();
    PDrawSurface* surface = this->platform->GetWindowSurface(this->Native());
    EXPECT_TRUE(MatchesGolden(*surface, "window_error_feedback"));
    // The message has to be gone before the second picture, which is taken from the same surface.
    this->window->CloseLayer(message, true, true);

    this->window->ShowFeedbackBubble(PPoint(100, 20), 1, "Saved", 0, false, 0);
    this->window->ShowFeedbackBubble(PPoint(30, 90), 3, "Watch out", 1, false, 0);
    this->Frame();
    EXPECT_TRUE(MatchesGolden(*surface, "window_feedback_bubbles"));
}

TYPED_TEST(Feedback, WarningBubbleStaysThreeSecondsThenFadesOverOne)
{
    const layer_id id = this->window->ShowFeedbackBubble(PPoint(100, 20), 1, "0123456789", 1, true, 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(this->window->FindLayer(id)->flags, 0x496u);
    EXPECT_TRUE(FirstTextIs(this->window->GetLayerElement(id, nullptr, nullptr), "['warn']0123456789"));
    // Ten characters at 50 ms would give only half a second, so the three seconds hold here; the
    // fade then runs from 3000000 to 4000000.
    EXPECT_FLOAT_EQ(this->OpacityAt(id, 2999999), 1);
    EXPECT_FLOAT_EQ(this->OpacityAt(id, 3500000), 0.5f);
    EXPECT_EQ(this->OpacityAt(id, 4000000), -1);

    // A long text stays 50 ms a character; a given duration wins.
    const std::string text(100, 'y');
    this->clock.now = this->kStart;
    const layer_id longer = this->window->ShowFeedbackBubble(PPoint(100, 20), 1, text.c_str(), 2, true, 0);
    // 100 characters at 50 ms make 5000000, so this is the last microsecond at full opacity.
    EXPECT_FLOAT_EQ(this->OpacityAt(longer, 4999999), 1);
    EXPECT_LT(this->OpacityAt(longer, 5500000), 1);
    this->clock.now = this->kStart;
    const layer_id given = this->window->ShowFeedbackBubble(PPoint(100, 20), 1, "z", 2, true, 100000);
    // The given 100000 replaces the stay worked out from the text, while the fade still takes a
    // second: 500000 into it leaves 0.5.
    EXPECT_FLOAT_EQ(this->OpacityAt(given, 600000), 0.5f);
}

TYPED_TEST(Feedback, BubblesStayInsideWithTheTipOnTheAnchorAndKeepTheirCentre)
{
    // Near the right edge the body moves left while the tip stays on the anchor.
    const PPoint anchor(180, 10);
    // With the anchor at x 180 in a window 200 wide, a body centred on it has only 20 units to its
    // right before it would leave the window.
    const layer_id id = this->window->OpenBubbleLayer(anchor, 1, "Near the edge", nullptr, 0);
    auto* bubble = dynamic_cast<UIBubbleLayer*>(this->window->GetLayerElement(id, nullptr, nullptr));
    ASSERT_NE(bubble, nullptr);
    const PRect frame = bubble->GetFrame();
    EXPECT_LE(frame.right, 200);
    EXPECT_GE(frame.left, 0);
    const PPoint tip = bubble->GetPointerTip();
    // The tip is relative to the bubble's frame, so the frame's corner is added to compare it with
    // the anchor. Sideways a small difference is allowed, while the height has to match.
    EXPECT_NEAR(frame.left + tip.x, anchor.x, 1.5f);
    EXPECT_FLOAT_EQ(frame.top + tip.y, anchor.y);

    const layer_id middle = this->window->OpenBubbleLayer(PPoint(100, 50), 3, "Middle", nullptr, 0);
    UIElement* element = this->window->GetLayerElement(middle, nullptr, nullptr);
    // The centre is noted before the text changes, because a longer text has to widen the bubble
    // to both sides instead of from its left edge.
    const float centre = (element->GetFrame().left + element->GetFrame().right) / 2;
    this->window->SetBubbleText(middle, "A much longer text");
    // The element fetched before the change is used again: SetBubbleText changes the bubble in
    // place.
    EXPECT_TRUE(FirstTextIs(element, "A much longer text"));
    EXPECT_NEAR((element->GetFrame().left + element->GetFrame().right) / 2, centre, 1);
}

} // namespace
} // namespace ui_window_feedback_test
