#include "playback/MonophonicAudioToMIDI.h"

#include "fileio/AudioChannelReader.h"
#include "fileio/AudioFile.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "playback/MIDIOutputEvent.h"
#include "playback/VocalProcessor.h"
#include "playback/VocalProcessorSettings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace
{
constexpr int32_t kTicksPerBeat = 256;
constexpr int kExpressionController = 11;
constexpr int kOtherController = 16;
constexpr int kPitchBendCurve = 128;
constexpr uint8_t kTranscribedCurveFlags = 2;
constexpr uint32_t kTranscribedNoteFlags = 0xC000;

int32_t RoundUpToBeat(int64_t ticks)
{
    return static_cast<int32_t>((std::max<int64_t>(ticks, 0) + kTicksPerBeat - 1) / kTicksPerBeat *
                                kTicksPerBeat);
}

MIDICCCurve* CurveOf(MIDICCCurveList& curves, int controller)
{
    if (MIDICCCurve* found = curves.FindCurve(controller, -1)) return found;
    MIDICCCurve* made = curves.AddCurve(controller, 128);
    if (made != nullptr) made->SetFlags(kTranscribedCurveFlags);
    return made;
}

// Values of the processor's input made at a time (64 KB), however long the clip.
constexpr size_t kInputWindow = 16384;

// One channel's values, in order from the first.
class MonoChannelSource
{
public:
    virtual ~MonoChannelSource() = default;
    virtual void Rewind() = 0;
    // Up to count next values into out; how many, 0 at the end.
    virtual size_t Read(float* out, size_t count) = 0;
};

// The first channel of a clip in memory, read where it is.
class ClipFirstChannel : public MonoChannelSource
{
public:
    explicit ClipFirstChannel(const AudioClip& clip)
        : fSource(clip.samples.get()), fChannels(static_cast<size_t>(clip.channels)), fFrames(clip.frames)
    {
    }
    void Rewind() override { fAt = 0; }
    size_t Read(float* out, size_t count) override
    {
        const size_t given = std::min(count, fFrames - fAt);
        for (size_t i = 0; i < given; ++i)
            out[i] = fSource[(fAt + i) * fChannels];
        fAt += given;
        return given;
    }

private:
    const float* fSource;
    size_t fChannels;
    size_t fFrames;
    size_t fAt = 0;
};

// The first channel of a file, decoded as it is read.
class FileFirstChannel : public MonoChannelSource
{
public:
    explicit FileFirstChannel(AudioChannelReader& reader) : fReader(reader) {}
    void Rewind() override { fReader.Rewind(); }
    size_t Read(float* out, size_t count) override { return fReader.Read(out, count); }

private:
    AudioChannelReader& fReader;
};

// The first channel as the processor takes it, made a window at a time: its rate brought under 96 kHz (by
// four from 192 kHz, by two from 96 kHz) and low-passed at the top of the pitch range when asked, value for
// value as AudioFile's QuarterRate, HalveRate and LowPass make them over the whole channel.
class ProcessorInput
{
public:
    ProcessorInput(MonoChannelSource& source, size_t frames, int32_t rate,
                   const VocalProcessorSettings& settings)
        : fSource(source), fFrames(frames), fChannelRate(rate), fPrefilter(settings.prefilter != 0),
          fCutoff(static_cast<float>(440.0 * std::pow(2.0, (settings.highestPitch - 69) / 12.0)))
    {
        if (rate >= 192000)
        {
            fFactor = 4;
            fSpan = AudioFile::kQuarterRateSpan;
        }
        else if (rate >= 96000)
        {
            fFactor = 2;
            fSpan = AudioFile::kHalveRateSpan;
        }
        fRate = rate / static_cast<int32_t>(fFactor);
        // A channel shorter than the filter is left with nothing, as a whole one decimated is.
        fValues = fFactor == 1 ? frames : (frames < fSpan ? 0 : frames / fFactor);
        fWindow.Reset(kInputWindow, 1, fRate);
    }

    int32_t Rate() const { return fRate; }
    // Whether every value of the channel read so far is a number.
    bool Finite() const { return fFinite; }

    // Back to the first value, the filter started afresh.
    void Rewind()
    {
        fSource.Rewind();
        fAt = 0;
        fRead = 0;
        fRaw.clear();
        fRawStart = 0;
        fWindow.Reset(kInputWindow, 1, fRate);
    }

    // The next window of values, empty at the end. The caller may change them: the filter keeps its own
    // state.
    std::span<float> Next()
    {
        const size_t count = std::min(kInputWindow, fValues - fAt);
        if (count == 0)
        {
            // Values no output reads (a channel shorter than the filter) are still checked.
            float rest[64];
            while (fRead < fFrames)
                ReadChannel(rest, std::min<size_t>(std::size(rest), fFrames - fRead));
            return {};
        }
        float* window = fWindow.Samples().data();
        if (fFactor == 1)
            ReadChannel(window, count);
        else
            Decimate(window, count);
        // The filter's running value goes on from the window before. It runs over the whole window: what a
        // last, shorter window filters past its values is never given.
        if (fPrefilter) fWindow.LowPass(fCutoff);
        fAt += count;
        return fWindow.Samples().first(count);
    }

private:
    // The next count values of the channel, silence past what the source gives (a file cut short since it
    // was measured reads so, as it does when read whole).
    void ReadChannel(float* out, size_t count)
    {
        const size_t got = fSource.Read(out, count);
        std::fill(out + got, out + count, 0.0f);
        fRead += count;
        if (fFinite) fFinite = std::all_of(out, out + count, [](float v) { return std::isfinite(v); });
    }

    // Outputs [fAt, fAt + count) of the decimation into out: the piece of the channel their filters read,
    // of which the start was read for the piece before, decimated as a clip of its own.
    void Decimate(float* out, size_t count)
    {
        const size_t first = fAt * fFactor;
        const size_t end = std::min(fFrames, (fAt + count - 1) * fFactor + fSpan);
        const size_t drop = std::min(first - fRawStart, fRaw.size());
        fRaw.erase(fRaw.begin(), fRaw.begin() + static_cast<std::ptrdiff_t>(drop));
        fRawStart += drop;
        const size_t held = fRaw.size();
        fRaw.resize(end - fRawStart);
        ReadChannel(fRaw.data() + held, fRaw.size() - held);
        fPiece.Reset(fRaw.size(), 1, fChannelRate);
        std::copy(fRaw.begin(), fRaw.end(), fPiece.Samples().begin());
        if (fFactor == 4)
            fPiece.QuarterRate();
        else
            fPiece.HalveRate();
        // The piece's outputs are the channel's as far as their filters reach inside it: to the channel's end
        // for the last piece, whose outputs past the end are silent, as they are over the whole channel (a
        // last piece shorter than the filter gives none).
        const std::span<const float> made = fPiece.Samples();
        for (size_t i = 0; i < count; ++i)
            out[i] = i < made.size() ? made[i] : 0.0f;
    }

    MonoChannelSource& fSource;
    size_t fFrames;
    int32_t fChannelRate;
    bool fPrefilter;
    float fCutoff;
    size_t fFactor = 1;
    size_t fSpan = 1;
    int32_t fRate = 0;
    size_t fValues = 0; // the processor's input
    size_t fAt = 0;     // the next of them
    size_t fRead = 0;   // values of the channel read
    bool fFinite = true;
    std::vector<float> fRaw; // the channel's values from fRawStart on that the next piece reads again
    size_t fRawStart = 0;
    AudioFile fPiece{0, 1, 0};
    AudioFile fWindow{0, 1, 0};
};

bool RefuseConversion(const char* reason, std::string* error)
{
    if (error != nullptr) *error = reason;
    return false;
}

// The channel, brought to the processor's rate and level, through the processor: twice through the input, the
// first time for its peak.
bool AnalyseFirstChannel(MonoChannelSource& source, size_t frames, int32_t channelRate,
                         const VocalProcessorSettings& settings, std::vector<MIDIOutputEvent>* events,
                         int32_t* rate, std::string* error, const std::function<bool()>& stop)
{
    ProcessorInput input(source, frames, channelRate, settings);
    const auto stopped = [&stop] { return stop && stop(); };
    float peak = 0;
    for (std::span<float> window = input.Next(); !window.empty(); window = input.Next())
    {
        if (stopped()) return RefuseConversion(kMonophonicConversionStopped, error);
        for (const float sample : window)
            peak = std::max(peak, std::fabs(sample));
    }
    // The pitch tracker's filters carry a NaN or an infinity on to every frame after it.
    if (!input.Finite()) return RefuseConversion(audio_status::kNonFiniteText, error);
    // Made louder up to the level, never quieter.
    const double level =
        std::pow(10.0, std::max(static_cast<double>(settings.normalizeLevel), -120.0) / 20.0);
    const bool louder = peak > 0 && level / peak >= 1.0;
    const double gain = louder ? level / peak : 1.0;

    input.Rewind();
    VocalProcessor processor;
    processor.ApplySettings(settings);
    processor.SetOffline(true);
    processor.SetExpressionController(kExpressionController);
    processor.Prepare(input.Rate());
    for (std::span<float> window = input.Next(); !window.empty(); window = input.Next())
    {
        if (stopped()) return RefuseConversion(kMonophonicConversionStopped, error);
        if (louder)
            for (float& sample : window)
                sample = static_cast<float>(sample * gain);
        processor.Process(input.Rate(), static_cast<int32_t>(window.size()), window.data());
    }
    // A file changed under the reader since the first pass.
    if (!input.Finite()) return RefuseConversion(audio_status::kNonFiniteText, error);
    processor.TakeEvents(*events);
    *rate = input.Rate();
    return true;
}

} // namespace

