// Right presses in the header column open the inspector of what was clicked, or the add-track menu on empty
// header space.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>

namespace
{
// A right press is sorted by the kind of row it hit: track rows first, then the rows without a
// track of their own, and finally the add-track menu for presses that nothing claimed. Inspectors
// are not called directly but found by context name and sent an "open" message with a position and
// what to show. Presses on keyboard strips, sliders and the add button are handed on to their own
// handlers before any inspector is considered. Incoming points are in scrolled content
// coordinates, while menus and inspectors get window coordinates.
struct add_track_entry
{
    const char* label;
    uint32_t code;
    // Sent to the "Track" context; the code above it only identifies the menu entry.
    uint32_t command;
};
constexpr add_track_entry kAddTrackEntries[] = {
    {"Add instrument track", 0x696E7374 /* 'inst' */, 0x41645472 /* 'AdTr' */},
    {"Add rhythm track", 0x72687974 /* 'rhyt' */, 0x41645254 /* 'AdRT' */},
    {"Add audio track", 0x61756469 /* 'audi' */, 0x41645063 /* 'AdPc' */},
    {"Add folder track", 0x666F6C64 /* 'fold' */, 0x4164466F /* 'AdFo' */},
};

// An inspector that is not there (the page has not made it) is no error: the click opens nothing.
bool DeliverToInspector(const char* name, PMessage& message)
{
    ContextRef inspector = Context::FindByName(name);
    if (!inspector) return false;
    // With a looper of its own the inspector gets the message through that looper's queue; without
    // one it is called directly. True therefore says that an inspector was found, not that it has
    // already opened.
    if (PLooper* looper = inspector->OwnLooper())
        looper->PostMessage(&message);
    else
        inspector->MessageReceived(&message);
    return true;
}
} // namespace

