#include "plugin/VelquorPluginUnit.h"

#include "plugin/PluginAppMessageHandler.h"

#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/inspectors/UIInspector.h"
#include "editor/inspectors/UIStructureInspector.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "editor/melody/MelodyEditorContext.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/settings/AboutPage.h"
#include "editor/settings/SettingsWindow.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PTime.h"
#include "model/song/CompositionHistory.h"
#include "model/song/TimeSignature.h"
#include "platform/vst/X11EmbedPlatform.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "plugin/EditorHostState.h"
#include "plugin/HostTransportState.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

namespace
{
constexpr int32_t kUnitLevel = 50;
// The synthesisers a host's block renders the song's sound-font tracks on, at most (StartEditor).
constexpr int32_t kHostSynthesisers = 2;
// Screens wider than these (pixels) get the larger text size offsets (FitFontsToScreen).
constexpr float kLargeScreenWidth = 2400;
constexpr int32_t kLargeScreenFontOffset = 3;
constexpr float kLargestScreenWidth = 3500;
constexpr int32_t kLargestScreenFontOffset = 6;

// Every live unit, for the module's exit. Never destroyed, like the other objects reached from there.
struct LiveUnits
{
    std::mutex mutex;
    std::set<VelquorPluginUnit*> units;
    // The fonts' sizes before the first of the live units fitted them to its screen: the last unit to end
    // puts them back, so that the process's next unit (a host opens and closes instances) starts from the
    // sizes a fresh process has, not from a large screen's of an instance long gone.
    std::optional<PFontManager::SizeState> fontsBefore;
};

LiveUnits& Units()
{
    static LiveUnits* live = new LiveUnits;
    return *live;
}
constexpr const char* kMissingDataFormat =
    "Cannot locate Velquor data files in %s. Make sure the data files are installed in your "
    "Users\\Public\\Public Documents\\VelquorV6 folder.";
} // namespace

void startup_log_line(const char*, int) {}

VelquorPluginUnit::VelquorPluginUnit(PApplication* application, int32_t instanceNumber)
    : Context(nullptr, "plugin", kUnitLevel), fApplication(application), fInstanceNumber(instanceNumber)
{
    {
        std::lock_guard guard(Units().mutex);
        const bool first = Units().units.empty();
        Units().units.insert(this);
        // Only the first live unit: a later one would change the text of the editor that runs already.
        if (first)
        {
            Units().fontsBefore = PFontManager::Get()->Sizes();
            FitFontsToScreen();
        }
    }
    fHub = new RTSongRendererHandler();
    if (!LocateDataFolder()) return;
    startup_log_line("Initializing Velquor Version 6.2.0 (x64) built Sep  8 2026", 0);
    PrepareHistoryFolder();
    PrepareFonts();
    // One manager for all live units: the first makes it from its settings and the last ends it, so that
    // the colours one unit's theme set do not outlive it into the process's next unit (a host opens and
    // closes instances in one process), and a later unit does not put its theme over a running editor's.
    const PMessage settings = fApplication->Settings().Snapshot();
    UIColorManager::Acquire(&settings);
    fHoldsColours = true;
}

bool VelquorPluginUnit::LocateDataFolder()
{
    // Paths stay explicit: inside a host the current directory is the host's.
    if (fApplication == nullptr) return false;
    if (fApplication->ChooseDataFolder() != 0)
    {
        const std::string candidate =
            std::string(fApplication->PublicDocumentsFolder().String()) + "/VelquorV6";
        char text[1024];
        std::snprintf(text, sizeof(text), kMissingDataFormat, candidate.c_str());
        fDataFolderError = text;
        return false;
    }
    fApplication->LoadSettings(fApplication->DefaultSettingsPath().String());
    return true;
}

void VelquorPluginUnit::PrepareHistoryFolder()
{
    startup_log_line("Loading preferences", 0);
    CompositionHistory::Get().SetSettingsFolder(
        (std::string(fApplication->GetDataFolder().String()) + "/" + kSettingsFolderName).c_str());
}

void VelquorPluginUnit::FitFontsToScreen()
{
    PFontManager* fonts = PFontManager::Get();
    // A scaled interface takes its sizes from the scale.
    if (fonts->UIScale() != 1) return;
    // Only an X screen counts: the size a platform gives without a display is no screen to read text on.
    auto* x11 = dynamic_cast<X11EmbedPlatform*>(Platform::Current());
    if (x11 == nullptr) return;
    const float width = x11->ScreenSize().x;
    if (width > kLargestScreenWidth)
        fonts->SetUserSizeOffset(kLargestScreenFontOffset);
    else if (width > kLargeScreenWidth)
        fonts->SetUserSizeOffset(kLargeScreenFontOffset);
}

