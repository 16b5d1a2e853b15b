#pragma once

#include "editor/songview/ChordToolLayers.h"
#include "editor/timeline/TimecodeOptions.h"
#include "editor/timeline/TimelineSettings.h"
#include "framework/Context.h"
#include "model/song/TrackIdeaSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AIProgressionTarget;
class BrowsersWindow;
class DockedBrowsersArea;
class ChordPreviewStopper;
class ChordProgression;
class PhraseDef;
class PhraseEditorElement2;
class PMessage;
class Song;
class SongFragment;
class SongView;
class UITabGroup;
class SongViewHost;
class TESKEditor;
class UIButton;
class UIElement;
class UIFlowRow;
class UIMenuField;
class UIPopUp;
class UIScrollGroup;
class UITimecodeView2;
class UIWindowBase;
struct EditorOptionValues;
template <typename T> class UIUniversalController2T;

// The "songeditor" context behind the Composition page: it keeps the song view's persisted settings, hears
// the broadcasts that make the view refresh, and builds the page around the view.
class SongEditorContext : public Context
{
public:
    SongEditorContext(TESKEditor* editor, Context* parent, SongViewHost* host);
    ~SongEditorContext() override;

    // The editor's Composition page context and its song view, or null while the editor has none (a plug-in
    // instance finds its own: the context is a child of that editor's bus).
    static SongEditorContext* Of(TESKEditor* editor);
    static SongView* SongViewOf(TESKEditor* editor);

    void SetSong(Song* song);
    // Both read-outs show the view's position, redrawn when the window's lock can be taken.
    void RefreshTimecodeViews();
    // After the timeline's formats changed: the read-outs, the timeline inspector and the rulers show them.
    void TimeFormatsChanged();
    void RecordNoteEdit(int kind);
    // The undo label of a note edit of that kind.
    static const char* NoteEditLabel(int kind);
    bool MessageReceived(PMessage* message) override;
    // A dragged item the window found no taker for: the song view takes it when the point (window
    // coordinates) lies in its scrolled area. False otherwise.
    bool DropInSongViewArea(PMessage* message, PPoint point);
    // The page: the transport row with the position read-outs, the toolbar and the view in its scroll group.
    UIElement* CreatePanel();
    // The toolbar spacer's width such that the controls after it start where the phrase lanes do; called at
    // the view's layouts (the window's first among them) and while the header column is resized.
    void AlignToolbarSpacer();
    // The song view's scroll bars zoom from the ends of their thumbs (SongEditorScrollZoom.cpp). The
    // horizontal hook: size is the content's new width in pixels; mode 0 (the thumb's far end moved) keeps
    // the tick at the view's left edge still, mode 1 (its near end) the tick at the right edge, any other
    // mode scrolls to size × factor. The scale never leaves 1..1024 pixels per beat, nor the content the
    // view's width.
    void OnSongViewHorizontalZoom(float size, float factor, int mode);
    // The vertical hook: the lanes share the height size, scrolled to size × factor.
    void OnSongViewVerticalZoom(float size, float factor);
    // The "Keyboard Shortcuts" page of the "Settings" tab, shown ('Keyb').
    void ShowKeyboardShortcutSettings();
    // The toolbar spacer's width for the editor's "font_size_delta".
    static float ToolbarSpacerWidth(int32_t fontSizeDelta);

    // A button of the toolbar and the transport row: an icon button of the toolbar's size with the rounded
    // hover, its icon at scale times that size in the colour of its theme entry (see ToolbarIconColour).
    UIButton* CreateToolbarIconButton(const char* label, uint32_t icon, const char* help, uint32_t themeEntry,
                                      float scale, bool momentary, std::function<void(UIButton*)> click);

    // ---- the toolbar's mode button (SongEditorModeMenus.cpp)
    // A left click opens the editing-mode menu; another button opens the LIVE options while the view is in
    // LIVE mode, else the editing-mode menu too. Each menu is built anew at each opening; the caller owns it.
    void ModeButtonClicked(UIButton* button);
    UIElement* CreateEditingModeMenu();
    // The LIVE options: the left hand's base key, key assignment, trigger mode and its timing, and the right
    // hand's split point, transpose, play mode and the play mode settings.
    UIElement* CreateLiveModeMenu();
    // The DAW view options: how track sizes, note colours, controllers, phrase mute buttons and names show
    // in DAW view (the editor's settings), and a slider that sets every track's height at once.
    UIElement* CreateDAWModeMenu();
    // The song view takes the editor's DAW view settings.
    void ApplyDAWOptions();
    // The value of the DAW menu's "Reset all track heights to" (clamped when the menu is built).
    float& TrackHeightsValue() { return fTrackHeights; }
    UIButton* ModeButton() const { return fModeButton; }
    // The mode button shows the icon of the editing mode (called at every switch of mode).
    void UpdateModeButtonIcon(int32_t mode);

