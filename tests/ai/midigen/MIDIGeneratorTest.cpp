#include "ai/midigen/MIDIGenerator.h"

#include "ai/midigen/MIDIGenIoBinding.h"
#include "ai/midigen/MIDIGenModels.h"
#include "ai/midigen/MIDISampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "MIDIGenTestModels.h"

namespace
{

using Rows = std::vector<std::vector<int64_t>>;
using midigen_test::LoadTinyModels;
using midigen_test::ModelPath;

class GeneratorRun : public testing::Test
{
protected:
    void TearDown() override { UnloadMIDIGenModels(); }

    // Up to maxEvents rows of one generation on the loaded models.
    Rows Run(const Rows& prompt, size_t maxEvents, float temperature, float topP, int32_t topK,
             uint32_t seed = 1)
    {
        MIDIGenModels* models = LoadedMIDIGenModels();
        MIDIGenerator generator(models->base, models->token, models->memory, tokenizer);
        std::mt19937 rng(seed);
        Rows rows;
        generator.Generate(prompt, temperature, topP, topK, {}, rng,
                           [&](const std::vector<int64_t>& row, int32_t batch)
                           {
                               EXPECT_EQ(batch, 1);
                               rows.push_back(row);
                               return rows.size() < maxEvents;
                           });
        return rows;
    }

    Rows Oracle(const Rows& prompt, size_t events)
    {
        nlohmann::json request = {{"prompt", prompt}, {"events", events}};
        nlohmann::json reply = midigen_test::RunModelScript("midigen_oracle.py", request.dump());
        EXPECT_TRUE(reply.is_array()) << reply.dump();
        return reply.is_array() ? reply.get<Rows>() : Rows{};
    }

    MIDITokenizer tokenizer;
};

// A prompt of 20 events: signature, key, tempo, a patch and 16 notes climbing through two bars.
Rows TwentyRowPrompt(const MIDITokenizer& tokenizer)
{
    std::vector<AIMIDIEvent> events = {{midi_event_kind::kTimeSignature, 0, 0, 4, 2, 0, 0},
                                       {midi_event_kind::kKeySignature, 0, 0, 2, 0, 0, 0},
                                       {midi_event_kind::kTempo, 0, 0, 96, 0, 0, 0},
                                       {midi_event_kind::kPatchChange, 0, 1, 0, 0, 0, 0}};
    for (int32_t i = 0; i < 16; ++i)
        events.push_back({midi_event_kind::kNote, i * 128, 1, 0, static_cast<uint8_t>(60 + i), 90, 128});
    Rows rows;
    int32_t anchor = 0;
    for (const AIMIDIEvent& e : events)
        rows.push_back(tokenizer.EncodeEvent(e, anchor));
    return rows;
}

} // namespace

// Greedy generation must equal a recomputation without caches: a cache that is dropped, bound to the wrong
// run or fed the wrong rows changes the events.
TEST_F(GeneratorRun, GreedyRowsMatchTheOracleWithoutCaches)
{
    ASSERT_NE(LoadTinyModels(), nullptr);
    const Rows prompts[] = {{}, TwentyRowPrompt(tokenizer)};
    for (const Rows& prompt : prompts)
    {
        ASSERT_EQ(prompt.size() % 20, 0u);
        const Rows expected = Oracle(prompt, 40);
        ASSERT_EQ(expected.size(), 40u);
        EXPECT_EQ(Run(prompt, 40, 1.0f, 0.0f, 1), expected) << "prompt of " << prompt.size() << " rows";
    }
}

// The oracle imports the model script from the source tree: running it must leave no byte code there, or
// every test run would change the checkout.
TEST_F(GeneratorRun, TheOracleLeavesNoByteCodeInTheSourceTree)
{
    const std::filesystem::path cache = std::filesystem::path(VQ_MIDIGEN_SCRIPTS_DIR) / "__pycache__";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cache, error))
        if (entry.path().filename().string().starts_with("make_midigen_models."))
            std::filesystem::remove(entry.path());
    ASSERT_EQ(Oracle({}, 2).size(), 2u);
    bool written = false;
    for (const auto& entry : std::filesystem::directory_iterator(cache, error))
        written = written || entry.path().filename().string().starts_with("make_midigen_models.");
    EXPECT_FALSE(written);
}

