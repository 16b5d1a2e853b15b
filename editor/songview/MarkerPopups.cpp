#include "editor/songview/MarkerPopups.h"

MarkerPopups::MarkerPopups(SongView& view) : fView(view) {}

MarkerPopups::~MarkerPopups() = default;
