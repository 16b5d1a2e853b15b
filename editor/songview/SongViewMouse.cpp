// Presses in the song view: which row was hit, where the keyboard focus goes, and which gesture the press
// starts. The gestures themselves live beside this file, one file each.
#include "editor/songview/SongView.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/LocaleFreeNumbers.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/Platform.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace
{
// Bits of a phrase definition's flags that decide in OpenPhraseByDoubleClick which editor opens.
// The first refuses editing; the second counts only together with a generator of the right name.
constexpr uint32_t kForwardedDefinition = 0x1000000;
constexpr uint32_t kGeneratedDefinition = 0x100;
// The lane flag that keeps presses on a lane that mirrors another track's phrases from editing it.
constexpr EditingFlags2 kMirroredLane = 0x20000000000;
} // namespace

// Prefers the platform's key state and falls back to the element's own when there is no window or
// platform. It serves code that gets no modifiers passed in, such as OpenPhraseByDoubleClick.
uint32_t SongView::CurrentModifiers() const
{
    UIElementWindow* window = Window();
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetModifiers() : GetModifiers();
}

// Gives the scroll in whole pixels, so that presses and the positions worked out from them agree.
// Exact halves go down: 10.5 gives 10 and 10.6 gives 11. Without a data position the view counts
// as unscrolled.
PPoint SongView::RoundedScroll() const
{
    const ui_data_position* position = DataPosition();
    if (position == nullptr) return PPoint{0, 0};
    return PPoint{std::floor(position->scroll.x + 0.499f), std::floor(position->scroll.y + 0.499f)};
}

// Takes x in content coordinates, with the scroll added, and removes the header, the idea column
// and the edge zone to get lane pixels. With 200, 0 and 4 for those, x = 304 is 100 pixels past
// the row's start tick. An x left of the lane gives a negative distance.
int32_t SongView::TickAtLaneX(const segmentinfo& band, int32_t contentX) const
{
    const auto lanePixels = static_cast<int32_t>(static_cast<float>(contentX - header_width) -
                                                 idea_column_width - static_cast<float>(kEdgeZone));
    return band.start + PixelsToTicks(lanePixels);
}

int32_t SongView::SnapTicks() const
{
    // 256 ticks stand in when there is no editor to ask. A snap of zero or less becomes 1, so the
    // grid step is always positive.
    const int32_t snap = editor != nullptr ? editor->Options().snap : 256;
    return snap > 0 ? snap : 1;
}

// Rounds a distance, not a place: callers pass ticks counted from the row's start and add the
// start back, which ties the grid to the row.
int32_t SongView::SnapToGrid(int32_t ticks) const
{
    return QuantizeTicksNearest(ticks, SnapTicks());
}

// Formats the label, keeps it with a running count of steps, and hands it to the editor. Label and
// count are updated even without an editor.
void SongView::RecordUndo(const char* format, ...)
{
    char label[512];
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    va_list arguments;
    va_start(arguments, format);
    // A longer label is cut to 511 characters and its terminator.
    std::vsnprintf(label, sizeof label, format, arguments);
    va_end(arguments);
    last_undo_label = label;
    ++recorded_undo_steps;
    // Passed through "%s" so that a percent sign in the finished label is not read as a format
    // again.
    if (editor != nullptr) editor->Do("%s", label);
}

// The view's own context comes first, then the editor's bus. The result is null when there is
// neither, so BroadcastChange tests it and sends nothing in that case.
Context* SongView::OwningContext() const
{
    if (Context* context = GetContext()) return context;
    return editor != nullptr ? editor->GetBusContext() : nullptr;
}

void SongView::BroadcastChange(const char* name, void* object)
{
    if (Context* context = OwningContext()) context->Broadcast(name, nullptr, object, 0, nullptr, true);
}

void SongView::SetFocusArea(uint32_t code)
{
    KeyboardFocusHandler* focus = editor != nullptr ? editor->GetFocusHandler() : nullptr;
    // Leaving early when the area already has the focus avoids a redraw on every press. A real
    // change does need one, because DrawMasterTrack picks its selection colour by the current
    // area.
    if (focus == nullptr || focus->CurrentArea() == code) return;
    focus->SetFocusArea(code, 0);
    if (Window() != nullptr) Invalidate();
}