// Token models with constant logits show the mask and stop rules one at a time.
TEST_F(GeneratorRun, MaskAndStopRulesOnConstantLogits)
{
    struct Case
    {
        const char* model;
        size_t maxEvents;
        Rows expected;
    };
    const std::vector<int64_t> note = {3, 136, 152, 2328, 2344, 2472, 2600, 2200};
    const Case cases[] = {
        // The end id wins: one more position with only padding allowed, then the generation stops.
        {"bias_eos", 10, {{2, 0, 0, 0, 0, 0, 0, 0}}},
        // The controller event is the favourite but never allowed: the note comes next, with all eight
        // positions.
        {"bias_cc", 3, {note, note, note}},
        // A tempo event ends after its four parameters and is padded.
        {"bias_tempo", 2, {{6, 136, 152, 2328, 3368, 0, 0, 0}, {6, 136, 152, 2328, 3368, 0, 0, 0}}},
        // A callback that refuses at once leaves exactly one row.
        {"bias_note", 1, {note}},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(LoadTinyModels(c.model), nullptr) << c.model;
        EXPECT_EQ(Run({}, c.maxEvents, 1.0f, 0.0f, 1), c.expected) << c.model;
    }
    // Drawing freely from the whole distribution still never yields a controller event.
    ASSERT_NE(LoadTinyModels("bias_cc"), nullptr);
    for (const auto& row : Run({}, 200, 1.0f, 1.0f, 0, 7))
        EXPECT_NE(row[0], 5);
}

TEST_F(GeneratorRun, FixedSeedsGiveTheSameEvents)
{
    ASSERT_NE(LoadTinyModels(), nullptr);
    const Rows prompt = TwentyRowPrompt(tokenizer);
    const Rows first = Run(prompt, 60, 1.0f, 0.98f, 10, 2024);
    // The same rows in every build, the sanitizer builds included: the draw depends on nothing but the seed.
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(Rows(first.begin(), first.begin() + 4), (Rows{{6, 99, 145, 2317, 3348, 0, 0, 0},
                                                            {7, 82, 144, 2272, 3371, 3386, 0, 0},
                                                            {8, 58, 152, 2225, 3393, 3405, 0, 0},
                                                            {8, 77, 138, 2260, 3393, 3404, 0, 0}}));
    EXPECT_EQ(Run(prompt, 60, 1.0f, 0.98f, 10, 2024), first);
    EXPECT_NE(Run(prompt, 60, 1.0f, 0.98f, 10, 2025), first);
    // Unloading and loading again changes nothing either.
    UnloadMIDIGenModels();
    EXPECT_EQ(LoadedMIDIGenModels(), nullptr);
    ASSERT_NE(LoadTinyModels(), nullptr);
    EXPECT_EQ(Run(prompt, 60, 1.0f, 0.98f, 10, 2024), first);
}

TEST_F(GeneratorRun, RefusesBadArguments)
{
    ASSERT_NE(LoadTinyModels(), nullptr);
    for (float temperature : {0.0f, -1.0f, std::nanf("")})
        EXPECT_THROW(Run({}, 1, temperature, 0.0f, 1), std::invalid_argument) << temperature;
    Rows prompt = TwentyRowPrompt(tokenizer);
    prompt[3].pop_back();
    try
    {
        Run(prompt, 1, 1.0f, 0.0f, 1);
        ADD_FAILURE() << "a short prompt row was accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Inconsistent prompt lengths across batch.");
    }
}

