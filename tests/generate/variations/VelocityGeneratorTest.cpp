/*
 * Runs the velocity generator on hand-made phrases and checks what it leaves in the notes.
 * Generator builds the variation and sets its seven wave parameters, Quarters makes the phrase,
 * and Levels reads the result back. A run on one phrase writes note levels and sets expr to 1; a
 * run on a track range writes expr as a gain and leaves the levels alone. With linearity 0, a wave
 * value f becomes f * 0.5 + 0.5, is clamped to 0..1 and, for levels, multiplied by 127 and cut to
 * an integer. The display curve and the shared random state are checked as well.
 */
#include "generate/variations/VelocityGenerator.h"
#include "generate/variations/VariationTemplates.h"
#include "generate/variations/WaveFunction.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
namespace vg = velocity_generator_param;
namespace wf = wave_function;

// Only kind lacks a default, so a case can stop after the values it needs. The cases fill the
// fields by position, so their order must not change.
struct Wave
{
    int kind;
    float frequency = 0.1f, amplitude = 1.0f, phase = 0.0f, offset = 0.0f, linearity = 0.0f,
          randomness = 0.0f;
};

std::unique_ptr<PhraseController> Generator(const Wave& w)
{
    auto generator = BuildVariation("Velocity Generator");
    EXPECT_NE(generator, nullptr);
    generator->SetParamValue(vg::kFunction, static_cast<float>(w.kind));
    generator->SetParamValue(vg::kFrequency, w.frequency);
    generator->SetParamValue(vg::kAmplitude, w.amplitude);
    generator->SetParamValue(vg::kPhase, w.phase);
    generator->SetParamValue(vg::kOffset, w.offset);
    generator->SetParamValue(vg::kLinearity, w.linearity);
    generator->SetParamValue(vg::kRandomness, w.randomness);
    return generator;
}

// Notes lie at i * step from the start of the phrase, whatever its position. expr starts at 0.5,
// so a note that a run passed over can be told from one it wrote.
std::unique_ptr<PhraseInstance> Quarters(int count, int32_t length, int32_t position = 0, int step = 256)
{
    auto instance = std::make_unique<PhraseInstance>();
    instance->start = position;
    instance->length = length;
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent note(i * step, 128, 60, 100);
        note.expr = 0.5f;
        instance->rendered_notes.AddEvent(note);
    }
    return instance;
}

std::vector<int> Levels(const PhraseInstance& instance)
{
    std::vector<int> levels;
    for (int i = 0; i < instance.rendered_notes.CountEvents(); ++i)
        levels.push_back(instance.rendered_notes.EventAt(i).level);
    return levels;
}

TEST(VelocityGeneratorTest, PhraseLevelsFollowTheFunction)
{
    struct Case
    {
        const char* what;
        Wave wave;
        int count, step;
        int32_t length;
        std::vector<int> levels;
    };
    // Levels are cut, not rounded. The sine takes 6.28 for a full turn, so its peak sin(1.57)
    // stays just under 1 and gives 126, not 127. The ramp at tick 1024 of 4096 is -0.5, hence 0.25
    // * 127 = 31.75 and level 31. Phase 0.5 lifts the ramp by 1, so its last note reaches 1.5 and
    // is held at 127.
    const Case cases[] = {
        {"sine of four beats", {wf::kSine, 0.25f}, 5, 256, 4096, {63, 126, 63, 0, 63}},
        {"square", {wf::kSquare, 0.5f}, 4, 256, 4096, {127, 0, 127, 0}},
        {"linear", {wf::kLinear}, 4, 1024, 4096, {0, 31, 63, 95}},
        {"linear from the middle", {wf::kLinear, 0.1f, 1.0f, 0.5f}, 4, 1024, 4096, {63, 95, 127, 127}},
        {"offset only", {wf::kSine, 0.3f, 0.0f, 0.0f, 0.5f}, 3, 333, 4096, {127, 127, 127}},
        // The mid value 0.5 bent by linearity 1: 1 - 0.5^11, just short of full.
        {"bent upwards", {wf::kSine, 0.25f, 1.0f, 0.0f, 0.0f, 1.0f}, 1, 256, 4096, {126}},
        {"unknown kind", {7, 0.25f, 1.0f}, 2, 256, 4096, {63, 63}},
        {"zero length ramp", {wf::kLinear}, 1, 256, 0, {0}},
    };
    RenderContext context;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The phrase starts at song tick 2048, yet the first ramp level is 0: on a single phrase
        // the wave is read at the tick within the phrase.
        auto instance = Quarters(c.count, c.length, 2048, c.step);
        Generator(c.wave)->Run(instance.get(), context);
        EXPECT_EQ(Levels(*instance), c.levels);
        for (int i = 0; i < instance->rendered_notes.CountEvents(); ++i)
            EXPECT_FLOAT_EQ(instance->rendered_notes.EventAt(i).expr, 1.0f);
    }
}

