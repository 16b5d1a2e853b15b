// Rendering a composition to audio files through the standalone's playback chain (hub, FluidSynth with
// TimGM6mb, the render thread and its ring), read back with libsndfile, and compared with the fluidsynth
// program's own render of the same composition exported as a MIDI file.
#include "standalone/audio/AudioFileRender.h"
#include "fileio/SoundFormat.h"
#include "framework/PString.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/AudioExportFormat.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/MixedComposition.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace audio_file_render_test
{

namespace
{
using namespace hub_test;

constexpr int32_t kRate = 48000;
constexpr int64_t kSongFrames = 4 * 2 * kRate; // four bars at 120

// The standalone's output without a device: the engine's render thread on the hub, FluidSynth on TimGM6mb,
// and the composition on the hub's first renderer.
struct RenderRig
{
    SF2Roster roster{0.5f, false, false, nullptr, kRate};
    int32_t font = 0;
    RTSongRendererHandler hub{&roster, kRate};
    std::unique_ptr<AudioRenderer> renderer = std::make_unique<AudioRenderer>();
    AudioDeviceEngine* engine = nullptr;
    std::unique_ptr<Song> song;
    RTSongRenderer* first = nullptr;
    std::vector<std::string> feedback;
    std::unique_ptr<AudioFileRender> render;

    explicit RenderRig(int part = -1)
    {
        font = roster.Load(kGeneralMidiFont.c_str());
        hub.SetInternalClock(true);
        auto devices = std::make_unique<AudioDeviceEngine>(*renderer);
        engine = devices.get();
        renderer->AttachDevices(std::move(devices));
        renderer->LinkToHub(&hub);
        renderer->SetSampleRate(kRate);
        song = MakeMixedComposition(roster, font, part);
        first = hub.AddRenderer(new RTSongRenderer(song.get(), false, false), song.get());
        render = std::make_unique<AudioFileRender>(*engine, hub);
        render->SetErrorFeedback([this](const char* text) { feedback.emplace_back(text); });
    }
    ~RenderRig()
    {
        renderer.reset(); // the render thread ends before the hub and the song go
        hub.RemoveAllRenderers();
    }
};

struct ReadBack
{
    bool ok = false;
    SF_INFO info{};
    SynthOutput audio;
};

ReadBack ReadSoundFile(const std::string& path)
{
    ReadBack result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &result.info);
    if (file == nullptr) return result;
    std::vector<float> interleaved(static_cast<size_t>(result.info.frames) * 2);
    const sf_count_t read = sf_readf_float(file, interleaved.data(), result.info.frames);
    sf_close(file);
    result.ok = result.info.channels == 2 && read == result.info.frames;
    for (sf_count_t i = 0; i < read; ++i)
    {
        result.audio.left.push_back(interleaved[static_cast<size_t>(2 * i)]);
        result.audio.right.push_back(interleaved[static_cast<size_t>(2 * i + 1)]);
    }
    return result;
}

double RmsOf(const SynthOutput& audio, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length && i < audio.left.size(); ++i)
        sum += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(length)));
}

