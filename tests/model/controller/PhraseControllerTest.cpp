#include "ControllerTestSupport.h"

#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace phrase_controller_test
{

using namespace controller_test;

namespace
{
// What the recording callback saw, one entry per call.
struct Call
{
    PhraseInstance* instance;
    const TrackRange* range;
    uint32_t flags;
};
std::vector<Call> gCalls;

void RecordingCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    gCalls.push_back(Call{target.instance, target.range, self.flags});
}

// Instances without notes: the walk passes their addresses on (and then sees that each ends in the tick
// range).
PhraseInstance* FakeInstance(int n)
{
    static PhraseInstance storage[8];
    return &storage[n];
}

std::unique_ptr<PhraseController> ThreeParameters()
{
    auto controller = std::make_unique<PhraseController>();
    for (const char* key : {"first", "", "learnmore"})
    {
        PhraseParameter& parameter = controller->AddParameter();
        parameter.key = key;
    }
    controller->SetParamValue(0, 1.0f);
    controller->SetParamValue(1, 2.0f);
    controller->SetParamValue(2, 3.0f);
    return controller;
}
} // namespace

TEST(PhraseController, DefaultController)
{
    PhraseController controller;
    EXPECT_EQ(controller.CountParameters(), 0);
    EXPECT_EQ(controller.flags, 0u);
    EXPECT_EQ(controller.category, VariationCategory::None);
    EXPECT_EQ(controller.colour, 0xFFDDDDDDu);
    EXPECT_EQ(controller.repeat_variation_amount, 33u);
    EXPECT_EQ(controller.block_values, (std::array<int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(controller.callback, nullptr);
    EXPECT_EQ(controller.note_list, nullptr);
    EXPECT_NE(controller.random_state, RandomState{});
    EXPECT_NE(controller.random_state, controller.random_state2);
    EXPECT_FALSE(controller.IsMissing());
    EXPECT_STREQ(VariationCategoryTitle(VariationCategory::ExpressionAndDynamics),
                 "['Velo'] Expression and dynamics");
    EXPECT_STREQ(VariationCategoryTitle(VariationCategory::None), "");
}

TEST(PhraseController, ParameterIndexesAreClamped)
{
    auto controller = ThreeParameters();
    struct Case
    {
        int32_t index;
        float expected;
    };
    constexpr Case kCases[] = {{-5, 1.0f}, {0, 1.0f}, {1, 2.0f},         {2, 3.0f},
                               {3, 3.0f},  {6, 3.0f}, {INT32_MIN, 1.0f}, {INT32_MAX, 3.0f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(controller->GetParamValue(c.index), c.expected);
    }
    controller->SetParamValue(-1, 9.0f);
    controller->SetParamValue2(99, 8.0f);
    EXPECT_EQ(controller->parameters[0].value, 9.0f);
    EXPECT_EQ(controller->parameters[2].value2, 8.0f);

    PhraseController empty;
    EXPECT_EQ(empty.GetParamValue(0), 0.0f);
    empty.SetParamValue(0, 5.0f);
    empty.SetParamValue2(0, 5.0f);
    EXPECT_EQ(empty.CountParameters(), 0);
    EXPECT_EQ(empty.ReadParameter(0, 0), 0.0f);
}

TEST(PhraseController, SetParamValueByKey)
{
    auto controller = ThreeParameters();
    controller->SetParamValueByKey("learnmore", 30.0f);
    EXPECT_EQ(controller->GetParamValue(2), 30.0f);
    controller->SetParamValueByKey(nullptr, 20.0f); // the first descriptor with an empty key
    EXPECT_EQ(controller->GetParamValue(1), 20.0f);
    controller->SetParamValueByKey("First", 10.0f); // keys match exactly
    controller->SetParamValueByKey("fir", 10.0f);
    EXPECT_EQ(controller->GetParamValue(0), 1.0f);
}

TEST(PhraseController, ReadingFollowsTheEnvelopeUnlessSingleValue)
{
    auto controller = ThreeParameters();
    PhraseParameter& first = controller->parameters[0];
    first.curve.AddPoint(0, 0.0f);
    first.curve.AddPoint(1024, 1.0f);
    // The same processor on phrases at two positions reads two values.
    EXPECT_FLOAT_EQ(controller->ReadParameter(0, 256), 0.25f);
    EXPECT_FLOAT_EQ(controller->ReadParameter(0, 512), 0.5f);
    first.flags |= PhraseParameter::kSingleValue;
    EXPECT_EQ(controller->ReadParameter(0, 256), 1.0f);
    EXPECT_EQ(controller->ReadParameter(3, 256), 0.0f);

    controller->ClearParamCurve(0);
    EXPECT_TRUE(first.curve.IsEmpty());
    controller->ClearParamCurve(7); // nothing
}

TEST(PhraseController, CopiesAreIndependent)
{
    auto source = MakeTestVariation();
    source->colour = 0xFF102030;
    source->rhythm_length = 2048;
    source->track_transpose = -3;
    source->callback = RecordingCallback;
    source->note_list = std::make_unique<PhraseNoteList>();
    source->markov = std::make_unique<TestCompanion>(5);
    source->phrase_defs.push_back(std::make_unique<TestCompanion>(6));
    source->percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
    auto* row = new PhraseController::PercussionTrackInfo;
    row->note = 42;
    row->controller = MakeTestVariation("Row");
    source->percussion_tracks->AddItem(row);
    source->parameters[0].curve.AddPoint(0, 0.5f);

    auto copy = std::make_unique<PhraseController>(*source);
    EXPECT_EQ(FlattenOf(*copy), FlattenOf(*source));
    EXPECT_EQ(copy->name, "Test Variation");
    EXPECT_EQ(copy->help, "Help text.");
    EXPECT_EQ(copy->category, VariationCategory::RhythmAndTiming);
    EXPECT_EQ(copy->colour, 0xFF102030u);
    EXPECT_EQ(copy->callback, RecordingCallback);
    EXPECT_EQ(copy->parameters[0].label, "Amount");
    EXPECT_NE(copy->note_list.get(), source->note_list.get());
    EXPECT_NE(copy->markov.get(), source->markov.get());
    EXPECT_NE(copy->percussion_tracks->ItemAt(0), source->percussion_tracks->ItemAt(0));
    EXPECT_NE(copy->percussion_tracks->ItemAt(0)->controller.get(), row->controller.get());

    copy->SetParamValue(0, 99.0f);
    copy->parameters[0].curve.AddPoint(100, 1.0f);
    copy->percussion_tracks->ItemAt(0)->controller->SetParamValue(0, 77.0f);
    dynamic_cast<TestCompanion&>(*copy->markov).payload = 50;
    copy->note_list->Clear(0);
    copy.reset();

    EXPECT_EQ(source->GetParamValue(0), 50.0f);
    EXPECT_EQ(source->parameters[0].curve.CountPoints(), 1);
    EXPECT_EQ(row->controller->GetParamValue(0), 50.0f);
    EXPECT_EQ(PayloadOf(source->markov), 5);
    EXPECT_GT(source->note_list->CountEvents(), 0);
    EXPECT_EQ(source->percussion_tracks->ItemAt(0)->note, 42);
}

TEST(PhraseController, AssignmentReplacesEverything)
{
    auto source = MakeTestVariation("Source");
    auto target = MakeTestVariation("Target");
    target->phrase_def = std::make_unique<TestCompanion>(1);
    target->accent_model = std::make_unique<TestCompanion>(2);
    target->AddParameter().key = "extra";
    *target = *source;
    EXPECT_EQ(target->name, "Source");
    EXPECT_EQ(target->CountParameters(), 3);
    EXPECT_EQ(target->phrase_def, nullptr);
    EXPECT_EQ(target->accent_model, nullptr);
    EXPECT_EQ(FlattenOf(*target), FlattenOf(*source));

    const auto self = FlattenOf(*source);
    PhraseController& alias = *source;
    *source = alias;
    EXPECT_EQ(FlattenOf(*source), self);
}

TEST(PhraseController, PercussionRowListOwnsItsRows)
{
    PhraseController::PercussionTrackList rows;
    for (int i = 0; i < 3; ++i)
        rows.AddItem(new PhraseController::PercussionTrackInfo);
    EXPECT_EQ(rows.RemoveItemAt(-1), nullptr);
    EXPECT_EQ(rows.RemoveItemAt(3), nullptr);
    rows.RemoveItemAt(1);
    EXPECT_EQ(rows.CountItems(), 2);
    rows.MakeEmpty();
    EXPECT_EQ(rows.CountItems(), 0);
}

// Whatever a processor does with hostile values, each note it leaves ends inside the tick range: a note it
// moved later that lasted to the range's end ends there, on a phrase and on each phrase of a range.
void MovesEveryNoteLater(PhraseController&, const RunTarget& target, RenderContext&)
{
    auto push = [](PhraseInstance* instance)
    {
        for (PhraseNoteEvent& note : instance->rendered_notes.events)
            note.start = static_cast<int32_t>(std::min<int64_t>(int64_t{note.start} + 4096, INT32_MAX));
    };
    if (target.instance != nullptr) push(target.instance);
    if (target.range != nullptr)
        for (const RangePhrase& phrase : target.range->phrases)
            push(phrase.instance);
}

TEST(PhraseController, EveryNoteARunLeavesEndsInsideTheTickRange)
{
    RenderContext context;
    for (const bool handlesRange : {false, true})
    {
        PhraseController controller;
        controller.callback = MovesEveryNoteLater;
        if (handlesRange) controller.flags = PhraseControllerFlags::kHandlesRange;
        PhraseInstance alone, first, second;
        for (PhraseInstance* instance : {&alone, &first, &second})
        {
            PhraseNoteEvent lasting;
            lasting.start = 100;
            lasting.length = INT32_MAX - 100;
            PhraseNoteEvent short_;
            short_.start = 200;
            short_.length = 50;
            instance->rendered_notes.AddEvent(lasting);
            instance->rendered_notes.AddEvent(short_);
        }
        controller.Run(&alone, context);
        const RangePhrase phrases[] = {{&first, 0, 0, 1024}, {&second, 1024, 0, 1024}};
        controller.Run(TrackRange{phrases, nullptr, 0, 4096}, context);
        for (PhraseInstance* instance : {&alone, &first, &second})
        {
            EXPECT_EQ(instance->rendered_notes.EventAt(0).start, 4196) << handlesRange;
            EXPECT_EQ(PhraseNoteList::EndOf(instance->rendered_notes.EventAt(0)), int64_t{INT32_MAX});
            EXPECT_EQ(instance->rendered_notes.EventAt(1).length, 50) << "a note inside keeps its length";
        }
    }
}

class PhraseControllerRun : public testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        controller.callback = RecordingCallback;
    }

    PhraseController controller;
    RenderContext context;
};

TEST_F(PhraseControllerRun, WithoutCallbackOrDisabledNothingRuns)
{
    controller.flags = PhraseControllerFlags::kDisabled;
    controller.Run(FakeInstance(0), context);
    const RangePhrase phrases[] = {{FakeInstance(1), 0, 0, 1024}};
    controller.Run(TrackRange{phrases, nullptr, 0, 4096}, context);
    EXPECT_TRUE(gCalls.empty());

    PhraseController plain;
    plain.Run(FakeInstance(0), context);
    plain.Run(TrackRange{phrases, nullptr, 0, 4096}, context);
}

TEST_F(PhraseControllerRun, PerPhraseWalkOverARange)
{
    controller.flags = PhraseControllerFlags::kRunningOnRange;
    const RangePhrase phrases[] = {
        {FakeInstance(0), 0, 0, 1024},    // ends exactly at the range start: still processed
        {FakeInstance(1), 0, 0, 1023},    // ends before it: skipped
        {FakeInstance(2), 2048, 0, 1024}, // inside
        {FakeInstance(3), 4096, 0, 1024}, // starts at the range end: the walk stops
        {FakeInstance(4), 5000, 0, 1024},
    };
    controller.Run(TrackRange{phrases, nullptr, 1024, 4096}, context);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].instance, FakeInstance(0));
    EXPECT_EQ(gCalls[1].instance, FakeInstance(2));
    EXPECT_EQ(gCalls[0].range, nullptr);
    EXPECT_EQ(controller.flags & PhraseControllerFlags::kRunningOnRange, 0u);
    EXPECT_EQ(gCalls[0].flags & PhraseControllerFlags::kRunningOnRange, 0u);
}

