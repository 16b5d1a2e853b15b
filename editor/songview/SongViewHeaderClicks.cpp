// Left presses in the header column: routed by the kind of row they hit, then handled by the control under
// the pointer or, on a track header's free space, as a selection and a drag that reorders the tracks.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/songview/TrackDrag.h"
#include "editor/songview/TrackZoomAnimation.h"
#include "editor/songview/UILightWeightButton.h"
#include "editor/songview/ZoomedLaneRow.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
bool IsLaneRowKind(int32_t kind)
{
    using namespace segment_kind;
    return kind == SEG_TRACK || kind == SEG_ENVELOPE_LANE || kind == SEG_CONTROLLER_LANE ||
           kind == SEG_VOICING_TRACK || kind == SEG_COMPOSITE_TRACK;
}

int IndexOfTrackInSong(const Song& song, const Track* track)
{
    for (int i = 0; i < song.tracks.CountItems(); ++i)
        if (song.tracks.ItemAt(i) == track) return i;
    return -1;
}

Track* FolderOfTrack(const Song& song, const Track* track)
{
    if (track == nullptr || track->folderId < 0) return nullptr;
    Track* folder = song.GetTrackByID(track->folderId);
    return folder != nullptr && folder->type == Track::kTypeFolder ? folder : nullptr;
}

// The folder's members in list order.
std::vector<Track*> MembersOfFolder(const Song& song, const Track* folder)
{
    std::vector<Track*> members;
    for (Track* track : song.tracks)
        if (track != folder && track->folderId == folder->id) members.push_back(track);
    return members;
}
} // namespace

mini_element_info* SongView::HeaderControlAt(TObjectList<mini_element_info*>* list, PPoint point) const
{
    if (list == nullptr) return nullptr;
    // The controls keep the window places they were drawn at; the press comes in header x and content y.
    const PRect frame = GetFrame();
    const PPoint scroll = RoundedScroll();
    const float x = point.x + frame.left;
    const float y = point.y - scroll.y + frame.top;
    for (mini_element_info* control : *list)
    {
        if (control == nullptr) continue;
        if (!control->Hits(x, y)) continue;
        return control->id == 0 ? nullptr : control;
    }
    return nullptr;
}

void SongView::BroadcastToOthers(const char* name, void* object)
{
    if (Context* context = OwningContext()) context->Broadcast(name, nullptr, object, 0, nullptr, false);
}

void SongView::AnnounceStructureChange()
{
    // The page's context rebuilds the view it shows; a view on its own rebuilds itself.
    auto* page = dynamic_cast<SongEditorContext*>(OwningContext());
    if (page == nullptr || page->GetSongView() != this) RebuildLayout();
    BroadcastChange("SongStructureChanged", nullptr);
}

void SongView::InvalidateHeaderColumn()
{
    if (Window() == nullptr) return;
    const PRect frame = GetFrame();
    InvalidateRect(PRect{frame.left, frame.top, frame.left + static_cast<float>(header_width), frame.bottom});
}

void SongView::SendTrackNotesOff(Track* track)
{
    if (track == nullptr) return;
    if (track_notes_off)
    {
        track_notes_off(track);
        return;
    }
    if (editor != nullptr && editor->GetAudioRenderer() != nullptr)
        editor->GetAudioRenderer()->TrackAllNotesOff(track);
}

