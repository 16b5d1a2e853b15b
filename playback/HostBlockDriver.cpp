#include "playback/HostBlockDriver.h"

#include "framework/RealTimeScope.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

HostBlockDriver::HostBlockDriver(RTSongRendererHandler& hub, AudioRenderer& output, RTMidiEventHandler* input)
    : fHub(hub), fOutput(output), fInput(input != nullptr ? input : &RTMidiEventHandler::Get())
{
    // Made here, on the host's set-up thread: the first Get allocates.
    if (fOutput.Hub() != &fHub) fOutput.LinkToHub(&fHub);
}

void HostBlockDriver::SetupProcessing(int32_t sampleRate, int32_t maxBlockFrames)
{
    fMaxBlockFrames = maxBlockFrames;
    if (sampleRate > 0 && sampleRate != fOutput.SampleRate()) fOutput.SetSampleRate(sampleRate);
    // The first block would otherwise fault the synthesiser's buffers in.
    if (SF2Roster* synth = fHub.Synth()) synth->PrepareRendering();
}

void HostBlockDriver::Process(const HostBlock& block, MIDIOutputEvent* events, int32_t capacity,
                              int32_t* eventCount, float* left, float* right)
{
    if (eventCount != nullptr) *eventCount = 0;
    if (block.frames <= 0) return;
    const RealTimeScope realTime;
    for (const HostMIDIInput& message : block.input)
        // System messages are the host's own business (its transport reaches us as the block's values).
        if ((message.message & 0xFF) < 0xF0) fInput->ProcessMIDIInput(message.message);
    if (block.tempoChanged) fHub.SetTempoChanged();
    fHub.SetHostPosition(block.songPosition);
    fHub.RenderMIDI(block.playing, block.songPosition, 0, block.frames, eventCount, events, capacity);
    if (left != nullptr && right != nullptr) fHub.RenderAudio(block.playing, block.frames, left, right);
}
