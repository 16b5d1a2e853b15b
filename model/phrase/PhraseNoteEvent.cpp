#include "model/phrase/PhraseNoteEvent.h"

#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
template <typename Narrow> Narrow Saturate(int value)
{
    return static_cast<Narrow>(
        std::clamp<int>(value, std::numeric_limits<Narrow>::min(), std::numeric_limits<Narrow>::max()));
}
} // namespace

PhraseNoteEvent::PhraseNoteEvent() = default;

PhraseNoteEvent::PhraseNoteEvent(int startTick, int lengthTicks, int pitch, int velocityLevel)
    : start(startTick), length(lengthTicks), flags(kAbsoluteNote), note_rendered(Saturate<int16_t>(pitch)),
      note_fixed(Saturate<int16_t>(pitch)), note_index(Saturate<int8_t>(pitch)),
      level(Saturate<int8_t>(velocityLevel))
{
}

// Each field is made once from the other's, instead of first taking its default and then the other's value:
// rendering copies every note of a phrase into two lists.
PhraseNoteEvent::PhraseNoteEvent(const PhraseNoteEvent& other)
    : start(other.start), start_offset(other.start_offset), length(other.length), expr(other.expr),
      flags(other.flags), note_rendered(other.note_rendered), note_fixed(other.note_fixed),
      note_index(other.note_index), steps(other.steps), semi(other.semi), oct(other.oct), level(other.level),
      note_class(other.note_class), class_index(other.class_index), label_number(other.label_number),
      label_accidental(other.label_accidental), editor_marks{other.editor_marks[0], other.editor_marks[1]},
      articulation(other.articulation), articulation_hash(other.articulation_hash),
      articulation2(other.articulation2), articulation2_hash(other.articulation2_hash),
      controller_set(other.controller_set), articulation_set(other.articulation_set), colour(other.colour),
      guitar_position(other.guitar_position),
      curves(other.HasCurvePoints() ? std::make_unique<MIDICCCurveList>(*other.curves) : nullptr),
      editor_cache(other.editor_cache)
{
}

PhraseNoteEvent& PhraseNoteEvent::operator=(const PhraseNoteEvent& other)
{
    if (this == &other) return *this;
    // Made first, so a failed copy leaves this event as it was.
    std::unique_ptr<MIDICCCurveList> copied;
    if (other.HasCurvePoints()) copied = std::make_unique<MIDICCCurveList>(*other.curves);

    start = other.start;
    start_offset = other.start_offset;
    length = other.length;
    expr = other.expr;
    flags = other.flags;
    note_rendered = other.note_rendered;
    note_fixed = other.note_fixed;
    note_index = other.note_index;
    steps = other.steps;
    semi = other.semi;
    oct = other.oct;
    level = other.level;
    note_class = other.note_class;
    class_index = other.class_index;
    label_number = other.label_number;
    label_accidental = other.label_accidental;
    editor_marks[0] = other.editor_marks[0];
    editor_marks[1] = other.editor_marks[1];
    articulation = other.articulation;
    articulation_hash = other.articulation_hash;
    articulation2 = other.articulation2;
    articulation2_hash = other.articulation2_hash;
    controller_set = other.controller_set;
    articulation_set = other.articulation_set;
    colour = other.colour;
    guitar_position = other.guitar_position;
    curves = std::move(copied);
    // The extra curve belongs to this one event: copies never share or duplicate it.
    curve.reset();
    editor_cache = other.editor_cache;
    return *this;
}

PhraseNoteEvent::PhraseNoteEvent(PhraseNoteEvent&& other) noexcept = default;
PhraseNoteEvent& PhraseNoteEvent::operator=(PhraseNoteEvent&& other) noexcept = default;
PhraseNoteEvent::~PhraseNoteEvent() = default;

bool PhraseNoteEvent::IsSameNote(const PhraseNoteEvent& other) const
{
    const auto sameOffsets = [&] {
        return note_index == other.note_index && steps == other.steps && semi == other.semi &&
               oct == other.oct;
    };
    if ((flags & kChordTone) != 0) return (other.flags & kChordTone) != 0 && sameOffsets();
    if ((flags & kScaleDegree) != 0) return (other.flags & kScaleDegree) != 0 && sameOffsets();
    if ((flags & kBass) != 0) return (other.flags & kBass) != 0 && sameOffsets();
    if ((flags & kAbsolute) != 0) return (other.flags & kAbsolute) != 0 && note_index == other.note_index;
    return false;
}

uint32_t PhraseNoteEvent::PackedNoteInfo() const
{
    return uint32_t(uint8_t(note_class)) | uint32_t(uint8_t(class_index)) << 8 |
           uint32_t(uint8_t(label_number)) << 16 | uint32_t(uint8_t(label_accidental)) << 24;
}

bool PhraseNoteEvent::HasCurvePoints() const
{
    return curves != nullptr && curves->HasPoints();
}

int PhraseNoteEvent::MidiVelocity() const
{
    if (!(expr > 0.0f)) return 0; // also NaN
    const float scaled = expr * 127.0f;
    return scaled >= 127.0f ? 127 : static_cast<int>(scaled);
}

int DefaultLevelVelocity(int level)
{
    if (level >= 0) return std::min(level, 127);
    switch (level)
    {
    case PhraseNoteEvent::kStrongAccent:
        return 127;
    case PhraseNoteEvent::kWeakAccent:
        return 76;
    default:
        return 100;
    }
}

void MIDICCCurveRelease::operator()(MIDICCCurve* curve) const
{
    if (curve != nullptr) curve->ReleaseReference();
}

float PhraseNoteEvent::DisplayLevel(int level)
{
    switch (level)
    {
    case kStrongAccent:
        return 1.0f;
    case kMediumAccent:
        return 0.8f;
    case kWeakAccent:
        return 0.6f;
    default:
        return std::clamp(static_cast<float>(level) / 127.0f, 0.0f, 1.0f);
    }
}
