#pragma once

#include "ai/AIConditions.h"
#include "editor/AIChatPort.h"
#include "editor/BackgroundSongUse.h"
#include "editor/CustomLibraryLoaders.h"
#include "editor/EditorAIRequests.h"
#include "editor/EditorAIState.h"
#include "editor/EditorExports.h"
#include "editor/EditorLiveMode.h"
#include "editor/EditorMerge.h"
#include "editor/EditorOptionValues.h"
#include "editor/EditorPageHooks.h"
#include "editor/EditorPlaybackLinks.h"
#include "editor/EditorPreferenceRows.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorTransportModel.h"
#include "editor/EditorVariableRegistry.h"
#include "editor/LevelMeters.h"
#include "editor/MIDIOutputChoices.h"
#include "editor/PhraseEditHistory.h"
#include "editor/PlaybackOptions.h"
#include "editor/PreviewSlots.h"
#include "editor/ShortcutReceivers.h"
#include "editor/SongHandOff.h"
#include "editor/SongRecording.h"
#include "editor/SongViewPort.h"
#include "editor/TimelinePainter.h"
#include "editor/TimelinePort.h"
#include "editor/TransportPort.h"
#include "editor/UpdateChecks.h"
#include "editor/VirtualKeyboardHost.h"
#include "editor/VirtualKeyboardLink.h"
#include "editor/chords/ChordPreviewTiming.h"

#include "framework/Object.h"
#include "framework/PLock.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "model/song/SongScenes.h"
#include "model/song/SongViewState.h"
#include "playback/RTMidiEventHandler.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

enum RelativeMode : int;
class AudioRenderer;
class BasicChord;
class PhraseDef;
class Scale;
class AIHelper;
class KeyedValueTable;
class AudioRenderer;
class ChordProgressionRule;
class Scale;
class SongFragment;
struct MIDIGenParameters;
class DatabaseRecord;
class UIButton;
class ChordProgression;
struct AIProgressionTarget;
class Context;
class EditorCommandTable;
class EditorPanelRegistry;
class UIPopUp;
class Instrument;
class KeyboardFocusHandler;
class UITabGroup;
class UpdateCheckJob;
struct update_server;
class PDrawSurface;
class PFormattedText;
class PMessage;
class PhraseInstance;
class PThread;
class Track;
class MIDIDropContext;
class RTSongRenderer;
class RTSongRendererHandler;
class Song;
class UIElement;
class UIOutputLevelMeter;
class UIWindowBase;
class VelquorPluginUnit;

// The main editor: exactly one per process. Every panel, inspector, browser and command reaches the current
// composition, the editor window, the playback objects and the editor-wide preferences through it.
//
// Its duties live in files of their own (start-up, window build, files, history, playback, preferences);
// the declarations below are grouped the same way, one block per duty. A duty that keeps state of its own is
// a class the editor owns and hands out (live mode, the song's recording, the exports, the update checks,
// ...).
class TESKEditor : public Object
{
public:
    // Receives the start-up job's progress lines: a text and its kind.
    using LogCallback = std::function<void(const char* text, int kind)>;

    // The hub and the window may be null: the editor then makes its own (and owns the hub it made).
    TESKEditor(VelquorPluginUnit* unit, RTSongRendererHandler* hub, LogCallback log, UIWindowBase* window);
    ~TESKEditor() override;

    // The one editor of the process, or null outside its lifetime. Other threads must tolerate null.
    static TESKEditor* Current();

    // ---- Object, window, song access (owner: core) ----
    // The live-mode state listener's signature: 0 when live playback starts, 1 when it stops.
    using LiveStateListener = std::function<void(signed char state)>;
    // The window every panel posts to; the looper on which mainwindow_message_handler runs.
    UIWindowBase* GetWindow() const { return fWindow; }
    // The current song (may be null), read under the song-pointer mutex alone.
    Song* GetSong();
    // The current song with its own lock held, or null (no song, or its lock refused). The song-pointer
    // mutex is released before the song's lock is tried: the two are never held together. The caller
    // releases the song with UnlockSong.
    Song* LockSong();
    // LockSong on the process's editor; null without one.
    static Song* LockCurrentSong();
    static void UnlockSong(Song* song);
    // Replaces the pointer without deleting the old song (whoever replaced it deletes it).
    void SetSong(Song* song);
    // The song-pointer mutex, held: until the guard goes the current song is not replaced, so it is not
    // deleted either. For a thread other than the window's that reads the song without its lock (the chord
    // preview's stopper); it must not wait for the window lock meanwhile, which a replacing thread holds.
    std::unique_lock<std::recursive_mutex> HoldSongPointer() { return std::unique_lock(fSongMutex); }
    // The host's audio thread's hold on the current song for one block, taken without waiting: a swap of the
    // song deletes the song it replaced only once no block holds it any more (the audio thread cannot take
    // the song-pointer mutex). One block at a time per editor, as a host processes one instance.
    class BlockSongHold
    {
    public:
        explicit BlockSongHold(TESKEditor& editor);
        ~BlockSongHold();
        BlockSongHold(const BlockSongHold&) = delete;
        BlockSongHold& operator=(const BlockSongHold&) = delete;
        // The song of the block (may be null); it is not deleted while this hold lives.
        Song* Get() const { return fSong; }

    private:
        TESKEditor& fEditor;
        Song* fSong = nullptr;
    };

    VelquorPluginUnit* GetUnit() const { return fUnit; }
    // False until the start-up job has ended (whether or not the window build succeeded).
    bool IsReady() const { return fReady.load(std::memory_order_acquire); }
    RTSongRendererHandler* GetHub() const { return fHub; }
    bool OwnsHub() const { return fOwnsHub; }
    AudioRenderer* GetAudioRenderer() const { return fAudioRenderer.get(); }
    // The main renderer of the message being dispatched: the hub's first renderer, or null.
    RTSongRenderer* MainRenderer() const { return fMainRenderer; }
    // The editor's bus context "app"; its state is the application's settings once the window is built.
    Context* GetBusContext() const { return fBusContext; }
    KeyboardFocusHandler* GetFocusHandler() const { return fFocusHandler.get(); }
    const LiveStateListener& GetLiveStateListener() const { return fLiveStateListener; }
    // The right-hand track's state that the live-state listener resets: three ticks, then four values.
    const int32_t* RightHandState() const { return fRightHandState; }
    // The window frame the editor opens with.
    PRect GetWindowFrame() const { return fWindowFrame; }
    // The meter thread and the level meters, track meters and hosted levels it feeds.
    LevelMeters& Meters() { return fMeters; }

    // The splash shown until the window is built; installs SplashLogLine as the start-up log.
    UIElement* GetSplashTitleElement();
    // Takes the window's drawing lock and lets it go: a frame in progress has ended.
    void SyncWithWindow();

