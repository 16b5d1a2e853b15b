#include "ai/midigen/MIDIGenModels.h"
#include "editor/EditorLibraryShare.h"
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PFile.h"
#include "generate/generators/PhraseDB.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "platform/os/PlatformAlert.h"
#include "playback/SF2Roster.h"
#include "playback/transcription/TranscriptionLifetime.h"
#include "standalone/MIDIDevicePlayback.h"
#include "standalone/PluginScanCommands.h"
#include "standalone/StandaloneApp.h"
#include "standalone/StartupComposition.h"
#include "standalone/hosting/AvailablePluginSettings.h"
#include "standalone/hosting/HostRunLoop.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kDefaultEditingMode = 0;
}

void ReportShutdownSettingsSave(int32_t status, const PString& path)
{
    if (status == 0) return;
    // A file that would not open (read-only, no access) is told apart from one that took no bytes (a full
    // disk).
    const bool notOpened = status == PFILE_ERROR_NOT_OPEN;
    const PString text =
        PString::Format(notOpened ? kSettingsNotOpenedFormat : kSettingsNotWrittenFormat, path.String());
    vq::os::PlatformAlert(vq::os::AlertKind::Warning,
                          notOpened ? kSettingsNotOpenedCaption : kSettingsNotWrittenCaption, text.View());
}

void StandaloneApp::CleanupApplication(const LogCallback& log)
{
    if (fShutdownCounter.load(std::memory_order_acquire) > 0) return;
    TESKEditor* editor = Editor();
    UIWindowBase* editorWindow = editor != nullptr ? editor->GetWindow() : nullptr;
    const bool bySignal = fQuitBySignal.load(std::memory_order_acquire);
    auto* questions = dynamic_cast<UIKitWindow*>(editorWindow);
    if (bySignal && questions != nullptr)
    {
        // A signal answers an open question for a user who may be gone (a logout kills the program after
        // its grace time): it closes unanswered, as Cancel. The quit's own question returns to the shutdown
        // that asked it, which goes on and keeps the changes for recovery; any other asker unwinds first and
        // the quit is asked again.
        const std::vector<UIKitWindow::open_question> open = questions->OpenQuestionLayers();
        for (const UIKitWindow::open_question& question : open)
            questions->CloseLayer(question.id, true, true);
        if (!open.empty())
        {
            if (!fAskingToQuit) RequestQuit();
            return;
        }
    }
    // The question already open stays the only one.
    if (fAskingToQuit) return;
    Log(log, "Cleaning up...", 0);

    // The view's mode belongs to the window's thread: its looper lock keeps that thread out meanwhile.
    if (editorWindow != nullptr && editorWindow->Lock())
    {
        editor->GetSongViewPort().SetEditingMode(kDefaultEditingMode);
        editorWindow->Unlock();
    }
    if (editor != nullptr && editor->IsCompositionModified())
    {
        bool goOn = bySignal;
        if (!bySignal)
        {
            Log(log, "The composition has been changed. Would you like to save the changes?", 0);
            // The editor's prompt: Cancel, or a save that fails, keeps the program open with nothing changed.
            fAskingToQuit = true;
            goOn = editor->AskSaveChanges();
            fAskingToQuit = false;
        }
        if (!goOn && !fQuitBySignal.load(std::memory_order_acquire))
        {
            Log(log, "User pressed Cancel, abort Cleanup\n", 0);
            QuitCancelled();
            return;
        }
        if (fQuitBySignal.load(std::memory_order_acquire) && editor->IsCompositionModified())
        {
            Log(log, "Quit by a signal: the unsaved changes are kept for recovery.", 0);
            editor->KeepUnsavedChangesForRecovery();
        }
    }
    Log(log, "Cleanup #2", 0);
    Log(log, "", 1);
    CloseDown(log);
}

