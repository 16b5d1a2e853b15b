#include "model/phrase/PhraseDef.h"

#include "framework/PLock.h"
#include "framework/TList.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Map points closer than this to a kept point add nothing but jitter to the curves.
constexpr int64_t kTimeMapResolution = 128;

// The velocity a negative (accent) level stands for on the velocity curve.
float PointValueOf(int level)
{
    int velocity = level;
    if (level < 0)
    {
        if (level == PhraseNoteEvent::kStrongAccent)
            velocity = 127;
        else if (level == PhraseNoteEvent::kWeakAccent)
            velocity = 76;
        else
            velocity = 100;
    }
    return static_cast<float>(velocity) / 127.0f;
}

} // namespace

MIDICCCurve* PhraseDef::BuildVelocityCurve(bool mergeSameStart, PhraseNoteList* list, int channel)
{
    if (velocity_curve)
        velocity_curve->RemoveAllPoints();
    else
        velocity_curve.reset(new MIDICCCurve(midicc::kNoteOnVelocity));

    if (!note_generator && (flags & kGenerated) == 0)
    {
        PhraseNoteList* source = list != nullptr ? list : &notes;
        for (PhraseNoteEvent& note : source->events)
        {
            if (note.IsDeleted()) continue;
            const float value = PointValueOf(note.level);
            const bool selected = (note.flags & PhraseNoteEvent::kSelected) != 0;
            if (!mergeSameStart)
            {
                velocity_curve->AddNotePoint(note.start, value, selected, source, &note, 0);
                continue;
            }
            int found = -1;
            for (int i = 0; i < velocity_curve->CountPoints(); ++i)
            {
                if (velocity_curve->PointAt(i).tick == note.start)
                {
                    found = i;
                    break;
                }
            }
            if (found < 0)
            {
                velocity_curve->AddNotePoint(note.start, value, selected, source, nullptr, 0);
                continue;
            }
            MIDICCPoint* point = velocity_curve->MutablePointAt(found);
            if (value > point->value) point->value = value;
            if (selected)
            {
                point->flags |= MIDICCPoint::kSelected;
                MIDICCCurve::MarkBoundNotes(*point, true);
            }
        }
    }
    velocity_curve->SetChannel(static_cast<uint8_t>(channel));
    return velocity_curve.get();
}

void PhraseDef::CollectNoteCurves(PhraseNoteList* list, int controller, TList<MIDICCCurve*>& out,
                                  const PhraseNoteEvent* except)
{
    out.MakeEmpty();
    PhraseNoteList* source = list != nullptr ? list : &notes;
    for (PhraseNoteEvent& note : source->events)
    {
        if (&note == except || !note.curves || note.IsDeleted()) continue;
        MIDICCCurve* curve = note.curves->FindCurve(controller, -1);
        if (curve == nullptr) continue;
        curve->SetEditorTickOffset(note.start);
        out.AddItem(curve);
    }
}
