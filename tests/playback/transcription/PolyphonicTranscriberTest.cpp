#include "playback/transcription/PolyphonicTranscriber.h"

#include "fileio/FileUtilities.h"
#include "playback/transcription/TranscriptionNetworkModel.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <array>
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <onnxruntime_cxx_api.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace
{

std::string ModelFolder()
{
    const char* env = std::getenv("VQ_SOURCE_DIR");
    const std::string root = env != nullptr && *env != '\0' ? std::string(env)
                                                            : std::filesystem::path(__FILE__)
                                                                  .parent_path()
                                                                  .parent_path()
                                                                  .parent_path()
                                                                  .parent_path()
                                                                  .string();
    return root + "/data/models/basic-pitch";
}

constexpr int32_t kTranscriberRate = 22050;

struct ScoreNote
{
    double start;
    double seconds;
    int32_t pitch;
};

// A short piano piece: a melody over a bass line, then block chords.
const std::vector<ScoreNote> kPiece = {{0.0, 0.45, 72}, {0.5, 0.45, 74}, {1.0, 0.45, 76}, {1.5, 0.45, 77},
                                       {2.0, 0.45, 79}, {2.5, 0.45, 77}, {3.0, 0.45, 76}, {3.5, 0.45, 74},
                                       {0.0, 1.9, 48},  {2.0, 1.9, 43},  {4.0, 0.9, 60},  {4.0, 0.9, 64},
                                       {4.0, 0.9, 67},  {5.0, 0.9, 55},  {5.0, 0.9, 59},  {5.0, 0.9, 62},
                                       {6.0, 1.4, 60},  {6.0, 1.4, 64},  {6.0, 1.4, 67},  {6.0, 1.4, 72}};

// The piece played by FluidSynth on the General MIDI piano, mono at 22050 Hz.
std::vector<float> RenderPiece(const std::vector<ScoreNote>& piece, double seconds)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kTranscriberRate);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    fluid_synth_t* synth = new_fluid_synth(settings);
    std::vector<float> mono;
    if (fluid_synth_sfload(synth, kGeneralMidiFont.c_str(), 1) != FLUID_FAILED)
    {
        fluid_synth_program_change(synth, 0, 0);
        struct Event
        {
            int64_t frame;
            int32_t pitch;
            bool on;
        };
        std::vector<Event> events;
        for (const ScoreNote& note : piece)
        {
            events.push_back({static_cast<int64_t>(note.start * kTranscriberRate), note.pitch, true});
            events.push_back(
                {static_cast<int64_t>((note.start + note.seconds) * kTranscriberRate), note.pitch, false});
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.frame < b.frame; });
        const int64_t total = static_cast<int64_t>(seconds * kTranscriberRate);
        std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
        int64_t at = 0;
        size_t next = 0;
        while (at < total)
        {
            while (next < events.size() && events[next].frame <= at)
            {
                if (events[next].on)
                    fluid_synth_noteon(synth, 0, events[next].pitch, 90);
                else
                    fluid_synth_noteoff(synth, 0, events[next].pitch);
                ++next;
            }
            const int64_t until = next < events.size() ? std::min(events[next].frame, total) : total;
            const int32_t frames = static_cast<int32_t>(std::max<int64_t>(until - at, 1));
            fluid_synth_write_float(synth, frames, left.data() + at, 0, 1, right.data() + at, 0, 1);
            at += frames;
        }
        mono.resize(static_cast<size_t>(total));
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.5f * (left[i] + right[i]);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return mono;
}

// Note F-measure: a transcribed note matches an unmatched score note of the same pitch whose onset lies
// within the tolerance.
double FMeasure(const std::vector<ScoreNote>& score, const std::vector<NoteEvent>& found, double tolerance)
{
    std::vector<bool> used(score.size(), false);
    int matched = 0;
    for (const NoteEvent& note : found)
        for (size_t i = 0; i < score.size(); ++i)
            if (!used[i] && score[i].pitch == note.pitch &&
                std::abs(score[i].start - note.startTime) <= tolerance)
            {
                used[i] = true;
                ++matched;
                break;
            }
    if (matched == 0) return 0;
    const double precision = double(matched) / found.size();
    const double recall = double(matched) / score.size();
    return 2 * precision * recall / (precision + recall);
}