void MonophonicEventsToPhrase(const std::vector<MIDIOutputEvent>& events, int32_t rate, float tempo,
                              PhraseDef* out)
{
    if (out == nullptr) return;
    const double ticksPerFrame = static_cast<double>(tempo) * kTicksPerBeat / (60.0 * std::max(rate, 1));
    const auto tickOf = [&](const MIDIOutputEvent& event)
    { return static_cast<int32_t>(std::lround(event.deltaFrames * ticksPerFrame)); };
    const auto isNoteOff = [](const MIDIOutputEvent& event)
    { return (event.status & 0xF0) == 0x80 || ((event.status & 0xF0) == 0x90 && event.data2 == 0); };
    out->notes.Clear(0);
    auto curves = std::make_unique<MIDICCCurveList>();
    int64_t end = 0;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const MIDIOutputEvent& event = events[i];
        const int32_t tick = tickOf(event);
        const uint8_t kind = event.status & 0xF0;
        if (kind == 0x90 && event.data2 > 0)
        {
            // Until the next note-off, or the last event when none follows.
            size_t last = events.size() - 1;
            for (size_t j = i + 1; j < events.size(); ++j)
                if (isNoteOff(events[j]))
                {
                    last = j;
                    break;
                }
            const int32_t stop = std::max(tickOf(events[last]), tick);
            PhraseNoteEvent note(tick, stop - tick, event.data1, event.data2);
            note.flags |= kTranscribedNoteFlags;
            note.note_fixed = event.data1;
            out->notes.AddEvent(note);
            end = std::max<int64_t>(end, stop);
        }
        else if (kind == 0xB0)
        {
            if ((event.data1 >= 32 && event.data1 <= 63) || event.data1 >= 98) continue;
            const int controller =
                event.data1 == kExpressionController ? kExpressionController : kOtherController;
            if (MIDICCCurve* curve = CurveOf(*curves, controller))
                curve->AddPoint(tick, event.data2 / 127.0f);
            end = std::max<int64_t>(end, tick);
        }
        else if (kind == 0xE0)
        {
            const double value = (event.data1 + 128.0 * event.data2) * 16385.0 / 268435456.0;
            if (MIDICCCurve* curve = CurveOf(*curves, kPitchBendCurve))
                curve->AddPoint(tick, static_cast<float>(value));
            end = std::max<int64_t>(end, tick);
        }
    }
    out->length = RoundUpToBeat(end);
    out->notes.length = out->length;
    out->curves = curves->CountCurves() > 0 ? std::move(curves) : nullptr;
}

