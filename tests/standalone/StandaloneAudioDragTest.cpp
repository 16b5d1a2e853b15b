// The drag-out renders of a track and of the whole song on a chain of their own (FluidSynth with TimGM6mb,
// and second instances of the test instrument plug-in for a hosted track) beside the standalone's device
// chain, their files read back with libsndfile.
#include "standalone/StandaloneAudioDrag.h"
#include "editor/TESKEditor.h"
#include "framework/DragFiles.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/AudioRenderer.h"
#include "playback/OwnRenderChain.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/AudioFileRender.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/HostedRenderInstances.h"
#include "tests/playback/MixedComposition.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/standalone/hosting/HostedPluginTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace standalone_audio_drag_test
{

namespace
{
using namespace hub_test;
namespace fs = std::filesystem;

constexpr int32_t kRate = 48000;
constexpr double kSongSeconds = 8.0; // four bars at 120

struct ReadBack
{
    bool ok = false;
    SF_INFO info{};
    double rms = 0;
    std::vector<float> samples;
};

ReadBack Read(const std::string& path)
{
    ReadBack result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &result.info);
    if (file == nullptr) return result;
    std::vector<float>& samples = result.samples;
    samples.resize(static_cast<size_t>(result.info.frames * result.info.channels));
    const sf_count_t read = sf_readf_float(file, samples.data(), result.info.frames);
    sf_close(file);
    double sum = 0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    result.rms = samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
    result.ok = read == result.info.frames;
    return result;
}

// A device without a card: a thread that takes the engine's blocks as a device's callback does, at about a
// device's pace, and keeps the loudest sample it was handed while it listens.
class NullDevice
{
public:
    static constexpr int32_t kFrames = 480;

    explicit NullDevice(AudioDeviceEngine& engine) : fEngine(engine), fThread([this] { Run(); }) {}
    ~NullDevice()
    {
        fStop = true;
        fThread.join();
    }
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;

    void Listen(bool on)
    {
        if (on)
        {
            fLoudest = 0;
            fHeard = 0;
        }
        fListening = on;
    }
    int32_t Loudest() const { return fLoudest.load(); }
    int32_t BlocksHeard() const { return fHeard.load(); }

private:
    void Run()
    {
        std::vector<int16_t> pcm(2 * kFrames);
        while (!fStop.load())
        {
            fEngine.FillInt16Stereo(pcm.data(), kFrames);
            if (fListening.load())
            {
                int32_t loudest = fLoudest.load();
                for (const int16_t sample : pcm)
                    loudest = std::max(loudest, std::abs(static_cast<int32_t>(sample)));
                fLoudest = loudest;
                ++fHeard;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    AudioDeviceEngine& fEngine;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fListening{false};
    std::atomic<int32_t> fLoudest{0};
    std::atomic<int32_t> fHeard{0};
    std::thread fThread;
};

bool IsInside(const fs::path& file, const fs::path& folder)
{
    const std::string canonical = fs::weakly_canonical(file).string();
    const std::string base = fs::weakly_canonical(folder).string() + "/";
    return canonical.rfind(base, 0) == 0;
}
} // namespace

class StandaloneAudioDragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        fs::create_directories(runtime);
        runtimeVariable = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.string());

        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GT(font, 0);
        hub.SetInternalClock(true);
        auto devices = std::make_unique<AudioDeviceEngine>(*renderer);
        engine = devices.get();
        renderer->AttachDevices(std::move(devices));
        renderer->LinkToHub(&hub);
        renderer->SetSampleRate(kRate);

        window = new UIKitWindow(&platform, PRect(0, 0, 400, 300), "editorwindow", "Velquor");
        window->Run();
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->AttachWindowAndHub(window, &hub);
        std::unique_ptr<Song> song = MakeMixedComposition(roster, font);
        song->name.SetTo("Mixed");
        song->GetTrack(0)->SetName("Piano");
        song->GetTrack(1)->SetName("../x/y");
        editor->ReplaceSong(song.release(), false, nullptr);
        editor->Preferences().audio_export_decay_seconds = 1.0f;
    }

    void TearDown() override
    {
        Drain();
        renderer.reset();
        hub.RemoveAllRenderers();
        editor.reset();
        window->Quit();
        runtimeVariable.reset();
    }

    // Everything the jobs posted to the window has run.
    void Drain()
    {
        for (int round = 0; round < 2; ++round)
        {
            PEvent done;
            window->PostLambda(
                [&](PMessage*, void*)
                {
                    done.Signal();
                    return true;
                });
            ASSERT_TRUE(done.WaitFor(120'000'000));
        }
    }

    EditorExporter::audio_drag_job TrackJob(int index, int32_t format)
    {
        EditorExporter::audio_drag_job job;
        Track* track = Current()->GetTrack(index);
        job.trackId = track->id;
        job.format = format;
        job.element = PRect(10, 40, 26, 56);
        job.path.SetTo(
            drag_files::NewFilePath(track->GetDisplayName().String(), format > 15 ? ".aiff" : ".wav")
                .c_str());
        return job;
    }

    // The composition's drag render as floats (empty when it failed); its file goes again.
    std::vector<float> RenderComposition(AudioFileRender& render)
    {
        EditorExporter::audio_drag_job job;
        job.composition = true;
        job.format = 1;
        job.path.SetTo(drag_files::NewFilePath("Velquor-Mixed", ".wav").c_str());
        if (RenderCompositionAudioForDrag(*editor, render, job, CopyForDragRender(*editor)) != 0) return {};
        ReadBack read = Read(Current()->renderedAudio.Path().String());
        drag_files::Remove(job.path.String());
        return read.ok ? std::move(read.samples) : std::vector<float>{};
    }

    Song* Current() { return editor->GetSong(); }
    fs::path DragFolder() const { return runtime / "velquor-drag"; }

    ScratchFolder scratch;
    fs::path runtime = fs::path(scratch.Path()) / "run";
    std::unique_ptr<ScopedEnv> runtimeVariable;
    SF2Roster roster{0.5f, false, false, nullptr, kRate};
    int32_t font = 0;
    RTSongRendererHandler hub{&roster, kRate};
    std::unique_ptr<AudioRenderer> renderer = std::make_unique<AudioRenderer>();
    AudioDeviceEngine* engine = nullptr;
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::unique_ptr<TESKEditor> editor;
};