    // ---- the toolbar's track menu (SongEditorTrackMenu.cpp)
    // The commands on the whole track list, built anew at each opening; the caller owns it.
    UIElement* CreateGlobalTrackMenu();
    // ---- the menus of stored states behind the undo and redo buttons (SongEditorHistoryMenus.cpp)
    // The undo target and every older state, or the redo target and every newer one, each a button that
    // returns the composition to it; from 20 states on a scroll list at most 3/4 of the window high.
    UIElement* CreateLastStatesMenu();
    UIElement* CreateNextStatesMenu();
    static UIElement* CreateStatesMenu(TESKEditor* editor, bool ahead);
    // The same, sized for window (may be null: a list one row high) rather than the editor's window.
    static UIElement* CreateStatesMenu(TESKEditor* editor, bool ahead, UIWindowBase* window);
    // Returns the composition to the state, says why when it cannot, and closes the menu of button.
    static void ReturnToHistoryState(TESKEditor* editor, UIButton* button, int32_t id);
    // The toolbar's "Undo" and "Redo": a left click is one step ('HUnd', 'HRed' to the editor's window), any
    // other click opens the menu of past states or of states ahead at the button.
    UIButton* CreateHistoryButton(bool redo);
    void HistoryButtonClicked(UIButton* button, bool redo);
    UIButton* UndoButton() const { return fUndoButton; }
    UIButton* RedoButton() const { return fRedoButton; }

    // ---- the toolbar's editing options (SongEditorToolbarOptions.cpp)
    // The choices of the snap (ticks; "Off" is 1), grid ("(Snap)" is 0) and phrase transpose controls.
    static UIUniversalController2T<int>* CreateToolbarSnapControl();
    static UIUniversalController2T<int>* CreateToolbarGridControl();
    static UIUniversalController2T<int>* CreateToolbarTransposeControl();
    // "Preview": a left click switches the previews on or off ("enablepreview"), a right click opens the
    // menu of which previews sound.
    void PreviewButtonClicked(UIButton* button);
    // The preview menu: an item per flag of "phrasepreview" and "notepreview", marked when it is set; the
    // item's data is its index, which ApplyPreviewOption flips (false for the separator or past the end).
    static void BuildPreviewOptionsMenu(UIPopUp& menu, EditorOptionValues& options);
    static bool ApplyPreviewOption(EditorOptionValues& options, int32_t index);
    UIUniversalController2T<int>* SnapControl() const { return fSnapControl; }
    UIUniversalController2T<int>* GridControl() const { return fGridControl; }
    UIUniversalController2T<int>* TransposeControl() const { return fTransposeControl; }
    UIButton* TransposeLabel() const { return fTransposeLabel; }
    UIButton* PreviewButton() const { return fPreviewButton; }
    // The menu's composite switch: the song's flag, the structure told, one undo step.
    void SetCompositeMode(bool on);
    // The open menu's composite box shows the song's flag (switched elsewhere, by its shortcut).
    void RefreshCompositeBox();
    // "Add track from template": the field's chosen template becomes a new last track, selected and shown.
    // False, with the error shown, when nothing is chosen or the template does not load.
    bool AddTrackFromTemplate(UIMenuField* field, UIButton* clicked);

    SongView* GetSongView() const { return fSongView; }