TEST(VelocityGeneratorTest, DisplayIsDrawnWhenAParameterChanged)
{
    RenderContext context;
    auto generator = Generator({wf::kLinear});
    auto instance = Quarters(1, 1024);
    generator->Run(instance.get(), context);
    const PhraseParameter& display = *generator->ParameterAt(vg::kDisplay);
    // Every 32 ticks up to one step past the end: 0 .. 1024.
    ASSERT_EQ(display.curve.CountPoints(), 33);
    for (int i = 0; i < display.curve.CountPoints(); ++i)
    {
        EXPECT_EQ(display.curve.PointAt(i).tick, i * 32);
        EXPECT_NEAR(display.curve.PointAt(i).value, std::min(i * 32 / 1024.0f, 1.0f), 1e-5f);
    }
    // The length in quarters: 1024 / 256 = 4.
    EXPECT_FLOAT_EQ(display.range2_lo, 4.0f);
    // The run clears the changed flag on every parameter; one left set would make the next run
    // draw the curve again.
    for (int i = 0; i < generator->CountParameters(); ++i)
        EXPECT_EQ(generator->ParameterAt(i)->flags & PhraseParameter::kChanged, 0u) << i;

    // Unchanged parameters keep the picture; a flagged change redraws it for the new length.
    auto longer = Quarters(1, 2048);
    generator->Run(longer.get(), context);
    EXPECT_EQ(generator->ParameterAt(vg::kDisplay)->curve.CountPoints(), 33);
    // The length is brought up to date, 2048 / 256 = 8, even though the 33 old points stay.
    EXPECT_FLOAT_EQ(generator->ParameterAt(vg::kDisplay)->range2_lo, 8.0f);
    generator->ParameterAt(vg::kFrequency)->flags |= PhraseParameter::kChanged;
    generator->Run(longer.get(), context);
    // 2048 / 32 steps and the end point make 65.
    EXPECT_EQ(generator->ParameterAt(vg::kDisplay)->curve.CountPoints(), 65);
}

TEST(VelocityGeneratorTest, RandomnessDrawsFromTheProgramWideState)
{
    RenderContext context;
    auto generator = Generator({wf::kSine, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f, 0.6f});
    auto warmup = Quarters(1, 1024);
    generator->Run(warmup.get(), context); // draws the display

    const RandomState start{0x0123456789ABCDEFull, 0x0FEDCBA987654321ull};
    // Seeded after the warm-up run, so that drawing the display cannot use up numbers of the
    // sequence checked below.
    SetGlobalRandomState(start);
    auto instance = Quarters(3, 1024);
    generator->Run(instance.get(), context);

    RandomState reference = start;
    std::vector<int> expected;
    for (int i = 0; i < 3; ++i)
    {
        // One number per note, in note order. u lies in 0..1, so u * 0.6 - 0.3 moves the wave by
        // at most 0.3 either way.
        const float u = RandomFraction15(RandomStep(reference));
        const float f = EvaluateWaveFunction(i * 256, wf::kSine, 0.25f, 0.5f, 0, 0, 1024) + u * 0.6f - 0.3f;
        expected.push_back(static_cast<int>(std::clamp(f * 0.5f + 0.5f, 0.0f, 1.0f) * 127.0f));
    }
    EXPECT_EQ(Levels(*instance), expected);
    // Three notes must take exactly three steps; a further draw after the last note would leave
    // the levels right but fail here.
    EXPECT_EQ(GetGlobalRandomState(), reference);
}

TEST(VelocityGeneratorTest, OnATrackTheGainsFollowTheSongAndTheLevelsStay)
{
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < 4; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    // The expected gains divide by this length, so a wrong total of the four slots stops the test
    // here.
    ASSERT_EQ(song.GetRootFragment()->length, 4096);
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);

    auto first = Quarters(2, 1024, 0, 512);
    auto second = Quarters(2, 1024, 2048, 512);
    auto outside = Quarters(1, 1024, 8192);
    first->track = second->track = outside->track = track;
    const RangePhrase phrases[] = {
        {first.get(), 0, 0, 1024}, {second.get(), 2048, 0, 1024}, {outside.get(), 8192, 0, 1024}};
    const TrackRange range{phrases, track, 0, 4096};
    RenderContext context;
    auto generator = Generator({wf::kLinear});
    generator->Run(range, context);

    // The ramp spans the whole song: song ticks 0, 512, 2048 and 2560 of 4096.
    const float gains[] = {0.0f, 0.125f, 0.5f, 0.625f};
    // The gain replaces expr instead of scaling it: the second note ends at 0.125, not at 0.5 *
    // 0.125.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(first->rendered_notes.EventAt(i).expr, gains[i], 1e-5f);
        EXPECT_NEAR(second->rendered_notes.EventAt(i).expr, gains[2 + i], 1e-5f);
        EXPECT_EQ(first->rendered_notes.EventAt(i).level, 100);
        EXPECT_EQ(second->rendered_notes.EventAt(i).level, 100);
    }
    // This phrase starts beyond the end of the range at 4096, so it keeps the 0.5 it was made
    // with.
    EXPECT_FLOAT_EQ(outside->rendered_notes.EventAt(0).expr, 0.5f);
    EXPECT_FLOAT_EQ(generator->ParameterAt(vg::kDisplay)->range2_lo, 16.0f);
    // The instances refer to the track, so they are released while the song is still alive.
    first.reset();
    second.reset();
    outside.reset();
}
} // namespace
