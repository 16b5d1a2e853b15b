#include "editor/songview/CurveRangeEdit.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PLock.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr float kMinimumRangeGap = 0.01f;

void SetRangeSliderGeometry(SongView& view, mini_element_info& item)
{
    item.width = static_cast<float>(view.header_width) - 44;
    item.width_adjust = -PFontManager::ScaleSize(3.2f);
    PFormattedText widest("Audio Gain: +0.0 dB", nullptr, 0xFF000000);
    item.max_width = std::max(PFontManager::ScaleSize(13.333333f), static_cast<float>(widest.GetWidth()));
    item.height = PFontManager::Get()->GetFontHeight() - 1;
}
} // namespace

namespace
{
// The phrases' own and per-note curves of the controller on the track, in the track's phrase order.
TList<MIDICCCurve*> RangePhraseCurves(Track& track, uint8_t controller)
{
    TList<MIDICCCurve*> curves;
    for (PhraseInstance* instance : track.phrases)
        if (instance != nullptr) Track::CollectPhraseCurves(*instance, curves, controller);
    return curves;
}

// A velocity point's binding is followed only while it still names a working note of one of the track's
// phrases: a message handled during the drag may have given a phrase new working notes, or removed it.
bool VelocityBindingLive(const Track& track, const MIDICCPoint& point)
{
    if (point.noteList == nullptr) return false;
    for (const PhraseInstance* instance : track.phrases)
    {
        if (instance == nullptr || &instance->edit_notes != point.noteList) continue;
        if (point.note == nullptr) return true;
        const auto& events = instance->edit_notes.events;
        const std::less<const PhraseNoteEvent*> before;
        return !before(point.note, events.begin()) && before(point.note, events.end());
    }
    return false;
}

// The points of a curve taken from their reference values into [first, second]; on the velocity lane the
// notes of the track's phrases follow their points.
void RescaleFromReference(MIDICCCurve& curve, const std::vector<MIDICCPoint>& reference, float low,
                          float span, float first, float second, const Track* notesOf)
{
    if (curve.CountPoints() != static_cast<int>(reference.size())) return;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        // A flat range has no scale to map from: it takes the first bound.
        const float t = span > 0 ? (reference[i].value - low) / span : 0.0f;
        MIDICCPoint* point = curve.MutablePointAt(static_cast<int>(i));
        if (point == nullptr) continue;
        point->value = std::clamp(first + t * (second - first), 0.0f, 1.0f);
        // The velocity lane's points stand for the notes: the notes take the new velocity.
        if (curve.Controller() == midicc::kNoteOnVelocity && notesOf != nullptr &&
            VelocityBindingLive(*notesOf, *point))
            MIDICCCurve::ApplyToNoteVelocity(*point);
    }
    curve.InvalidateRenderCache();
}
} // namespace

void curve_range_edit::Begin()
{
    reference.clear();
    phraseReferences.clear();
    MIDICCCurve* curve = track != nullptr ? track->GetCCCurveAt(index) : nullptr;
    if (curve == nullptr) return;
    referenceInverted = (curve->Flags() & HeaderSliders::kCurveInverted) != 0;
    for (const MIDICCPoint& point : curve->Points())
        reference.push_back(point);
    referenceMinimum = 1.0f;
    referenceMaximum = 0.0f;
    bool any = !reference.empty();
    for (const MIDICCPoint& point : reference)
    {
        referenceMinimum = std::min(referenceMinimum, point.value);
        referenceMaximum = std::max(referenceMaximum, point.value);
    }
    // The phrases' curves of the controller share the range: the sliders rescale the lane as it sounds.
    for (MIDICCCurve* phraseCurve : RangePhraseCurves(*track, curve->Controller()))
    {
        auto& [key, points] = phraseReferences.emplace_back(phraseCurve, std::vector<MIDICCPoint>{});
        for (const MIDICCPoint& point : phraseCurve->Points())
        {
            points.push_back(point);
            referenceMinimum = std::min(referenceMinimum, point.value);
            referenceMaximum = std::max(referenceMaximum, point.value);
            any = true;
        }
        (void)key;
    }
    if (!any)
    {
        referenceMinimum = 0;
        referenceMaximum = 1;
    }
}