void VelquorPluginUnit::PrepareFonts()
{
    PFontManager* fonts = PFontManager::Get();
    PString folder = fApplication->DocumentsFolder();
    folder += "/VelquorV6/Fonts";
    // Whatever FreeType cannot read there is passed over.
    fonts->AddFontFiles(folder, PString("*"));
    fonts->ApplySettings(fApplication->Settings().Snapshot());
}

VelquorPluginUnit::~VelquorPluginUnit()
{
    if (Editor() != nullptr)
    {
        CloseEditorWindow();
        WaitForEditorReady(60, 250);
    }
    // The start-up job may still be restoring a chunk; it ends before anything it uses goes.
    FinishStartupJob();
    if (!IsShuttingDown()) Shutdown();
    delete fHub;
    fHub = nullptr;
    // The editor is gone and its settings, theme and all, are saved.
    if (fHoldsColours) UIColorManager::Release(nullptr);
    std::lock_guard guard(Units().mutex);
    Units().units.erase(this);
    if (Units().units.empty() && Units().fontsBefore.has_value())
    {
        if (PFontManager* fonts = PFontManager::Current()) fonts->RestoreSizes(*Units().fontsBefore);
        Units().fontsBefore.reset();
    }
}

void VelquorPluginUnit::FinishStartupJob()
{
    if (fStartupThread.joinable()) fStartupThread.join();
}

void VelquorPluginUnit::FinishStartupJobs()
{
    std::vector<VelquorPluginUnit*> units;
    {
        std::lock_guard guard(Units().mutex);
        units.assign(Units().units.begin(), Units().units.end());
    }
    // Joined outside the lock, which the end of a unit takes.
    for (VelquorPluginUnit* unit : units)
        unit->FinishStartupJob();
}

bool VelquorPluginUnit::EditorReady() const
{
    TESKEditor* editor = Editor();
    return editor != nullptr && editor->IsReady();
}