// The piece again and again, a tone higher each time, for a take of several of the transcriber's pieces.
std::vector<ScoreNote> RepeatedPiece(int32_t times)
{
    std::vector<ScoreNote> score;
    for (int32_t i = 0; i < times; ++i)
        for (const ScoreNote& note : kPiece)
            score.push_back({note.start + 8.0 * i, note.seconds, note.pitch + 2 * (i % 4)});
    return score;
}

struct WholeTake
{
    ActivationMatrix contour, note, onset;
    std::vector<NoteEvent> notes;
};

// The chain over the whole take at once: the published feature model on every sample, the networks on the
// whole stack and the notes from the matrices, as the transcriber ran before it worked in pieces.
WholeTake TranscribeWhole(std::vector<float> audio, const NoteExtractionParams& params)
{
    WholeTake whole;
    std::vector<uint8_t> features, networks;
    if (ReadWholeFile((ModelFolder() + "/features_model.onnx").c_str(), features) <= 0 ||
        ReadWholeFile((ModelFolder() + "/cnn_model.onnx").c_str(), networks) <= 0)
        return whole;
    const auto count = static_cast<int64_t>(audio.size());
    audio.resize(std::max<size_t>(audio.size(), 40000), 0.0f);
    Ort::Env env{ORT_LOGGING_LEVEL_WARNING, ""};
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    options.SetInterOpNumThreads(1);
    Ort::Session session(env, features.data(), features.size(), options);
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const std::array<int64_t, 3> shape = {1, static_cast<int64_t>(audio.size()), 1};
    Ort::Value input =
        Ort::Value::CreateTensor<float>(memory, audio.data(), audio.size(), shape.data(), shape.size());
    const char* inputName = "input_1";
    const char* outputName = "harmonic_stacking";
    std::vector<Ort::Value> stack = session.Run(Ort::RunOptions(), &inputName, &input, 1, &outputName, 1);
    const int64_t frames = stack[0].GetTensorTypeAndShapeInfo().GetShape()[1];
    TranscriptionNetworkModel model(networks);
    model.Compute(stack[0].GetTensorData<float>(), static_cast<int32_t>(std::min(frames, count / 256 + 1)),
                  whole.contour, whole.note, whole.onset);
    ActivationMatrix work;
    ExtractNoteEvents(work, whole.notes, whole.note, whole.onset, &whole.contour, params, true);
    return whole;
}

// Notes as comparable rows: frames, pitch, the amplitude's bits and the bends.
std::vector<std::string> NoteRows(const std::vector<NoteEvent>& notes)
{
    std::vector<std::string> rows;
    for (const NoteEvent& note : notes)
    {
        char amplitude[32];
        std::snprintf(amplitude, sizeof(amplitude), "%a", note.amplitude);
        std::string row = std::to_string(note.startFrame) + "-" + std::to_string(note.endFrame) + " p" +
                          std::to_string(note.pitch) + " a" + amplitude + " b";
        for (const int32_t bend : note.bends)
            row += std::to_string(bend) + ",";
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// A take of several pieces, and short ones, give the activations and the notes, bends and amplitudes
// included, of the whole take run at once: the pieces overlap by what the models reach, and the spectrum is
// scaled by the whole take's extremes.
TEST(PolyphonicTranscriber, PiecesGiveTheNotesOfTheWholeTake)
{
    PolyphonicTranscriber transcriber;
    std::string error;
    ASSERT_TRUE(transcriber.LoadBuiltIn(&error)) << error;
    transcriber.SetParameters(0.3f, 0.5f, 58.0f, true, true);
    const std::vector<float> longTake = RenderPiece(RepeatedPiece(10), 80.0);
    ASSERT_FALSE(longTake.empty());
    struct Case
    {
        int64_t samples;
        int32_t pieceFrames;
    };
    // Over four pieces of 2048 frames, and in one piece; takes of just over one piece (their ends within
    // the reach of the first), ending at different frames of the model's vectors; one under the feature
    // model's shortest input.
    std::vector<Case> cases = {{static_cast<int64_t>(longTake.size()), 2048},
                               {static_cast<int64_t>(longTake.size()), 8192}};
    for (const int64_t frames : {0, 1, 2, 3, 7, 13})
        cases.push_back({2048 * 256 + 3000 + frames * 256, 2048});
    cases.push_back({30000, 2048});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.samples) + " samples in pieces of " + std::to_string(c.pieceFrames));
        transcriber.SetPieceFrames(c.pieceFrames);
        const std::vector<float> take(longTake.end() - c.samples, longTake.end());
        ASSERT_TRUE(transcriber.Transcribe(take.data(), c.samples, &error)) << error;
        const WholeTake whole = TranscribeWhole(take, transcriber.Parameters());
        ASSERT_EQ(whole.note.frames, transcriber.Frames());
        EXPECT_TRUE(whole.note.values == transcriber.NoteActivations().values);
        EXPECT_TRUE(whole.onset.values == transcriber.Onsets().values);
        EXPECT_EQ(NoteRows(transcriber.Notes()), NoteRows(whole.notes));
        if (c.samples == static_cast<int64_t>(longTake.size()))
        {
            EXPECT_GE(whole.notes.size(), 150u) << "the long take has the piece's notes ten times";
        }
    }
}

