#include "generate/generators/PhraseContainer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "tests/generate/PitchGeneratorFixture.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace phrase_container_test
{

namespace
{
using namespace pitch_generator_test;

// A plain phrase of bars bars holding one absolute note at each given start.
PhraseDef Plain(const char* name, int bars, int pitch, const std::vector<int32_t>& starts)
{
    PhraseDef def;
    def.name = PString(name);
    def.length = bars * kBar;
    def.notes.length = def.length;
    for (const int32_t start : starts)
        def.notes.AddEvent(PhraseNoteEvent(start, 128, pitch, 100));
    return def;
}

void AddToList(PhraseController& controller, const PhraseDef& def)
{
    controller.phrase_defs.push_back(std::make_unique<PhraseDefCompanion>(def));
}

std::vector<std::string> PlacedNames(PhraseController& controller)
{
    std::vector<std::string> names;
    for (const auto& companion : controller.phrase_instances)
        names.emplace_back(PhraseInstanceOf(companion.get())->definition.name.String());
    return names;
}

class PhraseContainer : public PitchGeneratorFixture
{
protected:
    std::unique_ptr<PhraseInstance> Container(int32_t length, int phrases, int arrangement, bool inOrder,
                                              RandomState seed = kSeedA)
    {
        std::unique_ptr<PhraseInstance> container = Phrase("Phrase Container", RhythmOf({}, length));
        PhraseController& controller = Generator(*container);
        controller.phrase_defs.clear();
        controller.SetParamValueByKey("numphr", static_cast<float>(phrases - 1));
        controller.SetParamValueByKey("arrangement", static_cast<float>(arrangement));
        controller.SetParamValueByKey("phrcont_inorder", inOrder ? 1.0f : 0.0f);
        controller.ParameterAt(1)->random_state = seed;
        return container;
    }
};
} // namespace

TEST_F(PhraseContainer, InOrderArrangementFillsTheLength)
{
    for (const int32_t length : {6 * kBar, 5 * kBar + 512})
    {
        SCOPED_TRACE(length);
        std::unique_ptr<PhraseInstance> container = Container(length, 2, 1, true); // AAAB
        PhraseController& controller = Generator(*container);
        AddToList(controller, Plain("one", 1, 60, {0, 768}));
        AddToList(controller, Plain("two", 2, 64, {0, 1024}));
        const PhraseNoteList notes = Generate(*container, CMajorSong());
        std::vector<int> expected = {0, 768, 1024, 1792, 2048, 2816, 3072, 4096, 5120, 5888};
        if (length < 6 * kBar) expected.pop_back(); // the last placement keeps what starts before the end
        EXPECT_EQ(Starts(notes), expected);
        EXPECT_EQ(PlacedNames(controller), (std::vector<std::string>{"one", "one", "one", "two", "one"}));
        EXPECT_EQ(notes.length, length);
    }
}

TEST_F(PhraseContainer, LetterTables)
{
    // Three phrases asked of a list of two, in order: C is the second phrase again (pattern ABC).
    std::unique_ptr<PhraseInstance> ordered = Container(4 * kBar, 3, 6, true);
    AddToList(Generator(*ordered), Plain("one", 1, 60, {0}));
    AddToList(Generator(*ordered), Plain("two", 1, 62, {0}));
    Generate(*ordered, CMajorSong());
    EXPECT_EQ(PlacedNames(Generator(*ordered)), (std::vector<std::string>{"one", "two", "two", "one"}));

    // At random, three of three is a permutation and three of one the same phrase thrice.
    for (uint64_t n = 0; n < 20; ++n)
    {
        std::unique_ptr<PhraseInstance> shuffled = Container(3 * kBar, 3, 6, false, SeedNumber(n));
        for (const char* name : {"one", "two", "three"})
            AddToList(Generator(*shuffled), Plain(name, 1, 60, {0}));
        Generate(*shuffled, CMajorSong());
        const std::vector<std::string> placed = PlacedNames(Generator(*shuffled));
        EXPECT_EQ(std::set<std::string>(placed.begin(), placed.end()),
                  (std::set<std::string>{"one", "two", "three"}));

        std::unique_ptr<PhraseInstance> single = Container(3 * kBar, 3, 6, false, SeedNumber(n));
        AddToList(Generator(*single), Plain("only", 1, 60, {0}));
        Generate(*single, CMajorSong());
        EXPECT_EQ(PlacedNames(Generator(*single)), (std::vector<std::string>{"only", "only", "only"}));
    }
    EXPECT_EQ(PhraseArrangement(2, 2), "AABA");
    EXPECT_EQ(PhraseArrangement(2, 10), "");
    EXPECT_EQ(PhraseArrangement(2, 11), "A");
    EXPECT_EQ(PhraseArrangement(3, 7), "");
    EXPECT_EQ(PhraseArrangement(4, 11), "AABAACAAD");
    EXPECT_EQ(PhraseArrangement(1, 5), "A");
    EXPECT_EQ(PhraseArrangement(4, -1), "A");
}

TEST_F(PhraseContainer, KeepsItsPhrasesUntilTheChoiceChanges)
{
    std::unique_ptr<PhraseInstance> container = Container(4 * kBar, 2, 6, false); // ABBB at random
    PhraseController& controller = Generator(*container);
    for (const char* name : {"one", "two", "three"})
        AddToList(controller, Plain(name, 1, 60, {0}));
    Generate(*container, CMajorSong());
    const std::vector<std::string> placed = PlacedNames(controller);
    // A mark on the first placed phrase shows whether the next run keeps it.
    auto firstPlaced = [&controller]() -> PhraseInstance&
    { return *PhraseInstanceOf(controller.phrase_instances.front().get()); };
    firstPlaced().flags |= 0x40000000;
    auto marked = [&]() { return (firstPlaced().flags & 0x40000000) != 0; };

    // New chords re-render the same placed phrases.
    Generate(*container, AMinorSong());
    EXPECT_TRUE(marked());
    EXPECT_EQ(PlacedNames(controller), placed);

    // A longer phrase fills the rest with the first placed phrase.
    container->SetLengthOnly(6 * kBar);
    const PhraseNoteList longer = Generate(*container, CMajorSong());
    EXPECT_EQ(Starts(longer), (std::vector<int>{0, 1024, 2048, 3072, 4096, 5120}));
    EXPECT_EQ(controller.phrase_instances.size(), 4u);

    // Another arrangement picks anew.
    controller.SetParamValueByKey("arrangement", 0);
    Generate(*container, CMajorSong());
    EXPECT_FALSE(marked());
    EXPECT_EQ(controller.phrase_instances.size(), 6u);
}

TEST_F(PhraseContainer, NestedContainersStopAtTheDepthLimit)
{
    // A chain of containers, each holding the one before: levels within the limit sound their leaf, deeper
    // ones stay silent instead of recursing.
    PhraseDef inner = Plain("leaf", 1, 60, {0});
    for (int level = 1; level <= 8; ++level)
    {
        std::unique_ptr<PhraseInstance> container = Container(kBar, 1, 0, true);
        AddToList(Generator(*container), inner);
        const PhraseNoteList notes = Generate(*container, CMajorSong());
        EXPECT_EQ(notes.CountEvents(), level <= kMaxContainerNesting ? 1 : 0) << level;
        inner.CopyFrom(container->definition, true);
    }

    // Each level holding its predecessor twice (as a container added to its own list does): the work stays
    // bounded by the limit, not doubled with every level.
    PhraseDef doubled = Plain("leaf", 1, 60, {0});
    for (int level = 1; level <= 6; ++level)
    {
        std::unique_ptr<PhraseInstance> container = Container(2 * kBar, 2, 0, true);
        AddToList(Generator(*container), doubled);
        AddToList(Generator(*container), doubled);
        Generate(*container, CMajorSong());
        doubled.CopyFrom(container->definition, true);
        doubled.length = kBar;
    }
}

TEST_F(PhraseContainer, EmptyListLeavesSilence)
{
    std::unique_ptr<PhraseInstance> container = Container(2 * kBar, 2, 0, false);
    const PhraseNoteList notes = Generate(*container, CMajorSong());
    EXPECT_EQ(notes.CountEvents(), 0);
    EXPECT_EQ(notes.length, 2 * kBar);
}

TEST_F(PhraseContainer, RestIsSilenceOfTheInstanceLength)
{
    for (const int32_t length : {1, 1000, 4096, 77777})
    {
        std::unique_ptr<PhraseInstance> rest = Phrase("Rest", RhythmOf({{0, 256}}, length));
        rest->definition.notes.AddEvent(PhraseNoteEvent(0, 10, 60, 100));
        const PhraseNoteList notes = Generate(*rest, CMajorSong());
        EXPECT_EQ(notes.CountEvents(), 0);
        EXPECT_EQ(notes.length, length);
    }
}
} // namespace phrase_container_test
