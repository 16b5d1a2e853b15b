#include "editor/TESKEditor.h"

#include "editor/DefaultKeyboardShortcuts.h"

#include "editor/EditorCommandTable.h"
#include "editor/EditorCommands.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/EditorTransport.h"
#include "editor/EditorViewCallbacks.h"
#include "editor/EditorWindowCommands.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/LiveTargetRouting.h"
#include "editor/StartupFlags.h"
#include "editor/StartupLog.h"
#include "editor/UpdateCheck.h"
#include "editor/UpdateCheckJob.h"
#include "editor/VersionInfo.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PThread.h"
#include "framework/PerBus.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/Platform.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

std::atomic<TESKEditor*> gCurrentEditor{nullptr};

constexpr int32_t kBusContextLevel = 50;
constexpr int32_t kRightHandTrackId = -101;
const PRect kDefaultWindowFrame(30, 30, 1230, 832);
const PRect kEarlyFrame(0, 0, 800, 600);

struct focus_area_row
{
    uint32_t code;
    const char* name;
    bool global;
};
constexpr focus_area_row kFocusAreas[] = {
    {FourCC("trak"), "Track Headers", true},
    {FourCC("work"), "Workspace", true},
    {FourCC("time"), "Timeline", true},
    {FourCC("mast"), "Master Track", true},
    {FourCC("edit"), "Phrase Editor", false},
    {FourCC("melo"), "Melody Editor", false},
    {FourCC("reca"), "MIDI Recaster", false},
    {FourCC("chrd"), "Chord Selector (all shortcuts must be global)", true},
};

// Hears every change of the track selection on the editor's bus and hands it to the window's handler, which
// greys out the live-input button while no track is selected ('TmiR').
class LiveInputSelectionListener final : public Context
{
public:
    LiveInputSelectionListener(Context* bus, TESKEditor& editor)
        : Context(bus, "liveinputselection", kContextDefaultLevel), fEditor(editor)
    {
        Subscribe("TrackSelectionChanged");
    }
    bool MessageReceived(PMessage* message) override
    {
        const char* name = nullptr;
        if (message == nullptr || message->what != kContextEventCode ||
            message->FindString("name", &name) != 0 || name == nullptr ||
            std::strstr(name, "TrackSelectionChanged") == nullptr)
            return Context::MessageReceived(message);
        if (fEditor.LiveInputButton() == nullptr) return true;
        if (UIWindowBase* window = fEditor.GetWindow())
        {
            PMessage follow(window_command::kLiveInputState);
            window->PostMessage(&follow);
        }
        return true;
    }

private:
    TESKEditor& fEditor;
};

} // namespace

namespace
{
// Each editor by its bus: a host may run several plug-in instances in one process, each with its editor.
// Never destroyed: a thread of an editor that a host's exit leaves running (the exit handlers run while the
// plug-in still lives) may still ask for its editor.
PerBus<TESKEditor>& EditorsByBus()
{
    static auto* registry = new PerBus<TESKEditor>();
    return *registry;
}
} // namespace

TESKEditor* TESKEditor::Current()
{
    // A thread working for one editor's bus (its windows, its contexts, the jobs they start) gets that
    // editor, or none once it has gone; any other thread the editor made last.
    if (const uint64_t bus = Context::CurrentBus(); bus != 0) return EditorsByBus().Find(bus, false);
    return gCurrentEditor.load(std::memory_order_acquire);
}

void TESKEditor::ForgetCurrent(TESKEditor* editor)
{
    // The exchange writes the current editor into what it is given when that is another.
    TESKEditor* expected = editor;
    gCurrentEditor.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    EditorsByBus().Remove(editor);
}

