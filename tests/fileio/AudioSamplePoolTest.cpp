#include "fileio/AudioSamplePool.h"

#include "fileio/AudioFile.h"
#include "framework/PString.h"
#include "framework/RealTimeScope.h"

#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

class AudioSamplePoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        tone = folder / "tone.wav";
        ASSERT_TRUE(WriteAudioFile(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                   SineFrames(44100, 2, 44100, 441.0, 0.5)));
    }

    ScratchFolder folder;
    std::string tone;
    AudioSamplePool pool;
};

struct ProgressLog
{
    std::vector<std::string> lines;
    static void* Record(int kind, void* user, void* entry, const char* text, float value)
    {
        auto* log = static_cast<ProgressLog*>(user);
        log->lines.push_back(std::to_string(kind) + " " + text + " " + PString::Format("%f", value).String() +
                             (entry != nullptr ? " (entry)" : ""));
        return log;
    }
};

} // namespace

TEST_F(AudioSamplePoolTest, OneNameOneIdAndClearNeverReusesIds)
{
    EXPECT_EQ(pool.GetSampleRate(), 0);
    const int32_t id = pool.AddSample(tone.c_str());
    EXPECT_EQ(id, 1);
    EXPECT_EQ(pool.GetSampleRate(), AudioSamplePool::kDefaultSampleRate);
    EXPECT_EQ(pool.AddSample(tone.c_str()), id);
    EXPECT_STREQ(pool.GetName(id).String(), tone.c_str());

    const std::shared_ptr<const AudioFile> clip = pool.GetAudioFile(id);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->SampleRate(), 48000);
    EXPECT_NEAR(static_cast<double>(clip->FrameCount()), 48000, 64);

    pool.Clear();
    EXPECT_EQ(pool.GetAudioFile(id), nullptr);
    EXPECT_EQ(pool.GetClip(id, nullptr), AudioClipState::kUnknownId);
    EXPECT_GT(pool.AddSample(tone.c_str()), id);
    // What a renderer held before the pool let go stays whole.
    EXPECT_EQ(clip->Samples().size(), clip->FrameCount() * 2);
}

TEST_F(AudioSamplePoolTest, TheTestToneIsTenSecondsAt220Hz)
{
    const int32_t id = pool.AddSample("#audio220Hz");
    const std::shared_ptr<const AudioFile> clip = pool.GetAudioFile(id);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->FrameCount(), 480000u);
    EXPECT_EQ(clip->Samples()[0], 0.0f);
    int crossings = 0;
    const auto s = clip->Samples();
    for (size_t i = 1; i < 480000; ++i)
        crossings += s[2 * (i - 1)] < 0.0f && s[2 * i] >= 0.0f;
    EXPECT_NEAR(crossings / 10.0, 220.0, 0.2);
}

TEST_F(AudioSamplePoolTest, OtherBuiltInNamesHaveAClipOnlyOnceOneIsStored)
{
    const int32_t id = pool.AddSample("#audiotest");
    EXPECT_EQ(pool.GetAudioFile(id), nullptr);
    EXPECT_EQ(pool.GetClip(id, nullptr), AudioClipState::kFailed);
    const int32_t unnamed = pool.AddSample(nullptr);
    EXPECT_EQ(pool.AddSample(nullptr), unnamed);
    EXPECT_EQ(pool.GetAudioFile(unnamed), nullptr);

    auto test = std::make_shared<AudioFile>(96000, 2, 48000);
    test->MakeSine(440.0f);
    std::weak_ptr<const AudioFile> first = test;
    pool.SetAudioFile(id, test);
    test.reset();
    EXPECT_EQ(pool.GetAudioFile(id), first.lock());
    // Replacing a clip frees the old one once nobody holds it.
    pool.SetAudioFile(id, std::make_shared<AudioFile>(10, 1, 48000));
    EXPECT_TRUE(first.expired());
    AudioClip clip;
    ASSERT_EQ(pool.GetClip(id, &clip), AudioClipState::kReady);
    EXPECT_EQ(clip.frames, 10u);
    EXPECT_EQ(clip.channels, 1);
}