    // The start-up job: preferences, libraries, folders, sound fonts, track templates, the window, then the
    // custom phrase and rhythm loaders. log receives the library loader's and the preview step's lines.
    void RunStartupJob(const LogCallback& log);
    // Builds the window's contexts and pages through the panel registry: 0, or non-zero when a required
    // panel could not be built or the window lock it needs was refused.
    int32_t BuildEditorWindow();
    EditorPanelRegistry& GetPanelRegistry() { return *fPanelRegistry; }
    // The standalone opens its devices in the start-up job, after the preview instruments and before the
    // window build; the plug-in has none.
    void SetStartupDeviceStep(std::function<void()> step) { fStartupDeviceStep = std::move(step); }
    // The program that hosts plug-ins reads its plug-in lists here, after the sound fonts and before the
    // preview instruments.
    void SetStartupHostingStep(std::function<void()> step) { fStartupHostingStep = std::move(step); }
    // Runs on the window's drawing thread once the built window's first frame is shown (the standalone tells
    // whoever watches the start).
    void SetFirstFrameStep(std::function<void()> step) { fFirstFrameStep = std::move(step); }
    // The synthesisers the internal synthesiser spreads its channels over (SF2Roster's parts), before
    // start-up makes it: 1 unless the program sets more; atOnce makes them all at start instead of when the
    // channels in use call for them.
    void SetSynthesiserParts(int32_t parts, bool atOnce = false)
    {
        fSynthesiserParts = parts;
        fSynthesiserPartsAtOnce = atOnce;
    }
    // The standalone opens a composition at start (a file named on the command line, a session to recover,
    // the last edited one): asked at the end of the window build unless the start skips the last
    // composition, it fills the message that opens one and answers true, and the window build then makes no
    // new composition and posts the message to the window once the build is done.
    void SetStartupOpenStep(std::function<bool(PMessage* opening)> step)
    {
        fStartupOpenStep = std::move(step);
    }
    // The preview slots' tracks and the shell's hooks that give them ports and hosted instances.
    PreviewSlots& Previews() { return fPreviewSlots; }
    // The instrument a preview choice plays on (a track number of the current song, or a preview role); never
    // null. Until the phrase editor page chooses among them, every choice plays on the chord preview's
    // instrument (a default one before the preview step ran).
    // The instrument a preview choice plays: a track's by its index (0 or more), or a preview slot's: -1
    // chord, -2 scale, -3 rhythm, -4 bass, -5 guitar; a missing track or another value gives the chord
    // preview's. Never null.
    const Instrument* GetInstrumentTarget(int choice);
    // The tracks that can play a preview and the five preview slots, each item's message ('Itgt') holding
    // "instr" and "instr_index"; the current choice is marked (an instrument that is not set is a disabled
    // item).
    static constexpr uint32_t kInstrumentTargetCode = 0x49746774; // 'Itgt'
    void FillInstrumentTargetMenu(UIPopUp* menu, int current);
    // Whether the start-up job built the editor window (false before it ends, and after a failed build).
    bool WindowBuilt() const { return fWindowBuilt.load(std::memory_order_acquire); }
    // Work a page's build leaves for the window's thread: posted, in order, once the whole window is built
    // (the build still sets what it would read meanwhile); at once after that.
    void PostWhenBuilt(std::function<void()> work);
    bool CtrlHeldAtStart() const;

    // ---- Support, updates and welcome (owner: window commands) ----
    // The update checks, the support page's view of them and the links and mails it opens.
    UpdateChecks& Updates() { return fUpdates; }
    // The chord previews' start and automatic stop, which the preview stopper polls (ChordPreview.h).
    chord_preview_timing& ChordTiming() { return fChordTiming; }
    // Whether the welcome notice was shown since the first start.
    bool WelcomeShown() const { return fWelcomeShown; }
    void SetWelcomeShown(bool shown) { fWelcomeShown = shown; }
    // The button that turns the live input on; it is enabled only while a track is selected ('TmiR').
    void SetLiveInputButton(UIButton* button) { fLiveInputButton = button; }
    UIButton* LiveInputButton() const { return fLiveInputButton; }
    // What rescans the MIDI devices and refreshes their menus ('MISc'); the standalone's device page installs
    // it.
    void SetMIDIDeviceRescan(std::function<void()> rescan) { fMIDIDeviceRescan = std::move(rescan); }
    void RescanMIDIDevices();
    // 'MREC': a caller's own recording of the live input. The callback gets the caller's instance, the events
    // (8 bytes each: milliseconds since the start, then the packed message; the callback owns the buffer),
    // their count and the recording's start in milliseconds.
    using RecorderCallback = void (*)(void* instance, uint8_t* events, int32_t count, uint32_t startMillis);
    bool HasRecorderCaller() const { return fRecorderInstance != nullptr; }
    void StartCallerRecording(void* instance, RecorderCallback callback, bool autoStart, int32_t stopSeconds,
                              int32_t timeoutSeconds);
    // Stops the hub's recorder and hands what it captured to the stored caller, which is then forgotten.
    void DeliverCallerRecording();
    void ForgetRecorderCaller();
    // After a new composition, with "reset_phrase_editor_for_new" set: the pages registered in PageHooks
    // start afresh (the phrase editor page, the chord rules editor's selection, the MIDI recaster); a page
    // that was not built is skipped.
    void ResetPanelsForNewComposition();
    // 'AuFi' / 'AudO': where an imported audio file goes (an audio track by its id, and a tick); the phrase
    // inspector sets it before it asks for the file.
    void SetAudioImportTarget(int32_t trackId, int32_t tick)
    {
        fAudioImportTrack = trackId;
        fAudioImportTick = tick;
        fHasAudioImportTarget = true;
    }
    const PString& LastAudioImportFolder() const { return fLastAudioImportFolder; }
    // Imports the audio file at the target: the reader's error, or empty when the phrase was placed.
    std::string ImportAudioFile(const char* path);

    // The loaders of the user's phrase and rhythm folders.
    CustomLibraryLoaders& CustomLoaders() { return fCustomLoaders; }
    // The user's track-template folder ("custom_tracktemplates_directory").
    const PString& GetCustomTrackTemplateFolder() const
    {
        return fPreferences.custom_tracktemplates_directory;
    }

    // The code dispatch of the editor window; mainwindow_message_handler runs it for every code but '_KYD'.
    const EditorCommandTable& GetCommandTable() const { return *fCommandTable; }
    // A page of a library of its own adds its codes here when it registers.
    EditorCommandTable& MutableCommandTable() { return *fCommandTable; }
    bool DispatchWindowMessage(PMessage* message);
    // The main renderer is looked up once per message, between these two.
    void BeginMessage();
    void EndMessage() { fMainRenderer = nullptr; }
    bool DispatchShortcut(int32_t key, int32_t modifiers, int32_t character);
    // What '_KYD' calls when a song exists: (key, modifiers, char); true when a shortcut ran.
    void SetShortcutDispatcher(std::function<bool(int32_t, int32_t, int32_t)> dispatcher)
    {
        fShortcutDispatcher = std::move(dispatcher);
    }

    // ---- Preferences (owner: prefs) ----
    // Reads the preferences from the application's settings into the editor; 0.
    int32_t LoadEditorPreferences();
    // Writes them back into the application's settings message (the application writes the file); 0.
    int32_t StoreEditorPreferences();
    // The few settings the constructor needs before the full load: "uisettings", "win", "font_scaling".
    void ReadEarlyUISettings();
    // Hands the "default_track_…" display preferences to track construction, so new tracks start with them.
    void PublishNewTrackDisplayDefaults() const;

