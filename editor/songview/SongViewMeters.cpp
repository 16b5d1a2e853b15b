#include "editor/TESKEditor.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/SF2Roster.h"
#include "ui/window/UIWindowBase.h"

void SongView::InstallTrackMeterRedraw()
{
    if (editor == nullptr || fMetersInstalled) return;
    editor->Meters().SetTrackMetersRedraw([this] { RefreshTrackMeters(); });
    fMetersInstalled = true;
}

void SongView::RemoveTrackMeterRedraw()
{
    if (editor == nullptr || !fMetersInstalled) return;
    // Waits for a redraw in progress; that one only tries the window's lock, so it never waits for us.
    editor->Meters().SetTrackMetersRedraw(nullptr);
    fMetersInstalled = false;
}

void SongView::RefreshTrackMeters()
{
    // The meter thread's own read: the song editor's looper may move the view into a window meanwhile.
    auto* window = dynamic_cast<UIWindowBase*>(WindowFromAnyThread());
    if (window == nullptr || editor == nullptr || editor->GetWindow() == nullptr) return;
    // The meter thread never waits for the window: a busy lock skips this tick's redraw.
    if (!window->IsValid() || !window->GetWindowLock().TryLock()) return;
    if (segment_lock.TryLock())
    {
        const PRect frame = GetFrame();
        for (const segmentinfo& band : segments)
        {
            if (band.kind != segment_kind::SEG_TRACK || band.track == nullptr || !band.controls) continue;
            if (band.track->type == Track::kTypeFolder || band.track->type == Track::kTypeRhythm) continue;
            for (const mini_element_info* item : *band.controls)
            {
                if (item->id != FourCC("vume") || item->index != -3 || item->visible == 0 ||
                    item->available == 0)
                    continue;
                PRect r{item->x, item->y, item->x + item->width, item->y + item->height};
                const bool overlaps = r.left < r.right && r.top < r.bottom && r.right > frame.left &&
                                      r.left < frame.right && r.bottom > frame.top && r.top < frame.bottom;
                if (overlaps) window->Invalidate(r, false);
                break;
            }
        }
        segment_lock.Unlock();
    }
    // The levels fall between ticks: the peaks audio tracks show, then the synthesiser's slots. The view's
    // song is read under the window's lock, which a replacement holds while it changes the song and lets go
    // of before it deletes the old one.
    if (song != nullptr) song->DecayAudioLevels();
    window->GetWindowLock().Unlock();
    if (SF2Roster* roster = SF2Roster::Instance()) roster->DecayPeaks();
}
