// The chord tools that a click on the master track opens. Until their layers land, each opener only records
// what was asked of it, so that the master track's clicks can be followed to the tool they reach.
#include "editor/songview/SongView.h"

#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "ui/window/UIWindowBase.h"

namespace
{
void Remember(SongView& view, const char* tool, SongFragment* slot, PRect cell, int count)
{
    view.last_chord_tool_request = tool;
    view.last_chord_tool_slot = slot;
    view.last_chord_tool_cell = cell;
    view.last_chord_tool_count = count;
}
} // namespace

void SongView::CloseChordLayers()
{
    ContextRef found = Context::FindByName("songeditor");
    auto* context = dynamic_cast<SongEditorContext*>(found.Get());
    if (context == nullptr) return;
    if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
        for (uint32_t id : {context->chord_tool_layer, context->chord_top_layer})
            if (id != 0 && window->HasLayer(id)) window->CloseLayer(id, true, true);
    context->chord_tool_layer = 0;
    context->chord_top_layer = 0;
}

void SongView::OpenChordToolsForSlot(SongFragment* slot, PRect cell)
{
    Remember(*this, "chord tools", slot, cell, 1);
}

void SongView::OpenChordOptionsLayerForMultipleSelection(SongFragment* slot, PRect cell, int selected)
{
    Remember(*this, "multiple selection", slot, cell, selected);
}

void SongView::OpenKeyboardLayer(SongFragment* slot, PRect cell)
{
    Remember(*this, "chord names", slot, cell, 1);
}