// With the model the program carries: no file is read.
TEST(PolyphonicTranscriber, TranscribesAPianoPieceWithItsChords)
{
    PolyphonicTranscriber transcriber;
    std::string error;
    ASSERT_TRUE(transcriber.LoadBuiltIn(&error)) << error;
    transcriber.SetParameters(0.3f, 0.5f, 58.0f, true, true);
    const std::vector<float> audio = RenderPiece(kPiece, 8.0);
    ASSERT_FALSE(audio.empty());
    ASSERT_TRUE(transcriber.Transcribe(audio.data(), static_cast<int64_t>(audio.size()), &error)) << error;
    const double f = FMeasure(kPiece, transcriber.Notes(), 0.05);
    std::string found;
    for (const NoteEvent& note : transcriber.Notes())
        found += std::to_string(note.pitch) + "@" + std::to_string(note.startTime).substr(0, 5) + " ";
    EXPECT_GE(f, 0.8) << found;
    for (const NoteEvent& note : transcriber.Notes())
        EXPECT_EQ(note.bends.size(), static_cast<size_t>(note.endFrame - note.startFrame));

    // Other thresholds over the model output kept: the notes a whole new run with them finds.
    const auto framesOf = [](const std::vector<NoteEvent>& notes)
    {
        std::vector<std::array<int32_t, 3>> frames;
        for (const NoteEvent& note : notes)
            frames.push_back({note.startFrame, note.endFrame, note.pitch});
        return frames;
    };
    const auto before = framesOf(transcriber.Notes());
    transcriber.SetParameters(0.7f, 0.6f, 200.0f, false, false);
    ASSERT_TRUE(transcriber.ExtractNotesAgain());
    PolyphonicTranscriber fresh;
    ASSERT_TRUE(fresh.LoadBuiltIn(&error)) << error;
    fresh.SetParameters(0.7f, 0.6f, 200.0f, false, false);
    ASSERT_TRUE(fresh.Transcribe(audio.data(), static_cast<int64_t>(audio.size()), &error)) << error;
    EXPECT_EQ(framesOf(transcriber.Notes()), framesOf(fresh.Notes()));
    EXPECT_NE(framesOf(transcriber.Notes()), before) << "the new thresholds were not applied";
    PolyphonicTranscriber unused;
    EXPECT_FALSE(unused.ExtractNotesAgain()) << "nothing transcribed yet";
}

