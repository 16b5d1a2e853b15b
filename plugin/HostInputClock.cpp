/*
 * Converts a frame offset inside a host block into the hub's milliseconds. BeginBlock fixes where
 * the block starts, MillisOf adds the offset to that, and EndBlock advances the frame count that
 * the next BeginBlock measures from.
 */
#include "plugin/HostInputClock.h"

#include "playback/RTMidiEventHandler.h"

#include <algorithm>
#include <cmath>

void HostInputClock::BeginBlock(const RTMidiEventHandler& hub, double sampleRate)
{
    if (std::isfinite(sampleRate) && sampleRate > 0) fRate = sampleRate;
    const int64_t now = int64_t{hub.ClockMillis()} * 1000;
    if (!hub.IsRecording())
    {
        fAnchored = false;
        fBlockMicros = now;
        return;
    }
    if (!fAnchored || hub.RecordingStartMillis() != fRecordStart)
    {
        fAnchored = true;
        fRecordStart = hub.RecordingStartMillis();
        fAnchorMicros = int64_t{fRecordStart} * 1000;
        fAnchorFrames = fFrames;
    }
    // At 48000 Hz, a block 24000 frames past the anchor starts 500000 microseconds after it.
    fBlockMicros = fAnchorMicros + std::llround(static_cast<double>(fFrames - fAnchorFrames) * 1e6 / fRate);
}

void HostInputClock::EndBlock(const RTMidiEventHandler& hub, int32_t frames)
{
    fFrames += std::max(frames, 0);
    // Taking over a start that changed during the block keeps the next BeginBlock from anchoring
    // again.
    if (fAnchored && hub.IsRecording()) fRecordStart = hub.RecordingStartMillis();
}

uint32_t HostInputClock::MillisOf(int32_t offset) const
{
    const double micros = static_cast<double>(fBlockMicros) + std::max(offset, 0) * 1e6 / fRate;
    // The hub's clock wraps as a 32-bit count of milliseconds.
    return static_cast<uint32_t>(static_cast<int64_t>(std::llround(micros / 1000.0)));
}
