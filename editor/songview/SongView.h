#pragma once

#include "editor/phraseeditor/EditingFlags2.h"
#include "editor/songview/ChordMarkerInfo.h"
#include "editor/songview/DAWViewOptions.h"
#include "editor/songview/GuitarChordViews.h"
#include "editor/songview/HeaderGeneration.h"
#include "editor/songview/HeaderMenus.h"
#include "editor/songview/HeaderSliders.h"
#include "editor/songview/LaneCurveEditors.h"
#include "editor/songview/LaneFileDrops.h"
#include "editor/songview/LaneHeightZoom.h"
#include "editor/songview/LiveModeValues.h"
#include "editor/songview/MarkerValuePopups.h"
#include "editor/songview/MasterDragState.h"
#include "editor/songview/MasterTrackChordDrops.h"
#include "editor/songview/MasterTrackChordTools.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/PhraseDropChoices.h"
#include "editor/songview/RelatedList.h"
#include "editor/songview/RowSizing.h"
#include "editor/songview/SongStructureView.h"
#include "editor/songview/SongViewSegment.h"
#include "editor/songview/SplitMarkerInfo.h"
#include "editor/songview/StructureViewSettings.h"
#include "editor/songview/StructureZoomState.h"
#include "editor/songview/TrackNoteConversions.h"
#include "editor/songview/VoicingTrackLane.h"
#include "editor/songview/WheelMomentum.h"
#include "editor/songview/WidthFit.h"
#include "framework/PFormattedText.h"
#include "framework/PLock.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "framework/TObjectList.h"
#include "model/song/TimeSignature.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/WheelInertia.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class ChordProgression;
class Context;
class PMessage;
class PhraseEditorElement2;
class PhraseInstance;
class PhraseNoteEvent;
class SongFragment;
class SongViewHost;
class Song;
class TESKEditor;
class Track;
class UIButton;
class UIMenuField;
struct SongViewState;
class UIScrollGroup;
class UITimecodeView2;
class PThread;
class ChordVoicingEditorElement;
enum class V5ResizeMode : uint8_t;
class UIWindowBase;
class SongEditorContext;
struct TimelineSettings;
class IdeaToolColumn;
struct selection_rule;
struct track_drag;

// The arrangement view of the song editor page: a stack of bands (structure strip, timeline, master track,
// voicing track, tracks with their controller lanes, composite track, end row), each with a header cell in
// the left column and a lane that holds an embedded editor. The view owns its band list and the lane
// editors; the song and its tracks belong to the model.
//
// Layout, painting and the header callbacks run on the window's thread. The band list is guarded by
// segment_lock, always taken after the window's lock; a refused lock skips the work instead of waiting.
class SongView : public UIElement
{
    // The helpers that hold groups of the view's state work on the rest of it.
    friend class GuitarChordViews;
    friend class HeaderGeneration;
    friend class HeaderMenus;
    friend class HeaderSliders;
    friend class LaneCurveEditors;
    friend class LaneFileDrops;
    friend class LaneHeightZoom;
    friend class MarkerValuePopups;
    friend class MasterTrackChordDrops;
    friend class MasterTrackChordTools;
    friend class PhraseDropChoices;
    friend class RowSizing;
    friend class SongStructureView;
    friend class TrackNoteConversions;
    friend class VoicingTrackLane;
    friend class WheelMomentum;
    friend class WidthFit;

public:
    static constexpr uint32_t kKindTag = 0x53676E56;  // 'SngV'
    static constexpr uint32_t kDropCode = 0x5F445250; // '_DRP'
    // A dragged chord progression; the view takes its drops itself (the master track's chords).
    static constexpr uint32_t kProgressionDropCode = 0x44527072; // 'DRpr'
    static constexpr uint32_t kElementFlags = 0x40005a;
    static constexpr int32_t kSegmentReserve = 1024;
    static constexpr int32_t kMinStoredHeight = 8;
    static constexpr int32_t kMaxStoredHeight = 2048;
    static constexpr int32_t kFallbackHeight = 128;
    // Far above any screen, and low enough that thousands of bands cannot overflow the running top.
    static constexpr int32_t kMaxIdeaHeight = 1 << 16;
    // The song keeps no height for controller lanes yet; every lane gets this one.
    static constexpr int32_t kControllerLaneHeight = 64;
    // The note-on velocity curve that note editing shows as a lane.
    static constexpr int kVelocityController = 129;
    // Buttons and modifier bits of a press, the width of the edge zones, and the end of the range a change
    // of the whole song marks dirty.
    static constexpr int kLeftButton = 1;
    static constexpr int kRightButton = 2;
    static constexpr int kShiftKey = 0x1;
    static constexpr int kCtrlKey = 0x2;
    static constexpr int kAltKey = 0x4;
    static constexpr int kEdgeZone = 6;
    static constexpr int32_t kWholeSongEnd = 0x7FFFFF;

    // The editor and host may be null in tests of the layout alone.
    SongView(TESKEditor* editor, SongViewHost* host);
    ~SongView() override;
    SongView(const SongView&) = delete;
    SongView& operator=(const SongView&) = delete;

    // ---- the element (SongView.cpp)
    void CalculateLimits() override;
    bool LayoutChildren(float width, float height) override;

    void SetSong(Song* newSong);
    // The zoom, scroll position, viewed fragment and master height a composition keeps (the editor's held
    // view state): given before the song is saved, taken when a composition was opened or replaced.
    void GiveViewState(SongViewState& state) const;
    void TakeViewState(const SongViewState& state);
    PRect GetChordCellRect(SongFragment* fragment);
    int TicksToPixels(int ticks) const;
    int PixelsToTicks(int pixels) const;
    bool SetHoveredSegment(segmentinfo* segment, PPoint point, PMessage* message);
    // The band at index, clamped into the list; null only for an empty list.
    segmentinfo* SegmentAt(int index);
    int CountSegments() const { return static_cast<int>(segments.size()); }
    // What the page shows: the whole composition, a part or a line.
    SongFragment* ActiveViewFragment() const;
    void SetActiveViewFragment(SongFragment* fragment) { active_fragment.store(fragment); }
    // The editing mode's code for a lane's piano roll.
    static EditingMode2 LaneEditingMode(int32_t viewMode, int32_t trackType);