TESKEditor::TESKEditor(VelquorPluginUnit* unit, RTSongRendererHandler* hub, LogCallback log,
                       UIWindowBase* window)
    : fPanelRegistry(std::make_unique<EditorPanelRegistry>()),
      fCommandTable(std::make_unique<EditorCommandTable>(BuildEditorCommandTable()))
{
    // The log is not kept: the start-up steps that report progress are handed it directly.
    (void)log;
    fUnit = unit;
    fLiveStateListener = [this](signed char state) { OnLiveStateChanged(state); };
    if (PreferenceCollectionItem* key = fPreferenceRows.AIKeyRow())
        key->changed = [this](int32_t) { UpdateAIKeyWarning(); };
    // The open composition's master track takes a new default height at once.
    if (PreferenceCollectionItem* height = fPreferenceRows.MasterTrackHeightRow())
        height->changed = [this](int32_t value) { ApplyMasterTrackHeight(value); };
    // Other threads read these rows' values from the editor's copies: a change hands them on at once.
    for (const void* handedOn :
         {static_cast<const void*>(&fPreferences.allow_displaying_two_note_chords),
          static_cast<const void*>(&fPreferences.vst_use_relative_sync_to_host),
          static_cast<const void*>(&fPreferences.vst_reset_playback_position_when_relative_sync)})
        if (PreferenceCollectionItem* row = fPreferenceRows.RowFor(handedOn))
            row->changed = [this](int32_t) { fLive.PublishRealTimePreferences(); };
    fLive.PublishRealTimePreferences();
    // The genre menu's "Create" asks the assistant for the new composition.
    fAITrackSetup = [this](UIElement* button) { fAIRequests.AISetupTracks(dynamic_cast<UIButton*>(button)); };
    // Relative sync starts again from a cursor the user moved; the host's own moves are not the user's, nor
    // is the start of a song the host's state puts in place (a session's song taken late on a loaded machine
    // would otherwise undo a start kept since the host's first start), nor the end of playback's.
    fTransportModel.AddListener(
        [this](TransportChange)
        {
            if (!fHostMovesCursor && !fTakingHostState && !fTransportModel.EndingPlayback())
                fCursorMovesByUser.fetch_add(1, std::memory_order_acq_rel);
        },
        ChangeBit(TransportChange::Cursor));
    fEarlyFrames[0] = kEarlyFrame;
    fEarlyFrames[1] = kEarlyFrame;

    fBusContext = new Context(nullptr, "app", kBusContextLevel);
    // Every editor of the process (a host may run several plug-in instances) keeps its topics to itself.
    fBusContext->StartOwnBus();
    EditorsByBus().Add(fBusContext->Bus(), this);
    // What the rest of the build makes (windows, panels, jobs) works for this editor.
    Context::BusScope onOwnBus(fBusContext->Bus());
    new LiveInputSelectionListener(fBusContext, *this);
    gCurrentEditor.store(this, std::memory_order_release);

    // A matched shortcut's action goes to its group's panel, or to the window as a command.
    fFocusHandler = std::make_unique<KeyboardFocusHandler>([this](uint32_t group, uint32_t action, bool)
                                                           { return ExecuteShortcutAction(group, action); });
    for (const focus_area_row& area : kFocusAreas)
        fFocusHandler->AddFocusArea(area.code, area.name, area.global);
    RegisterDefaultShortcuts(*fFocusHandler);
    fFocusHandler->SetFocusArea(FourCC("work"), 0);

    SetPreferencesLog([](const char* text, const char* status) { WriteStartupLog(text, status); });
    ReadEarlyUISettings();
    const uint8_t flags = startup_flag::Get();
    if ((flags & startup_flag::kIgnoreSavedFrame) != 0) fOptions.hasMainWindowFrame = false;
    if ((flags & startup_flag::kResetTheme) != 0) UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    // The plug-in's host sizes the window itself; the standalone reopens where the user left it.
    fWindowFrame =
        fUnit == nullptr && fOptions.hasMainWindowFrame ? fOptions.mainWindowFrame : kDefaultWindowFrame;

    fWindow = window;
    OpenWindow();
    if (fWindow != nullptr) fWindow->SetBus(fBusContext->Bus());

    // MIDI start, stop and song position reach this editor on its bus, from its host's input or the devices.
    RTMidiEventHandler::Get().AddTransportListener(&PostMIDITransportRequest, this, fBusContext->Bus());

    if (hub != nullptr)
        fHub = hub;
    else
    {
        fHub = new RTSongRendererHandler();
        fOwnsHub = true;
    }
    // The host's (or the device's) processing drives the sequencer from now on.
    fHub->Sequencer().StopTimer();
    fAudioRenderer = std::make_unique<AudioRenderer>();
    fAudioRenderer->LinkToHub(fHub);

    {
        std::lock_guard guard(fSongMutex);
        fSong.store(nullptr, std::memory_order_release);
    }
    fMeters.CreateMeterThread();

    SetPreferencesWindow(fWindow);
    ConnectPlayback({fHub, fAudioRenderer.get(), fWindow, [this] { return GetSong(); }});
    // Last: a window handed in already runs its looper, and its commands use everything made above.
    if (fWindow != nullptr)
    {
        fWindow->AddHandler(looper_code::kAnyCode, mainwindow_message_handler, this);
        // A window handed in with a close handler of its own (the standalone's) keeps it: ours would post
        // the quit to an application looper that the start-up may be holding, and a close request that came
        // before its owner put its handler back would be lost.
        if (!fWindow->HasHandler(looper_code::kQuitRequest))
            fWindow->AddHandler(looper_code::kQuitRequest, quit_request_handler, this);
    }
}

