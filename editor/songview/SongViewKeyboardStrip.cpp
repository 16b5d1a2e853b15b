// The piano keyboard strip at the right end of a track or composite header: dragged up and down it scrolls
// the lane's pitches, with Ctrl or Alt it zooms the rows a step at a time; a double click gives the lane back
// its automatic layout.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

namespace keyboard_strip
{
// Raises the window's mouse-tracking counter for the drag's life, so that hover and help wait meanwhile.
class tracking_scope
{
public:
    explicit tracking_scope(UIElementWindow* window) : fWindow(dynamic_cast<UIWindowBase*>(window))
    {
        if (fWindow != nullptr) fWindow->RaiseMouseTracking();
    }
    ~tracking_scope()
    {
        if (fWindow != nullptr) fWindow->LowerMouseTracking();
    }
    tracking_scope(const tracking_scope&) = delete;
    tracking_scope& operator=(const tracking_scope&) = delete;

private:
    UIWindowBase* fWindow;
};
} // namespace keyboard_strip

void SongView::HandlePianoRollLeftRightClick(segmentinfo* row, PPoint point, int buttons, int clicks)
{
    (void)point;
    (void)buttons;
    last_press_handler = "piano roll keyboard";
    if (row == nullptr || row->piano_roll == nullptr) return;
    // The drag may relayout the rows; the roll itself outlives it.
    PhraseEditorElement2* roll = row->piano_roll;
    if (clicks > 1)
    {
        roll->fixedLowPitch = -1;
        roll->fixedRowHeight = -1.0f;
        roll->verticalResetPending = 1;
        roll->KeepViewInTrack();
        roll->ComputeNoteRange();
        if (roll->Window() != nullptr) roll->Invalidate();
        UpdateLayout(true);
        return;
    }
    PPoint press{0, 0};
    if (!fRowSizing.TakeLayoutDragPress(&press)) return;
    TrackKeyboardStripDrag(press,
                           [roll](float step, bool zoom)
                           {
                               if (zoom)
                                   roll->ZoomRows(step > 0 ? -1 : 1);
                               else
                                   roll->ScrollRows(static_cast<int>(step));
                               roll->ComputeNoteRange();
                           });
    // The composition inspector tells once how to get the automatic layout back.
    if (editor != nullptr && editor->GetBusContext() != nullptr)
        if (Context* composition = editor->GetBusContext()->FindChild("Composition"))
            composition->SendMessage(FourCC("msgP"), false, 0);
}

void SongView::TrackKeyboardStripDrag(PPoint press, const std::function<void(float step, bool zoom)>& moved)
{
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    const keyboard_strip::tracking_scope tracking(window);
    UICursor::SetTo(CURSOR_SIZE_NS, window);
    float lastY = press.y;
    window->TrackMouse(
        [&](PPoint where)
        {
            if (where.y == lastY) return;
            moved(where.y - lastY, (CurrentModifiers() & (kCtrlKey | kAltKey)) != 0);
            lastY = where.y;
            if (Window() != nullptr) Invalidate();
        },
        false);
    UICursor::Restore(window);
}
