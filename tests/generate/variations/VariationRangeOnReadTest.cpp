// A variation read from stored bytes (a preset file, a phrase's or a track's chain) brings each slider's
// value into the range the slider declares, whatever the bytes hold; values already in range read back
// unchanged, so such a file writes back byte for byte.
#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/VariationDB.h"
#include "generate/variations/VariationPreset.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace variation_range_on_read_test
{
namespace
{
using Limits = std::numeric_limits<float>;
using Bytes = std::vector<uint8_t>;

bool IsSlider(const PhraseParameter& parameter)
{
    return parameter.kind == parameter_kind::kSlider || parameter.kind == parameter_kind::kHighlightSlider ||
           parameter.kind == parameter_kind::kLabelledSlider ||
           parameter.kind == parameter_kind::kThreePartSlider;
}

Bytes BytesOf(const PBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}

Bytes PresetOf(const PhraseController& variation)
{
    PBuffer out;
    WriteVariationPreset(&out, std::vector<PhraseController*>{const_cast<PhraseController*>(&variation)});
    return BytesOf(out);
}

Bytes InstanceOf(const PhraseController& variation)
{
    PhraseInstance instance;
    instance.AddVariation(variation, 0);
    PBuffer out;
    instance.Flatten(&out);
    return BytesOf(out);
}

// The variation as each reader gives it back: a preset over the library, and a phrase's chain.
struct ReadBack
{
    std::unique_ptr<PhraseController> preset;
    std::unique_ptr<PhraseController> chain;
};

class VariationRangeOnRead : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterPhraseBuiltIns(); }

    ReadBack Read(const PhraseController& variation)
    {
        ReadBack back;
        const Bytes preset = PresetOf(variation);
        PBuffer presetIn = PBuffer::Borrow(preset.data(), static_cast<int32_t>(preset.size()));
        std::vector<std::unique_ptr<PhraseController>> loaded;
        EXPECT_EQ(ReadVariationPreset(&presetIn, fLibrary, &loaded), 0) << variation.name.String();
        if (loaded.size() == 1) back.preset = std::move(loaded[0]);

        const Bytes chain = InstanceOf(variation);
        PBuffer chainIn = PBuffer::Borrow(chain.data(), static_cast<int32_t>(chain.size()));
        PhraseInstance instance;
        EXPECT_EQ(instance.Unflatten(&chainIn), 0) << variation.name.String();
        if (instance.GetVariationCount() == 1)
            back.chain = std::make_unique<PhraseController>(*instance.variations[0]);
        return back;
    }

    VariationDB fLibrary;
};

TEST_F(VariationRangeOnRead, HostileSliderValuesReadAsTheNearestValueInRange)
{
    // value as stored, and where it lands: at the low end, at the high end, or kept.
    enum Lands
    {
        kLow,
        kHigh,
        kKept
    };
    struct Case
    {
        const char* what;
        float (*stored)(const PhraseParameter&);
        Lands lands;
    };
    const Case cases[] = {
        {"NaN", [](const PhraseParameter&) { return Limits::quiet_NaN(); }, kLow},
        {"+inf", [](const PhraseParameter&) { return Limits::infinity(); }, kHigh},
        {"-inf", [](const PhraseParameter&) { return -Limits::infinity(); }, kLow},
        {"float max", [](const PhraseParameter&) { return Limits::max(); }, kHigh},
        {"float lowest", [](const PhraseParameter&) { return Limits::lowest(); }, kLow},
        {"just above", [](const PhraseParameter& p) { return std::max(p.min, p.max) + 1.0f; }, kHigh},
        {"just below", [](const PhraseParameter& p) { return std::min(p.min, p.max) - 1.0f; }, kLow},
        {"the top", [](const PhraseParameter& p) { return std::max(p.min, p.max); }, kKept},
        {"the bottom", [](const PhraseParameter& p) { return std::min(p.min, p.max); }, kKept},
    };
    int checked = 0;
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        for (size_t index = 0; index < spec.parameters.size(); ++index)
        {
            std::unique_ptr<PhraseController> variation = BuildVariation(spec);
            ASSERT_NE(variation, nullptr) << spec.name;
            PhraseParameter& parameter = variation->parameters[index];
            if (!IsSlider(parameter)) continue;
            for (const Case& c : cases)
            {
                const std::string what = std::string(spec.name) + " " + parameter.key.String() + " " + c.what;
                parameter.value = c.stored(parameter);
                const float lo = std::min(parameter.min, parameter.max);
                const float hi = std::max(parameter.min, parameter.max);
                const float expected = c.lands == kLow ? lo : c.lands == kHigh ? hi : parameter.value;
                // The envelope holds the same value, then one in the middle that stays.
                const float middle = lo + (hi - lo) / 2;
                parameter.curve.RemoveAllPoints();
                parameter.curve.AddPoint(0, parameter.value);
                parameter.curve.AddPoint(4096, middle);
                ReadBack back = Read(*variation);
                ASSERT_NE(back.preset, nullptr) << what;
                ASSERT_NE(back.chain, nullptr) << what;
                for (const PhraseController* read : {back.preset.get(), back.chain.get()})
                {
                    const PhraseParameter& got = read->parameters[index];
                    const char* from = read == back.preset.get() ? " (preset)" : " (phrase chain)";
                    EXPECT_EQ(got.value, expected) << what << from;
                    ASSERT_EQ(got.curve.CountPoints(), 2) << what << from;
                    EXPECT_EQ(got.curve.PointAt(0).value, expected) << what << from;
                    EXPECT_EQ(got.curve.PointAt(1).value, middle) << what << from;
                }
                ++checked;
            }
        }
    EXPECT_GT(checked, 0);
}

