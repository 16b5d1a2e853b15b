#pragma once

#include "platform/sfz/SfzEnvelope.h"
#include "platform/sfz/SfzFilter.h"
#include "platform/sfz/SfzFlexEnvelope.h"
#include "platform/sfz/SfzFlexLfoOscillator.h"
#include "platform/sfz/SfzInstrumentData.h"
#include "platform/sfz/SfzLfoOscillator.h"

#include <array>
#include <cstdint>

// What the channel asks of every voice: pitch bend (-1 … 1), volume gain and pan (-1 … 1), the values of
// its controllers with the curves they are read through (both owned by the player and its instrument) and
// its aftertouch, the channel's and each key's.
struct SfzChannelMix
{
    double bend = 0;
    float gain = 1.0f;
    double pan = 0;
    const uint8_t* controllers = nullptr; // 128 values
    const SfzCurveSet* curves = nullptr;
    uint8_t channelAftertouch = 0;
    const uint8_t* polyAftertouch = nullptr; // 128 keys
    bool alternate = false;                  // for the note about to start
};

// A voice's own draws, each 0 … 1, for the random opcodes of its region.
struct SfzVoiceRandom
{
    double level = 0;
    double pitch = 0;
    double cutoff = 0;
    double delay = 0;
    double offset = 0;
};

// One sounding region: plays its sample from the offset, loops where its loop mode says so, filters and
// modulates it as its envelopes, LFOs and controllers say, and stops when its envelope or its sample ends.
// Voices live in a pool that the player allocates once; Start and Render neither allocate nor lock.
class SfzVoice
{
public:
    // releaseTriggered: started by a note-off, so no note-off will ever end it and it plays once through.
    void Start(const SfzPlayableRegion& region, int32_t key, int32_t velocity, uint64_t serial,
               double outputRate, const SfzChannelMix& mix, bool releaseTriggered,
               const SfzVoiceRandom& random = {});
    void UpdatePitch(double bend);
    void UpdateMix(const SfzChannelMix& mix);
    // A controller changed: the settings that follow controllers move to their new values.
    void UpdateControllers(const SfzChannelMix& mix);

    // The key was let go: the envelopes release and a loop_sustain loop lets the sample run on to its end.
    // One-shot and release-triggered voices play on.
    void NoteOff();
    // Turned off by another region's group or by a polyphony limit: ends as the region's off_mode says.
    void TurnOff();
    void Stop();

    // Adds frames of the voice into the buffers.
    void Render(float* left, float* right, int32_t frames);

    bool IsActive() const { return fActive; }
    bool IsReleased() const { return fReleased; }
    bool IsTurnedOff() const { return fTurnedOff; }
    bool FollowsKey() const { return fActive && !fReleased && !fIgnoresNoteOff; }
    int32_t Key() const { return fKey; }
    uint64_t Serial() const { return fSerial; }
    const SfzRegion& Region() const { return fRegion->region; }
    const SfzPlayableRegion* Playable() const { return fRegion; }
    bool sustained = false; // let go while the sustain pedal was down

private:
    // An equaliser band's gain (dB), frequency (Hz) and bandwidth (octaves).
    using EqSettings = std::array<double, 3>;

    float At(const float* frames, int64_t index) const
    {
        if (fLooping && index > fLoopEnd) index = fLoopStart + (index - fLoopEnd - 1) % fLoopLength;
        return index >= 0 ? frames[index] : 0.0f;
    }

    void ReadControllers(const SfzChannelMix& mix);
    // A controller's value, or one of the sources past 127, through the curve.
    double SourceValue(const SfzChannelMix& mix, int32_t source, int32_t curve) const;
    // The gains of both sides for the channel's last mix and what modulates level and pan, reached over
    // frames.
    void AimGains(int32_t frames);
    void ReleaseEnvelopes();
    template <bool kShaped> void RenderFrames(float* left, float* right, int32_t frames);
    void UpdateStep();
    // Every few frames: the pitch, the cutoff and the LFO's gain for the frames up to the next step.
    void ControlStep();
    // Sets the band's filter anew when its settings, with what the numbered modulators add, have changed.
    void UpdateEqBand(int32_t band, const EqSettings& modulation);