float StereoPeak(const SynthOutput& audio, size_t from, size_t to)
{
    return std::max(PeakOf(audio.left, from, to), PeakOf(audio.right, from, to));
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(AudioExportFormat, CodesDecodeAndNameFiles)
{
    struct Case
    {
        int32_t code;
        int32_t kind;
        uint32_t encoding;
        int16_t bits;
        const char* extension;
    };
    const Case cases[] = {
        {0, sound_file_kind::kWAV, sound_encoding::kPCM, 16, ".wav"},
        {1, sound_file_kind::kWAV, sound_encoding::kFloat, 32, ".wav"},
        {2, sound_file_kind::kWAV, sound_encoding::kPCM, 24, ".wav"},
        {3, sound_file_kind::kWAV, sound_encoding::kPCM, 32, ".wav"},
        {16, sound_file_kind::kAIFF, sound_encoding::kPCM, 16, ".aiff"},
        {17, sound_file_kind::kAIFF, sound_encoding::kFloat, 32, ".aiff"},
        {18, sound_file_kind::kAIFF, sound_encoding::kPCM, 24, ".aiff"},
        {19, sound_file_kind::kAIFF, sound_encoding::kPCM, 32, ".aiff"},
    };
    for (const Case& c : cases)
    {
        const AudioExportFormat format = DecodeAudioExportFormat(c.code);
        EXPECT_EQ(format.kind, c.kind) << c.code;
        EXPECT_EQ(format.encoding, c.encoding) << c.code;
        EXPECT_EQ(format.bitsPerSample, c.bits) << c.code;
        EXPECT_STREQ(format.extension, c.extension) << c.code;
    }

    struct Name
    {
        int32_t code;
        const char* path;
        int32_t rate;
        const char* named;
    };
    const Name names[] = {
        {2, "song.wav", 48000, "song_24_48.wav"},
        {1, "song.wav", 44100, "song_flt_44.1.wav"},
        {16, "/a/mix.aiff", 88200, "/a/mix_16_88.2.aiff"},
        {19, "take", 176400, "take_32_176.4"},
        {0, "/my.folder/take", 96000, "/my.folder/take_16_96"}, // the dot of a folder is no extension
        {17, "a.b.wav", 22050, "a.b_flt_22.wav"},
    };
    for (const Name& n : names)
        EXPECT_STREQ(AppendAudioFormatToFileName(n.code, n.path, n.rate).String(), n.named) << n.path;
}

// Every format: libsndfile reads the file with the format asked for, two channels at the renderer's rate,
// the composition's length plus the decay (to one block), and a signal that is there and within range.
TEST(AudioFileRender, EveryFormatWritesTheCompositionAndItsDecay)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    RenderRig rig;
    ASSERT_GT(rig.font, 0);
    AudioFileRender::Settings settings;
    settings.decaySeconds = 2.0f;
    rig.render->SetSettings(settings);
    struct Case
    {
        int32_t code;
        int format;
    };
    const Case cases[] = {
        {0, SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {2, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {3, SF_FORMAT_WAV | SF_FORMAT_PCM_32},   {1, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, {18, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {19, SF_FORMAT_AIFF | SF_FORMAT_PCM_32}, {17, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    };
    const int32_t block = AudioDeviceEngine::kOfflineBlockFrames;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("code " + std::to_string(c.code));
        const std::string path =
            folder / ("song" + std::to_string(c.code) + DecodeAudioExportFormat(c.code).extension);
        ASSERT_EQ(rig.render->RenderToAudioFile(*rig.song, path.c_str(), c.code), 0);
        const ReadBack back = ReadSoundFile(path);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.info.format, c.format);
        EXPECT_EQ(back.info.samplerate, kRate);
        EXPECT_GE(back.info.frames, kSongFrames + 2 * kRate);
        EXPECT_LT(back.info.frames, kSongFrames + 2 * kRate + 2 * block);
        const float peak = StereoPeak(back.audio, 0, back.audio.left.size());
        EXPECT_GT(peak, 0.05f);
        EXPECT_LE(peak, 1.0f);
        // The decay's last second has died away; the song's start is at the file's start.
        EXPECT_LT(StereoPeak(back.audio, back.audio.left.size() - kRate, back.audio.left.size()), 1e-3f);
        EXPECT_LT(FirstOnset(back.audio, 0, 1e-3f), kRate / 100);
        EXPECT_TRUE(rig.feedback.empty());
    }
    // The device output plays again, and the renderer reports its progress again.
    EXPECT_FALSE(rig.engine->IsSuspended());
    EXPECT_TRUE(rig.first->CallbacksEnabled());
    EXPECT_FALSE(rig.first->IsPlaying());
    // Only the files: no temporary file is left beside them.
    EXPECT_EQ(FilesIn(folder.Path()).size(), std::size(cases));
}

// While the file's thread writes a block the render thread renders the next ones, asked for ahead: the
// file still holds exactly the blocks the song plays in, rendered one at a time, and then the decay's whole
// blocks, whatever the decay (none, less than a block, more blocks than are ever asked for ahead), bit for
// bit.
TEST(AudioFileRender, TheFileHoldsTheBlocksRenderedOneAtATime)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    constexpr int32_t kBlock = AudioDeviceEngine::kOfflineBlockFrames;
    for (const float decay : {0.0f, 0.01f, 1.0f})
    {
        SCOPED_TRACE("decay " + std::to_string(decay));
        RenderRig byHand;
        ASSERT_GT(byHand.font, 0);
        ASSERT_TRUE(byHand.engine->BeginOfflineRender());
        byHand.first->EnableCallbacks(false);
        byHand.first->Prepare(0, 0, -1, false);
        std::vector<float> expected;
        const auto takeBlock = [&]
        {
            if (!byHand.engine->RenderOfflineBlock()) return false;
            const size_t at = expected.size();
            expected.resize(at + 2 * kBlock);
            int32_t read = 0;
            byHand.engine->Ring().Read(expected.data() + at, kBlock, &read);
            return read == kBlock;
        };
        for (bool playing = true; playing; playing = byHand.first->IsPlaying())
            ASSERT_TRUE(takeBlock());
        const size_t songFrames = expected.size() / 2;
        for (auto left = static_cast<int64_t>(static_cast<double>(kRate) * decay); left > 0; left -= kBlock)
            ASSERT_TRUE(takeBlock());
        byHand.engine->EndOfflineRender();
        ASSERT_GE(songFrames, static_cast<size_t>(kSongFrames));

        RenderRig rig;
        AudioFileRender::Settings settings;
        settings.decaySeconds = decay;
        rig.render->SetSettings(settings);
        const std::string path = folder / "ahead.wav";
        ASSERT_EQ(rig.render->RenderToAudioFile(*rig.song, path.c_str(), 1), 0);
        const ReadBack back = ReadSoundFile(path);
        ASSERT_TRUE(back.ok);
        ASSERT_EQ(static_cast<size_t>(back.info.frames), expected.size() / 2);
        size_t differing = 0;
        for (size_t i = 0; i < back.audio.left.size(); ++i)
            if (back.audio.left[i] != expected[2 * i] || back.audio.right[i] != expected[2 * i + 1])
                ++differing;
        EXPECT_EQ(differing, 0u);
        EXPECT_FALSE(rig.first->IsPlaying());
        std::filesystem::remove(path);
    }
}

// The mix's loudness in 10 ms windows against the fluidsynth program's render of the exported MIDI file
// (same font, same gain): where fluidsynth is above -46 dBFS, nine windows in ten within 1.5 dB and every
// window within 6 dB (its file player starts some notes one 64-frame step late, and voices a step apart
// beat against each other in a mix). Seen here: 93 % within 1.5 dB, the worst window 3.8 dB off.
TEST(AudioFileRender, TheMixSoundsAsTheFluidSynthProgramRendersIt)
{
    if (access("/usr/bin/fluidsynth", X_OK) != 0) GTEST_SKIP() << "the fluidsynth program is not installed";
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    RenderRig rig;
    ASSERT_GT(rig.font, 0);
    const std::string midi = folder / "mix.mid";
    ASSERT_EQ(rig.song->ExportMIDI(midi.c_str(), 0, 0, false, true), 0);
    const std::string theirsPath = folder / "fluidsynth.wav";
    ASSERT_EQ(
        test_support::RunProgram({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", "48000",
                                  "-O", "float", "-T", "wav", "-F", theirsPath, kGeneralMidiFont, midi}),
        0);
    const std::string oursPath = folder / "ours.wav";
    ASSERT_EQ(rig.render->RenderToAudioFile(*rig.song, oursPath.c_str(), audio_export_format::kWAVFloat), 0);
    const ReadBack ours = ReadSoundFile(oursPath);
    const ReadBack theirs = ReadSoundFile(theirsPath);
    ASSERT_TRUE(ours.ok);
    ASSERT_TRUE(theirs.ok);

    // FluidSynth taken at its lag: none, or its player's one late step.
    struct Comparison
    {
        int compared = 0;
        int close = 0;
        double worst = 0.0;
        size_t worstAt = 0;
    };
    const auto compare = [&](size_t lag)
    {
        Comparison c;
        const size_t window = kRate / 100;
        for (size_t at = 0;
             at + window <= static_cast<size_t>(kSongFrames) && at + lag + window <= theirs.audio.left.size();
             at += window)
        {
            const double reference = RmsOf(theirs.audio, at + lag, window);
            if (reference < 0.005) continue;
            const double db =
                std::fabs(20.0 * std::log10(std::max(RmsOf(ours.audio, at, window), 1e-9) / reference));
            ++c.compared;
            if (db < 1.5) ++c.close;
            if (db > c.worst)
            {
                c.worst = db;
                c.worstAt = at;
            }
        }
        return c;
    };
    const Comparison early = compare(0);
    const Comparison late = compare(SF2Roster::kStepFrames);
    const Comparison& best = late.close > early.close ? late : early;
    const int compared = best.compared;
    const int close = best.close;
    const double worst = best.worst;
    const size_t worstAt = best.worstAt;
    std::printf("windows compared %d, within 1.5 dB %d, worst %.2f dB at %zu ms\n", compared, close, worst,
                worstAt * 1000 / kRate);
    EXPECT_GT(compared, 200);
    EXPECT_GE(close * 10, compared * 9);
    EXPECT_LT(worst, 6.0) << "window at " << worstAt * 1000 / kRate << " ms";
}

// A file that exists is replaced only when the question allows it; a file that cannot be created, or a
// render that cannot be written, reports its text and leaves nothing behind.
TEST(AudioFileRender, ExistingFilesAndFailuresAreReportedAndLeaveNothingHalfWritten)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    RenderRig rig(0);
    ASSERT_GT(rig.font, 0);
    AudioFileRender::Settings settings;
    settings.decaySeconds = 0.0f;
    rig.render->SetSettings(settings);

    const std::string path = folder / "song.wav";
    WriteTextFile(path, "keep me");
    EXPECT_EQ(rig.render->RenderToAudioFile(*rig.song, path.c_str(), 0), -1);
    ASSERT_EQ(rig.feedback.size(), 1u);
    EXPECT_EQ(rig.feedback[0], "The file exists already and was not replaced:\n" + path);
    EXPECT_EQ(ReadTextFile(path), "keep me");
    std::vector<std::string> asked;
    rig.render->SetReplaceQuestion(
        [&](const char* question)
        {
            asked.emplace_back(question);
            return false;
        });
    EXPECT_EQ(rig.render->RenderToAudioFile(*rig.song, path.c_str(), 0), -1);
    EXPECT_EQ(asked, std::vector<std::string>{path});
    EXPECT_EQ(ReadTextFile(path), "keep me");
    rig.render->SetReplaceQuestion([](const char*) { return true; });
    EXPECT_EQ(rig.render->RenderToAudioFile(*rig.song, path.c_str(), 0), 0);
    EXPECT_TRUE(ReadSoundFile(path).ok);

    rig.feedback.clear();
    const std::string missing = folder / "no/such/folder/song.wav";
    EXPECT_EQ(rig.render->RenderToAudioFile(*rig.song, missing.c_str(), 0), -1);
    EXPECT_EQ(rig.feedback, std::vector<std::string>{"Could not create sound file!"});
    EXPECT_FALSE(rig.engine->IsSuspended());

    // The render thread never answers: the render fails, the file is not put in place and no temporary file
    // stays behind.
    rig.feedback.clear();
    rig.engine->SetBlockSource(
        [](int64_t, int32_t frames, float* stereo)
        {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(AudioDeviceEngine::kOfflineWaitMillis + 500));
            std::fill(stereo, stereo + 2 * frames, 0.0f);
        }); // stays until the rig ends the render thread, which waits for this pass
    const std::string stalled = folder / "stalled.aiff";
    EXPECT_EQ(rig.render->RenderToAudioFile(*rig.song, stalled.c_str(), audio_export_format::kAIFF24), -1);
    EXPECT_EQ(rig.feedback, std::vector<std::string>{"Could not write sound file!"});
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"song.wav"});
    EXPECT_TRUE(rig.first->CallbacksEnabled());
}