    // The preferences bound by name, and those read one by one; valid for the editor's whole life.
    EditorPreferences& Preferences() { return fPreferences; }
    const EditorPreferences& Preferences() const { return fPreferences; }
    EditorOptionValues& Options() { return fOptions; }
    const EditorOptionValues& Options() const { return fOptions; }
    // The eight live scenes; they travel with the composition's editor state under "scenes".
    SongScenes& Scenes() { return fScenes; }
    // The composition page's scene bar (eight scene buttons with a "Save" link under each), built once by the
    // page and shown in LIVE mode only; and the "Scene settings" panel of the mask.
    UIElement* CreateSceneBar();
    UIElement* CreateSceneSettings();
    void ShowSceneBar(bool shown);
    // The bar and its buttons while the page lives; null before and after.
    UIElement* sceneBar = nullptr;
    std::array<UIButton*, SongScenes::kSceneCount> sceneButtons{};
    // The rows the settings pages build their controls from, in their fixed order.
    EditorPreferenceRows& PreferenceRows() { return fPreferenceRows; }
    // The variables the bound-variable commands may set, by id.
    EditorVariableRegistry& Variables() { return fVariables; }
    // The standalone keeps its preview choices under keys without the plug-in's "vst_" prefix.
    void SetPreferenceKeysForStandalone(bool standalone) { fStandalonePreferenceKeys = standalone; }
    // "master_gain" as the playback hub takes it: within [0.0001, 2].
    float PlaybackMasterGain() const;
    // Where "Loading preferences..." and its status go (the start-up log); nothing without one.
    void SetPreferencesLog(std::function<void(const char* text, const char* status)> log);
    // The window whose scale and redraws the preferences and their commands use; null: none.
    void SetPreferencesWindow(UIWindowBase* window) { fPreferencesWindow = window; }
    UIWindowBase* PreferencesWindow() const { return fPreferencesWindow; }
    // The settings window's "User Interface" page brings its rows in line with the colour manager (after a
    // theme was applied or imported); then the window is redrawn.
    void UpdateUISettingsPanel();
    // The language-model service choice (the callback of its settings row): the base URL of the service,
    // handed to the client, which starts again ("Not started"), and the row's status text.
    void SelectAIService(int32_t service);
    // What the service row says under the choice: pick a service, fill the key, or the client's state.
    const PString& AIServiceStatus() const { return fAIServiceStatus; }
    void UpdateAIServiceStatus(int32_t service);
    // Whether a key (the setting's or OPENAI_API_KEY) would go over plain http to another computer.
    bool AIKeySentInClear() const;
    // The key row's help warns while AIKeySentInClear; after every change of the key or the service.
    void UpdateAIKeyWarning();
    // Tells the song view the master track's new default height (the settings row's value, in pixels at the
    // base text size), on the main window's thread.
    void ApplyMasterTrackHeight(int32_t value);