    const SfzPlayableRegion* fRegion = nullptr;
    const SfzSample* fSample = nullptr;
    SfzEnvelope fEnvelope;
    SfzEnvelope fFilterEnvelope;
    SfzEnvelope fPitchEnvelope;
    SfzLfoOscillator fAmpLfo;
    SfzLfoOscillator fPitchLfo;
    SfzLfoOscillator fFilterLfo;
    std::array<SfzFlexEnvelope, kSfzMaxFlexModulators> fFlexEnvelopes;
    std::array<SfzFlexLfoOscillator, kSfzMaxFlexModulators> fFlexLfos;
    // Each numbered modulator's depth for each target, with what controllers add to it.
    using FlexDepths = std::array<double, kSfzFlexTargets>;
    std::array<FlexDepths, kSfzMaxFlexModulators> fFlexEnvelopeDepths{};
    std::array<FlexDepths, kSfzMaxFlexModulators> fFlexLfoDepths{};
    // Where an LFO's smoothed depths (and rate) have got to, and the share of the way each step covers (1
    // for no smoothing).
    std::array<FlexDepths, kSfzMaxFlexModulators> fFlexLfoSmoothDepths{};
    std::array<FlexDepths, kSfzMaxFlexModulators> fFlexLfoGlides{};
    std::array<bool, kSfzMaxFlexModulators> fFlexLfoSmoothed{};
    // Another modulator adds to the LFO's rate, so it is set anew each step.
    std::array<bool, kSfzMaxFlexModulators> fFlexLfoRateLinked{};
    // The amounts of the links that sources move, as those sources stand (SfzFlexLink::movedIndex).
    std::array<double, kSfzMaxMovedFlexLinks> fFlexMovedLinkAmounts{};
    int32_t fFlexEnvelopeCount = 0;
    int32_t fFlexLfoCount = 0;
    bool fFlexGain = false; // a numbered modulator moves amplitude or volume
    bool fFlexPanning = false;
    double fFlexPan = 0; // percent, at the last step
    SfzFilter fFilter;
    SfzFilter fFilter2;
    // The equaliser, a filter for each band; the bands in use are the first fEqBands of fEqInUse.
    std::array<SfzFilter, kSfzEqBands> fEq;
    std::array<int32_t, kSfzEqBands> fEqInUse{};
    int32_t fEqBands = 0;
    // Each band's settings: the region's for this velocity, what controllers add, where the glide towards
    // that has got to and what the band's filter was set for.
    std::array<EqSettings, kSfzEqBands> fEqBase{};
    std::array<EqSettings, kSfzEqBands> fControllerEq{};
    std::array<EqSettings, kSfzEqBands> fSmoothEq{};
    std::array<EqSettings, kSfzEqBands> fAppliedEq{};
    bool fEqMoves = false; // controllers or numbered modulators move a band
    double fEqGlide = 1;
    // A stereo sample's width (percent) when anything narrows, swaps or moves it: what controllers add and
    // where a smoothed change has got to, and the share of the channels' difference kept at this frame,
    // moving by fWidthStep a frame.
    bool fWidened = false;
    double fControllerWidth = 0;
    double fSmoothWidth = 0;
    double fWidthGlide = 1;
    float fWidth = 1.0f;
    float fWidthStep = 0.0f;
    double fRate = 44100;
    bool fActive = false;
    bool fReleased = false;
    bool fTurnedOff = false;
    bool fIgnoresNoteOff = false;
    bool fLooping = false;
    bool fLoopsUntilRelease = false;
    bool fFiltered = false;
    bool fFiltered2 = false;
    bool fShaped = false; // a filter, an equaliser band, a filter or pitch envelope or an LFO at work
    bool fHasFilterEnvelope = false;
    bool fHasPitchEnvelope = false;
    int32_t fFlexAmplitudeEnvelope = -1; // the numbered envelope in place of the amplitude envelope
    int32_t fKey = 0;
    int32_t fVelocity = 0;
    bool fAlternate = false;
    const uint8_t* fControllers = nullptr; // the player's, for the release time controllers may move
    const SfzCurveSet* fCurves = nullptr;
    uint64_t fSerial = 0;
    int64_t fLoopStart = 0;
    int64_t fLoopEnd = 0;
    int64_t fLoopLength = 1;
    double fPosition = 0;
    double fBaseStep = 1;
    double fStep = 1;
    double fBendCents = 0; // where a smoothed bend has got to
    double fTargetBendCents = 0;
    double fBendGlide = 1;
    double fControllerCents = 0;
    double fModulationCents = 0; // the pitch envelope and LFO at the last step
    double fFilterDepth = 0;     // cents at the filter envelope's full level, for this velocity
    double fPitchDepth = 0;
    float fFilterLevel = 0.0f;
    float fPitchLevel = 0.0f;
    double fCutoff = 0;                // Hz, with key and velocity tracking
    double fControllerCutoffCents = 0; // what the controllers ask
    double fSmoothCutoffCents = 0;     // where the filter has got to on the way there
    double fCutoff2 = 0;
    double fControllerCutoff2Cents = 0;
    double fSmoothCutoff2Cents = 0;
    double fCutoffSmoothing = 1;
    // What controllers ask of gain, pan (percent) and pitch (cents), and where a smoothed change has got to
    // (the glide: the share of the way covered each step, 1 for no smoothing).
    double fControllerGain = 1;
    double fControllerPan = 0;
    double fSmoothGain = 1;
    double fSmoothPan = 0;
    double fSmoothCents = 0;
    double fGainGlide = 1;
    double fPanGlide = 1;
    double fPitchGlide = 1;
    double fCutoff2Smoothing = 1;
    bool fFirstStep = true;
    float fChannelGain = 1.0f;
    double fChannelPan = 0;
    int32_t fRampLeft = 0;
    float fRampLeftStep = 0.0f;
    float fRampRightStep = 0.0f;
    int32_t fControlLeft = 0;
    float fLfoGain = 1.0f;
    float fLfoGainStep = 0.0f;
    float fBaseGain = 1.0f;
    float fGainLeft = 0.0f;
    float fGainRight = 0.0f;
    float fTargetLeft = 0.0f;
    float fTargetRight = 0.0f;
};
