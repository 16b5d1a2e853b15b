#include "PhraseInstanceTestSupport.h"

#include "model/phrase/PhraseInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phrase_instance_history_test
{

namespace
{
PhraseDef Named(const char* name)
{
    PhraseDef def;
    def.name = name;
    def.length = 1024;
    return def;
}

std::vector<std::string> States(const PhraseInstance& instance)
{
    std::vector<std::string> names;
    for (int i = 0; i < instance.CountHistory(); ++i)
        names.emplace_back(instance.CopyHistoryAt(i)->name.String());
    return names;
}

// An instance whose history holds the given states, the current one at index.
void Fill(PhraseInstance& instance, const std::vector<const char*>& names, int index)
{
    for (const char* name : names)
        PushDefinition(instance, Named(name));
    instance.history_index = index;
}

// Auto-regeneration flags: enabled, past states, interval byte.
uint32_t AutoFlags(uint32_t extra, int states, int interval)
{
    return PhraseInstance::kAutoRegenerate | extra | (static_cast<uint32_t>(states) << 3) |
           (static_cast<uint32_t>(interval) << 16);
}
} // namespace

TEST(PhraseHistory, PushStepDeleteAndOverwrite)
{
    PhraseInstance instance;
    instance.definition = Named("a");
    instance.PushHistory();
    instance.definition.name = "b";
    instance.PushHistory();
    EXPECT_EQ(States(instance), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(instance.history_index, 1);

    // Stepping back is the editor moving the index, then restoring.
    instance.history_index = 0;
    instance.RestoreHistoryState();
    EXPECT_EQ(instance.definition.name, "a");

    // Overwriting the current state.
    instance.definition.name = "a2";
    instance.StoreHistoryState();
    EXPECT_EQ(States(instance), (std::vector<std::string>{"a2", "b"}));

    // Outside the list nothing is restored or stored.
    instance.history_index = 5;
    instance.definition.name = "kept";
    instance.RestoreHistoryState();
    instance.StoreHistoryState();
    EXPECT_EQ(instance.definition.name, "kept");
    EXPECT_EQ(States(instance), (std::vector<std::string>{"a2", "b"}));

    instance.ClearHistory();
    EXPECT_EQ(instance.CountHistory(), 0);
    EXPECT_EQ(instance.history_index, 0);
}

TEST(PhraseHistory, DeletingTheCurrentState)
{
    struct Case
    {
        const char* label;
        int index;
        std::vector<std::string> left;
        int indexAfter;
    };
    const Case cases[] = {
        {"the first", 0, {"b", "c"}, 0},
        {"a middle one", 1, {"a", "c"}, 1},
        {"the last moves the index back", 2, {"a", "b"}, 1},
        {"outside the list", 3, {"a", "b", "c"}, 3},
        {"negative", -1, {"a", "b", "c"}, -1},
    };
    for (const Case& c : cases)
    {
        PhraseInstance instance;
        Fill(instance, {"a", "b", "c"}, c.index);
        instance.DeleteCurrentHistoryState();
        EXPECT_EQ(States(instance), c.left) << c.label;
        EXPECT_EQ(instance.history_index, c.indexAfter) << c.label;
    }
    PhraseInstance single;
    Fill(single, {"a"}, 0);
    single.DeleteCurrentHistoryState();
    EXPECT_EQ(single.CountHistory(), 0);
    EXPECT_EQ(single.history_index, -1);
}

TEST(PhraseHistory, TrimKeepsTheCurrentState)
{
    struct Case
    {
        const char* label;
        int states;
        int index;
        int keep;
        std::vector<std::string> left;
        int indexAfter;
    };
    const Case cases[] = {
        {"keep 2 of 5 at index 1: only the oldest goes", 5, 1, 2, {"b", "c", "d", "e"}, 0},
        {"keep 2 of 5 at the end", 5, 4, 2, {"d", "e"}, 1},
        {"keep more than there are", 3, 2, 5, {"a", "b", "c"}, 2},
        {"keep 0 clears", 3, 2, 0, {}, 0},
        {"negative keeps all", 3, 1, -1, {"a", "b", "c"}, 1},
    };
    const std::vector<const char*> names = {"a", "b", "c", "d", "e"};
    for (const Case& c : cases)
    {
        PhraseInstance instance;
        Fill(instance, std::vector<const char*>(names.begin(), names.begin() + c.states), c.index);
        instance.TrimHistory(c.keep);
        EXPECT_EQ(States(instance), c.left) << c.label;
        EXPECT_EQ(instance.history_index, c.indexAfter) << c.label;
    }
}

TEST(PhraseAutoRegenerate, CountsTheEventsOfItsKind)
{
    struct Step
    {
        bool atLoopEnd;
        bool regenerated;
        int counterAfter;
    };
    struct Case
    {
        const char* label;
        uint32_t flags;
        bool generated;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"every third loop end",
         AutoFlags(0, 0, 2),
         true,
         {{true, false, 1}, {true, false, 2}, {true, true, 0}, {true, false, 1}}},
        {"stops do not count for loop ends", AutoFlags(0, 0, 1), true, {{false, false, 0}, {true, false, 1}}},
        {"for STOP, loop ends do nothing",
         AutoFlags(PhraseInstance::kRegenerateAtStop, 0, 0),
         true,
         {{true, false, 0}, {false, true, 0}}},
        {"a plain phrase resets its counter",
         AutoFlags(0, 0, 1),
         false,
         {{true, false, 1}, {true, false, 0}, {true, false, 1}}},
        {"disabled", 2u << 16, true, {{true, false, 0}, {false, false, 0}}},
    };
    for (const Case& c : cases)
    {
        PhraseDef def = Named("gen");
        if (c.generated) def.flags = PhraseDef::kGenerated;
        PhraseInstance instance(&def);
        instance.flags = c.flags;
        int step = 0;
        for (const Step& s : c.steps)
        {
            EXPECT_EQ(instance.AutoRegenerate(s.atLoopEnd), s.regenerated) << c.label << " step " << step;
            EXPECT_EQ(instance.GetAutoRegenerateCounter(), s.counterAfter) << c.label << " step " << step;
            ++step;
        }
    }
}

TEST(PhraseAutoRegenerate, KeepsThePastStatesItIsAskedFor)
{
    PhraseDef def = Named("v0");
    def.flags = PhraseDef::kGenerated;
    PhraseInstance instance(&def);
    instance.flags = AutoFlags(0, 3, 0);

    // The first regeneration stores the state before it and the one after it.
    ASSERT_TRUE(instance.AutoRegenerate(true));
    EXPECT_EQ(instance.CountHistory(), 2);
    EXPECT_EQ(instance.history_index, 1);
    EXPECT_NE(instance.definition.flags & PhraseDef::kRegenerate, 0u);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(instance.AutoRegenerate(true));
    // n + 1 states once the index is high enough.
    EXPECT_EQ(instance.CountHistory(), 4);
    EXPECT_EQ(instance.history_index, 3);

    // Without past states nothing is kept.
    PhraseInstance none(&def);
    none.flags = AutoFlags(PhraseInstance::kShapeOnly, 0, 0);
    ASSERT_TRUE(none.AutoRegenerate(true));
    EXPECT_EQ(none.CountHistory(), 0);
}
} // namespace phrase_instance_history_test
