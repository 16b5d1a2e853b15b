#pragma once

#include "editor/EditorTransportModel.h"

#include <cstdint>
#include <utility>

// The transport inspector's view of the editor's transport model: the Loop, Region, Play and Record buttons,
// the playback speed, the return position, the own-clock flag, the metronome switch and whether the buttons
// are usable. The inspector binds to it to redraw its bar when the editor changes one of them.
class TransportPort
{
public:
    static constexpr uint32_t kChanges =
        ChangeBit(TransportChange::Loop) | ChangeBit(TransportChange::Region) |
        ChangeBit(TransportChange::Speed) | ChangeBit(TransportChange::PlayState) |
        ChangeBit(TransportChange::RecordState) | ChangeBit(TransportChange::ReturnPosition) |
        ChangeBit(TransportChange::OwnClock) | ChangeBit(TransportChange::TransportEnabled) |
        ChangeBit(TransportChange::Metronome);

    explicit TransportPort(EditorTransportModel& model) : fModel(model) {}

    bool Loop() const { return fModel.Loop(); }
    void SetLoop(bool on) { fModel.SetLoop(on); }
    bool Region() const { return fModel.Region(); }
    // The Loop button and the Region switch at once; the region stays off without a valid timeline
    // selection.
    void SetLoopAndRegion(bool loop, bool region);
    int32_t Speed() const { return fModel.Speed(); }
    void SetSpeed(int32_t speed) { fModel.SetSpeed(speed); }
    int32_t PlayButton() const { return fModel.PlayState(); }
    void SetPlayButton(int32_t state) { fModel.SetPlayState(state); }
    int32_t RecordButton() const { return fModel.RecordState(); }
    void SetRecordButton(int32_t state) { fModel.SetRecordState(state); }
    int32_t ReturnPosition() const { return fModel.ReturnPosition(); }
    void SetReturnPosition(int32_t tick) { fModel.SetReturnPosition(tick); }
    // The song view reports where playback ended ('Sto0'): the cursor goes to the pending return position,
    // else there.
    void PlaybackEnded(int32_t stoppedAt) { fModel.PlaybackEnded(stoppedAt); }
    bool OwnClock() const { return fModel.OwnClock(); }
    bool ButtonsEnabled() const { return fModel.TransportEnabled(); }
    bool Metronome() const { return fModel.Metronome(); }
    void SetMetronome(bool on) { fModel.SetMetronome(on); }

    int32_t Bind(EditorTransportModel::Listener listener)
    {
        return fModel.AddListener(std::move(listener), kChanges);
    }
    void Unbind(int32_t id) { fModel.RemoveListener(id); }

private:
    EditorTransportModel& fModel;
};
