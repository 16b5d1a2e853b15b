#include "editor/songview/LaneHeightZoom.h"

LaneHeightZoom::LaneHeightZoom(SongView& view) : fView(view) {}

LaneHeightZoom::~LaneHeightZoom() = default;
