#include "model/song/Track.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"

#include <algorithm>

void Track::RenderAudio(int64_t position, float* buffer, int32_t frames)
{
    if (buffer == nullptr || frames <= 0 || song == nullptr) return;
    const int64_t blockEnd = position + frames;
    for (PhraseInstance* p : phrases)
    {
        if (p == nullptr || !p->definition.IsAudio()) continue;
        const int64_t start = song->TicksToTime(p->start);
        if (start >= blockEnd) break; // the list is sorted by start
        const int64_t end = song->TicksToTime(p->start + p->GetLength());
        if (end <= position) continue;
        const int64_t from = std::max(position, start);
        const int64_t to = std::min(blockEnd, end);
        float left = 0.0f, right = 0.0f;
        p->definition.MixAudio(from - start, buffer + 2 * (from - position), static_cast<int>(to - from),
                               volume, volume, &left, &right);
        peakLeft = std::max(peakLeft, left);
        peakRight = std::max(peakRight, right);
    }
}
