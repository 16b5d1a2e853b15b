#include "playback/transcription/TranscriptionLifetime.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Both sequentially consistent: a use counts itself before it looks at the end, the end sets itself before
// it looks at the count, so that one of the two always sees the other.
std::atomic<int32_t> gInUse{0};
std::atomic<bool> gEnded{false};
} // namespace

TranscriptionInUse::TranscriptionInUse()
{
    // After the end a use is not counted, so that the end, which may have returned, is not held up.
    if (gEnded.load()) return;
    gInUse.fetch_add(1);
    fCounted = true;
    // The end that began meanwhile may have read the count before this use added to it and returned.
    fActive = !gEnded.load();
}

TranscriptionInUse::~TranscriptionInUse()
{
    if (fCounted) gInUse.fetch_sub(1);
}

void EndTranscriptions()
{
    gEnded.store(true);
    // A transcription stops at its next piece, a load once its models are read; neither is waited for
    // with a time-out, which would leave it running past the module.
    while (gInUse.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void ReopenTranscriptions()
{
    gEnded.store(false);
}

bool TranscriptionsEnded()
{
    return gEnded.load();
}

int32_t TranscriptionsInUse()
{
    return gInUse.load();
}
