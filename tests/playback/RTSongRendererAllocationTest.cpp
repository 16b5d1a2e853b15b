// The audio thread's playback path allocates nothing and waits for no lock once it runs: every heap
// allocation made on a thread that is marked as the audio thread is counted, through the program's
// replacement of the global operator new, and so is every mutex it locks (and every time it had to wait for
// one), through the program's own pthread_mutex_lock in front of the C library's.
#include "fileio/AudioSamplePool.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "playback/AudioRenderer.h"
#include "playback/HostBlockDriver.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "model/phrase/AudioSampleSource.h"
#include "model/song/SongRenderWorker.h"

#include "tests/fileio/AudioTestFiles.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <thread>

namespace
{
thread_local bool tCounting = false;
std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gLocks{0};
std::atomic<uint64_t> gLockWaits{0};

using MutexFunction = int (*)(pthread_mutex_t*);
MutexFunction RealMutexFunction(const char* name)
{
    return reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, name));
}

void* Allocate(std::size_t size)
{
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static const MutexFunction realLock = RealMutexFunction("pthread_mutex_lock");
    static const MutexFunction realTryLock = RealMutexFunction("pthread_mutex_trylock");
    if (tCounting)
    {
        gLocks.fetch_add(1, std::memory_order_relaxed);
        const int result = realTryLock(mutex);
        if (result != EBUSY) return result;
        gLockWaits.fetch_add(1, std::memory_order_relaxed);
    }
    return realLock(mutex);
}

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace rt_song_renderer_allocation_test
{
namespace
{
using namespace hub_test;

TEST(RTSongRendererAllocation, PlayingLoopsAndJumpsAllocatesNothingOnTheAudioThread)
{
    constexpr int32_t kRate = 48000;
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << roster.LastError();
    roster.SetChannelProgram(font, 0, 0, 1);
    RTSongRendererHandler hub(&roster, kRate);
    hub.SetInternalClock(true);

    auto owned = MakeSong(4, 2, 150.0f);
    Song* song = owned.get();
    AddNoteTrack(*song, InstrumentKind::kMIDI, 0x10, Clicks(*song, 76));
    AddNoteTrack(*song, InstrumentKind::kSoundFont, 1, Clicks(*song, 60, 200));
    // With a worker the audio thread never regenerates: it only collects what is rendered.
    SongRenderWorker worker(*song);
    song->RenderPhrases();
    auto* renderer = new RTSongRenderer(owned.release(), true, false);
    hub.AddRenderer(renderer, song);
    renderer->Prepare(0, 256, 3072, true);

    HostRun run(hub);
    run.events.reserve(100000);
    run.left.reserve(40 * kRate);
    run.right.reserve(40 * kRate);
    const int64_t pass = song->TicksToTime(3072) - song->TicksToTime(256);
    run.Run(song->TicksToTime(3072) + pass, 480); // one turn of the loop before counting

    std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
    std::vector<float> left(2048), right(2048);
    auto block = [&](int32_t frames)
    {
        int32_t count = 0;
        tCounting = true;
        hub.RenderMIDI(false, 0, 0, frames, &count, events.data(), RTSongRendererHandler::kMaxEvents);
        hub.RenderAudio(false, frames, left.data(), right.data());
        tCounting = false;
    };
    const uint64_t before = gAllocations.load();
    {
        // The hook counts: one allocation made while counting shows.
        tCounting = true;
        std::vector<char> probe(100);
        tCounting = false;
        ASSERT_EQ(gAllocations.load() - before, 1u);
        gAllocations.fetch_sub(1);
        probe[0] = 1;
    }
    for (int64_t done = 0; done < 3 * pass; done += 512)
        block(512);
    EXPECT_EQ(gAllocations.load() - before, 0u) << "allocations while looping";

    renderer->MoveTo(1024);
    for (int i = 0; i < 200; ++i)
        block(i % 2 == 0 ? 2048 : 64);
    EXPECT_EQ(gAllocations.load() - before, 0u) << "allocations after a jump";
}

// Playback through the host glue with everything else going on at once: a window thread edits curves, holds
// the song and replaces audio clips; another previews notes, sends single messages and
// silences tracks and changes the live target; live input arrives with every block. Thirty seconds of it.
TEST(RTSongRendererAllocation, PlaybackWithEditsPreviewsAndLiveInputNeitherAllocatesNorWaits)
{
    constexpr int32_t kRate = 48000;
    constexpr int32_t kBlock = 480;
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << roster.LastError();
    roster.SetChannelProgram(font, 0, 0, 1);
    RTSongRendererHandler hub(&roster, kRate);
    AudioRenderer output;
    RTMidiEventHandler input(nullptr, &output, &roster);
    HostBlockDriver driver(hub, output, &input);
    driver.SetupProcessing(kRate, kBlock);
    hub.SetInternalClock(true);

    auto owned = MakeSong(4);
    Song* song = owned.get();
    Track* midi = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x10, Clicks(*song, 76));
    Track* synth = AddNoteTrack(*song, InstrumentKind::kSoundFont, 1, Clicks(*song, 60, 200));
    midi->ccCurves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* curve = midi->ccCurves->AddCurve(7, 0);
    curve->AddPoint(0, 0.2f);
    curve->AddPoint(2048, 0.9f);
    // An audio track whose clip the pool holds before playback, as the editor loads it.
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    InstallAudioSamplePool();
    AudioSamplePool* pool = AudioSamplePool::Get();
    pool->Clear();
    pool->SetSampleRate(kRate);
    const std::string clipPath = folder / "tone.wav";
    ASSERT_TRUE(WriteAudioFile(clipPath, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1,
                               SineFrames(2 * kRate, 1, kRate, 220.0, 0.3)));
    Track* audio = song->AddAudioTrack();
    ASSERT_NE(audio, nullptr);
    {
        PhraseDef def;
        ASSERT_EQ(def.SetAudioFile(clipPath.c_str(), 120.0f), 0);
        auto p = std::make_unique<PhraseInstance>(&def);
        p->track = audio;
        audio->phrases.AddItem(p.release());
    }
    AudioClip loaded;
    ASSERT_TRUE(audio->phrases.ItemAt(0)->definition.FindAudioClip(&loaded));
    const int32_t clipId = audio->phrases.ItemAt(0)->definition.audio_sample;
    SongRenderWorker worker(*song);
    song->RenderPhrases();
    auto* renderer = new RTSongRenderer(owned.release(), true, false);
    hub.AddRenderer(renderer, song);
    renderer->Prepare(0, 0, 4096, true);
    input.SetLiveTarget(synth, nullptr);

    std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<HostMIDIInput> incoming(2);
    int64_t frame = 0;
    auto block = [&](bool counting)
    {
        const auto note = static_cast<uint8_t>(48 + (frame / kBlock) % 24);
        incoming[0] = {0, 0x90u | (note << 8) | (100u << 16)};
        incoming[1] = {0, 0x90u | (static_cast<uint8_t>(note - 1) << 8)}; // velocity 0: a release
        HostBlock info;
        info.frames = kBlock;
        info.input = incoming;
        int32_t count = 0;
        tCounting = counting;
        driver.Process(info, events.data(), static_cast<int32_t>(events.size()), &count, left.data(),
                       right.data());
        tCounting = false;
        frame += kBlock;
    };
    for (int i = 0; i < 200; ++i)
        block(false); // the first turns settle caches and pools

    std::atomic<bool> stop{false};
    std::thread editor(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                {
                    PAutoLock curves(midi->ccCurves->Lock());
                    curve->AddPoint(1024, 0.1f + 0.001f * static_cast<float>(i % 500));
                    curve->InvalidateRenderCache();
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
                {
                    PAutoLock tracks(renderer->GetSong()->trackLock);
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
                // The clip is replaced in the pool: the audio thread keeps the one it holds until it is done.
                if (i % 40 == 0) pool->SetAudioFile(clipId, pool->GetAudioFile(clipId));
                hub.Reclaim();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    std::thread previews(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                output.PreviewNoteNow(i % 2 == 0 ? midi : synth, 64, 60 + i % 12, 90);
                output.SendControlChange(0x10, 1, i % 128);
                if (i % 20 == 0) output.TrackAllNotesOff(synth);
                if (i % 30 == 0) input.SetLiveTarget(i % 60 == 0 ? midi : synth, nullptr);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });

    const uint64_t allocations = gAllocations.load();
    const uint64_t locks = gLocks.load();
    const uint64_t waits = gLockWaits.load();
    {
        // The hooks count: a contended lock taken while counting shows.
        std::mutex probe;
        std::unique_lock held(probe);
        std::thread waiter(
            [&]
            {
                tCounting = true;
                probe.lock();
                tCounting = false;
                probe.unlock();
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held.unlock();
        waiter.join();
        ASSERT_EQ(gLockWaits.load() - waits, 1u);
        gLockWaits.fetch_sub(1);
        gLocks.fetch_sub(1);
    }
    while (frame < 30 * kRate)
        block(true);
    stop = true;
    editor.join();
    previews.join();

    EXPECT_EQ(gAllocations.load() - allocations, 0u) << "allocations on the audio thread";
    EXPECT_EQ(gLockWaits.load() - waits, 0u) << "waits for a lock on the audio thread";
    EXPECT_EQ(gLocks.load() - locks, 0u) << "mutexes locked on the audio thread";
    hub.RemoveAllRenderers();
    pool->Clear();
    SetAudioSampleSource(nullptr);
}

} // namespace
} // namespace rt_song_renderer_allocation_test