// A render plays the song at its own speed: tracks on MIDI devices send nothing meanwhile and keep their own
// mute flags, and the previews stop.
TEST(AudioFileRender, MIDIDeviceTracksAreSilentAndPreviewsStop)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    RenderRig rig(0);
    ASSERT_GT(rig.font, 0);
    AudioFileRender::Settings settings;
    settings.decaySeconds = 0.0f;
    rig.render->SetSettings(settings);
    Track* outside = AddNoteTrack(*rig.song, InstrumentKind::kMIDI, 5, Clicks(*rig.song, 60));
    Track* mutedOutside = AddNoteTrack(*rig.song, InstrumentKind::kMIDI, 6, Clicks(*rig.song, 62));
    mutedOutside->muted = 1;
    std::atomic<int32_t> sent{0}; // note-ons
    // Notes only: the renderers' stops send their sustain-offs to every MIDI track, muted or not.
    rig.engine->SetMIDISink(
        [&](const MIDIOutputEvent* events, int32_t count, int64_t, int32_t)
        {
            for (int32_t i = 0; i < count; ++i)
                if ((events[i].status & 0xF0) == 0x90 && events[i].data2 > 0) ++sent;
        });
    auto preview = MakeSong(1);
    AddNoteTrack(*preview, InstrumentKind::kSoundFont, 1, Clicks(*preview, 72));
    RTSongRenderer* previewRenderer =
        rig.hub.AddRenderer(new RTSongRenderer(preview.get(), false, false), preview.get());
    previewRenderer->Prepare(0, 0, -1, true);

    const std::string path = folder / "song.wav";
    ASSERT_EQ(rig.render->RenderToAudioFile(*rig.song, path.c_str(), 0), 0);
    EXPECT_EQ(sent.load(), 0);
    EXPECT_EQ(outside->muted, 0);
    EXPECT_EQ(mutedOutside->muted, 1);
    EXPECT_FALSE(previewRenderer->IsPlaying());
    rig.renderer.reset();
    rig.hub.RemoveAllRenderers();
}
} // namespace audio_file_render_test
