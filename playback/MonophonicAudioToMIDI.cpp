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
#include <cstdint>
#include <memory>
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

// The first channel, brought to the processor's rate and level, through the processor into out.
bool TranscribeFirstChannel(AudioFile& mono, const VocalProcessorSettings& settings, float tempo,
                            PhraseDef* out, std::string* error)
{
    // The pitch tracker's filters carry a NaN or an infinity on to every frame after it.
    std::span<const float> target = mono.Samples();
    if (!std::all_of(target.begin(), target.end(), [](float v) { return std::isfinite(v); }))
    {
        if (error != nullptr) *error = audio_status::kNonFiniteText;
        return false;
    }
    if (mono.SampleRate() >= 192000)
        mono.QuarterRate();
    else if (mono.SampleRate() >= 96000)
        mono.HalveRate();
    if (settings.prefilter != 0)
        mono.LowPass(static_cast<float>(440.0 * std::pow(2.0, (settings.highestPitch - 69) / 12.0)));
    // Made louder up to the level, never quieter.
    const double level =
        std::pow(10.0, std::max(static_cast<double>(settings.normalizeLevel), -120.0) / 20.0);
    float peak = 0;
    for (const float sample : mono.Samples())
        peak = std::max(peak, std::fabs(sample));
    if (peak > 0 && level / peak >= 1.0)
        for (float& sample : mono.Samples())
            sample = static_cast<float>(sample * (level / peak));

    const int32_t rate = mono.SampleRate();
    VocalProcessor processor;
    processor.ApplySettings(settings);
    processor.SetOffline(true);
    processor.SetExpressionController(kExpressionController);
    processor.Prepare(rate);
    processor.Process(rate, static_cast<int32_t>(mono.FrameCount()), mono.Samples().data());
    std::vector<MIDIOutputEvent> events;
    processor.TakeEvents(events);

    const double ticksPerFrame = static_cast<double>(tempo) * kTicksPerBeat / (60.0 * rate);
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
    return true;
}

} // namespace

bool TranscribeMonophonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error)
{
    const auto channels = static_cast<size_t>(std::max(clip.channels, 0));
    if (clip.samples == nullptr || clip.sampleRate <= 0 || channels == 0 || clip.frames == 0)
    {
        if (error != nullptr) *error = "The audio has no samples to convert.";
        return false;
    }
    if (out == nullptr) return false;
    // The first channel alone.
    AudioFile mono(clip.frames, 1, clip.sampleRate);
    const float* source = clip.samples.get();
    std::span<float> target = mono.Samples();
    for (size_t i = 0; i < clip.frames; ++i)
        target[i] = source[i * channels];
    return TranscribeFirstChannel(mono, settings, tempo, out, error);
}

bool TranscribeMonophonicAudio(const AudioFile& audio, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error)
{
    return TranscribeMonophonicAudio(AudioClipOf(audio), settings, tempo, out, error);
}

bool TranscribeMonophonicFile(const char* path, const VocalProcessorSettings& settings, float tempo,
                              PhraseDef* out, std::string* error)
{
    // Only the first channel is decoded into memory: the file's other channel never is.
    AudioChannelReader reader(path);
    if (!reader.IsOpen())
    {
        if (error != nullptr)
            *error =
                reader.ErrorText().IsEmpty() ? "The audio file cannot be read." : reader.ErrorText().String();
        return false;
    }
    if (reader.FileFrameCount() == 0)
    {
        if (error != nullptr) *error = "The audio has no samples to convert.";
        return false;
    }
    if (out == nullptr || !reader.Start(0, 0)) return false;
    AudioFile mono(reader.FileFrameCount(), 1, reader.FileSampleRate());
    // The reader gives every measured frame (a file cut short since reads as silence to that length).
    std::span<float> target = mono.Samples();
    reader.Read(target.data(), target.size());
    return TranscribeFirstChannel(mono, settings, tempo, out, error);
}
