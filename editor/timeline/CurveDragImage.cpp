#include "editor/timeline/CurveDragImage.h"

#include "editor/timeline/UICurveEditor.h"
#include "framework/PDrawSurface.h"
#include "framework/PPoint.h"
#include "model/curves/MIDICCCurvePreset.h"

bool CurveDragImage(const MIDICCCurve& curve, PDrawSurface* image, PPoint* hotSpot)
{
    if (image == nullptr) return false;
    std::unique_ptr<PDrawSurface> thumbnail = RenderCurveThumbnail(&curve);
    if (thumbnail == nullptr || !thumbnail->HasPixels()) return false;
    *image = std::move(*thumbnail);
    if (hotSpot != nullptr) *hotSpot = PPoint(4, 4);
    return true;
}

bool CurveDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot)
{
    const MIDICCCurvePreset* preset = record != nullptr ? MIDICCCurvePresetDB::PresetOf(record) : nullptr;
    return preset != nullptr && CurveDragImage(preset->curve, image, hotSpot);
}
