#include "editor/chords/ChordPreviewStopper.h"

#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "platform/os/SystemTime.h"

#include <chrono>
#include <memory>

ChordPreviewStopper::ChordPreviewStopper(TESKEditor* editor, std::function<int64_t()> now)
    : fEditor(editor), fNow(std::move(now))
{
    if (!fNow) fNow = [] { return vq::os::SystemTimeMicros(); };
    if (fThread.Create("chord preview stop", &ChordPreviewStopper::Run, kThreadLevelNormal, this) == 0)
        fThread.Resume();
}

ChordPreviewStopper::~ChordPreviewStopper()
{
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fQuit = true;
    }
    fWake.notify_all();
    fThread.Wait();
}

uint32_t ChordPreviewStopper::Run(void* self)
{
    auto* stopper = static_cast<ChordPreviewStopper*>(self);
    std::unique_lock<std::mutex> lock(stopper->fMutex);
    while (!stopper->fQuit)
    {
        stopper->fWake.wait_for(lock, std::chrono::microseconds(kPollMicros));
        if (stopper->fQuit) break;
        lock.unlock();
        TESKEditor* editor = stopper->fEditor != nullptr ? stopper->fEditor : TESKEditor::Current();
        if (PollChordPreviewStop(editor, stopper->fNow())) stopper->fStopped.fetch_add(1);
        lock.lock();
    }
    return 0;
}

namespace
{
std::mutex& SharedStopperMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::unique_ptr<ChordPreviewStopper>& SharedStopper()
{
    static std::unique_ptr<ChordPreviewStopper> stopper;
    return stopper;
}
int32_t gStopperUsers = 0; // guarded by SharedStopperMutex
} // namespace

void StartPreviewTimeoutThread(TESKEditor* editor)
{
    const std::lock_guard lock(SharedStopperMutex());
    if (gStopperUsers++ == 0) SharedStopper() = std::make_unique<ChordPreviewStopper>(editor);
}

void StopPreviewTimeoutThread()
{
    std::unique_ptr<ChordPreviewStopper> ending;
    {
        const std::lock_guard lock(SharedStopperMutex());
        if (gStopperUsers == 0) return;
        if (--gStopperUsers == 0) ending = std::move(SharedStopper());
    }
    // Joined outside the lock: a poll that is stopping a preview must not wait for a new start.
    ending.reset();
}

int32_t PreviewTimeoutThreadUsers()
{
    const std::lock_guard lock(SharedStopperMutex());
    return gStopperUsers;
}