// A file that cannot be had still gets an entry and an id, holding the failed clip; the progress callback
// names what happened.
TEST_F(AudioSamplePoolTest, MissingAndBrokenFilesKeepAnEntryAndReportProgress)
{
    const std::string broken = folder / "broken.wav";
    WriteTextFile(broken, "not audio at all");
    ProgressLog log;
    pool.SetProgressCallback(&ProgressLog::Record, &log);
    const std::string missing = folder / "missing.wav";

    const int32_t missingId = pool.AddSample(missing.c_str());
    const int32_t brokenId = pool.AddSample(broken.c_str());
    const int32_t goodId = pool.AddSample(tone.c_str());
    EXPECT_NE(missingId, 0);
    EXPECT_NE(brokenId, 0);
    ASSERT_NE(pool.GetAudioFile(missingId), nullptr);
    EXPECT_EQ(pool.GetAudioFile(missingId)->Status(), audio_status::kFileMissing);
    EXPECT_EQ(pool.GetAudioFile(brokenId)->Status(), audio_status::kUnsupported);
    EXPECT_EQ(pool.GetClip(missingId, nullptr), AudioClipState::kFailed);
    EXPECT_EQ(pool.GetClip(brokenId, nullptr), AudioClipState::kFailed);
    EXPECT_EQ(pool.GetClip(goodId, nullptr), AudioClipState::kReady);

    const std::vector<std::string> expected = {
        "0 ['wait'] Loading [m]missing.wav -1.000000",
        "1 ['warn'] File does not exist:[m]" + missing + " -1.000000 (entry)",
        "0 ['wait'] Loading [m]broken.wav -1.000000",
        "1 ['warn'] Error loading [m]" + broken + " -1.000000 (entry)",
        "0 ['wait'] Loading [m]tone.wav -1.000000",
        "1 ['chck'] Loaded [m]" + tone + " -1.000000 (entry)",
    };
    EXPECT_EQ(log.lines, expected);
}

// A rate change decodes again at the new rate; a renderer still holding the old clip keeps it intact.
TEST_F(AudioSamplePoolTest, ARateChangeDecodesAgainBesideTheClipsInUse)
{
    const int32_t id = pool.AddSample(tone.c_str());
    const int32_t toneId = pool.AddSample("#audio220Hz");
    const std::shared_ptr<const AudioFile> old = pool.GetAudioFile(id);
    ASSERT_EQ(old->SampleRate(), 48000);
    pool.SetPeakEnvelope(id, old->MakePeakEnvelope());
    ASSERT_NE(pool.GetPeakEnvelope(id), nullptr);

    pool.SetSampleRate(44100);
    const std::shared_ptr<const AudioFile> fresh = pool.GetAudioFile(id);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->SampleRate(), 44100);
    EXPECT_EQ(fresh->FrameCount(), 44100u);
    EXPECT_EQ(old->SampleRate(), 48000);
    EXPECT_EQ(old->Samples().size(), old->FrameCount() * 2);
    EXPECT_EQ(pool.GetPeakEnvelope(id), nullptr);
    EXPECT_EQ(pool.GetAudioFile(toneId)->FrameCount(), 441000u);

    // The same rate again changes nothing.
    pool.SetSampleRate(44100);
    EXPECT_EQ(pool.GetAudioFile(id), fresh);
}

// A second thread adding a name whose file is still decoding gets the same entry, and the clip once it is
// there, instead of decoding the file again. The progress callback holds the first decode open until the
// second thread has its id.
TEST_F(AudioSamplePoolTest, TwoThreadsAddingOneNameGetOneEntry)
{
    struct Gate
    {
        std::atomic<int> loads{0};
        std::atomic<bool> secondAdded{false};
        static void* Hold(int kind, void* user, void*, const char*, float)
        {
            auto* gate = static_cast<Gate*>(user);
            if (kind != 0) return nullptr;
            if (gate->loads.fetch_add(1) == 0)
            {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!gate->secondAdded.load() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
            }
            return nullptr;
        }
    } gate;
    pool.SetProgressCallback(&Gate::Hold, &gate);

    int32_t firstId = 0;
    std::thread first([&] { firstId = pool.AddSample(tone.c_str()); });
    while (gate.loads.load() == 0)
        std::this_thread::yield();
    // The first thread is inside its decode now.
    const int32_t secondId = pool.AddSample(tone.c_str());
    gate.secondAdded = true;
    const std::shared_ptr<const AudioFile> clip = pool.GetAudioFile(secondId);
    first.join();

    EXPECT_EQ(firstId, secondId);
    EXPECT_EQ(gate.loads.load(), 1) << "the file was decoded twice";
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Status(), audio_status::kOk);
    EXPECT_EQ(clip, pool.GetAudioFile(firstId));
}

