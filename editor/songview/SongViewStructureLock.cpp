#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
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
    if (song != nullptr)
    {
        // Lines the edit moved are named by their new place while the song's lock is still held, as the
        // editor's own unlock does: else the next frame's or the history's read of a name would write it.
        if (SongFragment* root = song->GetRootFragment()) root->NameLinesByPlace();
        song->trackLock.Unlock();
    }
    if (structure_edit_window_locks > 0)
    {
        --structure_edit_window_locks;
        if (UIElementWindow* window = Window()) window->UnlockWindow();
    }
}
