#pragma once

#include "editor/songview/StructureViewSettings.h"
#include "framework/PPoint.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "model/song/TimeSignature.h"

#include <cstdint>
#include <memory>
#include <vector>

class PDrawSurface;
class PMessage;
class PhraseEditorElement2;
class Scale;
class SongFragment;
class SongView;
class UIButton;
class UIChordsBar;
class UIChordsBarBox;
class UIColorControl;
class UIElement;
class UIScaleController2;
class UIScrollGroup;
class UISignatureController;
class UITempoController2;
class UIURLString;
struct ui_data_position;

// The song view's line-by-line structure view (editing mode 5): its rows of parts and lines with their
// structure bars and chords bars, the edits made from them, and the rows it retires. A class of its own
// because the rows and their records exist only while the view is in that mode; the view switches it on and
// off and gives it its song, window and undo steps.
class SongStructureView
{
public:
    explicit SongStructureView(SongView& view);
    ~SongStructureView();
    SongStructureView(const SongStructureView&) = delete;
    SongStructureView& operator=(const SongStructureView&) = delete;

    // ---- the line-by-line song structure view, editing mode 5 (SongViewStructureView.cpp): a title row, the
    // composition's structure bar, and per part a header row followed by one row per line. The rows are
    // children of the view, which sits in song_view_scroll_group meanwhile.
    void EnterSongViewMode();
    // Back to the arrangement: the rows go, scroll_group takes the view again.
    void LeaveSongViewMode();
    // Every row built again from the song; a no-op outside mode 5.
    void RegenerateSongView();
    // Takes the rows out of the view and keeps them until no row's handler runs (the view's own children, the
    // lane editors and the add-track buttons, stay its own).
    void RetireSongViewRows();
    // Ends the drag previews of the note displays, which are phrases of their tracks until the drag ends:
    // the view that goes takes them along (a display taken out of the window ends its own).
    void EndNoteDisplayDrags();
    PhraseEditorElement2* CreateLineNoteDisplay(SongFragment* line);
    // The text layers' results. An empty title or name becomes "Untitled"; an unchanged text changes
    // nothing (false). A renamed part or line records one undo step and announces the fragment.
    bool SetSongTitle(const PString& text);
    bool SetComposerName(const PString& text);
    bool RenameStructureFragment(SongFragment* fragment, const PString& text);
    // The part takes the colour (alpha forced opaque), its lines colours derived from it; no undo step.
    void RecolourPart(SongFragment* part, uint32_t argb);
    // The hue, chroma and lightness picker a Ctrl-click on a part opened (it owns the picker's layer, which
    // closes when the next one opens or the view goes); null before the first.
    std::shared_ptr<UIColorControl> structure_colour_picker;
    // A press on a part or line button: Ctrl the colour selector (parts), a single non-left click the name
    // layer, two clicks the arrangement zoomed to the fragment.
    void StructureButtonPressed(SongFragment* fragment, UIButton* button, int buttons, int clicks,
                                int modifiers);
    // A Play button's new state: 1 plays the fragment's range (to the song's end with toEnd), 0 stops.
    void PlayStructureFragment(SongFragment* fragment, UIButton* button, int32_t state, bool toEnd);
    // One undo step each, under the window's lock and then the song's, both by try-lock: a refused lock
    // changes nothing, records nothing and shows why (false).
    bool DuplicateStructureFragment(SongFragment* fragment);
    bool DeleteStructureFragment(SongFragment* fragment);
    // A name button dragged: the 'part' or 'line' message with the fragment and its picture.
    void StartStructureNameDrag(SongFragment* fragment, UIButton* button, PPoint where);
    // The picture a name drag shows: a part's whole header row as its window shows it (in the row's window
    // coordinates), a line's name on a button of its colour at the button's own size. False when there is
    // nothing to draw into.
    bool DrawStructureNameDragImage(SongFragment* fragment, UIButton* button, PDrawSurface* image) const;
    // A header dropped on target's name button: a part before a part, a line before a line (into its part)
    // or first into a part; one undo step, made under the window's and the song's locks. False, with
    // nothing changed, for a refused lock, a drop of the wrong kind (said in the window) or one that leaves
    // the order as it is.
    bool DropOnStructureName(SongFragment* target, const PMessage* message);
    // The view options, stored in the song editor context when the view has one.
    structure_view_settings StructureViewSettings();
    // The "View options" menu: six labelled choices; the two sizes rebuild the rows.
    UIElement* PrepareSongViewViewMenu();
    UIScrollGroup* song_view_scroll_group = nullptr;
    UIButton* view_options_button = nullptr;
    UIURLString* song_title_label = nullptr;
    UIURLString* composer_label = nullptr;
    TList<UIChordsBar*> chords_bars;
    // The line buttons of the current rows.
    TList<UIButton*> aux_elements;
    // How often the rows were built, and the reason the last edit was refused.
    int32_t song_view_regenerations = 0;
    PString last_structure_refusal;
    // Above 0 while a handler of a row runs (the rows it lives in must outlive it).
    int32_t structure_handler_depth = 0;
    // Chord previews a click on a chords bar's box asked for.
    int32_t structure_chord_previews = 0;
    // The chord tool number the last right-click on a chords bar's box chose.
    int32_t last_chord_tool_for_click = -1;