    // ---- Compositions, history, editor state in the song (owner: files) ----
    // A new song the caller owns: the built-in default composition.
    Song* CreateDefaultComposition();
    // A new song the caller owns: the user's default composition, else the built-in one.
    Song* NewComposition();
    // Makes song current and deletes the old one; the status text may be null.
    void ReplaceSong(Song* song, bool fromFile, const char* statusText);
    // After the song was replaced: the song view shows the new song, the panels hear of it, and the
    // synthesiser drops what the old song queued. Needs the window's lock; without it nothing happens.
    void RefreshAfterSongReplaced();
    // How the song view is pointed at a new song (the view lives above the editor).
    void SetSongReplacedHook(std::function<void(Song*)> hook) { fSongReplacedHook = std::move(hook); }
    // Loads a composition file and makes it current (the last composition at start, a file named on the
    // command line).
    enum class OpenResult
    {
        kOpened,
        kFailed,  // the file does not read; the current composition stays
        kRefused, // the window lock was refused; nothing changed
    };
    OpenResult OpenComposition(const char* path);
    // The finishing steps for a song that just became current.
    void CompositionOpened();
    // Records one undo step with a printf-style comment.
    void Do(const char* format, ...);
    // Posts the snapshot of the current song labelled label to the window's thread, without counting a change
    // (Do counts one first). Nothing without a window.
    void PostHistorySnapshot(const char* label);
    // The editor's view state into a song and back (composition files, the host's project, a copy being
    // saved, a song not current yet).
    void WriteEditorState(Song* song);
    void ReadEditorState(Song* song);
    // A new track in the current song with the user's new-track defaults, selected; kind 3 an audio track,
    // 1 and 7 stored as the track's kind; a negative height source copies the last track's height.
    // A null preset makes an instrument track (kind 0) with NewTrackPreset.
    Track* AddNewTrack(const Instrument* preset, int kind, bool announce, int heightSource);
    void ApplyNewTrackDefaults(Track* track);
    // The preset the "Default instrument for new tracks" preference chooses, read at every call; null when
    // the instrument library lacks it, and the song then gives the program's default preset.
    const Instrument* NewTrackPreset();
    // Every view that builds songs from dropped or chosen MIDI files calls this on its drop context before it
    // loads one: the tracks made there get the defaults a new track gets here.
    void GiveNewTrackDefaults(MIDIDropContext& drops);
    // Takes a snapshot labelled label into the history store (the 'DO!!' handler's work).
    void StoreHistorySnapshot(const char* label);
    // Asks for a comment in the window and stores the composition in the history labelled with it ('A2HI');
    // Cancel or an empty comment stores nothing.
    void AddToHistoryWithComments();
    // Makes newSong current in place of oldSong, keeping track heights, the viewed and the selected
    // fragment and the file path; deletes oldSong.
    void ReplaceSongWithSnapshot(Song* oldSong, Song* newSong);
    // 0 done (or nothing to do), -1 refused while the main renderer plays, kRevertInvalidState when the
    // entry does not read (the current song and the store's current id then stay as they were).
    int32_t RevertToHistoryEntry(int32_t entryId);
    static constexpr int32_t kRevertInvalidState = static_cast<int32_t>(0x80000011u);
    void UpdateUndoRedoButtons();
    // True when the caller may go on (nothing to save, the user declined, or the save succeeded).
    bool AskSaveChanges();
    // Whether the composition changed since it was opened, created or last saved.
    bool IsCompositionModified() const { return fModificationCount.load() != fSavedModificationCount.load(); }
    // An edit that records no history step (a dropped track) still counts as a change. Any thread (Do).
    void MarkCompositionModified();
    // Called on the changing thread after each change MarkCompositionModified counts (edits, undo, redo) and
    // after the user's hand makes another song current (opened, created, generated; not one the plug-in's
    // host gave): a host that keeps the composition in its own project learns that what it saved is old.
    // The listener must not block; it is called under a lock of its own.
    void SetCompositionChangeListener(std::function<void()> listener);
    // The program ends without asking (a signal, a logout): the editor's end keeps unsaved changes in a
    // recovery file even with auto-save off. Never in the user's file.
    void KeepUnsavedChangesForRecovery() { fKeepChangesForRecovery = true; }
    // The composition's view settings (time formats, zoom, scroll, viewed fragment) that the editor writes
    // into the song and reads back from it; the song view's page exchanges them with the view and the
    // timeline. A format below 0 is none: the timeline keeps its own.
    // Cursor, selection, loop, region and speed travel through the transport model. The previews of the
    // metronomes are kept as read; the other five are the preferences' preview choices.
    SongViewState& HeldViewState() { return fHeldViewState; }
    // The song editor's selected fragment, kept here for the song view to bind to: a fragment of the current
    // song, or null. One that is no longer in the current song's tree reads as null. An undo or redo step
    // keeps it when the restored song has a fragment of the same name in the same place; any other change
    // of song clears it.
    SongFragment* SelectedFragment() const;
    void SetSelectedFragment(SongFragment* fragment) { fSelectedFragment = fragment; }
    // The local generator's settings the song keeps (its "OMIM" chunk) become the editor's: length, seed
    // switch, sampling values, instrument list and the last seed. False, nothing changed, when the song keeps
    // none or they do not read.
    bool ReadMIDIGenSettings(const Song* song);
    // Keeps a generation's parameters in the song, to be saved with it.
    static void KeepMIDIGenParameters(Song* song, const MIDIGenParameters& parameters);
    // The instrument list of the local generator's options (General MIDI programs; bit 7 a drum kit).
    const std::vector<uint8_t>& MIDIGenInstruments() const { return fMIDIGenInstruments; }
    void SetMIDIGenInstruments(std::vector<uint8_t> programs) { fMIDIGenInstruments = std::move(programs); }
    // The composition generator's options panel: create or continue, the instruments, the length and the
    // sampling settings. The length is stored as "midigen_composition_length" on entry; a position of 1 or
    // more offers continuing from there. Built by the song editor's library (it uses the timeline's length
    // control); the caller owns the panel.
    UIElement* PrepareOptionsForAIMIDICompositionGenerator(int32_t continuePosition,
                                                           int32_t compositionLength);
    // The phrase generator's options panel (the Phrase Editor page's AI command): instrument, signature,
    // phrase length, continuation point and the sampling settings. Stores phraseLength as "midigen_length"
    // and continuePosition as "midigen_continue" on entry. Built by the phrase editor page's library; the
    // caller owns the panel.
    UIElement* PrepareOptionsForAIMIDIGenerator(int32_t continuePosition, int32_t phraseLength);
    // The phrase generator's time signature (not kept between runs; 0/0 until the panel first derives it).
    uint8_t midigenNumerator = 0;
    uint8_t midigenDenominator = 0;
    // What 'NAI!' needs of the song editor, which installs it while it exists: closing the menu layer it
    // keeps, and firing its "AI suggestions" button as a left click.
    struct ai_composition_launcher
    {
        std::function<void()> closeMenu;
        std::function<void()> invoke;
    };
    void SetAICompositionLauncher(ai_composition_launcher launcher) { fAILauncher = std::move(launcher); }
    const ai_composition_launcher& AICompositionLauncher() const { return fAILauncher; }
    // The song view gives its zoom, scroll, viewed fragment and master height into the held state through
    // this before a song is written and before a song's stored state is read over it.
    void SetSongViewStateGiver(std::function<void(SongViewState&)> giver)
    {
        fViewStateGiver = std::move(giver);
    }
    void GatherSongViewState()
    {
        if (fViewStateGiver) fViewStateGiver(fHeldViewState);
    }
    // Counts the times a composition's stored view state (or a new composition's origin) reached the held
    // state; the song view takes the held state when the count moved since it last looked.
    uint32_t HeldViewStateSerial() const { return fHeldViewStateSerial; }
    // ---- The virtual keyboard panel and the toolbar's exclusive keyboard access (owner: chords) ----
    VirtualKeyboardHost& Keyboard() { return fKeyboard; }
    std::array<PreviewSetting, kPreviewKinds>& HeldPreviews() { return fHeldPreviews; }
    // The help texts of the Undo and Redo buttons as UpdateUndoRedoButtons last set them, and whether each
    // is enabled.
    const PString& UndoHelpText() const { return fUndoHelp; }
    const PString& RedoHelpText() const { return fRedoHelp; }
    bool CanUndo() const { return fUndoEnabled; }
    bool CanRedo() const { return fRedoEnabled; }
    // The Composition page's toolbar buttons that UpdateUndoRedoButtons greys and labels (null: none). The
    // page that made them clears them before it goes.
    void SetUndoRedoButtons(UIButton* undo, UIButton* redo);
    // The window's progress and status entries (a composition or an audio file loading) show in a bubble left
    // of the Undo button, until another handler (the AI composer's big bubble) takes its place.
    void InstallDefaultFeedbackHandler();
    UIButton* UndoButton() const { return fUndoButton; }
    UIButton* RedoButton() const { return fRedoButton; }
    // The composition folder: where the open and save dialogs start; follows every open and save.
    const PString& CompositionFolder() const { return fCompositionFolder; }
    void SetCompositionFolder(const char* folder) { fCompositionFolder.SetTo(folder); }
    // Songs handed to 'NewC' and 'ExtO' by the MIDI import and the host glue (the message carries a ticket).
    SongHandOff& SongHandOffSlot() { return fSongHandOff; }
    // Answers the save panel of AskSaveChanges for an untitled composition: the chosen path, or empty when
    // cancelled. The UI installs the modal file panel; without one the prompt counts as cancelled.
    using SavePanel = std::function<PString(const char* title, const char* filters, const char* folder,
                                            const char* proposedName)>;
    void SetSavePanel(SavePanel panel) { fSavePanel = std::move(panel); }
    const SavePanel& GetSavePanel() const { return fSavePanel; }
    // Every status line text the file duties set, the newest last (the status line shows it).
    const PString& StatusText() const { return fStatusText; }
    // How often a new current song has been announced to the views.
    uint64_t SongChangeCount() const { return fSongChanges; }

    // Tests play the composition commands on a hub of their own: the commands and the playback use it.
    void AttachWindowAndHub(UIWindowBase* window, RTSongRendererHandler* hub);
    RTSongRendererHandler* PlaybackHub() const { return fFilesHub != nullptr ? fFilesHub : fHub; }

    // ---- Playback commands and the transport model (owner: playback) ----
    // Stops; with toggle set a stopped editor starts instead; keepCursor leaves the cursor where it stopped.
    void StopPlayback(bool toggle, bool keepCursor);
    // Toggles playback of the whole song; onStop (may be empty) runs when this playback stops.
    void PlaySong(std::function<void()> onStop);
    // As PlaySong; stopAtSelectionEnd stands for "stop_playback_at_the_end_of_timeline_selection" for this
    // start only.
    void PlaySong(std::function<void()> onStop, bool stopAtSelectionEnd);
    // Selects [start, end) on the timeline, puts the cursor at start and, with playMode 1, plays it: to the
    // selection's end, or on to where the options say when runPastEnd is set.
    void PlaySongSection(int32_t start, int32_t end, int32_t playMode, bool runPastEnd,
                         std::function<void()> onStop);
    // A track's content in [start, end) changed while the song plays: its notes stop at once when the play
    // position is in the span (or up to 256 ticks before it).
    void CutTrackNotesInSpan(int32_t start, int32_t end, Track* track);
    // Every sound off: stops the song and the previews, then the output's panic.
    void Panic();