bool SongView::HandleTrackHeaderLeftClick(segmentinfo* row, PPoint point, int clicks)
{
    last_press_handler = "track header left";
    if (song == nullptr) return false;
    if (row == nullptr)
    {
        song->DeselectAllTracks();
        BroadcastToOthers("TrackSelectionChanged", nullptr);
        if (Window() != nullptr) Invalidate();
        return false;
    }
    const int32_t kind = row->kind;
    // The pinned rows do not scroll: their own rectangle is compared with the unscrolled y.
    const float rowY = IsPinnedKind(kind) ? point.y - RoundedScroll().y : point.y;
    const bool onRightEdge =
        point.x >= static_cast<float>(row->x - kEdgeZone) && point.x < static_cast<float>(row->x);
    const bool onBottomEdge = rowY >= static_cast<float>(row->y + row->height - kEdgeZone) &&
                              rowY < static_cast<float>(row->y + row->height);

    if (kind == segment_kind::SEG_VOICING_TRACK)
    {
        if (onRightEdge)
        {
            fRowSizing.ResizeTrackHeaderHorizontally();
            return false;
        }
        if (onBottomEdge)
        {
            fRowSizing.ResizeSegment(row, false, true);
            return false;
        }
        // The keyboard strip at the header's right edge scrolls and zooms the lane's rows.
        if (fVoicingLane.voicing_keyboard_width > 8 &&
            point.x > static_cast<float>(row->x) - fVoicingLane.voicing_keyboard_width - 1)
        {
            fVoicingLane.HandleVoicingKeyboardPress(point, clicks);
            return false;
        }
        if (mini_element_info* control = HeaderControlAt(&header_items_4, point))
        {
            if (control->id == FourCC("view"))
            {
                const PPoint at = MenuAnchor(*control);
                if (fHeaderMenus.ShowVoicingTrackDisplayMenu(static_cast<int>(at.x), static_cast<int>(at.y)))
                    BroadcastChange("TrackPropertiesChanged", nullptr);
            }
            else if (control->id == FourCC("prev"))
                fHeaderMenus.ShowPreviewOptionsMenuAndHandleSelectionForVoicingTrack(ControlRect(*control));
        }
    }
    if (kind == segment_kind::SEG_END_ROW)
    {
        mini_element_info* control = HeaderControlAt(row->controls.get(), point);
        if (control != nullptr && control->id == FourCC("ADDt") && control->element != nullptr)
        {
            const PRect frame = control->element->GetFrame();
            control->element->MouseDown(PPoint{frame.left, frame.top}, kLeftButton, clicks,
                                        static_cast<int>(CurrentModifiers()));
            return true;
        }
    }
    if (kind == segment_kind::SEG_CONTROLLER_LANE)
    {
        mini_element_info* control = HeaderControlAt(row->controls.get(), point);
        if (control != nullptr)
        {
            if (control->id == FourCC("slid"))
            {
                PressHeaderSlider(*control, point, clicks);
                return false;
            }
            if (control->button && control->button->on_click)
            {
                control->button->rect =
                    PRect{control->x, control->y, control->x + control->width, control->y + control->height};
                control->button->on_click(control->button.get());
            }
            else if (control->id == FourCC("view"))
            {
                const PPoint at = MenuAnchor(*control);
                fHeaderMenus.ShowControllerDisplayMenu(static_cast<int>(at.x), static_cast<int>(at.y), *row);
                return false;
            }
            if (control->id == FourCC("mute"))
            {
                ToggleControllerMute(*row);
                if (Window() != nullptr)
                    InvalidateRect(PRect{control->x, control->y, control->x + control->width,
                                         control->y + control->height});
                return false;
            }
        }
    }
    if (kind == segment_kind::SEG_MASTER_TRACK)
    {
        if (onRightEdge)
            fRowSizing.ResizeTrackHeaderHorizontally();
        else if (onBottomEdge)
            fRowSizing.ResizeSegment(row, false, true);
        else
            HandleMasterHeaderClick(row, point);
        return false;
    }
    if (kind == segment_kind::SEG_TIMELINE)
    {
        if (onRightEdge)
        {
            fRowSizing.ResizeTrackHeaderHorizontally();
            return false;
        }
        mini_element_info* control = HeaderControlAt(&header_items_2, point);
        if (control != nullptr && control->id == FourCC("stru")) ToggleStructureStrip();
        return false;
    }
    if (!IsLaneRowKind(kind)) return false;
    Track* track = row->track;
    if (kind == segment_kind::SEG_COMPOSITE_TRACK)
    {
        const float keyboard = row->piano_roll != nullptr ? row->piano_roll->keyboardWidth : 0;
        if (keyboard > 8 && point.x > static_cast<float>(row->x) - keyboard)
            HandlePianoRollLeftRightClick(row, point, 1, clicks);
        else if (onBottomEdge)
            fRowSizing.ResizeSegment(row, false, true);
        else
            HandleCompositeHeaderClick(row, static_cast<int>(point.x), static_cast<int>(point.y));
        return false;
    }
    if (onBottomEdge)
    {
        fRowSizing.ResizeSegment(row, false, true);
        return false;
    }
    if (song->dawView == 0)
    {
        if (kind == segment_kind::SEG_TRACK && row->piano_roll != nullptr && track != nullptr &&
            track->showKeyboard != 0)
        {
            const float keyboard = row->piano_roll->keyboardWidth;
            if (keyboard > 8 && point.x > static_cast<float>(row->x) - keyboard)
            {
                HandlePianoRollLeftRightClick(row, point, 1, clicks);
                return false;
            }
        }
    }
    if (track == nullptr) return false;
    if (kind != segment_kind::SEG_TRACK) return SelectAndDragTrack(track, clicks);

    mini_element_info* control = HeaderControlAt(row->controls.get(), point);
    const uint32_t id = control != nullptr ? control->id : 0;
    const uint32_t modifiers = CurrentModifiers();
    if (id == FourCC("drgA"))
    {
        DragAudioTrack(track, ControlRect(*control));
        return false;
    }
    if (id == FourCC("drgM"))
    {
        // Ctrl drags the track's sound instead of its notes.
        if ((modifiers & kCtrlKey) != 0 && track->type != Track::kTypeRhythm)
            DragAudioTrack(track, ControlRect(*control));
        else
            DragTrackAsMIDI(track, ControlRect(*control));
        return false;
    }
    if ((modifiers & kCtrlKey) != 0 && id != FourCC("slid") && id != FourCC("chor") && id != FourCC("scal") &&
        id != FourCC("abso"))
    {
        fLaneZoom.ZoomTracksManually();
        return false;
    }
    if (id == FourCC("name") && clicks == 2)
    {
        RenameTrack(track, *control);
        return false;
    }
    if (id == FourCC("slid"))
    {
        PressHeaderSlider(*control, point, clicks);
        return false;
    }
    if (control != nullptr && control->button && control->button->on_click)
    {
        control->button->rect = ControlRect(*control);
        control->button->on_click(control->button.get());
        return false;
    }
    if (id == FourCC("mute") || id == FourCC("solo"))
    {
        if ((modifiers & kShiftKey) != 0)
            ClearMuteAndSolo();
        else if (id == FourCC("mute"))
            ToggleTrackMute(track);
        else
            ToggleTrackSolo(track);
        return false;
    }
    if (id == FourCC("view"))
    {
        const PPoint at = MenuAnchor(*control);
        if (track->type != Track::kTypeAudio &&
            fHeaderMenus.ShowTrackDisplayMenu(static_cast<int>(at.x), static_cast<int>(at.y), track))
            BroadcastChange("TrackPropertiesChanged", nullptr);
        return false;
    }
    if (id == FourCC("enve"))
    {
        const bool expand = track->envelopesExpanded == 0;
        track->SetEnvelopesExpanded(expand);
        AnnounceStructureChange();
        RecordUndo(expand ? "Envelopes expanded" : "Envelopes collapsed");
        return false;
    }
    if (id == FourCC("eye_") && track->type == Track::kTypeFolder)
    {
        track->showChordNotes = track->showChordNotes != 0 ? 0 : 1;
        RebuildLayout();
    }
    if (id == FourCC("fold"))
    {
        track->folderOpen = track->folderOpen != 0 ? 0 : 1;
        AnnounceStructureChange();
        return false;
    }
    if (id == FourCC("gene"))
    {
        fHeaderGeneration.GenerateTrackFromHeader(track);
        return false;
    }
    if (id == FourCC("idea"))
    {
        ToggleTrackIdea(track);
        return false;
    }
    if (id == FourCC("vst ")) return false;
    return SelectAndDragTrack(track, clicks);
}