    // ---- the docked library browsers
    // The resize bar and the browsers' tab group at the right of the page row; nothing when no browser is
    // built. The stored configuration is applied.
    void AddDockedBrowsers(UIElement* row);
    // Bit 0: the browsers area is shown; the bar alone shows in state 2.
    void SetBrowsersConfig(int32_t config);
    // Selects a browser tab and shows the area when it is hidden.
    void ShowBrowserTab(int32_t index);
    // With "open browsers in a separate window" on, the configuration's bit 0 shows or hides
    // the browsers' own window instead (see BrowsersWindow); switching the option takes effect at the next
    // configuration change. Shown in the place the option does not name (switched while they were shown):
    // the Browsers button then moves them rather than hiding them.
    bool BrowsersMisplaced() const;
    // The browsers' own window was closed by its close button: they count as hidden.
    void BrowsersWindowClosed();
    // The browsers leave their own window for the page again, and the window goes (the editor's end, a
    // plug-in's view closing).
    void DockBrowsers();
    // A plug-in's view has opened: browsers shown in their own window show there again (one shown while no
    // view was on the screen stayed off it), without taking the keyboard from the editor. Editor window's
    // thread.
    void ReopenBrowsersWindow();
    // The Browsers button beside the main tabs shows the configuration's bit 0.
    void RefreshBrowsersButton();
    // A phrase chosen in the phrase browser (non-zero state: its one-click replace is on) replaces every
    // selected phrase of the composition under the song's lock, as one undo step. Whether anything changed.
    bool ReplaceSelectedPhrasesWithChosen(int32_t state, PhraseDef* phrase);
    // A progression chosen in a browser with one-click replace on is written into the shown part, line or
    // every line of the composition, as one undo step. Whether anything changed.
    bool WriteChosenProgression(int32_t state, ChordProgression* progression);
    // The phrase browser's one-click preview: 1 on (the browser plays the choice; the replaced phrase stays
    // silent), 0 off, -1 no phrase browser (nothing is previewed). Set by that browser.
    std::function<int32_t()> phraseBrowserPreview;
    UITabGroup* BrowserTabs() const { return fBrowserTabs; }
    UIElement* BrowsersArea() const;
    // Before a layout of the page at rowWidth: the docked browsers leave the page the room its header's
    // widest part and its upright scroll bar need, as far as their least width allows.
    void FitDockedBrowsers(float rowWidth);
    SongFragment* ActiveView() const { return fActiveView; }
    // Where the active view is kept: the structure diagram's views read it to mark the node in view.
    SongFragment** ActiveViewSlot() { return &fActiveView; }
    UITimecodeView2* PrimaryTimecode() const { return fPrimaryTimecode; }
    UITimecodeView2* SecondaryTimecode() const { return fSecondaryTimecode; }
    UIElement* ToolbarSpacer() const { return fToolbarSpacer; }
    // The timeline's display settings (formats, display mode): the timeline inspector's, kept in its context
    // state; the context's own when no timeline inspector was built.
    TimelineSettings& Timeline();
    // What a timecode view's "Timecode Options" act on.
    TimecodeOptionsTarget TimecodeOptions();

    // The section viewed alone most recently, and the view state when it was left.
    struct last_section
    {
        SongFragment* section = nullptr;
        int32_t rangeStart = 0;
        int32_t rangeEnd = 0;
        uint8_t rangeSet = 0;
        int32_t position = 0;
        uint8_t playSwitch = 0;
        uint8_t loopSwitch = 1;
        float pixelsPerBeat = 1.0f;
        float scroll[2] = {-1.0f, -1.0f};
        float visible[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    };
    const last_section& LastSection() const { return fLastSection; }
    // 'TogP' (play) and 'Togl': from a part or line to the whole composition, or back to the section viewed
    // last with the view state it was left in; play starts playback afterwards.
    void SwitchActiveView(bool play);

