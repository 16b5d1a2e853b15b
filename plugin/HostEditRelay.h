#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Carries the editor's edits, made on the editor's own threads, to the host's UI thread, the only one on
// which a plug-in may call the host's component handler. A burst of edits before the UI thread comes round
// is told once; an edit after that is told again.
class HostEditRelay : public std::enable_shared_from_this<HostEditRelay>
{
public:
    explicit HostEditRelay(std::function<void()> tell) : fTell(std::move(tell)) {}

    // An edit happened (any thread): the teller runs on the UI thread at the platform's next pass, or at
    // once when this is the UI thread. Without a platform nothing is told.
    void Changed();
    // The owner goes (UI thread): a telling still queued does nothing.
    void Detach();

private:
    std::mutex fMutex;
    std::function<void()> fTell; // guarded by fMutex
    std::atomic<bool> fQueued{false};
};
