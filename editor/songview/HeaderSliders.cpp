/*
 * Holds the view by reference, so the view must outlive it.
 */
#include "editor/songview/HeaderSliders.h"

HeaderSliders::HeaderSliders(SongView& view) : fView(view) {}

HeaderSliders::~HeaderSliders() = default;
