#pragma once

#include <memory>
#include <string>

class UIElementWindow;

// What a drag the program starts keeps while it runs: the file it offers. The drag's end and the process's
// drag record share it; when the last of them lets go, a file that no other program was given goes with it.
// A file another program was given stays until the program ends (that program may still read it, or keep
// referring to it).
class DragFileHold
{
public:
    explicit DragFileHold(std::string path);
    ~DragFileHold();
    DragFileHold(const DragFileHold&) = delete;
    DragFileHold& operator=(const DragFileHold&) = delete;
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

// The process-wide drag record: the object of the last drag the program started. An outside file drag
// entering the song view means that drag is over, and the view lets go of it. Window thread only.
namespace drag_record
{
void Hold(std::shared_ptr<DragFileHold> object);
// The held object; null when the record is empty.
std::shared_ptr<DragFileHold> Held();
// Lets go of the held object and clears the record, when it holds one with a file name; true when it did.
bool Release();
// Shares the file of the drag the window has just started between that drag and the record: it goes when both
// have let go, unless another program was given it. A drag that stayed in our windows lets go of it at once;
// the record keeps one another program took until the next drag.
void ShareWithDrag(UIElementWindow& window, const std::string& path);
} // namespace drag_record
