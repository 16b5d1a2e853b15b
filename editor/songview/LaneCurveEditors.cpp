/*
 * Binds the object to one view by reference, so the view must outlive its use.
 */
#include "editor/songview/LaneCurveEditors.h"

LaneCurveEditors::LaneCurveEditors(SongView& view) : fView(view) {}

LaneCurveEditors::~LaneCurveEditors() = default;
