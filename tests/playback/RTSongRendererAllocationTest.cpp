// The audio thread's playback path allocates nothing once it runs: every heap allocation made on a thread
// that is marked as the audio thread is counted, through the program's replacement of the global operator
// new.
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "model/song/SongRenderWorker.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool tCounting = false;
std::atomic<uint64_t> gAllocations{0};

void* Allocate(std::size_t size)
{
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
} // namespace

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

} // namespace
