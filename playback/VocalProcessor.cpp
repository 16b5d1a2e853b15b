#include "playback/VocalProcessor.h"

#include "playback/VocalProcessorSettings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr uint32_t kRequestStart = 0x01;
constexpr uint32_t kRequestRestart = 0x02;
constexpr uint32_t kRequestEnd = 0x04;
constexpr int32_t kNoNote = 255;

float AmplitudeOf(float decibels)
{
    return decibels <= -120.0f ? 0.0f : std::pow(10.0f, decibels * 0.05f);
}

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// The level of a block (its RMS) as the expression reads it, 0-1.
float ExpressionOfRms(float rms)
{
    return std::sqrt(Clamp01((rms - 0.001f) * 2.004008f));
}

double MidiOfPitch(double pitch)
{
    return 12.0 * std::log2(pitch / 440.0) + 69.0;
}

} // namespace

// Level detector.

void VocalLevelDetector::Prepare(int32_t sampleRate, float blockSeconds)
{
    const double rate = std::max(sampleRate, 1);
    fBlockLength = std::max(16, static_cast<int32_t>(std::floor(rate * blockSeconds)) / 16 * 16);
    fAttack = static_cast<float>(std::exp(-1.0 / (rate * 0.005)));
    fRelease = static_cast<float>(std::exp(-1.0 / (rate * 0.01)));
    minimumDuration = static_cast<int64_t>(rate * minimumDurationSeconds);
    fHistoryLength = static_cast<size_t>(std::ceil(rate / fBlockLength));
    fHistory.clear();
    now = noteStart = 0;
    inNote = restartUsed = false;
    fInBlock = 0;
    fFirstAbove = -1;
    fSumSquares = 0;
    fPeak = 0;
    fEnvelope = 0;
    expression = 0;
    expression7Bit = 0;
}

void VocalLevelDetector::StartNote(int64_t at)
{
    noteStart = at;
    inNote = true;
    restartUsed = true;
}

bool VocalLevelDetector::Add(float sample, LevelDecision& decision)
{
    const float magnitude = std::fabs(sample);
    fPeak = std::max(fPeak, magnitude);
    if (fFirstAbove < 0 && magnitude > noteOffAmplitude) fFirstAbove = fInBlock;
    fSumSquares += double(sample) * sample;
    const float k = magnitude > fEnvelope ? fAttack : fRelease;
    fEnvelope = (fEnvelope - magnitude) * k + magnitude;
    if (++fInBlock < fBlockLength) return false;
    const float rms = static_cast<float>(std::sqrt(fSumSquares / fInBlock));
    expression = ExpressionOfRms(rms);
    expression7Bit = static_cast<int32_t>(std::lround(Clamp01((fEnvelope - 0.001f) * 2.004008f) * 127.0f));
    decision = Decide(rms, fPeak, fFirstAbove);
    now += fInBlock;
    fInBlock = 0;
    fFirstAbove = -1;
    fSumSquares = 0;
    fPeak = 0;
    return true;
}

LevelDecision VocalLevelDetector::Decide(float rms, float peak, int32_t firstAbove)
{
    if (!fHistory.empty() && fHistory.back().peak > peak && restartUsed)
    {
        // The level has started to fall since the note began: from here a new rise may restart it.
        restartUsed = false;
        fHistory.clear();
    }
    float valley = 1000.0f;
    if (!fHistory.empty() && !(inNote && restartUsed))
    {
        // Back from the newest block through the run of levels that fell towards it.
        valley = fHistory.back().peak;
        for (size_t i = fHistory.size() - 1; i-- > 0;)
        {
            if (fHistory[i].peak > valley) break;
            valley = fHistory[i].peak;
        }
        if (valley == 0.0f) valley = 1e-6f;
    }
    fHistory.push_back({rms, peak, firstAbove});
    while (fHistory.size() > fHistoryLength)
        fHistory.pop_front();

    if (!inNote)
    {
        if (peak < noteOnAmplitude) return LevelDecision::kNone;
        riseBlocks = 0;
        for (size_t i = fHistory.size() - 1; i-- > 0;)
        {
            if (fHistory[i].peak <= noteOffAmplitude || fHistory[i].peak >= fHistory[i + 1].peak) break;
            ++riseBlocks;
        }
        onsetInBlock =
            std::max(fHistory[fHistory.size() - 1 - static_cast<size_t>(riseBlocks)].firstAbove, 0);
        StartNote(now);
        return LevelDecision::kNoteOn;
    }
    if (peak <= noteOffAmplitude)
    {
        inNote = false;
        restartUsed = false;
        return LevelDecision::kNoteOff;
    }
    const float rise = std::max(20.0f * std::log10(std::max(peak / valley, 1e-30f)), -120.0f);
    if (!restartUsed && now >= noteStart + minimumDuration && rise >= restartDecibels)
    {
        const bool restart = now > noteStart + minimumDuration;
        restartUsed = true;
        if (restart) return LevelDecision::kRestart;
    }
    return LevelDecision::kContinue;
}