// Returns the first row containing the point, or null. Right and bottom edges are exclusive, so
// neighbouring rows do not both claim a pixel. The pointer leads into the view's row list and
// should not be kept across a rebuild of the rows.
segmentinfo* SongView::FindSegmentAt(int x, int y)
{
    // The timeline alone can be hit a little past its right end. The scaled part is cut to whole
    // pixels before 3 is added.
    const auto pastEnd = static_cast<int>(PFontManager::ScaleSize(0.5f)) + 3;
    for (segmentinfo& band : segments)
    {
        const int right = band.x + band.width + (band.kind == segment_kind::SEG_TIMELINE ? pastEnd : 0);
        if (x >= band.x && x < right && y >= band.y && y < band.y + band.height) return &band;
    }
    return nullptr;
}

// Looks up the cell by x once y is known to be inside the row. A cell at 100 with width 50 covers
// 100 to 149, and 150 belongs to the next one. index is written on a hit alone, so the caller sets
// its own value for a miss.
segmentphrase* SongView::FindChordCellAt(segmentinfo* segment, int x, int y, int* index)
{
    if (segment == nullptr || !segment->phrases) return nullptr;
    if (y < segment->y || y >= segment->y + segment->height) return nullptr;
    const bool locked = segment_lock.TryLock();
    segmentphrase* found = nullptr;
    std::vector<segmentphrase>& cells = *segment->phrases;
    for (size_t i = 0; i < cells.size(); ++i)
        if (x >= cells[i].x && x < cells[i].x + cells[i].width)
        {
            found = &cells[i];
            if (index != nullptr) *index = static_cast<int>(i);
            break;
        }
    // Releases just what was taken here; the search also runs when the lock was refused.
    if (locked) segment_lock.Unlock();
    return found;
}

