#pragma once

#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/BasicChord.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

// The notes of the variation tables: where a note starts and how long it lasts, what it describes (a chord
// tone, a scale degree or an absolute pitch, with its index or pitch) and its level.
struct CaseNote
{
    int32_t start = 0;
    int32_t length = 0;
    uint32_t kind = PhraseNoteEvent::kAbsolute;
    int index = 60;
    int level = 100;

    bool operator==(const CaseNote&) const = default;
};

inline void PrintTo(const CaseNote& n, std::ostream* os)
{
    const char* kind = n.kind == PhraseNoteEvent::kChordTone     ? "chord"
                       : n.kind == PhraseNoteEvent::kScaleDegree ? "scale"
                       : n.kind == PhraseNoteEvent::kAbsolute    ? "abs"
                       : n.kind == PhraseNoteEvent::kBass        ? "bass"
                                                                 : "other";
    *os << "{" << n.start << ", " << n.length << ", " << kind << " " << n.index << ", level " << n.level
        << "}";
}

inline CaseNote Abs(int32_t start, int32_t length, int pitch, int level = 100)
{
    return {start, length, PhraseNoteEvent::kAbsolute, pitch, level};
}
inline CaseNote Chord(int32_t start, int32_t length, int index, int level = 100)
{
    return {start, length, PhraseNoteEvent::kChordTone, index, level};
}
inline CaseNote Degree(int32_t start, int32_t length, int index, int level = 100)
{
    return {start, length, PhraseNoteEvent::kScaleDegree, index, level};
}

inline PhraseNoteEvent CaseEvent(const CaseNote& n)
{
    if (n.kind == PhraseNoteEvent::kAbsolute) return PhraseNoteEvent(n.start, n.length, n.index, n.level);
    PhraseNoteEvent event;
    event.start = n.start;
    event.length = n.length;
    event.flags = n.kind;
    event.note_index = static_cast<int8_t>(n.index);
    event.level = static_cast<int8_t>(n.level);
    return event;
}

inline PhraseNoteList CaseList(const std::vector<CaseNote>& notes, int32_t length)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const CaseNote& n : notes)
        list.AddEvent(CaseEvent(n));
    return list;
}

inline std::vector<CaseNote> CaseNotes(const PhraseNoteList& list)
{
    std::vector<CaseNote> notes;
    for (const PhraseNoteEvent& e : list.events)
    {
        const uint32_t kind = e.flags & PhraseNoteEvent::kKindMask;
        notes.push_back({e.start, e.length, kind, e.note_index, e.level});
    }
    return notes;
}

// Two bars: C major over the first, F major (a triad on F, without the chord library) over the second, in C
// major and 4/4.
inline void ResetTwoBarContext(RenderContext& context)
{
    context.Reset();
    auto change = std::make_unique<BasicChord>();
    change->SetTriad(5, false);
    change->start = 1024;
    change->length = 1024;
    change->CalculateNotes(context.GetScaleAt(0));
    context.AddChord(std::move(change));
}

// The pitch a note sounds at under the chord and scale the context holds at song tick.
inline int SoundingPitch(const PhraseNoteEvent& note, RenderContext& context, int32_t tick)
{
    BasicChord chord = *context.GetChordAt(tick);
    PhraseNoteEvent copy = note;
    return copy.CalculatePitch(&chord, context.GetScaleAt(tick), false, false, 0, 0, false);
}
