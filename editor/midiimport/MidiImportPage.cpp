/*
 * Connects the MIDI import panel to the main editor. The constructor copies the editor's
 * preferences into the import context, makes the panel and then gives it callbacks for dialogs,
 * feedback, merging and song locking, so the panel code never touches the editor itself. Results
 * that come later, such as a chosen file or the end of an analysis job, return as messages to
 * HandleAnswer, which loads a file or refreshes the panel. RegisterMidiImportPage hands the panel
 * registry a function that builds the page on request.
 */
#include "editor/midiimport/MidiImportPage.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/RecentFilesPanel.h"
#include "editor/midiimport/MidiImportPanel.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/Platform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <mutex>
#include <set>

namespace
{
// Answers may still be queued on the window when a page goes (at the editor's end): they find it here first.
std::mutex gLivePagesLock;
std::set<const MidiImportPage*> gLivePages;

// Differs from kOpenFile only in the case of its first letter: this code asks the application for
// a dialog, while kOpenFile marks the answer that comes back.
constexpr uint32_t kOpenPanelRequest = FourCC("open");
constexpr const char* kDialogTitle = "Select a MIDI file to open";
// Labels and patterns alternate between colons; semicolons separate the patterns that belong to
// one label.
constexpr const char* kDialogFilters = "MIDI Files (*.mid, *.midi):*.mid;*.midi:All Files:*.*";
} // namespace

MidiImportPage::MidiImportPage(TESKEditor& editor, Context* parent)
    : MidiImportSettings(parent), fEditor(editor)
{
    recentCount = editor.Options().recentCount;
    MidiImportContext& importer = Import();
    // The scale families are the editor's preference: the panel starts from it, and a family chosen there
    // is the next import's.
    importer.settings.scaleDetectionKind =
        static_cast<uint8_t>(editor.Preferences().midi_import_scale_detection_kind);
    // Must follow the scale setting above, because the panel's constructor copies
    // scaleDetectionKind for its menu and would otherwise start from the old value.
    fPanel = std::make_unique<MidiImportPanel>(*this);
    importer.announceTo = editor.GetWindow();
    // Ownership of the finished song moves into the editor's hand-off slot, and the slot's answer
    // goes back to the importer.
    importer.handOff = [this](std::unique_ptr<Song> song)
    { return fEditor.SongHandOffSlot().Put(std::move(song)); };
    importer.newTrackDefaults = [this](Track& track) { fEditor.ApplyNewTrackDefaults(&track); };
    // Touches no element itself: it posts kUpdate, and the panel is rebuilt when the window
    // delivers that message to HandleAnswer. Without a window there is nothing to refresh and the
    // end of the job passes silently.
    importer.onJobEnd = [this]
    {
        UIWindowBase* window = fEditor.GetWindow();
        if (window == nullptr) return;
        PMessage update(kUpdate);
        update.callback = &MidiImportPage::HandleAnswer;
        update.callback_data = this;
        window->PostMessage(&update);
    };

    // The callbacks below capture this page. The page owns the panel through fPanel, so the
    // captured pointer stays good for as long as the panel can call them.
    MidiImportPanel& panel = *fPanel;
    panel.showError = [this](const char* title, const char* text)
    {
        UIWindowBase* window = fEditor.GetWindow();
        Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
        if (platform != nullptr)
            platform->ShowMessageBox(MessageBoxIcon::Error, MessageBoxButtons::OK, title, text);
    };
    panel.showWarning = [this](const char* title, const char* text)
    {
        UIWindowBase* window = fEditor.GetWindow();
        Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
        if (platform != nullptr)
            platform->ShowMessageBox(MessageBoxIcon::Warning, MessageBoxButtons::OK, title, text);
    };
    // There is room for one layer id, so a showFeedback has to be followed by removeFeedback
    // before the next one, or the first id is lost.
    panel.showFeedback = [this](const char* text)
    {
        if (UIWindowBase* window = fEditor.GetWindow())
            fFeedback = UIWindowBase::ShowInfoFeedback(window, text, nullptr, false);
    };
    // Zero stands for no open layer. The id is cleared even when the window is gone, so a later
    // call can't close a layer by a stale id.
    panel.removeFeedback = [this]
    {
        UIWindowBase* window = fEditor.GetWindow();
        if (window != nullptr && fFeedback != 0) window->CloseLayer(fFeedback, true, false);
        fFeedback = 0;
    };
    // The kind is narrowed to eight signed bits. The menu's 128 becomes -128 here, and the
    // constructor's cast to uint8_t turns that back into 128 for the next page.
    panel.scaleKindChosen = [this](int32_t kind)
    { fEditor.Preferences().midi_import_scale_detection_kind = static_cast<int8_t>(kind); };
    panel.browse = [this](const char* folder) { Browse(folder); };
    panel.showRecents = [this] { ShowRecents(); };
    panel.merge = [this](std::unique_ptr<Song> song)
    { fEditor.Merge().MergeSongWithOptions(std::move(song), true); };
    panel.mayImport = [this]
    {
        // The settings page changes it at any time: each import takes the value of its moment.
        Import().throwAwayRedundantCC = fEditor.Preferences().pref_throw_away_redundant_cc;
        // The check the editor's own import answer makes: the main renderer plays.
        RTSongRendererHandler* hub = fEditor.PlaybackHub();
        RTSongRenderer* main = hub != nullptr ? hub->GetRenderer(0) : nullptr;
        // A missing playback hub or renderer counts as not playing, so the import goes ahead.
        if (main == nullptr || !main->IsPlaying()) return true;
        UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), "MIDI Import is not allowed during playback!");
        return false;
    };
    // A null result tells the panel that the song could not be had, and ImportIntoCurrent then
    // stops. A song that was locked must come back through unlockCurrentSong.
    panel.lockCurrentSong = [this] { return fEditor.LockSong(); };
    panel.unlockCurrentSong = [](Song* song) { TESKEditor::UnlockSong(song); };
    std::lock_guard lock(gLivePagesLock);
    gLivePages.insert(this);
}