PPoint SongView::MenuAnchor(const mini_element_info& control) const
{
    // The control's left and bottom in the view's own coordinates, as the menus take them.
    const PRect frame = GetFrame();
    return PPoint{control.x - frame.left, control.y + control.height - frame.top + RoundedScroll().y};
}

PRect SongView::ControlRect(const mini_element_info& control)
{
    return PRect{control.x, control.y, control.x + control.width, control.y + control.height};
}

void SongView::PressHeaderSlider(mini_element_info& control, PPoint point, int clicks)
{
    if (!control.slider) return;
    const PRect frame = GetFrame();
    const PPoint at{point.x + frame.left, point.y - RoundedScroll().y + frame.top};
    pending_slider_step = nullptr;
    control.slider->MouseDown(ControlRect(control), Window(), at, 1, clicks);
    // A slider whose moves change the song leaves one undo step for the whole press, however long the drag.
    if (pending_slider_step != nullptr) RecordUndo("%s", pending_slider_step);
    pending_slider_step = nullptr;
}

void SongView::ToggleControllerMute(segmentinfo& row)
{
    MIDICCCurve* curve = row.curve;
    if (curve == nullptr || row.track == nullptr) return;
    const uint8_t bits = MIDICCCurve::kBypassRequested | MIDICCCurve::kBypassed;
    const bool muted = (curve->Flags() & bits) == 0;
    if (muted)
        curve->SetFlags(static_cast<uint8_t>(curve->Flags() | MIDICCCurve::kBypassRequested));
    else
        curve->SetFlags(static_cast<uint8_t>(curve->Flags() & ~bits));
    last_press_handler = muted ? "controller muted" : "controller unmuted";
}

