#include "playback/TranscriptionNetwork.h"

#include "../support/RunProgram.h"
#include "../support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace
{

// ctest names the source tree; a test binary started by hand finds it from this file's place.
std::string SourceRoot()
{
    const char* env = std::getenv("VQ_SOURCE_DIR");
    return env != nullptr && *env != '\0'
               ? std::string(env)
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

const std::string kModels = SourceRoot() + "/data/models/basic-pitch";
const std::string kOracle = SourceRoot() + "/tests/playback/transcription_network_oracle.py";

} // namespace

TEST(TranscriptionNetwork, StreamingRowsEqualTheWholeMatrixConvolution)
{
    TranscriptionNetwork network;
    std::string error;
    ASSERT_TRUE(network.Load(kModels, &error)) << error;
    ScratchFolder folder;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int32_t frames : {1, 10, 11, 200})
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

        network.Reset();
        network.MarkEnd(frames);
        std::vector<float> contour(264), note(88), onset(88);
        for (int32_t step = 0; step < frames + TranscriptionNetwork::kDelay; ++step)
        {
            network.Step(step < frames ? features.data() + static_cast<size_t>(step) * 264 * 8 : nullptr,
                         contour.data(), note.data(), onset.data());
            const int32_t row = step - TranscriptionNetwork::kDelay;
            if (row < 0) continue;
            const float* wantContour = expected.data() + static_cast<size_t>(row) * 264;
            const float* wantNote =
                expected.data() + static_cast<size_t>(frames) * 264 + static_cast<size_t>(row) * 88;
            const float* wantOnset =
                expected.data() + static_cast<size_t>(frames) * (264 + 88) + static_cast<size_t>(row) * 88;
            for (int32_t b = 0; b < 264; ++b)
                ASSERT_NEAR(contour[static_cast<size_t>(b)], wantContour[b], 1e-4)
                    << "contour row " << row << " bin " << b;
            for (int32_t b = 0; b < 88; ++b)
            {
                ASSERT_NEAR(note[static_cast<size_t>(b)], wantNote[b], 1e-4)
                    << "note row " << row << " bin " << b;
                ASSERT_NEAR(onset[static_cast<size_t>(b)], wantOnset[b], 1e-4)
                    << "onset row " << row << " bin " << b;
            }
        }
    }
}

TEST(TranscriptionNetwork, RefusesModelsThatDoNotFit)
{
    ScratchFolder folder;
    TranscriptionNetwork network;
    std::string error;
    EXPECT_FALSE(network.Load(folder.Path(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    for (const char* name : {"cnn_contour_model.json", "cnn_note_model.json", "cnn_onset_1_model.json"})
        std::filesystem::copy_file(kModels + "/" + name, folder / name);
    // The onset network given the note network's text: loads as JSON, but its sizes are wrong.
    std::filesystem::copy_file(kModels + "/cnn_note_model.json", folder / "cnn_onset_2_model.json");
    EXPECT_FALSE(network.Load(folder.Path(), &error));
    EXPECT_NE(error.find("sizes"), std::string::npos) << error;
    WriteTextFile(folder / "cnn_onset_2_model.json", R"({"layers": [{"type": "lstm"}]})");
    EXPECT_FALSE(network.Load(folder.Path(), &error));
    WriteTextFile(folder / "cnn_onset_2_model.json", "{not json");
    EXPECT_FALSE(network.Load(folder.Path(), &error));
}