// Processor.

VocalProcessor::VocalProcessor()
{
    fRing.Resize(4096);
}

VocalProcessor::~VocalProcessor() = default;

void VocalProcessor::ApplySettings(const VocalProcessorSettings& settings)
{
    fDetector.noteOnAmplitude = AmplitudeOf(settings.noteOnThreshold);
    fDetector.noteOffAmplitude = AmplitudeOf(settings.noteOffThreshold);
    fDetector.restartDecibels = settings.restartThreshold;
    fDetector.minimumDurationSeconds = settings.minimumNoteDuration * 0.001f;
    fVolumeSeconds = settings.volumeAnalyserLength * 0.001f;
    fNewNoteForFrequencyChange = settings.newNoteForFrequencyChange != 0;
    fLowestNote = settings.lowestPitch;
    fHighestNote = settings.highestPitch;
    fByteA = settings.byteSettingA;
    fByteB = settings.byteSettingB;
    fByteC = settings.byteSettingC;
    fSampleRate = 0; // unprepared
}

float VocalProcessor::FrequencyOfNote(int32_t note) const
{
    return static_cast<float>(440.0 * std::pow(2.0, (note - 69) / 12.0));
}

void VocalProcessor::Prepare(int32_t sampleRate)
{
    fSampleRate = std::max(sampleRate, 1);
    fLowestFrequency = FrequencyOfNote(fLowestNote);
    fHighestFrequency = FrequencyOfNote(fHighestNote);
    fRing.Resize(4096);
    fVoicingRing.Resize(kVoicingWindow);
    fFrame.assign(kWindow, 0.0f);
    fVoicingFrame.assign(kVoicingWindow, 0.0f);
    fHamming.resize(kVoicingWindow);
    for (int32_t i = 0; i < kVoicingWindow; ++i)
        fHamming[static_cast<size_t>(i)] =
            static_cast<float>(0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (kVoicingWindow - 1)));
    fHop = std::max(1, static_cast<int32_t>(std::floor(fSampleRate * 0.01)));
    fHopCounter = 0;
    fLastGoodPitch = 0;
    fDetector.Prepare(fSampleRate, fVolumeSeconds);
    fPitch = 0;
    fNote = kNoNote;
    fLookAheadLength = static_cast<int32_t>(fSampleRate * 0.03);
    fState = 0;
    fQueue.clear();
    fRequests = 0;
    fNoteOnIndex = -1;
    fLastBendNote = -1;
    fConfirmations = 0;
    fInputPosition = 0;
    // A processor used again starts as a new one: nothing of the last take's notes is left to confirm.
    fDeviations.clear();
    fConfirmPitches.clear();
    fChangePitches.clear();
    fRawPitch = 0;
    fCountdown = 0;
    fReplayed = 0;
    fLookAheadStart = 0;
    fHopCounter = 0;
    fProducingSample = 0;
    fLevelOnset = -1;
    fLastEventPosition = 0;
}

int64_t VocalProcessor::LongestOnsetWait() const
{
    const auto voiced = static_cast<int64_t>(std::ceil(kVoicingWindow * kVoicedShare));
    return std::max<int64_t>(fDetector.BlockLength(), voiced) + fHop + fLookAheadLength;
}

void VocalProcessor::Process(int32_t sampleRate, int32_t count, const float* samples)
{
    if (sampleRate != fSampleRate) Prepare(sampleRate);
    if (samples == nullptr || count <= 0) return;
    int32_t read = 0;
    while (read < count || fState == 3)
    {
        if (fState == 3)
        {
            if (fReplayed < fQueue.size())
            {
                const int64_t position = fLookAheadStart + static_cast<int64_t>(fReplayed);
                fProducingSample = position;
                ProcessSample(fQueue[fReplayed++], position, true, false);
                continue;
            }
            fState = 0;
            fQueue.clear();
            continue;
        }
        const float sample = samples[read++];
        const int64_t position = fInputPosition++;
        fProducingSample = position;
        fRing.Push(sample);
        bool frameDue = false;
        if (++fHopCounter >= fHop)
        {
            fHopCounter = 0;
            frameDue = fRing.PushedCount() >= kWindow;
        }
        if (fState == 1)
        {
            fQueue.push_back(sample);
            if (--fCountdown > 0) continue;
            fState = 2;
            AnalyseLookAhead();
            continue;
        }
        ProcessSample(sample, position, false, frameDue);
    }
}

