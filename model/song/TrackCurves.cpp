#include "model/song/Track.h"

#include "framework/TList.h"
#include "model/curves/MIDICCPoint.h"
#include "model/phrase/PhraseInstance.h"

namespace
{
constexpr uint8_t kGivenVelocityCurveDensity = 192;
constexpr int kNoChannelChange = 255;
} // namespace

void Track::CollectPhraseCurves(PhraseInstance& p, TList<MIDICCCurve*>& out, uint8_t controller)
{
    if (p.definition.curves)
        if (MIDICCCurve* own = p.definition.curves->FindCurve(controller, kNoChannelChange))
        {
            own->SetEditorTickOffset(p.start);
            out.AddItem(own);
        }
    for (PhraseNoteEvent& note : p.definition.notes.events)
    {
        if (note.IsDeleted() || !note.curves) continue;
        if (MIDICCCurve* curve = note.curves->FindCurve(controller, kNoChannelChange))
        {
            curve->SetEditorTickOffset(p.start + note.start);
            out.AddItem(curve);
        }
    }
}

MIDICCCurve* Track::BuildVelocityCurve(uint8_t channel, MIDICCCurve* curve)
{
    if (curve == nullptr)
    {
        if (!velocityCurve) velocityCurve = std::make_unique<MIDICCCurve>(midicc::kNoteOnVelocity);
        curve = velocityCurve.get();
    }
    else
    {
        curve->SetDensity(kGivenVelocityCurveDensity);
    }
    curve->RemoveAllPoints();
    for (PhraseInstance* p : phrases)
    {
        if (p == nullptr) continue;
        for (PhraseNoteEvent& note : p->edit_notes.events)
        {
            if (note.IsDeleted()) continue;
            const float value =
                static_cast<float>(p->GetAccentVelocity(static_cast<uint8_t>(note.level))) / 127.0f;
            const int32_t tick = p->start + note.start;
            const bool selected = (note.flags & PhraseNoteEvent::kVelocityPointSelected) != 0;
            int found = -1;
            for (int i = 0; i < curve->CountPoints(); ++i)
                if (curve->PointAt(i).tick == tick)
                {
                    found = i;
                    break;
                }
            if (found < 0)
            {
                curve->AddNotePoint(tick, value, selected, &p->edit_notes, &note, p->start);
                continue;
            }
            MIDICCPoint* point = curve->MutablePointAt(found);
            if (value > point->value) point->value = value;
            if (selected)
            {
                point->flags |= MIDICCPoint::kSelected;
                MIDICCCurve::MarkBoundNotes(*point, true);
            }
        }
    }
    curve->SetChannel(channel);
    return curve;
}
