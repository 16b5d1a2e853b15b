#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/MissingAudioReport.h"
#include "model/phrase/PhraseDef.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace
{

// The name an audio phrase takes from its path: the text behind the last '/', else behind the last '\'. A
// bare drive ("C:") or a bare "\\" has no file name.
std::string_view FileNameOfAudioPath(std::string_view path)
{
    size_t separator = path.rfind('/');
    if (separator == std::string_view::npos) separator = path.rfind('\\');
    if (separator != std::string_view::npos) return path.substr(separator + 1);
    const bool bareDrive = path.size() == 2 && path[1] == ':' &&
                           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (bareDrive) return {};
    return path;
}

// Ticks (256 to the quarter note) that frames at rate last at tempo, rounded to the nearest tick. A tempo
// from a damaged file (not a number, infinite, negative) must not make the conversion undefined.
int32_t AudioLengthInTicks(size_t frames, int32_t rate, float tempo)
{
    if (rate <= 0) return 0;
    const double ticks = static_cast<double>(frames) * (256.0 / 60.0 / rate) * tempo + 0.5;
    if (!(ticks >= 0.0)) return 0;
    if (ticks >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(ticks);
}

// Adds count frames of a clip with channels channels (1 or 2) into stereo output, frame k scaled by
// gainAt(k); returns the largest scaled value of each channel, from 0.
template <int Channels, typename Gain>
void MixFrames(const float* in, float* out, int count, Gain gainAt, float* peakLeft, float* peakRight)
{
    float left = 0.0f;
    float right = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        const float gain = gainAt(k);
        const float l = in[Channels * k] * gain;
        const float r = Channels == 2 ? in[Channels * k + 1] * gain : l;
        out[2 * k] += l;
        out[2 * k + 1] += r;
        left = std::max(left, l);
        right = std::max(right, r);
    }
    *peakLeft = left;
    *peakRight = right;
}

template <int Channels>
void MixWithGain(const float* in, float* out, int count, float gainStart, float gainEnd, float* peakLeft,
                 float* peakRight)
{
    if (gainStart != gainEnd)
    {
        const float span = gainEnd - gainStart;
        const float n = static_cast<float>(count);
        MixFrames<Channels>(
            in, out, count, [&](int k) { return gainStart + static_cast<float>(k) * span / n; }, peakLeft,
            peakRight);
    }
    else if (gainStart != 1.0f)
    {
        MixFrames<Channels>(
            in, out, count, [&](int) { return gainStart; }, peakLeft, peakRight);
    }
    else
    {
        MixFrames<Channels>(
            in, out, count, [](int) { return 1.0f; }, peakLeft, peakRight);
    }
}

} // namespace

int32_t PhraseDef::SetAudioFile(const char* path, float tempo)
{
    audio_path.SetTo(path != nullptr ? path : "");
    return LoadAudio(tempo);
}

bool PhraseDef::FindAudioClip(AudioClip* clip)
{
    AudioSampleSource* source = GetAudioSampleSource();
    if (source == nullptr) return false;
    const bool hasPath = !audio_path.IsEmpty();
    if (audio_sample == 0 && hasPath) audio_sample = source->AddSample(audio_path.String());
    AudioClipState state = source->GetClip(audio_sample, clip);
    // The pool forgets its entries when a new composition starts; a phrase kept from before (the clipboard,
    // a library record) finds its file again by path instead of falling silent.
    if (state == AudioClipState::kUnknownId && hasPath)
    {
        audio_sample = source->AddSample(audio_path.String());
        state = source->GetClip(audio_sample, clip);
    }
    return state == AudioClipState::kReady;
}

int32_t PhraseDef::LoadAudio(float tempo)
{
    AudioClip clip;
    if (!FindAudioClip(&clip))
    {
        AppendMissingAudioFile(audio_path.String());
        return -1;
    }
    audio_tempo = tempo;
    flags = kAudio;
    length = AudioLengthInTicks(clip.frames, clip.sampleRate, tempo);
    const std::string_view fileName = FileNameOfAudioPath(audio_path.View());
    name.SetTo(fileName.data(), static_cast<int>(fileName.size()));
    return 0;
}

void PhraseDef::SetAudioSample(int32_t sampleId)
{
    audio_sample = sampleId;
    audio_tempo = kDefaultAudioTempo;
}

void PhraseDef::MixAudio(int64_t firstFrame, float* output, int frames, float gainStart, float gainEnd,
                         float* peakLeft, float* peakRight)
{
    AudioClip clip;
    if (output == nullptr || frames <= 0 || !FindAudioClip(&clip)) return;

    int64_t count = frames;
    if (firstFrame < 0)
    {
        const int64_t skipped = -firstFrame;
        if (skipped >= count) return;
        output += 2 * skipped;
        count -= skipped;
        firstFrame = 0;
    }
    const int64_t clipFrames = static_cast<int64_t>(clip.frames);
    if (firstFrame >= clipFrames) return;
    count = std::min(count, clipFrames - firstFrame);

    float left = 0.0f;
    float right = 0.0f;
    const float* in = clip.samples.get() + firstFrame * clip.channels;
    const int n = static_cast<int>(count);
    if (clip.channels == 1)
        MixWithGain<1>(in, output, n, gainStart, gainEnd, &left, &right);
    else if (clip.channels == 2)
        MixWithGain<2>(in, output, n, gainStart, gainEnd, &left, &right);
    if (peakLeft != nullptr) *peakLeft = left;
    if (peakRight != nullptr) *peakRight = right;
}
