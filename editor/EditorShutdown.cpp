#include "editor/EditorShutdown.h"

#include "ai/AIHelper.h"
#include "editor/CompositionRecovery.h"
#include "editor/EditorAISettings.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorLibraryShare.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/KeyboardFocusHandler.h"

#include "editor/EditorSplash.h"
#include "editor/EditorTransport.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "editor/UpdateCheckJob.h"
#include "editor/VirtualKeyboardLink.h"
#include "framework/Context.h"
#include "framework/DebugLog.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PThread.h"
#include "generate/generators/PhraseDB.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/os/OsThread.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace
{

SettingsStore* ShutdownSettings()
{
    PApplication* application = PApplication::Current();
    return application != nullptr ? &application->Settings() : nullptr;
}

struct song_view_thread_stop
{
    const void* view = nullptr;
    std::function<void()> stop;
};

std::mutex gSongViewThreadLock;
// By editor: a plug-in's host may run several editors in one process.
std::map<const TESKEditor*, song_view_thread_stop> gSongViewThreadStops;
// The same for the browsers' own window, under the same lock.
std::map<const TESKEditor*, song_view_thread_stop> gBrowsersWindowDocks;

} // namespace

void DockBrowsersWindow(const TESKEditor* editor)
{
    std::function<void()> dock;
    {
        std::lock_guard lock(gSongViewThreadLock);
        const auto found = gBrowsersWindowDocks.find(editor);
        if (found == gBrowsersWindowDocks.end()) return;
        dock = std::move(found->second.stop);
        gBrowsersWindowDocks.erase(found);
    }
    // Outside the lock: the dock waits for the browsers' window to end.
    if (dock) dock();
}

void SetSongViewThreadStop(const TESKEditor* editor, const void* view, std::function<void()> stop)
{
    std::lock_guard lock(gSongViewThreadLock);
    gSongViewThreadStops[editor] = song_view_thread_stop{view, std::move(stop)};
}

void SetBrowsersWindowDock(const TESKEditor* editor, const void* owner, std::function<void()> dock)
{
    std::lock_guard lock(gSongViewThreadLock);
    gBrowsersWindowDocks[editor] = song_view_thread_stop{owner, std::move(dock)};
}

void ClearBrowsersWindowDock(const TESKEditor* editor, const void* owner)
{
    std::lock_guard lock(gSongViewThreadLock);
    const auto found = gBrowsersWindowDocks.find(editor);
    if (found != gBrowsersWindowDocks.end() && found->second.view == owner) gBrowsersWindowDocks.erase(found);
}

void ClearSongViewThreadStop(const TESKEditor* editor, const void* view)
{
    std::lock_guard lock(gSongViewThreadLock);
    const auto found = gSongViewThreadStops.find(editor);
    if (found != gSongViewThreadStops.end() && found->second.view == view) gSongViewThreadStops.erase(found);
}

void StopSongViewThread(const TESKEditor* editor)
{
    std::function<void()> stop;
    {
        std::lock_guard lock(gSongViewThreadLock);
        const auto found = gSongViewThreadStops.find(editor);
        if (found == gSongViewThreadStops.end()) return;
        stop = std::move(found->second.stop);
        gSongViewThreadStops.erase(found);
    }
    // Outside the lock, which the wait for the thread must not hold up for other editors.
    if (stop) stop();
}

void RemoveLastSessionMarker()
{
    CompositionHistory& history = CompositionHistory::Get();
    PString folder;
    {
        const auto table = history.LockTable();
        folder = history.settingsFolder;
    }
    if (folder.IsEmpty()) return;
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(std::string(folder.View())) / "LastSession.txt", error);
}

