#include "editor/timeline/TransportState.h"

#include "editor/EditorTransportModel.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "playback/RTSongRenderer.h"

#include <utility>

TransportState::TransportState(EditorTransportModel& model, RendererSource renderer, SongSource song)
    : fModel(model), fRenderer(std::move(renderer)), fSong(std::move(song))
{
}

bool TransportState::GetRange(int32_t* start, int32_t* end) const
{
    if (start != nullptr) *start = fModel.SelectionStart();
    if (end != nullptr) *end = fModel.SelectionEnd();
    return fModel.HasSelectionFlag();
}

void TransportState::SetRange(int32_t start, int32_t end, bool broadcast)
{
    fModel.SetSelection(start, end);
    RTSongRenderer* renderer = fRenderer ? fRenderer() : nullptr;
    if (renderer != nullptr && renderer->IsPlaying())
    {
        renderer->SetEnd(renderer->EndTick(), fModel.Loop());
        if (fModel.Region() && fModel.HasValidSelection())
            renderer->SetRange(start, end);
        else
            renderer->SetRange(0, -1);
    }
    if (broadcast && fRangeBroadcast) fRangeBroadcast();
}

void TransportState::SetPlayState(bool loop, bool region)
{
    fModel.SetLoop(loop);
    fModel.SetRegion(region && fModel.HasValidSelection());
    RTSongRenderer* renderer = fRenderer ? fRenderer() : nullptr;
    if (renderer == nullptr) return;
    if (loop)
    {
        const int32_t start = fModel.SelectionStart();
        const int32_t end = fModel.SelectionEnd();
        // A stored range without length would loop on the spot: the whole song from there loops instead.
        renderer->SetPlayRange(start, start, end > start ? end : -1, true);
    }
    else
        renderer->SetPlayRange(0, 0, kOpenEnd, false);
}

void TransportState::ApplyPlaybackSpeed(int32_t speed)
{
    speed = EditorTransportModel::UsableSpeed(speed);
    Song* song = fSong ? fSong() : nullptr;
    if (song == nullptr)
    {
        fModel.SetSpeed(speed);
        return;
    }
    RTSongRenderer* renderer = fRenderer ? fRenderer() : nullptr;
    const bool playing = renderer != nullptr && renderer->IsPlaying() && renderer->GetSong() == song;
    // The tick under the cursor comes from the map the renderer has played by, before the new speed
    // rebuilds it.
    if (playing) renderer->MarkPosition();
    {
        // The audio thread rebuilds the map under the track lock while it renders, reading the speed: both
        // change under that lock. A refused lock leaves the song at its old speed, and the transport with
        // it: what the display shows is what plays.
        PAutoLock lock(song->trackLock);
        if (!lock) return;
        song->tempoMapOption = speed;
        song->UpdateTempoMap();
    }
    fModel.SetSpeed(speed);
    if (playing) renderer->SeekToMark();
}

int32_t TransportState::SpeedOfMessage(const PMessage& message)
{
    const int32_t speed = message.GetInt32("speed");
    return speed < -4 || speed > 4 ? 1 : speed;
}
