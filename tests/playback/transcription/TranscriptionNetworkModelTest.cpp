#include "playback/transcription/TranscriptionNetworkModel.h"

#include "fileio/FileUtilities.h"
#include "playback/transcription/BasicPitchModel.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace TranscriptionNetworkModelTest
{

// ctest names the source tree; a test binary started by hand finds it from this file's place.
std::string SourceRoot()
{
    const char* env = std::getenv("VQ_SOURCE_DIR");
    return env != nullptr && *env != '\0' ? std::string(env)
                                          : std::filesystem::path(__FILE__)
                                                .parent_path()
                                                .parent_path()
                                                .parent_path()
                                                .parent_path()
                                                .string();
}

const std::string kModels = SourceRoot() + "/data/models/basic-pitch";
const std::string kOracle = SourceRoot() + "/tests/playback/transcription_network_oracle.py";

// The graph against the JSON layers applied by numpy in double precision: every row of the three outputs,
// for takes shorter than every kernel, around the networks' reach, and longer than one of the pieces the
// stack is run in (so that rows on both sides of a seam are checked).
TEST(TranscriptionNetworkModel, RowsEqualTheJsonLayersOverTheWholeStack)
{
    TranscriptionNetworkModel model(BuiltInBasicPitchModel().networks);
    ScratchFolder folder;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int32_t frames : {1, 10, 11, 200, 2100})
    {
        SCOPED_TRACE(frames);
        std::vector<float> features(static_cast<size_t>(frames) * 264 * 8);
        for (float& x : features)
            x = value(random);
        const std::string in = folder / "features.f32";
        const std::string out = folder / "rows.f32";
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(features.data()),
                   static_cast<std::streamsize>(features.size() * 4));
        ASSERT_EQ(
            test_support::RunProgram({"/usr/bin/python3", kOracle, kModels, in, std::to_string(frames), out}),
            0);
        std::vector<float> expected(static_cast<size_t>(frames) * (264 + 88 + 88));
        std::ifstream(out, std::ios::binary)
            .read(reinterpret_cast<char*>(expected.data()),
                  static_cast<std::streamsize>(expected.size() * 4));

        ActivationMatrix contour, note, onset;
        ASSERT_TRUE(model.Compute(features.data(), frames, contour, note, onset));
        const ActivationMatrix* const got[3] = {&contour, &note, &onset};
        const char* const names[3] = {"contour", "note", "onset"};
        const float* want = expected.data();
        for (int m = 0; m < 3; ++m)
        {
            ASSERT_EQ(got[m]->frames, frames) << names[m];
            for (int32_t row = 0; row < frames; ++row)
                for (int32_t b = 0; b < got[m]->bins; ++b)
                    ASSERT_NEAR(got[m]->At(row, b), *want++, 1e-5)
                        << names[m] << " row " << row << " bin " << b;
        }
    }
}

// The checked-in graph is the one the script makes from the JSON layers beside it.
TEST(TranscriptionNetworkModel, TheGraphIsWhatTheScriptMakesFromTheJsonLayers)
{
    ScratchFolder folder;
    const std::string made = folder / "cnn_model.onnx";
    ASSERT_EQ(test_support::RunProgram({"/usr/bin/python3", "-I", kModels + "/make_cnn_model.py", made}), 0);
    std::vector<uint8_t> fresh, shipped;
    ASSERT_GT(ReadWholeFile(made.c_str(), fresh), 0);
    ASSERT_GT(ReadWholeFile((kModels + "/cnn_model.onnx").c_str(), shipped), 0);
    EXPECT_TRUE(fresh == shipped)
        << "run data/models/basic-pitch/make_cnn_model.py after changing the layers";
    const BasicPitchModel& builtIn = BuiltInBasicPitchModel();
    EXPECT_TRUE(std::equal(builtIn.networks.begin(), builtIn.networks.end(), shipped.begin(), shipped.end()))
        << "the program carries another graph";
}

// The checked-in spectrum graph is the one the script cuts from the published feature model, and the one the
// program carries.
TEST(TranscriptionNetworkModel, TheSpectrumGraphIsWhatTheScriptCutsFromTheFeatureModel)
{
    ScratchFolder folder;
    const std::string made = folder / "log_spectrum_model.onnx";
    ASSERT_EQ(
        test_support::RunProgram({"/usr/bin/python3", "-I", kModels + "/make_log_spectrum_model.py", made}),
        0);
    std::vector<uint8_t> fresh, shipped;
    ASSERT_GT(ReadWholeFile(made.c_str(), fresh), 0);
    ASSERT_GT(ReadWholeFile((kModels + "/log_spectrum_model.onnx").c_str(), shipped), 0);
    EXPECT_TRUE(fresh == shipped)
        << "run data/models/basic-pitch/make_log_spectrum_model.py after changing features_model.onnx";
    const BasicPitchModel& builtIn = BuiltInBasicPitchModel();
    EXPECT_TRUE(std::equal(builtIn.features.begin(), builtIn.features.end(), shipped.begin(), shipped.end()))
        << "the program carries another graph";
}

} // namespace TranscriptionNetworkModelTest