TEST_F(StandaloneAudioDragTest, TheTrackJobRendersTheTrackAloneIntoTheDragFolderAndRecordsIt)
{
    AudioFileRender render(*engine, hub);
    render.SetSettings({1.0f, false});
    Track* track = Current()->GetTrack(1);
    const EditorExporter::audio_drag_job job = TrackJob(1, 18);
    ASSERT_EQ(RenderTrackAudioForDrag(*editor, render, job, CopyForDragRender(*editor)), 0);

    // A name of "../x/y" stays one file inside the drag folder.
    const fs::path file(job.path.String());
    EXPECT_TRUE(IsInside(file, DragFolder())) << file;
    EXPECT_EQ(file.parent_path().parent_path(), DragFolder());
    const ReadBack read = Read(file.string());
    ASSERT_TRUE(read.ok) << file;
    EXPECT_EQ(read.info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    EXPECT_EQ(read.info.channels, 2);
    EXPECT_EQ(read.info.samplerate, kRate);
    EXPECT_GE(static_cast<double>(read.info.frames) / kRate, kSongSeconds + 1.0);
    EXPECT_GT(read.rms, 0.001);
    EXPECT_STREQ(track->renderedAudio.Path().String(), job.path.String());
    EXPECT_TRUE(track->renderedAudio.IsFresh(18));
    EXPECT_FALSE(track->renderedAudio.IsFresh(0)) << "another format renders again";
    EXPECT_TRUE(Current()->renderedAudio.Path().IsEmpty());
    for (int i = 0; i < Current()->GetTrackCount(); ++i)
        EXPECT_EQ(Current()->GetTrack(i)->muted, 0) << "the mute states come back, track " << i;

    // A second render of the track replaces the first file, which goes.
    const EditorExporter::audio_drag_job again = TrackJob(1, 0);
    ASSERT_EQ(RenderTrackAudioForDrag(*editor, render, again, CopyForDragRender(*editor)), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.parent_path()));
    EXPECT_EQ(Read(again.path.String()).info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    drag_files::Remove(again.path.String());
}

TEST_F(StandaloneAudioDragTest, TheCompositionJobRecordsTheNameTheFileWasWrittenUnder)
{
    AudioFileRender render(*engine, hub);
    render.SetSettings({2.0f, true});
    EditorExporter::audio_drag_job job;
    job.composition = true;
    job.format = 1;
    job.path.SetTo(drag_files::NewFilePath("Velquor-Mixed", ".wav").c_str());
    ASSERT_EQ(RenderCompositionAudioForDrag(*editor, render, job, CopyForDragRender(*editor)), 0);

    const fs::path recorded(Current()->renderedAudio.Path().String());
    EXPECT_EQ(recorded.filename(), "Velquor-Mixed_flt_48.wav");
    EXPECT_EQ(recorded.parent_path(), fs::path(job.path.String()).parent_path());
    const ReadBack read = Read(recorded.string());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_GE(static_cast<double>(read.info.frames) / kRate, kSongSeconds + 2.0) << "with the decay";
    EXPECT_GT(read.rms, 0.005);
    EXPECT_TRUE(drag_files::Remove(recorded.string()));
}

TEST_F(StandaloneAudioDragTest, AJobForATrackThatIsGoneOrWithoutACopyWritesNothingAndLeavesNoFolder)
{
    AudioFileRender render(*engine, hub);
    EditorExporter::audio_drag_job job = TrackJob(0, 0);
    job.trackId = 9999;
    EXPECT_NE(RenderTrackAudioForDrag(*editor, render, job, CopyForDragRender(*editor)), 0);
    EXPECT_FALSE(fs::exists(fs::path(job.path.String()).parent_path()));

    // Without a copy of the song (none could be read back) nothing is rendered, and the user is told.
    std::vector<std::string> feedback;
    render.SetErrorFeedback([&](const char* text) { feedback.emplace_back(text); });
    EditorExporter::audio_drag_job song = TrackJob(0, 0);
    song.composition = true;
    EXPECT_EQ(RenderCompositionAudioForDrag(*editor, render, song, drag_render_copy()), -1);
    EXPECT_FALSE(fs::exists(fs::path(song.path.String()).parent_path()));
    EXPECT_EQ(feedback, std::vector<std::string>{AudioFileRender::kCannotCreateText});
    EXPECT_TRUE(Current()->renderedAudio.Path().IsEmpty());
}

TEST_F(StandaloneAudioDragTest, AnEditHoldingTheSongForTheWholeRenderHoldsUpNothingOfIt)
{
    AudioFileRender render(*engine, hub);
    EditorExporter::audio_drag_job job;
    job.composition = true;
    job.format = 0;
    job.path.SetTo(drag_files::NewFilePath("Velquor-Mixed", ".wav").c_str());
    // A file in the job's place is asked about once the job holds its copy: the song is locked then, as an
    // edit holds it, and stays locked until the job has ended.
    std::ofstream(job.path.String()) << "old";
    PEvent asked;
    PEvent answer;
    render.SetReplaceQuestion(
        [&](const char*)
        {
            asked.Signal();
            answer.Wait();
            return true;
        });
    int32_t result = -1;
    std::atomic<bool> done{false};
    drag_render_copy copy = CopyForDragRender(*editor);
    std::thread worker(
        [&]
        {
            result = RenderCompositionAudioForDrag(*editor, render, job, std::move(copy));
            done = true;
        });
    ASSERT_TRUE(asked.WaitFor(60'000'000));
    Song* song = Current();
    ASSERT_TRUE(song->trackLock.Lock());
    answer.Signal();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool ranWhileHeld = done.load();
    song->trackLock.Unlock();
    worker.join();
    EXPECT_TRUE(ranWhileHeld) << "the render waited for the song";
    ASSERT_EQ(result, 0);
    const ReadBack read = Read(Current()->renderedAudio.Path().String());
    ASSERT_TRUE(read.ok);
    EXPECT_GT(read.rms, 0.005) << "the render heard every note although the song was held throughout";
    drag_files::Remove(job.path.String());
}

TEST_F(StandaloneAudioDragTest, TheCompositionIsReplacedWhileARenderOfItRunsAndItsFileIsNobodys)
{
    AudioFileRender render(*engine, hub);
    std::vector<std::string> feedback;
    render.SetErrorFeedback([&](const char* text) { feedback.emplace_back(text); });
    // The render holds at its third block until the composition has been replaced.
    PEvent midway;
    PEvent goOn;
    int blocks = 0;
    render.SetCancelCheck(
        [&]
        {
            if (++blocks == 3)
            {
                midway.Signal();
                goOn.Wait();
            }
            return false;
        });
    EditorExporter::audio_drag_job job = TrackJob(0, 0);
    drag_render_copy copy = CopyForDragRender(*editor);
    int32_t result = 0;
    std::thread worker([&] { result = RenderTrackAudioForDrag(*editor, render, job, std::move(copy)); });
    ASSERT_TRUE(midway.WaitFor(60'000'000)) << "the job never began its render";

    // Open or New while the job runs: the composition is replaced without waiting for the render.
    std::atomic<bool> replaced{false};
    std::thread opening(
        [&]
        {
            editor->ReplaceSong(MakeMixedComposition(roster, font).release(), false, nullptr);
            replaced = true;
        });
    const auto replacing = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!replaced.load() && std::chrono::steady_clock::now() < replacing)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(replaced.load()) << "the composition waited for the render";
    goOn.Signal();
    opening.join();
    worker.join();

    // The old composition's render ends there, and its file has no record left to go in.
    EXPECT_EQ(result, AudioFileRender::kCancelled);
    EXPECT_LE(blocks, 4);
    EXPECT_TRUE(feedback.empty());
    EXPECT_FALSE(fs::exists(fs::path(job.path.String()).parent_path()));
    for (int i = 0; i < Current()->GetTrackCount(); ++i)
        EXPECT_TRUE(Current()->GetTrack(i)->renderedAudio.Path().IsEmpty()) << "track " << i;
    EXPECT_FALSE(engine->IsSuspended()) << "the device played on";
}

