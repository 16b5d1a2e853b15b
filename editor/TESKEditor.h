#pragma once

#include "ai/AIConditions.h"
#include "editor/AIChatPort.h"
#include "editor/BackgroundSongUse.h"
#include "editor/EditorAIState.h"
#include "editor/EditorOptionValues.h"
#include "editor/EditorPlaybackLinks.h"
#include "editor/EditorPreferenceRows.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorTransportModel.h"
#include "editor/EditorVariableRegistry.h"
#include "editor/MIDIOutputChoices.h"
#include "editor/PhraseEditHistory.h"
#include "editor/PlaybackOptions.h"
#include "editor/ShortcutReceivers.h"
#include "editor/SongHandOff.h"
#include "editor/SongViewPort.h"
#include "editor/TimelinePort.h"
#include "editor/TransportPort.h"
#include "editor/VirtualKeyboardLink.h"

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
// the declarations below are grouped the same way, one block per duty.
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
    // The update check: 1 newer version (its text into version), 0 up to date, below 0 no answer.
    using UpdateChecker = std::function<int32_t(PString* version)>;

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
    PThread* GetMeterThread() const { return fMeterThread.get(); }
    bool MeterStopRequested() const { return fMeterStop.load(std::memory_order_acquire); }
    // Sleeps up to the meter period; false once the meter thread is asked to stop.
    bool WaitForMeterTick();
    // The master output's level meter the meter thread feeds; null for none. Whoever shows a meter sets it,
    // and takes it back (ReleaseOutputLevelMeter) before the meter is deleted.
    void SetOutputLevelMeter(UIOutputLevelMeter* meter);
    void ReleaseOutputLevelMeter(UIOutputLevelMeter* meter);
    // Runs first in every meter tick, on the meter thread (the standalone's control surface lights and
    // hosted instrument meters).
    void SetMeterTickHook(std::function<void()> hook);
    // Reads a hosted plug-in instance's current left and right levels for the track meters; false when the
    // id is not a playing instance. The standalone installs it at start (the plug-in hosts nothing); null
    // takes it away.
    using HostedLevelsReader = std::function<bool(uint32_t instance, float& left, float& right)>;
    void SetHostedLevelsReader(HostedLevelsReader reader);
    // The levels through the installed reader: 0 and 0 without one or for an id it does not know.
    void ReadHostedLevels(uint32_t instance, float& left, float& right);
    // One tick of the meter thread: the hook runs, then the output peaks raise the level meter, which is
    // redrawn when it is shown, and the peaks are cleared.
    void MeterTick();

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
    // Replaces the update check and the next-major-version probe together (the defaults ask the update server
    // named by the setting "updhost"); without a probe none runs.
    using MajorVersionChecker = std::function<int32_t()>;
    void SetUpdateChecker(UpdateChecker checker, MajorVersionChecker major = {})
    {
        fUpdateChecker = std::move(checker);
        fMajorChecker = std::move(major);
        fOwnUpdateCheckers = false;
    }
    // The server the default checks ask: the setting "updhost" unless a test named its own.
    void SetUpdateServer(const update_server& server);
    update_server UpdateServer() const;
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
    // Opens (or shares) a MIDI output port by its name for a preview slot that plays on a MIDI device: the
    // port's id, or -1. The standalone installs its device manager's; without one such a slot has no port.
    void SetPreviewPortOpener(std::function<int32_t(const char*)> opener)
    {
        fPreviewPortOpener = std::move(opener);
    }
    bool OpensPreviewPorts() const { return static_cast<bool>(fPreviewPortOpener); }
    // The MIDI outputs the shell knows, asked each time a preview slot's device menu is filled; none without
    // a lister (the plug-in).
    void SetMIDIOutputLister(std::function<midi_output_choices()> lister)
    {
        fMIDIOutputLister = std::move(lister);
    }
    midi_output_choices MIDIOutputChoices() const
    {
        return fMIDIOutputLister ? fMIDIOutputLister() : midi_output_choices{};
    }
    // Loads a hosted plug-in instance for a preview slot whose preset plays on a plug-in (kinds VST2 and
    // VST3): the preset, the slot's target code (its context), the state the settings kept for the slot
    // (empty for none) and its gain. The instance's id, or 0 when nothing was loaded. The standalone
    // installs its host's; without one such a slot has no instance.
    using PreviewInstanceLoader = std::function<uint32_t(const Instrument& preset, int64_t slot,
                                                         const std::vector<uint8_t>& state, float gain)>;
    void SetPreviewInstanceLoader(PreviewInstanceLoader loader)
    {
        fPreviewInstanceLoader = std::move(loader);
    }
    // Reads a preview slot's instance's current state for the settings; false when there is none.
    using PreviewStateReader = std::function<bool(uint32_t instance, std::vector<uint8_t>* state)>;
    void SetPreviewStateReader(PreviewStateReader reader) { fPreviewStateReader = std::move(reader); }
    // The start-up job's preview step: each preview slot gets the instrument its settings name (else the
    // default piano), a slot on a MIDI device its output port, and a slot on a hosted plug-in its instance
    // with the state and gain the settings kept.
    void InitPreviewInstruments(const LogCallback& log);
    // Opens the slot's MIDI output port again by the name its settings keep (after its preset changed).
    void ReopenPreviewPort(PreviewRole role);
    // Gives a preset just chosen for the slot (copied into target) what it needs to play beyond the copy: a
    // plug-in preset its own instance, through the loader the standalone installs, at the slot's gain.
    // False, with *error telling why, when the plug-in could not be loaded; true for every other preset and
    // where nothing hosts plug-ins.
    bool LoadPreviewChoice(PreviewRole role, Instrument& target, PString* error);
    // The track outside any song whose instrument a preview plays on; null before the preview step ran.
    Track* GetPreviewTrack(PreviewRole role) const { return fPreviewTracks[static_cast<size_t>(role)].get(); }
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
    // The update check's result of the window build: -1 when it did not run or failed.
    int32_t UpdateResult() const { return fUpdateResult; }
    const PString& UpdateText() const { return fUpdateText; }
    bool CtrlHeldAtStart() const;

    // ---- Support, updates and welcome (owner: window commands) ----
    // Where web pages and e-mails go; the defaults hand them to the desktop (ShellOpen, ComposeMail).
    using LinkOpener = std::function<bool(const char* address)>;
    using MailComposer = std::function<bool(const char* address, const char* subject, const char* body)>;
    void SetLinkOpener(LinkOpener opener) { fLinkOpener = std::move(opener); }
    void SetMailComposer(MailComposer composer) { fMailComposer = std::move(composer); }
    bool OpenLink(const char* address);
    bool OpenMail(const char* address, const char* subject, const char* body);
    // 'Chk!': the last check's result (below 0 failed, 0 up to date, 1 newer) that the support page shows.
    void SetUpdateState(int32_t state) { fUpdateResult = state; }
    // Starts the support page's check on a worker; its result comes back to the window as a message. False
    // when one is still running or none could be started.
    bool StartUpdateCheck();
    bool IsCheckingForUpdates() const;
    // Ends a check under way and waits for its worker.
    void EndUpdateCheck();
    // The window build's notice on the support page (result of its check; posts 'upgr' after a released
    // major version).
    void ShowStartUpdateNotice(int32_t result);
    // What the support page shows of the checks: its status text, and its action button's label, help and the
    // code the button posts to the window. The page installs it while it exists (empty functions: no page).
    struct support_page_port
    {
        std::function<void(const char* status)> setStatus;
        std::function<void(const char* label, const char* help, uint32_t code)> setAction;
    };
    void SetSupportPagePort(support_page_port port) { fSupportPort = std::move(port); }
    void ShowSupportStatus(const char* status);
    void ShowSupportAction(const char* label, const char* help, uint32_t code);
    // The result of a check started by StartUpdateCheck, on the window's thread.
    void ShowUpdateCheckResult(int32_t result, int32_t majorResult, const char* version);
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
    // After a new composition, with "reset_phrase_editor_for_new" set: the phrase editor page, the chord
    // rules editor's selection and the MIDI recaster start afresh; a page that was not built is skipped. The
    // pages register what resets them.
    void ResetPanelsForNewComposition();
    void SetPanelReset(const char* page, std::function<void()> reset);
    // A page's own state in the composition's editor state: write adds it to the table when a composition is
    // saved (or handed to the host), read takes it back when one is opened. The pages register what they
    // keep; a page that was not built keeps nothing.
    struct PanelSongState
    {
        std::function<void(KeyedValueTable&)> write;
        std::function<void(const KeyedValueTable&)> read;
    };
    void SetPanelSongState(const char* page, PanelSongState state);
    // The Phrase Editor page's "Sync to DAW playback": the host's transport plays the page's phrase instead
    // of the composition. The page installs what it does (nothing happens before it is built).
    void SyncPhraseEditorWithHost(bool on)
    {
        if (fPhraseEditorHostSync) fPhraseEditorHostSync(on);
    }
    void SetPhraseEditorHostSync(std::function<void(bool)> sync) { fPhraseEditorHostSync = std::move(sync); }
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

    // The custom loaders: each holds its lock for its whole run; the flag is set meanwhile.
    PLock& GetPhraseLoaderLock() { return fPhraseLoaderLock; }
    PLock& GetRhythmLoaderLock() { return fRhythmLoaderLock; }
    bool IsLoadingPhrases() const { return fLoadingPhrases.load(std::memory_order_acquire); }
    bool IsLoadingRhythms() const { return fLoadingRhythms.load(std::memory_order_acquire); }
    const PString& GetCustomPhraseFolder() const { return fCustomPhraseFolder; }
    const PString& GetCustomRhythmFolder() const { return fCustomRhythmFolder; }
    // The user's track-template folder ("custom_tracktemplates_directory").
    const PString& GetCustomTrackTemplateFolder() const
    {
        return fPreferences.custom_tracktemplates_directory;
    }
    // Waits until both custom loaders have ended (each is started once per start-up).
    void JoinCustomLoaders();
    // A new custom folder of the phrase (rhythm) library: the next load reads it and the preference store
    // keeps it for the next start.
    void SetCustomPhraseFolder(const PString& folder);
    void SetCustomRhythmFolder(const PString& folder);
    // One more run of that loader on a thread of its own, once the thread of its last run has ended.
    void StartCustomPhraseLoader();
    void StartCustomRhythmLoader();
    // One run of a loader, on the calling thread (the loader threads run these).
    void RunCustomPhraseLoader();
    void RunCustomRhythmLoader();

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
    // The settings window's "User Interface" page brings its colour and shape rows in line with the colour
    // manager through this hook (after a theme was applied or imported); then the window is redrawn. The
    // hook of the page built last counts; a page clears it only while it is its own.
    void SetUISettingsRefresh(const void* owner, std::function<void()> refresh)
    {
        fUISettingsRefreshOwner = owner;
        fUISettingsRefresh = std::move(refresh);
    }
    void ClearUISettingsRefresh(const void* owner)
    {
        if (owner != fUISettingsRefreshOwner) return;
        fUISettingsRefreshOwner = nullptr;
        fUISettingsRefresh = nullptr;
    }
    void UpdateUISettingsPanel();
    // The same for the "Keyboard Shortcuts" page after a shortcut file was imported: its area headings and
    // shortcut rows are made again from the focus handler.
    void SetShortcutsListRebuild(const void* owner, std::function<void()> rebuild)
    {
        fShortcutsListRebuildOwner = owner;
        fShortcutsListRebuild = std::move(rebuild);
    }
    void ClearShortcutsListRebuild(const void* owner)
    {
        if (owner != fShortcutsListRebuildOwner) return;
        fShortcutsListRebuildOwner = nullptr;
        fShortcutsListRebuild = nullptr;
    }
    void RebuildShortcutsList()
    {
        if (fShortcutsListRebuild) fShortcutsListRebuild();
    }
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
    // Loads a composition file and makes it current; false (current song kept) when it cannot be read.
    bool OpenComposition(const char* path);
    // The finishing steps for a song that just became current.
    void CompositionOpened();
    // Records one undo step with a printf-style comment.
    void Do(const char* format, ...);
    // Posts the snapshot of the current song labelled label to the window's thread, without counting a change
    // (Do counts one first). Nothing without a window.
    void PostHistorySnapshot(const char* label);
    // The editor's view state into the song and back (for composition files and the host's project).
    void WriteEditorState();
    void ReadEditorState();

    // The editor state into a given song and back (a copy being saved, a song not current yet).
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
    bool IsCompositionModified() const { return fModificationCount.load() != fSavedModificationCount; }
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
    // Whether the virtual keyboard is open ("kb_open"); its other settings are preferences.
    bool IsKeyboardOpen() const { return fKeyboardOpen; }
    void SetKeyboardOpen(bool open) { fKeyboardOpen.store(open); }
    // ---- Virtual keyboard panel (owner: chords, EditorVirtualKeyboard.cpp) ----
    // The panel is made on first use by the factory (installed by the song editor); the editor owns it and
    // ends it before its window. It is made and shown from the window's thread, while key presses and
    // releases reach it from the window's looper: the link is set and taken under its own lock, and a key
    // holds its own reference while it plays.
    using VirtualKeyboardFactory = std::function<std::unique_ptr<VirtualKeyboardLink>(TESKEditor&)>;
    void SetVirtualKeyboardFactory(VirtualKeyboardFactory factory);
    // The panel; null before it was made (create: make it now, when a factory is installed).
    VirtualKeyboardLink* GetVirtualKeyboard(bool create);
    // Opens (or shows again) the panel and sets the open flag.
    void OpenVirtualKeyboard();
    // Hides the panel and clears the open flag; its notes end.
    void CloseVirtualKeyboard();
    void RefreshVirtualKeyboardColours();
    void ShowSourceTrackNotesOnKeyboard(int32_t position);
    // ---- The toolbar's keyboard button: exclusive keyboard access (EditorKeyboardAccess.cpp) ----
    // The group at the main tabs' corner holding the "Keyboard" button (made once by the window's build).
    UIElement* CreateToolbarCorner();
    UIButton* ToolbarKeyboardButton() const { return fToolbarKeyboardButton; }
    // The button's press: a left click switches exclusive access to the button's new state, any other
    // opens the "Keyboard Options" pop-up at the button.
    void ToolbarKeyboardPressed(UIButton* button);
    // On: the window asks for the keyboard focus and takes the computer keys, which play the virtual
    // keyboard (opened here); the options say when the mouse takes them again or lets them go. Off: the
    // keys are shortcuts again (unless the panel's own switch is on). On the window's thread.
    void SetExclusiveKeyboardAccess(bool on);
    // Whether typed keys are notes now: exclusive access on and the keys not let go since. Any thread.
    bool KeysPlayNotes() const;
    // The mouse pressed in the editor's window, entered it or left it (0, 1, 2), as the window reports it.
    void KeyboardAccessPointer(int32_t event);
    // The computer keys' layout chosen in the options (vkeyboard's layouts); the panel follows.
    void SetComputerKeyLayout(int32_t layout);
    // The scale play mode's nearest-note option (SetLiveScaleMode).
    int8_t LiveScaleMode() const { return fLiveScaleMode.load(); }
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
    // 'XPRt' on the window thread.
    void HostTransportChanged(bool running);
    // 'XUPd' on the window thread: the host's position moves the cursor while the editor does not play.
    void HostPositionChanged(int64_t samplePosition);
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

    // ---- Exports of MIDI, chords, text and audio (owner: exports; EditorExports.cpp) ----
    // Renders the whole song (as its tracks' mute flags leave it audible) into one audio file in an export
    // format code; an existing file is replaced only with mayReplace. 0, or non-zero after the renderer's
    // own error feedback. The standalone installs its offline renderer; the plug-in has none and renders
    // nothing.
    using AudioFileRenderer =
        std::function<int32_t(Song& song, const char* path, int32_t format, bool mayReplace)>;
    void SetAudioFileRenderer(AudioFileRenderer renderer) { fAudioFileRenderer = std::move(renderer); }
    // The export format of the next audio export (0 at every start; see the options element).
    uint8_t& AudioExportFormat() { return fAudioExportFormat; }
    // The first track of the current song whose selected flag is set, or null.
    Track* GetFirstSelectedTrack();
    // Writes track as its own MIDI file named prefix + "-" + its name (made safe) + ".mid", numbered when
    // the name is taken; skipped by the mute and solo rules. 0 written or skipped, -1 after the feedback.
    int32_t ExportTrackAsMIDIFile(const char* prefix, Track* track);
    // ExportTrackAsMIDIFile for every track of the current song, under the song's lock: 0, or -1 at the
    // first failure (a refused lock included) after its feedback.
    int32_t ExportTracksAsMIDIFiles(const char* prefix);
    // Writes every phrase of the first selected track into folder, which becomes the last export folder.
    int32_t ExportPhrasesToFolder(const char* folder);
    // The options element of the audio export (a vertical group the caller places and owns).
    UIElement* ShowAudioExportOptions();
    // After the options layer: the save panel of the audio export, which answers with 'ExA2'.
    void OpenAudioExportDialog();
    // One file per sounding track of the current song: path's base + "_NN_" + the track's name + extension.
    void MakeTrackExportNames(const char* path, int32_t format);
    // The files the last audio export wrote, in order.
    const std::vector<PString>& AudioExportPaths() const { return fAudioExportPaths; }

    // ---- Dragging a track or the song out as audio (owner: audiodrag; EditorAudioDrag.cpp) ----
    // One render for a drag-out: the track of the id alone, or the whole song, into path in the export format
    // code; the bubbles point at element (window units). The renderer stores what it wrote in the track's or
    // the song's RenderedAudio.
    struct audio_drag_job
    {
        bool composition = false;
        int32_t trackId = 0;
        PRect element;
        PString path;
        int32_t format = 0;
    };
    // Starts the job on a thread of its own; false when it could not start. The standalone installs its
    // offline renderer; the plug-in has none.
    using AudioDragRenderer = std::function<bool(const audio_drag_job& job)>;
    void SetAudioDragRenderer(AudioDragRenderer renderer) { fAudioDragRenderer = std::move(renderer); }
    bool CanRenderAudioForDrag() const { return static_cast<bool>(fAudioDragRenderer); }
    bool StartAudioDragRender(const audio_drag_job& job);
    // The renders that use the song off the window's thread; the song is replaced only when none runs.
    BackgroundSongUse& GetBackgroundSongUse() { return fBackgroundSongUse; }
    // The text of a song position in the timeline's primary format, which the timeline panels install;
    // without them "bar.beat.tick".
    using PositionFormatter = std::function<PString(int32_t tick)>;
    void SetPositionFormatter(PositionFormatter formatter) { fPositionFormatter = std::move(formatter); }
    PString FormatPosition(int32_t tick);

    // ---- Merging a composition (owner: merge; EditorMerge.cpp) ----
    // One loaded track of a merge: where its content goes (-1 a new track, else the current song's track of
    // that id).
    struct merge_track_options
    {
        int32_t sourceTrackId = 0;
        PString displayName;
        int32_t targetTrackId = -1;
    };
    // 'Merg': loads the file and opens the merge dialog for it; "File open error." when it does not load.
    void MergeCompositionFile(const char* path);
    // Takes loaded (a composition, or with midiFile an imported MIDI file's song), fills the options with
    // one entry per loaded track and opens the dialog (without a window the dialog stays closed, and the
    // options and the loaded song wait for MergeLoadedSong or CancelMerge).
    void MergeSongWithOptions(std::unique_ptr<Song> loaded, bool midiFile);
    std::vector<merge_track_options>& MergeOptions() { return fMergeOptions; }
    const Song* MergeSource() const { return fMergeSong.get(); }
    // The dialog's "Merge!": appends the loaded parts and lines, moves each loaded track as its option
    // says and records "Composition merged"; with the song's lock refused nothing is merged or recorded.
    // Closes the dialog. True when merged.
    bool MergeLoadedSong();
    // The dialog's "Cancel": closes it and drops the loaded song.
    void CancelMerge();
    // The dialog's first text, as built for the open dialog.
    const PString& MergeInsertionText() const { return fMergeInsertionText; }

    // ---- Phrase edit history of the phrase editor page (owner: phrasehistory; PhraseEditHistory.cpp) ----
    PhraseEditHistory& PhraseHistory() { return fPhraseHistory; }
    void PhraseHistoryBack() { fPhraseHistory.Back(); }
    void PhraseHistoryForward() { fPhraseHistory.Forward(); }
    void StartPhraseHistory(bool reset) { fPhraseHistory.Start(reset); }
    void RecordPhraseEdit() { fPhraseHistory.RecordEdit(); }

    // ---- Language-model requests (owner: ai; EditorAIRequests.cpp, EditorAISetup.cpp) ----
    // Every request runs on a worker and its reply reaches the window thread through 'AIrs' (AddAICommands):
    // the methods return at once, and what the reply does happens later on the window thread. One request
    // at a time: another one asked for meanwhile is refused with an error message. References and pointers
    // handed to a request must stay valid until its reply has been handled or it was cancelled.
    // The chat client the requests use; the process's one unless a test gives its own before any request.
    void SetAIHelper(AIHelper* helper);
    AIHelper& GetAIHelper();
    // The chord palette's progression request, on the target's progression (its key from the target's
    // scale): the caller empties the progression and shows and ends the waiting state itself; the reply's
    // chords are appended and, with explain, its explanation kept; done (may be empty) runs on the window
    // thread once the reply was handled.
    void AISuggestChords(std::shared_ptr<AIProgressionTarget> target, const char* genre, const char* mood,
                         const char* complexity, bool explain, std::function<void()> done = {});
    // The master track inspector's progression request: empties the target's progression, fills it and the
    // target's scale from the reply; shown runs once the progression holds chords.
    void AISuggestChords(UIButton* button, std::shared_ptr<AIProgressionTarget> target,
                         std::function<void()> shown = {});
    // Replacement chords for the slots (level 3 fragments, in song order). Always 0: the explanation bubble
    // opens when the reply arrives (AIReplacementBubble).
    uint32_t AISuggestChordReplacement(UIButton* button, TList<SongFragment*>& slots);
    // The list the song view's "Suggest chords" fills before it posts 'AIcr'.
    TList<SongFragment*>& ChordsToReplace();
    uint32_t AIReplacementBubble() const;
    // A new composition of the genre ("ai_genre"): its tracks, and as set its structure and progressions.
    void AISetupTracks(UIButton* button);
    // Fills rules (and the explanation) from the reply for the scale; done runs afterwards, also after a
    // failure (replied false).
    void AISuggestChordRules(const char* scale, ChordProgressionRule& rules, PString& explanation,
                             std::function<void(bool replied)> done = {});
    // The rules editor's AI job: a new rule set "AI '<scale>' rules" filled by the assistant, its weights
    // normalised, stored in the rule library (replacing the content of a set of that name) and announced
    // with "ChordRulesChanged"; shown gets the set the library holds (null without a library). A failed
    // request stores an empty set only when the library has none of that name.
    void AICreateChordRuleSet(UIButton* button, const char* scale,
                              std::function<void(ChordProgressionRule*)> shown = {});
    // The assistant's new phrase, asked for with the AI phrase preferences ("ai_phrase_type",
    // "ai_phrase_length", "ai_phrase_note_kind", "ai_explain_phrase", and "ai_phrase_additional_input" when
    // "ai_phrase_allow_additional_input" is set), placed in the selected track (a new track without one) at
    // the cursor as one undo step. done (may be empty) gets the placed phrase, or null. (EditorAIPhrases.cpp)
    void AISuggestPhrase(UIButton* button, std::function<void(PhraseInstance*)> done = {});
    // A variation of the first selected phrase, sent as it sounds in absolute notes; the reply's phrase
    // replaces its definition as one undo step. Without a selected phrase, an error message and no request.
    void AISuggestPhraseVariation(UIButton* button, std::function<void(PhraseInstance*)> done = {});
    void AIShowExplanationBubble(const char* explanation, UIButton* button);
    void AIStartWaiting(UIButton* button);
    void AIStopWaiting(UIButton* button);
    // Ends the request under way: its reply is dropped and the waiting state ends.
    void CancelAIRequest();
    bool IsAIRequestRunning() const;
    // Starts the chat client with the settings' key, service and model as a request of its own, so that the
    // window never waits for the service; an empty model name then takes the one the client picked. done
    // (may be empty) runs on the window thread once the client runs or failed. False (after the refusal's
    // message) while another request runs. (EditorAIServiceStart.cpp)
    bool StartAIServiceClient(std::function<void()> done);
    // While that start waits for the service: the worker writes the client's status and model list, which
    // the window leaves alone until the start's done runs.
    bool IsAIServiceStarting() const;
    // The value of "enable_ai_functions" applied to the registered AI buttons.
    void UpdateAIButtons(int32_t value);
    void SetAIButton(AIButtonRole role, UIElement* button);
    uint32_t CurrentAIBubble() const;
    // The explanation text of the last rules request, as its bubble shows it.
    const PString& AIExplanationText() const;
    // The scale beside "Stick to scale".
    Scale& AISuggestionScale();
    void SetAIViewHooks(ai_view_hooks hooks);
    // What rebuilds the chat window when a reply arrives; the chat window installs it while it exists.
    void SetAIChatRefreshHook(std::function<void()> refresh);
    // 'AIrs': runs the results the worker has delivered so far.
    void RunAIResults();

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

    // ---- MIDI transport and level meters (owner: live) ----
    // The output level meter the meter thread fills; set and cleared under the window's lock by whoever
    // places and removes it.
    // The song view's per-track meters, redrawn by the meter thread each tick while the Composition page is
    // shown (the hook decides); empty: none.
    void SetTrackMetersRedraw(std::function<void()> redraw);
    void RedrawTrackMeters();
    // The target of the last MIDI machine control Locate, in units of 100 microseconds (the standalone's MIDI
    // devices); without a source a Locate goes to the start.
    void SetLocateSource(std::function<uint64_t()> source) { fLocateSource = std::move(source); }
    uint64_t LocateTime() const { return fLocateSource ? fLocateSource() : 0; }

    // ---- Live mode and live MIDI input (owner: live) ----
    // The right-hand play modes ("Play mode:").
    static constexpr int8_t kPlayModeNormal = 0;
    static constexpr int8_t kPlayModeScale = 1;
    static constexpr int8_t kPlayModeScaleFromChord = 6;
    static constexpr int8_t kPlayModePhrase = 7;
    // A section of the song that a trigger key plays (start -1: none).
    struct live_section
    {
        int32_t start = -1;
        int32_t length = 0;
        uint8_t note = 255;
        uint8_t velocity = 0;
        bool IsValid() const { return start >= 0 && length > 0 && note < 128; }
    };
    // The hub's input callback; the window build registers it with the editor as its data.
    static bool MIDIInputCallback(void* editor, uint32_t& message, int32_t heldCount,
                                  const signed char* held);
    // Every MIDI input message of the editor, on the hub's input thread: true when it is consumed. In live
    // mode the left hand's keys are consumed and handed to the window thread; the right hand's notes are
    // transposed or snapped to the scale by the play mode; then MIDI-note shortcuts; then the song view's
    // display of incoming notes.
    bool OnMIDIInput(uint32_t& message, int32_t heldCount, const signed char* held);
    // A left-hand key of live mode on the window thread (keys: the input's 128 key states).
    bool ProcessLiveMIDIInput(uint32_t message, const uint8_t* keys);
    // A click on a section's box of the LIVE timeline (its trigger key given): it plays as a press of that
    // key does; a second click on the section playing (or on one whose key is held) releases the key, and in
    // "Latch playback" stops live playback. Window thread.
    void ClickLiveTrigger(uint8_t note);
    // Plays [start, start + length) once on the live renderer.
    void StartLivePlayback(int32_t start, int32_t length);
    void StopLivePlayback();
    // The song view leaves live mode: the live renderer goes and the right-hand track with it.
    void LeaveLiveMode();
    // The live renderer reached the end of its section (or was stopped) with the song at stoppedAt: the next
    // queued section starts, the current one repeats, or live playback ends. turned: the renderer went on
    // into the first queued section itself, at the end's frame; it becomes the current one. Window thread.
    void LiveSectionEnded(int32_t stoppedAt, bool turned = false);
    live_section CurrentLiveSection();
    std::vector<live_section> QueuedLiveSections();
    RTSongRenderer* GetLiveRenderer() const { return fLiveRenderer; }
    // The virtual keyboard's live-state listener, told before the editor's own.
    void SetKeyboardLiveStateListener(LiveStateListener listener)
    {
        fKeyboardLiveListener = std::move(listener);
    }
    // The open virtual keyboard panel's display of the notes arriving at the live input, shown while
    // "enable_midi_in_for_keyboard" is set: the hook presses the note's key with the velocity, or releases it
    // for 0. The panel installs it when it opens and an empty one when it closes. Window thread.
    using KeyboardNoteHook = std::function<void(int32_t note, int32_t velocity)>;
    void SetVirtualKeyboardNoteHook(KeyboardNoteHook hook);
    // 'VKin': an incoming note for the virtual keyboard. Window thread.
    void ShowIncomingNoteOnKeyboard(int32_t note, int32_t velocity);
    // The scale play mode's choice: 0 drops notes outside the scale, otherwise they move to the nearest scale
    // note.
    void SetLiveScaleMode(int8_t mode) { fLiveScaleMode.store(mode); }
    // After the shortcut table changed: tells the input thread which note-ons are bound to shortcuts.
    void PublishMIDINoteShortcuts();
    // After a change of a preference that the MIDI input, the audio, the sequencer's or the host's thread
    // goes by (the play mode, the keyboard's display of incoming notes, the chord selector's 2-note chords,
    // the right hand's melody at a section change, the plug-in's relative sync, the timecode of MIDI position
    // markers): hands those threads their copies. Every load and bound-variable change does it
    // (ApplyPlaybackPreferences); a control bound to one of them does it after its change. Window thread.
    void PublishRealTimePreferences();
    // The play mode the input thread maps the right hand's notes by, as last published. Any thread.
    int8_t PublishedPlayMode() const { return fPublishedPlayMode.load(); }
    // Whether the chord selector takes 2 held notes for a chord, as last published. Any thread.
    bool TwoNoteChordsAllowed() const { return fPublishedTwoNoteChords.load(); }
    // The plug-in's playback starts from the editor's cursor rather than the host's position, and whether
    // each start then goes back to where the last one started ("vst_use_relative_sync_to_host",
    // "vst_reset_playback_position_when_relative_sync"), as last published. Any thread.
    bool RelativeHostSync() const { return fPublishedRelativeSync.load(); }
    bool RelativeSyncKeepsStart() const { return fPublishedRelativeSyncKeepsStart.load(); }
    // The frame rate code and the song's start timecode of the MIDI position markers (MMC Locate, MTC full
    // frame) the sequencer's thread sends ("midi_smpte_format", "song_start_timecode"), as last published.
    // Any thread.
    int32_t PublishedSMPTEFormat() const { return fPublishedSMPTEFormat.load(); }
    int32_t PublishedSongStartTimecode() const { return fPublishedSongStartTimecode.load(); }
    // The right hand's phrase play mode: a key from the split point up picks a phrase of the melody source
    // track, which the right-hand track (id -101) repeats over the left hand's section. Window thread.
    void RightHandPhraseInput(uint32_t message, const uint8_t* keys);
    // The song's fill callback for the span [a, b) about to be rendered: lays the right-hand track's phrases
    // for the current section. Whichever thread renders; a busy right-hand state skips the span.
    void FillRightHandTrack(int32_t a, int32_t b);
    // The phrase the right hand plays now and where it starts (-1: at the section's start).
    PhraseInstance* RightHandPhrase();
    int32_t RightHandPhraseStart();

    // ---- MIDI recording (owner: live) ----
    // The input hub whose recorder records; the process-wide one unless a test gives its own.
    // 'MIcb': the notes held on the live input as the live chord: its name (on the scale of the root
    // fragment; empty while no chord is held) for the song view's live-chord strip, which the view repaints
    // through the hook it installs, and every track renders again.
    void ShowHeldLiveChord();
    const PString& LiveChordText() const { return fLiveChordText; }
    void SetLiveChordShownHook(std::function<void(const PString& name)> hook)
    {
        fLiveChordShown = std::move(hook);
    }
    void SetInputHub(RTMidiEventHandler* hub) { fInputHub = hub; }
    RTMidiEventHandler& InputHub();
    // Starts capturing the input and plays the song; the take goes to the first track marked as the live
    // input target. The recording ends by itself kRecordPauseSeconds after the last input with no key held.
    void StartRecording();
    static constexpr int32_t kRecordPauseSeconds = 3;
    // Ends the capture (StopPlayback calls it while recording) and imports what was played.
    void StopRecording();
    // The hub's recorder reported its pause (12754): a song recording whose pause still holds ends, the
    // playback going on; a caller's recording is delivered to it.
    void RecorderFinished(const PMessage& message);
    bool IsRecording() const { return fRecording; }
    // The playback restarted while recording (a loop pass): what was played so far becomes a take of its own,
    // imported through 'MIDl', and the next take starts at newStart.
    void RecordingRestarted(int32_t newStart);
    // The main renderer wrapped to its loop start while recording ('RPas', posted by its loop callback): each
    // pass not handled yet ends the take at the loop's end, the input played from there on belonging to the
    // next take, which starts at the loop start.
    void RecordingLoopPassed();
    // A loop pass heard elsewhere than through the main renderer's loop callback (a host's loop), counted as
    // that callback counts it; RecordingLoopPassed then ends the take.
    void CountRecordLoopPass()
    {
        if (fRecordPasses->armed.load(std::memory_order_acquire))
            fRecordPasses->count.fetch_add(1, std::memory_order_acq_rel);
    }
    bool RecordToNewTrack() const { return fRecordToNewTrack; }
    // The captured stream becomes one phrase "MIDI" on the record track (with curves for the controllers,
    // pitch bend and pressure), one history step "MIDI phrases recorded". A take without notes makes no
    // phrase. Window thread.
    void ImportRecordedStream();
    // Whether the song view shows the incoming notes (arrangement mode, not while the hub records).
    void SetRecordingDisplay(bool on);
    // The transport's record-to-new-track switch ("rec2newtrk").
    void SetRecordToNewTrack(bool on) { fRecordToNewTrack = on; }
    void SetShowIncomingNotes(bool on) { fShowIncomingNotes = on; }
    int32_t RecordStart() const { return fRecordStart; }
    Track* RecordTrack() const { return fRecordTrack; }
    // What a take may add to one curve; later points of that take are dropped. A MIDI cable carries about a
    // thousand controller messages a second, so a take keeps every point of over half an hour of streaming;
    // only a stuck or runaway sender goes past it, and it then cannot grow the curve (some 70 bytes a point)
    // without end.
    static constexpr int32_t kMaxCurvePointsPerTake = 2000000;

    // ---- Active view switch (owner: live) ----
    // The song editor's switch between the whole composition and the section viewed last; it installs it
    // while it exists.
    void SetActiveViewSwitch(std::function<void(bool play)> change) { fActiveViewSwitch = std::move(change); }
    void SwitchActiveView(bool play)
    {
        if (fActiveViewSwitch) fActiveViewSwitch(play);
    }
    // Where a dragged item no element under its drop point took goes: the song view, when the point lies in
    // the song editor's area (the song editor installs it while it exists). False when nothing took it.
    void SetSongViewDropFallback(std::function<bool(PMessage*, PPoint)> fallback)
    {
        fSongViewDropFallback = std::move(fallback);
    }
    bool DropOnSongView(PMessage* message, PPoint point)
    {
        return fSongViewDropFallback && fSongViewDropFallback(message, point);
    }
    // A dragged progression the song view shows where it would land (the master track's picture) lands as
    // shown, before any element under the point is asked (the song editor installs it while it exists).
    // False when no preview takes it.
    void SetSongViewPreviewDrop(std::function<bool(PMessage*)> drop)
    {
        fSongViewPreviewDrop = std::move(drop);
    }
    // The song view shows the whole composition in its width, at once or at its first layout (the song editor
    // installs it while it exists).
    void SetSongViewZoomToFit(std::function<void()> fit) { fSongViewZoomToFit = std::move(fit); }
    void ZoomSongViewToFit()
    {
        if (fSongViewZoomToFit) fSongViewZoomToFit();
    }
    bool DropIntoSongViewPreview(PMessage* message)
    {
        return fSongViewPreviewDrop && fSongViewPreviewDrop(message);
    }
    // The progression browser's first visible record, for a progression command without one; the browser
    // installs it.
    void SetVisibleProgressionSource(std::function<ChordProgression*()> source)
    {
        fVisibleProgression = std::move(source);
    }
    ChordProgression* VisibleProgression() const
    {
        return fVisibleProgression ? fVisibleProgression() : nullptr;
    }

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
    // The settings page's controls that show the chord palette's preview options read them again: the palette
    // changes them too, and a page shown with the main tab shows no sub-tab change. The page installs its
    // refresh while it exists (null: the owner's goes).
    void SetChordPaletteModeControls(const void* owner, std::function<void()> refresh)
    {
        if (refresh || fChordPaletteModeOwner == owner)
        {
            fChordPaletteModeOwner = refresh ? owner : nullptr;
            fChordPaletteModeRefresh = std::move(refresh);
        }
    }
    void UpdateChordPaletteModeControls()
    {
        if (fChordPaletteModeRefresh) fChordPaletteModeRefresh();
    }
    // 1 << the page number of the page shown; 0 before any.
    uint32_t ActivePageBits() const { return fActivePageBits; }
    // Whether the main tab group shows the "Phrase Editor" page.
    bool PhraseEditorPageShown() const { return fActivePageBits == 1u << MainPageNumber("Phrase Editor"); }
    // ---- Timeline painting (owner: timeline; EditorTimelinePainting.cpp) ----
    // They only paint; the label block is the caller's, re-laid out only when a label's text changes.
    // A ruler of one signature above a piano roll: tick rangeStart sits at frame left + dataX +
    // noteAreaOffset; the signature's bars count from tick barCountStart, which is bar firstBar (from 0) of
    // the song.
    void DrawTimelineRuler(PDrawSurface* surface, const PRect& frame, float noteAreaOffset, float dataX,
                           int32_t rangeStart, int32_t rangeLength, float scale, bool rangeShown,
                           int32_t selectionStart, int32_t selectionEnd, PFormattedText* label,
                           int32_t primaryFormat, int32_t barsOnly, uint8_t numerator, uint8_t denominator,
                           int32_t barCountStart, int32_t firstBar = 0);
    // One segment of the song view's timeline row, following the song's signature changes, with the handle
    // that ends the timeline right of the segment.
    void DrawSongTimeline(PDrawSurface* surface, const PRect& frame, Song* song, float xOffset,
                          int32_t startTick, int32_t length, float scale, bool rangeShown,
                          int32_t selectionStart, int32_t selectionEnd, PFormattedText* label,
                          int32_t primaryFormat, int32_t barsOnly);
    // The song's LIVE sections that start in the segment, labelled with their trigger keys.
    void DrawLiveSections(PDrawSurface* surface, const PRect& frame, Song* song, float xOffset,
                          int32_t startTick, int32_t length, float scale);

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
    void StartCustomLoaders();
    // Hands the assistant's settings, chat and token counts back to the preferences and the settings.
    void StoreAssistantState();
    bool fAssistantApplied = false;
    void AutoSaveCurrentSong();
    bool fKeepChangesForRecovery = false;
    // This session's file for unsaved changes, named once: a second save of the session goes to the same.
    PString fRecoveryFile;
    void StoreWindowFrame();
    void StopMeterThread();
    int32_t RunUpdateCheck(bool ctrlHeld);
    void PostStartNotice(bool ctrlHeld);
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
    RTSongRenderer* fMainRenderer = nullptr;
    std::unique_ptr<KeyboardFocusHandler> fFocusHandler;
    UIWindowBase* fWindow = nullptr;
    std::function<void()> fUISettingsRefresh;
    const void* fUISettingsRefreshOwner = nullptr;
    std::function<void()> fShortcutsListRebuild;
    const void* fShortcutsListRebuildOwner = nullptr;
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

    std::unique_ptr<PThread> fMeterThread;
    std::atomic<bool> fMeterStop{false};
    std::mutex fMeterMutex;
    std::condition_variable fMeterWake;
    // Guards the meter and the hook; the meter thread never holds it while it waits for the window.
    std::mutex fOutputMeterMutex;
    UIOutputLevelMeter* fOutputMeter = nullptr;
    std::function<void()> fMeterTickHook;
    // Held while the reader runs, so it is never replaced under a draw.
    std::mutex fHostedLevelsMutex;
    HostedLevelsReader fHostedLevelsReader;

    std::unique_ptr<EditorPanelRegistry> fPanelRegistry;
    UITabGroup* fMainTabs = nullptr;
    uint32_t fActivePageBits = 0;
    std::unique_ptr<EditorCommandTable> fCommandTable;
    std::function<bool(int32_t, int32_t, int32_t)> fShortcutDispatcher;
    UpdateChecker fUpdateChecker;
    std::function<void()> fStartupDeviceStep;
    std::function<void()> fStartupHostingStep;
    int32_t fSynthesiserParts = 1;
    bool fSynthesiserPartsAtOnce = false;
    std::function<bool(PMessage*)> fStartupOpenStep;
    std::function<int32_t(const char*)> fPreviewPortOpener;
    std::function<midi_output_choices()> fMIDIOutputLister;
    PreviewInstanceLoader fPreviewInstanceLoader;
    PreviewStateReader fPreviewStateReader;
    std::array<std::unique_ptr<Track>, kPreviewRoleCount> fPreviewTracks;
    // The stand-in record a slot got because its own preset was not in the library; null when it found its
    // own. Kept so that the store does not turn a stand-in nobody chose into the slot's texts.
    std::array<const DatabaseRecord*, kPreviewRoleCount> fPreviewStandIns{};
    // The guard lets a first frame shown after the editor went reach nothing.
    struct first_frame_guard;
    std::shared_ptr<first_frame_guard> fFirstFrameGuard;
    std::function<void()> fFirstFrameStep;
    PString fAIServiceStatus;
    // One acoustic piano until the options or a composition's stored settings choose others.
    std::vector<uint8_t> fMIDIGenInstruments{0};
    ai_composition_launcher fAILauncher;
    PString fLiveChordText;
    std::function<void(const PString& name)> fLiveChordShown;
    std::atomic<bool> fWindowBuilt{false};
    int32_t fUpdateResult = -1;
    PString fUpdateText;
    int32_t fStartHistoryId = 0;
    bool fWelcomeShown = true;
    MajorVersionChecker fMajorChecker;
    bool fOwnUpdateCheckers = true;
    std::unique_ptr<update_server> fUpdateServer;
    // The window build found the next major version released: its question follows the start notice.
    bool fUpgradeQuestionDue = false;
    support_page_port fSupportPort;
    LinkOpener fLinkOpener;
    MailComposer fMailComposer;
    std::unique_ptr<UpdateCheckJob> fUpdateJob;
    UIButton* fLiveInputButton = nullptr;
    std::function<void()> fMIDIDeviceRescan;
    void* fRecorderInstance = nullptr;
    RecorderCallback fRecorderCallback = nullptr;
    std::vector<std::pair<std::string, std::function<void()>>> fPanelResets;
    std::vector<std::pair<std::string, PanelSongState>> fPanelSongStates;
    std::function<void(bool)> fPhraseEditorHostSync;
    int32_t fAudioImportTrack = 0;
    int32_t fAudioImportTick = 0;
    bool fHasAudioImportTarget = false;
    PString fLastAudioImportFolder;
    int64_t fStartTime = 0;

    PLock fPhraseLoaderLock;
    PLock fRhythmLoaderLock;
    std::atomic<bool> fLoadingPhrases{false};
    std::atomic<bool> fLoadingRhythms{false};
    std::unique_ptr<PThread> fPhraseLoader;
    std::unique_ptr<PThread> fRhythmLoader;
    PString fCustomPhraseFolder;
    PString fCustomRhythmFolder;
    bool fOptimiseLoadedPhrases = false;

    // ---- (owner: prefs) ----
    void WritePreferencesLog(const char* status);
    void ReadExplicitPreferences(PMessage& settings);
    void WriteExplicitPreferences(PMessage& settings);
    // The preview slots' chosen instrument records back into their group and instrument texts.
    void TakeBackPreviewChoices();
    // The current states of the preview slots that play on hosted instances, for the settings.
    void TakeBackPreviewStates();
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
    enum class OpenResult
    {
        kOpened,
        kFailed,  // the file does not read; the current composition stays
        kRefused, // the window lock was refused; nothing changed
    };
    OpenResult OpenCompositionFile(const char* path);
    // A renderer for the current song on the hub, as its main one.
    void AddMainRenderer();
    void AnnounceSongChanged();
    void SetStatusText(const char* text);
    // The file name part of a path: after the last '/', else the last '\', else the whole path.
    static PString FileNameOf(const char* path);
    void MarkCompositionSaved() { fSavedModificationCount = fModificationCount.load(); }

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
    // Set by the thread that reads a composition's state and by the window's thread that opens the panel.
    std::atomic<bool> fKeyboardOpen{false};
    // Guards the two below, and is never held with another lock.
    mutable std::mutex fVirtualKeyboardLock;
    VirtualKeyboardFactory fVirtualKeyboardFactory;
    std::shared_ptr<VirtualKeyboardLink> fVirtualKeyboard;
    std::shared_ptr<VirtualKeyboardLink> VirtualKeyboard() const;
    UIButton* fToolbarKeyboardButton = nullptr;
    // Set on the window's thread by the button, and by the window's input as the mouse comes and goes.
    std::atomic<bool> fKeysTaken{false};
    // A key for the panel, played with the window locked: the panel's keys are the window's elements.
    bool TypeOnVirtualKeyboard(int32_t key, int32_t modifiers, bool down);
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
    uint64_t fSavedModificationCount = 0; // window thread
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
    std::atomic<uint32_t> fHostTransportChanges{0};
    uint32_t fHostTransportHandled = 0;
    // The Play button shows the host's playback (window thread).
    bool fHostPlayShown = false;
    // Set while the host's transport moves the cursor (window thread); the moves counted are the others.
    bool fHostMovesCursor = false;
    std::atomic<uint32_t> fCursorMovesByUser{0};
    // Set on the audio thread when a loop pass regenerated phrases; shared with the pass callback, which may
    // outlive the editor inside its renderer.
    std::shared_ptr<std::atomic<bool>> fPassRegenerated = std::make_shared<std::atomic<bool>>(false);

    // ---- (owner: exports) ----
    friend void AddExportCommands(EditorCommandTable& table);
    void CommandExportDialog(PMessage& message);
    void CommandExportSongMIDI(PMessage& message);
    void CommandExportTracksMIDI(PMessage& message);
    void CommandExportChordsMIDI(PMessage& message);
    void CommandExportChordsText(PMessage& message);
    void CommandExportPhrases(PMessage& message);
    void CommandExportAudio(PMessage& message);
    void CommandExportAudioChosen(PMessage& message);
    void ShowExportError(const char* text);
    // Renders into path with the current song's track mute states as they are: 0 or the renderer's code.
    int32_t RenderSongToAudioFile(const char* path, int32_t format);
    // The current song once its lock could be taken; null after the error feedback.
    Song* SongForAudioExport();

    AudioFileRenderer fAudioFileRenderer;
    AudioDragRenderer fAudioDragRenderer;
    BackgroundSongUse fBackgroundSongUse;
    PositionFormatter fPositionFormatter;
    uint8_t fAudioExportFormat = 0;
    std::vector<PString> fAudioExportPaths;

    // ---- (owner: merge) ----
    void CloseMergeDialog();
    std::unique_ptr<Song> fMergeSong;
    std::vector<merge_track_options> fMergeOptions;
    uint32_t fMergeLayer = 0;
    PString fMergeInsertionText;

    // ---- (owner: phrasehistory) ----
    PhraseEditHistory fPhraseHistory;

    // ---- (owner: ai) ----
    // Runs a step on the window thread and waits for it; false when the request was cancelled first.
    using AIWindowStep = std::function<bool(std::function<void()>)>;
    using AIJob = std::function<void(AIHelper& helper, const AIWindowStep& onWindow)>;
    // Starts the job on the worker; false (after an error message) while another request runs.
    bool StartAIRequest(AIJob job);
    // A phrase request: the button waits until the job's last window step, and done hears the phrase the job
    // made (null when there is none or the request could not start).
    using AIPhraseJob = std::function<PhraseInstance*(AIHelper& helper, const AIWindowStep& onWindow)>;
    void RunAIPhraseRequest(UIButton* button, std::function<void(PhraseInstance*)> done, AIPhraseJob job);
    AIConditions EditorAIConditions() const;
    // The phrase of a phrase reply's items (null, after an error message, when there is none), and its
    // explanation's bubble when asked for.
    std::unique_ptr<PhraseDef> AIPhraseFromReply(const PString& reply, TArray<PString>& items,
                                                 int32_t noteKind, bool explain, UIButton* button);
    PhraseInstance* PlaceAIPhrase(const PhraseDef& definition);
    PhraseInstance* ReplaceWithAIPhrase(PhraseInstance& target, const PhraseDef& definition);
    // The handlers' shared start: the chat window shows the reply; a failure is shown. False on failure.
    bool AIReplyOK(int code, const PString& text);
    bool AIElementAlive(const UIElement* element) const;
    // Waits for the worker to end (the editor's end).
    void EndAIRequests();
    std::unique_ptr<EditorAIState> fAI;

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
    std::mutex fTrackMetersLock;
    std::function<void()> fTrackMetersRedraw;
    std::function<uint64_t()> fLocateSource;
    void SetCurrentLiveSection(const live_section& section);
    void TellLiveState(signed char state);
    bool EnsureLiveRenderer(Song& song);
    int32_t LiveSwitchEnd(const live_section& current, int32_t quantize, Song& song);
    bool MapRightHandNote(uint32_t& message, Song& song);
    // The left hand's part of a live key: its section starts, queues or stops.
    bool ProcessLiveSectionKey(uint32_t message, const uint8_t* keys);
    // Under fSectionQueueLock: the section joins the queue; the first one waiting is handed to the renderer.
    void QueueLiveSection(const live_section& section);
    // Under fSectionQueueLock, nothing queued: the current section follows itself at its end when it repeats.
    void ArmLiveRepeat(Song& song);
    static void LiveRendererStopped(void* editor);
    struct right_hand_state
    {
        uint8_t note = 0; // the right-hand key playing, 0 none
        int32_t pendingStop = -1;
        PhraseInstance* phrase = nullptr;
        int32_t phraseStart = -1;
        int32_t lastAligned = -1;
        bool earlyStart = false;
        int32_t earlyTick = 0;
        PhraseInstance* lastFilledPhrase = nullptr;
        int32_t lastFilledStart = -1;
        int32_t phaseOffset = 0;
        uint8_t sectionNote = 255;
        uint8_t firstFillNote = 255;
        std::array<uint8_t, 128> keys{};
    };
    bool EnsureRightHandTrack(Song& song);
    int32_t LivePlaybackPosition();
    void LayRightHandCopies(Track& track, PhraseInstance& phrase, int32_t from, int32_t s, int32_t e);
    std::recursive_mutex fRightHandLock;
    right_hand_state fRightHand;
    // The recorded take described against the chords where it plays (MRECConvert2Par and its options).
    void FitTakeToChords(Track& track, PhraseInstance& take);
    std::recursive_mutex fSectionQueueLock;
    std::vector<live_section> fSectionQueue;
    live_section fCurrentSection;
    LiveStateListener fKeyboardLiveListener;
    // The input thread only asks whether a keyboard is there; the hook itself is the window thread's.
    KeyboardNoteHook fKeyboardNoteHook;
    std::atomic<bool> fVirtualKeyboardShown{false};
    std::atomic<int8_t> fLiveScaleMode{0};
    // The input, audio and host threads' copies of preferences that the window's thread writes without a lock
    // (PublishRealTimePreferences): they never read fPreferences themselves.
    std::atomic<int8_t> fPublishedPlayMode{0};
    std::atomic<bool> fPublishedKeyboardInput{false};
    std::atomic<bool> fPublishedTwoNoteChords{false};
    std::atomic<int16_t> fPublishedSectionChangeMelody{0};
    std::atomic<bool> fPublishedRelativeSync{false};
    std::atomic<bool> fPublishedRelativeSyncKeepsStart{false};
    std::atomic<int32_t> fPublishedSMPTEFormat{24};
    std::atomic<int32_t> fPublishedSongStartTimecode{0};
    // The note each incoming right-hand note was mapped to at its note-on (input thread only).
    std::array<int16_t, 128> fMappedNotes{};
    std::array<std::atomic<uint32_t>, 128> fBoundMIDINotes{}; // per note, one bit per channel
    std::atomic<bool> fMIDINoteShortcuts{false};
    // Distinct owner key of the live renderer in the hub.
    char fLiveRendererKey = 0;
    RTMidiEventHandler* fInputHub = nullptr;
    bool fRecording = false;
    int32_t fRecordStart = 0;
    int32_t fTakeStart = 0;
    // When the playback was at the record start, in microseconds of the hub's recording clock (whose events
    // count milliseconds), and the same for the take being imported: the take's input lies where it was
    // heard, and loop passes of a length in fractions of a millisecond add up no rounding.
    int64_t fRecordAnchor = 0;
    int64_t fTakeAnchor = 0;
    Track* fRecordTrack = nullptr;
    std::vector<RecordedMIDIEvent> fCapturedEvents;
    // Input of the next take already taken from the hub: it came after the loop pass that ended a take.
    std::vector<RecordedMIDIEvent> fNextTakeEvents;
    // Takes that loop passes ended, in order. One with a key still held at its end waits for the release,
    // which belongs to the take the key was pressed in; the takes after it wait behind it.
    struct ended_take
    {
        int32_t start = 0;
        int64_t anchor = 0;
        std::vector<RecordedMIDIEvent> events;
    };
    std::vector<ended_take> fEndedTakes;
    // Imports the ended takes whose keys were all released (moving each release out of the input after it),
    // in order, up to the first that still waits; with atStop, every one (a key never released keeps the open
    // length).
    void ImportEndedTakes(bool atStop);
    // Loop passes of the main renderer while recording: counted by its loop callback on the audio thread,
    // handled on the window's thread.
    struct record_passes
    {
        std::atomic<bool> armed{false};
        std::atomic<int32_t> count{0};
        std::atomic<UIWindowBase*> window{nullptr};
    };
    std::shared_ptr<record_passes> fRecordPasses = std::make_shared<record_passes>();
    int32_t fRecordPassesHandled = 0;
    bool fShowIncomingNotes = false;
    bool fRecordToNewTrack = false;
    std::function<void(bool play)> fActiveViewSwitch;
    std::function<bool(PMessage*, PPoint)> fSongViewDropFallback;
    std::function<bool(PMessage*)> fSongViewPreviewDrop;
    std::function<void()> fSongViewZoomToFit;
    const void* fChordPaletteModeOwner = nullptr;
    std::function<void()> fChordPaletteModeRefresh;
    RendererStartCallback fRendererStarted = nullptr;
    RendererStopCallback fRendererStopped = nullptr;
    void* fRendererCallbackUser = nullptr;
    std::function<ChordProgression*()> fVisibleProgression;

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
