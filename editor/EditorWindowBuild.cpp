#include "ai/AIHelper.h"
#include "editor/EditorAISettings.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/EditorSplash.h"
#include "editor/LiveTargetRouting.h"
#include "editor/StartupFlags.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "editor/UpdateCheck.h"
#include "editor/VersionInfo.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "framework/PThread.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

// Once Ctrl was seen held as the window was built, it counts as held for the rest of the process.
std::atomic<bool> gCtrlHeldAtStart{false};

constexpr uint32_t kStartNotice = FourCC("WMSG");
constexpr uint32_t kScrollbarWidthToken = 0x84ffff;

SettingsStore* BuildSettings()
{
    PApplication* application = PApplication::Current();
    return application != nullptr ? &application->Settings() : nullptr;
}

uint32_t NowSeconds()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

void PostWork(UIWindowBase* window, std::function<void()> work)
{
    if (window == nullptr) return;
    window->PostLambda(
        [work = std::move(work)](PMessage*, void*)
        {
            work();
            return true;
        });
}

} // namespace

bool TESKEditor::CtrlHeldAtStart() const
{
    return gCtrlHeldAtStart.load(std::memory_order_acquire);
}

int32_t TESKEditor::RunUpdateCheck(bool ctrlHeld)
{
    fUpdates.SetUpdateText(PString());
    SettingsStore* settings = BuildSettings();
    if (ctrlHeld) return -1;
    const auto interval = static_cast<uint32_t>(fOptions.updateCheckInterval);
    if (interval == 0) return -1;
    const auto last = static_cast<uint32_t>(fOptions.lastUpdateCheck);
    if (NowSeconds() < last + interval) return -1;

    WriteStartupLog("Checking for updates...", "");
    const uint32_t now = NowSeconds();
    if (now < last + interval) return -1;
    // Stored before asking: a check that fails still waits a whole interval before the next one.
    fOptions.lastUpdateCheck = static_cast<int32_t>(now);
    if (settings != nullptr) settings->SetInt32("updlastchk", fOptions.lastUpdateCheck);
    PString version;
    const int32_t result = fUpdates.CheckNow(&version);
    if (result < 0)
        fUpdates.SetUpdateText("Error connecting to server.");
    else if (result == 0)
        fUpdates.SetUpdateText("Velquor is up to date.");
    else
        fUpdates.SetUpdateText(PString("Newer version available: ") + version);
    // Without network every start ends here: the log keeps it, the splash and the console stay quiet.
    if (result == kUpdateServerUnreachable)
        WriteQuietStartupLog("Checking for updates...", fUpdates.UpdateText().String());
    else
        WriteStartupLog("Checking for updates...", fUpdates.UpdateText().String());
    // The later steps know only whether the check failed.
    return result < 0 ? -1 : result;
}

void TESKEditor::PostStartNotice(bool ctrlHeld)
{
    SettingsStore* settings = BuildSettings();
    if (settings == nullptr || fWindow == nullptr) return;
    int32_t notice = 0;
    // Only read, as the welcome check above: the window's thread draws from these settings meanwhile.
    int32_t firstTime = 1;
    settings->FindInt32("firsttimeV2", &firstTime);
    if (firstTime >= 1) notice = 1;
    // All of the text, its end included: "6.2.0b" is another version.
    else if (std::strcmp(fOptions.lastVersion.String(), kEditorVersionText) != 0)
        notice = 2;
    // What the troubleshooter's boxes left out of this start is told as Ctrl's skip is: a start without audio
    // or without the last composition that said nothing would look broken.
    else if (ctrlHeld ||
             (startup_flag::Get() & (startup_flag::kSkipLastComposition | startup_flag::kAudioDisabled)) != 0)
        notice = 7;
    else if (fUpdates.UpdateResult() == 1)
        notice = 6;
    if (notice == 0) return;
    PMessage message(kStartNotice);
    message.AddInt32("msg", notice);
    message.AddString("updatestr", fUpdates.UpdateText());
    fWindow->PostMessage(&message);
}

