// The model's call into the melody engine: a regeneration request on a "Motive Generator" with melody
// settings generates its melody anew through the installed regenerator, before the run renders it.
#include "model/controller/MelodyRegeneratorHook.h"

#include "model/controller/ControllerCompanion.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// The regenerator is installed as a plain function pointer and can't carry state, so the calls are
// recorded here. The pointers are only compared, never followed.
std::vector<std::pair<PhraseController*, int32_t>> gRegenerated;

void RecordRegeneration(PhraseController& generator, int32_t length)
{
    gRegenerated.emplace_back(&generator, length);
}

// Stands for melody settings whose content plays no part: these tests only depend on whether the
// generator has any.
class StandInMelody final : public ControllerCompanion
{
public:
    std::unique_ptr<ControllerCompanion> Clone() const override { return std::make_unique<StandInMelody>(); }
    void Flatten(PBuffer*) const override {}
    int32_t Unflatten(PBuffer*) override { return 0; }
};

class MelodyRegeneratorHook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record outlives each fixture, so entries of an earlier test are dropped before the
        // hook is installed.
        gRegenerated.clear();
        melody_regenerator::Install(&RecordRegeneration);
        def.length = 2048;
        def.note_generator = std::make_unique<PhraseController>();
        def.note_generator->name = "Motive Generator";
        def.note_generator->melody_settings = std::make_unique<StandInMelody>();
    }
    // The installed function is shared by the whole program; without this, later tests would still
    // call into the recorder.
    void TearDown() override { melody_regenerator::Install(nullptr); }

    PhraseDef def;
};
} // namespace

TEST_F(MelodyRegeneratorHook, RegenerationRequestGeneratesTheMelody)
{
    def.RequestRegeneration(true, true, false);
    ASSERT_EQ(gRegenerated.size(), 1u);
    EXPECT_EQ(gRegenerated[0].first, def.note_generator.get());
    EXPECT_EQ(gRegenerated[0].second, 2048);
    // The melody is made at once, yet the flag stays set, so the run still has its own
    // regeneration to do.
    EXPECT_NE(def.flags & PhraseDef::kRegenerate, 0u);
}

// Each step breaks one condition and leaves the others met, so an empty record can be put down to
// that condition: the notes not asked for, no melody settings, another generator name, and no
// regenerator installed.
TEST_F(MelodyRegeneratorHook, OnlyMotiveGeneratorsWithMelodiesAndOnlyForTheirNotes)
{
    def.RequestRegeneration(true, false, false); // the rhythm alone keeps the melody
    EXPECT_TRUE(gRegenerated.empty());

    def.note_generator->melody_settings.reset();
    def.RequestRegeneration(true, true, false);
    EXPECT_TRUE(gRegenerated.empty());

    // The settings are put back so that only the changed name can stop the call.
    def.note_generator->melody_settings = std::make_unique<StandInMelody>();
    def.note_generator->name = "Melody Generator";
    def.RequestRegeneration(true, true, false);
    EXPECT_TRUE(gRegenerated.empty());

    def.note_generator->name = "Motive Generator";
    melody_regenerator::Install(nullptr);
    def.RequestRegeneration(true, true, false); // nothing installed: nothing happens
    // A null generator is accepted too: the call returns and records nothing.
    RegenerateMotiveGeneratorMelody(nullptr, 100);
    EXPECT_TRUE(gRegenerated.empty());
}