// Sends a press to the header column or to the row under it, then checks whether the chord tool is
// still in use. Several gestures run to their end inside these calls and may rebuild the rows, so
// what is read after a gesture matters.
void SongView::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    // This mode takes no presses at all, so neither focus nor tool state changes.
    if (editing_mode == 5) return;
    const PRect frame = GetFrame();
    const PPoint scroll = RoundedScroll();
    const float x = point.x;
    const float y = point.y;
    // Three views of one point: vx includes the sideways scroll, cy the vertical one, and vy none,
    // for rows that stay in place. With the frame at 0, 0, a scroll of 300, 50 and a press at 400,
    // 120, they are 700, 120 and 170.
    const auto vx = static_cast<int>(x + scroll.x - frame.left);
    const auto vy = static_cast<int>(y - frame.top);
    const auto cy = static_cast<int>(y + scroll.y - frame.top);
    const PPoint content{x + scroll.x, y + scroll.y};

    // A press between this edge and the end of the idea column fits neither branch below and goes
    // straight to the chord tool check.
    const float headerRight = frame.left + static_cast<float>(header_width);
    // The finders get a copy they can write to, so point keeps the window position; the copy is
    // renewed before the second search.
    PPoint hit = point;
    segmentinfo* header = nullptr;
    if (FindHeaderSegmentAt(&hit, &header, nullptr))
    {
        // The header column does not scroll sideways.
        const PPoint at{x - frame.left, static_cast<float>(cy)};
        if (buttons == kLeftButton)
            HandleTrackHeaderLeftClick(header, at, clicks);
        else
            HandleTrackHeaderRightClick(header, at, clicks);
        SetFocusArea(FourCC("trak"));
    }
    else if (x >= headerRight + idea_column_width)
    {
        segmentinfo* seg = nullptr;
        hit = point;
        FindLaneSegmentAt(&hit, &seg, nullptr, nullptr);
        if (seg == nullptr)
        {
            // Below or beside the rows, a DAW view starts a rubber band and is done, while the
            // other view only moves the focus.
            SetFocusArea(FourCC("work"));
            if (song != nullptr && song->dawView != 0)
            {
                if (HandleDAWRubberboxSelection(content, modifiers))
                    PostPhraseSelectionChanged(OwningContext(), nullptr, nullptr);
                return;
            }
        }
        else
        {
            // Pinned rows do not scroll vertically, so they are compared with vy and the others
            // with cy.
            const bool fixed = IsPinnedKind(seg->kind);
            const int rowY = fixed ? vy : cy;
            // The bottom right corner of a row, kEdgeZone on each side, resizes it. This is tested
            // before the switch so that the row's own gesture does not start as well; the timeline
            // and the structure strip have no such corner.
            if (seg->kind != segment_kind::SEG_TIMELINE && seg->kind != segment_kind::SEG_STRUCTURE_STRIP &&
                buttons == kLeftButton && vx >= seg->x + seg->width - kEdgeZone &&
                rowY >= seg->y + seg->height - kEdgeZone)
            {
                SetFocusArea(FourCC("mast"));
                fRowSizing.ResizeSegment(seg, true, true);
                return;
            }
            switch (seg->kind)
            {
            case segment_kind::SEG_STRUCTURE_STRIP:
                SetFocusArea(FourCC("time"));
                HandleStructureBarPress(seg, PPoint{static_cast<float>(vx), static_cast<float>(vy)}, buttons,
                                        clicks, modifiers);
                break;
            case segment_kind::SEG_TIMELINE:
                HandleTimelinePress(seg, PPoint{static_cast<float>(vx), static_cast<float>(vy)}, buttons,
                                    clicks, modifiers);
                break;
            case segment_kind::SEG_VOICING_TRACK:
                fVoicingLane.HandleVoicingLanePress(seg, point, buttons, clicks, modifiers);
                break;
            case segment_kind::SEG_TRACK:
            case segment_kind::SEG_COMPOSITE_TRACK:
            {
                // The focus moves before the checks below, so a folder row or a lane without an
                // editor still takes it.
                SetFocusArea(FourCC("work"));
                PhraseEditorElement2* lane = seg->piano_roll;
                if (lane == nullptr) break;
                if (seg->kind == segment_kind::SEG_TRACK && seg->track != nullptr &&
                    seg->track->type == Track::kTypeFolder)
                    break;
                // The lane reports through laneOutcome what is left for the view to do. It has to
                // be empty before the call, or a request left from an earlier press would start
                // its gesture again.
                lane->laneOutcome = {};
                lane->MouseDown(point, buttons, clicks, modifiers);
                PhraseEditorElement2::lane_press_outcome& outcome = lane->laneOutcome;
                // Does not end the press: a redraw can come together with any of the requests
                // below.
                if (outcome.fullRedraw)
                {
                    if (Window() != nullptr) Invalidate();
                    outcome.fullRedraw = false;
                }
                // Handled ahead of the mode test, so a lane in any mode can ask for a rubber band.
                if (outcome.rubberBand)
                {
                    outcome.rubberBand = false;
                    if (HandleDAWRubberboxSelection(content, modifiers))
                        PostPhraseSelectionChanged(OwningContext(), nullptr, nullptr);
                    break;
                }
                // The view's own gestures are for display and tab lanes that do not mirror another
                // track. For the rest the press ended with the lane's MouseDown.
                if (!((lane->mode == EM_DISPLAY || lane->mode == EM_TAB_DISPLAY) &&
                      (lane->flags & kMirroredLane) == 0))
                    break;
                // A lane button, a history arrow, a menu or an Alt cut did all the press asked for.
                if (outcome.consumed)
                {
                    outcome.consumed = false;
                    break;
                }
                const PPoint relative{static_cast<float>(vx), static_cast<float>(cy)};
                if (outcome.insertRequest)
                {
                    outcome.insertRequest = false;
                    // Snaps the distance from the row's start: with the start at 1000, a snap of
                    // 256 and a press at tick 1400, 400 becomes 512 and the place is 1512.
                    const int32_t tick = seg->start + SnapToGrid(TickAtLaneX(*seg, vx) - seg->start);
                    ContextRef phrase = Context::FindByName("Phrase");
                    if (seg->kind == segment_kind::SEG_TRACK && seg->track != nullptr &&
                        seg->track->type == Track::kTypeAudio)
                    {
                        last_press_handler = "import audio";
                        if (phrase)
                        {
                            // An audio track asks for a file at the snapped place, with the track
                            // and position in the message. Other lanes send the insert request
                            // below, which carries a pitch as well.
                            PMessage message(FourCC("ImpA"));
                            message.AddPointer("track", seg->track);
                            message.AddInt32("position", tick);
                            phrase->SendMessage(&message, false, 0);
                        }
                    }
                    else
                    {
                        last_press_handler = "insert phrase";
                        if (phrase)
                        {
                            PMessage message(FourCC("AdX!"));
                            message.AddInt32("insert_pos", tick);
                            message.AddInt32("insert_note",
                                             static_cast<int16_t>(lane->PitchAtY(point.y, false)));
                            // A lane showing several tracks sends null, since the press does not
                            // tell which of them is meant.
                            message.AddPointer("insert_track", lane->tracks.CountItems() <= 1
                                                                   ? lane->tracks.ItemAt(0)
                                                                   : nullptr);
                            phrase->SendMessage(&message, false, 0);
                        }
                    }
                    break;
                }
                if (buttons == kRightButton)
                {
                    // The lane can hold back the menu for a right press it has dealt with; the
                    // press ends here either way.
                    if (!outcome.noMenu) HandlePhraseLaneRightClick(seg, relative);
                    break;
                }
                if (buttons != kLeftButton) break;
                // Edge grabs come before the click count, so a double click on an edge resizes and
                // does not open the phrase. The end is tested before the front.
                if (outcome.endResizeGrab)
                {
                    outcome.endResizeGrab = false;
                    HandlePhraseResizeV5(seg, relative, static_cast<V5ResizeMode>(outcome.resizeMode));
                }
                else if (outcome.frontResizeGrab)
                {
                    outcome.frontResizeGrab = false;
                    HandlePhraseFrontResizeV5(seg, relative, static_cast<V5ResizeMode>(outcome.resizeMode));
                }
                else if (clicks < 2 || outcome.dragPending)
                {
                    // Other modifier bits are masked off because the tests below compare for
                    // equality. Alt alone or with Shift starts nothing, whereas Ctrl with Alt goes
                    // on to the ordinary move or drag.
                    const int keys = modifiers & (kShiftKey | kCtrlKey | kAltKey);
                    if (keys == (kShiftKey | kCtrlKey | kAltKey))
                    {
                        // A composite lane has no track of its own: the pressed phrase's track goes.
                        Track* track = seg->track;
                        PhraseInstance* hit = nullptr;
                        if (track == nullptr && lane->FindPhraseAt(point, &hit) && hit != nullptr)
                            track = hit->track;
                        DragSelectedPhrasesAsMIDI(track);
                    }
                    else if (keys == kAltKey || keys == (kAltKey | kShiftKey))
                        last_press_handler = "none";
                    else if (song != nullptr && song->dawView != 0)
                    {
                        // Empty lane space starts the rubber band; a phrase, the drag of the selection.
                        PhraseInstance* hit = nullptr;
                        // The rubber band needs a track row. On a composite lane the kind test
                        // fails first, so even empty space goes to the drag of the selection.
                        if (seg->kind == segment_kind::SEG_TRACK &&
                            (!lane->FindPhraseAt(point, &hit) || hit == nullptr))
                        {
                            if (HandleDAWRubberboxSelection(content, modifiers))
                                PostPhraseSelectionChanged(OwningContext(), nullptr, nullptr);
                        }
                        else
                            HandlePhraseDragDAWMode(seg, relative);
                    }
                    else
                        HandlePhraseMove(seg, relative);
                }
                else
                {
                    // Reached by a second click that has no drag pending. On empty lane space no
                    // phrase is found and nothing opens.
                    PhraseInstance* hit = nullptr;
                    if (lane->FindPhraseAt(PPoint{content.x - scroll.x, content.y - scroll.y}, &hit) &&
                        hit != nullptr)
                        OpenPhraseByDoubleClick(seg, hit);
                }
                break;
            }
            case segment_kind::SEG_MASTER_TRACK:
            {
                SetFocusArea(FourCC("mast"));
                // The guitar fingerings under the chord names are drawn detached: their buttons, selector
                // and fret text take the press here.
                if (buttons == kLeftButton && seg->phrases != nullptr)
                {
                    // The views are asked in block order and the first to accept ends the search.
                    // A press taken this way redraws the view and does not reach the chord
                    // handlers below.
                    auto* window = dynamic_cast<UIWindowBase*>(Window());
                    bool taken = false;
                    for (segmentphrase& block : *seg->phrases)
                        if (block.guitar_view != nullptr &&
                            block.guitar_view->PressAt(point, buttons, window))
                        {
                            taken = true;
                            break;
                        }
                    if (taken)
                    {
                        Invalidate();
                        break;
                    }
                }
                // The chord handlers get vy, the vertical position without scroll.
                const PPoint at{static_cast<float>(vx), static_cast<float>(vy)};
                if (buttons == kLeftButton)
                    HandleMasterTrackLeftClick(seg, at, clicks);
                else
                    HandleMasterTrackRightClick(seg, at);
                break;
            }
            case segment_kind::SEG_ENVELOPE_LANE:
            case segment_kind::SEG_CONTROLLER_LANE:
                // An envelope lane needs its processor, a controller lane its curve.
                if ((seg->kind == segment_kind::SEG_ENVELOPE_LANE && seg->controller == nullptr) ||
                    (seg->kind == segment_kind::SEG_CONTROLLER_LANE && seg->curve == nullptr))
                    break;
                {
                    SetFocusArea(FourCC("work"));
                    // The gesture may rebuild the rows: nothing of the row is read after it.
                    const bool controllerLane = seg->kind == segment_kind::SEG_CONTROLLER_LANE;
                    // The lane curve editor has first call on the press; the row's own curve
                    // editor gets it when that one declines.
                    if (seg->cc_editor != nullptr &&
                        !fLaneCurves.PressLaneCurveEditor(*seg, point, buttons, clicks, modifiers))
                        seg->cc_editor->MouseDown(point, buttons, clicks, modifiers);
                    // Controller lanes are laid out anew after the press, whether or not there was
                    // an editor to take it.
                    if (controllerLane) UpdateLayout(true);
                }
                break;
            default:
                break;
            }
        }
    }
    // The chord tool stays active only while its layer is open.
    ContextRef found = Context::FindByName("songeditor");
    // No context, no layer number, no window or a closed layer each end the tool. The branches
    // that return early skip this check.
    auto* context = dynamic_cast<SongEditorContext*>(found.Get());
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    const uint32_t layer = context != nullptr ? context->chord_tools.toolLayer : 0;
    if (layer == 0 || window == nullptr || !window->HasLayer(layer)) fChordTools.active_chord_tool = 0;
}

