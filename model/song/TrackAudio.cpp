/*
 * Passes position, buffer and frame count on to MixAudioPhrases unchanged.
 */
#include "model/song/Track.h"

void Track::RenderAudio(int64_t position, float* buffer, int32_t frames)
{
    MixAudioPhrases(position, buffer, frames);
}