    // The plug-in's process block, on the host's audio thread, at each change of the host's play state. With
    // "Sync playback to host" on, a roll lets go of the editor's own playback and starts the song for the
    // host (the host's blocks give the position); a stop stops it. It only sets atomics and the main
    // renderer's fields and posts 'XPRt' ("running") to the window.
    void HostPlayStateChanged(bool running);
    // The host's transport drives the song now (it rolls with "Sync playback to host" on): the editor's own
    // stop leaves playback to it. Any thread.
    bool HostDrivesPlayback() const;
    // The host's play state shown and the editor's clock set for it, on the window thread.
    void HostTransportChanged(bool running);
    // 'XPRt' on the window thread: takes in the host's play state as it is now, not as the message says (the
    // host may have changed it again before this thread got to the message).
    void HostTransportPosted();
    // 'XUPd' on the window thread: the host's position moves the cursor while the editor does not play.
    // locate: the host locate's number from NoteHostLocate (0: none, as from a test's or an older sender).
    void HostPositionChanged(int64_t samplePosition, uint32_t locate = 0);
    // The plug-in's stopped-position sync numbers each host locate it posts ('XUPd'), on the audio thread.
    // An end of playback posted before a locate the window has since applied must not undo it. Any thread.
    uint32_t NoteHostLocate() { return fHostLocatesPosted.fetch_add(1, std::memory_order_acq_rel) + 1; }
    uint32_t HostLocatesPosted() const { return fHostLocatesPosted.load(std::memory_order_acquire); }
    // 'Sto0' on the window thread: its "locates" (HostLocatesPosted when playback ended) is older than the
    // host locate the cursor was last moved to.
    bool EndOfPlaybackIsStale(const PMessage& message) const;
    // How often the cursor moved other than by the host (its locates and stops): the plug-in's relative sync
    // to the host starts from the cursor again after such a move. Any thread.
    uint32_t CursorMovesByUser() const { return fCursorMovesByUser.load(std::memory_order_acquire); }
    // A click on the timeline: relative sync takes its start from the cursor again at the host's next start,
    // also when the click left the cursor where it was. Any thread.
    void ForgetHostSyncStart() { fCursorMovesByUser.fetch_add(1, std::memory_order_acq_rel); }
    // The window's timer: what the audio thread could only flag (a host transport change whose 'XPRt' got
    // lost, a redraw after a loop pass regenerated phrases) and the song's natural end (the Play button
    // released, the stop callback run).
    void ServicePlayback();

    // The editor's construction links its hub, output, window and song access here; until then the commands
    // find nothing to play.
    void ConnectPlayback(EditorPlaybackLinks links);
    // The song is playing: the output exists and the hub's renderer 0 plays.
    bool IsSongPlaying();
    // The hub's renderer 0, or null.
    RTSongRenderer* GetMainRenderer();
    // The song view's playback start and stop callbacks (the view as user data): every main renderer the
    // editor makes for a new, loaded or restored song gets them, and so does the current one.
    using RendererStartCallback = void (*)(int32_t tick, float tempo, void* user);
    using RendererStopCallback = void (*)(void* user);
    void SetMainRendererCallbacks(RendererStartCallback started, RendererStopCallback stopped, void* user);
    // Takes them away again when user installed them (the view's end).
    void ReleaseMainRendererCallbacks(void* user);
    // Where the last start began.
    int32_t GetPlaybackStartPosition() const { return fPlaybackStartPosition; }
    // Live mode's renderer (live mode owns it); Play and Stop only end it while the song view is live.
    void SetLiveRenderer(RTSongRenderer* renderer) { fLiveRenderer = renderer; }
    std::array<uint8_t, 128>& GetLiveKeys() { return fLiveKeys; }

    EditorTransportModel& GetTransportModel() { return fTransportModel; }
    TransportPort& GetTransportPort() { return fTransportPort; }
    TimelinePort& GetTimelinePort() { return fTimelinePort; }
    SongViewPort& GetSongViewPort() { return fSongViewPort; }
    PlaybackOptions& GetPlaybackOptions() { return fPlaybackOptions; }
    // The song's metronome track, made when missing and rebuilt from the metronome settings.
    void PrepareMetronomeTrack(Song& song);
    // Told the path and track count of every composition file opened or saved (the composition inspector's
    // recent list); empty while there is none.
    std::function<void(const char* path, int32_t trackCount)> recentCompositionHook;
    // Copies the preferences the playback commands read into their options; after every load and every
    // bound-variable change.
    void ApplyPlaybackPreferences();
    // Called at the end of every ApplyPlaybackPreferences (the standalone's devices read some options as they
    // play).
    void SetPlaybackPreferencesHook(std::function<void()> hook)
    {
        fPlaybackPreferencesHook = std::move(hook);
    }
    // Called by the play command with the song about to start, after its metronome is prepared and before
    // its renderer starts (the standalone's device checks and the silencing of the outputs).
    void SetPlaybackStartHook(std::function<void(Song& song)> hook) { fPlaybackStartHook = std::move(hook); }

    // ---- Exports of MIDI, chords, text and audio, and drags out as audio (owner: exports) ----
    EditorExporter& Exports() { return fExporter; }
    // The first track of the current song whose selected flag is set, or null.
    Track* GetFirstSelectedTrack();
    // The renders that use the song off the window's thread; the song is replaced only when none runs.
    BackgroundSongUse& GetBackgroundSongUse() { return fBackgroundSongUse; }
    // The text of a song position in the timeline's primary format, which the timeline panels install;
    // without them "bar.beat.tick".
    using PositionFormatter = std::function<PString(int32_t tick)>;
    void SetPositionFormatter(PositionFormatter formatter) { fPositionFormatter = std::move(formatter); }
    PString FormatPosition(int32_t tick);

    // ---- Merging a composition (owner: merge; EditorMerge.cpp) ----
    CompositionMerge& Merge() { return fMerge; }

    // ---- Phrase edit history of the phrase editor page (owner: phrasehistory; PhraseEditHistory.cpp) ----
    PhraseEditHistory& PhraseHistory() { return fPhraseHistory; }
    void PhraseHistoryBack() { fPhraseHistory.Back(); }
    void PhraseHistoryForward() { fPhraseHistory.Forward(); }
    void StartPhraseHistory(bool reset) { fPhraseHistory.Start(reset); }
    void RecordPhraseEdit() { fPhraseHistory.RecordEdit(); }

    // ---- Language-model requests (owner: ai) ----
    EditorAIRequests& AI() { return fAIRequests; }
    const EditorAIRequests& AI() const { return fAIRequests; }