TEST_F(PhraseControllerRun, NegativeStartOffsetsReachBack)
{
    controller.flags = PhraseControllerFlags::kRunningOnRange;
    const RangePhrase phrases[] = {
        {FakeInstance(0), 4100, -4, 100}, // reaches the range end with its offset: the walk stops
        {FakeInstance(1), 4200, -200, 100},
    };
    controller.Run(TrackRange{phrases, nullptr, 0, 4096}, context);
    EXPECT_TRUE(gCalls.empty());

    const RangePhrase earlier[] = {
        {FakeInstance(0), 4100, -5, 100}, // reaches before the end: processed
        {FakeInstance(1), 4000, 64, 50},  // positive offsets do not count
    };
    controller.Run(TrackRange{earlier, nullptr, 0, 4096}, context);
    EXPECT_EQ(gCalls.size(), 2u);
}

TEST_F(PhraseControllerRun, RangeCapableCallbackGetsTheRangeOnce)
{
    controller.flags = PhraseControllerFlags::kHandlesRange | PhraseControllerFlags::kRunningOnRange;
    const RangePhrase phrases[] = {{FakeInstance(0), 0, 0, 1024}, {FakeInstance(1), 1024, 0, 1024}};
    const TrackRange range{phrases, nullptr, 0, 4096};
    controller.Run(range, context);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].range, &range);
    EXPECT_EQ(gCalls[0].instance, nullptr);
    EXPECT_NE(gCalls[0].flags & PhraseControllerFlags::kRunningOnRange, 0u);
    EXPECT_NE(controller.flags & PhraseControllerFlags::kRunningOnRange, 0u);

    // Later on a single phrase the range bit left from the track run must not mislead the callback.
    controller.Run(FakeInstance(1), context);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1].instance, FakeInstance(1));
    EXPECT_EQ(gCalls[1].flags & PhraseControllerFlags::kRunningOnRange, 0u);
}

