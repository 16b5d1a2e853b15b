#pragma once

#include "framework/PThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TESKEditor;

// The worker that ends chord previews left sounding by a short click: every 100 ms it stops the preview
// whose automatic stop time has passed. Started by its owner's constructor, stopped and joined by its
// destructor.
class ChordPreviewStopper
{
public:
    static constexpr int64_t kPollMicros = 100000;

    // editor: the editor whose instruments are silenced; null means the current one at each poll. now: the
    // clock in system µs (the system clock when empty).
    explicit ChordPreviewStopper(TESKEditor* editor, std::function<int64_t()> now = {});
    ~ChordPreviewStopper();
    ChordPreviewStopper(const ChordPreviewStopper&) = delete;
    ChordPreviewStopper& operator=(const ChordPreviewStopper&) = delete;

    // How many previews it stopped.
    int32_t Stopped() const { return fStopped.load(); }

private:
    static uint32_t Run(void* self);

    TESKEditor* fEditor;
    std::function<int64_t()> fNow;
    PThread fThread;
    std::mutex fMutex;
    std::condition_variable fWake;
    bool fQuit = false; // guarded by fMutex
    std::atomic<int32_t> fStopped{0};
};

// Each editor's stopper, shared by its chord palette and its song editor: the first start makes it (for that
// editor), each further start counts, and the last stop ends and joins it.
void StartPreviewTimeoutThread(TESKEditor* editor);
void StopPreviewTimeoutThread(TESKEditor* editor);
// How many users hold the editor's stopper.
int32_t PreviewTimeoutThreadUsers(TESKEditor* editor);