void TESKEditor::ReplaceSongPointer(Song* song)
{
    // The pointer changes under the window lock, as every swap of the song does: a thread holding that lock
    // (the window's, acting on a host's timing notice) may use the current song until it lets go.
    // A window that refuses its lock is going away and draws nothing any more.
    const bool locked = fWindow != nullptr && fWindow->LockWindow();
    Song* old = nullptr;
    {
        std::lock_guard guard(fSongMutex);
        old = fSong.exchange(song, std::memory_order_seq_cst);
    }
    if (fWindow == nullptr || locked) ForgetOldSong(song);
    if (locked) fWindow->UnlockWindow();
    // Nothing plays yet while the window is built; a host's block reads the song all the same.
    WaitForBlockSongHold();
    RouteSelectedTrack(*this, song);
    delete old;
}

void TESKEditor::PostWhenBuilt(std::function<void()> work)
{
    if (!work) return;
    {
        std::lock_guard lock(fWhenBuiltMutex);
        if (!fWhenBuiltPosted)
        {
            fWhenBuilt.push_back(std::move(work));
            return;
        }
    }
    PostWork(fWindow, std::move(work));
}

void TESKEditor::PostBuildsLeftWork()
{
    std::vector<std::function<void()>> left;
    {
        std::lock_guard lock(fWhenBuiltMutex);
        fWhenBuiltPosted = true;
        left.swap(fWhenBuilt);
    }
    for (std::function<void()>& work : left)
        PostWork(fWindow, std::move(work));
}