TEST(PhraseControllerPrepare, RenewsSeedsButNotLockedRows)
{
    auto controller = MakeTestVariation();
    controller->phrase_defs.push_back(std::make_unique<TestCompanion>());
    controller->phrase_instances.push_back(std::make_unique<TestCompanion>());
    controller->markov = std::make_unique<TestCompanion>();
    controller->accent_model = std::make_unique<TestCompanion>();
    controller->melody_settings = std::make_unique<TestCompanion>();
    controller->phrase_def = std::make_unique<TestCompanion>();
    controller->percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
    for (bool locked : {false, true})
    {
        auto* row = new PhraseController::PercussionTrackInfo;
        row->locked = locked;
        row->controller->AddParameter();
        controller->percussion_tracks->AddItem(row);
    }
    const RandomState processorState = controller->random_state;

    controller->PrepareForRun();
    for (const PhraseParameter& parameter : controller->parameters)
        EXPECT_NE(parameter.random_state, RandomState{});
    EXPECT_NE(controller->parameters[0].random_state, controller->parameters[1].random_state);
    EXPECT_EQ(controller->random_state, processorState);
    EXPECT_NE(controller->percussion_tracks->ItemAt(0)->controller->parameters[0].random_state,
              RandomState{});
    EXPECT_EQ(controller->percussion_tracks->ItemAt(1)->controller->parameters[0].random_state,
              RandomState{});
    auto renewals = [](const std::unique_ptr<ControllerCompanion>& c)
    { return dynamic_cast<const TestCompanion&>(*c).renewals; };
    EXPECT_EQ(renewals(controller->phrase_defs[0]), 1);
    EXPECT_EQ(renewals(controller->phrase_instances[0]), 1);
    EXPECT_EQ(renewals(controller->markov), 1);
    EXPECT_EQ(renewals(controller->accent_model), 1);
    EXPECT_EQ(renewals(controller->melody_settings), 1);
    EXPECT_EQ(renewals(controller->phrase_def), 0);
}
} // namespace phrase_controller_test
