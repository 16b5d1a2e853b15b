/*
 * Answers the main window's commands and shows its start-up notices. AddWindowCommands ties the
 * command codes to handlers that take the editor and the message; a handler acts on the editor
 * directly, or posts a message whose answer returns later as another command, as kImportAudio
 * leads to kAudioChosen. The TESKEditor methods at the end do the longer work behind some
 * handlers: a caller's recording and the audio import. A recording spans two commands, so the
 * caller's instance and callback stay in the editor between them. Changes to the song are made
 * between LockSong and UnlockSong, and the SongStructureChanged broadcast follows the unlock.
 */
#include "editor/EditorWindowCommands.h"

#include "editor/EditorCommandTable.h"
#include "editor/StartupFlags.h"
#include "editor/TESKEditor.h"
#include "editor/UpdateCheck.h"
#include "editor/UpdateCheckJob.h"
#include "editor/VersionText.h"
#include "framework/Context.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Pairs a settings key with the address used while the application holds no value for it.
struct support_default
{
    const char* setting;
    const char* address;
};
// SupportAddress looks here before it asks the application, so a key without a row gives an empty
// address even when the application has a value for it. A new support setting needs a row.
constexpr support_default kSupportDefaults[] = {
    {support_setting::kSupportMail, "support@velquor.example"},
    {support_setting::kInfoMail, "info@velquor.example"},
    {support_setting::kForum, "https://forum.velquor.example/"},
    {support_setting::kDownload, "https://velquor.example/download"},
    {support_setting::kUpgrade, "https://velquor.example/upgrade"},
};

// Without a running application the code is dropped silently.
void PostToApplication(uint32_t code)
{
    if (PApplication* application = PApplication::Current()) application->PostMessage(code);
}

// The mail subjects ask for the text without the date, the bug report's body for the one with it.
std::string VersionForMail(bool withDate)
{
    PString version;
    GetVersionText(version, true, withDate);
    // The return value copies the characters, because the local PString ends with this function.
    return version.String();
}

// 'MiIm': the MIDI import page, and its file dialog at once.
void ImportMIDI(TESKEditor& editor, PMessage&)
{
    editor.SelectMainTab("MIDI Import");
    ContextRef page = Context::FindByName("midiimporter");
    if (page.Get() != nullptr) page.Get()->SendMessage(window_command::kBrowseMIDI, false, 0);
}

// 'shBr': the toolbar's Browsers button (beside the main tabs) knows the browsers; the command is its left
// click, so the button follows. Without the button there are no docked browsers to show.
void ToggleBrowsers(TESKEditor& editor, PMessage&)
{
    UITabGroup* tabs = editor.MainTabs();
    UIElement* corner = tabs != nullptr ? tabs->cornerElement : nullptr;
    // A missing corner, a missing child and a child that is no UIButton all end as null here, and
    // the command then does nothing.
    auto* button = corner != nullptr ? dynamic_cast<UIButton*>(corner->FindChild("Browsers")) : nullptr;
    if (button != nullptr) button->Invoke(1);
}

// One command both starts and ends a recording. While a caller is registered, the next message
// delivers the take whatever its fields say, even with "state" 1. With none registered, a message
// that carries both pointers starts one, unless its "state" is 0.
void CallerRecording(TESKEditor& editor, PMessage& message)
{
    if (editor.HasRecorderCaller())
    {
        editor.DeliverCallerRecording();
        return;
    }
    // A message without "state" counts as a request to start; an explicit 0 does not.
    int32_t state = 1;
    const bool hasState = message.FindInt32("state", &state) == 0;
    void* instance = message.GetPointer("recorder_instance");
    void* callback = message.GetPointer("recorder_callback");
    if ((hasState && state == 0) || instance == nullptr || callback == nullptr)
    {
        editor.ForgetRecorderCaller();
        return;
    }
    // Preset to zero for the fields that a message leaves out.
    int32_t autoStart = 0;
    int32_t stopSeconds = 0;
    int32_t timeoutSeconds = 0;
    message.FindInt32("auto_start", &autoStart);
    message.FindInt32("stop_seconds", &stopSeconds);
    message.FindInt32("timeout_seconds", &timeoutSeconds);
    // The cast from a plain pointer is unchecked: the sender must have stored a function of
    // exactly the RecorderCallback type.
    editor.StartCallerRecording(instance, reinterpret_cast<TESKEditor::RecorderCallback>(callback),
                                autoStart != 0, stopSeconds, timeoutSeconds);
}