// A render thread reads clips while the rate changes: it always sees a whole clip at one of the two rates.
// (The thread pass checks the sharing.)
TEST_F(AudioSamplePoolTest, ARenderThreadReadsClipsWhileTheRateChanges)
{
    const int32_t id = pool.AddSample(tone.c_str());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread render(
        [&]
        {
            while (!stop.load())
            {
                AudioClip clip;
                if (pool.GetClip(id, &clip) != AudioClipState::kReady) continue;
                float sum = 0.0f;
                for (size_t i = 0; i < clip.frames * 2; i += 97)
                    sum += clip.samples.get()[i];
                EXPECT_TRUE(clip.sampleRate == 48000 || clip.sampleRate == 22050) << sum;
                reads.fetch_add(1);
            }
        });
    for (int i = 0; i < 6; ++i)
        pool.SetSampleRate(i % 2 == 0 ? 22050 : 48000);
    while (reads.load() < 10)
        std::this_thread::yield();
    stop = true;
    render.join();
    EXPECT_EQ(pool.GetAudioFile(id)->SampleRate(), 48000);
}

// The audio thread reads the published table: no lock, no reference of its own, and a replaced clip lives on
// until its block has ended.
TEST_F(AudioSamplePoolTest, TheAudioThreadReadsTheTableAndKeepsItsClipToTheEndOfItsBlock)
{
    const int32_t id = pool.AddSample("#stored");
    auto first = std::make_shared<AudioFile>(480, 1, 48000);
    first->Samples()[0] = 0.5f;
    pool.SetAudioFile(id, first);
    std::weak_ptr<const AudioFile> watch = first;
    first.reset();

    std::atomic<bool> replaced{false};
    std::thread editor;
    {
        const RealTimeScope realTime;
        AudioClip clip;
        ASSERT_EQ(pool.GetClip(id, &clip), AudioClipState::kReady);
        EXPECT_EQ(clip.samples.use_count(), 0)
            << "the audio thread would free the clip with the last reference";
        EXPECT_EQ(clip.frames, 480u);
        // It finds names the editor added; one it does not find has no id yet (the loader adds it later).
        EXPECT_EQ(pool.AddSample("#stored"), id);
        EXPECT_EQ(pool.AddSample(tone.c_str()), 0);
        EXPECT_EQ(pool.GetClip(id + 1000, nullptr), AudioClipState::kUnknownId);

        editor = std::thread(
            [&]
            {
                pool.SetAudioFile(id, std::make_shared<AudioFile>(10, 1, 48000));
                replaced.store(true);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The editor waits for the block; the samples read here are still the first clip's.
        EXPECT_FALSE(replaced.load());
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(clip.samples.get()[0], 0.5f);
    }
    editor.join();
    EXPECT_TRUE(replaced.load());
    EXPECT_TRUE(watch.expired());
    AudioClip clip;
    ASSERT_EQ(pool.GetClip(id, &clip), AudioClipState::kReady);
    EXPECT_EQ(clip.frames, 10u);
}

// A clip decoded again (taken away, or after a rate change) from a file that no longer decodes gives null:
// only a first load keeps its failed clip, to say what went wrong.
TEST_F(AudioSamplePoolTest, AFailedReloadGivesNoClip)
{
    const std::string gone = folder / "gone.wav";
    ASSERT_TRUE(WriteAudioFile(gone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                               SineFrames(4410, 1, 44100, 440.0, 0.5)));
    const int32_t taken = pool.AddSample(tone.c_str());
    const int32_t rated = pool.AddSample(gone.c_str());
    ASSERT_EQ(pool.GetAudioFile(taken)->Status(), audio_status::kOk);
    ASSERT_EQ(pool.GetAudioFile(rated)->Status(), audio_status::kOk);
    std::filesystem::remove(tone);
    std::filesystem::remove(gone);

    pool.SetAudioFile(taken, nullptr);
    EXPECT_EQ(pool.GetAudioFile(taken), nullptr);
    pool.SetSampleRate(44100);
    EXPECT_EQ(pool.GetAudioFile(rated), nullptr);
    EXPECT_EQ(pool.GetClip(rated, nullptr), AudioClipState::kFailed);

    // The file back in place loads again on the next request.
    ASSERT_TRUE(WriteAudioFile(gone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                               SineFrames(4410, 1, 44100, 440.0, 0.5)));
    ASSERT_NE(pool.GetAudioFile(rated), nullptr);
    EXPECT_EQ(pool.GetAudioFile(rated)->Status(), audio_status::kOk);
}

// A rate change decodes each file outside the lock. While it decodes the first one, the editor stores a clip
// of its own for that entry and draws the second one's envelope from its old clip: the stored clip stays,
// and the envelope goes with the clip it was drawn from.
TEST_F(AudioSamplePoolTest, ARateChangeKeepsAStoredClipAndDropsAStaleEnvelope)
{
    const std::string other = folder / "other.wav";
    ASSERT_TRUE(WriteAudioFile(other, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                               SineFrames(4410, 1, 44100, 440.0, 0.5)));
    const int32_t stored = pool.AddSample(tone.c_str());
    const int32_t drawn = pool.AddSample(other.c_str());
    const std::shared_ptr<const AudioFile> oldDrawn = pool.GetAudioFile(drawn);
    ASSERT_NE(oldDrawn, nullptr);

    struct Gate
    {
        std::atomic<bool> armed{false};
        std::atomic<bool> inDecode{false};
        std::atomic<bool> release{false};
        static void* Hold(int kind, void* user, void*, const char*, float)
        {
            auto* gate = static_cast<Gate*>(user);
            if (kind == 0 && gate->armed.exchange(false))
            {
                gate->inDecode = true;
                while (!gate->release.load())
                    std::this_thread::yield();
            }
            return nullptr;
        }
    } gate;
    pool.SetProgressCallback(&Gate::Hold, &gate);
    gate.armed = true;
    std::thread rate([&] { pool.SetSampleRate(22050); });
    while (!gate.inDecode.load())
        std::this_thread::yield();

    // The rate thread is decoding the first entry's file now.
    auto mine = std::make_shared<AudioFile>(100, 1, 22050);
    pool.SetAudioFile(stored, mine);
    pool.SetPeakEnvelope(drawn, oldDrawn->MakePeakEnvelope());
    gate.release = true;
    rate.join();
    pool.SetProgressCallback(nullptr, nullptr);

    EXPECT_EQ(pool.GetAudioFile(stored), mine);
    const std::shared_ptr<const AudioFile> freshDrawn = pool.GetAudioFile(drawn);
    ASSERT_NE(freshDrawn, nullptr);
    EXPECT_EQ(freshDrawn->SampleRate(), 22050);
    EXPECT_EQ(pool.GetPeakEnvelope(drawn), nullptr);
}

namespace
{

// Records which files decode, and on which threads.
struct DecodeLog
{
    std::mutex lock;
    std::vector<std::string> names;
    std::vector<std::thread::id> threads;
    std::vector<bool> realTime;
    static void Record(void* user, const char* name)
    {
        auto* log = static_cast<DecodeLog*>(user);
        std::lock_guard<std::mutex> guard(log->lock);
        log->names.emplace_back(name);
        log->threads.push_back(std::this_thread::get_id());
        log->realTime.push_back(RealTimeScope::IsRealTimeThread());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return threads.size();
    }
};

// Asks for the clip of name as the audio thread does, one block a millisecond, until it is ready or the
// blocks have run out; the blocks it took, or -1.
int AskUntilReady(AudioSamplePool& pool, const char* name, int blocks = 2000)
{
    for (int block = 0; block < blocks; ++block)
    {
        {
            const RealTimeScope realTime;
            const int32_t id = pool.AddSample(name);
            if (id != 0 && pool.GetClip(id, nullptr) == AudioClipState::kReady) return block;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

} // namespace

// What the audio thread does not find, a file not added yet or an entry whose clip was let go, the loader
// thread decodes once, however often the audio thread asks meanwhile; nothing decodes on the audio thread.
TEST_F(AudioSamplePoolTest, TheLoaderDecodesWhatTheAudioThreadAskedFor)
{
    pool.HoldLoader();
    DecodeLog log;
    pool.SetDecodeObserver(&DecodeLog::Record, &log);
    {
        const RealTimeScope realTime;
        EXPECT_EQ(pool.AddSample(tone.c_str()), 0) << "the audio thread adds nothing itself";
        for (int i = 0; i < 100; ++i)
            pool.AddSample(tone.c_str());
    }
    ASSERT_GE(AskUntilReady(pool, tone.c_str()), 0);
    const int32_t id = pool.AddSample(tone.c_str());
    EXPECT_EQ(id, 1) << "one entry, however often it was asked for";
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.threads[0], std::this_thread::get_id());
    EXPECT_FALSE(log.realTime[0]);

    // A clip let go is decoded again on request, on the loader too.
    pool.SetAudioFile(id, nullptr);
    {
        const RealTimeScope realTime;
        EXPECT_EQ(pool.GetClip(id, nullptr), AudioClipState::kFailed);
    }
    ASSERT_GE(AskUntilReady(pool, tone.c_str()), 0);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_NE(log.threads[1], std::this_thread::get_id());
    EXPECT_FALSE(log.realTime[1]);
    EXPECT_EQ(pool.GetAudioFile(id)->Status(), audio_status::kOk);
    pool.SetDecodeObserver(nullptr, nullptr);
}

// A file gone when the loader reloads it is tried once, not once per block, also once it is back; the next
// rate change decodes it again.
TEST_F(AudioSamplePoolTest, AReloadThatFailsIsNotRepeatedForEveryBlock)
{
    pool.HoldLoader();
    const int32_t id = pool.AddSample(tone.c_str());
    ASSERT_EQ(pool.GetAudioFile(id)->Status(), audio_status::kOk);
    const std::string saved = folder / "saved.wav";
    std::filesystem::rename(tone, saved);
    pool.SetAudioFile(id, nullptr);

    DecodeLog log;
    pool.SetDecodeObserver(&DecodeLog::Record, &log);
    EXPECT_EQ(AskUntilReady(pool, tone.c_str(), 200), -1);
    EXPECT_EQ(log.Count(), 1u);
    std::filesystem::rename(saved, tone);
    EXPECT_EQ(AskUntilReady(pool, tone.c_str(), 50), -1);
    EXPECT_EQ(log.Count(), 1u);

    pool.SetSampleRate(44100);
    EXPECT_GE(AskUntilReady(pool, tone.c_str()), 0);
    pool.SetDecodeObserver(nullptr, nullptr);
}

namespace
{

int CountLoaderThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "clip loader") ++count;
    }
    return count;
}

} // namespace

// The loader runs only while someone holds it: what the audio thread asked for before waits for the first
// hold, two holds share one thread, and the last release ends it, so that nothing of the pool outlives its
// users.
TEST_F(AudioSamplePoolTest, TheLoaderRunsFromTheFirstHoldToTheLastRelease)
{
    const int before = CountLoaderThreads();
    DecodeLog log;
    pool.SetDecodeObserver(&DecodeLog::Record, &log);
    EXPECT_EQ(AskUntilReady(pool, tone.c_str(), 50), -1);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(CountLoaderThreads(), before);

    pool.HoldLoader();
    pool.HoldLoader();
    EXPECT_EQ(CountLoaderThreads(), before + 1);
    EXPECT_GE(AskUntilReady(pool, tone.c_str()), 0);
    EXPECT_EQ(log.Count(), 1u);
    pool.ReleaseLoader();
    EXPECT_EQ(CountLoaderThreads(), before + 1);
    pool.ReleaseLoader();
    EXPECT_EQ(CountLoaderThreads(), before);

    // A new hold starts it again; the plug-in's unload ends it whatever the holds, and a release after that
    // finds nothing to end.
    pool.HoldLoader();
    pool.SetAudioFile(pool.AddSample(tone.c_str()), nullptr);
    EXPECT_GE(AskUntilReady(pool, tone.c_str()), 0);
    EXPECT_EQ(log.Count(), 2u);
    pool.EndLoader();
    EXPECT_EQ(CountLoaderThreads(), before);
    pool.ReleaseLoader();
    pool.HoldLoader();
    EXPECT_EQ(CountLoaderThreads(), before + 1);
    pool.ReleaseLoader();
    EXPECT_EQ(CountLoaderThreads(), before);
    pool.SetDecodeObserver(nullptr, nullptr);
}

// A new composition clears the pool while the audio thread's requests for the old one may still wait for
// the loader: those are dropped, and only what is asked for after the clear (the same file too) is decoded.
TEST_F(AudioSamplePoolTest, WhatWasAskedForBeforeAClearIsNotDecodedAfterIt)
{
    const std::string other = folder / "other.wav";
    ASSERT_TRUE(WriteAudioFile(other, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                               SineFrames(4410, 1, 44100, 220.0, 0.5)));
    DecodeLog log;
    pool.SetDecodeObserver(&DecodeLog::Record, &log);
    // No loader runs yet, so the requests wait across the clear, as they do behind a busy loader.
    {
        const RealTimeScope realTime;
        EXPECT_EQ(pool.AddSample(tone.c_str()), 0);
        EXPECT_EQ(pool.AddSample(other.c_str()), 0);
    }
    pool.Clear();
    {
        const RealTimeScope realTime;
        EXPECT_EQ(pool.AddSample(other.c_str()), 0) << "asked for again in the new pool";
    }
    pool.HoldLoader();
    // Requests are served in the order they were posted: once the later one is ready, the stale ones went.
    ASSERT_GE(AskUntilReady(pool, other.c_str()), 0);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.names[0], other);
    EXPECT_EQ(std::string(pool.Dump().String()).find(tone), std::string::npos)
        << "no entry of the old composition's file: " << pool.Dump().String();
    pool.SetDecodeObserver(nullptr, nullptr);
}