    // ---- editing modes and the Idea Tool bar (SongViewEditingModes.cpp)
    // Switches the page to another editing mode (song_editing_mode): the toolbar's groups, the Idea Tool bar
    // and the note tools, the track view state a mode changes, then a new layout. Runs under the window's
    // lock; without a window, or with its lock refused, the mode stays.
    void SetEditingMode(int32_t mode);
    // The mode the switch is making, kept by the view and the editor's transport model alike.
    void StoreEditingMode(int32_t mode);
    // Enters or leaves the DAW view state of the song (the tracks' own heights and note colours).
    void SetDAWView(bool on);
    // The workflow button's text for a workflow and its melody track ("Invalid" for a missing track).
    static PString FormatWorkflowLabel(int32_t workflow, int32_t melodyTrack, Song* song);
    // The Idea Tool bar's workflow menu: one choice ('wrk0', 'wrk1', 'wrk2' with the track id).
    void ChooseWorkflow(int32_t workflow, int32_t melodyTrack);
    // The note kind new notes get and that the selected notes of the focused lane are encoded to.
    void SetNoteMapping(int32_t mapping);
    // The note inspector's phrase's track is brought up to date and the layout follows.
    void RefreshNoteEditTarget();
    // The song editor panel's toolbar row, its group of editing tools and its "Generate" button; the panel
    // sets them when it builds the page (null for a view without one).
    UIElement* idea_tool_bar = nullptr;
    UIElement* idea_tool_group = nullptr;
    UIButton* generate_button = nullptr;
    // The panel's phrase transpose label ("XPose") and its selector, hidden in DAW view.
    UIElement* phrase_transpose_label = nullptr;
    UIElement* phrase_transpose_selector = nullptr;
    // The scroll group's two "Help" buttons: the editing help ('Keys') and the keyboard shortcuts ('Keyb').
    UIButton* help_keys_button = nullptr;
    UIButton* help_keyboard_button = nullptr;
    // The mouse-and-key help: a bubble above the editing help button listing the view's gestures; a second
    // call while it is open closes it.
    void ToggleKeyboardHelp();
    // The open bubble's layer (0: none).
    uint32_t keyboard_help_layer = 0;
    // The Idea Tool bar's workflow menu while the bar exists.
    UIMenuField* workflow_button = nullptr;
    // The note editing mode's note mapping group and "sel" button, built at the first entry.
    UIElement* note_mapping_group = nullptr;
    UIButton* note_selection_button = nullptr;
    // The kind of note inserted or converted to: 0 scale relative, 3 chord relative, 4 bass relative, 6
    // absolute.
    int32_t note_mapping = 3;
    // The phrase the note inspector shows a note of.
    PhraseInstance* note_edit_target = nullptr;
    // The track heights saved on entering the Idea Tool, given back when it is left.
    std::vector<std::pair<int32_t, int32_t>> saved_track_heights;
    // The DAW view's options.
    daw_view_options daw_options;
    // How often the layout was rebuilt (a mode chosen again must not rebuild).
    int32_t rebuild_count = 0;

    // ---- note selection and editing across the lanes (SongViewNoteEditing.cpp)
    // The "sel" menu's rules in menu order.
    static const std::array<selection_rule, 9>& NoteSelectionRules();
    void SetNoteInspectorTarget(PhraseEditorElement2* lane, PhraseInstance* instance, int noteIndex);
    void DeleteSelectedNotes();
    // The selected notes of every lane become one phrase "Pasted" starting at 0, the clipboard's only entry:
    // the view keeps it for the note paste, and the phrase inspector ("Phrase") gets it through this message
    // (the phrase as "phrase", lent for the call).
    void CopySelectedNotesToClipboard();
    static constexpr uint32_t kNotesCopiedCode = 0x4E437079; // 'NCpy'

    void ClearActiveInstanceExcept(PhraseEditorElement2* lane);
    bool DeselectAllNotes();
    bool DeselectNotesOfOtherTracks(Track* track);
    void OpenNoteSelectionMenu(UIButton* button);
    // A rule chosen from the "sel" menu: the note inspector's lane, else the first selected track's lane
    // selects by it; false (with a message) when there is neither.
    bool ApplyNoteSelectionRule(uint32_t code);
    // The lanes' working notes become the phrases' notes and the tracks render again.
    void CommitNoteEdits();
    // The focused lane and the note inspector's phrase while they still exist (a relayout retires lanes, an
    // edit or undo removes phrases); null otherwise.
    PhraseEditorElement2* FocusedLane() const;
    PhraseInstance* LiveNoteEditTarget() const;
    // The note inspector's target as last handed to it through note_inspector_hook: the track and the count
    // of selected notes.
    Track* note_inspector_track = nullptr;
    int32_t note_inspector_note_count = 0;
    // The clipboard phrase of the last note copy, which the note inspector pastes from (the phrase
    // inspector's clipboard holds phrases, not notes).
    std::unique_ptr<PhraseInstance> note_clipboard;
    // The last feedback message the view showed.
    PString last_feedback;

    // ---- the note accent popup of the rhythm editors (SongViewVelocityPopup.cpp)
    // "Weak", "Medium", "Strong" or "Velocity:" with its slider, next to the note (window coordinates); each
    // click writes the note's level at once and records nothing: the caller's close handler does. The
    // element must show the note; the popup closes when the element leaves its window.
    static uint32_t OpenVelocityPopup(UIWindowBase* window, PhraseEditorElement2* element, PPoint point,
                                      PhraseNoteEvent* note);
    // The button a level selects on opening (0 weak, 1 medium, 2 strong, 3 velocity, -1 none) and the
    // slider's value.
    static std::pair<int, float> AccentOpeningState(int level);

    // ---- lane services (SongViewLaneServices.cpp)
    // The undo label of a lane edit's reason (clamped into 0 to 21).
    static const char* LaneEditLabel(int reason);
    // A lane's edit ended: a new layout, "TrackContentsChanged" (not for straight lines, 6 and 8) and one
    // undo step. An edit that drew notes outside every phrase added a phrase for them: its step is the
    // addition's ("Phrase added", FinishPhraseAdd).
    void RecordLaneEdit(int reason);
    // Completes the phrase pending_phrase_editor added (SongViewPhraseAdd.cpp): the phrase's track becomes
    // every lane's active track, the new-phrase mark goes (the structure and the song's current fragment are
    // brought up to date), the phrase inspector follows the phrase, the play cursor moves to its end, the
    // layout is updated and one undo step "Phrase added" recorded; the Composition page is shown. With
    // commit the lane finishes its drag first. False (nothing done) when no phrase is pending.
    bool FinishPhraseAdd(bool commit);
    // The lane reports its edits, note picks, deselection requests and position clicks to the view.
    void InstallLaneCallbacks(PhraseEditorElement2* lane);
    // The LIVE mode rows of a track ("Offset", "Tempo", "Velocity"), each a disabled icon label and its value
    // control. The controls show the track's bytes clamped into their ranges and write them when changed.
    UIElement* GenerateLiveModeTrackUI(Track* track);
    // What the live rows show, per track; kept for the view's life, since the controls bind to it.
    live_mode_values& LiveValuesOf(Track* track);
    std::unordered_map<const Track*, std::unique_ptr<live_mode_values>> live_values;
    // This build's live-mode groups: children of the view, deleted by the next build.
    std::vector<UIElement*> live_groups;
    // Drops every reference to this build's groups (the bands' and the headers'), for a caller that takes
    // the groups away with the view's other children.
    void ForgetLiveGroups();
    // A child's clip that the window draws nothing in.
    static constexpr PRect kHiddenChildClip{0, 0, 0, 0};

    // ---- the chord held on the live input (SongViewLiveChord.cpp)
    // The editor names the held chord; the view repaints the strip at its top left that shows the name.
    void InstallLiveChordHook();
    // LIVE mode: the name, right-aligned in the timeline's header cell (left, top, right, bottom).
    void DrawLiveChordName(PDrawSurface* surface, float left, float top, float right, float bottom);
    std::unique_ptr<PFormattedText> live_chord_text;

    // ---- the band list (SongViewSegments.cpp)
    void GenerateSegmentListV2(SongFragment* shown);
    void GenerateSegmentList_AddFragment(SongFragment* chord, int32_t band_index, int32_t y);