// The live-input button is enabled while at least one track is selected; without a song it is
// disabled.
void FollowTrackSelection(TESKEditor& editor, PMessage&)
{
    UIButton* button = editor.LiveInputButton();
    if (button == nullptr) return;
    bool selected = false;
    if (Song* song = editor.GetSong())
        for (Track* track : song->tracks)
            if (track != nullptr && track->GetSelected() != 0) selected = true;
    button->SetEnabled(selected);
}

// The first activation asks for the welcome, later ones compare the stored version with this
// program's own. Each notice is posted once, because the state that led to it is changed right
// after the post.
void WindowActivated(TESKEditor& editor, PMessage&)
{
    // A reference, so SetTo below changes the stored option itself.
    PString& last = editor.Options().lastVersion;
    if (!editor.WelcomeShown())
    {
        PostToApplication(window_command::kWelcome);
        editor.SetWelcomeShown(true);
        // An empty version skips the comparison below, so the welcome is not followed by an update
        // notice at the next activation.
        last.SetTo("");
        return;
    }
    if (!last.IsEmpty() && std::strcmp(last.String(), kOwnVersionText) != 0)
    {
        PostToApplication(window_command::kUpdatedNotice);
        // Emptied so that further activations do not repeat the notice.
        last.SetTo("");
    }
}

// 'askL': a drop on the phrase editor that reaches past the composition's end.
void ExtendForDrop(TESKEditor& editor, PMessage& message)
{
    int32_t end = 0;
    if (message.FindInt32("endpos", &end) != 0 || end <= 0) return;
    // A missing song or root fragment counts as length 0.
    const auto length = [](Song* song)
    { return song != nullptr && song->rootFragment != nullptr ? song->rootFragment->length : 0; };
    Song* song = editor.GetSong();
    // A first look that spares the user the question when the composition already reaches the
    // drop's end.
    if (song != nullptr && length(song) >= end) return;
    UIWindowBase* window = editor.GetWindow();
    // A zero answer means go ahead, here as in AskForUpgrade; any other leaves the composition as
    // it is.
    if (window == nullptr ||
        window->AskYesNo(
            "Extend composition length?",
            "The dropped file or phrase is longer than the current composition.\nWould you like to "
            "extend the composition to fit the dropped file?"))
        return;
    // The song may have changed while the question was open, so it is fetched again under the lock
    // and its length measured anew.
    song = editor.LockSong();
    if (song == nullptr) return;
    // With the root at 0, a length of 3840 and an end of 5760, 1920 ticks are inserted at 3840.
    // Had the song grown to 5760 meanwhile, nothing would be inserted.
    const int32_t now = length(song);
    if (song->rootFragment != nullptr && now < end)
        song->InsertTimeAndExtend(song->rootFragment->start + now, end - now);
    // Released first, so that the broadcast's receivers run without this handler's lock on the
    // song.
    TESKEditor::UnlockSong(song);
    if (Context* bus = editor.GetBusContext())
        bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
}

void CheckForUpdatesCommand(TESKEditor& editor, PMessage&)
{
    // After a check found a newer version the button downloads it.
    if (editor.Updates().UpdateResult() == 1)
    {
        editor.Updates().OpenLink(SupportAddress(support_setting::kDownload).String());
        return;
    }
    editor.Updates().StartUpdateCheck();
}

void UpdateChecked(TESKEditor& editor, PMessage& message)
{
    // Stays -1 when the message has no "result", which keeps it apart from 1, the value
    // CheckForUpdatesCommand takes for a newer version.
    int32_t result = -1;
    int32_t major = 0;
    message.FindInt32("result", &result);
    message.FindInt32("major", &major);
    const char* version = message.GetString("version", 0);
    editor.Updates().ShowUpdateCheckResult(result, major, version != nullptr ? version : "");
}

// A yes is posted to the window as kUpgradeInformation, so the upgrade address is opened in one
// place, that command's handler.
void AskForUpgrade(TESKEditor& editor, PMessage&)
{
    UIWindowBase* window = editor.GetWindow();
    if (window == nullptr) return;
    if (!window->AskYesNo(update_text::kUpgradeQuestionTitle, update_text::kUpgradeQuestion))
        window->PostMessage(window_command::kUpgradeInformation);
}

