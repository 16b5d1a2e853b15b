#include "editor/EditorTransportModel.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int32_t kFarBeforeSong = -4096;
constexpr int32_t kFastestSpeed = 4;
constexpr int32_t kSlowestSpeed = -4;
} // namespace

void EditorTransportModel::SetCursor(int32_t tick)
{
    fCursor.store(tick < kFarBeforeSong ? 0 : tick, std::memory_order_relaxed);
    Notify(TransportChange::Cursor);
}

void EditorTransportModel::SetCursorQuietly(int32_t tick)
{
    fCursor.store(tick < kFarBeforeSong ? 0 : tick, std::memory_order_relaxed);
}

void EditorTransportModel::SetEditingMode(int32_t mode)
{
    if (fEditingMode.load(std::memory_order_relaxed) == mode) return;
    fEditingMode.store(mode, std::memory_order_relaxed);
    Notify(TransportChange::EditingMode);
}

void EditorTransportModel::SetPlayFollow(bool on)
{
    if (fPlayFollow == on) return;
    fPlayFollow = on;
    Notify(TransportChange::PlayFollow);
}

void EditorTransportModel::SetSelection(int32_t start, int32_t end)
{
    fSelectionStart = start;
    fSelectionEnd = end;
    fSelection = start < end;
    Notify(TransportChange::Selection);
}

void EditorTransportModel::SetSelectionState(int32_t start, int32_t end, bool enabled)
{
    fSelectionStart = start;
    fSelectionEnd = end;
    fSelection = enabled;
    Notify(TransportChange::Selection);
}

void EditorTransportModel::ClearSelection()
{
    fSelection = false;
    Notify(TransportChange::Selection);
}

void EditorTransportModel::SetLoop(bool on)
{
    if (fLoop == on) return;
    fLoop = on;
    Notify(TransportChange::Loop);
}

void EditorTransportModel::SetRegion(bool on)
{
    if (fRegion == on) return;
    fRegion = on;
    Notify(TransportChange::Region);
}

int32_t EditorTransportModel::UsableSpeed(int32_t speed)
{
    // 0 and -1 mean nothing as a factor; a stored speed from an older or damaged file plays as is.
    if (speed == 0 || speed == -1) speed = 1;
    return std::clamp(speed, kSlowestSpeed, kFastestSpeed);
}

void EditorTransportModel::SetSpeed(int32_t speed)
{
    speed = UsableSpeed(speed);
    if (fSpeed == speed) return;
    fSpeed = speed;
    Notify(TransportChange::Speed);
}

void EditorTransportModel::SetPlayState(int32_t state)
{
    // The button redraws even when its value stays: a refused start puts back the value it showed.
    fPlayState = state;
    Notify(TransportChange::PlayState);
}

void EditorTransportModel::SetRecordState(int32_t state)
{
    fRecordState = state;
    Notify(TransportChange::RecordState);
}

void EditorTransportModel::SetReturnPosition(int32_t tick)
{
    fReturnPosition = tick;
    Notify(TransportChange::ReturnPosition);
}

void EditorTransportModel::PlaybackEnded(int32_t stoppedAt, bool moveCursor)
{
    int32_t target = stoppedAt;
    if (fReturnPosition != kNoReturnPosition)
    {
        target = fReturnPosition;
        fReturnPosition = kNoReturnPosition;
        Notify(TransportChange::ReturnPosition);
    }
    if (!moveCursor) return;
    const bool was = std::exchange(fEndingPlayback, true);
    SetCursor(target);
    fEndingPlayback = was;
}

void EditorTransportModel::SetTransportEnabled(bool on)
{
    if (fTransportEnabled == on) return;
    fTransportEnabled = on;
    Notify(TransportChange::TransportEnabled);
}

void EditorTransportModel::SetMetronome(bool on)
{
    if (fMetronome == on) return;
    fMetronome = on;
    Notify(TransportChange::Metronome);
}

int32_t EditorTransportModel::AddListener(Listener listener, uint32_t mask)
{
    const int32_t id = fNextListenerId++;
    fListeners.push_back({id, mask, std::move(listener)});
    return id;
}

void EditorTransportModel::RemoveListener(int32_t id)
{
    for (Entry& entry : fListeners)
        if (entry.id == id) entry.listener = nullptr;
}

void EditorTransportModel::Notify(TransportChange change)
{
    // By index, on copies: a listener may add or remove listeners, or change the model again, while it runs.
    // Removed entries are only emptied until the outermost pass is over.
    ++fNotifyDepth;
    for (size_t i = 0; i < fListeners.size(); ++i)
    {
        if ((fListeners[i].mask & ChangeBit(change)) == 0) continue;
        Listener listener = fListeners[i].listener;
        if (listener) listener(change);
    }
    if (--fNotifyDepth == 0) std::erase_if(fListeners, [](const Entry& entry) { return !entry.listener; });
}
