#include "model/curves/MIDICCCurve.h"

#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <cmath>
#include <cstdint>

namespace
{
// Values run 0..1; anything that would not be a velocity byte (negative, 128 or more, NaN) stores 0 rather
// than wrapping into an accent code.
int8_t VelocityFromValue(float value)
{
    const float scaled = std::floor(value * 127.0f + 0.5f);
    if (!(scaled >= 0.0f && scaled < 128.0f)) return 0;
    return static_cast<int8_t>(scaled);
}

// The note a point is bound to, or every note of its bound list that starts at the point's tick less the
// offset. Deleted slots are passed over: clearing a flag bit in one would bring it back to life.
template <typename Visit> void ForBoundNotes(const MIDICCPoint& point, Visit&& visit)
{
    if (point.note != nullptr)
    {
        if (!point.note->IsDeleted()) visit(*point.note);
        return;
    }
    if (point.noteList == nullptr) return;
    for (PhraseNoteEvent& note : point.noteList->events)
    {
        if (note.IsDeleted()) continue;
        if (static_cast<int64_t>(note.start) + point.noteTickOffset == point.tick) visit(note);
    }
}
} // namespace

void MIDICCCurve::ApplyToNoteVelocity(const MIDICCPoint& point)
{
    const int8_t velocity = VelocityFromValue(point.value);
    ForBoundNotes(point,
                  [&](PhraseNoteEvent& note)
                  {
                      note.level = velocity;
                      if (point.IsSelected()) note.flags |= PhraseNoteEvent::kVelocityPointSelected;
                  });
}

void MIDICCCurve::MarkBoundNotes(const MIDICCPoint& point, bool selected)
{
    ForBoundNotes(point,
                  [&](PhraseNoteEvent& note)
                  {
                      if (selected)
                          note.flags |= PhraseNoteEvent::kVelocityPointSelected;
                      else
                          note.flags &= ~PhraseNoteEvent::kVelocityPointSelected;
                  });
}
