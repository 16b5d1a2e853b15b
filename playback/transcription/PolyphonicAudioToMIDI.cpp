#include "playback/transcription/PolyphonicAudioToMIDI.h"

#include "fileio/AudioChannelReader.h"
#include "fileio/AudioFile.h"
#include "fileio/AudioResampling.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "playback/VocalProcessorSettings.h"
#include "playback/transcription/PolyphonicTranscriber.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kTicksPerBeat = 256;
constexpr uint32_t kTranscribedNoteFlags = 0xC000;

int32_t RoundUpToBeat(int64_t ticks)
{
    return static_cast<int32_t>((std::max<int64_t>(ticks, 0) + kTicksPerBeat - 1) / kTicksPerBeat *
                                kTicksPerBeat);
}

// A note struck again while it still sounds is one note: it lasts to the later one's end.
void JoinRepeatedNotes(std::vector<NoteEvent>& notes)
{
    std::stable_sort(notes.begin(), notes.end(),
                     [](const NoteEvent& a, const NoteEvent& b) {
                         return a.startTime != b.startTime ? a.startTime < b.startTime
                                                           : a.endTime < b.endTime;
                     });
    for (size_t i = 0; i < notes.size(); ++i)
        for (size_t j = i + 1; j < notes.size() && notes[j].startFrame < notes[i].endFrame;)
        {
            if (notes[j].pitch != notes[i].pitch)
            {
                ++j;
                continue;
            }
            notes[i].endTime = notes[j].endTime;
            notes[i].endFrame = notes[j].endFrame;
            notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(j));
        }
}

constexpr int32_t kTranscriberRate = 22050;

// One channel of a clip at 22050 Hz, converted as it is read, so that neither the channel nor the
// converted take is held whole.
class ClipAudio : public TranscriptionAudio
{
public:
    ClipAudio(const AudioClip& clip, size_t channel)
        : fSource(clip.samples.get()), fChannels(static_cast<size_t>(clip.channels)), fChannel(channel),
          fFrames(clip.frames), fRate(static_cast<float>(clip.sampleRate))
    {
        // As ResampleTo22050: a clip at the transcriber's rate is read as it is.
        if (fRate != kTranscriberRate && fRate > 0.0f && std::isfinite(fRate))
            fStream = std::make_unique<MonoResampleStream>(
                fFrames, static_cast<double>(kTranscriberRate) / fRate,
                [this](size_t first, size_t count, float* out) { CopyChannel(first, count, out); });
    }
    void Rewind() override
    {
        fAt = 0;
        if (fStream != nullptr) fStream->Rewind();
    }
    int64_t Read(float* out, int64_t count) override
    {
        const auto wanted = static_cast<size_t>(std::max<int64_t>(count, 0));
        if (fRate != kTranscriberRate)
            return fStream == nullptr ? 0 : static_cast<int64_t>(fStream->Read(out, wanted));
        const size_t given = std::min(fFrames - fAt, wanted);
        CopyChannel(fAt, given, out);
        fAt += given;
        return static_cast<int64_t>(given);
    }

private:
    void CopyChannel(size_t first, size_t count, float* out) const
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = fSource[(first + i) * fChannels + fChannel];
    }

    const float* fSource;
    size_t fChannels;
    size_t fChannel;
    size_t fFrames;
    float fRate;
    size_t fAt = 0;
    std::unique_ptr<MonoResampleStream> fStream;
};

// One channel of a file at 22050 Hz, decoded and converted as it is read.
class FileAudio : public TranscriptionAudio
{
public:
    explicit FileAudio(AudioChannelReader& reader) : fReader(reader) {}
    void Rewind() override { fReader.Rewind(); }
    int64_t Read(float* out, int64_t count) override
    {
        return static_cast<int64_t>(fReader.Read(out, static_cast<size_t>(std::max<int64_t>(count, 0))));
    }

private:
    AudioChannelReader& fReader;
};

// The channel the settings name: the right one of a stereo clip when asked, else the first.
size_t ChosenChannel(int32_t channels, const VocalProcessorSettings& settings)
{
    return channels == 2 && settings.rightChannel != 0 ? 1 : 0;
}

bool RefuseWith(const char* reason, std::string* error)
{
    if (error != nullptr) *error = reason;
    return false;
}