    // Persisted settings (bound to the keys of the same names).
    int32_t browsers_config = 1;
    int32_t browsers_labels = 1;
    float browsers_width = 200.0f;
    float browsers_height = 400.0f;
    // Where the browsers' own window was last: its top-left corner on the screen (negative: never placed)
    // and its height (window units; 0: none). Its width is browsers_width.
    PPoint browsers_window_place{-1.0f, -1.0f};
    float browsers_window_height = 0.0f;
    float last_tonnetz_width = 400.0f;
    float last_tonnetz_height = 200.0f;
    int32_t jump_to_next_chord = 1;
    int32_t scale_suggestions_group_state = 0;
    int32_t show_borrowed_chords = 1;
    int32_t show_substituted_chords = 1;
    int32_t show_chords_on_scale = 1;
    int32_t show_chord_builder = 0;
    int32_t show_passing_chords = 0;
    int32_t show_bass_pedal_chords = 0;
    int32_t show_pedal_chords = 0;
    int32_t show_chromatic_mediant_chords = 0;
    int32_t show_pivot_chords = 0;
    int32_t show_chord_builder_in_cof = 1;
    int32_t show_chord_voicing_editor = 0;
    int32_t dont_show_quick_suggestions_when_palette_is_open = 0;
    int32_t co5th_show_flats = 1;
    int32_t co5th_show_parallel_minor = 1;
    int32_t co5th_show_major_minor_rings = 0;
    int32_t co5th_color_scheme = 1;
    int32_t co5th_set_scale_option = 0;
    float songview_pe_height = 2.0f;
    float songview_chordsbar_height = 1.5f;
    int8_t songview_preview_chord_for_click = 1;
    int8_t song_view_right_click = 1;
    int8_t song_view_shift_right_click = 2;
    int8_t song_view_ctrl_right_click = 0;
    int32_t allowret = 1;
    int32_t expectm = 0;
    // Drops the page took and handed to the song view, and panics shown after a right-click stop.
    // 'Gen!': the song's generation settings make a part under the window's lock, one undo step "Idea
    // generated". generation_feedback keeps the last status or refusal shown; ideas_generated counts runs.
    void GenerateIdea();
    // Track idea entries that a clear, load or paste took out of a track: a panel may still show them, so
    // they are freed after the next rebuild ('Rege').
    void RetireIdeaEntries(DroppedIdeaEntries&& entries) { fRetiredIdeas.push_back(std::move(entries)); }
    size_t RetiredIdeaEntryCount() const { return fRetiredIdeas.size(); }
    PString generation_feedback;
    int32_t ideas_generated = 0;
    int32_t drops_taken = 0;
    int32_t panics_shown = 0;
    // The chord tool layers the song view opens, and the state of its quick suggestions.
    ChordToolLayers chord_tools;
    // The layer the file menu button opened last (0: none); 'NAI!' closes it.
    uint32_t file_menu_layer = 0;

    // ---- the neural composition command (SongEditorAIComposition.cpp)
    // The "AI suggestions" toolbar button (null before the page is built).
    UIButton* AIButton() const { return fAIButton; }
    // The toolbar's "VKey" button (null before the page is built).
    UIButton* KeyboardButton() const { return fKeyboardButton; }
    // Its click: the options layer, or at once with the last settings (Ctrl or another button than the
    // left one); the settings page and a message while the model is not installed.
    void AISuggestionsClicked(UIButton* button);
    // The options' "Create" or "Create/Continue": posts the generation job 'AIco' to the editor window.
    void AICreateClicked(UIButton* button);
    // The job: creates or continues the composition with the local generator, on the window's thread.
    bool RunAICompositionJob();
    // The layer that shows the options (0: none open).
    uint32_t AIOptionsLayer() const { return fAIOptionsLayer; }

    // ---- the language-model settings (SongEditorAISettingsMenu.cpp)
    // The menu of the assistant's musical hints (genre, mood, harmonic complexity, the scale to stick to)
    // and of the chat service (model, temperature, reply limit, the token parameter's name), new for the
    // caller, which shows it in a layer. Its controls write the editor's settings and the chat client
    // directly; opening it clears the right-click hint.
    UIElement* CreateAISettingsMenu();
    // The gear button "AI" that opens that menu below itself, in its window; the editor's song editor
    // context builds the menu at each click.
    static UIButton* CreateAISettingsButton(TESKEditor* editor, const char* help);
    // The progression of the assistant's last progression reply, with the scale it came on.
    // Made on first use; a request holds its own share while it runs.
    const std::shared_ptr<AIProgressionTarget>& AIProgression();
    // Fills target (emptied first) with that progression's result panel; its scale is offered only while
    // the suggestions do not stick to a scale of their own.
    void ShowAIProgressionResult(UIElement* target);

private:
    // The information icon and the two help buttons under the track headers, beside the horizontal bar.
    void AddScrollCornerButtons(UIScrollGroup* scroll);
    // Both bars of the song view's group call the zoom hooks above.
    void InstallScrollZoomHooks(UIScrollGroup* scroll);
    void HandleEvent(PMessage* message);
    // What the editor's language-model replies ask of the song view: a new layout, a chord slot's place.
    void InstallAIViewHooks();
    void ActiveViewChanged(SongFragment* fragment);
    void SetEditingMode(int32_t mode);
    // The song's phrase envelope editing, switched by every mode change (modes 2 and 3 turn it on).
    void SetEnvelopeEditing(bool on);
    // An editing-mode menu entry: the envelope flag, the view's mode, the broadcast, the menu closed.
    void ChooseEditingMode(int32_t mode, UIButton* clicked);
    void TimecodeEntered(PMessage* message, bool primary);

