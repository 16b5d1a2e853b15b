#include "editor/songview/SongView.h"
#include "editor/songview/IdeaToolColumn.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "ui/toolkit/UIScrollGroup.h"

#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/ChordVoicingEditorElement.h"
#include "editor/songview/MIDIEntryState.h"

#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/chords/GuitarFingeringUpdate.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/LaneHeight.h"
#include "editor/songview/SongViewHost.h"
#include "fileio/MIDIDropContext.h"
#include "framework/Context.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PThread.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace
{
struct add_track_button
{
    uint32_t icon;
    const char* help;
    float sizeFactor;
    uint32_t what;
};

constexpr add_track_button kAddTrackButtons[6] = {
    {0x70696177, "Add new instrument track", 0.8f, 0x2B6E6F72},              // 'piaw' '+nor'
    {0x70726332, "Add new instrument track (percussion)", 0.9f, 0x2B706572}, // 'prc2' '+per'
    {0x4761636F, "Add new instrument track (guitar tab)", 0.9f, 0x2B677569}, // 'Gaco' '+gui'
    {0x7374726F, "Add new rhythm track", 0.9f, 0x2B726879},                  // 'stro' '+rhy'
    {0x77617665, "Add new audio track", 0.9f, 0x2B617564},                   // 'wave' '+aud'
    {0x666F6C64, "Add new folder track", 0.9f, 0x2B666F6C},                  // 'fold' '+fol'
};

constexpr uint32_t kRoundedButtonColour = 0xa30000;

void MeasureFont(PFont* font, int32_t* ascent, int32_t* descent, int32_t* gap)
{
    *ascent = *descent = *gap = 0;
    if (font != nullptr) PFontManager::Get()->GetFontMetrics(font, ascent, descent, gap);
}

// The track panel: the first child context named "Track", else the first such descendant of a child.
Context* FindTrackContext(Context* root)
{
    if (root == nullptr) return nullptr;
    for (int i = 0; i < root->CountChildren(); ++i)
    {
        Context* child = root->ChildAt(i);
        if (child == nullptr) continue;
        if (std::string_view(child->Name()) == "Track") return child;
        Context* found = nullptr;
        if (child->FindDescendant("Track", &found) && found != nullptr) return found;
    }
    return nullptr;
}
} // namespace

int32_t SanitisedLaneHeight(int32_t stored)
{
    return stored < SongView::kMinStoredHeight || stored > SongView::kMaxStoredHeight
               ? SongView::kFallbackHeight
               : stored;
}

