#include "editor/songview/MarkerValuePopups.h"

MarkerValuePopups::MarkerValuePopups(SongView& view) : fView(view) {}

MarkerValuePopups::~MarkerValuePopups() = default;
