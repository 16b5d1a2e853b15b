#pragma once

#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

// Notes of every pitch kind, two-bar contexts with a chord change, and a comparable form of a note list, for
// the tests of the variations that rewrite whole phrases.
namespace phrase_variation_fixture
{
using Event = PhraseNoteEvent;

// The fields the variations change, in one comparable row.
struct Row
{
    int32_t start = 0;
    int32_t length = 0;
    uint32_t kind = 0; // the pitch-kind flags and kFromTop and kNonExistent
    int index = 0;
    int oct = 0;
    int steps = 0;
    int pitch = 0; // note_rendered
    int level = 100;

    auto Tie() const { return std::tie(start, length, kind, index, oct, steps, pitch, level); }
    bool operator==(const Row& other) const { return Tie() == other.Tie(); }
    bool operator<(const Row& other) const { return Tie() < other.Tie(); }
};

inline void PrintTo(const Row& r, std::ostream* os)
{
    *os << "{start " << r.start << ", len " << r.length << ", kind 0x" << std::hex << r.kind << std::dec
        << ", index " << r.index << ", oct " << r.oct << ", steps " << r.steps << ", pitch " << r.pitch
        << ", level " << r.level << "}";
}

inline constexpr uint32_t kRowFlags =
    Event::kKindMask | Event::kFromTop | Event::kNonExistent | Event::kSemiOffset;

inline Event Note(uint32_t kind, int32_t start, int32_t length, int index, int oct = 0, int pitch = 60,
                  int level = 100)
{
    Event e;
    e.start = start;
    e.length = length;
    e.flags = kind;
    e.note_index = static_cast<int8_t>(index);
    e.oct = static_cast<int8_t>(oct);
    e.steps = 0;
    e.semi = 0;
    e.note_rendered = static_cast<int16_t>(pitch);
    e.level = static_cast<int8_t>(level);
    e.expr = 1.0f;
    return e;
}
inline Event Chord(int32_t start, int32_t length, int index, int oct = 0, int pitch = 60)
{
    return Note(Event::kChordTone, start, length, index, oct, pitch);
}
inline Event Degree(int32_t start, int32_t length, int index, int oct = 0, int pitch = 60)
{
    return Note(Event::kScaleDegree, start, length, index, oct, pitch);
}
inline Event Absolute(int32_t start, int32_t length, int pitch, int level = 100)
{
    return Note(Event::kAbsoluteNote, start, length, pitch, 0, pitch, level);
}
inline Event Bass(int32_t start, int32_t length)
{
    return Note(Event::kBass, start, length, 0, 0, 48);
}
inline Event Hit(int32_t start, int32_t length)
{
    return Note(0x800, start, length, 36, 0, 36);
}

inline Row RowOf(const Event& e)
{
    return {e.start, e.length, e.flags & kRowFlags, e.note_index, e.oct, e.steps, e.note_rendered, e.level};
}

inline std::vector<Row> RowsOf(const PhraseNoteList& list)
{
    std::vector<Row> rows;
    for (const Event& e : list.events)
        rows.push_back(RowOf(e));
    return rows;
}
inline std::vector<Row> Rows(const std::vector<Event>& events)
{
    std::vector<Row> rows;
    for (const Event& e : events)
        rows.push_back(RowOf(e));
    return rows;
}
// The rows in a fixed order: for results whose order among equal starts the variation does not fix.
inline std::vector<Row> Sorted(std::vector<Row> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

inline std::unique_ptr<PhraseInstance> InstanceOf(const std::vector<Event>& notes, int32_t position = 0,
                                                  int32_t length = 1024)
{
    auto instance = std::make_unique<PhraseInstance>();
    instance->start = position;
    instance->length = length;
    instance->definition.length = length;
    instance->rendered_notes.Clear(length);
    for (const Event& e : notes)
        instance->rendered_notes.AddEvent(e);
    return instance;
}

// A chord from MIDI pitches: the first gives root and octave.
inline std::unique_ptr<BasicChord> ChordOf(const char* name, std::vector<short> pitches, int32_t start,
                                           int32_t length, const Scale& scale)
{
    auto chord = std::make_unique<BasicChord>(name, static_cast<int>(pitches.size()), pitches.data(), true);
    chord->start = start;
    chord->length = length;
    chord->CalculateNotes(&scale);
    return chord;
}

// Two bars of C major: the triad C E G from middle C, then the seventh chord G B D F from the G below.
inline std::unique_ptr<RenderContext> TwoBarContext()
{
    auto context = std::make_unique<RenderContext>();
    auto scale = std::make_unique<Scale>();
    scale->SetMajor();
    scale->start = 0;
    scale->length = 2048;
    context->AddChord(ChordOf("Major", {60, 64, 67}, 0, 1024, *scale));
    context->AddChord(ChordOf("Dominant 7th", {55, 59, 62, 65}, 1024, 1024, *scale));
    context->AddScale(std::move(scale));
    return context;
}

inline std::unique_ptr<PhraseController> Variation(const char* name, std::vector<float> values = {})
{
    auto controller = BuildVariation(name);
    EXPECT_NE(controller, nullptr) << name;
    if (!controller) return controller;
    for (size_t i = 0; i < values.size(); ++i)
        controller->SetParamValue(static_cast<int32_t>(i), values[i]);
    return controller;
}

// One track range over the given instances (all of it in the window unless told).
struct RangeOf
{
    std::vector<RangePhrase> phrases;
    TrackRange range;

    explicit RangeOf(const std::vector<PhraseInstance*>& instances, int32_t start = 0, int32_t end = 1 << 20)
    {
        for (PhraseInstance* instance : instances)
            phrases.push_back({instance, instance->start, 0, instance->GetLinkedLength()});
        range.phrases = phrases;
        range.start = start;
        range.end = end;
    }
};
} // namespace phrase_variation_fixture
