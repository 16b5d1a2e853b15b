#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListCleanupDetail.h"

#include <cmath>

using namespace cleanup_detail;

namespace
{
// start × factor in single precision, truncated, held within 32 bits.
int32_t ScaleLengthTick(int32_t tick, float factor)
{
    const float scaled = std::trunc(static_cast<float>(tick) * factor);
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (scaled < -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

// Appends copies of source's events moved by offset, in order, each cut to end at limit; the first one that
// would start at or after limit ends the pass. False when the pass ended that way.
bool AppendShiftedPass(PhraseNoteList& list, const PhraseNoteList& source, int count, int64_t offset,
                       int64_t limit)
{
    for (int i = 0; i < count; ++i)
    {
        const PhraseNoteEvent& original = source.EventAt(i);
        const int64_t start = original.start + offset;
        if (start >= limit) return false;
        PhraseNoteEvent copy = original;
        copy.start = static_cast<int32_t>(start); // below limit, which is a 32-bit value
        CutAt(copy, limit);
        list.AddEventCopy(copy);
    }
    return true;
}
} // namespace

void ChangeLength(PhraseNoteList& list, int oldLength, int newLength)
{
    if (oldLength == 0 || oldLength == newLength) return;
    const int count = list.CountEvents();
    if (count == 0) return;

    if (newLength < oldLength)
    {
        RemoveWhere(list, [&](const PhraseNoteEvent& event) { return event.start >= newLength; });
        for (PhraseNoteEvent& event : list.events)
            CutAt(event, newLength);
        return;
    }

    // A negative old length would step the offsets away from the new length for ever: nothing to repeat.
    if (oldLength < 0) return;
    for (int64_t offset = oldLength; offset < newLength; offset += oldLength)
        if (!AppendShiftedPass(list, list, count, offset, newLength)) break;
    // Only events lying outside 0 … oldLength can leave the copies out of order.
    list.SortEvents();
}

void SetLengthScaled(PhraseNoteList& list, int newLength, const PhraseNoteList& source)
{
    if (&list == &source)
    {
        const PhraseNoteList copy = source;
        SetLengthScaled(list, newLength, copy);
        return;
    }
    if (newLength == source.length)
    {
        list = source;
        return;
    }
    list.Clear(newLength);
    float factor = static_cast<float>(newLength) / static_cast<float>(source.length);
    // A source without length cannot be stretched: it is copied at its own times.
    if (!(factor > 0.0f) || std::isinf(factor)) factor = 1.0f;

    for (const PhraseNoteEvent& original : source.events)
    {
        const int32_t start = ScaleLengthTick(original.start, factor);
        if (start >= newLength) break;
        PhraseNoteEvent copy = original;
        copy.start = start;
        copy.length = ScaleLengthTick(original.length, factor);
        CutAt(copy, newLength);
        list.AddEventCopy(copy);
    }
}

void SetLengthRepeated(PhraseNoteList& list, int newLength, const PhraseNoteList& source)
{
    if (&list == &source)
    {
        const PhraseNoteList copy = source;
        SetLengthRepeated(list, newLength, copy);
        return;
    }
    if (newLength == source.length)
    {
        list = source;
        return;
    }
    list.Clear(newLength);
    const int32_t sourceLength = source.length;
    const int count = source.CountEvents();

    if (newLength < sourceLength)
    {
        AppendShiftedPass(list, source, count, 0, newLength);
        return;
    }

    for (const PhraseNoteEvent& original : source.events)
        list.AddEventCopy(original);
    // A source without a (positive) length is not repeated.
    if (sourceLength <= 0 || count == 0) return;
    for (int64_t offset = sourceLength; offset < newLength; offset += sourceLength)
        AppendShiftedPass(list, source, count, offset, newLength);
}
