#include "generate/PhraseBuiltIns.h"

#include "framework/PBuffer.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
} // namespace

// A generated phrase with a rhythm generator and two variations, as a composition stores it, reads back whole
// through the real registries: every controller finds its built-in template and the bytes come back the same.
TEST(PhraseBuiltIns, GeneratedPhraseWithVariationsRoundTrips)
{
    RegisterPhraseBuiltIns();
    RegisterPhraseBuiltIns(); // twice is harmless

    PhraseDef def;
    def.name.SetTo("Bass Generator");
    def.length = 2048;
    def.notes.length = 2048; // a stored list of length 0 would read back with the phrase's length
    def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
    def.note_generator = controller_templates::Create(TemplateKind::Generator, "Bass Generator");
    def.rhythm_generator = controller_templates::Create(TemplateKind::RhythmGenerator, "Rhythm Lab");
    ASSERT_NE(def.note_generator, nullptr);
    ASSERT_NE(def.rhythm_generator, nullptr);
    ASSERT_GT(def.note_generator->CountParameters(), 0);
    def.note_generator->SetParamValueByKey(def.note_generator->ParameterAt(0)->key.String(), 1.0f);

    PhraseInstance instance(&def);
    const auto expression = BuildVariation("Expression");
    const auto swing = BuildVariation("Swing");
    ASSERT_NE(expression, nullptr);
    ASSERT_NE(swing, nullptr);
    instance.AddVariation(*expression, -1);
    instance.AddVariation(*swing, -1);

    PBuffer written;
    instance.Flatten(&written);

    PBuffer in = written.ReadingView();
    PhraseInstance read;
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), written.Length());

    ASSERT_NE(read.definition.note_generator, nullptr);
    ASSERT_NE(read.definition.rhythm_generator, nullptr);
    EXPECT_STREQ(read.definition.note_generator->name.String(), "Bass Generator");
    EXPECT_FALSE(read.definition.note_generator->IsMissing());
    EXPECT_STREQ(read.definition.rhythm_generator->name.String(), "Rhythm Lab");
    EXPECT_FALSE(read.definition.rhythm_generator->IsMissing());
    ASSERT_EQ(read.GetVariationCount(), 2);
    EXPECT_STREQ(read.GetVariation(0)->name.String(), "Expression");
    EXPECT_STREQ(read.GetVariation(1)->name.String(), "Swing");
    EXPECT_FALSE(read.GetVariation(0)->IsMissing());
    EXPECT_FALSE(read.GetVariation(1)->IsMissing());

    PBuffer again;
    read.Flatten(&again);
    const auto a = WrittenBytes(again), w = WrittenBytes(written);
    size_t at = 0;
    while (at < a.size() && at < w.size() && a[at] == w[at])
        ++at;
    EXPECT_EQ(a, w) << "first difference at " << at << " of " << w.size() << "/" << a.size();
}

// Stored data written under the older names reads into today's templates.
TEST(PhraseBuiltIns, OlderNamesFindTheirTemplates)
{
    RegisterPhraseBuiltIns();
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "Drum Accents 8ths&16ths"),
              "Accents 4ths/8ths/16ths");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "Melody Editor"), "Motive Generator");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "bass generator"), "Bass Generator");
    EXPECT_TRUE(controller_templates::Find(TemplateKind::Variation, "No Such Variation").empty());
}