void SongView::ToggleStructureStrip()
{
    TimelineSettings* settings = StructureDisplaySettings();
    if (settings == nullptr) return;
    settings->displayStructure = settings->displayStructure != 0 ? 0 : 1;
    AnnounceStructureChange();
}

void SongView::ToggleTrackIdea(Track* track)
{
    const int32_t enabled = track->type < 2 && track->ideaEnabled != 0 ? 0 : 1;
    if (enabled == track->ideaEnabled) return;
    track->ideaEnabled = enabled;
    if (enabled != 0)
        idea_saved_heights[track->id] = track->laneHeight;
    else if (auto saved = idea_saved_heights.find(track->id); saved != idea_saved_heights.end())
    {
        track->laneHeight = saved->second;
        idea_saved_heights.erase(saved);
    }
    BroadcastChange("TrackPropertiesChanged", nullptr);
    RebuildLayout();
}

// ---- selection, drag and double press

void SongView::SelectTrackFromHeader(Track* track)
{
    if (track->selected != 0) return;
    song->DeselectAllTracks();
    track->SetSelected(true);
    BroadcastToOthers("TrackSelectionChanged", track);
    if (Window() != nullptr) Invalidate();
}

bool SongView::SelectAndDragTrack(Track* track, int clicks)
{
    if (clicks >= 2) fLaneZoom.ZoomTrackOnDoubleClick(track);
    SelectTrackFromHeader(track);
    DragTrackFromHeader(track);
    return true;
}

void LaneHeightZoom::ZoomTrackOnDoubleClick(Track* track)
{
    if (track->savedLaneHeight == 0)
    {
        track->savedLaneHeight = track->laneHeight;
        ZoomTrackToFill(track);
    }
    else
    {
        TrackZoomOnly(track, track->savedLaneHeight);
        track->savedLaneHeight = 0;
    }
}

void SongView::DragTrackFromHeader(Track* track)
{
    UIElementWindow* window = Window();
    if (window == nullptr || !window->WaitForDragOrRelease()) return;
    UICursor::SetTo(CURSOR_GRAB, window);
    track_drag drag;
    drag.track = track;
    if (track->type == Track::kTypeFolder)
        drag.folder = track;
    else
        drag.folder = FolderOfTrack(*song, track);
    bool moved = false;
    window->TrackMouse(
        [this, &drag, &moved](PPoint where)
        {
            // The header column's height alone decides: the point is taken at the column's left edge.
            PPoint at{GetFrame().left, where.y};
            segmentinfo* target = nullptr;
            FindHeaderSegmentAt(&at, &target, nullptr);
            if (target == nullptr || IsPinnedKind(target->kind) || target->track == nullptr) return;
            if (MoveDraggedTrack(drag, target->track))
            {
                moved = true;
                RebuildLayout();
                if (Window() != nullptr) Invalidate();
            }
        },
        false);
    UICursor::Restore(window);
    // A drag that moved nothing leaves no undo step.
    if (moved) RecordUndo("Track '%s' moved", track->GetDisplayName().String());
}