bool VelquorPluginUnit::WaitForEditorReady(int32_t polls, int32_t pauseMs) const
{
    for (int32_t poll = 0; poll < polls; ++poll)
    {
        TESKEditor* editor = Editor();
        if (editor == nullptr || editor->IsReady()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return EditorReady();
}

void VelquorPluginUnit::Shutdown()
{
    if (fShuttingDown.exchange(true)) return;
    TESKEditor* editor = fEditor.exchange(nullptr);
    if (editor != nullptr) ShutDownEditor(editor);
}

void VelquorPluginUnit::StartEditor()
{
    if (!fDataFolderError.empty() || IsShuttingDown() || Editor() != nullptr) return;
    auto* editor = new TESKEditor(this, fHub, startup_log_line, nullptr);
    // The song's sound-font tracks are rendered on two cores from the start: on one synthesiser a host's
    // block took longer than FluidSynth alone playing the same notes, since the song's own work comes on
    // top, and made when needed the further synthesisers never got the channels the editor's players hold
    // from the start. Two took the block below FluidSynth's time; four took it lower still, but keep three
    // threads busy in every block of a host whose other plug-ins want the cores too.
    editor->SetSynthesiserParts(SF2Roster::MachineParts(kHostSynthesisers), true);
    RegisterSongEditorPanel(*editor, &fSongViewHost);
    RegisterPhraseInspector(*editor);
    RegisterRulesEditorPage(*editor);
    RegisterChordPalette(*editor);
    RegisterMasterTrackInspector(*editor);
    RegisterMelodyEditorPage(*editor);
    RegisterMIDIRecasterPage(*editor);
    RegisterPhraseEditorPage(*editor);
    RegisterStructureInspector(*editor);
    RegisterTrackInspector(*editor);
    RegisterLibraryBrowsers(*editor);
    RegisterSettingsWindow(*editor, SettingsDeliverable::Plugin, nullptr);
    RegisterAboutPage(*editor);
    InstallAIChat(*editor);
    editor->SetSavePanel(MakeCompositionSavePanel(*editor));
    if (fChangeListener) editor->SetCompositionChangeListener(fChangeListener);
    if (UIWindowBase* window = editor->GetWindow())
    {
        window->MoveTo(PPoint(left, top));
        window->ResizeTo(width, height, false);
    }
    if (const int32_t rate = PendingSampleRate(); rate > 0) editor->GetAudioRenderer()->SetSampleRate(rate);
    fEditor.store(editor, std::memory_order_release);
    // The start-up job builds this instance's editor: it works for that editor, whatever another instance's
    // start-up does meanwhile.
    fStartupThread = std::thread(
        [this, bus = editor->GetBusContext() != nullptr ? editor->GetBusContext()->Bus() : 0]
        {
            Context::BusScope onBus(bus);
            pthread_setname_np(pthread_self(), "async");
            RunStartupJob();
        });
}

void VelquorPluginUnit::CreateEditorWindow(float shownWidth, float shownHeight)
{
    if (!fDataFolderError.empty() || IsShuttingDown()) return;
    const bool firstView = !fViewOpened.exchange(true, std::memory_order_acq_rel);
    StartEditor();
    TESKEditor* editor = Editor();
    if (editor == nullptr) return;
    UIWindowBase* own = editor->GetWindow();
    if (firstView)
    {
        // The editor may have been playing without a view since the host gave its state; its window takes
        // the geometry that state (or the host) set since, and lays itself out at it: the host makes its
        // view that size, and the editor must fill it to its corner grip.
        if (own != nullptr)
        {
            own->MoveTo(PPoint(left, top));
            own->ResizeTo(shownWidth, shownHeight, true);
            NoteShownSize(own);
        }
        return;
    }
    // Re-open: the editor keeps its window between host views; it shows again at the unit's size.
    if (own != nullptr)
    {
        own->ResizeTo(shownWidth, shownHeight, true);
        NoteShownSize(own);
        own->OpenWindow();
    }
    editor->HostPlayStateChanged(IsRunning());
    fWindowClosed = false;
}

void VelquorPluginUnit::RunStartupJob()
{
    TESKEditor* editor = Editor();
    if (editor == nullptr) return;
    editor->RunStartupJob(startup_log_line);
    ApplyPendingSampleRate();
    std::lock_guard guard(fChunkMutex);
    fStartupDone = true;
    if (fChunkStored && !editor->CtrlHeldAtStart())
        RestoreStateFromHost(*editor, fStoredChunk.Data(), fStoredChunk.Length());
    fStartupHandedOver.store(true, std::memory_order_release);
}

bool VelquorPluginUnit::ApplyPendingSampleRate()
{
    std::lock_guard guard(fRateMutex);
    TESKEditor* editor = Editor();
    const int32_t rate = PendingSampleRate();
    if (editor == nullptr || !editor->IsReady() || rate <= 0) return false;
    AudioRenderer* output = editor->GetAudioRenderer();
    if (output == nullptr || output->SampleRate() == rate) return false;
    // The output's rate carries the hub, the synthesiser and the audio sample pool with it.
    output->SetSampleRate(rate);
    return true;
}

void VelquorPluginUnit::NoteShownSize(UIWindowBase* window)
{
    // The size the window took (its limits may keep it larger than asked).
    const PRect bounds = window->GetBounds();
    fShownWidth = bounds.Width();
    fShownHeight = bounds.Height();
}

void VelquorPluginUnit::UserResized(float newWidth, float newHeight)
{
    width = newWidth;
    height = newHeight;
    fShownWidth = newWidth;
    fShownHeight = newHeight;
}

void VelquorPluginUnit::StoreWindowGeometry()
{
    TESKEditor* editor = Editor();
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (window == nullptr) return;
    const PRect bounds = window->GetBounds();
    if (bounds.Width() <= 0 || bounds.Height() <= 0) return;
    // A window still at the size it was shown at keeps the saved size: a screen too small for it cuts only
    // what shows, not what the project keeps.
    if (std::fabs(bounds.Width() - fShownWidth) < 1 && std::fabs(bounds.Height() - fShownHeight) < 1) return;
    UserResized(bounds.Width(), bounds.Height());
}

void VelquorPluginUnit::CloseEditorWindow()
{
    if (TESKEditor* editor = Editor())
    {
        WaitForEditorReady(40, 250);
        StoreWindowGeometry();
        // The inspectors' panels do not outlive the host's view: the next view opens without them. Every
        // displayer is asked, so inspectors made anywhere in the editor are covered.
        UILayerDisplayer::CloseEveryPanelIn(editor->GetWindow());
        // The inspectors' own windows go with the view, their panels kept for the next opening, and browsers
        // in a window of their own go back into the page: nothing of ours stays on the screen without it, and
        // no window is left pointing into a view the host has destroyed.
        UILayerDisplayer::DetachEveryWindowOf(editor);
        DockBrowsersWindow(editor);
        // Nor do the editor's own top-level windows stay over the host's window: the chat window hides, its
        // conversation kept for when the user opens it again.
        if (auto* chat = dynamic_cast<AIChat*>(editor->AIChat());
            chat != nullptr && chat->window != nullptr && !chat->window->IsHidden())
            chat->window->Hide();
        // The Chord Selector's window hides the same way, keeping its frame for the next opening.
        if (Context* bus = editor->GetBusContext())
            if (auto* palette =
                    dynamic_cast<ChordPaletteContext*>(bus->FindChild(ChordPaletteContext::kContextName));
                palette != nullptr && palette->Window() != nullptr && !palette->Window()->IsHidden())
                palette->CloseWindow();
        if (UIWindowBase* window = editor->GetWindow()) window->Hide();
    }
    fWindowClosed = true;
}

void VelquorPluginUnit::EditorWindowShown()
{
    TESKEditor* editor = Editor();
    if (editor == nullptr) return;
    // On the window's thread once the editor's window is built (the start-up job builds the page's contexts
    // until then), and after the view is in its place: the platform puts a window of ours on the screen only
    // while a view shows there.
    editor->PostWhenBuilt(
        [editor]
        {
            // The editor may have begun to end meanwhile.
            SongEditorContext* context =
                editor == TESKEditor::Current() ? SongEditorContext::Of(editor) : nullptr;
            if (context != nullptr) context->ReopenBrowsersWindow();
        });
}

void VelquorPluginUnit::SetTempo(float tempo)
{
    GetHostTransport().tempo.store(tempo);
    fSongViewHost.SetHostTempo(tempo);
    // A song whose master tempo follows the host builds its tempo map from this one.
    if (std::isfinite(tempo) && tempo > 0) external_time::SetTempo(tempo);
    TESKEditor* editor = Editor();
    if (editor == nullptr || !editor->IsReady()) return;
    if (RTSongRendererHandler* hub = editor->GetHub()) hub->SetTempoChanged();
    if (UIWindowBase* window = editor->GetWindow())
    {
        PMessage message(FourCC("host"));
        message.AddFloat("tempo", tempo);
        window->PostMessage(message);
    }
}

bool VelquorPluginUnit::HasStoredChunk() const
{
    std::lock_guard guard(fChunkMutex);
    return fChunkStored;
}

void VelquorPluginUnit::GetState(PBuffer* out)
{
    out->SetLength(0);
    TESKEditor* editor = Editor();
    // Without a view nobody can have changed the song: the host gets its own bytes back, exactly. With a
    // view, while the editor starts and has not applied the host's state yet, a save must not replace that
    // state with the editor's default song either.
    if (editor != nullptr && ViewOpened() && (editor->IsReady() || !HasStoredChunk()))
    {
        const bool flattened = FlattenEditorSong(*editor, out, 10, 500);
        std::lock_guard guard(fChunkMutex);
        if (flattened)
        {
            fLastGoodState.SetLength(0);
            fLastGoodState.AddBytes(out->Data(), out->Length());
            return;
        }
        out->SetLength(0);
        if (fLastGoodState.Length() > 0)
            out->AddBytes(fLastGoodState.Data(), fLastGoodState.Length());
        else if (fChunkStored)
            out->AddBytes(fStoredChunk.Data(), fStoredChunk.Length());
        return;
    }
    std::lock_guard guard(fChunkMutex);
    if (fChunkStored) out->AddBytes(fStoredChunk.Data(), fStoredChunk.Length());
}

int32_t VelquorPluginUnit::SetState(const PBuffer& bytes)
{
    {
        std::lock_guard guard(fChunkMutex);
        fChunkStored = true;
        fStoredChunk.SetLength(0);
        fStoredChunk.AddBytes(bytes.Data(), bytes.Length());
        fLastGoodState.SetLength(0);
        fLastGoodState.AddBytes(bytes.Data(), bytes.Length());
        // Once the start-up job is done the editor takes the chunk at once; before, the job applies it.
        if (TESKEditor* editor = Editor(); editor != nullptr && fStartupDone)
        {
            RestoreStateFromHost(*editor, bytes.Data(), bytes.Length());
            return 0;
        }
    }
    // A state to play: the engine starts now, not when (or whether) the host opens a view.
    StartEditor();
    return 0;
}