TEST_F(StandaloneAudioDragTest, WhileItRendersTheSongAndAPreviewAreHeardAndTheFileIsTheRenderAlone)
{
    AudioFileRender render(*engine, hub);
    render.SetSettings({1.0f, false});
    const std::vector<float> alone = RenderComposition(render);
    ASSERT_FALSE(alone.empty());

    // The song plays on the device; a preview of its first part, on the channel the copy's first part plays
    // on too, starts once the render has begun.
    NullDevice device(*engine);
    editor->PlaySong({});
    ASSERT_TRUE(editor->IsSongPlaying());
    auto* preview = new RTSongRenderer(MakeMixedComposition(roster, font, 0).release(), true, false);
    preview->Prepare(0, 0, -1, true);
    int previewKey = 0;
    bool previewAdded = false;

    // The device listens from the render's first block; each block waits a little, so that the render
    // lasts a good many of the device's blocks.
    bool listening = false;
    render.SetCancelCheck(
        [&]
        {
            if (!listening)
            {
                device.Listen(true);
                previewAdded = hub.TryAddRenderer(preview, &previewKey);
            }
            listening = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return false;
        });
    const std::vector<float> beside = RenderComposition(render);
    const int32_t heard = device.BlocksHeard();
    const int32_t loudest = device.Loudest();
    device.Listen(false);
    if (!previewAdded) delete preview;
    ASSERT_TRUE(previewAdded);
    EXPECT_TRUE(editor->IsSongPlaying()) << "the render left the song playing";
    EXPECT_TRUE(hub.HasRenderer(preview) && preview->IsPlaying()) << "and the preview";
    editor->StopPlayback(false, false);

    EXPECT_GE(heard, 10) << "the device went on taking blocks";
    EXPECT_GT(loudest, 300) << "the song was heard while the file rendered";
    ASSERT_EQ(beside.size(), alone.size());
    size_t differing = 0;
    for (size_t i = 0; i < alone.size(); ++i)
        if (alone[i] != beside[i]) ++differing;
    EXPECT_EQ(differing, 0u) << "of " << alone.size() << " samples";
}