MidiImportPage::~MidiImportPage() = default;

UIElement* MidiImportPage::CreatePage()
{
    return fPanel->CreatePanel();
}

// Asks the application for the file dialog and returns at once. The chosen file arrives later in
// HandleAnswer, as a kOpenFile message with the path under "file".
void MidiImportPage::Browse(const char* folder)
{
    PApplication* application = PApplication::Current();
    UIWindowBase* window = fEditor.GetWindow();
    if (application == nullptr || window == nullptr) return;
    PMessage request(kOpenPanelRequest);
    request.AddInt32("message", static_cast<int32_t>(kOpenFile));
    // The cast to PLooper comes before the pointer loses its type: a base class may lie at another
    // address than the whole window, and the receiver gets a bare pointer.
    request.AddPointer("looper", static_cast<PLooper*>(window));
    request.AddPointer("handler", reinterpret_cast<void*>(&MidiImportPage::HandleAnswer));
    request.AddPointer("handlerdata", this);
    request.AddString("path", folder != nullptr ? folder : "");
    request.AddString("title", kDialogTitle);
    request.AddString("filters", kDialogFilters);
    application->PostMessage(&request);
}

// True means the message was handled here; everything but the browse command goes on to the base
// class.
bool MidiImportPage::MessageReceived(PMessage* message)
{
    if (message != nullptr && message->what == FourCC("Brow"))
    {
        Browse(fPanel->LastFolder().String());
        return true;
    }
    return MidiImportSettings::MessageReceived(message);
}

void MidiImportPage::ShowRecents()
{
    UIWindowBase* window = fEditor.GetWindow();
    UIButton* button = fPanel->RecentsButton();
    if (window == nullptr || button == nullptr) return;
    // Entries are matched by position: the second "path" belongs to the second "info". Every
    // recent file must therefore add all five fields, even empty ones, or later entries would
    // shift against each other.
    PMessage list(0);
    for (const MidiImportRecent& recent : Recents())
    {
        list.AddString("info", recent.info.String());
        list.AddString("path", recent.path.String());
        list.AddString("info2", recent.info2.String());
        list.AddString("info3", recent.info3.String());
        list.AddInt64("date", recent.date);
    }
    // Serves as the template for a chosen row's answer, which comes to HandleAnswer as kOpenRecent
    // with the path under "path".
    PMessage row(kOpenRecent);
    row.callback = &MidiImportPage::HandleAnswer;
    row.callback_data = this;
    OpenRecentsPanel(this, window, button->GetFrame(), &list, 0, "Recent MIDI Files", &row,
                     [this](const char* path) { RemoveRecent(path); });
}

bool MidiImportPage::HandleAnswer(void* data, PMessage* message)
{
    auto* page = static_cast<MidiImportPage*>(data);
    if (page == nullptr || message == nullptr) return true;
    {
        std::lock_guard lock(gLivePagesLock);
        if (gLivePages.count(page) == 0) return true;
    }
    if (message->what == kUpdate)
    {
        // A job started since then posts its own refresh: the lists are only read while none runs.
        if (!page->Import().IsDetectionRunning()) page->fPanel->UpdatePanel();
        return true;
    }
    // Stays null when the message is of another kind or lacks the field, so such an answer loads
    // nothing, as does an empty path.
    const char* path = nullptr;
    if (message->what == kOpenFile)
        message->FindString("file", &path);
    else if (message->what == kOpenRecent)
        message->FindString("path", &path);
    if (path != nullptr && *path != 0) page->fPanel->LoadFile(path);
    return true;
}

void RegisterMidiImportPage(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "MIDI Import",
        [](TESKEditor& owner, PanelBuildOutput& output)
        {
            // The bus context becomes the page's parent. Without it no page is made, and false
            // reports that the slot was not filled.
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            auto* page = new MidiImportPage(owner, bus);
            output.page = page->CreatePage();
            return output.page != nullptr;
        },
        false);
}