    // ---- the layout pass (SongViewLayout.cpp)
    void RebuildLayout();
    // The master track's height for a default of value pixels at the base text size (the settings' "Default
    // master track height:"), never below a chord row and a line; the view is laid out again.
    void ApplyDefaultMasterTrackHeight(int32_t value);
    int32_t MasterTrackHeightFor(int32_t value) const;
    using UIElement::UpdateLayout;
    // structure: the song's fragment positions worked out again first; a pass made while drawing (the fit
    // following the view's width) leaves them, which only the song's edits change.
    void UpdateLayout(bool redraw, bool structure = true);
    // Gives every shown track lane one height so that all of them fit `height` beside the bands of fixed
    // height (timeline, master track, controller lanes ...), then shows the top, keeping the horizontal
    // scroll.
    void FitTracksToHeight(int32_t height);
    void LayoutSegments(SongFragment* shown);
    bool LayoutChordCell(SongFragment* chord, int segment_index, int cell_index, int y);
    // A snap or grid coarser than a whole note means one bar: it follows the signature in force at the
    // shown fragment.
    void UpdateGridAndSnap();
    TimeSignature SignatureInForce() const;

    // ---- the lane editors (SongViewLanes.cpp)
    PhraseEditorElement2* SetUpTrackPianoRoll(segmentinfo& band, Track* track,
                                              std::vector<PhraseEditorElement2*>& reusable);
    PhraseEditorElement2* SetUpCompositePianoRoll(segmentinfo& band, int band_index,
                                                  std::vector<PhraseEditorElement2*>& reusable);
    void FillHarmonyRegions(PhraseEditorElement2* editor, SongFragment* shown, bool second);
    // ---- a folder's note view (SongViewFolderNoteView.cpp)
    // The band of a folder whose eye is on shows the notes of the folder's own visible tracks over ticks
    // [start, end), each in its track's colour; the band being built is the last of `segments`. The view is
    // made anew at every build and never serves another band.
    PhraseEditorElement2* BuildFolderNoteView(Track* folder, int32_t start, int32_t end);
    bool IsFolderNoteView(const PhraseEditorElement2* roll) const;
    // This build's folder note views (also in piano_rolls).
    std::vector<PhraseEditorElement2*> folder_note_views;
    // The zoom a lane editor accepts.
    static float LaneZoom(float zoom, int32_t editorMaximum);
    static int32_t IdeaToolHeight(int32_t stored);

    // The curve editors of the controller and envelope lanes (LaneCurveEditors.h).
    LaneCurveEditors fLaneCurves{*this};

    // ---- header controls (SongViewHeaderLayout.cpp): placed at every paint for the header's height
    static bool UsesTwoHeaderRows(const TObjectList<mini_element_info*>& list, float height);
    void LayoutTrackHeaderControls(TObjectList<mini_element_info*>& list, float x, float y, float width,
                                   float height);
    // Places the header's embedded widgets (the LIVE rows) one under another from (x, y), each at its
    // laid-out size; returns the y below the last.
    float LayoutEmbeddedHeaderControls(TObjectList<mini_element_info*>& list, float x, float y);
    void LayoutFolderHeaderControls(TObjectList<mini_element_info*>& list, float x, float y, float width,
                                    float height);
    void LayoutRhythmHeaderControls(TObjectList<mini_element_info*>& list, float x, float y, float width);
    // A track band's header controls, laid out as its kind of track lays them out from (x, y).
    void LayoutTrackBandHeaderControls(segmentinfo& band, float x, float y, float width);
    // In LIVE mode a band is at least as tall as its header needs for the LIVE rows below its other
    // controls (the track's stored height stays); it cannot be dragged lower either.
    void FitTrackBandToLiveRows(segmentinfo& band);
    void LayoutControllerLaneHeaderControls(TObjectList<mini_element_info*>& list, float x, float y,
                                            float height);
    void LayoutMasterHeaderControls(TObjectList<mini_element_info*>& list, float x, float y, float height);
    void LayoutCompositeHeaderControls(TObjectList<mini_element_info*>& list, float x, float y, float height);
    void DrawHeaderControls(TObjectList<mini_element_info*>& list, PDrawSurface* surface);
    // The level meters and sliders of the track and controller lane headers (HeaderSliders.h).
    HeaderSliders fHeaderSliders{*this};
    void InvalidateIfShown();
    // The note-kind buttons of the track headers (TrackNoteConversions.h).
    TrackNoteConversions fNoteConversions{*this};
    // The editor's meter thread redraws the track headers' level meters through the view once it is installed
    // (SongViewMeters.cpp); the view takes it out again before it goes.
    void InstallTrackMeterRedraw();
    void RemoveTrackMeterRedraw();
    // One meter tick: the visible meters are redrawn (a busy window lock skips that), then the levels fall.
    void RefreshTrackMeters();
    // The title blocks the header labels share, made at first use.
    std::unique_ptr<PFormattedText> timeline_title_text;
    std::unique_ptr<PFormattedText> master_title_text;
    std::unique_ptr<PFormattedText> composite_title_text;
    std::unique_ptr<PFormattedText> voicing_title_text;
    // The voicing track's lane and its help (VoicingTrackLane.h).
    VoicingTrackLane fVoicingLane{*this};
    std::unique_ptr<PFormattedText> composite_row_text;
    // The MIDI keyboard overrides the master track's chords; the header button shows it. (Whether the master
    // track takes part in idea generation, and the workflow, are the song's generator settings.)
    uint8_t keyboard_chord_override = 0;

    // ---- track headers (SongViewTrackHeader.cpp)
    // The header background of a band with a track; x goes in as the header's left and comes out as the left
    // of its contents, with the width the colour stripe took and the indent taken from the left.
    void DrawTrackHeaderBackground(PDrawSurface* surface, segmentinfo& band, float& x, float oy,
                                   float& stripeWidth, float& indent);
    void DrawTrackHeader(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy);
    // ---- lane headers (SongViewLaneHeaders.cpp): the header cells of envelope and controller lanes, which
    // share their track's background, and both halves of the composite band. rollAbove is the piano roll of
    // the track band above an envelope lane, whose beat grid shows behind the curve.
    void DrawEnvelopeLaneHeader(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy,
                                PhraseEditorElement2* rollAbove);
    void DrawControllerLaneHeader(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy);
    void DrawCompositeTrackHeader(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy);
    void DrawCompositeTrackLane(PDrawSurface* surface, segmentinfo& band, float X, float ox, float oy);
    // The piano roll of the nearest track or composite band above the band, or null.
    PhraseEditorElement2* PianoRollAbove(const segmentinfo& band);
    // "Track separator height" + 1, at most 15: the thickness of the separators under the bands.
    static int32_t SeparatorThickness();
    uint32_t TrackHeaderColour(const Track& track) const;
    // The label colour of a track's header: "Track title", or a selected track's two.
    uint32_t TitleColourOf(const Track& track) const;
    uint32_t HeaderTintFromTrackColor(const Track& track, uint32_t colour) const;
    // The header colour scheme: 1 colour stripe, 2 stripe and header, 3 colour header, 4 colour gradient;
    // any other value paints neither stripe nor tint.
    int32_t track_header_scheme = 3;
    // The scheme in force: the editor's "trkhdr_theme", read on every paint; track_header_scheme without one.
    int32_t HeaderColourScheme() const;
    // The track under a phrase dragged over the header column: its header shows the drop hatch.
    Track* hovered_track = nullptr;
    // What each track's header was last painted in; the track name's backdrop takes it.
    std::unordered_map<const Track*, uint32_t> track_header_colors;

