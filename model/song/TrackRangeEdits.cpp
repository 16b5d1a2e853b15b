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
#include <memory>
#include <utility>
#include <vector>

namespace
{
int32_t SaturateRangeTick(int64_t tick)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(tick, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool IsForwardedPhrase(const PhraseInstance* p)
{
    return (p->definition.flags & PhraseDef::kForwarded) != 0;
}

// A copy that no longer plays its link's notes gets the generators that made them.
void TakeLinkedGenerators(PhraseInstance& copy, const PhraseInstance& linked)
{
    const PhraseDef& def = linked.definition;
    if ((def.flags & PhraseDef::kGenerated) != 0 && def.note_generator)
        copy.definition.note_generator = std::make_unique<PhraseController>(*def.note_generator);
    if ((def.flags & PhraseDef::kRhythmGenerated) != 0 && def.rhythm_generator)
        copy.definition.rhythm_generator = std::make_unique<PhraseController>(*def.rhythm_generator);
}

// A copy cut loose from a link it cannot follow plays what the link played: the linked phrase's
// definition and length, generators included.
void TakeLinkedContent(PhraseInstance& copy, const PhraseInstance& linked)
{
    const PString name = copy.definition.name;
    copy.definition.CopyFrom(linked.definition, true);
    copy.definition.name = name;
    copy.length = linked.length;
    copy.source = nullptr;
    copy.link_id = 0;
}

PhraseInstance* CopyOf(const std::vector<std::pair<const PhraseInstance*, PhraseInstance*>>& copies,
                       const PhraseInstance* original)
{
    for (const auto& [from, to] : copies)
        if (from == original) return to;
    return nullptr;
}

// The track's next phrase ids, as PlacePhrase hands them out.
void AppendCopies(Track& track, TList<PhraseInstance*>& copies, int32_t shift)
{
    for (PhraseInstance* copy : copies)
    {
        copy->SetPosition(SaturateRangeTick(int64_t{copy->start} + shift));
        copy->track = &track;
        copy->id = track.song != nullptr ? track.song->TakePhraseId(copy) : 0;
        track.phrases.AddItem(copy);
    }
}
} // namespace

void CopyPhrasesWithLinks(const TList<PhraseInstance*>& source, TList<PhraseInstance*>& destination)
{
    destination.MakeEmpty();
    std::vector<std::pair<const PhraseInstance*, PhraseInstance*>> copies;
    for (PhraseInstance* original : source)
    {
        original->line_offset = original->start;
        auto* copy = new PhraseInstance(*original, true);
        copy->line_offset = original->line_offset;
        copy->line = nullptr;
        copy->SetPosition(original->start);
        copy->source = nullptr;
        copy->link_id = 0;
        copies.emplace_back(original, copy);
        destination.AddItem(copy);

        const PhraseInstance* linked = original->source;
        if (linked == nullptr) continue;
        TakeLinkedGenerators(*copy, *linked);
        if (PhraseInstance* linkedCopy = CopyOf(copies, linked))
            copy->source = linkedCopy;
        else
            TakeLinkedContent(*copy, *linked);
    }
}

void Track::CopyRange(int32_t from, int32_t length, int32_t to)
{
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return;
    if (length <= 0) return;
    const int64_t end = int64_t{from} + length;

    TList<PhraseInstance*> inRange;
    for (PhraseInstance* p : phrases)
        if (!IsForwardedPhrase(p) && p->start >= from && p->start < end) inRange.AddItem(p);
    TList<PhraseInstance*> copies;
    CopyPhrasesWithLinks(inRange, copies);
    AppendCopies(*this, copies, SaturateRangeTick(int64_t{to} - from));
    {
        // The range's points go with its phrases; the source range stays as it was.
        PAutoLock curves(ccCurves ? &ccCurves->Lock() : nullptr);
        ForEachTimeCurve([&](MIDICCCurve& curve) { curve.CopyRange(from, length, to); });
    }
    MarkPhrasesChanged(true);
    MarkAllDirty(true);
}

void Track::DuplicateRange(int32_t from, int32_t length)
{
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return;
    if (length <= 0) return;
    const int64_t end = int64_t{from} + length;

    TList<PhraseInstance*> inRange;
    for (PhraseInstance* p : phrases)
    {
        if (p->start >= end)
            p->SetPosition(SaturateRangeTick(int64_t{p->start} + length));
        else if (!IsForwardedPhrase(p) && p->start >= from)
            inRange.AddItem(p);
    }
    TList<PhraseInstance*> copies;
    CopyPhrasesWithLinks(inRange, copies);
    AppendCopies(*this, copies, length);
    {
        PAutoLock curves(ccCurves ? &ccCurves->Lock() : nullptr);
        ForEachTimeCurve(
            [&](MIDICCCurve& curve)
            {
                curve.InsertTime(from, length);
                curve.CopyRange(SaturateRangeTick(end), length, from);
            });
    }
    MarkPhrasesChanged(true);
    MarkAllDirty(true);
}

void Track::CopyRangeToClipboard(int32_t from, int32_t length)
{
    clipboard.MakeEmpty();
    curveClipboard.clear();
    clipboardLength = length;
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return;
    const int64_t end = int64_t{from} + length;
    {
        PAutoLock curves(ccCurves ? &ccCurves->Lock() : nullptr);
        ForEachKeyedTimeCurve(
            [&](const TimeCurveKey& key, MIDICCCurve& curve)
            {
                std::vector<MIDICCPoint> points = curve.CopyTimeRange(from, length);
                if (!points.empty()) curveClipboard.push_back(CurveClip{key, std::move(points)});
            });
    }

    std::vector<std::pair<const PhraseInstance*, PhraseInstance*>> copies;
    for (PhraseInstance* original : phrases)
    {
        const int64_t phraseEnd = int64_t{original->start} + original->GetLength();
        if (IsForwardedPhrase(original) || original->start >= end || phraseEnd <= from) continue;

        std::unique_ptr<PhraseInstance> kept = std::make_unique<PhraseInstance>(*original, true);
        // A split keeps the notes the phrase sounds, which a copy has not rendered yet.
        kept->rendered_notes = original->rendered_notes;
        if (original->start < from)
        {
            kept = kept->SplitAtTick(from);
            if (!kept) continue;
        }
        if (phraseEnd > end)
        {
            kept->SplitAtTick(SaturateRangeTick(end)); // the part after the range is dropped
            if (kept->definition.notes.CountEvents() == 0) continue;
        }
        kept->SetPosition(SaturateRangeTick(std::max<int64_t>(0, int64_t{original->start} - from)));
        kept->line = nullptr;
        if (kept->source != nullptr && !ContainsPhrase(kept->source))
        {
            TakeLinkedGenerators(*kept, *kept->source);
            TakeLinkedContent(*kept, *kept->source);
        }
        copies.emplace_back(original, kept.get());
        clipboard.AddItem(kept.release());
    }
    // Links inside the clipboard point at the clipboard's own copies.
    for (auto& [original, copy] : copies)
    {
        if (copy->source == nullptr) continue;
        const PhraseInstance* linked = copy->source;
        if (PhraseInstance* linkedCopy = CopyOf(copies, linked))
            copy->source = linkedCopy;
        else
        {
            TakeLinkedGenerators(*copy, *linked);
            TakeLinkedContent(*copy, *linked);
        }
    }
}

void Track::PasteClipboard(int32_t at)
{
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return;
    InsertTime(at, clipboardLength);
    PasteClipboardOver(at);
}

void Track::PasteClipboardOver(int32_t at)
{
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return;
    TList<PhraseInstance*> items;
    for (PhraseInstance* p : clipboard)
        items.AddItem(p);
    TList<PhraseInstance*> copies;
    CopyPhrasesWithLinks(items, copies);
    for (PhraseInstance* copy : copies)
        AddNewPhrase(std::unique_ptr<PhraseInstance>(copy), SaturateRangeTick(int64_t{at} + copy->start));
    if (curveClipboard.empty()) return;
    {
        PAutoLock curves(ccCurves ? &ccCurves->Lock() : nullptr);
        ForEachKeyedTimeCurve(
            [&](const TimeCurveKey& key, MIDICCCurve& curve)
            {
                for (const CurveClip& clip : curveClipboard)
                    if (clip.key == key) curve.PlaceTimeRange(at, clipboardLength, clip.points);
            });
    }
    MarkAllDirty(true);
}