SongView::SongView(TESKEditor* owner, SongViewHost* viewHost)
    : UIElement(PRect{0, 0, 100, 100}, "SongView", 0x400040, 1, 64000, 1, 64000, 0, 0), editor(owner),
      host(viewHost)
{
    SetFlags(kElementFlags);
    SetSizeLimits(1, 64000, 200, 64000, 0, 0);
    SetUserData2(reinterpret_cast<void*>(static_cast<uintptr_t>(kKindTag)));
    cursor_half_width = static_cast<int32_t>(std::floor(PFontManager::ScaleSize(1) * 0.5f));
    segments.reserve(kSegmentReserve);

    PFontManager* fonts = PFontManager::Get();
    PFont* uiFont = fonts->GetSystemFont();
    ui_text = std::make_unique<PFormattedText>("a", uiFont, 0xff000000);
    int32_t ascent = 0, descent = 0, gap = 0;
    MeasureFont(uiFont, &ascent, &descent, &gap);
    timeline_height = 2 * (ascent + descent);
    triple_line_height = 3 * (ascent + descent);
    line_height = ascent + descent;
    caption_size = 16.0f + static_cast<float>(fonts->EffectiveSizeOffset());
    header_width_min = static_cast<int32_t>(PFontManager::ScaleSize(10));
    header_width_max = static_cast<int32_t>(PFontManager::ScaleSize(30));

    PFont* chordFont = fonts->GetFont(fonts->GetChordFontName(), 0, 18, 0);
    chord_text = std::make_unique<PFormattedText>("a", chordFont, 0xff000000);
    int32_t chordAscent = 0, chordDescent = 0, chordGap = 0;
    MeasureFont(chordFont, &chordAscent, &chordDescent, &chordGap);
    if (chordFont != nullptr) chordFont->Release();
    chord_cell_height = chordAscent + chordDescent;

    chord_font_cell_height = chord_cell_height;
    master_track_height = MasterTrackHeightFor(
        editor != nullptr ? editor->Preferences().newcomp_default_master_track_height : 48);
    chord_name_height = static_cast<int32_t>(fonts->GetLineHeight());

    header_width = static_cast<int32_t>(PFontManager::ScaleSize(12.8f));
    PFormattedText caption("Master Track", uiFont, 0xff000000);
    const auto measured = static_cast<int32_t>(std::floor(2.2 * caption.GetWidth()));
    if (measured > header_width) header_width = measured;
    if (uiFont != nullptr) uiFont->Release();

    color_stripe_width = PFontManager::ScaleSize(0.6f);
    SetDropType(0, kDropCode);
    SetDropType(1, kProgressionDropCode);
    CreateAddTrackButtons();
    StartCursorThread();
    // The editor ends the thread at its own shutdown, before the window and the playback objects go, which is
    // before this view goes with the window's elements.
    if (editor != nullptr) SetSongViewThreadStop(editor, this, [this] { StopCursorThread(); });
    InstallLiveChordHook();
    // The editor's transport moves the cursor too (a stop, a jump to the start): the view shows where it is.
    if (editor != nullptr)
        fCursorListener = editor->GetSongViewPort().Bind(
            [this](TransportChange change)
            {
                if (change == TransportChange::Cursor) FollowTransportCursor();
            });
    // The current main renderer and every later one call these.
    if (editor != nullptr)
        editor->SetMainRendererCallbacks(
            [](int32_t tick, float tempo, void* user)
            { SongView::OnPlaybackStarted(tick, tempo, static_cast<SongView*>(user)); },
            [](void* user) { SongView::OnPlaybackStopped(static_cast<SongView*>(user)); }, this);
}

SongView::~SongView()
{
    // Before anything the thread reads goes away. The thread takes the window lock, so the view must not be
    // destroyed by a thread that holds that lock while the window is alive; a window being torn down refuses
    // the lock, which ends the thread.
    *fAlive = false;
    if (note_inspector_release) note_inspector_release();
    if (editor != nullptr) editor->Live().SetLiveChordShownHook({});
    fGuitarViews.ReleaseGuitarFingeringUpdate();
    if (editor != nullptr) ClearSongViewThreadStop(editor, this);
    StopCursorThread();
    RemoveTrackMeterRedraw();
    fChordTools.CloseMIDIEntry();
    // The picture of chords dragged over the master track is the window's layer: it goes with the view.
    fMasterChordDrops.EndMasterTrackDrag();
    fLaneDrops.EndLaneSpreadRest();
    if (editor != nullptr)
    {
        editor->ReleaseMainRendererCallbacks(this);
        if (fCursorListener != 0) editor->GetSongViewPort().Unbind(fCursorListener);
    }
    // The scroll group that does not hold the view is out of the tree and nobody else's.
    for (UIScrollGroup* group : {fStructureView.song_view_scroll_group, scroll_group})
        if (group != nullptr && group != Parent() && group->Parent() == nullptr)
        {
            group->content = nullptr;
            delete group;
        }
    fStructureView.fRetiredSongViewRows.clear();
    // Taken out by the line-by-line view, the add-track buttons are nobody's children; otherwise they are the
    // view's, and the window may have deleted them with its tree already.
    if (fStructureView.fAddTrackButtonsOut)
        for (UIButton*& button : add_track_buttons)
        {
            delete button;
            button = nullptr;
        }
    // A drag over the line-by-line view's note displays leaves no preview in the song; nor does a drop still
    // asking its options, which is given up: the song keeps what it had, without the file's preview.
    fStructureView.EndNoteDisplayDrags();
    if (song != nullptr &&
        std::any_of(piano_rolls.begin(), piano_rolls.end(),
                    [](PhraseEditorElement2* roll)
                    { return roll != nullptr && (roll->importLayer != 0 || roll->DragPreviewActive()); }))
        fLaneDrops.EndDropsOfGoneLanes(
            std::vector<PhraseEditorElement2*>(piano_rolls.begin(), piano_rolls.end()));
    ClearSegments();
    fLaneCurves.RetireLaneCurveEditors();
    fLaneCurves.DeleteRetiredLaneCurveEditors(true);
    for (PhraseEditorElement2* roll : piano_rolls)
        delete roll;
    piano_rolls.MakeEmpty();
    folder_note_views.clear();
    DeleteUnusedPianoRolls(fRetiredPianoRolls);
}