    // ---- structure bars (SongViewStructureBar.cpp): scale, tempo and signature in force at a fragment, with
    // an override box each for parts and lines. Null is the current song's composition.
    UIElement* CreateStructureBar(SongFragment* fragment);
    void UpdateStructureBarState(SongFragment* fragment, UIScaleController2* scale, UIButton* scaleBox,
                                 UITempoController2* tempo, UIButton* tempoBox,
                                 UISignatureController* signature, UIButton* signatureBox);
    // What the bar shows. A tempo of -2 and a signature of 0/255 stand for the host's; a bad value is never
    // used: the walk goes on to the parent.
    float StructureTempoInForce(const SongFragment* fragment) const;
    TimeSignature StructureSignatureInForce(const SongFragment* fragment) const;
    TimeSignature HostSignatureForBar() const;
    float HostTempoForBar() const;
    // The plug-in follows its host's tempo while the composition's own tempo is below 0.
    bool FollowsHostTempo() const;
    void ToggleScaleOverride(SongFragment* fragment, UIScaleController2* control, bool on);
    void ToggleTempoOverride(SongFragment* fragment, UITempoController2* control, bool on);
    void ToggleSignatureOverride(SongFragment* fragment, UISignatureController* control, bool on);
    void StructureScaleChosen(SongFragment* fragment, const Scale& scale);
    void StructureTempoChanged(SongFragment* fragment, float tempo);
    void StructureSignatureChanged(SongFragment* fragment, TimeSignature signature);

    // ---- the chords bar of a line (SongViewLineChords.cpp)
    UIChordsBar* PrepareChordsBarForLine(SongFragment* line);
    // Grows the line by delta ticks (time inserted after the slot at its end) or shrinks it (time removed
    // before its end, never past the song's start).
    void ChangeLineLength(SongFragment* line, int32_t delta);
    // A busy window or song lock: the line keeps its length, nothing is recorded, a message says why.
    void RefuseLineLengthChange();
    void OpenChordToolForClick(SongFragment* slot, UIChordsBarBox* box, uint32_t modifiers);
    // Marks the box under the playing position in every chords bar; -1 (or a stopped player) clears them.
    void HighlightPlayingChordBoxes(int position);
    // The rows of the previous structure view build: a row's own handler may start a rebuild, so the rows
    // live on (out of the window) until a build that no row handler is running in.
    std::vector<std::unique_ptr<UIElement>> fRetiredSongViewRows;
    // The line-by-line view has taken the add-track buttons out of the view: they are nobody's children then.
    bool fAddTrackButtonsOut = false;
    // The arrangement's scroll record while the structure view scrolls the view in its own group.
    std::unique_ptr<ui_data_position> fArrangementScroll;
    // The view options of a view without a song editor context.
    own_structure_settings fOwnStructureSettings;

private:
    SongView& fView;
};