void TESKEditor::AutoSaveCurrentSong()
{
    // Nothing changed since the composition was opened or saved: its files stay as they are.
    if (!IsCompositionModified()) return;
    // A plug-in's composition is kept by its host's project; a file of ours would be offered to the
    // standalone's next start as its own.
    if (fUnit != nullptr) return;
    if (fOptions.autoSave == 0 && !fKeepChangesForRecovery) return;
    Song* song = GetSong();
    if (song == nullptr) return;

    // Changes still unsaved here were declined at the save question, or nobody could be asked: the user's
    // own file keeps the version they chose, and the changes go to a file of ours the next start offers.
    if (fRecoveryFile.IsEmpty()) fRecoveryFile = composition_recovery::NewFilePath(song->GetName().String());
    if (fRecoveryFile.IsEmpty()) return;
    // The song's own lock, the song-pointer mutex never with it. The editor state reads the song view, which
    // is read under the window's lock: that one first, in the order the view's drawing takes the two.
    UIWindowBase* window = GetWindow();
    const bool windowLocked = window != nullptr && window->LockWindow();
    const bool songLocked = song->trackLock.Lock();
    if (songLocked) WriteEditorState(song);
    if (songLocked) song->trackLock.Unlock();
    if (windowLocked) window->UnlockWindow();
    if (!songLocked) return;

    const PString origin = song->filePath;
    if (song->Save(fRecoveryFile.String()) != 0 ||
        !composition_recovery::MarkPending(fRecoveryFile.String(), origin.String()))
    {
        // "LastSession.txt" stays, so that the next start can offer to recover the session.
        DebugPrint(2, kPanelLogName, 0, "Keeping the unsaved changes in %s failed: %s",
                   fRecoveryFile.String(), song->fileError.String());
        return;
    }
    if (origin.IsEmpty())
        DebugPrint(2, kPanelLogName, 0, "The untitled composition was kept in %s", fRecoveryFile.String());
    else
        DebugPrint(2, kPanelLogName, 0, "The unsaved changes to %s were kept in %s", origin.String(),
                   fRecoveryFile.String());
    CompositionHistory& history = CompositionHistory::Get();
    // A store that was never opened on a composition has no files to write.
    if (!history.compositionPath.IsEmpty()) history.Flush(false);
    RemoveLastSessionMarker();
}

void TESKEditor::StoreWindowFrame()
{
    if (fWindow == nullptr) return;
    if (!fWindow->LockWindow()) return;
    const PRect frame = fWindow->GetScreenFrame();
    fWindow->UnlockWindow();
    SettingsStore* settings = ShutdownSettings();
    if (settings != nullptr && frame.left >= 0 && frame.top >= 0)
        settings->Update(
            [&frame](PMessage& stored)
            {
                stored.RemoveName("win");
                stored.AddRect("win", frame);
            });
    SyncWithWindow();
}

void TESKEditor::StoreAssistantState()
{
    // An editor whose window was never built never handed its settings to the assistant: what the assistant
    // holds is not this editor's to take back.
    if (!fAssistantApplied) return;
    AIHelper& assistant = AIHelper::Get();
    // The chat is taken before the settings go back, as handing them back resets the client.
    if (fPreferences.ai_restore_last_chat_messages == 1)
        if (SettingsStore* settings = ShutdownSettings())
        {
            const PBuffer chat = assistant.SaveChat();
            settings->Update(
                [&chat](PMessage& stored)
                {
                    stored.RemoveName("AIChatMessages");
                    stored.AddData("AIChatMessages", FourCC("PBUF"), chat.Data(), chat.Length());
                });
        }
    StoreAIPreferences(assistant, fPreferences);
}