    // ---- New composition for a genre (owner: genre; GenreCompositionMenu.cpp) ----
    // The menu element (a vertical group the caller places in a layer): the genre, whether the structure
    // (and how complex) and the progressions are set up too, and "Create", which runs the assistant's track
    // set-up with the button and closes the layer.
    UIElement* CreateAINewCompositionForGenreMenu();
    // The assistant's track set-up for the chosen genre; without one "Create" only closes the layer.
    void SetAITrackSetup(std::function<void(UIElement* button)> setup) { fAITrackSetup = std::move(setup); }
    // The complexity selector, the progressions check box, the "Create" button and the structure check box of
    // the last menu built; valid while that menu lives.
    const std::array<UIElement*, 4>& GenreMenuControls() const { return fGenreStructureOptions; }
    // ---- Keyboard shortcuts (owner: live) ----
    // The shortcut settings page's hook while it records a new shortcut: it gets every key instead of the
    // shortcuts (user data, key, modifiers masked to 0xF, character).
    using KeyCaptureHook = void (*)(void* data, int32_t key, int32_t modifiers, int32_t character);
    void SetKeyCaptureHook(KeyCaptureHook hook, void* data);
    // A key press of the editor window ('_KYD'), on the window thread: the capture hook, the virtual
    // keyboard when it plays from the computer keyboard, Escape closing a transient pop-up, Ctrl+W closing
    // the chord palette, then the shortcut table.
    void HandleKeyDown(int32_t key, int32_t modifiers, int32_t character);
    // A key release of the editor window ('_KYU'), on the window thread: ends a note the key played on the
    // virtual keyboard. True when it did.
    bool HandleKeyUp(int32_t key, int32_t modifiers);
    // Carries out a matched shortcut: the panel of its group gets the action at once, or the window's looper
    // gets it as a command. Always true.
    bool ExecuteShortcutAction(uint32_t group, uint32_t action);
    ShortcutReceivers& GetShortcutReceivers() { return fShortcutReceivers; }
    // The song view's phrase editor element that song-view note actions aim at, and its track's id.
    void SetCurrentPhraseEditor(UIElement* element, int32_t trackId);
    UIElement* CurrentPhraseEditor() const { return fCurrentPhraseEditor; }
    // The first of the song view's phrase editor elements that shows the track with this id, or null.
    UIElement* FindPhraseEditorElementByTrack(int32_t trackId) const;

    // ---- MIDI transport (owner: live) ----
    // The target of the last MIDI machine control Locate, in units of 100 microseconds (the standalone's MIDI
    // devices); without a source a Locate goes to the start.
    void SetLocateSource(std::function<uint64_t()> source) { fLocateSource = std::move(source); }
    uint64_t LocateTime() const { return fLocateSource ? fLocateSource() : 0; }

    // ---- Live mode and live MIDI input (owner: live) ----
    EditorLiveMode& Live() { return fLive; }
    const EditorLiveMode& Live() const { return fLive; }
    // The hub's input callback; the window build registers it with the editor as its data.
    static bool MIDIInputCallback(void* editor, uint32_t& message, int32_t heldCount,
                                  const signed char* held);
    RTSongRenderer* GetLiveRenderer() const { return fLiveRenderer; }

    // ---- MIDI recording (owner: live) ----
    // The input hub whose recorder records; the process-wide one unless a test gives its own.
    void SetInputHub(RTMidiEventHandler* hub) { fInputHub = hub; }
    RTMidiEventHandler& InputHub();
    // The song's recording of the live input and its takes.
    SongRecording& Recording() { return fSongRecording; }

    // ---- Hooks the pages install while they exist (owner: pages) ----
    // The song editor's drops, zoom and view switch, the settings pages' refreshes, the progression browser's
    // first record, the phrase editor's host sync, and what resets a page and keeps its state in a song.
    EditorPageHooks& PageHooks() { return fPageHooks; }

    // ---- Main tab group (owner: window build) ----
    // The pages of the main window, in this order; a tab's page number is its name's place here.
    static constexpr const char* kMainPages[] = {
        "Composition",        "Phrase Editor", "Melody Editor", "MIDI Recaster",
        "Chord Rules Editor", "MIDI Import",   "Settings",      "Support"};
    static int32_t MainPageNumber(const char* name);
    // The tab group the window build put the pages into; null before it (and in a window without pages).
    UITabGroup* MainTabs() const { return fMainTabs; }
    // Shows the page of this name; false when no tab has it.
    bool SelectMainTab(const char* name);
    // The tab group's page callback: the active-page bit, then what the page needs when it shows; last, the
    // chord palette's mode controls (so also at the window's build, which shows the first page).
    void OnMainTabChanged(int32_t page);
    // 1 << the page number of the page shown; 0 before any.
    uint32_t ActivePageBits() const { return fActivePageBits; }
    // Whether the main tab group shows the "Phrase Editor" page.
    bool PhraseEditorPageShown() const { return fActivePageBits == 1u << MainPageNumber("Phrase Editor"); }

    // ---- Timeline painting (owner: timeline) ----
    TimelinePainter& Timeline() { return fTimelinePainter; }

private:
    // ---- (owner: core) ----
    static void ForgetCurrent(TESKEditor* editor);
    // A composition's stored playback speed, given to the transport and to the song's tempo map together.
    void ApplyStoredSpeed(Song* song, int32_t speed);
    void OnLiveStateChanged(signed char state);
    void OpenWindow();
    void ShowStartupError();
    // What the start takes from the loaded preferences: the transport reception and the output's gain.
    void ApplyStartupPreferences();
    // Hands the assistant's settings, chat and token counts back to the preferences and the settings.
    void StoreAssistantState();
    bool fAssistantApplied = false;
    void AutoSaveCurrentSong();
    bool fKeepChangesForRecovery = false;
    // This session's file for unsaved changes, named once: a second save of the session goes to the same.
    PString fRecoveryFile;
    void StoreWindowFrame();
    int32_t RunUpdateCheck(bool ctrlHeld);
    void PostStartNotice(bool ctrlHeld);
    // The build's end: what the pages left for the window's thread goes there now.
    void PostBuildsLeftWork();
    void ReplaceSongPointer(Song* song);
    // After the window build: the first shown frame runs the first-frame step.
    void AwaitFirstFrame();
    void FirstFrameShown();
    void ForgetFirstFrame();
    // With the window locked (when there is one), just after the song pointer changed and before the old
    // song is deleted: everything that points into the old song lets go of it.
    void ForgetOldSong(Song* song);

    VelquorPluginUnit* fUnit = nullptr;
    std::atomic<bool> fReady{false};
    RTSongRendererHandler* fHub = nullptr;
    bool fOwnsHub = false;
    std::unique_ptr<AudioRenderer> fAudioRenderer;
    LevelMeters fMeters{[this] { return fAudioRenderer.get(); }};
    RTSongRenderer* fMainRenderer = nullptr;
    std::unique_ptr<KeyboardFocusHandler> fFocusHandler;
    UIWindowBase* fWindow = nullptr;
    EditorPageHooks fPageHooks;
    UpdateChecks fUpdates{[this] { return fWindow; }};
    chord_preview_timing fChordTiming;
    bool fOwnsWindow = false;
    PRect fWindowFrame{30, 30, 1230, 832};
    // The two frames used before a window exists.
    PRect fEarlyFrames[2];
    Context* fBusContext = nullptr;
    LiveStateListener fLiveStateListener;
    int32_t fRightHandState[7] = {-1, -1, -1, 0, 0, 0, 0};