bool SongView::MoveDraggedTrack(track_drag& drag, Track* target)
{
    if (song == nullptr || drag.track == nullptr || target == nullptr) return false;
    Track* dragged = drag.track;
    if (dragged->type == Track::kTypeFolder)
    {
        Track* mapped = target->type == Track::kTypeFolder ? target : FolderOfTrack(*song, target);
        if (mapped == dragged) return false;
        // A target outside folders counts as itself, so that a pointer resting on it does not move the
        // folder back and forth.
        Track* handled = mapped != nullptr ? mapped : target;
        if (handled == drag.lastTarget) return false;
        PAutoLock lock(song->trackLock);
        if (!lock) return false;
        const int from = IndexOfTrackInSong(*song, dragged);
        const int targetIndex = IndexOfTrackInSong(*song, target);
        if (from < 0 || targetIndex < 0) return false;
        const bool down = targetIndex > from;
        // The folder moves as one block with its members; the target's own block stays whole.
        std::vector<Track*> block{dragged};
        for (Track* member : MembersOfFolder(*song, dragged))
            block.push_back(member);
        for (Track* moved : block)
            song->tracks.RemoveItem(moved);
        int insert = 0;
        if (down)
        {
            Track* after = mapped != nullptr ? mapped : target;
            insert = IndexOfTrackInSong(*song, after) + 1;
            if (after->type == Track::kTypeFolder)
                insert += static_cast<int>(MembersOfFolder(*song, after).size());
        }
        else
            insert = IndexOfTrackInSong(*song, mapped != nullptr ? mapped : target);
        insert = std::clamp(insert, 0, song->tracks.CountItems());
        for (Track* moved : block)
            song->tracks.AddItem(moved, insert++);
        drag.lastTarget = handled;
        return true;
    }
    if (target == dragged)
    {
        drag.lastTarget = nullptr;
        return false;
    }
    if (target == drag.lastTarget) return false;
    PAutoLock lock(song->trackLock);
    if (!lock) return false;
    const int from = IndexOfTrackInSong(*song, dragged);
    const int targetIndex = IndexOfTrackInSong(*song, target);
    if (from < 0 || targetIndex < 0) return false;
    const bool down = targetIndex > from;
    song->tracks.RemoveItem(dragged);
    Track* targetFolder = FolderOfTrack(*song, target);
    int insert =
        down ? targetIndex : IndexOfTrackInSong(*song, targetFolder != nullptr ? targetFolder : target);
    insert = std::clamp(insert, 0, song->tracks.CountItems());
    song->tracks.AddItem(dragged, insert);
    if (target->type == Track::kTypeFolder)
        dragged->folderId = down ? target->id : -1;
    else if (targetFolder == nullptr)
        dragged->folderId = -1;
    else if (dragged->folderId < 0)
        dragged->folderId = targetFolder->id;
    drag.lastTarget = target;
    return true;
}

// ---- mute and solo

void SongView::ToggleTrackMute(Track* track)
{
    std::vector<Track*> silenced;
    bool soloReport = false;
    {
        PAutoLock lock(song->trackLock);
        if (!lock) return;
        if (song->IsAnyTrackSoloed())
        {
            // A track another one's solo silences is made audible by joining the solo group.
            TList<Track*> changed;
            track->SetSolo(track->solo == 0, &changed);
            for (Track* other : changed)
                silenced.push_back(other);
            soloReport = true;
        }
        else if (track->type == Track::kTypeFolder)
        {
            track->SetMute(!track->IsEffectivelyMuted());
            const bool muted = track->IsEffectivelyMuted();
            for (Track* member : MembersOfFolder(*song, track))
            {
                member->SetMute(muted);
                if (member->IsEffectivelyMuted()) silenced.push_back(member);
            }
            track->SetMute(muted);
        }
        else
        {
            track->SetMute(!track->IsEffectivelyMuted());
            if (track->IsEffectivelyMuted()) silenced.push_back(track);
        }
    }
    for (Track* other : silenced)
        SendTrackNotesOff(other);
    InvalidateHeaderColumn();
    const char* name = track->GetDisplayName().String();
    if (soloReport)
    {
        RecordUndo(track->solo != 0 ? "Track '%s' solo set" : "Track '%s' solo unset", name);
        BroadcastChange("TrackPropertiesChanged/MuteSoloChanged", nullptr);
        return;
    }
    RecordUndo(track->IsEffectivelyMuted() ? "Track '%s' muted" : "Track '%s' unmuted", name);
    BroadcastToOthers("TrackPropertiesChanged/MuteSoloChanged", nullptr);
}

