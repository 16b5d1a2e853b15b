#include "model/phrase/PhraseNoteEvent.h"

#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Written out rather than through std::clamp: every note a variation or generator makes passes here, and
// unoptimised builds (the fuzz targets) call clamp and its comparisons out of line.
template <typename Narrow> Narrow Saturate(int value)
{
    constexpr int kLow = std::numeric_limits<Narrow>::min();
    constexpr int kHigh = std::numeric_limits<Narrow>::max();
    return static_cast<Narrow>(value < kLow ? kLow : value > kHigh ? kHigh : value);
}
} // namespace

PhraseNoteEvent::PhraseNoteEvent(int startTick, int lengthTicks, int pitch, int velocityLevel)
{
    start = startTick;
    length = lengthTicks;
    flags = kAbsoluteNote;
    note_rendered = Saturate<int16_t>(pitch);
    note_fixed = note_rendered;
    note_index = Saturate<int8_t>(pitch);
    level = Saturate<int8_t>(velocityLevel);
}

// The plain values are copied as one block: rendering copies every note of a phrase into two lists.
PhraseNoteEvent::PhraseNoteEvent(const PhraseNoteEvent& other)
    : PhraseNoteValues(other), curves(other.curves != nullptr && other.HasCurvePoints()
                                          ? std::make_unique<MIDICCCurveList>(*other.curves)
                                          : nullptr)
{
}

PhraseNoteEvent& PhraseNoteEvent::operator=(const PhraseNoteEvent& other)
{
    if (this == &other) return *this;
    // Made first, so a failed copy leaves this event as it was.
    std::unique_ptr<MIDICCCurveList> copied;
    if (other.HasCurvePoints()) copied = std::make_unique<MIDICCCurveList>(*other.curves);

    PhraseNoteValues::operator=(other);
    curves = std::move(copied);
    // The extra curve belongs to this one event: copies never share or duplicate it.
    curve.reset();
    return *this;
}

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
