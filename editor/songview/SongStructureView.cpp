#include "editor/songview/SongStructureView.h"

#include "ui/controls/UIColorControl.h"
#include "ui/toolkit/UIElement.h"

SongStructureView::SongStructureView(SongView& view) : fView(view) {}

SongStructureView::~SongStructureView() = default;
