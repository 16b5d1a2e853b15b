#include "editor/songview/LaneFileDrops.h"

LaneFileDrops::LaneFileDrops(SongView& view) : fView(view) {}

LaneFileDrops::~LaneFileDrops() = default;
