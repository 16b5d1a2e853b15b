#pragma once

#include "editor/EditorOptionValues.h"
#include "editor/EditorPlaybackLinks.h"
#include "editor/EditorPreferenceRows.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorTransportModel.h"
#include "editor/EditorVariableRegistry.h"
#include "editor/PlaybackOptions.h"
#include "editor/SongHandOff.h"
#include "editor/SongViewPort.h"
#include "editor/TimelinePort.h"
#include "editor/TransportPort.h"

#include "framework/Object.h"
#include "framework/PString.h"
#include "model/song/SongViewState.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class EditorCommandTable;
class Instrument;
class PMessage;
class Track;
class RTSongRenderer;
class RTSongRendererHandler;
class Song;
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

    // ---- Preferences (owner: prefs) ----
    // Reads the preferences from the application's settings into the editor; 0.
    int32_t LoadEditorPreferences();
    // Writes them back into the application's settings message (the application writes the file); 0.
    int32_t StoreEditorPreferences();
    // The few settings the constructor needs before the full load: "uisettings", "win", "font_scaling".
    void ReadEarlyUISettings();

    // The preferences bound by name, and those read one by one; valid for the editor's whole life.
    EditorPreferences& Preferences() { return fPreferences; }
    const EditorPreferences& Preferences() const { return fPreferences; }
    EditorOptionValues& Options() { return fOptions; }
    const EditorOptionValues& Options() const { return fOptions; }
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
    // The language-model service choice (the callback of its settings row): the base URL of the service.
    void SelectAIService(int32_t service);

    // ---- Compositions, history, editor state in the song (owner: files) ----
    // A new song the caller owns: the built-in default composition.
    Song* CreateDefaultComposition();
    // A new song the caller owns: the user's default composition, else the built-in one.
    Song* NewComposition();
    // Makes song current and deletes the old one; the status text may be null.
    void ReplaceSong(Song* song, bool fromFile, const char* statusText);
    // Loads a composition file and makes it current; false (current song kept) when it cannot be read.
    bool OpenComposition(const char* path);
    // The finishing steps for a song that just became current.
    void CompositionOpened();
    // Records one undo step with a printf-style comment.
    void Do(const char* format, ...);
    // The editor's view state into the song and back (for composition files and the host's project).
    void WriteEditorState();
    void ReadEditorState();

    // The editor state into a given song and back (a copy being saved, a song not current yet).
    void WriteEditorState(Song* song);
    void ReadEditorState(Song* song);
    // A new track in the current song with the user's new-track defaults, selected; kind 3 an audio track,
    // 1 and 7 stored as the track's kind; a negative height source copies the last track's height.
    Track* AddNewTrack(const Instrument* preset, int kind, bool announce, int heightSource);
    void ApplyNewTrackDefaults(Track* track);
    // Takes a snapshot labelled label into the history store (the 'DO!!' handler's work).
    void StoreHistorySnapshot(const char* label);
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
    void MarkCompositionModified() { fModificationCount.fetch_add(1); }
    // What the editor shows of the composition's views until the panels land (time formats, zoom, scroll,
    // viewed fragment): the values it writes into the song and reads back from it. Cursor, selection, loop,
    // region and speed travel through the transport model. The previews of the metronomes are kept as read;
    // the other five are the preferences' preview choices.
    SongViewState& HeldViewState() { return fHeldViewState; }
    // Whether the virtual keyboard is open ("kb_open"); its other settings are preferences.
    bool IsKeyboardOpen() const { return fKeyboardOpen; }
    void SetKeyboardOpen(bool open) { fKeyboardOpen = open; }
    std::array<PreviewSetting, kPreviewKinds>& HeldPreviews() { return fHeldPreviews; }
    // The help texts of the Undo and Redo buttons as UpdateUndoRedoButtons last set them, and whether each
    // is enabled.
    const PString& UndoHelpText() const { return fUndoHelp; }
    const PString& RedoHelpText() const { return fRedoHelp; }
    bool CanUndo() const { return fUndoEnabled; }
    bool CanRedo() const { return fRedoEnabled; }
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
    // Every status line text the file duties set, the newest last (the status line shows it).
    const PString& StatusText() const { return fStatusText; }
    // How often a new current song has been announced to the views.
    uint64_t SongChangeCount() const { return fSongChanges; }

    // Until the core's window, hub and song access land: the editor's window and playback hub, and the
    // current song under its pointer mutex (LockSong releases that mutex before it tries the song's lock).
    void AttachWindowAndHub(UIWindowBase* window, RTSongRendererHandler* hub);
    UIWindowBase* GetWindow() const { return fFilesWindow; }
    RTSongRendererHandler* PlaybackHub() const { return fFilesHub; }
    Song* GetSong();
    void SetSong(Song* song);
    Song* LockSong();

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

    // The plug-in's process block, on the host's audio thread, at each change of the host's play state. It
    // only sets atomics and the main renderer's fields and posts 'XPRt' ("running") to the window.
    void OnHostTransport(bool running);
    // 'XPRt' on the window thread.
    void HostTransportChanged(bool running);
    // 'XUPd' on the window thread: the host's position moves the cursor while the editor does not play.
    void HostPositionChanged(int64_t samplePosition);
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
    // Copies the preferences the playback commands read into their options; after every load and every
    // bound-variable change.
    void ApplyPlaybackPreferences();