void curve_range_edit::Apply(float first, float second)
{
    MIDICCCurve* curve = track != nullptr ? track->GetCCCurveAt(index) : nullptr;
    if (curve == nullptr) return;
    const float span = referenceMaximum - referenceMinimum;
    RescaleFromReference(*curve, reference, referenceMinimum, span, first, second, track);
    for (MIDICCCurve* phraseCurve : RangePhraseCurves(*track, curve->Controller()))
        for (const auto& [key, points] : phraseReferences)
            if (key == phraseCurve)
            {
                RescaleFromReference(*phraseCurve, points, referenceMinimum, span, first, second, nullptr);
                break;
            }
}

void HeaderSliders::AddMinMaxCCSliders(TObjectList<mini_element_info*>& list, Track* track,
                                       MIDICCCurve* curve, int32_t curveIndex)
{
    if (track == nullptr || curve == nullptr || track->GetCCCurveAt(curveIndex) != curve) return;
    if ((curve->Flags() & MIDICCCurve::kSingleValue) != 0 || (curve->Flags() & MIDICCCurve::kShown) == 0)
        return;
    auto edit = std::make_shared<curve_range_edit>();
    edit->track = track;
    edit->index = curveIndex;
    edit->Begin();
    edit->minimum = edit->referenceMinimum;
    edit->maximum = edit->referenceMaximum;
    for (const bool isMinimum : {true, false})
    {
        auto* item = new mini_element_info(FourCC("slid"), track, curve, nullptr, 0, 0);
        SetRangeSliderGeometry(fView, *item);
        item->index = curveIndex;
        item->slider = std::make_unique<UILightWeightSlider>(isMinimum ? "Min" : "Max", "%1F%%");
        UILightWeightSlider& slider = *item->slider;
        slider.minimum = 0;
        slider.maximum = 1;
        slider.fillColor = 0x4E0000;
        float& bound = isMinimum ? edit->minimum : edit->maximum;
        slider.value = bound;
        slider.Bind(bound);
        slider.changeCallback = [this, edit, isMinimum](UILightWeightSlider*, int action, float value)
        { CurveRangeSliderMoved(*edit, isMinimum, action, value); };
        // The other button does nothing here (no reset of a range).
        slider.otherButtonCallback = [](UILightWeightSlider*, int, float) {};
        list.AddItem(item);
    }
}

void HeaderSliders::CurveRangeSliderMoved(curve_range_edit& edit, bool isMinimum, int action, float value)
{
    MIDICCCurve* curve = edit.track != nullptr ? edit.track->GetCCCurveAt(edit.index) : nullptr;
    if (curve == nullptr) return;
    (isMinimum ? edit.minimum : edit.maximum) = std::clamp(value, 0.0f, 1.0f);
    if (action == 1) edit.Begin();
    uint8_t flags = static_cast<uint8_t>(curve->Flags() | MIDICCCurve::kResend);
    // The bounds keep a gap of their own, at the top too.
    if (std::fabs(edit.maximum - edit.minimum) < kMinimumRangeGap)
    {
        edit.maximum = edit.minimum + kMinimumRangeGap;
        if (edit.maximum > 1.0f)
        {
            edit.minimum = 1.0f - kMinimumRangeGap;
            edit.maximum = 1.0f;
        }
    }
    // The reference's lowest value goes to Min and its highest to Max: a crossed pair turns the curve upside
    // down against the reference, which the flag keeps once the pair is stored in order again.
    const bool crossed = edit.minimum > edit.maximum;
    const bool inverted = edit.referenceInverted != crossed;
    flags = static_cast<uint8_t>(inverted ? flags | kCurveInverted : flags & ~kCurveInverted);
    curve->SetFlags(flags);
    const float first = edit.minimum;
    const float second = edit.maximum;
    const bool velocities = curve->Controller() == midicc::kNoteOnVelocity;
    {
        // The velocity lane writes into the notes, which the renderer reads under the track lock.
        PAutoLock lock(velocities && fView.song != nullptr ? &fView.song->trackLock : nullptr);
        if (velocities && fView.song != nullptr && !lock) return;
        edit.Apply(first, second);
    }
    if (action == 2 && edit.minimum > edit.maximum)
    {
        // Stored in order again, the curve marked upside down; the next move starts from here.
        std::swap(edit.minimum, edit.maximum);
        edit.Begin();
    }
    if (velocities)
        fView.fLaneCurves.VelocityLaneChanged(edit.track);
    else
        edit.track->MarkDirty(0, SongView::kWholeSongEnd, true);
    // The press that moved the slider ends in one undo step (PressHeaderSlider).
    fView.pending_slider_step = velocities ? "Note velocities scaled" : "Controller range changed";
    // The lanes' curve editors are painted with the view.
    fView.InvalidateIfShown();
}