void BugReport(TESKEditor& editor, PMessage&)
{
    utsname system{};
    // Stands in when uname fails, so the report still names a system.
    std::string systemLine = "Linux";
    if (uname(&system) == 0) systemLine = std::string(system.sysname) + " Version " + system.release;
    PApplication* application = PApplication::Current();
    const std::string folder = application != nullptr ? std::string(application->GetDataFolder().View()) : "";
    const std::string version = VersionForMail(true);
    const bool alternative = (startup_flag::Get() & startup_flag::kAlternativeRenderer) != 0;
    // The subject and body are temporaries that live until OpenMail returns.
    editor.Updates().OpenMail(
        SupportAddress(support_setting::kSupportMail).String(),
        (VersionForMail(false) + " Bug Report").c_str(),
        BugReportBody(systemLine.c_str(), version.c_str(), folder.c_str(), alternative).c_str());
}

void FeatureRequest(TESKEditor& editor, PMessage&)
{
    editor.Updates().OpenMail(SupportAddress(support_setting::kInfoMail).String(),
                              (VersionForMail(false) + " Feature Request").c_str(), "Features requested:");
}

// Adds one line for each flag that is set, so both may appear. An empty result means there is
// nothing to tell, and notice 7 relies on that to show nothing.
std::string StartNotes()
{
    std::string notes;
    const uint8_t flags = startup_flag::Get();
    if ((flags & startup_flag::kSkipLastComposition) != 0) notes += start_notice_text::kSkippedLast;
    if ((flags & startup_flag::kAudioDisabled) != 0) notes += start_notice_text::kAudioDisabled;
    return notes;
}

// The application is asked for the file dialog, and the choice comes back to the window as
// kAudioChosen. Without a window there is nobody to answer, so nothing is asked.
void RequestAudioFile(TESKEditor& editor, PMessage&)
{
    PApplication* application = PApplication::Current();
    if (application == nullptr || editor.GetWindow() == nullptr) return;
    PMessage request(FourCC("open"));
    request.AddInt32("message", static_cast<int32_t>(window_command::kAudioChosen));
    // Converted to PLooper before it becomes an untyped pointer: the receiver must read it back as
    // that same type, and a base class may lie at another address than the whole object.
    request.AddPointer("looper", static_cast<PLooper*>(editor.GetWindow()));
    request.AddString("path", editor.LastAudioImportFolder().String());
    request.AddString("title", "Select an audio file to open");
    // Labels and their patterns alternate, separated by colons, with semicolons between patterns.
    // The last entry admits any file, so ImportAudioFile still has to refuse unsuitable ones.
    request.AddString(
        "filters", "Audio Files (wav/aiff/flac/mp3/ogg):*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg:All Files:*.*");
    application->PostMessage(&request);
}

// A missing or empty "file" ends the command without an alert.
void AudioFileChosen(TESKEditor& editor, PMessage& message)
{
    const char* file = message.GetString("file", 0);
    if (file == nullptr || *file == '\0') return;
    const std::string error = editor.ImportAudioFile(file);
    // Empty after a successful import, and also when there was no audio track to import into;
    // neither raises an alert.
    if (error.empty()) return;
    PApplication* application = PApplication::Current();
    if (application == nullptr) return;
    PMessage alert(FourCC("Alrt"));
    alert.AddString("msg", ("Audio File Open Error\n" + error).c_str());
    application->PostMessage(&alert);
}

// How long a start-up notice stays in front before it fades.
constexpr int64_t kStartNoticeMicros = 6000000;
// Half a second, in microseconds like its neighbours: the fade that ends a notice.
constexpr int64_t kStartNoticeFadeMicros = 500000;
// The fade that brings a notice back once nothing covers it.
constexpr int64_t kStartNoticeFadeInMicros = 300000;

// A start-up notice comes as the window first shows or is first in front, when a sound card's alert or the
// first start's question may be open or follow at once. It waits while a question or menu is open, stays
// until it has been in front for a few seconds, and then fades: the user reads it once they have answered.
// A notice's layer lies above every question, so one that opens after it (the alert comes from the audio
// thread whenever the device fails) would show under it: the notice is hidden while it is covered.
bool AnyModalLayer(UIWindowBase* window)
{
    for (int32_t i = 0; i < window->CountLayers(); ++i)
    {
        const UIWindowBase::layer_info* layer = window->LayerAt(i);
        if (layer->element != nullptr && (layer->flags & layer_flag::kModal) != 0) return true;
    }
    return false;
}

