#include "standalone/MCUFeedback.h"

#include "model/song/Song.h"
#include "model/song/Track.h"
#include "standalone/midi/MIDIDeviceManager.h"

namespace
{
constexpr int kLitTracks = 8;
constexpr uint8_t kSoloNote = 8;
constexpr uint8_t kMuteNote = 16;
constexpr uint8_t kSelectNote = 24;

void SendLight(MIDIDeviceManager& devices, int note, bool lit)
{
    devices.MCUNoteOn(0, static_cast<uint8_t>(note), lit ? 127 : 0);
    devices.MCUNoteOff(0, static_cast<uint8_t>(note), 0);
}
} // namespace

void SendMCUFeedback(Song& song, MIDIDeviceManager& devices)
{
    for (int i = 0; i < kLitTracks; ++i)
    {
        const Track* track = song.GetMixerTrack(i);
        if (track == nullptr) continue;
        if (song.muteChanged != 0)
        {
            SendLight(devices, kMuteNote + i, track->IsMuted());
            SendLight(devices, kSoloNote + i, track->GetSolo() != 0);
        }
        if (song.selectionChanged != 0) SendLight(devices, kSelectNote + i, track->GetSelected() != 0);
    }
    song.muteChanged = 0;
    song.selectionChanged = 0;
}
