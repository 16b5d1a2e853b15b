#include "model/controller/RenderContext.h"

#include "framework/UpperBoundNear.h"

#include <algorithm>

namespace
{
// The neutral chord of a context without chords: C major with its notes under the C major scale.
void MakeNeutralChord(BasicChord& chord)
{
    chord = BasicChord("tmp");
    Scale major("Major", 0, nullptr);
    chord.CalculateNotes(&major);
}

// The last item starting at or before the tick, or the first when every one starts later. A list known to
// be in start order is searched from where the lookup before ended (a long song's first render asks this for
// every stretch of every phrase, in song order: halving the whole list read chords all over the song); any
// other is walked, which stops at the first later start.
template <typename T> const T* ItemInForce(const TList<T*>& items, int32_t tick, bool sorted, size_t& near)
{
    if (sorted)
    {
        const auto after = UpperBoundNear(items.begin(), items.end(), near, tick,
                                          [](int32_t at, const T* item) { return at < item->start; });
        near = static_cast<size_t>(after - items.begin());
        return after == items.begin() ? items.ItemAt(0) : *(after - 1);
    }
    const T* found = items.ItemAt(0);
    for (const T* item : items)
    {
        if (tick < item->start) break;
        found = item;
    }
    return found;
}
} // namespace

RenderContext::RenderContext() = default;

void RenderContext::Reset()
{
    extras.clear();
    chords.MakeEmpty();
    scales.MakeEmpty();
    auto major = std::make_unique<Scale>("Major", 0, nullptr);
    auto chord = std::make_unique<BasicChord>("tmp");
    chord->CalculateNotes(major.get());
    chord->start = 0;
    chord->length = kResetChordLength;
    chords.AddItem(chord.release());
    scales.AddItem(major.release());
    signature = TimeSignature{};
    signature_start = 0;
}

void RenderContext::AddChord(std::unique_ptr<BasicChord> chord)
{
    if (chord) chords.AddItem(chord.release());
}

void RenderContext::AddScale(std::unique_ptr<Scale> scale)
{
    if (scale) scales.AddItem(scale.release());
}

void RenderContext::AddExtra(uint32_t tag, int32_t value)
{
    extras.push_back(Extra{tag, value});
}

int32_t RenderContext::GetExtra(uint32_t tag, int32_t fallback) const
{
    for (const Extra& extra : extras)
        if (extra.tag == tag) return extra.value;
    return fallback;
}

const BasicChord* RenderContext::GetChordAt(int32_t tick)
{
    const TList<BasicChord*>& list = ChordsInUse();
    if (!list.IsEmpty()) return ItemInForce(list, tick, ChordsInUseSorted(), chord_search_from);
    MakeNeutralChord(fallback_chord);
    return &fallback_chord;
}

const Scale* RenderContext::GetScaleAt(int32_t tick)
{
    const TList<Scale*>& list = ScalesInUse();
    if (!list.IsEmpty()) return ItemInForce(list, tick, ScalesInUseSorted(), scale_search_from);
    fallback_scale = Scale("tmp", 0, nullptr);
    return &fallback_scale;
}
