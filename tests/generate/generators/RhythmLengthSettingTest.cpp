#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace rhythm_length_setting_test
{

namespace
{
// A generated phrase whose rhythm is quarters with a strong accent on every third one, played as they are:
// where the strong accents fall shows the length of the pattern the generator made.
std::unique_ptr<PhraseInstance> AccentedQuarters(int32_t lengthSetting, int32_t phraseLength)
{
    PhraseDef def;
    def.length = phraseLength;
    def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
    def.rhythm_generator = CreateRhythmController("Simple Divisions");
    def.rhythm_generator->SetParamValueByKey("division", 6); // 1/4
    def.rhythm_generator->SetParamValueByKey("accentevery", 3);
    def.rhythm_generator->rhythm_length = lengthSetting;
    def.rhythm_generator->stretch_to_length = 0;
    def.rhythm_generator->repeat_variations = 0;
    def.note_generator = std::make_unique<PhraseController>();
    InitDummy(*def.note_generator);
    auto phrase = std::make_unique<PhraseInstance>(&def);
    phrase->SetLengthOnly(phraseLength);
    return phrase;
}

// The starts of the notes as loud as the first one, the strong ones.
std::vector<int> StrongStarts(const PhraseNoteList& notes)
{
    std::vector<int> starts;
    for (const PhraseNoteEvent& note : notes.events)
        if (!note.IsDeleted() && note.level == notes.events.begin()->level) starts.push_back(note.start);
    return starts;
}

void Regenerate(PhraseInstance& phrase, RenderContext::TimeSignature signature)
{
    RenderContext context;
    context.Reset();
    context.signature = signature;
    phrase.definition.flags |= PhraseDef::kRegenerate;
    phrase.Regenerate(&context);
}

class RhythmLengthSetting : public ::testing::Test
{
protected:
    void SetUp() override { database = std::make_unique<PhraseDB>(); }
    void TearDown() override
    {
        database.reset();
        ClearGeneratorList();
    }
    std::unique_ptr<PhraseDB> database;
};
} // namespace

// The length setting is the user's: a regeneration records the length it resolved to beside it, so "the
// phrase's length" and a count of bars still follow the phrase and the signature the next time.
TEST_F(RhythmLengthSetting, SurvivesRegenerationAndFollowsTheNewLength)
{
    struct Case
    {
        const char* label;
        int32_t setting;
        int32_t firstLength;
        RenderContext::TimeSignature firstSignature;
        int32_t secondLength;
        RenderContext::TimeSignature secondSignature;
        std::vector<int> strongStarts; // after the second regeneration
        int32_t resolved;
    };
    const Case cases[] = {
        // Nine quarters of one pattern, not a bar's pattern repeated (0, 768, 1024, 1792).
        {"same as the phrase, made longer", 0, 1024, {4, 4}, 2048, {4, 4}, {0, 768, 1536}, 2048},
        // A bar of 4/4 after one of 3/4: the pattern starts again at 1024, not at 768.
        {"one bar, signature changed", -1, 1536, {3, 4}, 2048, {4, 4}, {0, 768, 1024, 1792}, 1024},
        {"two bars of 3/4", -2, 1024, {4, 4}, 3072, {3, 4}, {0, 768, 1536, 2304}, 1536},
        {"ticks", 512, 1024, {4, 4}, 2048, {4, 4}, {0, 512, 1024, 1536}, 512},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::unique_ptr<PhraseInstance> phrase = AccentedQuarters(c.setting, c.firstLength);
        Regenerate(*phrase, c.firstSignature);
        const PhraseController& rhythm = *phrase->definition.rhythm_generator;
        EXPECT_EQ(rhythm.rhythm_length, c.setting);

        phrase->SetLength(c.secondLength, PhraseInstance::kSetGeneratorLength, false);
        Regenerate(*phrase, c.secondSignature);
        EXPECT_EQ(rhythm.rhythm_length, c.setting);
        EXPECT_EQ(rhythm.rhythm_length_fixed, c.resolved);
        EXPECT_EQ(phrase->rendered_notes.length, c.secondLength);
        EXPECT_EQ(StrongStarts(phrase->rendered_notes), c.strongStarts);
    }
}

} // namespace rhythm_length_setting_test