bool AnalyseMonophonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings,
                            std::vector<MIDIOutputEvent>* events, int32_t* rate, std::string* error,
                            const std::function<bool()>& stop)
{
    if (clip.samples == nullptr || clip.sampleRate <= 0 || clip.channels <= 0 || clip.frames == 0)
        return RefuseConversion("The audio has no samples to convert.", error);
    if (events == nullptr || rate == nullptr) return false;
    ClipFirstChannel channel(clip);
    return AnalyseFirstChannel(channel, clip.frames, clip.sampleRate, settings, events, rate, error, stop);
}

bool AnalyseMonophonicFile(const char* path, const VocalProcessorSettings& settings,
                           std::vector<MIDIOutputEvent>* events, int32_t* rate, std::string* error)
{
    AudioChannelReader reader(path);
    if (!reader.IsOpen())
        return RefuseConversion(reader.ErrorText().IsEmpty() ? "The audio file cannot be read."
                                                             : reader.ErrorText().String(),
                                error);
    if (reader.FileFrameCount() == 0 || reader.FileSampleRate() <= 0)
        return RefuseConversion("The audio has no samples to convert.", error);
    if (events == nullptr || rate == nullptr) return false;
    if (!reader.Start(0, 0)) return RefuseConversion(reader.ErrorText().String(), error);
    // The reader gives every measured frame (a file cut short since reads as silence to that length).
    FileFirstChannel channel(reader);
    return AnalyseFirstChannel(channel, reader.FileFrameCount(), reader.FileSampleRate(), settings, events,
                               rate, error, {});
}

bool TranscribeMonophonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error, const std::function<bool()>& stop)
{
    if (out == nullptr) return false;
    std::vector<MIDIOutputEvent> events;
    int32_t rate = 0;
    if (!AnalyseMonophonicAudio(clip, settings, &events, &rate, error, stop)) return false;
    MonophonicEventsToPhrase(events, rate, tempo, out);
    return true;
}

bool TranscribeMonophonicAudio(const AudioFile& audio, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error)
{
    return TranscribeMonophonicAudio(AudioClipOf(audio), settings, tempo, out, error);
}

bool TranscribeMonophonicFile(const char* path, const VocalProcessorSettings& settings, float tempo,
                              PhraseDef* out, std::string* error)
{
    if (out == nullptr) return false;
    std::vector<MIDIOutputEvent> events;
    int32_t rate = 0;
    if (!AnalyseMonophonicFile(path, settings, &events, &rate, error)) return false;
    MonophonicEventsToPhrase(events, rate, tempo, out);
    return true;
}