private:
    // ---- (owner: core) ----

    // ---- (owner: prefs) ----
    void WritePreferencesLog(const char* status);
    void ReadExplicitPreferences(PMessage& settings);
    void WriteExplicitPreferences(PMessage& settings);
    void ApplyProcessWidePreferences();

    EditorPreferences fPreferences;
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
    void CommandNew(PMessage& message);
    void CommandNewFromTemplate(PMessage& message);
    void CommandImportedSong(PMessage& message);
    void CommandOpen(PMessage& message);
    void CommandOpenLast(PMessage& message);
    void CommandOpenArgument(PMessage& message);
    void CommandRecover(PMessage& message);
    void CommandHostState(PMessage& message);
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

    UIWindowBase* fFilesWindow = nullptr;
    RTSongRendererHandler* fFilesHub = nullptr;
    struct SongOwner
    {
        void operator()(Song* song) const;
    };
    std::recursive_mutex fSongPointerMutex;
    std::unique_ptr<Song, SongOwner> fSong;
    // How often the current song was announced as changed.
    uint64_t fSongChanges = 0;

    SongViewState fHeldViewState;
    bool fKeyboardOpen = false;
    std::array<PreviewSetting, kPreviewKinds> fHeldPreviews;
    SongHandOff fSongHandOff;
    SavePanel fSavePanel;
    PString fCompositionFolder;
    PString fStatusText;
    PString fUndoHelp;
    PString fRedoHelp;
    bool fUndoEnabled = false;
    bool fRedoEnabled = false;
    std::atomic<uint64_t> fModificationCount{0};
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
    int32_t fPlaybackStartPosition = 0;
    std::array<uint8_t, 128> fLiveKeys{};
    RTSongRenderer* fLiveRenderer = nullptr;
    RTSongRenderer* fPassCallbackRenderer = nullptr;
    // Written by the host's audio thread, read by the window thread.
    std::atomic<bool> fHostRunning{false};
    std::atomic<uint32_t> fHostTransportChanges{0};
    uint32_t fHostTransportHandled = 0;
    // Set on the audio thread when a loop pass regenerated phrases; shared with the pass callback, which may
    // outlive the editor inside its renderer.
    std::shared_ptr<std::atomic<bool>> fPassRegenerated = std::make_shared<std::atomic<bool>>(false);
};

// The progress routine that Song::Load calls while a composition loads: what 0 (or 1 without an entry) adds
// a feedback entry to the window, 1 updates it, 2 removes it. The entry, or null (always null without a
// window).
void* SongLoadProgressCallback(int what, UIWindowBase* window, void* entry, const char* text, float value);