void VocalProcessor::AnalyseLookAhead()
{
    float pitch = 0;
    const int32_t queued = static_cast<int32_t>(fQueue.size());
    if (queued < kWindow)
    {
        fRing.ReadLatest(fFrame);
        pitch = fPitchDetector.Pitch(fFrame, static_cast<float>(fSampleRate));
    }
    else
    {
        std::copy_n(fQueue.begin(), kWindow, fFrame.begin());
        pitch = fPitchDetector.Pitch(fFrame, static_cast<float>(fSampleRate));
        if (!PitchInRange(pitch))
        {
            fRing.ReadLatest(fFrame);
            pitch = fPitchDetector.Pitch(fFrame, static_cast<float>(fSampleRate));
        }
    }
    if (PitchInRange(pitch)) fPitch = fLastGoodPitch = pitch;

    // The note begins where the level rose, not where the look-ahead began: the voicing test needs most of
    // its window filled with the tone before it calls a frame voiced, which would start every note a good
    // part of that window late (and twice as late at half the rate). Nothing is written between the two
    // while no note sounds; after a note ended at a later sample, the new one starts there.
    int64_t q = fLookAheadStart;
    if (fLevelOnset >= 0 && fLevelOnset < q) q = std::max(fLevelOnset, fLastEventPosition);
    fLevelOnset = -1;
    fState = 3;
    fReplayed = 0;
    // The look-ahead began on a voiced frame with a pitch, so a pitch exists; should it not, no note starts.
    if (fPitch <= 0) return;
    const int32_t note = std::clamp(static_cast<int32_t>(std::lround(MidiOfPitch(fPitch))), 0, 127);
    fNote = note;
    if (fLastBendNote != note) EmitPitchBend(q, fPitch);
    uint8_t velocity = 64;
    if (fVelocityFromLevel && !fQueue.empty())
    {
        double sumSquares = 0;
        for (const float sample : fQueue)
            sumSquares += double(sample) * sample;
        const auto rms = static_cast<float>(std::sqrt(sumSquares / static_cast<double>(fQueue.size())));
        velocity = static_cast<uint8_t>(std::clamp<long>(std::lround(ExpressionOfRms(rms) * 127.0f), 1, 127));
    }
    Emit(q, static_cast<uint8_t>(0x90 | fChannel), static_cast<uint8_t>(note), velocity);
    fNoteOnIndex = static_cast<int32_t>(fEvents.size()) - 1;
    fDetector.StartNote(fDetector.now);
    fRequests = 0;
    fConfirmations = fOffline ? 6 : 4;
    fDeviations.assign(1, static_cast<float>(MidiOfPitch(fPitch) - note));
    fConfirmPitches.assign(1, fPitch);
}

void VocalProcessor::ProcessSample(float sample, int64_t position, bool replayed, bool frameDue)
{
    fVoicingRing.Push(sample);
    LevelDecision decision = LevelDecision::kNone;
    if (fDetector.Add(sample, decision))
    {
        // Where the level says a note begins: at the end of the first block of the rise that crossed the
        // note-on level, or at that block's first sample above the note-off level (a restart: at the end of
        // the block that rose far enough).
        if (decision == LevelDecision::kNoteOn)
        {
            const int64_t riseEnd = position - int64_t{fDetector.riseBlocks} * fDetector.BlockLength();
            const int64_t risen = fOnsetAtFirstSample
                                      ? riseEnd - (fDetector.BlockLength() - 1) + fDetector.onsetInBlock
                                      : riseEnd;
            if (fLevelOnset < 0) fLevelOnset = std::max<int64_t>(0, risen);
        }
        else if (decision == LevelDecision::kRestart)
        {
            if (fLevelOnset < 0) fLevelOnset = position;
        }
        else if (decision == LevelDecision::kNoteOff)
            fLevelOnset = -1;
        ApplyDecision(decision);
    }
    if (frameDue && !replayed) AnalyseFrame(position);
}