    // Writers of the pointer take the mutex; readers (the host's audio thread among them) only load it, so no
    // real-time thread ever waits for a window thread that was preempted while holding it.
    std::recursive_mutex fSongMutex;
    std::atomic<Song*> fSong{nullptr};
    // Odd while a host block holds the song (BlockSongHold).
    std::atomic<uint64_t> fBlockSongHolds{0};
    // After the pointer changed, before the song it replaced is deleted: waits for a block that may have
    // taken that song to let go of it. Never on the host's audio thread, nor holding what a block waits for.
    void WaitForBlockSongHold();

    std::unique_ptr<EditorPanelRegistry> fPanelRegistry;
    UITabGroup* fMainTabs = nullptr;
    uint32_t fActivePageBits = 0;
    std::unique_ptr<EditorCommandTable> fCommandTable;
    std::function<bool(int32_t, int32_t, int32_t)> fShortcutDispatcher;
    std::function<void()> fStartupDeviceStep;
    std::function<void()> fStartupHostingStep;
    int32_t fSynthesiserParts = 1;
    bool fSynthesiserPartsAtOnce = false;
    std::function<bool(PMessage*)> fStartupOpenStep;
    // The guard lets a first frame shown after the editor went reach nothing.
    struct first_frame_guard;
    std::shared_ptr<first_frame_guard> fFirstFrameGuard;
    std::function<void()> fFirstFrameStep;
    PString fAIServiceStatus;
    // One acoustic piano until the options or a composition's stored settings choose others.
    std::vector<uint8_t> fMIDIGenInstruments{0};
    ai_composition_launcher fAILauncher;
    std::atomic<bool> fWindowBuilt{false};
    std::mutex fWhenBuiltMutex;
    std::vector<std::function<void()>> fWhenBuilt; // guarded by fWhenBuiltMutex
    bool fWhenBuiltPosted = false;                 // guarded by fWhenBuiltMutex
    int32_t fStartHistoryId = 0;
    bool fWelcomeShown = true;
    UIButton* fLiveInputButton = nullptr;
    std::function<void()> fMIDIDeviceRescan;
    void* fRecorderInstance = nullptr;
    RecorderCallback fRecorderCallback = nullptr;
    int32_t fAudioImportTrack = 0;
    int32_t fAudioImportTick = 0;
    bool fHasAudioImportTarget = false;
    PString fLastAudioImportFolder;
    int64_t fStartTime = 0;

    // ---- (owner: prefs) ----
    void WritePreferencesLog(const char* status);
    void ReadExplicitPreferences(PMessage& settings);
    void WriteExplicitPreferences(PMessage& settings);
    void ApplyProcessWidePreferences();

    EditorPreferences fPreferences;
    SongScenes fScenes;
    EditorOptionValues fOptions;
    EditorPreferenceRows fPreferenceRows{fPreferences, fOptions,
                                         [this](int32_t service) { SelectAIService(service); }};
    EditorVariableRegistry fVariables = MakePreferenceVariables(fPreferences, fOptions);
    bool fStandalonePreferenceKeys = false;
    // A key file that exists but could not be read is left alone by the store unless a new key was set.
    bool fAPIKeyUnreadable = false;
    std::function<void(const char* text, const char* status)> fPreferencesLog;
    UIWindowBase* fPreferencesWindow = nullptr;
    CustomLibraryLoaders fCustomLoaders{fOptions, [this] { return fWindow; }};
    PreviewSlots fPreviewSlots{fOptions, [this]() -> RTMidiEventHandler& { return InputHub(); }};

    // ---- (owner: files) ----
    friend void AddFileCommands(EditorCommandTable& table);
    // The file commands of the editor window, one per code (EditorFileCommands.cpp).
    // Forgets every audio clip: a composition about to replace the current one brings its own.
    void EmptyAudioSamplePool();
    void CommandNew(PMessage& message);
    // 'NAI!': a new composition made by the local generator, after the save prompt.
    void CommandNewForAI(PMessage& message);
    void CommandNewFromTemplate(PMessage& message);
    void CommandImportedSong(PMessage& message);
    void CommandOpen(PMessage& message);
    void CommandOpenLast(PMessage& message);
    void CommandOpenArgument(PMessage& message);
    void CommandRecover(PMessage& message);
    void CommandOfferRecovery(PMessage& message);
    bool OpenRecoveredChanges(const char* file, const char* origin);
    void CommandHostState(PMessage& message);
    bool SaveToOwnFile(PMessage& message, bool newVersionAfterSaveAs);
    void StartNewVersion(Song* song);
    void CommandSave(PMessage& message);
    void CommandSaveAs(PMessage& message);
    void CommandSaveAsChosen(PMessage& message);
    void CommandSaveVersion(PMessage& message);
    void CommandSaveSelection(PMessage& message);
    void CommandSaveSelectionChosen(PMessage& message);
    void CommandSaveDefault(PMessage& message);
    void CommandDrop(PMessage& message);
    // 'HUnd' (back) and 'HRed' (forward).
    void StepHistory(bool forward);
    // Saves the current song with the editor state to path: 0, or -1 (the song's fileError says why).
    int32_t SaveCurrentSongTo(const char* path);
    // Posts the file dialog request to the application: kind 'open' or 'save', reply the code it answers
    // with.
    void RequestFileDialog(uint32_t kind, uint32_t reply, const char* title, const char* folder,
                           const char* proposedName);
    // Advances the song's path to the next version name that no file has yet.
    void AdvanceToFreeVersion(Song* song);
    // Posts message to the editor window again, for a command whose lock was refused.
    void Repost(const PMessage& message);
    // Stops playback, empties the hub and makes song current under the window lock; the old song is deleted.
    // False, nothing changed and song still the caller's, when the window lock is refused.
    bool SwapCurrentSong(Song* song, const std::function<void(Song* oldSong)>& beforeDelete);
    // The context key of the current song's hosted instances; 0 without a song.
    int64_t CurrentSongContext();
    // Called once a replaced composition's history is closed: its hosted instances go, unless the new
    // composition plays in the same context (the same composition read again, whose record counted them).
    void ReleaseClosedSongInstances(int64_t closedContext);
    // ReplaceSong that reports a refused window lock (false, song still the caller's) so a command can
    // post itself again.
    bool TryReplaceSong(Song* song, bool fromFile, const char* statusText);
    // A renderer for the current song on the hub, as its main one.
    void AddMainRenderer();
    void AnnounceSongChanged();
    void SetStatusText(const char* text);
    // The file name part of a path: after the last '/', else the last '\', else the whole path.
    static PString FileNameOf(const char* path);
    void MarkCompositionSaved() { fSavedModificationCount.store(fModificationCount.load()); }

    RTSongRendererHandler* fFilesHub = nullptr;
    // How often the current song was announced as changed.
    uint64_t fSongChanges = 0;