// Runs as a small state machine driven by the window's ticks. The shared id is 0 until the layer
// has been added, kNotShown if adding it failed, and the layer's id afterwards. A tick returns
// true to be called again and false when the notice is done.
void ShowStartNotice(UIWindowBase* window, const char* text, const char* secondLine)
{
    // The layer itself is added on the window's thread, as every layer is; the window's ticks watch it.
    constexpr layer_id kNotShown = ~layer_id{0};
    // Shared because the ticks and the posted lambda both outlive this call; atomic because one
    // may read the id while the other stores it.
    auto shown = std::make_shared<std::atomic<layer_id>>(0);
    // The texts are copied, since StartNotice may pass the characters of a temporary string that
    // is gone before the first tick. The lambda is mutable because it keeps its progress from one
    // tick to the next.
    window->AddTimedCallback(
        0,
        [window, shown, text = std::string(text),
         second = std::string(secondLine != nullptr ? secondLine : ""), hasSecond = secondLine != nullptr,
         asked = false, hidden = false, inFront = int64_t{0}, last = int64_t{-1}](int64_t elapsed) mutable
        {
            const bool covered = AnyModalLayer(window);
            const layer_id id = shown->load();
            if (id == kNotShown) return false;
            if (id == 0)
            {
                // The id stays 0 until the posted lambda has run, so without the asked flag each
                // tick in between would add another layer.
                if (covered || asked) return true;
                asked = true;
                window->PostLambda(
                    [window, shown, text, second, hasSecond](PMessage*, void*)
                    {
                        const layer_id added = UIWindowBase::ShowInfoFeedback(
                            window, text.c_str(), hasSecond ? second.c_str() : nullptr, false);
                        // A 0 from a failed add is turned into kNotShown; stored as it is, it
                        // would keep the ticks waiting for a layer that never comes.
                        shown->store(added != 0 ? added : kNotShown);
                        return true;
                    });
                return true;
            }
            // The layer was closed by other means, so there is nothing left to time or fade.
            if (!window->HasLayer(id)) return false;
            // Acts on a change alone; otherwise every tick would hide the layer or start its
            // animation again.
            if (covered != hidden)
            {
                if (covered)
                    window->HideLayer(id);
                else
                    window->AnimateLayer(id, window->TickNow(), kStartNoticeFadeInMicros, 0, 0.8f, false,
                                         false);
                hidden = covered;
            }
            // The clock starts at the first tick that finds the layer, so the wait before it does
            // not count.
            if (last < 0) last = elapsed;
            // Ticks at 2, 5, 7 and 10 seconds, covered at 7 alone, add 0, 3, 0 and 3 seconds: the
            // six are reached at the fourth and the notice fades. Updating last while covered
            // keeps the hidden time out of the sum.
            if (!covered) inFront += elapsed - last;
            last = elapsed;
            if (inFront < kStartNoticeMicros) return true;
            window->FadeOutLayer(id, kStartNoticeFadeMicros, 0.8f);
            return false;
        });
}

void StartNotice(TESKEditor& editor, PMessage& message)
{
    UIWindowBase* window = editor.GetWindow();
    int32_t notice = 0;
    if (window == nullptr || message.FindInt32("msg", &notice) != 0) return;
    switch (notice)
    {
    case 1:
        ShowStartNotice(window, start_notice_text::kWelcome, start_notice_text::kWelcomeHint);
        break;
    case 2:
        // The update text ends with a line break, so any notes begin on a line of their own.
        ShowStartNotice(window, (start_notice_text::kUpdated + StartNotes()).c_str(), nullptr);
        break;
    case 7:
    {
        const std::string notes = StartNotes();
        if (!notes.empty()) ShowStartNotice(window, notes.c_str(), nullptr);
        break;
    }
    case 6:
    {
        // The message's own text takes precedence over the general one.
        const char* update = message.GetString("updatestr", 0);
        ShowStartNotice(window, update != nullptr ? update : start_notice_text::kUpdateAvailable,
                        start_notice_text::kUpdateHint);
        break;
    }
    default:
        break;
    }
}

} // namespace

