#include "model/phrase/PhraseInstance.h"

#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <functional>

namespace
{
constexpr int kAmountLimit = 128;
constexpr int kEnvelopeReach = 60;

// The two-sided search of the highest-note magnets: from the highest pitch e0 at amount 0 towards target,
// one amount at a time up to reach, with highestAt(a) the highest pitch at amount a. The amount whose highest
// pitch lies nearest the target, a tie going to the upper one; 0 when a trial leaves nothing sounding.
int SearchHighestNote(float target, int e0, int reach, const std::function<int(int)>& highestAt)
{
    int aboveAmount = 0;
    int abovePitch = e0;
    int belowAmount = 0;
    int belowPitch = e0;
    const int direction = target <= static_cast<float>(e0) ? -1 : 1;
    bool reached = false;
    for (int step = 1; step <= reach && !reached; ++step)
    {
        const int a = step * direction;
        const int h = highestAt(a);
        if (h == 0) return 0;
        const bool passed = direction < 0 ? static_cast<float>(h) <= target : static_cast<float>(h) >= target;
        // The pair on the near side moves with every trial; the far side is the trial that passed.
        if (passed == (direction < 0))
        {
            belowAmount = a;
            belowPitch = h;
        }
        else
        {
            aboveAmount = a;
            abovePitch = h;
        }
        reached = passed;
    }
    if (!reached)
    {
        if (direction < 0)
        {
            belowAmount = 0;
            belowPitch = 0;
        }
        else
        {
            aboveAmount = 0;
            abovePitch = 0;
        }
    }
    return target - static_cast<float>(belowPitch) >= static_cast<float>(abovePitch) - target ? aboveAmount
                                                                                              : belowAmount;
}
} // namespace

void PhraseInstance::SetTransposeAndInversion(int amount, int mode, bool markDirty)
{
    if (amount < kAmountLimit) transpose_amount = amount;
    if (mode >= 0) transpose_mode = mode;
    if (markDirty) MarkTrackForRerender();
}

void PhraseInstance::FitLengthToNotes(bool keepLength)
{
    int first = -1;
    int last = -1;
    edit_notes.GetFirstAndLastNote(&first, &last);
    if (first < 0) return;
    if (keepLength)
    {
        length = edit_notes.length;
        definition.length = edit_notes.length;
        display_length = 0;
        return;
    }
    const int64_t firstStart = edit_notes.EventAt(first).start;
    const int64_t lastEnd = PhraseNoteList::EndOf(edit_notes.EventAt(last));
    const int64_t shift = (firstStart >= 0 ? firstStart / 256 : -((-firstStart + 255) / 256)) * 256;
    for (PhraseNoteEvent& note : edit_notes.events)
        note.start = static_cast<int32_t>(note.start - shift);
    int64_t newLength = lastEnd - shift;
    if (newLength > 0) newLength = (newLength + 255) / 256 * 256;
    const int32_t stored = static_cast<int32_t>(std::clamp<int64_t>(newLength, INT32_MIN, INT32_MAX));
    edit_notes.length = stored;
    definition.length = stored;
    length = stored;
    display_length = 0;
    SetPosition(static_cast<int32_t>(std::clamp<int64_t>(start + shift, INT32_MIN, INT32_MAX)));
}

// Trial amounts are set without marking the track: the render pass calls these searches, and marking there
// would leave the track dirty after every pass. The track is marked once when the kept amount differs.
int PhraseInstance::AutoTransposeForMagnet_HighestNoteFollowsEnvelope(float target, int mode)
{
    if (rendered_notes.CountEvents() == 0) return 0;
    const int before = transpose_amount;
    SetTransposeAndInversion(0, mode, false);
    auto finish = [&](int result)
    {
        transpose_amount = result;
        if (result != before) MarkTrackForRerender();
        return result;
    };
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    if (song == nullptr) return finish(0);
    SongFragment* fragment = song->GetFragmentAt(start, -1);
    if (fragment == nullptr) return finish(0);
    const BasicChord* chord = fragment->GetChord();
    const Scale* scale = fragment->GetScale(0);
    const int whole = GetLength();

    auto regenerateWhenAsked = [&]
    {
        if ((definition.flags & PhraseDef::kRegenerate) == 0) return;
        SongFragment* atEnd = song->GetFragmentAt(start + std::max(whole, 1) - 1, -1);
        if (atEnd != nullptr) song->currentFragment = atEnd;
        track->PrepareRenderContext(fragment, this);
        Regenerate(&track->renderContext);
    };
    auto highestAt = [&](int amount)
    {
        transpose_amount = amount;
        regenerateWhenAsked();
        CalculateNotePitches(0, whole, chord, scale, true, false, false);
        return static_cast<int>(rendered_notes.GetHighestPitch());
    };
    const int e0 = highestAt(0);
    return finish(SearchHighestNote(target, e0, kEnvelopeReach, highestAt));
}
