/*
 * Keeps only a reference to the view, which must live longer.
 */
#include "editor/songview/WheelMomentum.h"

WheelMomentum::WheelMomentum(SongView& view) : fView(view) {}

WheelMomentum::~WheelMomentum() = default;
