#pragma once

#include "fileio/SampleHistory.h"
#include "playback/AudioSpectrum.h"
#include "playback/MIDIOutputEvent.h"
#include "playback/PeakList.h"
#include "playback/PitchNSDF.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class VocalProcessorSettings;

// What the level detector decides at the end of each block.
enum class LevelDecision
{
    kNone,
    kNoteOn,
    kNoteOff,
    kRestart,
    kContinue
};

// Note starts and ends from the signal level: block peaks against the note-on and note-off levels, and a
// restart when the level rises far enough above the valley before it.
class VocalLevelDetector
{
public:
    void Prepare(int32_t sampleRate, float blockSeconds);
    // Feeds one sample; true at the end of a block, with decision set.
    bool Add(float sample, LevelDecision& decision);
    void StartNote(int64_t now);

    float noteOnAmplitude = 0.0398f;
    float noteOffAmplitude = 0.00316f;
    float restartDecibels = 7.0f;
    float minimumDurationSeconds = 0.12f;

    int64_t now = 0;
    int64_t noteStart = 0;
    int64_t minimumDuration = 0;
    bool inNote = false;
    bool restartUsed = false;
    float expression = 0;       // 0-1, from the block's RMS
    int32_t expression7Bit = 0; // from the envelope
    // On a note-on: how many whole blocks before the deciding one the sound already rose out of silence
    // (each louder than the one before, all above the note-off level). A slow attack reaches the note-on
    // level only some blocks after the note began.
    int32_t riseBlocks = 0;
    // On a note-on: the sample of the rise's first block at which the sound first came above the note-off
    // level, counted from that block's start (a tone that starts at once: its first sample or two).
    int32_t onsetInBlock = 0;
    int32_t BlockLength() const { return fBlockLength; }

private:
    struct BlockLevel
    {
        float rms;
        float peak;
        int32_t firstAbove; // the block's first sample above the note-off level; -1: none
    };
    LevelDecision Decide(float rms, float peak, int32_t firstAbove);

    int32_t fBlockLength = 784;
    int32_t fInBlock = 0;
    int32_t fFirstAbove = -1;
    double fSumSquares = 0;
    float fPeak = 0;
    float fEnvelope = 0;
    float fAttack = 0;
    float fRelease = 0;
    size_t fHistoryLength = 56;
    std::deque<BlockLevel> fHistory;
};

// Monophonic audio to MIDI: notes from the level, their pitch from the McLeod pitch method, then 14-bit
// pitch bends (12 semitones range) and 14-bit expression (controllers 11 and 43) while each note sounds.
class VocalProcessor
{
public:
    VocalProcessor();
    ~VocalProcessor();

    void ApplySettings(const VocalProcessorSettings& settings);
    // Offline conversion confirms a note's pitch over 6 frames instead of 4.
    void SetOffline(bool offline) { fOffline = offline; }
    void SetExpressionController(uint8_t controller) { fExpressionController = controller; }
    // The semitones a full pitch bend spans in the bends written (12 unless set).
    void SetBendRange(int16_t semitones) { fBendRange = std::max<int16_t>(semitones, 1); }
    int16_t BendRange() const { return fBendRange; }
    // A note-on's velocity from the level of the note's first 30 ms (the look-ahead), as the expression
    // reads a level, rather than 64: what a player hears as how hard the note began.
    void SetVelocityFromLevel(bool fromLevel) { fVelocityFromLevel = fromLevel; }
    // A note that rises out of silence begins at the first sample that came above the note-off level
    // rather than at the end of the level block it rose in (up to a block, 18 ms, earlier): live input,
    // whose notes are placed at their onset's frame.
    void SetOnsetAtFirstSample(bool atSample) { fOnsetAtFirstSample = atSample; }
    void Prepare(int32_t sampleRate);
    void Process(int32_t sampleRate, int32_t count, const float* samples);
    // Appends the events made so far and forgets them.
    void TakeEvents(std::vector<MIDIOutputEvent>& events);