    // ---- drawing (SongViewDraw.cpp)
    void Draw(PDrawSurface* surface) override;
    void DrawAfterChildren(PDrawSurface* surface) override;
    void DrawSegments(PDrawSurface* surface);
    // The size the master track's chord names are drawn at: they fill their cells, up to the user's cap.
    float MasterChordFontSize() const;
    // The play cursor's line and marker, cut at the clip.
    void DrawPlayCursor(PDrawSurface* surface, float ox);
    // The cursor in window coordinates: its line over the track area and its marker above.
    PRect GetCursorRect();
    // ---- the Idea Tool column's cells, drawn only in the Idea Tool mode (SongViewIdeaColumn.cpp): each row
    // gets the view's left and top edges and the scroll origins, paints its cell between the header column
    // and the lanes, places the row's settings panel there, and restores the clip.
    void DrawIdeaColumnStrip(PDrawSurface* surface, segmentinfo& band, float X, float Y, float OX, float OY);
    void DrawIdeaColumnTimeline(PDrawSurface* surface, segmentinfo& band, float X, float Y, float OX,
                                float OY);
    void DrawIdeaColumnMasterTrack(PDrawSurface* surface, segmentinfo& band, float X, float Y, float OX,
                                   float OY);
    void DrawIdeaColumnVoicingTrack(PDrawSurface* surface, segmentinfo& band, float X, float Y, float OX,
                                    float OY);
    void DrawIdeaColumnTrack(PDrawSurface* surface, segmentinfo& band, float X, float Y, float OX, float OY);
    void DrawIdeaColumnCell(PDrawSurface* surface, segmentinfo& band, float X, float Y, float OX, float OY);
    PRect IdeaCellRect(const segmentinfo& band, float left, float rowTop) const;
    int GetCursorHeight() const { return track_area_height; }

    // ---- the play cursor (SongViewCursor.cpp)
    // quiet: from running playback, host sync or a timeline drag; no broadcast, drawn at once.
    // defer_display_redraw: from the cursor thread, which invalidates the read-outs itself.
    void SetTimelinePosition(int position, bool quiet, bool defer_display_redraw);
    // Where the cursor rests after playback stops: on the nearest beat with "snapcursor", else only when
    // within 16 ticks of one.
    static int32_t SnapStopPosition(int32_t position, bool snapCursor);
    // Scrolls while a drag leaves the lane area; false when the pointer is inside it.
    bool AutoScrollForDrag(float x);
    void NotePlaybackStart(int position, float tempo);
    static void OnPlaybackStarted(int position, float tempo, SongView* view);
    static void OnPlaybackStopped(SongView* view);
    // Moves the cursor to the editor's transport cursor, which a stop or a jump has changed.
    void FollowTransportCursor();
    // The standalone program's playing position from its own clock: the start position plus the time since
    // the start.
    int32_t ExtrapolatedPosition(int64_t nowMicros) const;
    // One poll of the cursor thread; false ends the thread. The position comes from the first song renderer
    // (the live renderer in LIVE mode): extrapolated while it plays in the standalone program, its own clock
    // while the editor plays on its own clock, the host's song time while a plug-in's host drives playback.
    bool CursorStep();
    static uint32_t CursorThread(void* view);
    // Times "TimelinePositionChanged" was broadcast (after the window's lock is let go, from any thread).
    std::atomic<int32_t> position_broadcasts{0};

    // ---- phrase selection (SongViewSelection.cpp)
    // In composite overwrite mode the selected phrases choose the selected tracks; the last becomes the
    // live input's target.
    void PhraseSelectionChanged(PhraseInstance* phrase);
    // The selected phrase sounds once ("enablepreview" and "Preview phrase for selection"): its notes, or
    // the file of an audio phrase while nothing plays. A cleared selection silences a preview.
    void PreviewSelectedPhrase(PhraseInstance* phrase);
    // The note inspector follows the selected phrase through this once it exists.
    std::function<void(PhraseInstance*)> note_inspector_hook;
    // The note inspector the lanes open ('open'), and what lets it go when the view goes first.
    Context* note_inspector = nullptr;
    std::function<void()> note_inspector_release;