TEST_F(StandaloneAudioDragTest, TakingTheRenderersDownMidRenderCancelsItWithoutAWord)
{
    AudioFileRender render(*engine, hub);
    std::vector<std::string> feedback;
    render.SetErrorFeedback([&](const char* text) { feedback.emplace_back(text); });
    // Between two blocks of the song, as opening another composition takes them down.
    int blocks = 0;
    render.SetCancelCheck(
        [&]
        {
            if (++blocks == 3) hub.RemoveAllRenderers();
            return false;
        });
    EditorExporter::audio_drag_job job;
    job.composition = true;
    job.format = 2;
    job.path.SetTo(drag_files::NewFilePath("Velquor-Mixed", ".wav").c_str());
    EXPECT_EQ(RenderCompositionAudioForDrag(*editor, render, job, CopyForDragRender(*editor)),
              AudioFileRender::kCancelled);
    EXPECT_EQ(blocks, 3) << "the render ended at once";
    EXPECT_TRUE(feedback.empty());
    EXPECT_TRUE(Current()->renderedAudio.Path().IsEmpty());
    EXPECT_FALSE(fs::exists(fs::path(job.path.String()).parent_path()));

    // A cancel check that says so ends a render too.
    render.SetCancelCheck([] { return true; });
    job.path.SetTo(drag_files::NewFilePath("Velquor-Mixed", ".wav").c_str());
    EXPECT_EQ(RenderCompositionAudioForDrag(*editor, render, job, CopyForDragRender(*editor)),
              AudioFileRender::kCancelled);
    EXPECT_FALSE(fs::exists(fs::path(job.path.String()).parent_path()));
    EXPECT_TRUE(feedback.empty());
}

