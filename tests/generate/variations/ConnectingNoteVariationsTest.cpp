#include "generate/variations/ConnectingNoteVariations.h"
#include "tests/generate/variations/PhraseVariationFixture.h"

#include "framework/PRandom.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

namespace connecting_note_variations_test
{

namespace
{
using namespace phrase_variation_fixture;

constexpr uint32_t kS = Event::kScaleDegree;

struct Added
{
    int32_t start, length;
    int index, steps, level;
    float expr;
};

void ExpectPhrase(const PhraseNoteList& list, int32_t firstLength, const std::vector<Added>& added,
                  const std::vector<Event>& after = {})
{
    ASSERT_EQ(list.CountEvents(), static_cast<int>(1 + added.size() + after.size()));
    EXPECT_EQ(list.EventAt(0).start, 0);
    EXPECT_EQ(list.EventAt(0).length, firstLength);
    for (size_t i = 0; i < added.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Event& e = list.EventAt(static_cast<int>(i + 1));
        EXPECT_EQ(e.flags & kRowFlags, kS);
        EXPECT_EQ(e.start, added[i].start);
        EXPECT_EQ(e.length, added[i].length);
        EXPECT_EQ(e.start_offset, 0);
        EXPECT_EQ(e.note_index, added[i].index);
        EXPECT_EQ(e.steps, added[i].steps);
        EXPECT_EQ(e.level, added[i].level);
        EXPECT_FLOAT_EQ(e.expr, added[i].expr);
    }
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(RowOf(list.EventAt(static_cast<int>(1 + added.size() + i))), RowOf(after[i]));
}

// ---- "Insert Connecting Notes"

// C and E as whole-bar scale notes over two bars.
std::vector<Event> TwoWholeNotes()
{
    Event c = Degree(0, 1024, 0, 0, 60);
    c.level = 90;
    c.expr = 0.7f;
    Event e = Degree(1024, 1024, 2, 0, 64);
    e.level = 90;
    e.expr = 0.7f;
    return {c, e};
}

TEST(ConnectingNoteVariationsTest, InsertConnectingNotesBeforeTheNoteAfterALongOne)
{
    const Event e = TwoWholeNotes()[1];
    struct Case
    {
        const char* what;
        float mode, length;
        int32_t cut;
        std::vector<Added> added;
    };
    const Case cases[] = {
        // Rising to E: approached from below, one eighth before it.
        {"approach", 0, 1, 896, {{896, 128, 2, -1, -1, 1.0f}}},
        {"opposite", 1, 1, 896, {{896, 128, 2, 1, -1, 1.0f}}},
        {"from top", 2, 2, 960, {{960, 64, 2, 1, -1, 1.0f}}},
        {"from bottom", 3, 3, 992, {{992, 32, 2, -1, -1, 1.0f}}},
        {"double approach", 4, 1, 768, {{768, 128, 2, -1, -1, 1.0f}, {896, 128, 2, 1, -1, 1.0f}}},
        {"double opposite", 5, 4, 992, {{992, 16, 2, 1, -1, 1.0f}, {1008, 16, 2, -1, -1, 1.0f}}},
        // Entry 5 of the length menu (reachable through an envelope) is a quarter.
        {"length beyond the menu", 0, 5, 768, {{768, 256, 2, -1, -1, 1.0f}}},
    };
    auto context = TwoBarContext();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto instance = InstanceOf(TwoWholeNotes(), 0, 2048);
        Variation("Insert Connecting Notes", {1, c.mode, c.length})->Run(instance.get(), *context);
        ExpectPhrase(instance->rendered_notes, c.cut, c.added, {e});
    }

