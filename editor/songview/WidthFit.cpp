#include "editor/songview/WidthFit.h"

WidthFit::WidthFit(SongView& view) : fView(view) {}

WidthFit::~WidthFit() = default;