    // ---- mouse presses (SongViewMouse.cpp): every press reaches the handler of the row it hit
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    // Over a note of a guitar tablature being edited the wheel transposes the selected notes; elsewhere it
    // goes by the row under the pointer (RouteWheel).
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    // ---- the wheel by the row under the pointer (SongViewWheel.cpp). With Ctrl over the timeline or the
    // master track the time axis zooms around the pointer (else the window scrolls sideways). Over a lane
    // "enable_mouse_wheel_over_tracks" decides: 0 nothing, 1 the window scrolls (Ctrl or Alt reach the lane
    // still), 2 the lane's rows scroll with momentum (Alt too) or zoom (Ctrl); Shift, and the DAW view,
    // scroll sideways. Over a controller lane its curve editor takes the wheel unless the setting keeps it
    // from there. In the header column the keyboard strip scrolls or zooms its lane; elsewhere the window
    // scrolls. Nothing while the view's mode is 5.
    void RouteWheel(PPoint point, float delta, int modifiers);
    // The trackpad goes the same way, but a lane's rows follow the fingers at once (no momentum), Ctrl with
    // the fingers sideways zooms the time axis, and the scroll bars take what the wheel would scroll.
    void Trackpad(PPoint point, float dx, float dy, int modifiers) override;
    // The row a wheel or trackpad event is for (the rows that do not scroll first), and the row whose
    // keyboard strip in the header column holds the point (none in the DAW view).
    segmentinfo* WheelRowAt(PPoint point);
    segmentinfo* WheelKeyboardStripAt(PPoint point);
    // A wheel or trackpad step as the lanes take it ("invert_piano_roll_scrolling_direction"), and what a
    // lane whose rows it moved needs after (its note range, a repaint, the composition inspector's hint).
    float WheelDirection(float delta) const;
    void LaneRowsMovedByWheel(PhraseEditorElement2* lane);
    // With "enable_mouse_wheel_on_track_sliders" a slider of a lane's header under the pointer takes the
    // wheel; false when none does.
    bool WheelHeaderSlider(PPoint point, float delta);
    // The time axis one wheel step in (delta >= 0) or out, the tick under the pointer staying under it.
    void ZoomTimeAxisByWheel(PPoint point, const segmentinfo& row, float delta);
    // The time axis at that many pixels a quarter (never below 4), the tick under the pointer staying.
    void ZoomTimeAxisTo(PPoint point, const segmentinfo& row, float zoom);
    // The momentum the wheel gives a lane's rows (WheelMomentum.h).
    WheelMomentum fWheelMomentum{*this};
    // The voicing lane when the pointer is on its keyboard strip at the header's right edge (not in the DAW
    // view); null elsewhere.
    ChordVoicingEditorElement* WheelVoicingStripAt(PPoint point);
    // Repaints after the voicing lane's rows moved and tells once how to get the automatic layout back.
    void VoicingRowsMovedByWheel();
    // The first band holding the point (view content pixels); the timeline also takes points just past its
    // end, where its end is dragged.
    segmentinfo* FindSegmentAt(int x, int y);
    // The chord cell of the master-track band whose columns hold x while y lies within the band.
    segmentphrase* FindChordCellAt(segmentinfo* segment, int x, int y, int* index = nullptr);
    // Hit tests of a point of the view (SongViewHitTests.cpp); the point gets the scroll offsets added. In
    // the header column: false right of it, else the row whose height holds the point (null below the
    // last) and the point in content pixels. In the lanes: false left of them, else the band under the
    // point, the point in content pixels and, when asked, the master-track cell under it. The pinned rows
    // (IsPinnedKind) do not scroll vertically: both tests find them at the unscrolled height. Every press,
    // drop and hover finds its band through these two.
    bool FindHeaderSegmentAt(PPoint* point, segmentinfo** band_out, PPoint* local_out);
    bool FindLaneSegmentAt(PPoint* point, segmentinfo** band_out, PPoint* local_out,
                           segmentphrase** cell_out);
    // The rows drawn in place above the tracks: the structure strip, the timeline, the master track and the
    // voicing track.
    static bool IsPinnedKind(int32_t kind);
    // The header row at a view y (pinned rows) or content y (the others); the band under content x in the
    // lanes likewise. Null where no band is.
    segmentinfo* HeaderRowAt(int viewY, int contentY);
    segmentinfo* LaneBandAt(int contentX, int viewY, int contentY);
    // The keyboard focus moves to the editor's area with this code ('work', 'mast', 'time', 'trak').
    void SetFocusArea(uint32_t code);
    // The modifier keys held now, as the view's window sees them.
    uint32_t CurrentModifiers() const;
    // The rounded scroll offsets the presses and drops work with.
    PPoint RoundedScroll() const;
    // The tick under a lane x (view content pixels) on the band, unsnapped.
    int32_t TickAtLaneX(const segmentinfo& band, int32_t contentX) const;
    // The editor's "snap" grid (ticks; 256 without an editor) and a tick rounded to it.
    int32_t SnapTicks() const;
    // A phrase dropped on a lane lands on the snap grid point nearest the tick this far left of the drop.
    static constexpr float kPhraseDropXOffset = 4;
    int32_t SnapToGrid(int32_t ticks) const;
    // One undo step with the text as its label (and the status line); kept in last_undo_label.
    void RecordUndo(const char* format, ...);
    // The context the view's broadcasts go out on: its own or its nearest ancestor's, else the window's.
    Context* OwningContext() const;
    void BroadcastChange(const char* name, void* object);
    // Which handler the last press reached; gestures whose handling has not landed stop there.
    const char* last_press_handler = "";
    PString last_undo_label;
    // How many undo steps the view has recorded.
    int32_t recorded_undo_steps = 0;
    // Every change to the song's structure: the window's lock, waited for, then the song's track lock, by
    // try-lock. False, with neither held and the user told why (kept in last_refusal), when one is refused;
    // true holds both until EndStructureEdit.
    bool BeginStructureEdit();
    void EndStructureEdit();
    PString last_refusal;
    int32_t structure_edit_window_locks = 0;
    // A press on a lane's piano keyboard strip (SongViewKeyboardStrip.cpp): a drag scrolls or, with Ctrl or
    // Alt, zooms its rows; a double click gives it back its automatic layout.
    void HandlePianoRollLeftRightClick(segmentinfo* row, PPoint point, int buttons, int clicks);
    // A vertical drag from a keyboard strip's press: each move hands on its step in pixels (down positive)
    // and whether Ctrl or Alt, which zoom, are held; the view is redrawn after each.
    void TrackKeyboardStripDrag(PPoint press, const std::function<void(float step, bool zoom)>& moved);
    // The presses other gestures handle (SongViewMouse.cpp): the rubber band, the DAW phrase drag and the
    // MIDI drag-out of phrases each stop at their own name (docs/status.md, "Song view").
    bool HandleDAWRubberboxSelection(PPoint point, int modifiers);
    // The rubber band's selection: every track lane the band (view content units, any corner order)
    // overlaps selects the phrases it covers and only those; every other track lane selects none.
    void SelectPhrasesInRubberBand(float x1, float y1, float x2, float y2);
    void HandlePhraseResizeV5(segmentinfo* segment, PPoint point, V5ResizeMode mode);
    void HandlePhraseFrontResizeV5(segmentinfo* segment, PPoint point, V5ResizeMode mode);
    // Both edge drags: the selected phrases of the segment's lane follow the pointer until the release, which
    // records one undo step.
    void ResizePhrasesByEdge(segmentinfo* segment, V5ResizeMode mode, bool front);
    void HandlePhraseDragDAWMode(segmentinfo* segment, PPoint point);
    void DragSelectedPhrasesAsMIDI(Track* track);
    // The drag of a track as an audio file (its header's drag control): the file rendered within the last
    // minute in the current export format is dragged; otherwise the standalone renders it on a thread of its
    // own and the next drag takes it. rect: the control's rectangle in window units.
    void DragAudioTrack(Track* track, PRect rect);
    void HandlePhraseLaneRightClick(segmentinfo* segment, PPoint point);
    void HandleStructureBarPress(segmentinfo* segment, PPoint point, int buttons, int clicks, int modifiers);
    // The structure strip's gestures (SongViewStructureBar.cpp).
    void ZoomStructureBar(segmentinfo* segment, int32_t tick, int modifiers);
    void DragLineBoundary(segmentinfo* segment, SongFragment* first, SongFragment* second,
                          SongFragment* pressed);
    void DragLines(segmentinfo* segment, SongFragment* dragged, int level);
    // The strip's marker of a split or boundary about to be made.
    split_marker_info split_marker;
    // The line or part a lines drag holds (null otherwise): the strip draws its boxes dimmed and edged in
    // white, so that the user sees it travel among the others.
    SongFragment* structure_drag = nullptr;
    // What a zoom into a line or part saved, for zooming back out.
    structure_zoom_state structure_zoom;
    // The timeline's pan drag (Alt): the further the pointer is from the press, the faster it pans.
    void DragSegmentHorizontally(segmentinfo* segment);
    // The timeline's zoom-and-pan drag: down zooms in, up out, and the grabbed tick follows the pointer.
    void DragAndResizeSegmentHorizontally(segmentinfo* segment);
    void ZoomTimelineToRange(bool animate, int32_t start, int32_t end);
    // A zoom's animation on the window thread: 20 steps 17 ms apart by the window's loop clock, each under
    // the window lock (a step whose lock is refused is skipped); step(last) moves the animated values,
    // apply() shows them.
    void RunZoomAnimation(const std::function<void()>& apply, const std::function<void(bool)>& step);
    // A double click on a phrase opens it by its kind (phrase editor, melody editor, recaster).
    void OpenPhraseByDoubleClick(segmentinfo* segment, PhraseInstance* instance);
    // What the last double click opened ("Phrase Editor", "Melody Editor", "MIDI Recaster") and the phrase.
    const char* last_opened_tab = "";
    int32_t last_zoom_range[2] = {0, 0};
    PhraseInstance* last_opened_phrase = nullptr;