    // No passes, or fewer than two long events, change nothing.
    for (const auto& [count, notes] : std::vector<std::pair<float, std::vector<Event>>>{
             {0.0f, TwoWholeNotes()}, {4.0f, {TwoWholeNotes()[0]}}, {4.0f, {}}})
    {
        auto instance = InstanceOf(notes, 0, 2048);
        Variation("Insert Connecting Notes", {count, 0, 1})->Run(instance.get(), *context);
        EXPECT_EQ(RowsOf(instance->rendered_notes), Rows(notes));
    }
}

// Whole-bar notes rising by step over many bars.
std::vector<Event> RisingBars(int bars)
{
    std::vector<Event> notes;
    for (int bar = 0; bar < bars; ++bar)
        notes.push_back(Degree(bar * 1024, 1024, bar % 7, bar / 7, 60 + bar));
    return notes;
}

TEST(ConnectingNoteVariationsTest, InsertConnectingNotesRepeatsAndStaysBounded)
{
    auto context = TwoBarContext();
    for (int seed = 0; seed < 6; ++seed)
    {
        auto connect = Variation("Insert Connecting Notes", {3, 0, 1});
        connect->PrepareForRun();
        const RandomState stored = connect->ParameterAt(0)->random_state;
        auto first = InstanceOf(RisingBars(8), 0, 8192);
        auto second = InstanceOf(RisingBars(8), 0, 8192);
        connect->Run(first.get(), *context);
        connect->Run(second.get(), *context);
        EXPECT_EQ(RowsOf(first->rendered_notes), RowsOf(second->rendered_notes));
        EXPECT_EQ(connect->ParameterAt(0)->random_state.s0, stored.s0);
        EXPECT_EQ(connect->ParameterAt(0)->random_state.s1, stored.s1);
        // Three passes, three different long notes: three passing notes.
        EXPECT_EQ(first->rendered_notes.CountEvents(), 8 + 3);
    }
    // A pass count no control offers is held at the control's end.
    auto many = InstanceOf(RisingBars(60), 0, 60 * 1024);
    Variation("Insert Connecting Notes", {1.0e9f, 4, 1})->Run(many.get(), *context);
    EXPECT_EQ(many->rendered_notes.CountEvents(), 60 + 2 * 32);
    for (int i = 1; i < many->rendered_notes.CountEvents(); ++i)
        EXPECT_LE(many->rendered_notes.EventAt(i - 1).start, many->rendered_notes.EventAt(i).start);
}

// ---- "Insert Connection To Next Phrase"

std::vector<Event> OneWholeC()
{
    return {Degree(0, 1024, 0, 0, 60)};
}

TEST(ConnectingNoteVariationsTest, InsertConnectionToTheHintedNote)
{
    struct Case
    {
        const char* what;
        float mode;
        int target;
        int32_t cut;
        std::vector<Added> added;
    };
    // G (67) is degree 4 of C major; D (62) degree 1.
    const Case cases[] = {
        {"single approach from below", 0, 67, 896, {{896, 128, 4, -1, -2, 1.0f}}},
        {"single opposite", 1, 67, 896, {{896, 128, 4, 1, -2, 1.0f}}},
        {"single approach from above", 0, 55, 896, {{896, 128, 4, 1, -2, 1.0f}}},
        {"double approach", 3, 67, 768, {{768, 128, 4, -2, -2, 1.0f}, {896, 128, 4, -1, -2, 1.0f}}},
        {"double opposite", 4, 62, 768, {{768, 128, 1, 2, -2, 1.0f}, {896, 128, 1, 1, -2, 1.0f}}},
        // The same pitch needs no approach, but the phrase's end is still cleared.
        {"same pitch, approach", 0, 60, 896, {}},
        {"same pitch, double opposite", 4, 60, 768, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto context = TwoBarContext();
        context->AddExtra(RenderContext::kNextNote, c.target);
        auto instance = InstanceOf(OneWholeC());
        Variation("Insert Connection To Next Phrase", {c.mode, 1})->Run(instance.get(), *context);
        ExpectPhrase(instance->rendered_notes, c.cut, c.added);
    }

    // The random choices follow the stored state: one draw decides the direction.
    for (int seed = 0; seed < 8; ++seed)
    {
        for (const float mode : {2.0f, 5.0f})
        {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " seed " << seed);
            auto connect = Variation("Insert Connection To Next Phrase", {mode, 1});
            connect->PrepareForRun();
            RandomState copy = connect->ParameterAt(0)->random_state;
            const bool high = RandomDouble(&copy) >= 0.5f;
            auto context = TwoBarContext();
            context->AddExtra(RenderContext::kNextNote, 60); // the same pitch: only the draw decides
            auto instance = InstanceOf(OneWholeC());
            connect->Run(instance.get(), *context);
            if (mode == 2.0f)
                ExpectPhrase(instance->rendered_notes, 896, {{896, 128, 0, high ? 1 : -1, -2, 1.0f}});
            else
                // (+1, -1) when the draw's half differs from whether the target lies below.
                ExpectPhrase(
                    instance->rendered_notes, 768,
                    {{768, 128, 0, high ? 1 : -1, -2, 1.0f}, {896, 128, 0, high ? -1 : 1, -2, 1.0f}});
            auto again = InstanceOf(OneWholeC());
            connect->Run(again.get(), *context);
            EXPECT_EQ(RowsOf(again->rendered_notes), RowsOf(instance->rendered_notes));
        }
    }
}

TEST(ConnectingNoteVariationsTest, InsertConnectionFindsTheNextPhraseOnTheTrack)
{
    auto context = TwoBarContext();
    // Alone: nothing to lead into.
    auto alone = InstanceOf(OneWholeC());
    Variation("Insert Connection To Next Phrase", {0, 1})->Run(alone.get(), *context);
    EXPECT_EQ(RowsOf(alone->rendered_notes), Rows(OneWholeC()));

    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    auto* phrase = InstanceOf(OneWholeC(), 0).release();
    auto* overlapping = InstanceOf({Degree(0, 256, 6, 0, 71)}, 512).release(); // starts before the end
    auto* next = InstanceOf({Degree(0, 256, 2, 0, 64), Degree(256, 256, 4, 0, 67)}, 1024).release();
    for (PhraseInstance* instance : {phrase, overlapping, next})
    {
        instance->track = &track;
        track.phrases.AddItem(instance);
    }
    Variation("Insert Connection To Next Phrase", {0, 2})->Run(phrase, *context);
    // E (64) is degree 2, above the C: approached from below.
    ExpectPhrase(phrase->rendered_notes, 960, {{960, 64, 2, -1, -2, 1.0f}});

    // A next phrase without notes: nothing changes.
    next->rendered_notes.Clear(1024);
    phrase->rendered_notes = InstanceOf(OneWholeC())->rendered_notes;
    Variation("Insert Connection To Next Phrase", {0, 2})->Run(phrase, *context);
    EXPECT_EQ(RowsOf(phrase->rendered_notes), Rows(OneWholeC()));
}
} // namespace

