// The two Markov generators as phrases: "DUVO Duvazozuriz" around its learned MarkovState, and the "Markov
// Melody Generator" with its movement weights, step sets and hooks.
#include "generate/generators/MarkovGenerators.h"

#include "framework/PBuffer.h"
#include "generate/generators/MarkovState.h"
#include "model/phrase/PhraseDef.h"
#include "tests/generate/PitchGeneratorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace markov_generators_test
{

namespace
{
using namespace pitch_generator_test;

// A tune of quarters and eighths on the white keys, as absolute notes.
PhraseNoteList WhiteKeyTune()
{
    const int pitches[] = {60, 62, 64, 65, 67, 65, 64, 62, 60, 64, 67, 72, 71, 69, 67, 65, 64, 62, 60};
    PhraseNoteList list(PhraseNoteList::kEmpty);
    int32_t t = 0;
    for (int i = 0; i < static_cast<int>(std::size(pitches)); ++i)
    {
        const int32_t length = i % 3 == 2 ? 128 : 256;
        list.AddEvent(PhraseNoteEvent(t, length, pitches[i], 90));
        t += length;
    }
    list.length = (t + 255) / 256 * 256;
    return list;
}

std::vector<uint8_t> BytesOf(const PBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}

std::vector<std::tuple<int, int, int>> NotesOf(const PhraseNoteList& list)
{
    std::vector<std::tuple<int, int, int>> out;
    for (const PhraseNoteEvent& event : list.events)
        out.emplace_back(event.start, event.length, event.note_index);
    return out;
}

// Scale-degree notes with the given indices, one per quarter.
PhraseNoteList DegreeNotes(const std::vector<int>& indices)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        PhraseNoteEvent event;
        event.start = static_cast<int32_t>(i) * 256;
        event.length = 256;
        event.flags = PhraseNoteEvent::kScaleDegree;
        event.note_index = static_cast<int8_t>(indices[i]);
        event.level = 100;
        list.AddEvent(event);
    }
    list.length = static_cast<int32_t>(indices.size()) * 256;
    return list;
}

class MarkovPhrases : public PitchGeneratorFixture
{
protected:
    float Value(PhraseController& controller, const char* key)
    {
        return controller.GetParamValue(controller.FindParameter(key));
    }
    std::vector<float> Weights(PhraseController& controller)
    {
        std::vector<float> out;
        for (const char* key :
             {"135", "132", "130", "121", "122", "536", "534", "532", "212", "211", "335", "331", "111"})
            out.push_back(Value(controller, key));
        return out;
    }
    std::vector<float> StepSets(PhraseController& controller)
    {
        std::vector<float> out;
        for (const char* key :
             {"opt135", "opt132", "opt130", "opt536", "opt534", "opt532", "opt335", "opt331"})
            out.push_back(Value(controller, key));
        return out;
    }
};
} // namespace

TEST_F(MarkovPhrases, DuvoKeepsItsNotesUntilItHasLearned)
{
    std::unique_ptr<PhraseInstance> phrase = Phrase("DUVO Duvazozuriz");
    PhraseController& controller = Generator(*phrase);
    ASSERT_NE(ControllerMarkovState(controller), nullptr);
    EXPECT_EQ(controller.callback, &RunMIDITransformer);
    phrase->definition.notes = WhiteKeyTune();
    const auto before = NotesOf(phrase->definition.notes);
    Render(*phrase, CMajorSong());
    EXPECT_EQ(NotesOf(phrase->definition.notes), before);
}

TEST_F(MarkovPhrases, DuvoWalksOnAndItsStoredStateRegeneratesTheSameNotes)
{
    std::unique_ptr<PhraseInstance> phrase = Phrase("DUVO Duvazozuriz");
    PhraseController& controller = Generator(*phrase);
    MarkovState& state = *ControllerMarkovState(controller);
    ASSERT_EQ(state.LearnFromNoteList(WhiteKeyTune(), "Tune"), 0);
    state.rng = kSeedA;

    Render(*phrase, CMajorSong());
    const auto first = NotesOf(phrase->definition.notes);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(phrase->definition.notes.length, kSongLength);
    Render(*phrase, CMajorSong());
    EXPECT_NE(NotesOf(phrase->definition.notes), first) << "the walk moved the state on";

    // Stored and read back (the generator's own state is not part of "MARK": a read state walks on from
    // where its last walk began), every copy regenerates the same notes and reaches the same next state.
    PBuffer stored;
    phrase->definition.Flatten(&stored);
    const std::vector<uint8_t> bytes = BytesOf(stored);
    std::vector<std::tuple<int, int, int>> regenerated[2];
    RandomState next[2];
    for (int copy = 0; copy < 2; ++copy)
    {
        PhraseDef read;
        PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(read.Unflatten(&in), 0);
        MarkovState* readState = ControllerMarkovState(*read.note_generator);
        ASSERT_NE(readState, nullptr);
        EXPECT_EQ(readState->notes.size(), state.notes.size());
        EXPECT_EQ(readState->rng, state.seedAtStart);
        PBuffer again;
        read.Flatten(&again);
        EXPECT_EQ(BytesOf(again), bytes) << "written back byte for byte";
        auto instance = std::make_unique<PhraseInstance>(&read);
        instance->SetLengthOnly(kSongLength);
        Render(*instance, CMajorSong());
        regenerated[copy] = NotesOf(instance->definition.notes);
        next[copy] = ControllerMarkovState(*instance->definition.note_generator)->rng;
    }
    EXPECT_FALSE(regenerated[0].empty());
    EXPECT_EQ(regenerated[0], regenerated[1]);
    EXPECT_EQ(next[0], next[1]);
}

