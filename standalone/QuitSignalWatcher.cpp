#include "standalone/QuitSignalWatcher.h"

#include "framework/PThread.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace
{

// How often the watcher looks at its stop flag while no signal comes.
constexpr long kWatchPeriodNanos = 100'000'000;

sigset_t QuitSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

void QuitSignalWatcher::BlockQuitSignals()
{
    const sigset_t signals = QuitSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

QuitSignalWatcher::QuitSignalWatcher(std::function<void()> request) : fRequest(std::move(request))
{
    fThread = std::make_unique<PThread>();
    fThread->Create("quitsignals", ThreadEntry, kThreadLevelBelowNormal, this);
    fThread->Resume();
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    fStop.store(true, std::memory_order_release);
    fThread->Wait();
}

uint32_t QuitSignalWatcher::ThreadEntry(void* watcher)
{
    static_cast<QuitSignalWatcher*>(watcher)->Watch();
    return 0;
}

void QuitSignalWatcher::Watch()
{
    const sigset_t signals = QuitSignals();
    const timespec period{0, kWatchPeriodNanos};
    while (!fStop.load(std::memory_order_acquire))
    {
        if (sigtimedwait(&signals, nullptr, &period) < 0) continue;
        // Each one asks again: a shutdown the user cancelled at its save prompt can be asked for once more,
        // and one already under way ignores the repeat.
        fReceived.fetch_add(1, std::memory_order_acq_rel);
        if (fRequest) fRequest();
    }
}
