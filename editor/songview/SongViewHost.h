#pragma once

#include "model/song/TimeSignature.h"

#include <atomic>
#include <cstdint>

// What the song view needs of the deliverable it runs in: the clock its play cursor follows, the host's
// time signature (a plug-in reads its host's, the standalone has none of its own) and the flag by which the
// editor tells the view's helper threads that the view is closing.
class SongViewHost
{
public:
    virtual ~SongViewHost() = default;

    // Microseconds from an unspecified start; never goes back.
    virtual int64_t NowMicros() = 0;
    // Waits about the given time; returns early when the view is closing.
    virtual void WaitMicros(int64_t micros) = 0;
    virtual TimeSignature HostTimeSignature() = 0;
    // The host's tempo in BPM; 0 when there is no host (the standalone program).
    virtual float HostTempo() { return 0.0f; }
    // The plug-in hosts no instrument plug-ins of its own: its headers offer no plug-in editor button.
    virtual bool IsPluginDeliverable() const { return false; }
    // A plug-in follows its host's transport: while the host drives playback the cursor shows the host's
    // song time. The standalone program has no host and extrapolates from its own clock.
    virtual bool FollowsHost() const { return false; }

    bool IsClosing() const { return fClosing.load(std::memory_order_acquire); }
    void SetClosing(bool closing) { fClosing.store(closing, std::memory_order_release); }

private:
    std::atomic<bool> fClosing{false};
};

// The standalone program: the monotonic system clock and 4/4, since no host sets a signature.
class StandaloneSongViewHost : public SongViewHost
{
public:
    int64_t NowMicros() override;
    void WaitMicros(int64_t micros) override;
    TimeSignature HostTimeSignature() override { return TimeSignature::FourFour(); }
};

// The plug-in: the host's signature as its transport last reported it, and the system clock.
class PluginSongViewHost : public StandaloneSongViewHost
{
public:
    bool IsPluginDeliverable() const override { return true; }
    TimeSignature HostTimeSignature() override
    {
        return TimeSignature::FromPacked(fSignature.load(std::memory_order_acquire));
    }
    bool FollowsHost() const override { return true; }
    float HostTempo() override { return fTempo.load(std::memory_order_acquire); }
    // Called from the host's transport callback.
    void SetHostTimeSignature(TimeSignature signature) { fSignature.store(signature.Packed()); }
    void SetHostTempo(float tempo) { fTempo.store(tempo, std::memory_order_release); }

private:
    std::atomic<uint16_t> fSignature{TimeSignature::FourFour().Packed()};
    std::atomic<float> fTempo{0.0f};
};