// A take with one sample that is not a number gives no notes but a clear error, wherever the sample lies.
TEST(PolyphonicTranscriber, NonFiniteSamplesAreRefused)
{
    PolyphonicTranscriber transcriber;
    std::string error;
    ASSERT_TRUE(transcriber.LoadBuiltIn(&error)) << error;
    struct Case
    {
        float value;
        size_t at;
    };
    for (const Case c : {Case{std::numeric_limits<float>::quiet_NaN(), 0},
                         Case{std::numeric_limits<float>::infinity(), 11025},
                         Case{-std::numeric_limits<float>::infinity(), 22049}})
    {
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.at));
        std::vector<float> take(22050, 0.0f);
        for (size_t i = 0; i < take.size(); ++i)
            take[i] = 0.3f * std::sin(static_cast<float>(i) * 0.1f);
        take[c.at] = c.value;
        error.clear();
        EXPECT_FALSE(transcriber.Transcribe(take.data(), static_cast<int64_t>(take.size()), &error));
        EXPECT_NE(error.find("not numbers"), std::string::npos) << error;
        EXPECT_TRUE(transcriber.Notes().empty());
    }
}

TEST(PolyphonicTranscriber, MatricesHaveOneRowPerFeatureFrameAndParametersBecomeFrames)
{
    PolyphonicTranscriber transcriber;
    std::string error;
    ASSERT_TRUE(transcriber.Load(ModelFolder(), &error)) << error;
    // 3 and 10 frames, and a take shorter than the feature model's reach: the audio is padded for the model,
    // and the rows stay those of the take.
    for (int64_t samples : {256 * 2, 256 * 9, 22050, 44100})
    {
        SCOPED_TRACE(samples);
        const std::vector<float> silence(static_cast<size_t>(samples), 0.0f);
        ASSERT_TRUE(transcriber.Transcribe(silence.data(), samples, &error)) << error;
        EXPECT_EQ(transcriber.Frames(), samples / 256 + 1);
        EXPECT_EQ(transcriber.Bends().frames, transcriber.Frames());
        EXPECT_EQ(transcriber.NoteActivations().frames, transcriber.Frames());
        EXPECT_EQ(transcriber.Onsets().frames, transcriber.Frames());
        EXPECT_TRUE(transcriber.Notes().empty());
    }
    transcriber.SetParameters(0.2f, 0.55f, 150.0f, true, true);
    EXPECT_EQ(transcriber.Parameters().minimumNoteLength, 13);
    EXPECT_EQ(transcriber.Parameters().pitchBendMode, 2);
    transcriber.SetParameters(0.2f, 0.55f, 58.0f, false, false);
    EXPECT_EQ(transcriber.Parameters().minimumNoteLength, 5);
    EXPECT_FALSE(transcriber.Parameters().melodyTrick);

    PolyphonicTranscriber unloaded;
    EXPECT_FALSE(unloaded.Load("/nonexistent", &error));
    EXPECT_FALSE(unloaded.Transcribe(nullptr, 0, &error));
    // A missing graph, or one ONNX Runtime refuses, ends the load with the file's name and ONNX Runtime's
    // message, not the program.
    ScratchFolder folder;
    std::filesystem::copy_file(ModelFolder() + "/log_spectrum_model.onnx",
                               folder / "log_spectrum_model.onnx");
    EXPECT_FALSE(unloaded.Load(folder.Path(), &error));
    EXPECT_NE(error.find("cannot read " + (folder / "cnn_model.onnx")), std::string::npos) << error;
    WriteTextFile(folder / "cnn_model.onnx", "not a model");
    EXPECT_FALSE(unloaded.Load(folder.Path(), &error));
    EXPECT_NE(error.find("cnn_model.onnx: "), std::string::npos) << error;
    std::filesystem::copy_file(ModelFolder() + "/cnn_model.onnx", folder / "cnn_model.onnx",
                               std::filesystem::copy_options::overwrite_existing);
    WriteTextFile(folder / "log_spectrum_model.onnx", "not a model");
    EXPECT_FALSE(unloaded.Load(folder.Path(), &error));
    EXPECT_NE(error.find("log_spectrum_model.onnx: "), std::string::npos) << error;
    EXPECT_FALSE(unloaded.Loaded());
    EXPECT_FALSE(unloaded.Transcribe(nullptr, 0, &error));
}