    std::function<void(Song*)> fSongReplacedHook;
    SongFragment* fSelectedFragment = nullptr; // never followed before FindInTree found it in the song
    std::function<void(SongViewState&)> fViewStateGiver;
    uint32_t fHeldViewStateSerial = 0;
    // Until a composition says otherwise: the song view's own zoom, at the origin, the whole composition,
    // and the timeline's formats.
    SongViewState fHeldViewState = []
    {
        SongViewState state;
        state.primaryTimeFormat = -1;
        state.secondaryTimeFormat = -1;
        state.pixelsPerBeat = 32.0f;
        state.dataRectRight = -1.0f;
        state.dataRectBottom = -1.0f;
        state.activeViewPath.SetTo("/");
        return state;
    }();
    VirtualKeyboardHost fKeyboard{*this};
    std::array<PreviewSetting, kPreviewKinds> fHeldPreviews;
    SongHandOff fSongHandOff;
    SavePanel fSavePanel;
    PString fCompositionFolder;
    PString fStatusText;
    PString fUndoHelp;
    PString fRedoHelp;
    bool fUndoEnabled = false;
    bool fRedoEnabled = false;
    UIButton* fUndoButton = nullptr;
    UIButton* fRedoButton = nullptr;
    std::atomic<uint64_t> fModificationCount{0};
    std::mutex fChangeListenerLock;
    std::function<void()> fChangeListener; // guarded by fChangeListenerLock
    void TellCompositionChanged();
    // Set while the host's own state becomes the song (window thread): nothing to tell the host of.
    bool fTakingHostState = false;
    // Written on the window's thread at a save, read on any (a quit asked on the main thread).
    std::atomic<uint64_t> fSavedModificationCount{0};
    // Set by 'SavI' on an untitled composition: the next successful 'SAV!' moves on to a new version.
    bool fNewVersionAfterSaveAs = false;
    // Set by 'Open' with Alt held: the next opened composition skips its plug-ins.
    bool fLoadWithoutPlugins = false;

    // ---- (owner: playback) ----
    Song* PlaybackSong() const;
    bool TakeRendererLock();
    void ReleaseRendererLock();
    void SetOwnClock(bool on);
    void FinishPreviews();
    void ReleasePlayButton();
    void RunStopCallback();
    void SendControllerResets(Song& song);
    void PrepareMetronome(Song& song);
    void InstallPassCallback(RTSongRenderer& renderer);
    void StopLive();

    EditorPlaybackLinks fPlaybackLinks;
    EditorTransportModel fTransportModel;
    TransportPort fTransportPort{fTransportModel};
    TimelinePort fTimelinePort{fTransportModel};
    SongViewPort fSongViewPort{fTransportModel};
    PlaybackOptions fPlaybackOptions;
    std::function<void()> fStopCallback;
    std::function<void(Song& song)> fPlaybackStartHook;
    std::function<void()> fPlaybackPreferencesHook;
    int32_t fPlaybackStartPosition = 0;
    std::array<uint8_t, 128> fLiveKeys{};
    RTSongRenderer* fLiveRenderer = nullptr;
    RTSongRenderer* fPassCallbackRenderer = nullptr;
    // Written by the host's audio thread, read by the window thread.
    // The host's transport rolls: as the last call said, and as the window is to take it in; and whether it
    // drives the song (it started with "Sync playback to host" on).
    std::atomic<bool> fHostRolling{false};
    std::atomic<bool> fHostRunning{false};
    std::atomic<bool> fHostDrives{false};
    // The host's last stop ended a roll it drove: its stop block released the song's notes.
    std::atomic<bool> fHostStopReleased{false};
    std::atomic<uint32_t> fHostTransportChanges{0};
    uint32_t fHostTransportHandled = 0;
    // The Play button shows the host's playback (window thread).
    bool fHostPlayShown = false;
    // Set while the host's transport moves the cursor (window thread); the moves counted are the others.
    bool fHostMovesCursor = false;
    std::atomic<uint32_t> fCursorMovesByUser{0};
    std::atomic<uint32_t> fHostLocatesPosted{0};
    // The number of the host locate the cursor was last moved to (window thread).
    uint32_t fHostLocateApplied = 0;
    // Set on the audio thread when a loop pass regenerated phrases; shared with the pass callback, which may
    // outlive the editor inside its renderer.
    std::shared_ptr<std::atomic<bool>> fPassRegenerated = std::make_shared<std::atomic<bool>>(false);

    // ---- (owner: exports) ----
    EditorExporter fExporter{*this};
    BackgroundSongUse fBackgroundSongUse;
    PositionFormatter fPositionFormatter;

    // ---- (owner: merge) ----
    CompositionMerge fMerge{*this};

    // ---- (owner: phrasehistory) ----
    PhraseEditHistory fPhraseHistory;
    TimelinePainter fTimelinePainter{*this};

    // ---- (owner: ai) ----
    friend class EditorAIRequests;
    EditorAIRequests fAIRequests{*this};

    // ---- (owner: genre) ----
    std::function<void(UIElement*)> fAITrackSetup;
    std::array<UIElement*, 4> fGenreStructureOptions{};
    // ---- (owner: live) ----
    bool KeyDownHandled(int32_t key, int32_t modifiers, int32_t character);
    void DeliverNoteAction(PMessage& message);

    KeyCaptureHook fKeyCaptureHook = nullptr;
    void* fKeyCaptureData = nullptr;
    ShortcutReceivers fShortcutReceivers;
    UIElement* fCurrentPhraseEditor = nullptr;
    int32_t fCurrentPhraseEditorTrack = 0;
    std::function<uint64_t()> fLocateSource;
    friend class EditorLiveMode;
    EditorLiveMode fLive{*this};
    RTMidiEventHandler* fInputHub = nullptr;
    SongRecording fSongRecording{*this};
    RendererStartCallback fRendererStarted = nullptr;
    RendererStopCallback fRendererStopped = nullptr;
    void* fRendererCallbackUser = nullptr;

public:
    // ---- AI chat window and result panels (owner: editor/ai, which installs the chat) ----
    // Both do nothing until the chat library has installed itself.
    void AIOpenChatWindow();
    void RefreshAIChatWindow();
    void SetAIChat(std::unique_ptr<AIChatPort> chat);
    AIChatPort* AIChat() const { return fAIChat.get(); }
    // Defined by editor/ai: the chat's elements, each a new element owned by the caller.
    UIElement* AIPrepareReply(const char* text, RelativeMode mode);
    UIElement* AIPrepareScaleResult(Scale* scale);
    UIElement* AIPrepareChordResult(BasicChord* chord);
    UIElement* AIPrepareProgressionResult(ChordProgression* progression, Scale* scale);
    UIElement* AISetupChatWindowUI();
    void AIAddChat(bool isReply, const char* text, RelativeMode mode);

private:
    std::unique_ptr<AIChatPort> fAIChat;
};

// The progress routine that Song::Load calls while a composition loads: what 0 (or 1 without an entry) adds
// a feedback entry to the window, 1 updates it, 2 removes it. The entry, or null (always null without a
// window).
void* SongLoadProgressCallback(int what, UIWindowBase* window, void* entry, const char* text, float value);
