#include "standalone/MIDIDevicePlayback.h"

#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"

MIDIDevicePlayback::MIDIDevicePlayback(std::unique_ptr<SequencerClock> clock, bool runTimer)
    // The sequencer's own timer thread stays off: the platform's MIDI timer drives it.
    : fSequencer(std::make_unique<RTSequencer>(std::move(clock), false)), fRunTimer(runTimer)
{
}

MIDIDevicePlayback::~MIDIDevicePlayback()
{
    Detach();
}

bool MIDIDevicePlayback::Attach(RTSongRendererHandler& hub, MIDIDeviceSink& devices)
{
    if (fHub != nullptr) return fHub == &hub;
    // Times count from here: the first events are queued before the first tick.
    fSequencer->MicrosSinceStart();
    RTSequencer* sequencer = fSequencer.get();
    if (fRunTimer && !fTimer.Start([sequencer] { sequencer->RunTimerPass(); })) return false;
    hub.AttachMIDIDevices(&devices, sequencer);
    fHub = &hub;
    return true;
}

void MIDIDevicePlayback::Detach()
{
    if (fHub != nullptr)
    {
        // A song still playing on the devices is stopped first, so that no note is left hanging on a
        // device once nothing can reach it any more; then the songs leave this clock, while the timer still
        // runs their passes out.
        for (int32_t i = 0; i < fHub->CountRenderers(); ++i)
        {
            RTSongRenderer* renderer = fHub->GetRenderer(i);
            if (renderer != nullptr && renderer->IsOnWallClock() && renderer->IsPlaying()) renderer->Stop();
        }
        fHub->AttachMIDIDevices(nullptr, nullptr);
        fHub = nullptr;
    }
    fTimer.Stop();
}
