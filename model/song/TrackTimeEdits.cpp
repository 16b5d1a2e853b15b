#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
int32_t ClampTick(int64_t tick)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(tick, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
} // namespace

void Track::ForEachTimeCurve(const std::function<void(MIDICCCurve&)>& function)
{
    ForEachKeyedTimeCurve([&](const TimeCurveKey&, MIDICCCurve& curve) { function(curve); });
}

void Track::ForEachKeyedTimeCurve(const std::function<void(const TimeCurveKey&, MIDICCCurve&)>& function)
{
    if (hasPhraseEnvelope && !phraseEnvelope.parameters.empty())
        function(TimeCurveKey{}, phraseEnvelope.parameters[0].curve);
    if (ccCurves)
        for (int i = 0; i < ccCurves->CountCurves(); ++i)
            if (MIDICCCurve* curve = ccCurves->CurveAt(i))
                function(TimeCurveKey{TimeCurveKey::kController, curve->Controller(), curve->Channel()},
                         *curve);
    int32_t processorIndex = 0;
    for (PhraseController* processor : processors)
    {
        int32_t parameterIndex = 0;
        for (PhraseParameter& parameter : processor->parameters)
        {
            if ((parameter.flags & PhraseParameter::kSingleValue) == 0)
                function(
                    TimeCurveKey{TimeCurveKey::kProcessorParameter, 0, 0, processorIndex, parameterIndex},
                    parameter.curve);
            ++parameterIndex;
        }
        ++processorIndex;
    }
}

void Track::InsertTime(int32_t at, int32_t length)
{
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return;
    if (length <= 0) return;

    for (PhraseInstance* p : phrases)
        if (p->start >= at) p->SetPosition(ClampTick(int64_t{p->start} + length));
    {
        // The curve list is copied and rendered by other threads under its own lock.
        PAutoLock curves(ccCurves ? &ccCurves->Lock() : nullptr);
        ForEachTimeCurve([&](MIDICCCurve& curve) { curve.InsertTime(at, length); });
    }
    DropCollectionIndex();
    MarkAllDirty(true);
}

void Track::RemoveTime(int32_t at, int32_t length)
{
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return;
    if (length <= 0) return;
    const int64_t end = int64_t{at} + length;

    TList<PhraseInstance*> doomed;
    for (PhraseInstance* p : phrases)
        if (p->start >= at && p->start < end) doomed.AddItem(p);
    for (PhraseInstance* p : doomed)
        RemovePhrase(p, true, false);
    for (PhraseInstance* p : phrases)
        if (p->start >= end) p->SetPosition(ClampTick(int64_t{p->start} - length));
    {
        PAutoLock curves(ccCurves ? &ccCurves->Lock() : nullptr);
        ForEachTimeCurve([&](MIDICCCurve& curve) { curve.DeleteRange(at, length); });
    }
    MarkPhrasesChanged(true);
    MarkAllDirty(true);
}

void Track::SplitPhrasesAt(int32_t tick)
{
    if (type == kTypeAudio) return;
    bool met = false;
    // The split adds the right parts to the list: its count is read again after every step.
    for (int i = 0; i < phrases.CountItems(); ++i)
    {
        PhraseInstance* p = phrases.ItemAt(i);
        if (p->start < tick && int64_t{tick} < int64_t{p->start} + p->GetLength())
        {
            met = true;
            SplitPhraseAt(p, tick);
        }
    }
    if (met) MarkAllDirty(true);
}

void Track::FitPhraseLengths(bool keepLength)
{
    if (type == kTypeAudio || type == kTypeFolder) return;
    if (type == kTypeGuitarTab && tabEditable == 0) return;
    for (PhraseInstance* p : phrases)
    {
        if (p->definition.IsGenerated())
            p->definition.flags |= PhraseDef::kRegenerateState;
        else
            p->FitLengthToNotes(keepLength);
        p->definition.notes = p->edit_notes;
    }
    MarkAllDirty(true);
}