namespace
{
using namespace phrase_variation_fixture;

TEST(ConnectingNoteVariationsTest, InsertConnectingNotesStopsAtTheStoredListLimit)
{
    // Three long chords of 250,000 notes each: a pass of two passing notes per note would take the list past
    // what a stored list may hold, so none is made.
    constexpr int kChord = 250'000;
    auto instance = std::make_unique<PhraseInstance>();
    instance->rendered_notes.Clear(3 * 1024);
    instance->rendered_notes.events.SetCapacity(3 * kChord);
    for (int bar = 0; bar < 3; ++bar)
        for (int i = 0; i < kChord; ++i)
            instance->rendered_notes.AddEvent(Degree(bar * 1024, 1024, i % 7, i / 7 % 3, 60 + bar));
    auto context = TwoBarContext();
    Variation("Insert Connecting Notes", {32, 4, 1})->Run(instance.get(), *context);
    EXPECT_EQ(instance->rendered_notes.CountEvents(), 3 * kChord);
    // One note each fits once: the list fills up to the limit and no further.
    Variation("Insert Connecting Notes", {32, 0, 1})->Run(instance.get(), *context);
    EXPECT_EQ(instance->rendered_notes.CountEvents(), PhraseNoteList::kMaxStoredEvents);
}
} // namespace
} // namespace connecting_note_variations_test
