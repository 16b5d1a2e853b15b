#include "generate/generators/RhythmFitting.h"

#include "framework/PRandom.h"
#include "framework/SeedTime.h"
#include "generate/generators/DivisionRhythms.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/RhythmLabModel.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

namespace
{
constexpr int32_t kFitQuarter = 256;

// "Simple Divisions" (its division lengths come from its menu): the triplet ones are never chosen.
constexpr bool IsTripletFitDivision(size_t index)
{
    return index % 3 == 2 && index < 18;
}

using FitRow = std::array<float, 6>;

// "Schillinger's Interference": durations and phases of its three trains, in trial order.
std::vector<FitRow> SchillingerRows()
{
    std::vector<FitRow> rows;
    const auto add = [&rows](float d1, float p1, float d2, float p2, float d3, float p3) {
        rows.push_back({d1, p1, d2, p2, d3, p3});
    };
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            add(3, i, 2, j, 0, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            add(4, i, 3, j, 0, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k)
                add(4, i, 3, j, 2, k);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j)
            add(5, i, 2, j, 0, 0);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            add(5, i, 3, j, 0, 0);
    add(5, 0, 3, 0, 2, 0);
    add(5, 0, 4, 0, 0, 0);
    add(5, 0, 4, 0, 2, 0);
    add(5, 0, 4, 0, 3, 0);
    add(7, 0, 2, 0, 0, 0);
    return rows;
}
constexpr int kSchillingerFitPulseWidths = 5;

constexpr std::array<std::array<float, 3>, 19> kPolyrhythmDivisions = {{
    {3, 2, 1}, {4, 3, 1}, {5, 2, 1}, {5, 3, 1}, {5, 4, 1}, {5, 4, 3}, {6, 4, 1},
    {6, 4, 5}, {8, 3, 1}, {8, 5, 1}, {8, 6, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1},
    {4, 1, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 1}, {8, 1, 1},
}};
constexpr std::array<float, 16> kPolyrhythmBeats = {4, 3, 2, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

constexpr std::array<std::array<float, 2>, 10> kSmoothDurationPairs = {{
    {1, 1},
    {1, 2},
    {2, 2},
    {2, 3},
    {3, 3},
    {3, 4},
    {4, 4},
    {4, 5},
    {5, 5},
    {0, 1},
}};
constexpr int kSmoothTrialsPerPair = 1000;
constexpr uint64_t kFitSeedWordMask = (uint64_t{1} << 48) - 1;

// The scratch side of a fitting: a fresh copy of the built-in generator, run on a phrase of its own in a
// neutral C major context, so the trials never touch the phrase or the generator being fitted.
class FitTrials
{
public:
    FitTrials(const PhraseController& generator, int32_t length, int32_t count)
        : fScratch(CreateGeneratorByName(generator.name.String())), fWanted(std::max(count, 1))
    {
        fContext.Reset();
        fInstance.SetLengthOnly(length);
    }

    // A copy of the same generator could be made (the generator list knows it).
    bool IsReady() const { return fScratch->name.View() == fGeneratorName; }
    void SetGeneratorName(std::string_view name) { fGeneratorName = name; }

    PhraseController& Scratch() { return *fScratch; }
    int32_t Wanted() const { return fWanted; }

    // Runs the scratch generator as it is set now; the notes it made.
    int32_t Run()
    {
        fInstance.definition.rhythm.Clear(-1);
        fScratch->Run(&fInstance, fContext);
        int32_t notes = 0;
        for (const PhraseNoteEvent& event : fInstance.definition.rhythm.events)
            if (!event.IsDeleted()) ++notes;
        return notes;
    }

    // Runs one trial; true when it becomes the best so far: it reaches the wanted count with less excess
    // than every earlier one (the first of equal ones stays).
    bool Try()
    {
        const int32_t notes = Run();
        if (notes < fWanted) return false;
        const int64_t excess = int64_t{notes} - fWanted;
        if (fFound && excess >= fBestExcess) return false;
        fFound = true;
        fBestExcess = excess;
        return true;
    }

    bool Found() const { return fFound; }

private:
    std::unique_ptr<PhraseController> fScratch;
    std::string_view fGeneratorName;
    RenderContext fContext;
    PhraseInstance fInstance;
    int32_t fWanted;
    bool fFound = false;
    int64_t fBestExcess = 0;
};

// The indices are the generators' own (clamped to their parameters, as every index write is).
void SetFitValues(PhraseController& controller, std::initializer_list<std::pair<int32_t, float>> values)
{
    for (const auto& [index, value] : values)
        controller.SetParamValue(index, value);
}

void FitSubdivision(PhraseController& generator, int32_t count)
{
    generator.SetParamValue(1, count < 1 ? 0.0f : static_cast<float>(count - 1));
}

void FitSimpleDivisions(PhraseController& generator, int32_t length, int32_t count)
{
    const int64_t wanted = std::max(count, 1);
    int32_t best = 0;
    int64_t bestExcess = -1;
    for (size_t index = 0; index < std::size(kSimpleDivisionTicks); ++index)
    {
        if (IsTripletFitDivision(index)) continue;
        const int64_t events = length / kSimpleDivisionTicks[index];
        if (events < wanted) continue;
        if (bestExcess < 0 || events - wanted < bestExcess)
        {
            bestExcess = events - wanted;
            best = static_cast<int32_t>(index);
        }
    }
    generator.SetParamValue(0, static_cast<float>(best));
}

void FitGenericRhythm(PhraseController& generator, int32_t length, int32_t count)
{
    if (length <= 0) return; // no span to spread notes over
    const float perQuarter = static_cast<float>(std::max(count, 1)) *
                             (static_cast<float>(kFitQuarter) / static_cast<float>(length));
    float placement = 2.0f;
    if (perQuarter < 0.5f)
        placement = 0.0f;
    else if (perQuarter < 1.5f)
        placement = 1.0f;
    else if (perQuarter >= 2.5f)
        placement = 3.0f;
    SetFitValues(generator, {{0, perQuarter}, {1, placement}});
}

void FitProbabilisticRhythm(PhraseController& generator, int32_t length, int32_t count)
{
    if (length <= 0) return;
    const float notes = static_cast<float>(std::max(count, 1));
    const auto per = [&](float ticks) { return notes * ticks / static_cast<float>(length); };
    float division = 0.0f;
    float density = 1.0f;
    const float quarters = per(256.0f);
    if (quarters < 0.25f)
    {
        if (const float halves = per(512.0f); halves > 0.25f)
        {
            division = 3.0f;
            density = halves;
        }
        else if (const float wholes = per(1024.0f); wholes > 0.25f)
        {
            division = 5.0f;
            density = wholes;
        }
        else
        {
            division = 7.0f;
            density = per(2048.0f);
        }
    }
    else if (quarters < 0.75f)
    {
        division = 2.0f;
        density = quarters;
    }
    else if (const float eighths = per(128.0f); eighths < 0.75f)
    {
        division = 1.0f;
        density = eighths;
    }
    else
    {
        const float sixteenths = per(64.0f);
        division = 0.0f;
        density = sixteenths >= 0.75f ? 1.0f : sixteenths;
    }
    SetFitValues(generator, {{0, division}, {1, density}});
}

void FitToggleDivisions(PhraseController& generator, FitTrials& trials)
{
    float best = 0.0f;
    for (int toggle = 1; toggle <= 255; ++toggle)
    {
        trials.Scratch().SetParamValue(0, static_cast<float>(toggle));
        if (trials.Try()) best = static_cast<float>(toggle);
    }
    if (trials.Found()) generator.SetParamValue(0, best);
}

void FitSchillinger(PhraseController& generator, FitTrials& trials)
{
    FitRow bestRow{};
    float bestWidth = 0.0f;
    for (const FitRow& row : SchillingerRows())
    {
        for (int32_t i = 0; i < 6; ++i)
            trials.Scratch().SetParamValue(i, row[static_cast<size_t>(i)]);
        for (int width = 0; width < kSchillingerFitPulseWidths; ++width)
        {
            trials.Scratch().SetParamValue(6, static_cast<float>(width));
            if (trials.Try())
            {
                bestRow = row;
                bestWidth = static_cast<float>(width);
            }
        }
    }
    if (!trials.Found()) return;
    for (int32_t i = 0; i < 6; ++i)
        generator.SetParamValue(i, bestRow[static_cast<size_t>(i)]);
    generator.SetParamValue(6, bestWidth);
}

void FitPolyrhythm(PhraseController& generator, FitTrials& trials)
{
    std::array<float, 3> bestDivisions{};
    float bestBeats = 0.0f;
    for (const auto& divisions : kPolyrhythmDivisions)
    {
        SetFitValues(trials.Scratch(), {{0, divisions[0]}, {1, divisions[1]}, {2, divisions[2]}});
        for (const float beats : kPolyrhythmBeats)
        {
            trials.Scratch().SetParamValue(3, beats);
            if (trials.Try())
            {
                bestDivisions = divisions;
                bestBeats = beats;
            }
        }
    }
    if (trials.Found())
        SetFitValues(generator,
                     {{0, bestDivisions[0]}, {1, bestDivisions[1]}, {2, bestDivisions[2]}, {3, bestBeats}});
}

void FitEuclidean(PhraseController& generator, FitTrials& trials, int32_t length)
{
    // Euclidean parameters: 0 steps, 1 notes, 4 division of the step grid.
    const auto set = [](PhraseController& controller, float division, float steps, float notes) {
        SetFitValues(controller, {{4, division}, {0, steps}, {1, notes}});
    };

    // First the obvious grid: one step per quarter, eighth or sixteenth, the wanted notes spread over it.
    const int64_t quarters = length / kFitQuarter;
    const int64_t wanted = trials.Wanted();
    int64_t steps = 0;
    float division = 0.0f;
    if (wanted < quarters)
        steps = quarters;
    else if (wanted < 2 * quarters)
        steps = 2 * quarters, division = 1.0f;
    else if (wanted < 4 * quarters)
        steps = 4 * quarters, division = 2.0f;
    if (steps > 0)
    {
        set(trials.Scratch(), division, static_cast<float>(steps), static_cast<float>(wanted));
        if (trials.Run() == wanted)
        {
            set(generator, division, static_cast<float>(steps), static_cast<float>(wanted));
            return;
        }
    }

    std::array<float, 3> best{};
    for (int grid = 0; grid <= 2; ++grid)
        for (int gridSteps = 2; gridSteps <= 31; ++gridSteps)
            for (int notes = 1; notes < gridSteps; ++notes)
            {
                set(trials.Scratch(), static_cast<float>(grid), static_cast<float>(gridSteps),
                    static_cast<float>(notes));
                if (trials.Try())
                    best = {static_cast<float>(grid), static_cast<float>(gridSteps),
                            static_cast<float>(notes)};
            }
    if (trials.Found()) set(generator, best[0], best[1], best[2]);
}

// A new seed as stored seeds are made: each word one step of the global state plus the clock, in 48 bits.
RandomState SmoothTrialSeed()
{
    // A seed at time 0 hands over two guarded global steps unmixed: the first step's output as the first
    // word, the sum of both as the second.
    RandomState steps;
    RandomSeedAt(&steps, 0);
    const uint64_t first = (steps.s0 + static_cast<uint64_t>(SeedTimeMicros())) & kFitSeedWordMask;
    const uint64_t second =
        (steps.s1 - steps.s0 + static_cast<uint64_t>(SeedTimeMicros())) & kFitSeedWordMask;
    return RandomState{first, second};
}

void FitSmoothRhythm(PhraseController& generator, FitTrials& trials)
{
    PhraseController& scratch = trials.Scratch();
    std::array<float, 3> best{};
    RandomState bestState{};
    for (const float allow : {0.0f, 1.0f})
        for (const auto& pair : kSmoothDurationPairs)
        {
            SetFitValues(scratch, {{0, pair[0]}, {1, pair[1]}, {2, allow}});
            for (int trial = 0; trial < kSmoothTrialsPerPair; ++trial)
            {
                PhraseParameter* drawn = scratch.ParameterAt(0);
                if (drawn == nullptr) return;
                drawn->random_state = SmoothTrialSeed();
                if (trials.Try())
                {
                    best = {pair[0], pair[1], allow};
                    bestState = drawn->random_state;
                }
            }
        }
    if (!trials.Found()) return;
    SetFitValues(generator, {{0, best[0]}, {1, best[1]}, {2, best[2]}});
    if (PhraseParameter* drawn = generator.ParameterAt(0)) drawn->random_state = bestState;
}

void FitRhythmLab(PhraseController& generator, int32_t length, int32_t count)
{
    if (!generator.accent_model)
    {
        auto model = std::make_unique<SuperRhythm>();
        model->SetLength(length);
        generator.accent_model = std::move(model);
    }
    if (auto* model = dynamic_cast<SuperRhythm*>(generator.accent_model.get()))
        model->note_count = std::max(count, 1);
}
} // namespace

std::unique_ptr<PhraseController> CreateGeneratorByName(const char* name)
{
    return CreateRhythmController(name);
}

void FitRhythmGenerator(PhraseController* generator, int32_t length, int32_t count)
{
    if (generator == nullptr) return;
    const std::string_view name = generator->name.View();
    if (name == "Subdivision") return FitSubdivision(*generator, count);
    if (name == "Simple Divisions") return FitSimpleDivisions(*generator, length, count);
    if (name == "Generic Rhythm") return FitGenericRhythm(*generator, length, count);
    if (name == "Probabilistic Rhythm") return FitProbabilisticRhythm(*generator, length, count);
    if (name == "Rhythm Lab") return FitRhythmLab(*generator, length, count);

    using Search = std::function<void(FitTrials&)>;
    Search search;
    if (name == "Toggle Divisions")
        search = [generator](FitTrials& trials) { FitToggleDivisions(*generator, trials); };
    else if (name == "Schillinger's Interference")
        search = [generator](FitTrials& trials) { FitSchillinger(*generator, trials); };
    else if (name == "Polyrhythm")
        search = [generator](FitTrials& trials) { FitPolyrhythm(*generator, trials); };
    else if (name == "Euclidean Rhythm")
        search = [generator, length](FitTrials& trials) { FitEuclidean(*generator, trials, length); };
    else if (name == "Smooth Rhythm")
        search = [generator](FitTrials& trials) { FitSmoothRhythm(*generator, trials); };
    else
        return;
    FitTrials trials(*generator, length, count);
    trials.SetGeneratorName(name);
    // Without the built-in generator there is nothing to try the values on.
    if (trials.IsReady()) search(trials);
}