void StandaloneApp::CloseDown(const LogCallback& log)
{
    TESKEditor* editor = Editor();
    int32_t expected = 0;
    if (!fShutdownCounter.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return;

    // A plug-in scan still running ends before the editor goes: it stores into the editor's preferences, and
    // its plug-in calls wait for this thread, which serves them meanwhile.
    if (fPluginCommands != nullptr)
    {
        // A question the job still waits for (the first start's scan offer) goes unanswered, which is its
        // Cancel: nobody is left to answer it. Its layer may only open from the jobs run here.
        auto* questions = dynamic_cast<UIKitWindow*>(MainWindow());
        while (fPluginCommands->IsBusy())
        {
            if (fApplication.IsMainThread()) fApplication.Jobs().RunDue();
            if (questions != nullptr)
                for (const UIKitWindow::open_question& question : questions->OpenQuestionLayers())
                    questions->CloseLayer(question.id, true, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        fPluginCommands->WaitForJob();
    }
    // Songs leave the MIDI devices' clock and its timer ends before the devices close their inputs.
    DetachMIDIDevicePlayback();
    // No MIDI or MCU input may reach the editor from here on; the outputs stay for the system to close.
    MIDIDevices().Shutdown();
    UIWindowBase* window = MainWindow();
    if (window != nullptr) window->Hide();

    if (editor != nullptr)
    {
        for (Database2* database :
             {static_cast<Database2*>(GetPhraseDB()), static_cast<Database2*>(GetRhythmDB())})
            if (database != nullptr) database->SetLoadingEnabled(false);
        Log(log, "Waiting for custom phrase loader...", 0);
        // Each loader holds its lock for its whole run: taking it waits for a running one to finish.
        editor->CustomLoaders().GetPhraseLoaderLock().Lock();
        editor->CustomLoaders().GetPhraseLoaderLock().Unlock();
        editor->CustomLoaders().GetRhythmLoaderLock().Lock();
        editor->CustomLoaders().GetRhythmLoaderLock().Unlock();
        Log(log, "Done.", 1);

        Log(log, "Closing editor...", 0);
        RecordLastEditedComposition(*editor);
        // Nothing replaces the song any more.
        const Song* lastSong = editor->GetSong();
        const int64_t lastContext = lastSong != nullptr ? lastSong->ContextKey() : 0;
        {
            const std::lock_guard<std::mutex> inUse(fEditorInUseLock);
            fEditor.store(nullptr, std::memory_order_release);
        }
        // Its destructor stores the preferences, the state and the composition, and joins the loaders, the
        // meter thread and the audio render thread.
        delete editor;
        // The preview slots' instances went with the editor's slots; their states are in the settings now.
        // Here, while the main thread still runs the plug-ins' jobs.
        HostedInstruments::Get()->ReleasePreviewInstances();
        // The last composition closed with the editor: no history state names its instances any more.
        HostedInstruments::Get()->ReleaseContext(lastContext);
        Log(log, "Done.", 1);
    }
    // Its hooks reach this object, which the manager may outlive.
    MIDIDevices().SetEnvironment({});
    fMIDIConnected = false;

    Log(log, "Writing preferences...", 0);
    fApplication.Settings().Edit(StoreAvailablePlugins);
    fApplication.StoreTheme();
    ReportShutdownSettingsSave(fApplication.WriteSettingsFile(true), fApplication.SettingsSavePath());
    Log(log, "Done.", 1);

    Log(log, "Writing databases...", 0);
    ReleaseEditorLibraries(editor);
    Log(log, "Done.", 1);

    Log(log, "Unloading history...", 0);
    CompositionHistory::Get().Unload();
    RemoveLastSessionMarker();
    Log(log, "Done.", 1);

    Log(log, "Deleting VST helper...", 0);
    VST2Roster::Get()->SetKeystrokeTarget(nullptr);
    VST2Roster::Get()->Shutdown();
    // No editor's run-loop call may reach the main thread after this.
    HostRunLoop::Shutdown();
    Log(log, "Done.", 1);

    Log(log, "Deleting SF2 helper...", 0);
    SF2Roster::DestroyInstance();
    // The local generator's models go here, the editor and its generations gone, not at exit: freed by a
    // static destructor, their sessions would outlive ONNX Runtime's own statics.
    EndMIDIGenModels();
    // A transcription's sessions likewise: one still running stops at its next piece and is waited for.
    EndTranscriptions();
    // A "Show In Explorer" still asking the file manager (gdbus gives up after 5 s) ends before
    // the exit takes its environment and files down.
    WaitForFileManagerShows(std::chrono::seconds(8));
    Log(log, "Done.", 1);

    Log(log, "Posting Quit message...", 0);
    Log(log, "Done.", 1);
    fMainWindow.store(nullptr, std::memory_order_release);
    if (window != nullptr) window->Quit();
    // Released once no window can draw with it any more; the theme was stored with the settings above.
    if (fColoursAcquired) UIColorManager::Release(nullptr);
    fColoursAcquired = false;
    Log(log, "Clean up finished...", 1);
    fApplication.Quit();
}

void StandaloneApp::RecordLastEditedComposition(TESKEditor& editor)
{
    UIWindowBase* window = editor.GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    // The song pointer is read under the editor's mutex; nothing replaces the song any more.
    Song* song = editor.GetSong();
    PString path;
    if (song != nullptr) path.SetTo(song->GetFilePath());
    if (locked) window->UnlockWindow();
    // One change, so that no reader finds the key missing between its removal and its new value.
    fApplication.Settings().Edit(
        [&path](PMessage& settings)
        {
            settings.RemoveName(kLastEditedCompositionKey);
            if (!path.IsEmpty()) settings.AddString(kLastEditedCompositionKey, path);
        });
}

void StandaloneApp::DetachMIDIDevicePlayback()
{
    if (fMIDIDevicePlayback == nullptr) return;
    fMIDIDevicePlayback->Detach();
    fMIDIDevicePlayback.reset();
}