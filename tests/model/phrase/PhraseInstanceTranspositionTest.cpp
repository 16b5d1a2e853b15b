#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phrase_instance_transposition_test
{

namespace
{
PhraseController Named(const char* name)
{
    PhraseController controller;
    controller.name = name;
    return controller;
}

std::vector<std::string> Names(const PhraseInstance& instance)
{
    std::vector<std::string> names;
    for (int i = 0; i < instance.GetVariationCount(); ++i)
        names.emplace_back(instance.GetVariation(i)->name.String());
    return names;
}

PhraseNoteEvent TranspositionNote(int32_t start, int32_t length)
{
    return PhraseNoteEvent(start, length, 60, 100);
}
} // namespace

TEST(SetTransposeAndInversion, EachValueCanBeLeftAsItIs)
{
    struct Case
    {
        const char* label;
        int amount;
        int mode;
        int expectedAmount;
        int expectedMode;
    };
    const Case cases[] = {
        {"128 keeps the amount", 128, 1, 7, 1},
        {"a negative mode keeps the mode", 5, -1, 5, 3},
        {"far below is stored", -200, 0, -200, 0},
        {"127 is stored", 127, 2, 127, 2},
    };
    for (const Case& c : cases)
    {
        PhraseInstance instance;
        instance.transpose_amount = 7;
        instance.transpose_mode = 3;
        instance.SetTransposeAndInversion(c.amount, c.mode, true); // no track: nothing to mark
        EXPECT_EQ(instance.GetTransposeAmount(), c.expectedAmount) << c.label;
        EXPECT_EQ(instance.GetTransposeMode(), c.expectedMode) << c.label;
    }
}

TEST(PhraseInstanceVariations, MoveAndRemoveKeepTheOrderTheyPromise)
{
    PhraseInstance instance;
    for (const char* name : {"Transpose", "Humanize", "Transpose"})
        instance.AddVariation(Named(name), instance.GetVariationCount());

    instance.MoveVariationUp(0);
    instance.MoveVariationDown(2);
    instance.MoveVariationUp(7);
    instance.MoveVariationDown(-1);
    EXPECT_EQ(Names(instance), (std::vector<std::string>{"Transpose", "Humanize", "Transpose"}));

    instance.MoveVariationUp(1);
    EXPECT_EQ(Names(instance), (std::vector<std::string>{"Humanize", "Transpose", "Transpose"}));
    instance.MoveVariationDown(0);
    EXPECT_EQ(Names(instance), (std::vector<std::string>{"Transpose", "Humanize", "Transpose"}));

    // An invalid hint falls back to the first of the name; a valid one is taken.
    PhraseController* last = instance.GetVariation(2);
    instance.RemoveVariationByName("Transpose", 5);
    EXPECT_EQ(Names(instance), (std::vector<std::string>{"Humanize", "Transpose"}));
    EXPECT_EQ(instance.GetVariation(1), last);
    instance.RemoveVariationByName("Nothing", 0);
    instance.RemoveVariationByName(nullptr, 0);
    EXPECT_EQ(instance.GetVariationCount(), 2);
    instance.AddVariation(Named(""), 0);
    instance.RemoveVariationByName(nullptr, 2);
    EXPECT_EQ(Names(instance), (std::vector<std::string>{"Humanize", "Transpose"}));

    instance.RemoveVariation(2);
    instance.RemoveVariation(-1);
    EXPECT_EQ(instance.GetVariationCount(), 2);
    instance.RemoveVariation(0);
    EXPECT_EQ(Names(instance), (std::vector<std::string>{"Transpose"}));
}

TEST(PhraseInstanceEditList, CopiedAndCommittedBack)
{
    PhraseDef def;
    def.length = 1024;
    def.notes.Clear(1024);
    def.notes.AddEvent(TranspositionNote(0, 256));
    PhraseInstance instance(&def);
    instance.start = 2048;
    instance.CopyNotesToEditList();
    ASSERT_EQ(instance.edit_notes.CountEvents(), 1);

    // A plain phrase is fitted to its notes: moved by whole quarters to where they begin, its length the
    // end of the last note rounded up to a quarter.
    instance.edit_notes.EventAt(0).start = 300;
    instance.edit_notes.AddEvent(TranspositionNote(600, 500));
    instance.CommitEditList(false);
    EXPECT_EQ(instance.start, 2048 + 256);
    EXPECT_EQ(instance.length, 1024);
    EXPECT_EQ(instance.definition.length, 1024);
    EXPECT_EQ(instance.definition.notes.length, 1024);
    EXPECT_EQ(instance.definition.notes.EventAt(0).start, 44);
    EXPECT_EQ(instance.definition.notes.EventAt(1).start, 344);

    // keepLength takes the edit list's length as it is.
    instance.edit_notes.length = 1500;
    instance.CommitEditList(true);
    EXPECT_EQ(instance.length, 1500);
    EXPECT_EQ(instance.start, 2048 + 256);

    // A generated definition is only flagged as edited.
    PhraseDef generated;
    generated.flags = PhraseDef::kGenerated;
    generated.length = 512;
    PhraseInstance made(&generated);
    made.edit_notes.Clear(512);
    made.edit_notes.AddEvent(TranspositionNote(-100, 50));
    made.CommitEditList(false);
    EXPECT_NE(made.definition.flags & PhraseDef::kRegenerateState, 0u);
    EXPECT_EQ(made.definition.notes.EventAt(0).start, -100);
    EXPECT_EQ(made.start, 0);
}
} // namespace phrase_instance_transposition_test
