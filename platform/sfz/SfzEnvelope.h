#pragma once

#include <cstdint>

struct SfzEnvelopeTimes;

// One envelope of a voice (its amplitude, filter or pitch envelope): delay, a linear attack, hold, an
// exponential decay to the sustain level and an exponential release, from 0 to a full level of 1. Stages are
// counted in frames at the output rate.
class SfzEnvelope
{
public:
    enum class Stage
    {
        Delay,
        Attack,
        Hold,
        Decay,
        Sustain,
        Release,
        Done,
    };

    void Start(const SfzEnvelopeTimes& times, double rate);
    // From wherever the envelope stands, to silence in the region's release time (never less than a
    // millisecond, which keeps a release of 0 from clicking).
    void Release();
    // A release of a few milliseconds, for voices another region turns off.
    void FastRelease();
    // A release of the given time, unless one already under way ends sooner.
    void ReleaseWithin(double seconds);
    // The time Release takes from now on.
    void SetReleaseTime(double seconds) { fReleaseSeconds = seconds; }
    void Stop() { fStage = Stage::Done; }

    // The level of the next frame.
    float Next()
    {
        switch (fStage)
        {
        case Stage::Delay:
            if (--fLeft <= 0) Enter(Stage::Attack);
            return 0.0f;
        case Stage::Attack:
            fLevel += fStep;
            if (--fLeft <= 0)
            {
                fLevel = 1.0f;
                Enter(Stage::Hold);
            }
            return fLevel;
        case Stage::Hold:
            if (--fLeft <= 0) Enter(Stage::Decay);
            return fLevel;
        case Stage::Decay:
            fDistance *= fFactor;
            fLevel = fSustain + fDistance;
            if (--fLeft <= 0) Enter(Stage::Sustain);
            return fLevel;
        case Stage::Sustain:
            return fLevel;
        case Stage::Release:
            fLevel *= fFactor;
            if (--fLeft <= 0)
            {
                fLevel = 0.0f;
                fStage = Stage::Done;
            }
            return fLevel;
        case Stage::Done:
            return 0.0f;
        }
        return 0.0f;
    }

    Stage GetStage() const { return fStage; }
    bool IsDone() const { return fStage == Stage::Done; }
    // True once the delay is over: the sample does not move before that.
    bool IsSounding() const { return fStage != Stage::Delay; }

private:
    void Enter(Stage stage);
    void BeginRelease(double seconds);

    Stage fStage = Stage::Done;
    double fRate = 44100;
    int64_t fDelay = 0;
    int64_t fAttack = 0;
    int64_t fHold = 0;
    int64_t fDecay = 0;
    double fReleaseSeconds = 0;
    int64_t fLeft = 0;
    float fLevel = 0.0f;
    float fStep = 0.0f;
    float fSustain = 1.0f;
    float fDistance = 0.0f;
    float fFactor = 1.0f;
};
