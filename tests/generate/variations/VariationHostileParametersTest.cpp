// Every built-in variation with the values a damaged file or an envelope may hold in each of its parameters:
// whatever the value, every note stays inside the 32-bit tick range and the list within what a stored list
// holds, on one phrase and over a track range of two phrases.
#include "generate/PhraseBuiltIns.h"
#include "tests/generate/variations/NoteVariationFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace variation_hostile_parameters_test
{

using namespace note_fixture;

namespace
{
using Limits = std::numeric_limits<float>;

const float kHostileValues[] = {Limits::quiet_NaN(), Limits::infinity(), -Limits::infinity(),
                                Limits::max(),       Limits::lowest(),   Limits::denorm_min(),
                                2147483648.0f,       -2147483648.0f};
const int32_t kHostileInts[] = {INT32_MIN, INT32_MAX};

// Notes that fill a short phrase, chords and notes of no length among them, and one lasting to the end of the
// 32-bit range.
std::vector<Note> Crowd()
{
    std::vector<Note> notes;
    for (int i = 0; i < 48; ++i)
        notes.push_back({i * 40, i % 5 == 0 ? 0 : 30 + i * 11, 48 + i % 30, i % 7 == 0 ? -2 : 100});
    notes.push_back({1900, INT32_MAX - 1900, 72, 90});
    return notes;
}

// What every run must leave.
void ExpectSound(const PhraseNoteList& list, const std::string& what)
{
    EXPECT_LE(list.CountEvents(), PhraseNoteList::kMaxStoredEvents) << what;
    EXPECT_TRUE(SortedByStart(list)) << what;
    for (const PhraseNoteEvent& note : list.events)
    {
        ASSERT_FALSE(note.IsDeleted()) << what;
        ASSERT_GE(note.length, 0) << what << " at " << note.start;
        ASSERT_LE(PhraseNoteList::EndOf(note), int64_t{INT32_MAX}) << what << " at " << note.start;
    }
}

// The value in parameter which, or in every parameter for -1; the others keep their defaults, so that a
// hostile value in one is not hidden by another that turns the variation off.
void SetHostile(PhraseController& variation, int32_t which, float value, int32_t intValue, bool envelope)
{
    for (int32_t i = 0; i < variation.CountParameters(); ++i)
    {
        if (which >= 0 && i != which) continue;
        PhraseParameter& parameter = *variation.ParameterAt(i);
        parameter.value = value;
        parameter.int_value = intValue;
        if (envelope)
        {
            // An envelope between the value and another hostile one, over the two phrases.
            parameter.flags &= ~PhraseParameter::kSingleValue;
            parameter.curve.RemoveAllPoints();
            parameter.curve.AddPoint(0, value);
            parameter.curve.AddPoint(4096, -value);
        }
    }
}
} // namespace

TEST(VariationHostileParameters, EveryVariationKeepsItsNotesInRangeForEveryValue)
{
    RegisterPhraseBuiltIns();
    RenderContext context;
    TwoBarContext(context);
    const std::vector<Note> notes = Crowd();
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        for (int32_t which = -1; which < static_cast<int32_t>(spec.parameters.size()); ++which)
            for (const float value : kHostileValues)
                for (const int32_t intValue : kHostileInts)
                    for (const bool envelope : {false, true})
                    {
                        const std::string what = std::string(spec.name) + " parameter " +
                                                 std::to_string(which) + " value " + std::to_string(value) +
                                                 " int " + std::to_string(intValue) +
                                                 (envelope ? " envelope" : "");
                        std::unique_ptr<PhraseController> variation = BuildVariation(spec);
                        ASSERT_NE(variation, nullptr) << spec.name;
                        SetHostile(*variation, which, value, intValue, envelope);

                        auto alone = Instance(512, 2048, notes);
                        variation->Run(alone.get(), context);
                        ExpectSound(alone->rendered_notes, what + " on a phrase");
                        // Twice: a second run starts from what the first left.
                        variation->Run(alone.get(), context);
                        ExpectSound(alone->rendered_notes, what + " run again");

                        // Two phrases, the second reaching the end of the tick range.
                        auto first = Instance(0, 2048, notes);
                        auto second = Instance(INT32_MAX - 2048, 2048, notes);
                        Range range({first.get(), second.get()});
                        variation->flags |= PhraseControllerFlags::kRunningOnRange;
                        variation->Run(range.range, context);
                        ExpectSound(first->rendered_notes, what + " first of a range");
                        ExpectSound(second->rendered_notes, what + " second of a range");
                    }
}

} // namespace variation_hostile_parameters_test
