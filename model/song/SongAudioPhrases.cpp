#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>
#include <limits>

namespace
{

// The clip's frames in time units of the song's output: the pool decodes at its own rate, which is the
// output's while playing, but need not be.
int64_t ClipFramesAtRate(const AudioClip& clip, int32_t outputRate)
{
    const int64_t frames = static_cast<int64_t>(clip.frames);
    if (clip.sampleRate <= 0 || outputRate <= 0 || clip.sampleRate == outputRate) return frames;
    return static_cast<int64_t>(static_cast<double>(frames) * outputRate / clip.sampleRate + 0.5);
}

} // namespace

bool Song::UpdateAudioPhrases()
{
    UpdateTempoMap();
    UpdateChangeMarkers();

    PAutoLock lock(trackLock);
    if (!lock) return false;
    bool met = false;
    for (Track* track : tracks)
    {
        if (track == nullptr || track->GetType() != Track::kTypeAudio) continue;
        for (PhraseInstance* phrase : track->phrases)
        {
            met = true;
            // A missing file leaves the phrase as it is, silent.
            AudioClip clip;
            if (!phrase->definition.FindAudioClip(&clip)) continue;

            const int32_t start = phrase->start;
            const int64_t end = TimeToTicks(TicksToTime(start) + ClipFramesAtRate(clip, outputSampleRate));
            const int64_t length = std::min<int64_t>(end - start, std::numeric_limits<int32_t>::max());
            phrase->SetLengthOnly(static_cast<int32_t>(std::max<int64_t>(length, 0)));
        }
    }
    return met;
}