void VocalProcessor::ApplyDecision(LevelDecision decision)
{
    switch (decision)
    {
    case LevelDecision::kNoteOn:
        fRequests |= kRequestStart;
        break;
    case LevelDecision::kRestart:
        if ((fRequests & kRequestStart) == 0) fRequests |= kRequestRestart;
        break;
    case LevelDecision::kNoteOff:
        if ((fRequests & (kRequestStart | kRequestRestart)) != 0)
            fRequests = kRequestEnd;
        else
            fRequests |= kRequestEnd;
        if (fNote == kNoNote) fRequests = 0;
        break;
    default:
        break;
    }
}

bool VocalProcessor::IsUnvoiced()
{
    fVoicingRing.ReadLatest(fVoicingFrame);
    fSpectrum.Compute(fVoicingFrame.data(), kVoicingWindow, fSampleRate, kVoicingWindow, &fHamming);
    float largest = 0;
    for (const SpectrumBin& bin : fSpectrum.bins)
        largest = std::max(largest, bin.ampl);
    if (largest <= 0) largest = 1e-4f;
    // Levels relative to the loudest bin, so that the peak list's -20 dB means 20 dB below it.
    double logSum = 0;
    double sum = 0;
    double energy = 0;
    for (SpectrumBin& bin : fSpectrum.bins)
    {
        bin.ampl /= largest;
        bin.dB = bin.ampl > 0 ? std::max(20.0f * std::log10(bin.ampl), -120.0f) : -120.0f;
        if (bin.ampl > 0)
        {
            logSum += std::log(double(bin.ampl));
            sum += bin.ampl;
        }
        energy += double(bin.ampl) * bin.ampl;
    }
    const double n = static_cast<double>(fSpectrum.bins.size());
    const double flatness = sum > 0 ? std::exp(logSum / n) * n / sum : 1.0;
    float strongest = 0;
    fSpectrum.FindPeaks(fPeaks, strongest);
    double harmonic = 0;
    for (const freq_ampl& peak : fPeaks.peaks)
        harmonic += double(peak.ampl) * peak.ampl;
    const double ratio = energy > 0 ? harmonic / energy : 0.0;
    return ratio < 0.4 || flatness > 0.2 || (1.0 - ratio) + flatness > 0.6;
}

void VocalProcessor::AnalyseFrame(int64_t p)
{
    const bool voiced = !IsUnvoiced();
    fRing.ReadLatest(fFrame);
    fRawPitch = fPitchDetector.Pitch(fFrame, static_cast<float>(fSampleRate));
    if (!PitchInRange(fRawPitch))
    {
        if (voiced) fPitch = fLastGoodPitch;
    }
    else if (voiced)
    {
        const float low = std::min(fRawPitch, fLastGoodPitch);
        const float high = std::max(fRawPitch, fLastGoodPitch);
        // A jump of more than 70 % is an octave error more often than a new note.
        if (fLastGoodPitch > 20.0f && (high - low) / low > 0.7f)
            fPitch = fLastGoodPitch;
        else
            fPitch = fLastGoodPitch = fRawPitch;
    }

    if (fNewNoteForFrequencyChange && fPitch > 0)
    {
        fChangePitches.push_back(fPitch);
        if (fChangePitches.size() > 3) fChangePitches.erase(fChangePitches.begin());
        if (fChangePitches.size() >= 2 && fNote != kNoNote)
        {
            const float a = fChangePitches[fChangePitches.size() - 2];
            const float b = fChangePitches.back();
            const float noteFrequency = FrequencyOfNote(fNote);
            if (std::fabs(a - b) / std::min(a, b) > 0.05f &&
                std::fabs(fPitch - noteFrequency) / std::min(fPitch, noteFrequency) > 0.006489992f)
                fRequests |= kRequestRestart;
        }
    }

    if ((fRequests & kRequestEnd) != 0)
    {
        EndNote(p);
        fRequests &= ~kRequestEnd;
        if (fRequests == 0) return;
    }

    Confirm();

    if (fNote != kNoNote && fPitch > 0)
    {
        EmitPitchBend(p, fPitch);
        const int32_t value = static_cast<int32_t>(fDetector.expression * 16383.0f);
        Emit(p, 0xB0 | fChannel, fExpressionController, static_cast<uint8_t>(value >> 7));
        Emit(p, 0xB0 | fChannel, static_cast<uint8_t>(fExpressionController + 32),
             static_cast<uint8_t>(value & 127));
    }

    if ((fRequests & (kRequestStart | kRequestRestart)) != 0)
    {
        if ((fRequests & kRequestRestart) != 0 && fNote != kNoNote &&
            fDetector.now < fDetector.noteStart + fDetector.minimumDuration)
        {
            fRequests &= ~kRequestRestart;
            return;
        }
        EndNote(p);
        fRequests = kRequestStart;
        if (voiced && fPitch > 0)
        {
            fQueue.clear();
            fReplayed = 0;
            fState = 1;
            fCountdown = fLookAheadLength;
            fLookAheadStart = p + 1;
            fRequests = 0;
        }
    }
}