TESKEditor::~TESKEditor()
{
    // The panels that go ask for their editor: this one, until it is forgotten below.
    Context::BusScope onOwnBus(fBusContext != nullptr ? fBusContext->Bus() : 0);
    // MIDI input reaches the editor and its window from the input's thread: it stops first (a delivery in
    // progress is waited for), and the other editors of the process go on hearing theirs.
    RTMidiEventHandler::Get().RemoveTransportListener(&PostMIDITransportRequest, this);
    RTMidiEventHandler::Get().RemoveMIDIInputCallback(&TESKEditor::MIDIInputCallback, this);
    // A drag-out render reaches the editor and the window from its own thread: told to give up, it ends
    // first, and none starts.
    fBackgroundSongUse.Close();
    // The chat window and its panels point into the editor: they go first.
    fAIChat.reset();
    // No command may run on the window's thread while the editor comes apart: from here on only this thread
    // takes the window's lock, and a dispatch in progress is waited for.
    if (fWindow != nullptr)
    {
        // The window's input may tell the mouse's comings and goings to the editor until here.
        if (auto* kitWindow = dynamic_cast<UIKitWindow*>(fWindow)) kitWindow->SetPointerHandler({});
        fWindow->BindLockToThread(vq::os::OsThread::CurrentThreadId());
        if (fWindow->LockWindow()) fWindow->UnlockWindow();
        // A command being dispatched holds the looper's lock, not the window's: wait for it too.
        if (fWindow->Lock()) fWindow->Unlock();
    }
    // The virtual keyboard's panel plays through the output and lives in the window: its notes end and it
    // goes while both are there.
    fKeyboard.EndVirtualKeyboard();
    // A request's worker reaches the editor through its results and hands the assistant's state back below:
    // it ends first.
    fAIRequests.EndAIRequests();
    // The support page's update check posts its answer to the window: it ends while both are there.
    fUpdates.EndUpdateCheck();
    // The loaders use the editor's folders and window: they end before anything of the editor goes.
    for (Database2* database :
         {static_cast<Database2*>(GetPhraseDB()), static_cast<Database2*>(GetRhythmDB())})
        if (database != nullptr) database->SetLoadingEnabled(false);
    fCustomLoaders.JoinCustomLoaders();
    ForgetFirstFrame();
    for (Database2* database :
         {static_cast<Database2*>(GetPhraseDB()), static_cast<Database2*>(GetRhythmDB())})
        if (database != nullptr) database->SetLoadingEnabled(true);

    StoreAssistantState();
    StoreEditorPreferences();
    AutoSaveCurrentSong();
    // The song view's cursor thread and the meter thread read the window, the renderers, the song and the
    // sound font roster: both end before any of those goes.
    StopSongViewThread(this);
    fMeters.StopMeterThread();
    // Live input may play a preview slot's preset (the settings' Preview page makes the chord slot's its
    // default): it lets go before the slots go.
    fPreviewSlots.ForgetPreviewInstruments();

    if (fHub != nullptr) fHub->RemoveAllRenderers();
    StoreWindowFrame();

    DockBrowsersWindow(this);
    if (fBusContext != nullptr) fBusContext->ReleaseChildren();
    if (fWindow != nullptr)
    {
        // A splash still shown goes with the old tree; its log must not outlive it.
        RemoveStartupLogCallback();
        ForgetSplash();
        fWindow->Hide();
        fMainTabs = nullptr;
        fKeyboard.ForgetToolbarKeyboardButton();
        fWindow->SetRootElement(new UIElement(VERTICAL, "empty", 0.0f, 0.0f), nullptr, true, false);
    }

    fAudioRenderer.reset();
    if (fOwnsHub) delete fHub;
    fHub = nullptr;

    // The editor's own MIDI input (its held keys, recording and live target, a track of its song) ends
    // before the song goes; the other editors of the process keep theirs.
    if (fBusContext != nullptr)
    {
        RTMidiEventHandler::Get().ReleaseBus(fBusContext->Bus());
        if (fInputHub != nullptr && fInputHub != &RTMidiEventHandler::Get())
            fInputHub->ReleaseBus(fBusContext->Bus());
    }
    // Taken out under the song-pointer mutex, deleted (which takes the song's own lock) after it.
    Song* last = nullptr;
    {
        std::lock_guard guard(fSongMutex);
        last = fSong.exchange(nullptr, std::memory_order_seq_cst);
    }
    WaitForBlockSongHold();
    // The song's tracks go without telling an editor that is going itself.
    if (last != nullptr) last->phraseChangeHook = nullptr;
    delete last;

    if (fBusContext != nullptr)
    {
        fBusContext->SetExternalState(nullptr, false);
        fBusContext->Release();
        fBusContext = nullptr;
    }
    ForgetCurrent(this);
    if (fWindow != nullptr)
    {
        // The window's handler now finds no editor and does nothing; a window handed in may live on.
        fWindow->BindLockToThread(0);
        if (fOwnsWindow) fWindow->Quit();
    }
    fWindow = nullptr;
    // Nothing of this editor reads the libraries any more; whoever ends the editor deletes them when it was
    // the last to use them.
    DropEditorLibraryHold(this);
}

void ShutDownEditor(TESKEditor* editor)
{
    const void* holder = editor;
    if (editor != nullptr)
    {
        if (UIWindowBase* window = editor->GetWindow()) window->Hide();
        for (Database2* database :
             {static_cast<Database2*>(GetPhraseDB()), static_cast<Database2*>(GetRhythmDB())})
            if (database != nullptr) database->SetLoadingEnabled(false);
        // Taking each loader's lock waits until a running loader has finished.
        editor->CustomLoaders().GetPhraseLoaderLock().Lock();
        editor->CustomLoaders().GetPhraseLoaderLock().Unlock();
        editor->CustomLoaders().GetRhythmLoaderLock().Lock();
        editor->CustomLoaders().GetRhythmLoaderLock().Unlock();
        delete editor;
    }
    if (PApplication* application = PApplication::Current()) application->StoreThemeAndSaveSettings(true);
    // Another editor of the process (another plug-in instance) may still use the libraries. Once the last
    // one has gone, the next editor a host opens in this process starts at the fonts' sizes the first one
    // started from, not at the sizes the last one chose.
    ReleaseEditorLibraries(holder);
    RemoveLastSessionMarker();
}