    // ---- header clicks (SongViewHeaderClicks.cpp, SongViewCompositeHeader.cpp, SongViewMasterHeader.cpp)
    // A left press in the header column: row may be null (below the last row), point is header x and
    // content y. True when the press selected a track or went to the add-track button.
    bool HandleTrackHeaderLeftClick(segmentinfo* row, PPoint point, int clicks);
    // A right press there (SongViewHeaderRightClick.cpp): the inspector of the track, timeline or master
    // track clicked, or the add-track menu on empty header space.
    void HandleTrackHeaderRightClick(segmentinfo* row, PPoint point, int clicks);
    // 'open' to the track inspector at a window point, on the page of a controller row (1 envelope, 2 MIDI
    // controller, 0 none).
    void OpenTrackInspector(Track* track, PPoint at, int32_t page);
    void OpenAddTrackMenu(PPoint at);
    // An add-track menu choice ('inst', 'rhyt', 'audi', 'fold') as its command to the "Track" context;
    // false for an unknown code or without that context.
    bool AddTrackFromMenu(uint32_t code);
    // The first control of the list that holds the point (header x, content y); a control of id 0 ends the
    // search with none.
    mini_element_info* HeaderControlAt(TObjectList<mini_element_info*>* list, PPoint point) const;
    static PRect ControlRect(const mini_element_info& control);
    // Where a control's menu opens: its left and bottom, relative to the view and its vertical scroll.
    PPoint MenuAnchor(const mini_element_info& control) const;
    // The menus of the header controls (HeaderMenus.h).
    HeaderMenus fHeaderMenus{*this};
    void HandleCompositeHeaderClick(segmentinfo* row, int x, int y);
    void HandleMasterHeaderClick(segmentinfo* row, PPoint point);
    // In composite overwrite mode the selected phrases (editing mode 0) or notes of the other composite
    // tracks move to the target; true when something moved.
    bool MoveSelectionToTrack(Track* target);
    bool MoveSelectedNotesToTrack(const std::vector<Track*>& sources, Track* target);
    // Note editing: the tracks with selected notes become the selected tracks.
    void SelectTracksOfSelectedNotes();
    // The press on a track header's free space: selects the track, and a drag that follows reorders it.
    bool SelectAndDragTrack(Track* track, int clicks);
    void SelectTrackFromHeader(Track* track);
    void DragTrackFromHeader(Track* track);
    // One step of the drag with the track under the pointer; true when the track list changed.
    bool MoveDraggedTrack(track_drag& drag, Track* target);
    // The header's mute and solo: a muted track gets its note-offs; both change under the track lock the
    // renderer reads mute under. Shift on either clears them everywhere but on the preview track.
    void ToggleTrackMute(Track* track);
    void ToggleTrackSolo(Track* track);
    void ClearMuteAndSolo();
    void ToggleControllerMute(segmentinfo& row);
    void ToggleStructureStrip();
    void ToggleTrackIdea(Track* track);
    // The headers' generate buttons (HeaderGeneration.h).
    HeaderGeneration fHeaderGeneration{*this};
    // The master header's naming button: the chords rewritten as degrees or as letters in the key where
    // each stands, under the track lock.
    void SwitchChordNaming();
    void PressHeaderSlider(mini_element_info& control, PPoint point, int clicks);
    // The undo label a header slider's moves left for the end of their press; null when none changed the
    // song.
    const char* pending_slider_step = nullptr;
    // Opens the window's text editor over the name control; a non-empty text confirmed renames the track.
    void RenameTrack(Track* track, const mini_element_info& control);
    static constexpr int32_t kTrackRenameEditorStyle = 0x603;
    // The lanes' heights as the zooms of one track or of all of them change them (LaneHeightZoom.h).
    LaneHeightZoom fLaneZoom{*this};
    // The song fitted to the view's width (WidthFit.h).
    WidthFit fWidthFit{*this};
    // The layout drags of the rows' edges and the header column (RowSizing.h).
    RowSizing fRowSizing{*this};
    // The track, or the master track's chords, as a MIDI file dragged to another program ("drag_midi_time"
    // chooses the span); rect is the header control the bubble points at. SongViewMIDIDrag.cpp.
    void DragTrackAsMIDI(Track* track, PRect rect);
    void DragChordsAsMIDI(PRect rect);
    void BroadcastToOthers(const char* name, void* object);
    // "SongStructureChanged" to every context, this view's included, and the new layout it asks for.
    void AnnounceStructureChange();
    void InvalidateHeaderColumn();
    // Where a silenced track's note-offs go: the hook when set, else the editor's renderer.
    void SendTrackNotesOff(Track* track);
    std::function<void(Track*)> track_notes_off;
    // The settings panels of the Idea Tool column (IdeaToolPanels.cpp, the column itself in
    // IdeaToolColumn.cpp), rebuilt with the bands.
    std::unique_ptr<IdeaToolColumn> idea_tool;
    // The lane heights tracks had when idea generation was switched on for them, by track id.
    std::unordered_map<int32_t, int32_t> idea_saved_heights;
    // What the master header shows while the keyboard chord override waits for a chord.
    PString keyboard_override_label;
    // The bubble that says which master track is in use, while it may be open.
    uint32_t master_bubble_layer = 0;

    // ---- master track (SongViewMasterTrack.cpp)
    // The marker the mouse handling shows while Alt is held over a chord.
    chord_marker_info chord_marker;
    // The master track's guitar chord views and their fingerings (GuitarChordViews.h).
    GuitarChordViews fGuitarViews{*this};
    // The captions' texts: "7/8" ("-/-" for a signature no bar can have) and "120 BPM".
    static PString SignatureCaption(const TimeSignature& signature);
    static PString TempoCaption(float tempo);
    void HandleMasterTrackLeftClick(segmentinfo* segment, PPoint point, int clicks);
    void HandleMasterTrackRightClick(segmentinfo* segment, PPoint point);
    // 1 after a split (the tick in *split_tick), 0 after a glue, -1 when nothing happened.
    int SplitOrGlueChordSection(int tick, int* split_tick);
    // The popups of the scale, tempo and signature markers (MarkerValuePopups.h).
    MarkerValuePopups fMarkerPopups{*this};

    // A popup over the view: no band or caption stays hovered under it.
    void ForgetHover();
    SongFragment* last_clicked_chord = nullptr;
    // The payloads of a chord drag (the selected chords, with and without their voicings).
    std::unique_ptr<ChordProgression> drag_progressions[2];
    // The editor's chord-snap switch: on, chord edges follow "snap"; off, one beat of the signature.
    uint8_t chord_snap = 1;

    // ---- chord sections resized by their edges (SongViewResize.cpp)
    void ResizeFragment(segmentinfo* row, segmentphrase* left, segmentphrase* right);
    void ResizeFragment(SongFragment* fragment, UIElement* voicingEditor);
    void StretchChords(segmentinfo* row, segmentphrase* first);
    void ResizeTimeline(segmentinfo* row);
    // The snap unit of a chord drag at the fragment.
    int32_t ChordSnapUnit(SongFragment* fragment, bool shift) const;
    // The tick offset under a window x on the band (three truncations, as the edges are drawn).
    int32_t RowOffsetAtX(const segmentinfo& row, float x) const;

