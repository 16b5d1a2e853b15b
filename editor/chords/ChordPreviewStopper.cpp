#include "editor/chords/ChordPreviewStopper.h"

#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "platform/os/SystemTime.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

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
// One stopper for each editor that previews (plug-in instances in one host each poll their own timing and
// silence their own instruments), counted by its users: the chord palette and the song editor.
struct editor_stopper
{
    TESKEditor* editor = nullptr;
    int32_t users = 0;
    std::unique_ptr<ChordPreviewStopper> stopper;
};
std::mutex& StoppersMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::vector<editor_stopper>& Stoppers()
{
    static std::vector<editor_stopper> stoppers; // guarded by StoppersMutex
    return stoppers;
}
} // namespace

void StartPreviewTimeoutThread(TESKEditor* editor)
{
    const std::lock_guard lock(StoppersMutex());
    std::vector<editor_stopper>& stoppers = Stoppers();
    for (editor_stopper& entry : stoppers)
        if (entry.editor == editor)
        {
            ++entry.users;
            return;
        }
    stoppers.push_back({editor, 1, std::make_unique<ChordPreviewStopper>(editor)});
}

void StopPreviewTimeoutThread(TESKEditor* editor)
{
    std::unique_ptr<ChordPreviewStopper> ending;
    {
        const std::lock_guard lock(StoppersMutex());
        std::vector<editor_stopper>& stoppers = Stoppers();
        auto found = std::find_if(stoppers.begin(), stoppers.end(),
                                  [editor](const editor_stopper& entry) { return entry.editor == editor; });
        if (found == stoppers.end()) return;
        if (--found->users > 0) return;
        ending = std::move(found->stopper);
        stoppers.erase(found);
    }
    // Joined outside the lock: a poll that is stopping a preview must not wait for a new start.
    ending.reset();
}

int32_t PreviewTimeoutThreadUsers(TESKEditor* editor)
{
    const std::lock_guard lock(StoppersMutex());
    for (const editor_stopper& entry : Stoppers())
        if (entry.editor == editor) return entry.users;
    return 0;
}