TEST_F(VariationRangeOnRead, AChainInRangeWritesBackByteForByte)
{
    // Every built-in variation as it comes, and with every slider moved to a value inside its range.
    for (const VariationSpec& spec : BuiltInVariationSpecs())
        for (const bool moved : {false, true})
        {
            std::unique_ptr<PhraseController> variation = BuildVariation(spec);
            ASSERT_NE(variation, nullptr) << spec.name;
            for (PhraseParameter& parameter : variation->parameters)
            {
                if (!IsSlider(parameter)) continue;
                EXPECT_EQ(parameter.Constrain(parameter.value), parameter.value)
                    << spec.name << " " << parameter.key.String() << ": a default outside its slider";
                if (moved) parameter.value = parameter.min + (parameter.max - parameter.min) * 0.375f;
            }
            const std::string what = std::string(spec.name) + (moved ? " moved" : " as built");
            ReadBack back = Read(*variation);
            ASSERT_NE(back.preset, nullptr) << what;
            ASSERT_NE(back.chain, nullptr) << what;
            EXPECT_EQ(PresetOf(*back.preset), PresetOf(*variation)) << what;
            EXPECT_EQ(InstanceOf(*back.chain), InstanceOf(*variation)) << what;
        }
}

TEST_F(VariationRangeOnRead, ATrackChainAndAVariationKeptAsDataAreReadAlike)
{
    // A track's processors are read through the same template reader as a phrase's chain.
    std::unique_ptr<PhraseController> swing = BuildVariation("Swing");
    ASSERT_NE(swing, nullptr);
    const auto slider = std::find_if(swing->parameters.begin(), swing->parameters.end(), IsSlider);
    ASSERT_NE(slider, swing->parameters.end());
    const size_t index = static_cast<size_t>(slider - swing->parameters.begin());
    slider->value = Limits::infinity();
    PBuffer out;
    swing->Flatten(&out);
    PBuffer in = out.ReadingView();
    int32_t result = -1;
    std::unique_ptr<PhraseController> read =
        controller_templates::Read(TemplateKind::Variation, &in, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->parameters[index].value, std::max(slider->min, slider->max));

    // A variation nobody registered keeps its bytes, out-of-range values and all.
    swing->name = "No Such Variation";
    PBuffer unknownOut;
    swing->Flatten(&unknownOut);
    PBuffer unknownIn = unknownOut.ReadingView();
    std::unique_ptr<PhraseController> unknown =
        controller_templates::Read(TemplateKind::Variation, &unknownIn, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->IsMissing());
    PBuffer again;
    unknown->Flatten(&again);
    EXPECT_EQ(BytesOf(again), BytesOf(unknownOut));
}
} // namespace
} // namespace variation_range_on_read_test