void SongView::ToggleTrackSolo(Track* track)
{
    std::vector<Track*> silenced;
    {
        PAutoLock lock(song->trackLock);
        if (!lock) return;
        TList<Track*> changed;
        const bool solo = track->solo == 0;
        if (track->type != Track::kTypeFolder)
            track->SetSolo(solo, &changed);
        else
        {
            track->SetSolo(solo, nullptr);
            for (Track* member : MembersOfFolder(*song, track))
            {
                member->SetSolo(solo, &changed);
                if (member->IsEffectivelyMuted()) silenced.push_back(member);
            }
            track->SetSolo(solo, nullptr);
        }
        for (Track* other : changed)
            if (std::find(silenced.begin(), silenced.end(), other) == silenced.end())
                silenced.push_back(other);
    }
    for (Track* other : silenced)
        SendTrackNotesOff(other);
    InvalidateHeaderColumn();
    RecordUndo(track->solo != 0 ? "Track '%s' solo set" : "Track '%s' solo unset",
               track->GetDisplayName().String());
    BroadcastChange("TrackPropertiesChanged/MuteSoloChanged", nullptr);
}

void SongView::ClearMuteAndSolo()
{
    {
        PAutoLock lock(song->trackLock);
        if (!lock) return;
        for (Track* track : song->tracks)
            if (track->id != Track::kPreviewTrackId)
            {
                track->muted = 0;
                track->solo = 0;
            }
        song->muteChanged = 1;
    }
    if (Window() != nullptr) Invalidate();
    RecordUndo("Mute and solo disabled in all tracks");
}

// ---- rename

void SongView::RenameTrack(Track* track, const mini_element_info& control)
{
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    const float fontHeight = PFontManager::Get()->GetFontHeight();
    const PRect rect{control.x, control.y - 2, control.x + static_cast<float>(header_width) - 10,
                     control.y + fontHeight + 2};
    last_press_handler = "rename track";
    std::weak_ptr<bool> alive = fAlive;
    window->StartEditing(
        rect, track->GetName().String(), "Track name",
        [this, alive, track](const PString& typed, bool accepted)
        {
            if (alive.expired() || !accepted || typed.IsEmpty()) return;
            track->SetName(typed.String());
            // The name is user text: it goes in as an argument, never as the label's format.
            RecordUndo("Track '%s' renamed", track->GetDisplayName().String());
            BroadcastChange("TrackPropertiesChanged", nullptr);
            if (Window() != nullptr) Invalidate();
        },
        [](const PString&, char) {}, false, nullptr, false, kTrackRenameEditorStyle);
}

// ---- row queries and zoom

float LaneHeightZoom::GetTrackRowY(Track* track) const
{
    for (const segmentinfo& band : fView.segments)
        if ((band.kind == segment_kind::SEG_TRACK || band.kind == segment_kind::SEG_COMPOSITE_TRACK) &&
            band.track == track)
            return static_cast<float>(band.y) - fView.pinned_rows_height;
    return 0;
}

void LaneHeightZoom::TrackZoomOnly(Track* track, int32_t height)
{
    fView.last_press_handler = "zoom track";
    const int32_t target = std::clamp(height, SongView::kMinStoredHeight, SongView::kMaxStoredHeight);
    // A zoom still running gives way: the new one starts from where the lane and the scroll have got to.
    ++fTrackZoomSerial;
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    if (window == nullptr || track == nullptr || fView.song == nullptr)
    {
        if (track != nullptr) track->laneHeight = target;
        fView.UpdateLayout(false);
        fView.SetContentScroll(PPoint{fView.RoundedScroll().x, std::max(0.0f, GetTrackRowY(track))}, false);
        fView.ClampScroll();
        if (fView.Window() != nullptr) fView.Invalidate();
        return;
    }
    // Steps by the window's timer, so that the window keeps drawing (and a test can step it): each step takes
    // 40 % of the height and scroll still to go, the last lands on the target itself, so two double presses
    // give the lane back exactly the height it had. The timer only tells the time; the steps run on the
    // window's thread, which owns the layout.
    auto zoom = std::make_shared<track_zoom_animation>();
    zoom->serial = fTrackZoomSerial;
    zoom->trackId = track->id;
    zoom->height = target;
    zoom->scrollY = fView.RoundedScroll().y;
    zoom->targetScroll = std::max(0.0f, GetTrackRowY(track));
    const int64_t length = std::max(0, fView.zoom_animation_steps - 1) * fView.zoom_animation_time;
    const void* added = window->AddTimer(static_cast<uint64_t>(std::max<int64_t>(1, length)),
                                         [this, window, alive = fView.fAlive, zoom](uint64_t elapsed)
                                         {
                                             window->RunOnWindowThread(
                                                 [this, window, alive, zoom, elapsed]
                                                 {
                                                     if (!*alive || zoom->serial != fTrackZoomSerial) return;
                                                     const bool locked = window->LockWindow();
                                                     StepTrackZoom(*zoom, static_cast<int64_t>(elapsed));
                                                     if (locked) window->UnlockWindow();
                                                 });
                                             return true;
                                         });
    if (added == nullptr) StepTrackZoom(*zoom, length);
}