    // The last chord tool asked for, with its slot and cell (the tools record it as they open).
    void NoteChordToolRequest(const char* tool, SongFragment* slot, PRect cell, int count);
    const char* last_chord_tool_request = "";
    SongFragment* last_chord_tool_slot = nullptr;
    PRect last_chord_tool_cell{0, 0, -1, -1};
    int32_t last_chord_tool_count = 0;

    // ---- phrases moved and copied (SongViewPhraseMove.cpp)
    void HandlePhraseMove(segmentinfo* segment, PPoint point);
    // False when it moved nothing because the song was busy (the user is told).
    bool MovePhrase2(segmentinfo* segment, PPoint point);
    // Lanes that show several tracks re-lay their notes when one of those tracks changed.
    void InvalidateCompositeLanes(int32_t firstVisibleTick);

    // ---- timeline presses (SongViewTimeline.cpp)
    void HandleTimelinePress(segmentinfo* segment, PPoint point, int buttons, int clicks, int modifiers);
    // LIVE mode: a click at the tick plays, or lets go of, the section that holds it, as its trigger key
    // does.
    void PressLiveTrigger(int32_t tick);
    // The loop range: the renderer plays it, the structure selects what it covers and the editor's timeline
    // range (which the timeline inspector shows and moves) holds it.
    void ApplyLoopRange(int32_t start, int32_t end);
    // The span the lanes highlight: the editor's timeline range while it is enabled; (0, -1) for none.
    std::pair<int32_t, int32_t> HighlightedRange() const;
    // The timeline inspector's "Display Structure" switch; without the inspector there is no one to switch
    // the strip on, and it stays hidden.
    bool DisplaysStructure() const;
    // Where the "Display Structure" switch lives: null for a view outside a Composition page without a
    // timeline inspector (no strip then).
    TimelineSettings* StructureDisplaySettings() const;
    uint8_t range_drag = 0;
    // Where the last timeline click asked the renderer to seek ('sTim'); -1 before any.
    int32_t last_seek_position = -1;
    uint8_t follow_cursor = 1;

    // ---- drops (SongViewDrops.cpp; files from other programs in SongViewFileDrops.cpp)
    void MessageDropped(PPoint point, PMessage* message) override;
    void MessageDroppedOnSongView(PMessage* message);
    // Files dropped from other programs are read only up to this size.
    static constexpr int64_t kMaxDroppedFileBytes = 64 * 1024 * 1024;
    // The reason the last dropped file was refused; empty when it was taken.
    PString last_drop_error;
    // The files and phrases dropped on and dragged over the track lanes (LaneFileDrops.h).
    LaneFileDrops fLaneDrops{*this};

    // The chords dropped on and dragged over the master track (MasterTrackChordDrops.h).
    MasterTrackChordDrops fMasterChordDrops{*this};
    bool IsMasterTrackDragActive() const { return fMasterChordDrops.midi_drag_state.drag_active != 0; }

    // The choices a phrase or rhythm dropped on a phrase offers (PhraseDropChoices.h).
    PhraseDropChoices fPhraseDropChoices{*this};

    // ---- drags over the lanes (SongViewLaneDragPreview.cpp)
    // A phrase or a MIDI or audio file dragged over a track lane shows there as it would land; leaving the
    // lane takes it away again.
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    // ---- hover feedback (SongViewHover.cpp, SongViewHelpText.cpp)
    // The pointer's shape for the spot under it, which tells what a press there would do: the row and header
    // edges that resize, the loop range's ends and inside, the chord edges, Alt's split and glue with their
    // marker line, the structure strip's boundaries, the add-track row's corner. A drag keeps its cursor; the
    // lanes of notes and curves set their own. A window lock refused skips the move (the next one redoes it).
    void UpdateHoverCursor(PPoint point, UITransitMode mode, PMessage* message);
    int32_t HeaderHoverCursor(PPoint point);
    int32_t TimelineHoverCursor(const segmentinfo& row, int vx, int vy) const;
    // Alt's split or glue sets the marker line at the tick it would cut at; without Alt, captions gets the
    // cells whose scale, tempo and signature captions lie under the pointer.
    int32_t MasterTrackHoverCursor(segmentinfo& row, int vx, int vy, uint32_t modifiers,
                                   std::array<void*, 3>* captions);
    // The captions under the pointer (cells of the master track, null for none) light up in the hover
    // colour (hover[1..3]); the strips of those that change are repainted.
    void HoverMarkerCaptions(const std::array<void*, 3>& captions);
    int32_t StructureBarHoverCursor(const segmentinfo& row, int vx, uint32_t modifiers);
    // The shape the hover last asked for (-1: it left the shape as it was).
    int32_t hover_cursor = 0;
    // Sets the view's help text for the spot, built as the pointer rests there: the structure strip's
    // gestures, a chord's name, scale and tempo with the master track's gestures, a header control's use,
    // a lane keyboard's gestures.
    void UpdateHelpText(PPoint point) override;
    PString ChordCellHelpText(const segmentphrase& cell);
    // The help of the header control under local (header x, content y) in the row; empty for none.
    PString HeaderControlHelpText(segmentinfo& row, PPoint local);
    // No row is hovered any more; a lane of notes that was clears its marks (as when the pointer leaves it).
    void LeaveHoveredLane();
    // The lane under the pointer becomes the hovered row: a controller or envelope lane's curve editor marks
    // the point under the pointer, and a track's piano roll shows what a press there would do (in every
    // mode); leaving a lane clears its marks.
    void HoverLane(PPoint point, UITransitMode mode, PMessage* message);
    // A phrase or a MIDI or audio file dragged over the header column names the track whose header it is over
    // (hovered_track),
    // which shows the drop hatch: a track that takes the phrase (not an audio track or a folder).
    void HoverHeaderDrop(PPoint point, UITransitMode mode, PMessage* message);
    // The header row a drop at the window point lands on, as the drops find it: the pinned rows at the
    // unscrolled height, the others scrolled. Null below the rows.
    segmentinfo* DropHeaderRow(PPoint point);
    // A dragged progression dropped while the master track shows its picture lands as shown, whatever the
    // drop point. False when no picture takes it.
    bool DropIntoPreview(PMessage* message);

    // ---- position, playback and mode
    std::atomic<int32_t> timeline_position{0};
    int32_t track_area_height = 0;
    std::atomic<int64_t> playback_start_time{0};
    std::atomic<int32_t> playback_start_position{0};
    std::atomic<float> playback_tempo{120.0f};
    std::atomic<uint8_t> playback_running{0};
    UITimecodeView2* position_display = nullptr;  // not owned
    UITimecodeView2* position_display2 = nullptr; // not owned
    std::unique_ptr<PThread> cursor_thread;
    // Read by the cursor thread too (LIVE mode follows the live renderer).
    std::atomic<int32_t> editing_mode{0};
    uint8_t follow_playback = 1;
    uint8_t keep_cursor_at_right = 0;
    int32_t cursor_half_width = 0;

