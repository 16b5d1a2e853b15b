#include "model/song/TracksSideBySide.h"

#include "model/song/FragmentLookupMemo.h"
#include "model/song/PhraseIdLedger.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
constexpr unsigned kMostThreads = 8;
} // namespace

TracksSideBySide::TracksSideBySide(Song& song, unsigned threads)
    : fSong(song), fLock(song.trackLock), fThreads(threads != 0 ? threads : MostThreads())
{
    // What a track's work brings up to date when it finds it stale, once here, so that the threads only read
    // it.
    fSong.UpdateStructure();
    fSong.RefreshChordCache();
    fSong.RefreshScaleCache();
}

unsigned TracksSideBySide::MostThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads);
}

unsigned TracksSideBySide::Threads() const
{
    const auto tracks = static_cast<unsigned>(std::max(fSong.tracks.CountItems(), 1));
    return std::min(fThreads, tracks);
}

void TracksSideBySide::Run(const std::function<void(Track&, unsigned)>& work,
                           const std::function<void(unsigned, const Share&)>& around)
{
    if (!fLock) return;
    const int count = fSong.tracks.CountItems();
    const unsigned threads = Threads();
    if (threads == 1)
    {
        // One track after the other on this thread, as a caller's own loop would.
        const auto share = [&]
        {
            for (int index = 0; index < count; ++index)
                work(*fSong.GetTrack(index), 0);
        };
        if (around)
            around(0, share);
        else
            share();
        return;
    }
    std::vector<PhraseIdLedger> ledgers(static_cast<size_t>(std::max(count, 0)));
    std::atomic<int> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto run = [&](unsigned thread)
    {
        const auto share = [&]
        {
            const FragmentLookupMemo::LeftAlone memo;
            // The calling thread holds the song's track lock for the helpers.
            std::optional<PLock::HeldForThisThread> held;
            if (thread != 0) held.emplace(fSong.trackLock);
            for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1))
            {
                const PhraseIdLedger::Scope noting(ledgers[static_cast<size_t>(index)]);
                work(*fSong.GetTrack(index), thread);
            }
        };
        try
        {
            if (around)
                around(thread, share);
            else
                share();
        }
        catch (...)
        {
            next.store(count);
            const std::lock_guard guard(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned thread = 1; thread < threads; ++thread)
    {
        try
        {
            helpers.emplace_back(run, thread);
        }
        catch (const std::system_error&)
        {
            // The threads already running take the tracks a missing one would have taken.
            break;
        }
    }
    run(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (int index = 0; index < count; ++index)
        ledgers[static_cast<size_t>(index)].HandOut(fSong, *fSong.GetTrack(index));
    if (failure) std::rethrow_exception(failure);
}
