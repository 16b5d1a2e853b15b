#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

namespace
{
constexpr const char* kStructureBusyText = "The song is busy: nothing was changed.";
}

bool SongView::BeginStructureEdit()
{
    if (song == nullptr) return false;
    UIElementWindow* window = Window();
    // The window's lock is waited for: its other holders keep it for a moment only (the level meters'
    // thread, a painting), and a gesture that came while one held it would otherwise be lost without a word.
    // It is refused only to a window that is going away.
    if (window != nullptr && !window->LockWindow())
    {
        last_refusal = kStructureBusyText;
        return false;
    }
    // The song's lock is only tried: the window thread must not stall behind a render or a save, and the
    // user, who is told, can simply repeat the gesture.
    if (!song->trackLock.TryLock())
    {
        if (window != nullptr) window->UnlockWindow();
        last_refusal = kStructureBusyText;
        if (auto* base = dynamic_cast<UIWindowBase*>(window))
            UIWindowBase::ShowErrorFeedback(base, kStructureBusyText);
        return false;
    }
    if (window != nullptr) ++structure_edit_window_locks;
    return true;
}

void SongView::EndStructureEdit()
{
    // The editor's own unlock names the lines the edit moved by their new place while the lock is still held:
    // else the next frame's or the history's read of a name would write it.
    if (song != nullptr) TESKEditor::UnlockSong(song);
    if (structure_edit_window_locks > 0)
    {
        --structure_edit_window_locks;
        if (UIElementWindow* window = Window()) window->UnlockWindow();
    }
}