PString SupportAddress(const char* setting)
{
    const char* fallback = nullptr;
    for (const support_default& entry : kSupportDefaults)
        if (std::strcmp(entry.setting, setting) == 0) fallback = entry.address;
    if (fallback == nullptr) return PString();
    PApplication* application = PApplication::Current();
    const PString set = application != nullptr ? application->Settings().GetString(setting, 0) : PString();
    // An empty value counts as not set, so clearing a setting brings its default back.
    return !set.IsEmpty() ? set : PString(fallback);
}

// With system "Linux", version "V" and folder "/tmp", the body starts "Linux \r\nV \r\nData
// folder: /tmp \r\nRender driver: default", followed by an empty line and the request for details.
std::string BugReportBody(const char* system, const char* version, const char* dataFolder,
                          bool alternativeRenderer)
{
    std::string body = std::string(system) + " \r\n" + version + " \r\nData folder: " + dataFolder +
                       " \r\nRender driver: " + (alternativeRenderer ? "alternative" : "default") +
                       " \r\n\r\nProvide as many details as possible:";
    return body;
}

// kBrowseMIDI, kWelcome and kUpdatedNotice have no entry here, because they are sent out to the
// import page and the application.
void AddWindowCommands(EditorCommandTable& table)
{
    namespace wc = window_command;
    table.Add(wc::kImportMIDI, ImportMIDI);
    table.Add(wc::kToggleBrowsers, ToggleBrowsers);
    table.Add(wc::kRescanMIDIDevices, [](TESKEditor& editor, PMessage&) { editor.RescanMIDIDevices(); });
    table.Add(wc::kCallerRecording, CallerRecording);
    table.Add(wc::kRecorderFinished,
              [](TESKEditor& editor, PMessage& message) { editor.Recording().RecorderFinished(message); });
    table.Add(wc::kLiveInputState, FollowTrackSelection);
    table.Add(wc::kMIDIFileDropped, [](TESKEditor& editor, PMessage&) { editor.Do("MIDI file dropped"); });
    table.Add(wc::kActivated, WindowActivated);
    table.Add(wc::kExtendForDrop, ExtendForDrop);
    table.Add(wc::kCheckForUpdates, CheckForUpdatesCommand);
    table.Add(wc::kUpdateChecked, UpdateChecked);
    table.Add(wc::kUpgradeInformation, [](TESKEditor& editor, PMessage&)
              { editor.Updates().OpenLink(SupportAddress(support_setting::kUpgrade).String()); });
    table.Add(wc::kUpgradeQuestion, AskForUpgrade);
    table.Add(wc::kBugReport, BugReport);
    table.Add(wc::kFeatureRequest, FeatureRequest);
    table.Add(wc::kForum, [](TESKEditor& editor, PMessage&)
              { editor.Updates().OpenLink(SupportAddress(support_setting::kForum).String()); });
    table.Add(wc::kStartNotice, StartNotice);
    table.Add(wc::kImportAudio, RequestAudioFile);
    table.Add(wc::kAudioChosen, AudioFileChosen);
}

// ---- The editor's side ------------------------------------------------------------------------------------

void TESKEditor::RescanMIDIDevices()
{
    if (fMIDIDeviceRescan) fMIDIDeviceRescan();
    if (fWindow != nullptr) UIWindowBase::ShowInfoFeedback(fWindow, "MIDI devices scanned", nullptr, true);
}

// Registers the caller before the recorder starts. The take is handed over later by
// DeliverCallerRecording, so the instance must stay valid until then.
void TESKEditor::StartCallerRecording(void* instance, RecorderCallback callback, bool autoStart,
                                      int32_t stopSeconds, int32_t timeoutSeconds)
{
    fRecorderInstance = instance;
    fRecorderCallback = callback;
    // The recording is this editor's own input's, whichever thread the caller asks on.
    const Context::BusScope onOwnBus(fBusContext != nullptr ? fBusContext->Bus() : 0);
    RTMidiEventHandler& hub = InputHub();
    // The caller's recording hears the input alone: the phrase recorder's listener and time-out go.
    hub.SetRecordingListener(nullptr, nullptr);
    hub.SetTimeoutCallback({});
    hub.StartRecorder(fWindow, autoStart, stopSeconds, timeoutSeconds);
}