    // ---- geometry
    float pixels_per_beat = 32.0f;
    int32_t header_width = 0;
    float idea_column_width = 0;
    float saved_idea_column_width = 820.0f;
    int32_t master_track_height = 0;
    float saved_master_track_height = 0;
    int32_t line_height = 0;
    int32_t timeline_height = 0;
    int32_t triple_line_height = 0;
    int32_t chord_cell_height = 0;
    // The chord font's row (chord_cell_height follows the band's height once laid out).
    int32_t chord_font_cell_height = 0;
    int32_t chord_name_height = 0;
    int32_t composite_track_height = 256;
    int32_t content_width = 0;
    int32_t content_height = 0;
    int32_t shown_length = 0;
    int32_t fitted_ticks = 1024;
    float fitted_pixels_per_beat = 16.0f;
    int32_t show_voicing_track = 0;
    uint8_t show_idea_column = 0;
    uint8_t refill_lanes = 0;
    uint8_t composite_mode = 0;
    float pinned_rows_height = 0;
    float color_stripe_width = 8.0f;
    int32_t header_width_min = 0;
    int32_t header_width_max = 0;
    float caption_size = 16.0f;
    float track_zoom_factor = 0.4f;
    uint8_t lane_option = 0;
    int32_t zoom_animation_steps = 20;
    int64_t zoom_animation_time = 17000;
    float midi_drag_factor = 0.9f;

    // The voicing track's height when the song keeps none.
    int32_t voicing_track_height = kFallbackHeight;

    // ---- owned and referenced objects
    Song* song = nullptr;         // not owned
    TESKEditor* editor = nullptr; // not owned
    SongViewHost* host = nullptr; // not owned
    // A host its context made, kept alive for as long as the view (whose cursor thread reads it).
    std::shared_ptr<SongViewHost> keptHost;
    std::vector<segmentinfo> segments;
    PLock segment_lock;
    segmentinfo* hovered_segment = nullptr;
    std::unique_ptr<PFormattedText> ui_text;
    std::unique_ptr<PFormattedText> chord_text;
    TList<PhraseEditorElement2*> piano_rolls;
    // Set when a song is put in the view: the next build takes over no lane of the last one. A track of the
    // new song may lie where a freed one of the old lay, and its lane's views and phrases are not the new
    // track's.
    bool lanes_of_another_song = false;
    TList<PhraseEditorElement2*> fitted_editors;
    TObjectList<mini_element_info*> header_items_1;
    TObjectList<mini_element_info*> header_items_2;
    TObjectList<mini_element_info*> header_items_3;
    TObjectList<mini_element_info*> header_items_4;
    UIScrollGroup* scroll_group = nullptr;
    std::array<UIButton*, 6> add_track_buttons{};
    PhraseEditorElement2* focused_piano_roll = nullptr;
    int32_t focused_note_index = -1;
    PhraseEditorElement2* pending_phrase_editor = nullptr;
    float rubber_band[4] = {-1.0f, 0, 0, 0};
    void* hover[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t timeline_segment_index = -1;
    int32_t master_segment_index = -1;
    uint32_t workspace_shade = 0;
    uint32_t master_colors[12] = {};

    // The chord tools of the master track (MasterTrackChordTools.h). Cells and boxes are in song view
    // coordinates.
    MasterTrackChordTools fChordTools{*this};

    // A point of the song view in the window's coordinates.
    PPoint ToWindowPoint(PPoint point) const;
    UIWindowBase* ChordToolWindow() const;
    // Runs the work on the window's thread, under its lock, once the event being handled has returned (and
    // not at all once this view has gone): a handler whose work deletes the element it runs in, such as a
    // list refilled or a layer closed, leaves that work to here, so the window never hands the event's
    // release to an element another thread has just freed.
    void AfterThisEvent(UIWindowBase* window, std::function<void()> work);
    // The context whose settings and layer records the chord tools use; null in tests of the view alone.
    SongEditorContext* chord_context = nullptr;

    // The line-by-line song structure view of editing mode 5 (SongStructureView.h).
    SongStructureView fStructureView{*this};

private:
    void StartCursorThread();
    void StopCursorThread();
    // The move itself, under the window's lock; true when it is to be announced.
    bool MoveCursor(int position, bool quiet, bool defer_display_redraw);
    void UpdateDisplays(int32_t position, bool redraw);
    void BroadcastPosition();
    bool FollowCursor(const PRect& cursor);
    void CreateAddTrackButtons();
    // An add-track button's click: drawn pressed, then after kAddTrackPressedLook µs the "Track" context is
    // asked for the track and the button let go.
    void PressAddTrackButton(UIButton* button, uint32_t what);
    static constexpr uint64_t kAddTrackPressedLook = 100000;
    void AddTrackBand(Track* track, int32_t laneX, int32_t bandWidth, int32_t& y, SongFragment* shown,
                      std::vector<PhraseEditorElement2*>& reusable);
    void DeleteUnusedPianoRolls(std::vector<PhraseEditorElement2*>& unused);
    void ClearSegments();
    // Which tracks get a band: hidden ones (composite mode, the metronome and live copies) and the children
    // of closed folders do not.
    void MarkTracks();
    bool TrackIsShown(const Track* track) const;
    void SetScrollRange(bool redraw);

public:
    // Keeps the scroll offset within the content.
    void ClampScroll();
    // Scrolls to the offsets at once (held inside the content) and repaints the scroll bars there.
    void ScrollShowingBars(PPoint scroll);

private:
    int32_t LaneX() const
    {
        return static_cast<int32_t>(static_cast<float>(header_width) + idea_column_width);
    }
    int32_t BandWidth(int32_t length) const;
    int32_t VoicingHeight() const;
    int32_t ScaledMinHeight() const;
    uint32_t ChordCellColor(SongFragment* chord) const;
    void DrawPinnedRow(PDrawSurface* surface, segmentinfo& band, float left, float top, float ox);
    void DrawScrolledRow(PDrawSurface* surface, segmentinfo& band, float left, float ox, float oy);
    void DrawStructureStrip(PDrawSurface* surface, segmentinfo& band, float y, float ox);
    void DrawTimelineRow(PDrawSurface* surface, segmentinfo& band, float y, float ox);
    // The master track's lane (SongViewMasterTrackDraw.cpp): left is the view's left edge, top its top edge
    // (the band is pinned), ox the left edge minus the horizontal scroll.
    void DrawMasterTrack(PDrawSurface* surface, segmentinfo& band, float left, float top, float ox);
    void DrawChordMarker(PDrawSurface* surface, float top);
    // The cell's scale, tempo and signature captions in the strip below it (top: the strip's top); records
    // where each went for the presses.
    void DrawMarkerCaptions(PDrawSurface* surface, segmentphrase& cell, float left, float top);
    void PlaceLaneEditor(PhraseEditorElement2* roll, const segmentinfo& band);
    void ConfigureLane(PhraseEditorElement2* editor, const segmentinfo& band, const Track* track);

    // The window thread sets it as the song's structure changes (without the window's lock, from a message
    // handler); the cursor thread reads it under that lock while the song plays.
    std::atomic<SongFragment*> active_fragment{nullptr};
    // The listener to the editor's transport cursor; 0 without an editor.
    int32_t fCursorListener = 0;
    // False once the view is gone: the close handlers of the layers it opened may run after it, when the
    // window removes its layers on the way out.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
    // Per view: the destructor sets it and joins the thread.
    std::atomic<bool> fCursorStop{false};
    // Piano rolls whose band went away at the last rebuild; freed at the next one (see the builder).
    std::vector<PhraseEditorElement2*> fRetiredPianoRolls;
    bool fMetersInstalled = false;
};
