#include "editor/songview/HeaderGeneration.h"

HeaderGeneration::HeaderGeneration(SongView& view) : fView(view) {}

HeaderGeneration::~HeaderGeneration() = default;
