#include "editor/songview/RowSizing.h"

RowSizing::RowSizing(SongView& view) : fView(view) {}

RowSizing::~RowSizing() = default;
