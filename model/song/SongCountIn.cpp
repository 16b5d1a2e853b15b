#include "model/song/Song.h"

#include "model/curves/MIDICCCurveList.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

// The count-in moves everything at the start of the song. Only that one place is shifted here: the general
// insert and remove of time at any tick belongs to the track's and the song's time editing.
namespace
{
constexpr const char* kCountInName = "Count In";

// Points after tick 0 move right by length; a point at 0 stays.
void InsertAtStart(MIDICCCurve& curve, int32_t length)
{
    for (int i = 0; i < curve.CountPoints(); ++i)
        if (curve.PointAt(i).tick > 0) curve.MutablePointAt(i)->tick += length;
}

// Points in (0, length] go, later ones move left by length.
void RemoveAtStart(MIDICCCurve& curve, int32_t length)
{
    for (int i = curve.CountPoints() - 1; i >= 0; --i)
    {
        const int32_t tick = curve.PointAt(i).tick;
        if (tick > length)
            curve.MutablePointAt(i)->tick -= length;
        else if (tick > 0)
            curve.RemovePointAt(i);
    }
}

void ShiftCurve(MIDICCCurve& curve, int32_t delta)
{
    if (delta > 0)
        InsertAtStart(curve, delta);
    else
        RemoveAtStart(curve, -delta);
}

void ShiftEnvelopes(PhraseController& controller, int32_t delta)
{
    for (PhraseParameter& parameter : controller.parameters)
        ShiftCurve(parameter.curve, delta);
}

void ShiftTrack(Track& track, int32_t delta)
{
    if (delta < 0)
    {
        TList<PhraseInstance*> doomed;
        for (PhraseInstance* phrase : track.phrases)
            if (phrase->start >= 0 && phrase->start < -delta) doomed.AddItem(phrase);
        for (PhraseInstance* phrase : doomed)
            track.RemovePhrase(phrase, true, false);
    }
    for (PhraseInstance* phrase : track.phrases)
        if (phrase->start >= 0) phrase->start += delta;

    if (track.ccCurves)
        for (int i = 0; i < track.ccCurves->CountCurves(); ++i)
            ShiftCurve(*track.ccCurves->CurveAt(i), delta);
    if (track.velocityCurve) ShiftCurve(*track.velocityCurve, delta);
    for (PhraseController* processor : track.processors)
        ShiftEnvelopes(*processor, delta);
    if (track.hasPhraseEnvelope) ShiftEnvelopes(track.phraseEnvelope, delta);

    track.phrasesChanged = 1;
    track.ValidatePhrases();
    track.MarkDirty(0, Track::kWholeTrackEnd, true);
}

void ShiftContentAtStart(Song& song, int32_t delta)
{
    if (delta == 0) return;
    for (Track* track : song.tracks)
        ShiftTrack(*track, delta);
    ShiftEnvelopes(song.globalEnvelope, delta);
}
} // namespace

void Song::SetCountIn(int32_t ticks, bool restructure)
{
    if (ticks == countIn) return;
    PAutoLock lock(trackLock);
    if (!lock) return;

    SongFragment* part = rootFragment->ChildAt(0);
    SongFragment* line = part != nullptr ? part->ChildAt(0) : nullptr;
    SongFragment* first = line != nullptr ? line->ChildAt(0) : nullptr;
    const bool hasCountInSlot = first != nullptr && first->name == kCountInName;

    if (restructure && ticks != 0)
    {
        if (first != nullptr && !hasCountInSlot)
        {
            auto* slot = new SongFragment();
            slot->name = kCountInName;
            slot->level = 3;
            slot->length = ticks;
            slot->chord = first->chord;
            line->InsertChildBefore(slot, first);
        }
        else if (hasCountInSlot)
            first->length = ticks;
        ShiftContentAtStart(*this, ticks - countIn);
    }
    else if (restructure)
    {
        // Taking the count-in away removes its slot and its time.
        if (hasCountInSlot) line->RemoveChild(first);
        mergePending = 1;
        ShiftContentAtStart(*this, -countIn);
    }
    positionsStale = 1;
    currentFragment = nullptr;

    UpdateFragmentPositions();
    UpdateTempoMap();
    countIn = ticks;
}