void SongView::CreateAddTrackButtons()
{
    for (size_t i = 0; i < std::size(kAddTrackButtons); ++i)
    {
        const add_track_button& spec = kAddTrackButtons[i];
        auto* button = new UIButton("+", [this, what = spec.what](UIButton* pressed)
                                    { PressAddTrackButton(pressed, what); });
        button->SetupAsIconButton(spec.icon, spec.icon, true, spec.help, -4, spec.sizeFactor, 0, 0);
        button->SetRounded(kRoundedButtonColour, -1, false);
        button->CalculateLimits();
        button->ResizeTo(button->PreferredWidth(), button->PreferredHeight(), false);
        add_track_buttons[i] = button;
        AddChild(button);
    }
}

void SongView::PressAddTrackButton(UIButton* button, uint32_t what)
{
    // The button is seen pressed for a moment before its track comes (a quick click has already let it go).
    button->SetState(1);
    button->Invalidate();
    const auto act = [this, button, what]()
    {
        if (editor != nullptr)
            if (Context* target = FindTrackContext(editor->GetBusContext()))
                target->SendMessage(what, false, 0);
        button->SetState(0);
        button->Invalidate();
    };
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    const void* waiting = nullptr;
    if (window != nullptr)
        waiting = window->AddTimer(kAddTrackPressedLook,
                                   [window, alive = fAlive, act](uint64_t elapsed)
                                   {
                                       if (elapsed < kAddTrackPressedLook) return true;
                                       // The track is added on the window's thread, as a direct click would.
                                       window->RunOnWindowThread(
                                           [window, alive, act]
                                           {
                                               if (!*alive) return;
                                               const bool locked = window->LockWindow();
                                               act();
                                               if (locked) window->UnlockWindow();
                                           });
                                       return false;
                                   });
    if (waiting == nullptr) act();
}

void SongView::ClearSegments()
{
    // The view and its window may be going: the lanes hear nothing more.
    hovered_segment = nullptr;
    segments.clear();
}

void SongView::LeaveHoveredLane()
{
    segmentinfo* hovered = std::exchange(hovered_segment, nullptr);
    // What the lane marked for the pointer (the marker, the edge marks the phrases carry) goes with the rows:
    // the rows built next may show the lane elsewhere, and no exit would reach it.
    if (hovered != nullptr && hovered->piano_roll != nullptr &&
        (hovered->kind == segment_kind::SEG_TRACK || hovered->kind == segment_kind::SEG_COMPOSITE_TRACK) &&
        piano_rolls.HasItem(hovered->piano_roll))
        hovered->piano_roll->MouseMoved(PPoint{-1, -1}, UI_TRANSIT_EXITED, nullptr);
}

segmentinfo* SongView::SegmentAt(int index)
{
    if (segments.empty()) return nullptr;
    if (index < 0) index = 0;
    if (index >= static_cast<int>(segments.size())) index = static_cast<int>(segments.size()) - 1;
    return &segments[static_cast<size_t>(index)];
}

SongFragment* SongView::ActiveViewFragment() const
{
    if (song == nullptr) return nullptr;
    SongFragment* root = song->GetRootFragment();
    SongFragment* active = active_fragment.load();
    if (active == nullptr || root == nullptr) return root;
    return active == root || active->IsDescendantOf(root) ? active : root;
}