void VocalProcessor::Confirm()
{
    if (fConfirmations <= 0 || fNote == kNoNote || fPitch <= 0) return;
    fDeviations.push_back(static_cast<float>(MidiOfPitch(fPitch) - fNote));
    fConfirmPitches.push_back(fPitch);
    if (--fConfirmations > 0) return;
    // The stable tail: back from the newest until two neighbouring pitches differ by more than 10 %.
    size_t first = fConfirmPitches.size() - 1;
    while (first > 0)
    {
        const float a = fConfirmPitches[first - 1];
        const float b = fConfirmPitches[first];
        if (std::fabs(a - b) / std::min(a, b) > 0.1f) break;
        --first;
    }
    const size_t n = fConfirmPitches.size() - first;
    double weighted = 0;
    double weights = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = double(i + 1) / n;
        weighted += w * fDeviations[first + i];
        weights += w;
    }
    const double mean = weights > 0 ? weighted / weights : 0.0;
    int32_t shift = 0;
    if (mean > 0.5)
        shift = static_cast<int32_t>(std::floor(mean + 0.5));
    else if (mean < -0.5)
        shift = -static_cast<int32_t>(std::floor(-mean + 0.5));
    if (shift == 0 || fNoteOnIndex < 0) return;
    const int32_t note = std::clamp(fNote + shift, 0, 127);
    shift = note - fNote;
    fEvents[static_cast<size_t>(fNoteOnIndex)].data1 = static_cast<uint8_t>(note);
    const int32_t step = 8192 / fBendRange;
    // From the bend written with the note-on, just before it.
    const size_t from =
        fNoteOnIndex > 0 && fEvents[static_cast<size_t>(fNoteOnIndex - 1)].status == (0xE0 | fChannel)
            ? static_cast<size_t>(fNoteOnIndex - 1)
            : static_cast<size_t>(fNoteOnIndex);
    for (size_t i = from; i < fEvents.size(); ++i)
    {
        MIDIOutputEvent& e = fEvents[i];
        if (e.status != (0xE0 | fChannel)) continue;
        const int32_t value = std::clamp((e.data2 << 7 | e.data1) - step * shift, 0, 16383);
        e.data1 = static_cast<uint8_t>(value & 127);
        e.data2 = static_cast<uint8_t>(value >> 7);
    }
    fNote = note;
    fLastBendNote = note;
}

void VocalProcessor::EndNote(int64_t position)
{
    if (fNote == kNoNote) return;
    Emit(position, 0x80 | fChannel, static_cast<uint8_t>(fNote), 64);
    fNote = kNoNote;
}

void VocalProcessor::EmitPitchBend(int64_t position, float pitch)
{
    const int32_t note = fNote != kNoNote ? fNote : static_cast<int32_t>(std::lround(MidiOfPitch(pitch)));
    const double deviation = std::clamp((MidiOfPitch(pitch) - note) / fBendRange, -1.0, 1.0);
    const int32_t value = std::min(static_cast<int32_t>(deviation * 8192.0 + 8192.0), 16383);
    Emit(position, 0xE0 | fChannel, static_cast<uint8_t>(value & 127), static_cast<uint8_t>(value >> 7));
    fLastBendNote = note;
}

void VocalProcessor::Emit(int64_t position, uint8_t status, uint8_t data1, uint8_t data2)
{
    MIDIOutputEvent event;
    event.type = 1;
    event.byteSize = 0;
    event.deltaFrames = static_cast<int32_t>(position);
    fLastEventPosition = std::max(fLastEventPosition, position);
    event.flags = 0;
    event.noteLength = 0;
    event.noteOffset = static_cast<int32_t>(fProducingSample);
    event.status = status;
    event.data1 = data1;
    event.data2 = data2;
    fEvents.push_back(event);
}

void VocalProcessor::TakeEvents(std::vector<MIDIOutputEvent>& events)
{
    // Into an empty array the events are handed over, so that a long take's are never held twice.
    if (events.empty())
        events.swap(fEvents);
    else
        events.insert(events.end(), fEvents.begin(), fEvents.end());
    fEvents.clear();
    fNoteOnIndex = -1;
}