TEST_F(MarkovPhrases, DuvoSettingsReachTheirFields)
{
    std::unique_ptr<PhraseInstance> phrase = Phrase("DUVO Duvazozuriz");
    PhraseController& controller = Generator(*phrase);
    MarkovState& state = *ControllerMarkovState(controller);
    auto set = [&](const char* key, float value, float value2 = 0.0f)
    {
        const int32_t index = controller.FindParameter(key);
        controller.SetParamValue(index, value);
        controller.SetParamValue2(index, value2);
        ApplyMarkovParameter(controller, index);
    };
    set("noterange", 40.9f, 70.2f);
    EXPECT_EQ(state.noteRangeLow, 40);
    EXPECT_EQ(state.noteRangeHigh, 70);
    set("allowrep", 5);
    EXPECT_EQ(state.allowedRepetitions, 5) << "A > A and ABA > B";
    set("expectedness", 0.25f);
    EXPECT_FLOAT_EQ(state.expectedness, 0.25f);
    set("biggestjump", 7);
    EXPECT_EQ(state.biggestLeap, 7);
    set("scaleopt", 1);
    EXPECT_EQ(state.scaleOption, 1);
    const MarkovState before = state;
    set("structure", 3);
    EXPECT_TRUE(state.structure.IsEmpty()) << "the structure choice is not passed on";
    EXPECT_EQ(state.longestChain, before.longestChain);
    ApplyMarkovParameter(controller, 9999); // clamped to the last parameter ("veloequal")
    EXPECT_EQ(state.velocityEqualization, 1);
}

TEST(MarkovMelodyMoves, BetweenCategoriesStayBetweenTheLastTwoNotes)
{
    struct Case
    {
        const char* category;
        int secondLast, last;
        std::vector<int> steps;
        int next;
    };
    const Case cases[] = {
        {"132", 4, 5, {-1}, 4}, {"132", 4, 6, {-1}, 5}, {"132", 0, 6, {-7}, 1}, {"132", 0, 6, {-2}, 4},
        {"534", 6, 5, {1}, 6},  {"534", 6, 4, {1}, 5},  {"534", 6, 0, {7}, 5},  {"534", 6, 0, {2}, 2},
        {"130", 2, 5, {-1}, 4}, {"536", 5, 2, {1}, 3},  {"121", 2, 5, {}, 2},   {"212", 5, 2, {}, 5},
        {"122", 2, 5, {}, 5},   {"135", 2, 5, {}, 5}, // an empty step set repeats the last note
    };
    for (const Case& c : cases)
    {
        RandomState state = kSeedA;
        EXPECT_EQ(MarkovMelodyMove(c.category, c.secondLast, c.last, c.steps, &state), c.next)
            << c.category << " " << c.secondLast << " " << c.last;
    }
}

