#pragma once

#include "editor/songview/SongViewHost.h"
#include "framework/Context.h"
#include "framework/PBuffer.h"
#include "framework/PString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class PApplication;
class RTSongRendererHandler;
class TESKEditor;
class UIWindowBase;

// The plug-in's long-lived core: the playback hub, the data folder and settings, and the main editor, made
// when the host first gives a state, activates the processor or opens a view, and kept while the window is
// closed. It also holds what the host hands over before the editor has started: the window geometry, the
// running state, the sample rate and a state chunk.
class VelquorPluginUnit : public Context
{
public:
    VelquorPluginUnit(PApplication* application, int32_t instanceNumber);
    ~VelquorPluginUnit() override;

    // Makes the editor, with its own window in memory, and starts its start-up job, unless it exists. The
    // song plays from here on whether or not the host ever opens a view: a saved session played back or
    // rendered without one must sound. Host UI thread.
    void StartEditor();
    // The host opens a view: the editor (made now when it is not yet) shows at the unit's geometry; later
    // calls show that window again.
    void CreateEditorWindow() { CreateEditorWindow(width, height); }
    // The same at another size than the saved one (the saved size fitted to the screen): the saved size
    // stays, unless the window's size changes from this one while it shows (the user resized it).
    void CreateEditorWindow(float shownWidth, float shownHeight);
    // The user gave the editor's window a new size: it is the size saved from now on.
    void UserResized(float newWidth, float newHeight);
    void CloseEditorWindow();
    // The view is in the host's window (or in memory without a parent): the editor's own windows that come
    // with the view show on the screen now. After CreateEditorWindow; host's thread.
    void EditorWindowShown();
    // The host's tempo: stored process-wide and told to the editor once it is ready.
    void SetTempo(float tempo);
    // False when no data folder could be found or made: the unit then stays inert.
    bool LocateDataFolder();
    void PrepareHistoryFolder();
    // The first unit's text sizes for the screen, before anything of the plug-in is drawn: on a screen
    // wider than 3500 pixels the fonts are 6 pixels larger, wider than 2400 pixels 3, unless the interface is
    // scaled. What shows before an editor has read its own size setting (an inert plug-in's notice) is then
    // legible there; that setting takes over once read.
    void FitFontsToScreen();
    // The font files the user put into the Documents folder's "VelquorV6/Fonts", then the UI and chord fonts
    // the settings name ("ui_font", "ui_chord_font"; Roboto when empty).
    void PrepareFonts();
    // The editor's start-up job, then the state chunk that arrived before it (unless the user held Ctrl).
    void RunStartupJob();
    // Waits for the start-up job's thread to end (host UI thread: the host's terminate, the unit's end).
    void FinishStartupJob();
    // The same for every unit of the process (module exit).
    static void FinishStartupJobs();
    // Given to the editor when it is made: called after each edit of its composition (edits, undo, redo),
    // on the thread that made it. Host UI thread, before the editor starts.
    void SetCompositionChangeListener(std::function<void()> listener)
    {
        fChangeListener = std::move(listener);
    }
    // Ends the editor (once): the real-time callbacks do nothing from here on.
    void Shutdown();

    // The state bytes: the current song with the editor's state keys, or the stored chunk without an editor.
    // When the editor's window does not answer in time, the newest state known (the last one saved, or the
    // host's own) is given again: a host's project never gets an empty song for a busy window.
    void GetState(PBuffer* out);
    int32_t SetState(const PBuffer& bytes);

    TESKEditor* Editor() const { return fEditor.load(std::memory_order_acquire); }
    // What the song view reads of the host: the signature the audio thread last saw.
    PluginSongViewHost& SongViewHost() { return fSongViewHost; }
    bool EditorReady() const;
    // Waits (polling) for the editor's ready flag; false when it did not come.
    bool WaitForEditorReady(int32_t polls, int32_t pauseMs) const;
    RTSongRendererHandler* Hub() const { return fHub; }
    PApplication* Application() const { return fApplication; }
    int32_t InstanceNumber() const { return fInstanceNumber; }
    bool IsShuttingDown() const { return fShuttingDown.load(std::memory_order_acquire); }
    bool IsWindowClosed() const { return fWindowClosed; }
    // The text the window shows when the unit is inert for want of data; empty otherwise.
    const std::string& DataFolderError() const { return fDataFolderError; }

    void SetRunning(bool running) { fRunning.store(running, std::memory_order_release); }
    bool IsRunning() const { return fRunning.load(std::memory_order_acquire); }
    void SetPendingSampleRate(int32_t rate) { fPendingSampleRate.store(rate, std::memory_order_release); }
    int32_t PendingSampleRate() const { return fPendingSampleRate.load(std::memory_order_acquire); }
    // Gives the pending sample rate to the editor's output once its start-up is done (a rate the host set
    // while the editor started is not lost). True when the output's rate changed.
    bool ApplyPendingSampleRate();
    // True once the start-up job has handed the editor the host's chunk (if any): what the window is told
    // from then on comes after that song, not before it (any thread; lock-free for the audio thread).
    bool StartupHandedOver() const { return fStartupHandedOver.load(std::memory_order_acquire); }
    // True once a host view has been opened: until then no user can have changed the song.
    bool ViewOpened() const { return fViewOpened.load(std::memory_order_acquire); }

    // Editor window geometry (UI thread): the size saved in the state, which the window shows unless the
    // screen is smaller.
    float width = 1000;
    float height = 600;
    float left = 30;
    float top = 30;

    // Whether the host ever gave a chunk; never cleared.
    bool HasStoredChunk() const;

private:
    void StoreWindowGeometry();
    void NoteShownSize(UIWindowBase* window);
    // The size the window was given when its view opened or the user last resized it (UI thread).
    float fShownWidth = 0;
    float fShownHeight = 0;

    PApplication* fApplication;
    int32_t fInstanceNumber;
    RTSongRendererHandler* fHub = nullptr;
    // The song view's clock and host signature; it outlives the editor, which is shut down first.
    PluginSongViewHost fSongViewHost;
    std::atomic<TESKEditor*> fEditor{nullptr};
    bool fWindowClosed = false;
    std::atomic<bool> fShuttingDown{false};
    std::atomic<bool> fRunning{false};
    std::atomic<int32_t> fPendingSampleRate{0};
    std::string fDataFolderError;
    // Whether this unit counts among the colour manager's holders (from a located data folder on).
    bool fHoldsColours = false;
    // Started and joined on the host's UI thread only.
    std::thread fStartupThread;

    std::atomic<bool> fViewOpened{false};
    std::function<void()> fChangeListener;
    std::mutex fRateMutex;

    // Guards the stored chunk and the hand-over between the start-up job and later chunks: a chunk applied
    // by the job and one the host gives at the same moment reach the editor in the host's order.
    mutable std::mutex fChunkMutex;
    PBuffer fStoredChunk; // guarded by fChunkMutex
    bool fChunkStored = false;
    // The newest good state: the last the editor flattened, or the host's chunk if it came later.
    PBuffer fLastGoodState;    // guarded by fChunkMutex
    bool fStartupDone = false; // guarded by fChunkMutex
    std::atomic<bool> fStartupHandedOver{false};
};

// The log callback the plug-in hands the editor: the plug-in has no start-up log panel.
void startup_log_line(const char* text, int kind);
