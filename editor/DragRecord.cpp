/*
 * Keeps a dragged file alive through shared ownership: one slot for the whole program and the
 * window's drag-ended callback hold the same DragFileHold, whose destructor removes the file
 * unless it left our windows.
 */
#include "editor/DragRecord.h"

#include "editor/DragSources.h"
#include "framework/DragFiles.h"
#include "ui/toolkit/UIElementWindow.h"

#include <utility>

namespace
{
std::shared_ptr<DragFileHold>& Record()
{
    static std::shared_ptr<DragFileHold> record;
    return record;
}
} // namespace

DragFileHold::DragFileHold(std::string path) : fPath(std::move(path)) {}

DragFileHold::~DragFileHold()
{
    if (!fPath.empty() && !DragFileLeftOurWindows(fPath)) drag_files::Remove(fPath);
}

void drag_record::Hold(std::shared_ptr<DragFileHold> object)
{
    Record() = std::move(object);
}

std::shared_ptr<DragFileHold> drag_record::Held()
{
    return Record();
}

bool drag_record::Release()
{
    std::shared_ptr<DragFileHold>& record = Record();
    if (record == nullptr || record->Path().empty()) return false;
    // The last holder removes the file; a drag still running keeps it.
    std::shared_ptr<DragFileHold> released = std::move(record);
    record.reset();
    return true;
}

void drag_record::ShareWithDrag(UIElementWindow& window, const std::string& path)
{
    auto hold = std::make_shared<DragFileHold>(path);
    Hold(hold);
    window.SetMessageDragEnded(
        [hold](bool) mutable
        {
            // A newer drag may have filled the slot by now; the comparison keeps this callback
            // from releasing that one's file. When the file left our windows, the slot keeps its
            // hold.
            if (!DragFileLeftOurWindows(hold->Path()) && Held() == hold) Release();
            hold.reset();
        });
}