TEST_F(MarkovPhrases, MelodyWalkIsRepeatableAndFollowsItsWeights)
{
    std::unique_ptr<PhraseInstance> phrase = Phrase("Markov Melody Generator");
    PhraseController& controller = Generator(*phrase);
    controller.ParameterAt(1)->random_state = kSeedB;
    const PhraseNoteList first = Generate(*phrase, CMajorSong());
    ASSERT_EQ(first.CountEvents(), FixedRhythm().CountEvents());
    for (const PhraseNoteEvent& event : first.events)
        EXPECT_EQ(event.flags, 0x802u);
    EXPECT_EQ(first.EventAt(0).note_index, 0);
    EXPECT_EQ(NotesOf(Generate(*phrase, CMajorSong())), NotesOf(first)) << "the stored state does not move";
    EXPECT_EQ(controller.ParameterAt(1)->random_state, kSeedB);

    // Only "Higher Than Both" when rising, with steps +1: every rise continues by one step. Falling and
    // repeated groups weigh nothing, so they take their first category (536 and 335, steps +1 only).
    for (const char* key : {"132", "130", "121", "122", "536", "534", "532", "212", "211", "331", "111"})
        controller.SetParamValue(controller.FindParameter(key), 0.0f);
    for (const char* key : {"opt135", "opt536", "opt335"})
        controller.SetParamValue(controller.FindParameter(key), 1.0f);
    for (const char* key : {"opt132", "opt130", "opt534", "opt532", "opt331"})
        controller.SetParamValue(controller.FindParameter(key), 0.0f);
    const PhraseNoteList rising = Generate(*phrase, CMajorSong());
    for (int i = 0; i < rising.CountEvents(); ++i)
        EXPECT_EQ(rising.EventAt(i).note_index, i) << i;
}

TEST_F(MarkovPhrases, LearningCountsMovementsIntoWeightsAndStepSets)
{
    std::unique_ptr<PhraseInstance> phrase = Phrase("Markov Melody Generator");
    PhraseController& controller = Generator(*phrase);
    PhraseDef* learned = MarkovMelodyLearnedPhrase(controller);
    ASSERT_NE(learned, nullptr);
    EXPECT_EQ(learned->name, "Learn (drop monophonic MIDI here)");
    EXPECT_EQ(learned->length, 1024);

    // 0 1 2 3: two rises that go on rising by one step.
    learned->notes = DegreeNotes({0, 1, 2, 3});
    LearnMarkovMelody(controller, controller.FindParameter("learn"));
    EXPECT_EQ(Weights(controller), (std::vector<float>{100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(StepSets(controller), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0}));

    // 0 2 1 1 3 3 0: rising 0>2 then 1 (between, step 1); falling 2>1 then 1 (repeat last); repeated 1=1
    // then 3 (up by 2); rising 1<3 then 3 (repeat last); repeated 3=3 then 0 (down by 3).
    learned->notes = DegreeNotes({0, 2, 1, 1, 3, 3, 0});
    LearnMarkovMelody(controller, 0);
    EXPECT_EQ(Weights(controller), (std::vector<float>{0, 100, 0, 0, 100, 0, 0, 0, 0, 100, 100, 100, 0}));
    EXPECT_EQ(StepSets(controller), (std::vector<float>{0, 1, 0, 0, 0, 0, 2, 4}));

    // Fewer than three notes count nothing: every weight and step set is 0 and the melody stays at 0.
    learned->notes = DegreeNotes({4, 7});
    LearnMarkovMelody(controller, 0);
    EXPECT_EQ(Weights(controller), std::vector<float>(13, 0.0f));
    EXPECT_EQ(StepSets(controller), std::vector<float>(8, 0.0f));
    for (const PhraseNoteEvent& event : Generate(*phrase, CMajorSong()).events)
        EXPECT_EQ(event.note_index, 0);
    const RandomState seed = controller.ParameterAt(1)->random_state;
    LearnMarkovMelody(controller, 0);

    ResetMarkovMelody(controller, 0);
    EXPECT_EQ(Weights(controller), std::vector<float>(13, 20.0f));
    EXPECT_EQ(StepSets(controller), (std::vector<float>{3, 7, 7, 7, 7, 3, 7, 7}));
    RandomizeMarkovMelody(controller, 0);
    for (float weight : Weights(controller))
        EXPECT_TRUE(weight == 0 || weight == 25 || weight == 50 || weight == 75 || weight == 100) << weight;
    for (float set : StepSets(controller))
        EXPECT_TRUE(set == 1 || set == 3 || set == 7 || set == 6) << set;
    EXPECT_EQ(controller.ParameterAt(1)->random_state, seed) << "the hooks leave the seed alone";
}

TEST_F(MarkovPhrases, LearningWithCtrlMakesTheRhythmManualEditing)
{
    std::unique_ptr<PhraseInstance> phrase = Phrase("Markov Melody Generator");
    PhraseController& controller = Generator(*phrase);
    PhraseDef* learned = MarkovMelodyLearnedPhrase(controller);
    learned->notes = DegreeNotes({0, 1, 2, 3});
    PhraseController rhythm;
    LearnMarkovMelody(controller, 0, &rhythm, true);
    EXPECT_EQ(rhythm.name, "Manual Editing");
    ASSERT_NE(rhythm.note_list, nullptr);
    EXPECT_EQ(rhythm.note_list->CountEvents(), 4);
    EXPECT_GE(rhythm.FindParameter("snap"), 0);
}
} // namespace markov_generators_test