bool LaneHeightZoom::StepTrackZoom(track_zoom_animation& zoom, int64_t elapsed)
{
    Track* track = fView.song != nullptr ? fView.song->GetTrackByID(zoom.trackId) : nullptr;
    // The track went while its lane grew: nothing is left to zoom.
    if (track == nullptr) return false;
    const int32_t steps = std::max(1, fView.zoom_animation_steps);
    const auto due = static_cast<int32_t>(
        std::min<int64_t>(steps, 1 + elapsed / std::max<int64_t>(1, fView.zoom_animation_time)));
    if (due <= zoom.done) return true;
    int32_t laneHeight = track->laneHeight;
    for (; zoom.done < due; ++zoom.done)
    {
        const bool last = zoom.done + 1 == steps;
        if (last)
        {
            laneHeight = zoom.height;
            zoom.scrollY = zoom.targetScroll;
        }
        else
        {
            const float h = static_cast<float>(laneHeight);
            laneHeight = static_cast<int32_t>(
                std::floor(h - (h - static_cast<float>(zoom.height)) * fView.track_zoom_factor + 0.5f));
            zoom.scrollY -= (zoom.scrollY - zoom.targetScroll) * fView.track_zoom_factor;
        }
    }
    track->laneHeight = laneHeight;
    fView.UpdateLayout(false);
    fView.SetContentScroll(PPoint{fView.RoundedScroll().x, std::max(0.0f, zoom.scrollY)}, false);
    const bool more = zoom.done < steps;
    if (!more) fView.ClampScroll();
    if (fView.Window() != nullptr) fView.Invalidate();
    return more;
}

void LaneHeightZoom::ZoomTrackToFill(Track* track)
{
    if (track == nullptr) return;
    int32_t sum = 0;
    for (const segmentinfo& band : fView.segments)
        if ((band.kind == segment_kind::SEG_TRACK || band.kind == segment_kind::SEG_COMPOSITE_TRACK ||
             band.kind == segment_kind::SEG_ENVELOPE_LANE ||
             band.kind == segment_kind::SEG_CONTROLLER_LANE) &&
            band.track == track)
            sum += band.height;
    const auto visible = static_cast<int32_t>(fView.GetFrame().Height() - fView.pinned_rows_height);
    const int32_t height = std::max(visible - (sum - track->laneHeight), fView.ScaledMinHeight());
    TrackZoomOnly(track, height);
}

void LaneHeightZoom::ZoomTracksManually()
{
    fView.last_press_handler = "zoom tracks manually";
    UIElementWindow* window = fView.Window();
    if (window == nullptr || fView.song == nullptr) return;
    PPoint press{0, 0};
    uint32_t buttons = 0;
    if (!window->GetMouse(&press, &buttons)) return;
    const float pressY = press.y;
    // Each lane row scales from the height it had at the press.
    const std::vector<zoomed_lane_row> saved = ZoomedLaneRows();
    UICursor::SetTo(CURSOR_SIZE_NS, window);
    window->TrackMouse(
        [this, pressY, &saved](PPoint where)
        {
            if (where.y == pressY) return;
            // One percent per pixel, up or down from the press.
            const float factor = 1 + (where.y - pressY) * 0.01f;
            bool changed = false;
            for (const zoomed_lane_row& row : saved)
            {
                const auto scaled = std::max(fView.ScaledMinHeight(),
                                             static_cast<int32_t>(static_cast<float>(row.height) * factor));
                changed =
                    SetZoomedLaneRowHeights({row}, std::min(scaled, SongView::kMaxStoredHeight)) || changed;
            }
            if (changed) fView.UpdateLayout(true);
        },
        false);
    UICursor::Restore(window);
    if (fView.Window() != nullptr) fView.Invalidate();
}
