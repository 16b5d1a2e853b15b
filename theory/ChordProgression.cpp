/*
 * Builds, copies, compares and re-times a list of chords. Lengths are the primary data and starts
 * are derived from them: UpdateChordPositions recomputes the starts, and SetTotalLength runs it
 * before reading a start and again after each cut. Copying and inserting do not recompute starts,
 * so a caller that needs them must run UpdateChordPositions afterwards.
 */
#include "theory/ChordProgression.h"

#include "framework/TArray.h"
#include "theory/Voicing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

ChordProgression::ChordProgression() = default;

ChordProgression::ChordProgression(PString chordNames)
{
    const TArray<PString> parts = chordNames.Split(' ');
    for (const PString& part : parts)
        chords.AddItem(new BasicChord(part.String()));
}

void ChordProgression::CopyFrom(const ChordProgression* source, bool keepLengths)
{
    // The old lengths are taken before the list is emptied. With old lengths 256 and 512, four
    // copied chords get 256, 512, 512 and 512.
    std::vector<int32_t> saved;
    if (keepLengths)
        for (const BasicChord* chord : chords)
            saved.push_back(chord->length);
    // Without this early return, emptying the list below would also empty the source.
    if (source == this)
    {
        // Copying onto itself only applies the saved lengths.
        if (keepLengths)
            for (int i = 0; i < chords.CountItems(); ++i)
                chords.ItemAt(i)->length = saved.empty() ? 0 : saved[std::min<size_t>(i, saved.size() - 1)];
        return;
    }
    chords.MakeEmpty();
    if (source == nullptr) return;
    name = source->name;
    for (int i = 0; i < source->chords.CountItems(); ++i)
    {
        auto* copy = new BasicChord(*source->chords.ItemAt(i));
        if (keepLengths) copy->length = saved.empty() ? 0 : saved[std::min<size_t>(i, saved.size() - 1)];
        chords.AddItem(copy);
    }
}

bool ChordProgression::IsEqual(const ChordProgression& other) const
{
    if (chords.CountItems() != other.chords.CountItems()) return false;
    for (int i = 0; i < chords.CountItems(); ++i)
    {
        const BasicChord& a = *chords.ItemAt(i);
        const BasicChord& b = *other.chords.ItemAt(i);
        if (!BasicChord::IsSameChord(a, b, nullptr)) return false;
        // Voicings are compared in their text form, so two tables that give the same text count as
        // equal.
        if (std::strcmp(VoicingTableToText(a.voicingTable).String(),
                        VoicingTableToText(b.voicingTable).String()) != 0)
            return false;
        if (a.length != b.length) return false;
    }
    return true;
}

namespace
{
int ClampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
} // namespace

int ChordProgression::UpdateChordPositions()
{
    // Lengths come from library files and compositions as they were stored: a sum past the integer range
    // stays at its end instead of wrapping round.
    int64_t total = 0;
    for (BasicChord* chord : chords)
    {
        chord->start = static_cast<int>(total);
        // The running total is clamped after each chord, so the next start fits an int.
        total = ClampToInt(total + chord->length);
    }
    return static_cast<int>(total);
}

void ChordProgression::SetTotalLength(int ticks)
{
    if (chords.CountItems() == 0) return;
    int total = UpdateChordPositions();
    if (total < ticks)
    {
        // Only the last chord grows: if it starts at 512 and ticks is 1024, its length becomes
        // 512.
        BasicChord* last = chords.ItemAt(chords.CountItems() - 1);
        last->length = ClampToInt(int64_t{ticks} - last->start);
        return;
    }
    while (total > ticks)
    {
        const int count = chords.CountItems();
        BasicChord* last = chords.ItemAt(count - 1);
        // Works from the end, one chord per round. Three chords of 256 cut to 300 ticks: the third
        // starts at 512 and is removed, then the second, starting at 256, is shortened to 44. The
        // count test keeps one chord in the list.
        if (last->start >= ticks && count >= 2)
            chords.RemoveItemAt(count - 1);
        else
            last->length = ClampToInt(int64_t{ticks} - last->start);
        total = UpdateChordPositions();
    }
}

BasicChord* ChordProgression::GetChord(int index) const
{
    return chords.ItemAt(index);
}

void ChordProgression::InsertChord(const BasicChord& chord, int index)
{
    auto* copy = new BasicChord(chord);
    if (index < 0 || index >= chords.CountItems())
        chords.AddItem(copy);
    else
        chords.AddItem(copy, index);
}

void ChordProgression::SetName(const char* text)
{
    if (text == nullptr) return;
    const size_t length = std::strlen(text);
    name.SetTo(text, static_cast<int>(std::min<size_t>(length, kChordProgressionMaxNameLength)));
}