int32_t TESKEditor::BuildEditorWindow()
{
    SettingsStore* settings = BuildSettings();
    // The editor's persisted keys live in the settings file.
    if (settings != nullptr) fBusContext->SetExternalState(settings);
    // A one-time reset of the scroll bars' width from older versions.
    if (fPreferences.scrollbar_width_was_reset2 == 0)
    {
        if (UIColorManager* colors = UIColorManager::Current()) colors->SetValue(kScrollbarWidthToken, 0);
        fPreferences.scrollbar_width_was_reset2 = 1;
    }

    if (!gCtrlHeldAtStart.load(std::memory_order_acquire) && (GetModifiers() & key_modifier::kControl) != 0)
    {
        gCtrlHeldAtStart.store(true, std::memory_order_release);
        startup_flag::Add(startup_flag::kSkipLastComposition);
    }
    const bool ctrlHeld = CtrlHeldAtStart();

    WriteStartupLog("Setting up AI LLM handler...", "");
    AIHelper& assistant = AIHelper::Get();
    ApplyAIPreferences(fPreferences, assistant);
    fAssistantApplied = true;
    if (fPreferences.ai_restore_last_chat_messages == 1)
        if (PApplication* application = PApplication::Current())
            assistant.RestoreChat(application->Settings().Snapshot());
    WriteStartupLog("Setting up AI LLM handler...", "Done");

    // The built-in composition only serves while the panels are made; the user's default replaces it below.
    ReplaceSongPointer(CreateDefaultComposition());
    CompositionHistory& history = CompositionHistory::Get();
    history.Open(nullptr, true);
    fStartHistoryId = history.GetCurrentId();

    fUpdates.SetUpdateState(RunUpdateCheck(ctrlHeld));
    // The support page's notice asks the next-major-version probe once the pages are built.
    if (fWindow != nullptr) fUpdates.PrepareStartProbe(fUpdates.UpdateResult());

    if (Song* song = GetSong()) song->DeselectAllTracks();
    WriteStartupLog("Setting up user interface...", "");
    if (fWindow != nullptr) fWindow->SetHelpTextMode(fOptions.enableHelp != 0 ? 2 : 0);

    int32_t result = 0;
    if (fWindow != nullptr)
    {
        UIElement* root = nullptr;
        EditorPanelRegistry::walk_hooks hooks;
        hooks.lockWindow = [this] { return fWindow->LockWindow(); };
        hooks.unlockWindow = [this] { fWindow->UnlockWindow(); };
        hooks.placeRoot = [this, &root]
        {
            root = new UIElement(HORIZONTAL, "root", 1.0f, 0.5f);
            root->SetSizeLimits(400, 64000, 100, 64000, 1.0f, 0.5f);
            // In a narrow window the tabs flow into further rows below the toolbar's buttons: every page
            // stays a click away at every width the window allows.
            // The window's smallest size is the Composition page's, whichever page is shown.
            fMainTabs = new UITabGroup(tab_style::kWrap | tab_style::kFirstPageMinimum);
            fMainTabs->tabChangeFunction = [this](UITabGroup* tabs)
            {
                const ui_tab_record* shown = tabs->TabAt(tabs->GetSelectedTab());
                if (shown != nullptr) OnMainTabChanged(MainPageNumber(shown->name.String()));
            };
            root->AddChild(fMainTabs);
            // The toolbar's buttons sit at the tab bar's right end.
            fMainTabs->cornerElement = fKeyboard.CreateToolbarCorner();
            fMainTabs->AddChild(fMainTabs->cornerElement);
            ForgetSplash();
            fWindow->SetRootElement(root, nullptr, true, false);
        };
        hooks.addPage = [this](const std::string& name, UIElement* page)
        {
            if (fMainTabs == nullptr || page == nullptr) return;
            // A later page wider or taller than the window scrolls inside it rather than growing the window.
            // A page that is itself a tab group keeps its own pages' sizes.
            if (fMainTabs->CountTabs() > 0 && page->GroupKind() != ui_group_kind::kTabGroup)
                page = new UIScrollGroup(UISG_FILL_OR_SCROLL, name.c_str(), 0, 0, page);
            fMainTabs->AddTab(name.c_str(), page, nullptr);
        };
        // The start-up log ends with the splash. Taken away before the window's lock: a line holds the log's
        // lock while it takes the window's to draw the splash, so the two are never taken the other way
        // round.
        RemoveStartupLogCallback();
        result = fPanelRegistry->Walk(*this, hooks);
        if (fMainTabs != nullptr && fMainTabs->CountTabs() > 0 && fWindow->LockWindow())
        {
            fMainTabs->SelectTab(0, true);
            fWindow->UnlockWindow();
        }
        // The support page exists now: it shows what the check at the start found.
        fUpdates.ShowStartUpdateNotice(fUpdates.UpdateResult());
        fAIRequests.UpdateAIButtons(fPreferences.enable_ai_functions);
        fWindow->RedrawAll();
    }

    if (PThread* meters = fMeters.GetMeterThread()) meters->Resume();
    // Live mode, the MIDI-note shortcuts and the display of incoming notes hear every input message.
    fLive.PublishMIDINoteShortcuts();
    RTMidiEventHandler::Get().AddMIDIInputCallback(&TESKEditor::MIDIInputCallback, this,
                                                   fBusContext != nullptr ? fBusContext->Bus() : 0);
    // Only read: a getter with a default would add the missing entry on a first start, while the window's
    // thread already draws from the same settings.
    int32_t firstTime = 1;
    if (settings != nullptr) settings->FindInt32("firsttime", &firstTime);
    if (settings != nullptr && firstTime > 0) fWelcomeShown = false;

    // Ctrl held at start set the flag as well.
    const bool skipLast = (startup_flag::Get() & startup_flag::kSkipLastComposition) != 0;
    PMessage opening;
    const bool opens = !skipLast && fStartupOpenStep && fStartupOpenStep(&opening);
    if (!opens)
        if (Song* song = NewComposition()) ReplaceSongPointer(song);
    CompositionOpened();
    // The whole composition in the song view's width; the window lays the view out at its first frame, so
    // the view may fit only then. A composition opened below brings its own zoom, which wins.
    if (fWindow != nullptr && fWindow->LockWindow())
    {
        fPageHooks.ZoomSongViewToFit();
        fWindow->UnlockWindow();
    }
    PostBuildsLeftWork();
    PostStartNotice(ctrlHeld);
    if (fUpdates.TakeUpgradeQuestionDue() && fWindow != nullptr) fWindow->PostMessage(FourCC("upgr"));
    // Last: the window's thread opens the file as soon as the message is there, and nothing here may touch
    // the song after that.
    if (opens && fWindow != nullptr) fWindow->PostMessage(&opening);
    return result;
}
