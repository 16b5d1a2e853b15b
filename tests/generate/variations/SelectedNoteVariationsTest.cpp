/*
 * Runs the Remove Note, Double Note and Remove Short Notes variations on short note lists and
 * compares the result with the expected list. InstanceOf turns a list into a phrase, Variation
 * builds a controller and sets its first two parameters, Run edits the phrase in place, and
 * NotesOf reads it back. Because Run changes its phrase, a new case starts from a fresh instance,
 * while a controller may be kept to watch the random state stored in its parameter 0. Times are
 * ticks, 256 to a beat; a run takes either one phrase or a TrackRange with a window in song ticks.
 */
#include "generate/variations/SelectedNoteVariations.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/NoteSelection.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace selected_note_variations_test
{

namespace
{
namespace ns = note_selection;

struct Note
{
    int32_t start;
    int32_t length;
    int pitch = 60;

    bool operator==(const Note&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so a failed comparison prints readable
// fields instead of raw bytes.
void PrintTo(const Note& n, std::ostream* os)
{
    *os << "{" << n.start << ", " << n.length << ", " << n.pitch << "}";
}

// The position moves only the phrase in the song; note starts stay relative to the phrase. Every
// note gets level 100, which Note does not hold, so these comparisons say nothing about levels.
std::unique_ptr<PhraseInstance> InstanceOf(const std::vector<Note>& notes, int32_t position = 0)
{
    auto instance = std::make_unique<PhraseInstance>();
    instance->start = position;
    instance->length = 2048;
    instance->rendered_notes.length = 2048;
    for (const Note& n : notes)
        instance->rendered_notes.AddEvent(PhraseNoteEvent(n.start, n.length, n.pitch, 100));
    return instance;
}

// Keeps the order of the rendered list, so comparing two results also checks where new notes were
// inserted. The pitch comes from note_rendered.
std::vector<Note> NotesOf(const PhraseInstance& instance)
{
    std::vector<Note> notes;
    for (int i = 0; i < instance.rendered_notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = instance.rendered_notes.EventAt(i);
        notes.push_back({e.start, e.length, e.note_rendered});
    }
    return notes;
}

// For Remove Note and Double Note, parameter 0 is the kind of selection and parameter 1 its value.
// For Remove Short Notes they are the length limit and the chord switch. The name has to be one
// that BuildVariation knows, as the result is used right after the check.
std::unique_ptr<PhraseController> Variation(const char* name, float first, float second)
{
    auto controller = BuildVariation(name);
    EXPECT_NE(controller, nullptr);
    controller->SetParamValue(0, first);
    controller->SetParamValue(1, second);
    return controller;
}

// Five quarter notes without gaps, one on each beat from 0 to 4. The pitches differ, so a list of
// pitches is enough to tell which notes survived.
const std::vector<Note> kFive{{0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 65}, {1024, 256, 67}};

TEST(SelectedNoteVariationsTest, RemoveNoteByPosition)
{
    struct Case
    {
        int kind, value;
        std::vector<int> kept; // pitches
    };
    // Position -1 counts from the end and removes 67; position 9 is past the fifth note and
    // removes nothing. Before time 2 means before tick 2 x 256 = 512, so 60 and 62 go while the
    // note at exactly 512 stays.
    const Case cases[] = {
        {ns::kNthNote, 0, {62, 64, 65, 67}},
        {ns::kNthNote, -1, {60, 62, 64, 65}},
        {ns::kNthNote, 9, {60, 62, 64, 65, 67}},
        {ns::kBeforeTime, 2, {64, 65, 67}},
        {ns::kAll, 0, {}},
    };
    RenderContext context;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " value " << c.value);
        auto instance = InstanceOf(kFive);
        Variation("Remove Note", static_cast<float>(c.kind), static_cast<float>(c.value))
            ->Run(instance.get(), context);
        std::vector<int> kept;
        for (const Note& n : NotesOf(*instance))
            kept.push_back(n.pitch);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(SelectedNoteVariationsTest, RandomRemovalRepeatsUntilReseeded)
{
    RenderContext context;
    auto remove = Variation("Remove Note", ns::kRandomNotes, 3);
    auto first = InstanceOf(kFive);
    remove->Run(first.get(), context);
    // Copied after the run, because the state is only seeded during it; the second run is compared
    // with this copy.
    const RandomState stored = remove->ParameterAt(0)->random_state;
    EXPECT_NE(stored.s0, 0u); // seeded on first use
    ASSERT_EQ(first->rendered_notes.CountEvents(), 2);

    // Regenerating chooses the same notes and leaves the stored state as it was.
    auto again = InstanceOf(kFive);
    remove->Run(again.get(), context);
    EXPECT_EQ(NotesOf(*again), NotesOf(*first));
    EXPECT_EQ(remove->ParameterAt(0)->random_state, stored);

    // New seeds choose other notes sooner or later.
    bool differs = false;
    // Two survivors out of five make only 10 possible pairs, so one new seed may well pick the
    // first pair again. The loop therefore allows 20 tries and stops at the first difference.
    for (int i = 0; i < 20 && !differs; ++i)
    {
        remove->PrepareForRun();
        auto fresh = InstanceOf(kFive);
        remove->Run(fresh.get(), context);
        EXPECT_EQ(fresh->rendered_notes.CountEvents(), 2);
        differs = NotesOf(*fresh) != NotesOf(*first);
    }
    EXPECT_TRUE(differs);
}

TEST(SelectedNoteVariationsTest, DoubleNoteSplitsIntoHalves)
{
    RenderContext context;
    // An odd length loses its spare tick: 257 / 2 gives 128 for both halves, which end at 256
    // rather than 257.
    auto instance = InstanceOf({{0, 257, 60}, {512, 256, 62}});
    Variation("Double Note", ns::kNthNote, 0)->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(*instance), (std::vector<Note>{{0, 128, 60}, {128, 128, 60}, {512, 256, 62}}));

    instance = InstanceOf({{0, 256, 60}, {256, 256, 62}, {512, 512, 64}});
    Variation("Double Note", ns::kAll, 0)->Run(instance.get(), context);
    EXPECT_EQ(
        NotesOf(*instance),
        (std::vector<Note>{
            {0, 128, 60}, {128, 128, 60}, {256, 128, 62}, {384, 128, 62}, {512, 256, 64}, {768, 256, 64}}));

    // A half that starts with another note stands behind it, and halves of one start in the order they were
    // made (the later notes' first).
    instance = InstanceOf({{0, 512, 60}, {0, 512, 64}, {256, 256, 67}});
    // Traced from the last note back: 67 leaves a half at 384, then 64 puts one at 256 behind 67,
    // then 60 puts one there behind 64. Hence the order 67, 64, 60 at tick 256.
    Variation("Double Note", ns::kAll, 0)->Run(instance.get(), context);
    EXPECT_EQ(
        NotesOf(*instance),
        (std::vector<Note>{
            {0, 256, 60}, {0, 256, 64}, {256, 128, 67}, {256, 256, 64}, {256, 256, 60}, {384, 128, 67}}));
}

TEST(SelectedNoteVariationsTest, DoubleNoteSplitsEachRandomlyChosenNoteOnce)
{
    // The random kinds list the chosen notes in shuffled order; splitting in that order would shift the
    // indices still to come onto the new halves. Whatever the seed, every original note is split once.
    RenderContext context;
    for (int seed = 0; seed < 30; ++seed)
    {
        SCOPED_TRACE(seed);
        // Asking for 5 of the 5 notes selects them all, so the random part is only the order in
        // which they are listed.
        auto doubler = Variation("Double Note", ns::kRandomNotes, 5);
        doubler->PrepareForRun();
        auto instance = InstanceOf(kFive);
        doubler->Run(instance.get(), context);
        std::vector<Note> expected;
        for (const Note& n : kFive)
        {
            expected.push_back({n.start, 128, n.pitch});
            expected.push_back({n.start + 128, 128, n.pitch});
        }
        EXPECT_EQ(NotesOf(*instance), expected);
    }
}

TEST(SelectedNoteVariationsTest, DoubleNoteOnATrackSplitsOnlyInsideTheWindow)
{
    RenderContext context;
    // One controller handles both phrases in a single run, and the selection is limited by the
    // song-time window, not by phrase borders.
    auto doubler = Variation("Double Note", ns::kAll, 0);
    auto first = InstanceOf({{0, 256, 60}, {768, 256, 62}}, 0);
    auto second = InstanceOf({{0, 256, 64}, {512, 256, 65}}, 1024);
    const RangePhrase phrases[] = {{first.get(), 0, 0, 1024}, {second.get(), 1024, 0, 1024}};
    // From 512 to 1536: the note at 0 and the note at song tick 1536 are passed over.
    const TrackRange range{phrases, nullptr, 512, 1536};
    doubler->Run(range, context);
    EXPECT_EQ(NotesOf(*first), (std::vector<Note>{{0, 256, 60}, {768, 128, 62}, {896, 128, 62}}));
    EXPECT_EQ(NotesOf(*second), (std::vector<Note>{{0, 128, 64}, {128, 128, 64}, {512, 256, 65}}));
}

TEST(SelectedNoteVariationsTest, RemoveNoteOnATrackTestsSongBeats)
{
    RenderContext context;
    auto remove = Variation("Remove Note", ns::kEvenBeats, 0);
    // The same phrase ticks give opposite results: the first phrase has its note at 0 on song beat
    // 0, which is removed, while the second starts at 256, so its note at 0 falls on beat 1 and
    // stays. The third phrase starts on an even beat too, but 4096 lies beyond the window's end at
    // 2048.
    auto first = InstanceOf({{0, 256, 60}, {256, 256, 62}}, 0);
    auto second = InstanceOf({{0, 256, 64}, {256, 256, 65}}, 256);
    auto outside = InstanceOf({{0, 256, 67}}, 4096);
    const RangePhrase phrases[] = {
        {first.get(), 0, 0, 1024}, {second.get(), 256, 0, 1024}, {outside.get(), 4096, 0, 1024}};
    const TrackRange range{phrases, nullptr, 0, 2048};
    remove->Run(range, context);
    EXPECT_EQ(NotesOf(*first), (std::vector<Note>{{256, 256, 62}}));
    EXPECT_EQ(NotesOf(*second), (std::vector<Note>{{0, 256, 64}})); // song tick 512 is even
    EXPECT_EQ(NotesOf(*outside), (std::vector<Note>{{0, 256, 67}}));
}

TEST(SelectedNoteVariationsTest, RemoveShortNotes)
{
    RenderContext context;
    const std::vector<Note> chord{{0, 256, 60}, {0, 128, 64}, {0, 128, 67}, {256, 64, 60}, {512, 127, 62}};

    auto instance = InstanceOf(chord);
    Variation("Remove Short Notes", 0, 0)->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(*instance), chord);

    instance = InstanceOf(chord);
    // The limit itself is kept: 128 ticks stay, 127 and 64 go.
    Variation("Remove Short Notes", 128, 0)->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(*instance), (std::vector<Note>{{0, 256, 60}, {0, 128, 64}, {0, 128, 67}}));

    // The shortest of the chord goes too: the first of the two 128-tick notes only.
    instance = InstanceOf(chord);
    // With limit 0 only the chord switch acts. The single notes at 256 and 512 stay although they
    // are shorter than the removed one, since they are not part of a chord.
    Variation("Remove Short Notes", 0, 1)->Run(instance.get(), context);
    EXPECT_EQ(NotesOf(*instance),
              (std::vector<Note>{{0, 256, 60}, {0, 128, 67}, {256, 64, 60}, {512, 127, 62}}));
}

TEST(SelectedNoteVariationsTest, HostileParametersChangeNothingOrStayInside)
{
    RenderContext context;
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             3.0e9f,
                             -3.0e9f,
                             16.0f,
                             99.0f};
    for (const char* name : {"Remove Note", "Double Note", "Remove Short Notes"})
        for (const float a : hostile)
            for (const float b : hostile)
            {
                auto instance = InstanceOf(kFive);
                Variation(name, a, b)->Run(instance.get(), context);
                // Ten is the most that doubling each of the five notes once can give. The exact
                // result is left open, because some of these values are usable numbers for some
                // parameters.
                EXPECT_LE(instance->rendered_notes.CountEvents(), 10) << name;
            }
}
} // namespace
} // namespace selected_note_variations_test