// Picks the editor by track type, definition flags and Shift, in that order, and sends it the
// phrase as a message. last_opened_phrase and last_opened_tab record the choice. A null segment is
// allowed, a null instance is not.
void SongView::OpenPhraseByDoubleClick(segmentinfo* segment, PhraseInstance* instance)
{
    // A composite row has no track, so the phrase's own is used. If that is missing too, the
    // phrase is treated as MIDI.
    Track* track = segment != nullptr ? segment->track : instance->track;
    if (track == nullptr) track = instance->track;
    const int32_t type = track != nullptr ? track->type : Track::kTypeMIDI;
    const uint32_t flags = instance->definition.flags;
    // Set ahead of the checks; the branches that refuse the phrase clear it again.
    last_opened_phrase = instance;
    if (type == Track::kTypeAudio)
    {
        last_opened_phrase = nullptr;
        return;
    }
    // Percussion phrases skip the forwarded, generator and recaster checks and go straight to the
    // phrase editor.
    if (type != Track::kTypePercussion)
    {
        // Tested before the generator, so a phrase with both flags is refused.
        if ((flags & kForwardedDefinition) != 0)
        {
            last_opened_phrase = nullptr;
            last_opened_tab = "";
            if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
                UIWindowBase::ShowInfoFeedback(
                    window,
                    "Forwarded phrases cannot be edited.\n(Use 'Render phrase with "
                    "variations' to make it an editable phrase))",
                    nullptr, true);
            return;
        }
        // Flag, generator and name must all match. Phrases from another generator carry on to the
        // Shift test and the phrase editor like written ones.
        const PhraseController* generator = instance->definition.note_generator.get();
        if ((flags & kGeneratedDefinition) != 0 && generator != nullptr &&
            std::string_view(generator->name.String()) == "Motive Generator")
        {
            // The tab is recorded even if the page is not found, and the phrase editor is not
            // tried in its place.
            last_opened_tab = "Melody Editor";
            // The melody editor page opens the phrase and shows itself (it is reached by name: it lives in a
            // library of its own).
            if (ContextRef melody = Context::FindByName("melodyeditor"))
            {
                PMessage open(FourCC("EdPI"));
                open.AddPointer("instance", instance);
                melody->MessageReceived(&open);
            }
            return;
        }
        // Read now because the press's modifiers are not handed to this method.
        if ((CurrentModifiers() & kShiftKey) != 0)
        {
            // The recaster opens the phrase and shows itself (it lives in a library of its own).
            ContextRef recaster = Context::FindByName("midirecaster");
            // Unlike the melody editor, the recaster's tab is recorded only once its context is
            // found. Without it a Shift double click opens nothing.
            if (recaster)
            {
                last_opened_tab = "MIDI Recaster";
                // The phrase clicked and every other selected phrase of the composition.
                PMessage open(FourCC("EdPI"));
                // The clicked phrase goes in first and is left out of the loop, so it is not added
                // twice when it is selected too. Without a song it goes alone.
                open.AddPointer("instance", instance);
                if (Song* song = track != nullptr ? track->GetSong() : nullptr)
                    for (int t = 0; t < song->GetTrackCount(); ++t)
                        for (PhraseInstance* selected : song->GetTrack(t)->ListOfSelectedPhrases())
                            if (selected != instance) open.AddPointer("instance", selected);
                recaster->MessageReceived(&open);
            }
            return;
        }
    }
    last_opened_tab = "Phrase Editor";
    // The phrase editor page opens the phrase with the harmony where it lies and shows itself (it is
    // reached by name: it lives in a library of its own).
    if (ContextRef phraseEditor = Context::FindByName("phraseeditor"))
    {
        // The harmony is looked up at the phrase's start tick; without a song the message carries
        // a null fragment.
        Song* song = track != nullptr ? track->GetSong() : nullptr;
        PMessage open(FourCC("EdPh"));
        open.AddPointer("instance", instance);
        open.AddPointer("track", track);
        open.AddPointer("fragment", song != nullptr ? song->GetFragmentAt(instance->start, -1) : nullptr);
        phraseEditor->MessageReceived(&open);
    }
}