    TESKEditor* fEditor = nullptr;
    // Whether this context lent the editor's models folder setting to the local generator's files.
    bool fLentModelFileHost = false;
    // The standalone program's host when none was given.
    // Shared with the views it serves: the window tree may delete a view after this context has gone.
    std::shared_ptr<SongViewHost> fOwnedHost;
    SongViewHost* fHost = nullptr;
    Song* fSong = nullptr;
    SongFragment* fActiveView = nullptr;
    SongView* fSongView = nullptr;
    // Gives the view the editor's held view state when a composition brought new state; false otherwise.
    bool TakeHeldViewState();
    // The read-outs, an open timeline inspector and the ruler show formats a composition brought.
    void ShowTimeFormats();
    // The editor's held-view-state count the view last took.
    uint32_t fTakenViewState = 0;
    UIElement* fPanelRoot = nullptr;
    UIElement* fBrowsersBar = nullptr;
    DockedBrowsersArea* fBrowsersArea = nullptr;
    // The page's scroll group and the header's rows that break into lines: what the page needs beside the
    // docked browsers.
    UIScrollGroup* fPageScroller = nullptr;
    std::vector<UIFlowRow*> fHeaderRows;
    // The transport inspector's bar in the header's first row, and the gap kept after it.
    UIElement* fTransportBar = nullptr;
    static constexpr float kTransportGap = 8;
    UITabGroup* fBrowserTabs = nullptr;
    std::unique_ptr<BrowsersWindow> fBrowsersWindow;
    // The width that window was made at (window units).
    float fBrowsersWindowMadeWidth = -1;
    // An opening of that window waits for the window build to end.
    bool fBrowsersWindowPending = false;
    // The opening at the start, which leaves the keyboard where it is (a notice may be waiting for it).
    bool fBrowsersWindowQuiet = false;
    void ShowBrowsersInOwnWindow();
    // Keeps the shown window's width, place and height for its next opening.
    void KeepBrowsersWindowFrame();
    UIElement* fToolbarSpacer = nullptr;
    UIButton* fModeButton = nullptr;
    // "Reset all track heights to": not kept between runs.
    float fTrackHeights = 20.0f;
    // The composite box of the open track menu; the menu clears it when it goes.
    std::shared_ptr<UIButton*> fCompositeBox = std::make_shared<UIButton*>(nullptr);
    UIButton* fAIButton = nullptr;
    std::shared_ptr<AIProgressionTarget> fAIProgression;
    uint32_t fAIOptionsLayer = 0;
    UIButton* CreateAIButton();
    // The "VKey" button of the editing options: opens and closes the virtual keyboard, pressed while it is
    // shown.
    UIButton* fKeyboardButton = nullptr;
    UIButton* CreateVirtualKeyboardButton();
    // Snap, grid, preview, the keyboard and transpose, in the toolbar's order.
    void AddEditingOptions(UIElement* options);
    void RedrawSongView();
    UIUniversalController2T<int>* fSnapControl = nullptr;
    UIUniversalController2T<int>* fGridControl = nullptr;
    UIUniversalController2T<int>* fTransposeControl = nullptr;
    UIButton* fTransposeLabel = nullptr;
    UIButton* fPreviewButton = nullptr;
    UIButton* fUndoButton = nullptr;
    UIButton* fRedoButton = nullptr;
    // The transport row's "Drag" button and its press (SongEditorDragButton.cpp).
    UIButton* CreateDragButton();
    void DragButtonPressed(UIButton* button);

public:
    // The Drag button's options (right click): which tracks and which span are dragged, program changes and
    // chord markers in the file, and the audio drag's format, decay and file name.
    UIElement* PrepareDragOptionsMenu();

private:
    std::vector<DroppedIdeaEntries> fRetiredIdeas;
    // The view's horizontal scale so that the composition fills its width, then a new layout.
    void FitSongHorizontally();
    UITimecodeView2* fPrimaryTimecode = nullptr;
    UITimecodeView2* fSecondaryTimecode = nullptr;
    last_section fLastSection;
    TimelineSettings fTimeline;
    // Ends the chord previews that short clicks on the chord tools leave sounding.
};

// Fills the editor's panel registry slot of the song editor: the context and its page.
void RegisterSongEditorPanel(TESKEditor& editor, SongViewHost* host);
// The broadcasts of a changed phrase selection and of changed track contents, heard by the sender too.
void PostPhraseSelectionChanged(Context* sender, void* object, PhraseEditorElement2* editor);
void PostTrackContentsChanged(Context* sender, void* object, void* editor);