TEST_F(GeneratorRun, BindingNamesWhatIsMissingAndTakesZeroLengthInputs)
{
    MIDIGenModels* models = LoadTinyModels();
    ASSERT_NE(models, nullptr);
    MIDIGenValueMap inputs, outputs;
    try
    {
        ApplyIoBinding(models->token, inputs, outputs, 0, 1);
        ADD_FAILURE() << "bound without inputs";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "ApplyIoBinding: Missing regular input in map: hidden");
    }
    // Zero-length tensors are what the token model gets after the first position of every event.
    const std::array<int64_t, 3> noRows = {1, 0, 8};
    const std::array<int64_t, 2> noTokens = {1, 0};
    float f = 0;
    int64_t i = 0;
    inputs.insert_or_assign("hidden",
                            Ort::Value::CreateTensor<float>(models->memory, &f, 0, noRows.data(), 3));
    inputs.insert_or_assign("x",
                            Ort::Value::CreateTensor<int64_t>(models->memory, &i, 0, noTokens.data(), 2));
    try
    {
        ApplyIoBinding(models->token, inputs, outputs, 0, 1);
        ADD_FAILURE() << "bound without the logits";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Missing required output placeholder in map: y");
    }
    // With no event at all, the model still answers with a full row of logits.
    std::vector<float> logits(3406, -1.0f);
    const std::array<int64_t, 3> yShape = {1, 1, 3406};
    outputs.insert_or_assign(
        "y", Ort::Value::CreateTensor<float>(models->memory, logits.data(), logits.size(), yShape.data(), 3));
    Ort::IoBinding binding = ApplyIoBinding(models->token, inputs, outputs, 0, 1);
    models->token.Run(Ort::RunOptions(), binding);
    EXPECT_NE(logits[100], -1.0f);
    EXPECT_EQ(outputs.at("present.0.key").GetTensorTypeAndShapeInfo().GetShape(),
              (std::vector<int64_t>{1, 2, 1, 4}));
}

// Broken model files end the load with a reason, never a crash, and leave nothing loaded.
TEST(MIDIGenModelsLoad, BrokenFilesAreRefused)
{
    UnloadMIDIGenModels();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    std::ifstream in(ModelPath("base.ort"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteTextFile(scratch / "truncated.ort", good.substr(0, good.size() / 2));
    WriteTextFile(scratch / "empty.ort", "");
    std::filesystem::copy_file(ModelPath("base.onnx"), scratch / "protobuf.ort");

    struct Case
    {
        const char* label;
        std::string base, token;
        const char* reason; // part of the message, or null for ONNX Runtime's own
    };
    const Case cases[] = {
        {"truncated", scratch / "truncated.ort", ModelPath("token.ort"), nullptr},
        {"zero bytes", scratch / "empty.ort", ModelPath("token.ort"), nullptr},
        {"ONNX renamed", scratch / "protobuf.ort", ModelPath("token.ort"), nullptr},
        {"missing", scratch / "none.ort", ModelPath("token.ort"), nullptr},
        {"wrong input name", ModelPath("wrong_names.ort"), ModelPath("token.ort"),
         "unexpected input 'tokens'"},
        {"dynamic hidden size", ModelPath("dynamic_e.ort"), ModelPath("token.ort"), "hidden size"},
        {"logits of rank 2", ModelPath("base.ort"), ModelPath("wrong_rank.ort"), "rank 2"},
        {"models swapped", ModelPath("token.ort"), ModelPath("base.ort"), "model1.ort"},
    };
    for (const Case& c : cases)
    {
        try
        {
            LoadMIDIGenModels(c.base.c_str(), c.token.c_str(), nullptr);
            ADD_FAILURE() << c.label << " loaded";
        }
        catch (const std::exception& e)
        {
            EXPECT_GT(std::strlen(e.what()), 0u) << c.label;
            if (c.reason)
            {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                    << c.label << ": " << e.what();
            }
        }
        EXPECT_EQ(LoadedMIDIGenModels(), nullptr) << c.label;
    }
}

TEST(MIDIGenModelsLoad, ReportsProgressAndUnloads)
{
    std::vector<std::pair<std::string, float>> reports;
    MIDIGenModels* models = LoadMIDIGenModels(ModelPath("base.ort").c_str(), ModelPath("token.ort").c_str(),
                                              [&](const PString& text, float fraction)
                                              { reports.emplace_back(text.String(), fraction); });
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(LoadedMIDIGenModels(), models);
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, float>>{{"Loading models...", 0.5f},
                                                                   {"Loading models...", 1.0f}}));
    UnloadMIDIGenModels();
    EXPECT_EQ(LoadedMIDIGenModels(), nullptr);
    UnloadMIDIGenModels();
}