void TESKEditor::OpenWindow()
{
    PApplication* application = PApplication::Current();
    if (fWindow == nullptr && Platform::Current() != nullptr)
    {
        // The window style the editor asks for (resizable, closable, top level) is what a kit window is.
        fWindow =
            new UIKitWindow(nullptr, fWindowFrame, "editorwindow", kProgramTitle, 0, 0, 1.0f, application);
        fWindow->Run();
        fOwnsWindow = true;
    }
    if (fWindow == nullptr) return;

    if (fWindow->GetBounds().Width() <= 0)
    {
        fWindow->MoveTo(PPoint(fWindowFrame.left, fWindowFrame.top));
        fWindow->ResizeTo(fWindowFrame.Width(), fWindowFrame.Height(), false);
    }
    if (auto* kitWindow = dynamic_cast<UIKitWindow*>(fWindow))
    {
        kitWindow->SetActivationHandler(
            [this](UIWindowBase* focusWindow, bool focused)
            {
                if (fFocusHandler->SetEnabled(focused)) focusWindow->RedrawAll();
                // The welcome and update notices wait for the window to be in front.
                if (focused) focusWindow->PostMessage(FourCC("_ACT"));
            });
        kitWindow->SetPointerHandler([this](UIKitWindow::pointer_event event)
                                     { fKeyboard.KeyboardAccessPointer(static_cast<int32_t>(event)); });
    }
    fWindow->SetRootElement(GetSplashTitleElement(), nullptr, true, false);
}

void TESKEditor::OnLiveStateChanged(signed char state)
{
    if (state != 1) return;
    Song* song = GetSong();
    if (song != nullptr)
    {
        for (Track* track : song->tracks)
        {
            if (track == nullptr || track->id != kRightHandTrackId) continue;
            track->DeletePhrasesInRange(0, Song::kWholeSongEnd, true);
            break;
        }
    }
    fLive.RestartRightHand();
    for (int i = 0; i < 3; ++i)
        fRightHandState[i] = -1;
    for (int i = 3; i < 7; ++i)
        fRightHandState[i] = 0;
}

Song* TESKEditor::GetSong()
{
    return fSong.load(std::memory_order_acquire);
}

TESKEditor::BlockSongHold::BlockSongHold(TESKEditor& editor) : fEditor(editor)
{
    // Pairs with WaitForBlockSongHold: either the swap sees this hold and waits for its end, or the hold
    // began after the swap read the count, and so reads the new song.
    fEditor.fBlockSongHolds.fetch_add(1, std::memory_order_seq_cst);
    fSong = fEditor.fSong.load(std::memory_order_seq_cst);
}

TESKEditor::BlockSongHold::~BlockSongHold()
{
    fEditor.fBlockSongHolds.fetch_add(1, std::memory_order_release);
}

void TESKEditor::WaitForBlockSongHold()
{
    const uint64_t hold = fBlockSongHolds.load(std::memory_order_seq_cst);
    if ((hold & 1) == 0) return;
    while (fBlockSongHolds.load(std::memory_order_acquire) == hold)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void TESKEditor::SetSong(Song* song)
{
    {
        std::lock_guard guard(fSongMutex);
        fSong.store(song, std::memory_order_release);
    }
    RouteSelectedTrack(*this, song);
}

Song* TESKEditor::LockSong()
{
    Song* song = fSong.load(std::memory_order_acquire);
    if (song == nullptr) return nullptr;
    return song->trackLock.Lock() ? song : nullptr;
}

Song* TESKEditor::LockCurrentSong()
{
    TESKEditor* editor = Current();
    return editor != nullptr ? editor->LockSong() : nullptr;
}

void TESKEditor::UnlockSong(Song* song)
{
    if (song == nullptr) return;
    // An edit may have moved lines, which are named by their place: they are renamed while the lock is still
    // held, so that the window drawing a name does not write it while the history stores the composition.
    if (SongFragment* root = song->GetRootFragment()) root->NameLinesByPlace();
    song->trackLock.Unlock();
}

RTMidiEventHandler& TESKEditor::InputHub()
{
    return fInputHub != nullptr ? *fInputHub : RTMidiEventHandler::Get();
}

void TESKEditor::SyncWithWindow()
{
    if (fWindow == nullptr || !fWindow->LockWindow()) return;
    fWindow->UnlockWindow();
}

bool TESKEditor::DispatchWindowMessage(PMessage* message)
{
    return fCommandTable->Dispatch(*this, *message);
}

void TESKEditor::BeginMessage()
{
    fMainRenderer = nullptr;
    if (fAudioRenderer != nullptr && fHub != nullptr && fHub->CountRenderers() > 0)
        fMainRenderer = fHub->GetRenderer(0);
}

bool TESKEditor::DispatchShortcut(int32_t key, int32_t modifiers, int32_t character)
{
    if (fShortcutDispatcher) return fShortcutDispatcher(key, modifiers, character);
    return KeyDownHandled(key, modifiers, character);
}