TEST_F(StandaloneAudioDragTest, TheInstalledRendererRunsTheJobOnAThreadOfItsOwn)
{
    InstallAudioDrag(*editor, *engine, hub);
    ASSERT_TRUE(editor->Exports().CanRenderAudioForDrag());
    Track* track = Current()->GetTrack(0);
    const EditorExporter::audio_drag_job job = TrackJob(0, 2);
    ASSERT_TRUE(editor->Exports().StartAudioDragRender(job));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (editor->GetBackgroundSongUse().Running() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(editor->GetBackgroundSongUse().Running(), 0);
    EXPECT_STREQ(track->renderedAudio.Path().String(), job.path.String());
    const ReadBack read = Read(job.path.String());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    // The second render's file replaces the first one's.
    const EditorExporter::audio_drag_job second = TrackJob(0, 2);
    ASSERT_TRUE(editor->Exports().StartAudioDragRender(second));
    while (editor->GetBackgroundSongUse().Running() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_STREQ(track->renderedAudio.Path().String(), second.path.String());
    EXPECT_FALSE(fs::exists(job.path.String())) << "the first file went when the second was recorded";
    drag_files::Remove(second.path.String());
}

// The composition's first part plays on the test instrument, which sounds a level of velocity × 0.5 while a
// note is held, hosted as the standalone hosts it; the other parts stay on the sound font.
class StandaloneHostedAudioDragTest : public StandaloneAudioDragTest
{
protected:
    StandaloneHostedAudioDragTest() { app.Run(); }
    ~StandaloneHostedAudioDragTest() override { app.Quit(); }

    void SetUp() override
    {
        StandaloneAudioDragTest::SetUp();
        if (HasFatalFailure()) return;
        synth = instruments->LoadInstance(hosting_test::SynthBundle().c_str(), 0, 0);
        ASSERT_NE(synth, 0u);
        hub.AttachHostedInstruments(instruments);
        std::unique_ptr<Song> song = MakeMixedComposition(roster, font);
        song->name.SetTo("Hosted");
        song->GetTrack(0)->instrument.kind = InstrumentKind::kVST3Instrument;
        song->GetTrack(0)->instrument.pluginInstance = synth;
        editor->ReplaceSong(song.release(), false, nullptr);
    }

    void TearDown() override
    {
        StandaloneAudioDragTest::TearDown();
        hub.AttachHostedInstruments(nullptr);
        while (synth != 0 && instruments->GetReferenceCount(synth) > 0)
            instruments->ReleaseInstance(synth);
    }

    // The note-ons the test instrument's instances took since the log was cleared.
    static int32_t NoteOnsLogged()
    {
        const test_synth::Log* log = hosting_test::SynthLog();
        if (log == nullptr) return -1;
        int32_t count = 0;
        for (int32_t i = 0; i < log->eventCount; ++i)
            if (log->events[i].type == 0 && log->events[i].value > 0.0f) ++count;
        return count;
    }

    PApplication app{"", false};
    HostedInstruments* instruments = HostedInstruments::Get();
    instrument_id synth = 0;
};

TEST_F(StandaloneHostedAudioDragTest, AHostedTrackRendersOnASecondInstanceBesideWhatPlays)
{
    const int32_t loaded = instruments->CountLoaded();
    AudioFileRender render(*engine, hub);
    render.SetSettings({1.0f, false});
    int32_t aliveWhileRendering = -1;
    int hubRenders = 0;
    render.SetHubRenderHook(
        [&]
        {
            ++hubRenders;
            return true;
        });
    render.SetCancelCheck(
        [&]
        {
            aliveWhileRendering = HostedRenderInstances::CountAlive();
            return false;
        });
    hosting_test::ClearSynthLog();
    const std::vector<float> alone = RenderComposition(render);
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(hubRenders, 0) << "nothing went through the song's playback";
    EXPECT_EQ(aliveWhileRendering, 1);
    EXPECT_EQ(HostedRenderInstances::CountAlive(), 0) << "the second instance went with its render";
    EXPECT_EQ(instruments->CountLoaded(), loaded) << "the live instances are all there is";
    const test_synth::Log* log = hosting_test::SynthLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(NoteOnsLogged(), 4) << "the first part's notes, on the render's instance";
    EXPECT_DOUBLE_EQ(log->setupSampleRate, kRate);
    EXPECT_GE(log->maxSamplesPerBlock, OwnRenderChain::kBlockFrames);
    EXPECT_EQ(log->lastFrames, OwnRenderChain::kBlockFrames) << "the render's blocks";
    EXPECT_EQ(log->projectTimeSamples, static_cast<int64_t>(alone.size() / 2) - OwnRenderChain::kBlockFrames)
        << "the last block's place in the render";
    EXPECT_DOUBLE_EQ(log->tempo, 120.0);
    // The live instance's state was read ('c', component and controller) and given to the new one ('s').
    const std::string_view calls(log->stateCalls, static_cast<size_t>(log->stateCallCount));
    EXPECT_NE(calls.find('c'), std::string_view::npos) << calls;
    EXPECT_NE(calls.find('s'), std::string_view::npos) << calls;
    // The instrument's level is in the file: the first frames hold it over the sound font's parts.
    float loudest = 0;
    for (size_t i = 0; i < 2 * 4800 && i < alone.size(); ++i)
        loudest = std::max(loudest, std::abs(alone[i]));
    EXPECT_GT(loudest, 0.3f);

    // The song plays on the device, the live instance among it, and a preview starts once the render has
    // begun; each block of the render waits a little, so that it lasts a good many of the device's blocks.
    NullDevice device(*engine);
    editor->PlaySong({});
    ASSERT_TRUE(editor->IsSongPlaying());
    auto* preview = new RTSongRenderer(MakeMixedComposition(roster, font, 0).release(), true, false);
    preview->Prepare(0, 0, -1, true);
    int previewKey = 0;
    bool previewAdded = false;
    bool listening = false;
    render.SetCancelCheck(
        [&]
        {
            if (!listening)
            {
                device.Listen(true);
                previewAdded = hub.TryAddRenderer(preview, &previewKey);
            }
            listening = true;
            aliveWhileRendering = HostedRenderInstances::CountAlive();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return false;
        });
    const std::vector<float> beside = RenderComposition(render);
    const int32_t heard = device.BlocksHeard();
    const int32_t deviceLoudest = device.Loudest();
    device.Listen(false);
    if (!previewAdded) delete preview;
    ASSERT_TRUE(previewAdded);
    EXPECT_TRUE(editor->IsSongPlaying()) << "the render left the song playing";
    EXPECT_TRUE(hub.HasRenderer(preview) && preview->IsPlaying()) << "and the preview";
    editor->StopPlayback(false, false);

    EXPECT_EQ(hubRenders, 0);
    EXPECT_EQ(aliveWhileRendering, 1);
    EXPECT_EQ(HostedRenderInstances::CountAlive(), 0);
    EXPECT_EQ(instruments->CountLoaded(), loaded);
    EXPECT_GE(heard, 10) << "the device went on taking blocks";
    EXPECT_GT(deviceLoudest, 300) << "the song was heard while the file rendered";
    ASSERT_EQ(beside.size(), alone.size());
    size_t differing = 0;
    for (size_t i = 0; i < alone.size(); ++i)
        if (alone[i] != beside[i]) ++differing;
    EXPECT_EQ(differing, 0u) << "of " << alone.size() << " samples";
}

// A plug-in that will not start a second time (the test instrument told to throw as it starts) leaves the
// render to the song's playback: said on stderr, the hook that stops what plays asked first, and its answer
// heeded.
TEST_F(StandaloneHostedAudioDragTest, AnInstrumentThatDoesNotLoadTwiceRendersThroughPlaybackAndSaysSo)
{
    const ScopedEnv throwing("VQ_TEST_SYNTH_MODE", "throw");
    AudioFileRender render(*engine, hub);
    render.SetSettings({0.0f, false});
    bool stopAnswer = false;
    int hubRenders = 0;
    render.SetHubRenderHook(
        [&]
        {
            ++hubRenders;
            return stopAnswer;
        });
    EditorExporter::audio_drag_job job;
    job.composition = true;
    job.format = 1;
    job.path.SetTo(drag_files::NewFilePath("Velquor-Hosted", ".wav").c_str());
    ::testing::internal::CaptureStderr();
    const int32_t refused = RenderCompositionAudioForDrag(*editor, render, job, CopyForDragRender(*editor));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, AudioFileRender::kCancelled) << "the hook said no";
    EXPECT_EQ(hubRenders, 1);
    EXPECT_NE(said.find("does not load a second time"), std::string::npos) << said;
    EXPECT_NE(said.find("plays through the song's playback instead"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(fs::path(job.path.String()).parent_path()));
    EXPECT_EQ(HostedRenderInstances::CountAlive(), 0);

    stopAnswer = true;
    hosting_test::ClearSynthLog();
    job.path.SetTo(drag_files::NewFilePath("Velquor-Hosted", ".wav").c_str());
    ::testing::internal::CaptureStderr();
    const int32_t rendered = RenderCompositionAudioForDrag(*editor, render, job, CopyForDragRender(*editor));
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(rendered, 0);
    EXPECT_EQ(hubRenders, 2);
    const ReadBack read = Read(Current()->renderedAudio.Path().String());
    ASSERT_TRUE(read.ok);
    EXPECT_GE(read.info.frames, static_cast<sf_count_t>(kSongSeconds * kRate));
    EXPECT_EQ(NoteOnsLogged(), 4) << "the live instance played the first part for the file";
    EXPECT_FALSE(engine->IsSuspended()) << "the device plays again";
    drag_files::Remove(job.path.String());
}

// While a render goes through the song's playback nothing else starts there: the song and a preview are
// refused with the busy feedback, notes sent to the track's live instance and to the sound font are not
// played, and the file is the one rendered with nothing started, sample for sample. Once it is done, the song
// starts again.
TEST_F(StandaloneHostedAudioDragTest,
       WhileARenderGoesThroughPlaybackWhatIsStartedIsRefusedAndLeftOutOfTheFile)
{
    const ScopedEnv throwing("VQ_TEST_SYNTH_MODE", "throw");
    AudioFileRender render(*engine, hub);
    render.SetSettings({1.0f, false});
    render.SetHubRenderHook([] { return true; });
    std::vector<std::string> said;
    render.SetErrorFeedback([&](const char* text) { said.emplace_back(text); });
    ::testing::internal::CaptureStderr();
    // The live instance plays its first render's start from where it was left: the second one on is alike.
    ASSERT_FALSE(RenderComposition(render).empty());
    const std::vector<float> alone = RenderComposition(render);
    ASSERT_FALSE(alone.empty());
    EXPECT_TRUE(said.empty());

    auto* preview = new RTSongRenderer(MakeMixedComposition(roster, font, 0).release(), true, false);
    preview->Prepare(0, 0, -1, true);
    int previewKey = 0;
    bool previewAdded = true;
    bool songStarted = true;
    bool held = false;
    int blocks = 0;
    render.SetCancelCheck(
        [&]
        {
            // A few blocks in, while the copy's notes sound on the live instance and the sound font.
            if (++blocks != 4) return false;
            held = hub.IsHeldForOfflineRender();
            editor->PlaySong({});
            songStarted = editor->IsSongPlaying();
            previewAdded = hub.TryAddRenderer(preview, &previewKey);
            renderer->PlayTrackNote(Current()->GetTrack(0), 0, 2048, 60, 127, AudioRenderer::kNoArticulation);
            renderer->PreviewNote(Current()->GetTrack(1), 0, 2048, 64, 127);
            return false;
        });
    const std::vector<float> beside = RenderComposition(render);
    ::testing::internal::GetCapturedStderr();
    if (!previewAdded) delete preview;
    ASSERT_GE(blocks, 4);
    EXPECT_TRUE(held);
    EXPECT_FALSE(songStarted) << "the song started while the render went through its playback";
    EXPECT_FALSE(previewAdded) << "and the preview";
    EXPECT_EQ(said, std::vector<std::string>{RTSongRendererHandler::kHeldText}) << "for the refused preview";
    EXPECT_FALSE(hub.IsHeldForOfflineRender()) << "let go with the render's end";

    // The refused song says so in the window.
    Drain();
    std::vector<std::string> shown;
    std::function<void(UIElement*)> collect = [&](UIElement* element)
    {
        if (element == nullptr) return;
        if (auto* label = dynamic_cast<UIString*>(element)) shown.emplace_back(label->GetText().String());
        for (int i = 0; i < element->CountChildren(); ++i)
            collect(element->ChildAt(i));
    };
    window->LockWindow();
    for (int i = 0; i < window->CountLayers(); ++i)
        collect(window->LayerAt(i)->element);
    window->UnlockWindow();
    EXPECT_NE(std::find(shown.begin(), shown.end(), RTSongRendererHandler::kHeldText), shown.end());

    ASSERT_EQ(beside.size(), alone.size());
    size_t differing = 0;
    for (size_t i = 0; i < alone.size(); ++i)
        if (alone[i] != beside[i]) ++differing;
    EXPECT_EQ(differing, 0u) << "of " << alone.size() << " samples";

    editor->PlaySong({});
    EXPECT_TRUE(editor->IsSongPlaying()) << "the song starts once the render is done";
    editor->StopPlayback(false, false);
}

// The installed renderer: a song that plays goes on playing while its hosted track renders on a second
// instance; when none can be made, the window's thread stops what plays before the render goes through it.
TEST_F(StandaloneHostedAudioDragTest, TheInstalledRendererStopsWhatPlaysOnlyWhenTheRenderGoesThroughPlayback)
{
    InstallAudioDrag(*editor, *engine, hub);
    NullDevice device(*engine);
    auto renderOnce = [&](const char* name)
    {
        EditorExporter::audio_drag_job job;
        job.composition = true;
        job.format = 2;
        job.path.SetTo(drag_files::NewFilePath(name, ".wav").c_str());
        EXPECT_TRUE(editor->Exports().StartAudioDragRender(job));
        // This thread is the application's main thread: the job's plug-in calls wait for its passes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (editor->GetBackgroundSongUse().Running() > 0 && std::chrono::steady_clock::now() < deadline)
        {
            app.Jobs().RunDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(editor->GetBackgroundSongUse().Running(), 0);
        Drain();
        return job;
    };

    editor->PlaySong({});
    ASSERT_TRUE(editor->IsSongPlaying());
    const EditorExporter::audio_drag_job apart = renderOnce("Velquor-Apart");
    EXPECT_STREQ(Current()->renderedAudio.Path().String(), apart.path.String());
    EXPECT_TRUE(editor->IsSongPlaying()) << "rendered beside it";
    EXPECT_EQ(HostedRenderInstances::CountAlive(), 0);

    const ScopedEnv throwing("VQ_TEST_SYNTH_MODE", "throw");
    ::testing::internal::CaptureStderr();
    const EditorExporter::audio_drag_job through = renderOnce("Velquor-Through");
    ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(Current()->renderedAudio.Path().String(), through.path.String());
    EXPECT_FALSE(editor->IsSongPlaying()) << "stopped, so that the file holds the render alone";
    EXPECT_FALSE(engine->IsSuspended());
    drag_files::Remove(through.path.String());
}
} // namespace standalone_audio_drag_test