void SongView::SetSong(Song* newSong)
{
    if (newSong != song && newSong != nullptr)
    {
        SongFragment* newRoot = newSong->GetRootFragment();
        SongFragment* found = nullptr;
        if (song != nullptr && active_fragment != nullptr && newRoot != nullptr)
        {
            const PString path = ActiveViewFragment()->GetPath();
            found = newRoot->FindByPath(path.String());
        }
        active_fragment.store(found != nullptr ? found : newRoot);
    }
    // The same song put in again keeps its lanes: only another song's lanes are not taken over.
    if (newSong != song) lanes_of_another_song = true;
    song = newSong;
    RebuildLayout();
}

PRect SongView::GetChordCellRect(SongFragment* fragment)
{
    // The cursor thread may hold the lock; the search is read-only, so it runs without it then.
    const bool locked = segment_lock.TryLock();
    PRect found{0, 0, -1, -1};
    for (const segmentinfo& band : segments)
    {
        if (band.kind != segment_kind::SEG_MASTER_TRACK || !band.phrases) continue;
        for (const segmentphrase& cell : *band.phrases)
            if (cell.fragment == fragment)
            {
                found =
                    PRect{static_cast<float>(cell.x), static_cast<float>(cell.y),
                          static_cast<float>(cell.x + cell.width), static_cast<float>(cell.y + cell.height)};
                break;
            }
        if (found.right >= 0) break;
    }
    if (locked) segment_lock.Unlock();
    return found;
}

int SongView::TicksToPixels(int ticks) const
{
    return static_cast<int>(std::floor(static_cast<double>(ticks) * pixels_per_beat / 256.0 + 0.5));
}

int SongView::PixelsToTicks(int pixels) const
{
    return static_cast<int>(static_cast<double>(pixels) * 256.0 / pixels_per_beat);
}

int32_t SongView::BandWidth(int32_t length) const
{
    return TicksToPixels(length) + 6;
}

bool SongView::SetHoveredSegment(segmentinfo* segment, PPoint point, PMessage* message)
{
    if (segment == hovered_segment) return false;
    if (hovered_segment != nullptr)
    {
        const int32_t kind = hovered_segment->kind;
        if ((kind == segment_kind::SEG_TRACK || kind == segment_kind::SEG_COMPOSITE_TRACK) &&
            hovered_segment->piano_roll != nullptr)
            hovered_segment->piano_roll->MouseMoved(point, UI_TRANSIT_EXITED, message);
        else if (kind == segment_kind::SEG_ENVELOPE_LANE || kind == segment_kind::SEG_CONTROLLER_LANE)
        {
            // The curve editor inside the lane editor keeps the hover marks.
            auto* lane = dynamic_cast<UIMIDICCEditor*>(hovered_segment->cc_editor);
            if (lane != nullptr && lane->curveEditor != nullptr)
                lane->curveEditor->MouseMoved(point, UI_TRANSIT_EXITED, message);
            else if (hovered_segment->cc_editor != nullptr)
                hovered_segment->cc_editor->MouseMoved(point, UI_TRANSIT_EXITED, message);
        }
    }
    hovered_segment = segment;
    return true;
}

void SongView::CalculateLimits()
{
    const PRect frame = GetFrame();
    if (content_width != 0 || content_height != 0)
        SetPreferredSize(static_cast<float>(content_width + header_width),
                         static_cast<float>(content_height));
    else
        SetPreferredSize(frame.Width(), frame.Height());
    ApplyLimitsAndRules();
}

EditingMode2 SongView::LaneEditingMode(int32_t viewMode, int32_t trackType)
{
    if (trackType == Track::kTypeGuitarTab) return viewMode == 1 ? EM_TAB_EDIT : EM_TAB_DISPLAY;
    switch (viewMode)
    {
    case 1:
        return EM_LANE_EDIT;
    case 2:
        return EM_GLOBAL_ENVELOPE;
    case 3:
        return EM_TRACK_ENVELOPE;
    default:
        return EM_DISPLAY;
    }
}

float SongView::LaneZoom(float zoom, int32_t editorMaximum)
{
    float limited = std::clamp(zoom, PhraseEditorElement2::kMinPixelsPerQuarter,
                               PhraseEditorElement2::kMaxPixelsPerQuarter);
    if (editorMaximum > 0 && limited > static_cast<float>(editorMaximum))
        limited = static_cast<float>(editorMaximum);
    return limited;
}