void SongView::HandleTrackHeaderRightClick(segmentinfo* row, PPoint point, int clicks)
{
    last_press_handler = "track header right";
    const PRect frame = GetFrame();
    const PPoint scroll = RoundedScroll();
    // The end row is kept out even if it carries a track, so that its add button and the add-track
    // menu below stay reachable.
    if (row != nullptr && row->track != nullptr && row->kind != segment_kind::SEG_END_ROW)
    {
        Track* track = row->track;
        // The lane's keyboard strip takes right presses as it takes left ones.
        if (row->kind == segment_kind::SEG_TRACK && row->piano_roll != nullptr && track->showKeyboard != 0 &&
            song != nullptr && song->dawView == 0 && row->piano_roll->keyboardWidth > 8 &&
            point.x > static_cast<float>(row->x) - row->piano_roll->keyboardWidth)
        {
            HandlePianoRollLeftRightClick(row, point, 2, clicks);
            return;
        }
        if (row->kind == segment_kind::SEG_TRACK || row->kind == segment_kind::SEG_CONTROLLER_LANE)
            if (mini_element_info* control = HeaderControlAt(row->controls.get(), point))
                if (control->id == FourCC("slid") && control->slider)
                {
                    // The control was found with the content point, but the slider is given the
                    // press in window coordinates.
                    const PPoint at{point.x + frame.left, point.y - scroll.y + frame.top};
                    control->slider->MouseDown(ControlRect(*control), Window(), at, 2, clicks);
                    return;
                }
        if (song != nullptr)
        {
            // Clearing first makes the clicked track the only selected one. The change is
            // broadcast once both steps are done, so listeners do not see the state between them.
            song->DeselectAllTracks();
            track->SetSelected(true);
            BroadcastChange("TrackSelectionChanged", track);
        }
        if (Window() != nullptr) Invalidate();
        // A row scrolled partly above the view opens its inspector at the view's top edge: y 100,
        // scroll 160 and frame top 40 give -20, which is raised to 40.
        const float top = std::max(static_cast<float>(row->y) - scroll.y + frame.top, frame.top);
        // Tells the inspector which page to open: 0 for other track rows, 1 for an envelope lane,
        // 2 for a controller lane.
        int32_t page = 0;
        if (row->kind == segment_kind::SEG_ENVELOPE_LANE) page = 1;
        if (row->kind == segment_kind::SEG_CONTROLLER_LANE) page = 2;
        OpenTrackInspector(track, PPoint{static_cast<float>(header_width) + frame.left, top}, page);
        return;
    }
    if (row != nullptr)
    {
        const bool pinned = IsPinnedKind(row->kind);
        // The segment's top left corner in the window: the pinned rows do not scroll.
        const PPoint rowLeft{static_cast<float>(row->x) + frame.left,
                             static_cast<float>(row->y) - (pinned ? 0 : scroll.y) + frame.top};
        switch (row->kind)
        {
        case segment_kind::SEG_TIMELINE:
        case segment_kind::SEG_STRUCTURE_STRIP:
        {
            PMessage open(FourCC("open"));
            open.AddPoint("pos", rowLeft);
            open.AddPointer("window", Window());
            DeliverToInspector("Timeline", open);
            last_press_handler = "timeline inspector";
            return;
        }
        case segment_kind::SEG_MASTER_TRACK:
        {
            mini_element_info* control = HeaderControlAt(&header_items_1, point);
            if (control != nullptr && (control->id == FourCC("AAAA") || control->id == FourCC("BBBB")))
            {
                // The height is converted here and x is not, because ShowCopyMasterTrackMenu adds
                // the frame's left edge itself.
                fHeaderMenus.ShowCopyMasterTrackMenu(PPoint{point.x, point.y - scroll.y + frame.top});
                return;
            }
            if (song != nullptr)
                if (SongFragment* root = song->GetRootFragment())
                {
                    // The root fragment becomes the selection before the broadcast below, so that
                    // listeners already find it selected.
                    root->ClearSelection();
                    root->selected = true;
                }
            ContextRef master = Context::FindByName("MasterTrack");
            if (master) master->Broadcast("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, true);
            PMessage open(FourCC("open"));
            open.AddPoint("pos", rowLeft);
            open.AddPointer("window", Window());
            // Without a song the message carries a null fragment.
            open.AddPointer("fragment", song != nullptr ? song->GetRootFragment() : nullptr);
            DeliverToInspector("MasterTrack", open);
            last_press_handler = "master track inspector";
            return;
        }
        case segment_kind::SEG_COMPOSITE_TRACK:
        {
            const float keyboard = row->piano_roll != nullptr ? row->piano_roll->keyboardWidth : 0;
            if (keyboard > 8 && point.x > static_cast<float>(row->x) - keyboard)
            {
                HandlePianoRollLeftRightClick(row, point, 2, clicks);
                return;
            }
            // The listed track whose row of controls holds the click's height.
            const float y = point.y - scroll.y + frame.top;
            // These controls keep their position in window coordinates, hence the converted
            // height. The range includes the top and excludes the bottom: a control at 40 with
            // height 20 takes 40 up to, but not including, 60, so adjoining rows do not both
            // match.
            for (mini_element_info* control : header_items_3)
                if (control != nullptr && control->track != nullptr && control->visible != 0 &&
                    y >= control->y && y < control->y + control->height)
                {
                    OpenTrackInspector(control->track, PPoint{frame.left, control->y}, 0);
                    return;
                }
            // A press beside the listed tracks ends here and does not bring up the add-track menu.
            return;
        }
        case segment_kind::SEG_END_ROW:
        {
            mini_element_info* control = HeaderControlAt(row->controls.get(), point);
            if (control != nullptr && control->id == FourCC("ADDt") && control->element != nullptr)
            {
                const PRect button = control->element->GetFrame();
                // The right press is passed on as a left press at the button's top left corner, so
                // the button reacts as to an ordinary click wherever it was hit.
                control->element->MouseDown(PPoint{button.left, button.top}, kLeftButton, clicks,
                                            static_cast<int>(CurrentModifiers()));
                return;
            }
            // A press elsewhere in the end row leaves the switch and opens the add-track menu.
            break;
        }
        default:
            return;
        }
    }
    // Reached only when no row was hit or when the end row was hit away from its button; every
    // other path has returned.
    OpenAddTrackMenu(PPoint{point.x + frame.left, point.y - scroll.y + frame.top});
}

// Also replaces the handler name set by the caller, so last_press_handler ends as "track
// inspector" for these presses.
void SongView::OpenTrackInspector(Track* track, PPoint at, int32_t page)
{
    last_press_handler = "track inspector";
    PMessage open(FourCC("open"));
    open.AddPoint("pos", at);
    open.AddPointer("track", track);
    open.AddPointer("window", Window());
    open.AddInt32("open_controller", page);
    DeliverToInspector("Track", open);
}

void SongView::OpenAddTrackMenu(PPoint at)
{
    last_press_handler = "add track menu";
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    UIPopUp menu;
    for (const add_track_entry& entry : kAddTrackEntries)
        menu.AddItem(new UIMenuItem(entry.label, PValue(static_cast<int32_t>(entry.code))));
    UIMenuItem* chosen = menu.Go(at, window, this);
    // A dismissed menu yields no item, and then no track is added.
    if (chosen == nullptr || chosen->GetData() == nullptr) return;
    AddTrackFromMenu(static_cast<uint32_t>(chosen->GetData()->GetInt32()));
}

// Works from the code alone, without a menu or window. The track is not made here: the matching
// command goes to the "Track" context. False means an unknown code or no such context.
bool SongView::AddTrackFromMenu(uint32_t code)
{
    for (const add_track_entry& entry : kAddTrackEntries)
        if (entry.code == code)
        {
            ContextRef tracks = Context::FindByName("Track");
            if (!tracks) return false;
            tracks->SendMessage(entry.command, false, 0);
            return true;
        }
    return false;
}