// Stops the recording, takes its events, and hands the caller a copy in a block of its own. The
// stop happens even when no caller is registered.
void TESKEditor::DeliverCallerRecording()
{
    const Context::BusScope onOwnBus(fBusContext != nullptr ? fBusContext->Bus() : 0);
    RTMidiEventHandler& hub = InputHub();
    hub.StopRecording();
    if (fRecorderInstance == nullptr) return;
    const std::vector<RecordedMIDIEvent> events = hub.TakeRecording();
    // Counts events, not bytes: the callback gets 3 for three events, whatever the size of one.
    const auto count = static_cast<int32_t>(events.size());
    // The callback owns the buffer and frees it with free(); one byte more keeps an empty take a real block.
    auto* buffer = static_cast<uint8_t*>(std::calloc(events.size() * sizeof(RecordedMIDIEvent) + 1, 1));
    if (buffer != nullptr && count > 0)
        std::memcpy(buffer, events.data(), events.size() * sizeof(RecordedMIDIEvent));
    // Kept in locals, because ForgetRecorderCaller clears both fields before the call.
    void* instance = fRecorderInstance;
    RecorderCallback callback = fRecorderCallback;
    // Done before the callback runs, so a callback that registers a new recording does not have it
    // wiped afterwards.
    ForgetRecorderCaller();
    // A take without events is delivered too, with a count of 0 and a buffer that is not null.
    if (buffer != nullptr && callback != nullptr)
        callback(instance, buffer, count, hub.RecordingStartMillis());
}

// Drops the two pointers and nothing else; a running recorder is not stopped here.
void TESKEditor::ForgetRecorderCaller()
{
    fRecorderInstance = nullptr;
    fRecorderCallback = nullptr;
}

// Runs the pages' reset hooks if the preference asks for it.
void TESKEditor::ResetPanelsForNewComposition()
{
    if (fPreferences.reset_phrase_editor_for_new == 0) return;
    for (const auto& [page, reset] : fPageHooks.PanelResets())
    {
        // Only pages the window was built with: one that failed or was left out has nothing to reset.
        if (!reset || fMainTabs == nullptr || fMainTabs->FindTab(page.c_str()) < 0) continue;
        reset();
    }
}

// Returns the text to show the user, or an empty string when there is nothing to report. The file
// is checked and the phrase prepared before the song is locked, so a refused file never takes the
// lock.
std::string TESKEditor::ImportAudioFile(const char* path)
{
    Song* song = GetSong();
    Track* track = song != nullptr && fHasAudioImportTarget ? song->GetTrackByID(fAudioImportTrack) : nullptr;
    // Only an audio track takes an audio file; without one there is nothing to import into.
    if (track == nullptr || track->type != Track::kTypeAudio) return {};
    // Looked at before anything opens it: a FIFO or a device would block the reader, a folder is no file.
    std::error_code error;
    const std::filesystem::path file(path);
    // The overloads with an error code report failures through it instead of throwing. Links are
    // followed, so a link to a regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::is_regular_file(status))
        return "The file does not exist or is not a file.";
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0) return "The file is empty.";
    // The limit is 2147483648 bytes, and a file of exactly that size still passes.
    if (size > kMaxImportedAudioBytes) return "The file is too large to import.";

    auto instance = std::make_unique<PhraseInstance>();
    // A negative target position becomes 0, the start of the composition.
    const int32_t tick = std::max(fAudioImportTick, 0);
    if (instance->definition.SetAudioFile(path, song->GetTempoAt(tick)) != 0)
        return "Only WAV, AIFF, FLAC, MP3 and Ogg audio files can be imported.";
    instance->length = instance->definition.length;
    Song* locked = LockSong();
    if (locked == nullptr) return "The composition is busy: try again.";
    // Ownership of the phrase moves into the call; the returned pointer then tells whether it was
    // placed.
    PhraseInstance* placed = track->AddNewPhrase(std::move(instance), tick);
    // Unlocked before the result is tested, so the failing path releases the song as well.
    UnlockSong(locked);
    if (placed == nullptr) return "The audio could not be placed at that position.";
    // "/music/take.wav" makes "/music" the next dialog's folder. A bare "take.wav" has no parent
    // path, and the data folder is used instead.
    const std::string folder = file.parent_path().string();
    if (folder.empty())
    {
        if (PApplication* application = PApplication::Current())
            fLastAudioImportFolder.SetTo(application->GetDataFolder().String());
    }
    else
        fLastAudioImportFolder.SetTo(folder.c_str());
    if (fBusContext != nullptr)
        fBusContext->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    // Reached only once the phrase is placed, so a failed import records no step.
    Do("Audio file imported");
    return {};
}
