#include "plugin/EditorFollowerSong.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/TimeSignature.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "plugin/HostInputClock.h"
#include "plugin/HostTransportState.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

namespace
{
constexpr uint32_t kHostCode = FourCC("host");
}

bool EditorFollowerSong::CanFollow()
{
    return fEditor.GetAudioRenderer() != nullptr;
}

int64_t EditorFollowerSong::PPQToSamples(double ppq)
{
    Song* song = fSong;
    if (song == nullptr || !std::isfinite(ppq)) return 0;
    return song->BeatsToTime(ppq);
}

int64_t EditorFollowerSong::TicksToTime(int32_t tick)
{
    Song* song = fSong;
    return song != nullptr ? song->TicksToTime(tick) : 0;
}

int32_t EditorFollowerSong::CursorTick()
{
    int32_t tick = fState.cachedStartTick.load();
    if (tick < 0)
    {
        tick = fEditor.GetTransportModel().Cursor();
        fState.cachedStartTick.store(tick);
    }
    return tick;
}

void EditorFollowerSong::TempoChanged(double tempo)
{
    // The song's tempo map is rebuilt on the window thread, from the host's tempo for a song that follows
    // it; the renderers take the next block as a seek.
    if (std::isfinite(tempo) && tempo > 0) external_time::SetTempo(static_cast<float>(tempo));
    fHub.SetTempoChanged();
    if (UIWindowBase* window = fEditor.GetWindow())
    {
        PMessage message(kHostCode);
        message.AddFloat("tempo", static_cast<float>(tempo));
        window->PostMessage(message);
    }
}

uint32_t EditorFollowerSong::TempoMapGeneration()
{
    Song* song = fSong;
    return song != nullptr ? song->tempoMap.Generation() : 0;
}

void EditorFollowerSong::SignatureChanged(int32_t numerator)
{
    if (UIWindowBase* window = fEditor.GetWindow())
    {
        PMessage message(kHostCode);
        message.AddInt32("sig", numerator);
        window->PostMessage(message);
    }
}

bool EditorFollowerSong::LoopRange(int64_t* start, int64_t* end, int32_t* limit)
{
    bool looping = false;
    fHub.ForHostSyncedRenderer(
        [&](RTSongRenderer& renderer)
        {
            if (!renderer.IsLooping()) return;
            looping = true;
            *start = renderer.LoopStartPosition();
            *end = renderer.EndPosition();
            *limit = renderer.LoopLimit();
        });
    return looping;
}

void EditorFollowerSong::LoopPassed(int32_t passes)
{
    fHub.ForHostSyncedRenderer([passes](RTSongRenderer& renderer) { renderer.SetLoopCount(passes); });
}

void EditorFollowerSong::HostLoop(double startPPQ, double endPPQ)
{
    Song* song = fSong;
    int32_t start = 0;
    int32_t end = 0;
    if (song != nullptr && std::isfinite(startPPQ) && std::isfinite(endPPQ) && endPPQ > startPPQ)
    {
        start = song->TimeToTicks(song->BeatsToTime(startPPQ));
        end = song->TimeToTicks(song->BeatsToTime(endPPQ));
    }
    fHub.ForHostSyncedRenderer([start, end](RTSongRenderer& renderer) { renderer.SetHostLoop(start, end); });
}

void EditorFollowerSong::LiveInput(uint32_t message, int32_t frameOffset)
{
    RTMidiEventHandler& input = RTMidiEventHandler::Get();
    if (fInputClock == nullptr)
        input.ProcessMIDIInput(message);
    else
        input.ProcessHostInput(message, fInputClock->MillisOf(frameOffset), frameOffset);
}

void EditorFollowerSong::Resync()
{
    fHub.SetTempoChanged();
}

void EditorFollowerSong::RenderAudio(bool playing, int64_t songPosition, int32_t frames, float* left,
                                     float* right)
{
    fHub.SetHostPosition(songPosition);
    // The hub renders stereo; a mono host gets the left side.
    fHub.RenderAudio(playing, frames, left, right != nullptr ? right : left);
}

void EditorFollowerSong::RenderWindow(bool playing, int64_t songPosition, int32_t frameOffset, int32_t frames,
                                      const MIDIOutputBlock& out)
{
    fHub.RenderMIDI(playing, songPosition, frameOffset, frames, out.count, out.events, out.capacity);
}

void EditorFollowerSong::AllNotesOff(int64_t songPosition, int32_t frameOffset, const MIDIOutputBlock& out)
{
    fHub.AllNotesOff(songPosition, frameOffset, out);
}