// Takes the point in content coordinates, both scrolls included, as MouseDown passes it. Menu
// position and play cursor use the snapped tick, while the phrase is looked up under the unsnapped
// click.
void SongView::HandlePhraseLaneRightClick(segmentinfo* segment, PPoint point)
{
    last_press_handler = "lane right";
    if (segment == nullptr) return;
    // The phrase inspector opens on the phrase under the click (none on empty lane space), at the click's
    // place on the snap grid, and the play cursor goes there.
    const int32_t x = static_cast<int32_t>(point.x);
    const int32_t offset = SnapToGrid(TickAtLaneX(*segment, x) - segment->start);
    const int32_t tick = segment->start + offset;
    const PRect frame = GetFrame();
    // Takes the scroll off again to get back to the window: with the frame at 0 and a scroll of
    // 300, x = 700 is 400 on screen.
    const PPoint scroll = RoundedScroll();
    const PPoint inWindow{frame.left - scroll.x + point.x, frame.top - scroll.y + point.y};
    // The lane finds the phrase: a composite lane shows several tracks' phrases and has no track of its own.
    PhraseEditorElement2* lane = segment->piano_roll;
    // Stays null on empty space and is sent that way. Without a lane the track is asked at the
    // unsnapped tick, since snapping could move the place past the end of a short phrase.
    PhraseInstance* phrase = nullptr;
    if (lane != nullptr)
        lane->FindPhraseAt(inWindow, &phrase);
    else if (segment->track != nullptr)
        phrase = segment->track->GetPhraseAt(TickAtLaneX(*segment, x));
    // The pop-up opens on the snapped position, at the hit phrase's lowest note row.
    const PPoint at{frame.left - scroll.x +
                        static_cast<float>(segment->x + kEdgeZone + TicksToPixels(offset)),
                    phrase != nullptr && lane != nullptr ? lane->PopupAnchorY(phrase) : inWindow.y};
    if (ContextRef inspector = Context::FindByName("Phrase"))
    {
        PMessage open(FourCC("open"));
        open.AddPoint("pos", at);
        open.AddPointer("phrase", phrase);
        open.AddPointer("window", Window());
        open.AddInt32("click_pos", tick);
        open.AddPointer("editor", segment->piano_roll);
        open.AddPointer("track", segment->track);
        // An inspector with a looper of its own gets the message through that looper's queue;
        // otherwise it is called directly.
        if (PLooper* looper = inspector->OwnLooper())
            looper->PostMessage(&open);
        else
            inspector->MessageReceived(&open);
    }
    // During playback the new place is only announced as a temporary position, with the tick in
    // the broadcast, and the timeline position is not set here.
    if (editor != nullptr && editor->IsSongPlaying())
    {
        if (Context* owner = OwningContext())
            owner->Broadcast("TempTimelinePositionChanged", nullptr, nullptr, static_cast<uint32_t>(tick),
                             nullptr, false);
    }
    else
        SetTimelinePosition(tick, false, false);
}