    // Once prepared: the most samples after its onset that a tone starting at once takes to have its
    // note-on written (at its produced sample) in live use. The level block the onset lies in must end (the
    // request) and the tone fill enough of the voicing window; the analysis frame that finds it voiced comes
    // up to a hop after both, and the look-ahead runs on from that frame. At half the rate the windows last
    // twice as long, so the wait follows the rate.
    int64_t LongestOnsetWait() const;

    static constexpr int32_t kWindow = 1024;
    static constexpr int32_t kVoicingWindow = 2048;
    // The share of the voicing window a tone that starts at once fills before the voicing test calls a frame
    // voiced: with the silence before the tone in most of the window, the frame does not pass. Tones of 110
    // to 830 Hz (sines, and with two harmonics) measure up to 68 % at 22.05 to 48 kHz.
    static constexpr double kVoicedShare = 0.7;

private:
    void ProcessSample(float sample, int64_t position, bool replayed, bool frameDue);
    void AnalyseLookAhead();
    void AnalyseFrame(int64_t position);
    bool IsUnvoiced();
    void ApplyDecision(LevelDecision decision);
    void Emit(int64_t position, uint8_t status, uint8_t data1, uint8_t data2);
    void EmitPitchBend(int64_t position, float pitch);
    void EndNote(int64_t position);
    void Confirm();
    float FrequencyOfNote(int32_t note) const;
    // Up to (almost) half a semitone above the highest note: a pitch that rounds to the highest note is that
    // note sung a little sharp, not a pitch to replace by the one before it.
    bool PitchInRange(float pitch) const
    {
        return pitch >= 90.0f && pitch <= fHighestFrequency * kHalfSemitoneUp;
    }
    // Just under 2^(1/24), so that the pitch never rounds to the note above the range.
    static constexpr float kHalfSemitoneUp = 1.0292f;

    bool fOffline = false;
    bool fVelocityFromLevel = false;
    bool fOnsetAtFirstSample = false;
    int32_t fSampleRate = 0;
    int16_t fBendRange = 12;
    uint8_t fChannel = 0;
    int32_t fLowestNote = 40;
    int32_t fHighestNote = 81;
    float fLowestFrequency = 0;
    float fHighestFrequency = 0;
    uint8_t fByteA = 80, fByteB = 50, fByteC = 127;
    uint8_t fExpressionController = 11;
    int32_t fNote = 255;
    float fPitch = 0;
    float fLastGoodPitch = 0;
    float fRawPitch = 0;
    bool fNewNoteForFrequencyChange = false;
    float fVolumeSeconds = 0.018f;

    int32_t fHop = 441;
    int32_t fHopCounter = 0;
    SampleHistory fRing;
    SampleHistory fVoicingRing;
    std::vector<float> fFrame;
    std::vector<float> fVoicingFrame;
    std::vector<float> fHamming;
    PitchNSDF fPitchDetector{kWindow};
    AudioSpectrum fSpectrum;
    PeakList fPeaks;

    int32_t fLookAheadLength = 1323;
    int32_t fCountdown = 0;
    int32_t fState = 0;
    std::vector<float> fQueue;
    size_t fReplayed = 0;
    int64_t fLookAheadStart = 0;

    VocalLevelDetector fDetector;
    uint32_t fRequests = 0;
    int32_t fNoteOnIndex = -1;
    int32_t fConfirmations = 0;
    std::vector<float> fDeviations;
    std::vector<float> fConfirmPitches;
    std::vector<float> fChangePitches;
    int32_t fLastBendNote = -1;
    int64_t fInputPosition = 0;
    // The sample being processed, input or replayed: the one each event is produced at.
    int64_t fProducingSample = 0;
    // Where the level detector last asked for a note start (-1: no request since the last note began).
    int64_t fLevelOnset = -1;
    // The latest position an event was written at: a note never starts before what came before it.
    int64_t fLastEventPosition = 0;

    std::vector<MIDIOutputEvent> fEvents;
};