// The transcriber over the audio, with the settings' options; the model is loaded first when it has none.
bool RunTranscriber(TranscriptionAudio& samples, const VocalProcessorSettings& settings,
                    PolyphonicTranscriber* transcriber, std::string* error)
{
    float first = 0.0f;
    const bool empty = samples.Read(&first, 1) == 0;
    samples.Rewind();
    if (empty) return RefuseWith("The audio has no samples to convert.", error);

    std::string reason;
    if (!transcriber->Loaded() && !transcriber->LoadBuiltIn(&reason))
        return RefuseWith(reason.c_str(), error);
    transcriber->SetParameters(settings.noteConfidence, settings.noteSegmentation,
                               settings.polyphonicMinimumNoteDuration, settings.melodyTrick != 0,
                               settings.inferOnsets != 0);
    if (!transcriber->Transcribe(samples, &reason)) return RefuseWith(reason.c_str(), error);
    return true;
}

} // namespace

bool AnalysePolyphonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings,
                            PolyphonicTranscriber* transcriber, std::string* error)
{
    if (clip.samples == nullptr || clip.sampleRate <= 0 || clip.channels <= 0 || clip.frames == 0)
        return RefuseWith("The audio has no samples to convert.", error);
    if (clip.channels > 2)
        return RefuseWith("Bad channel count (only mono or stereo files are supported)", error);
    if (transcriber == nullptr) return false;
    ClipAudio samples(clip, ChosenChannel(clip.channels, settings));
    return RunTranscriber(samples, settings, transcriber, error);
}

bool AnalysePolyphonicAudio(const AudioFile& audio, const VocalProcessorSettings& settings,
                            PolyphonicTranscriber* transcriber, std::string* error)
{
    return AnalysePolyphonicAudio(AudioClipOf(audio), settings, transcriber, error);
}

bool AnalysePolyphonicFile(const char* path, const VocalProcessorSettings& settings,
                           PolyphonicTranscriber* transcriber, std::string* error)
{
    AudioChannelReader reader(path);
    if (!reader.IsOpen())
        return RefuseWith(reader.ErrorText().IsEmpty() ? "The audio file cannot be read."
                                                       : reader.ErrorText().String(),
                          error);
    if (reader.FileFrameCount() == 0) return RefuseWith("The audio has no samples to convert.", error);
    if (transcriber == nullptr) return false;
    if (!reader.Start(static_cast<int32_t>(ChosenChannel(reader.Channels(), settings)), kTranscriberRate))
        return RefuseWith(reader.ErrorText().String(), error);
    FileAudio samples(reader);
    return RunTranscriber(samples, settings, transcriber, error);
}

void ApplyPolyphonicNoteSettings(const VocalProcessorSettings& settings, PolyphonicTranscriber* transcriber)
{
    if (transcriber == nullptr) return;
    transcriber->SetParameters(settings.noteConfidence, settings.noteSegmentation,
                               settings.polyphonicMinimumNoteDuration, settings.melodyTrick != 0,
                               settings.inferOnsets != 0);
    transcriber->ExtractNotesAgain();
}

void PolyphonicNotesToPhrase(const PolyphonicTranscriber& transcriber, float tempo, PhraseDef* out)
{
    if (out == nullptr) return;
    std::vector<NoteEvent> notes = transcriber.Notes();
    JoinRepeatedNotes(notes);

    const double ticksPerSecond = static_cast<double>(tempo) * kTicksPerBeat / 60.0;
    out->notes.Clear(0);
    int64_t end = 0;
    for (const NoteEvent& event : notes)
    {
        const auto start = static_cast<int32_t>(event.startTime * ticksPerSecond);
        const auto stop = std::max(start, static_cast<int32_t>(event.endTime * ticksPerSecond));
        const auto velocity = static_cast<int>(std::clamp(event.amplitude, 0.0, 1.0) * 127.0);
        PhraseNoteEvent note(start, stop - start, event.pitch, velocity);
        note.flags |= kTranscribedNoteFlags;
        note.note_fixed = static_cast<int16_t>(event.pitch);
        out->notes.AddEvent(note);
        end = std::max<int64_t>(end, stop);
    }
    out->length = RoundUpToBeat(end);
    out->notes.length = out->length;
    out->curves = nullptr;
}

bool TranscribePolyphonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error)
{
    if (out == nullptr) return false;
    PolyphonicTranscriber transcriber;
    if (!AnalysePolyphonicAudio(clip, settings, &transcriber, error)) return false;
    PolyphonicNotesToPhrase(transcriber, tempo, out);
    return true;
}

bool TranscribePolyphonicAudio(const AudioFile& audio, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error)
{
    return TranscribePolyphonicAudio(AudioClipOf(audio), settings, tempo, out, error);
}

bool TranscribePolyphonicFile(const char* path, const VocalProcessorSettings& settings, float tempo,
                              PhraseDef* out, std::string* error)
{
    if (out == nullptr) return false;
    PolyphonicTranscriber transcriber;
    if (!AnalysePolyphonicFile(path, settings, &transcriber, error)) return false;
    PolyphonicNotesToPhrase(transcriber, tempo, out);
    return true;
}
