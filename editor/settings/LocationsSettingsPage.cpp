/*
 * Builds a settings page of five folder rows, each with a "Browse..." button and a path field, and
 * carries out the changes made there. For the four library and model folders, a typed path and a
 * chooser's reply end in the same Change method, which checks the path, stores it and shows it;
 * the library rows then reload their records. The compositions row writes its preference directly.
 * Since a reply can outlive its page, pages register in a locked global set, and replies look
 * there before they touch the page.
 */
#include "editor/settings/LocationsSettingsPage.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseBrowserModel.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/TrackTemplateDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace
{
constexpr uint32_t kLocationsGround = 0xF00000;
constexpr uint32_t kBrowseFill = 0xA30000;
constexpr float kLocationsMargin = 16;
constexpr const char* kFileExists = "A file with the same name already exists!";
constexpr const char* kFolderWanted = "Please select a folder rather than a file!";
constexpr const char* kFolderFilters = "MIDI Files (*.mid):*.mid:All Files:*.*";

// The pages alive now: a chooser's reply may come after its page has gone.
std::mutex gLocationsPagesLock;
// Guarded by gLocationsPagesLock. The addresses are compared and not followed, so one that belongs
// to a destroyed page can still be looked up.
std::set<const LocationsSettingsPage*> gLocationsPages;

bool IsLiveLocationsPage(const LocationsSettingsPage* page)
{
    std::lock_guard lock(gLocationsPagesLock);
    return gLocationsPages.count(page) != 0;
}

// A path that names something other than a folder: an existing file.
bool NamesAFile(const char* path)
{
    // With the error code, status() reports trouble instead of throwing. A path that does not
    // exist yet, or cannot be examined, gives false here and so counts as a possible folder.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

void RefreshBrowser(Database2* database)
{
    if (database == nullptr) return;
    database->TellBrowsers(BrowserRefresh::Change);
}
} // namespace

// The row lambdas capture this and read the folder in force at each click, so a chooser opens at
// the current folder and not at the one known when the page was built.
LocationsSettingsPage::LocationsSettingsPage(TESKEditor& editor)
    : UIBackground(kLocationsGround, 0), fEditor(editor)
{
    SetName(kLocationsPageName);
    SetGroupKind(VERTICAL);
    SetMargins(kLocationsMargin, kLocationsMargin, kLocationsMargin, kLocationsMargin);
    // The window is asked for at each call, not stored while the page is being built. Both hooks
    // are public and may be replaced or emptied, so callers test them first.
    feedback = [this](const char* text, bool error)
    {
        UIWindowBase* window = fEditor.GetWindow();
        if (error)
            UIWindowBase::ShowErrorFeedback(window, text);
        else
            UIWindowBase::ShowInfoFeedback(window, text, nullptr, true);
    };
    // With no current application the request is dropped, and no reply comes.
    postRequest = [](PMessage& request)
    {
        if (PApplication* application = PApplication::Current()) application->PostMessage(&request);
    };

    EditorPreferences& preferences = editor.Preferences();
    AddRow(Row::Compositions, "Compositions:", "Composition files location", 64000,
           preferences.compositions_directory, [this] { ChooseCompositionsFolder(); });
    // This button goes through HandleMessage instead of calling RequestFolder itself, so a posted
    // kBrowsePhrases and a click take the same path.
    AddRow(Row::Phrases, "Custom phrases:", "Custom phrases location", 64000,
           editor.CustomLoaders().GetCustomPhraseFolder(),
           [this]
           {
               PMessage browse(kBrowsePhrases);
               HandleMessage(this, &browse);
           });
    AddRow(Row::Rhythms, "Custom rhythm patterns:", "Custom rhythms location", 64000,
           editor.CustomLoaders().GetCustomRhythmFolder(),
           [this]
           {
               RequestFolder(kRhythmsChosen, fEditor.CustomLoaders().GetCustomRhythmFolder(),
                             "Select a directory to store custom rhythms");
           });
    AddRow(Row::Templates, "Track templates:", "Track templates location", 6000,
           editor.GetCustomTrackTemplateFolder(),
           [this]
           {
               RequestFolder(kTemplatesChosen, fEditor.GetCustomTrackTemplateFolder(),
                             "Select a directory to store track templates");
           });
    AddRow(Row::Models, "Model files:", "Model files location\nModel files can be big, around 1 GB", 6000,
           preferences.pref_models_folder,
           [this]
           {
               RequestFolder(kModelsChosen, fEditor.Preferences().pref_models_folder,
                             "Select a directory to store model files in");
           });
    // The rows keep their heights; the rest of the page stays empty.
    AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 64000, 1, 64000, 1, 1));

    // Registration comes last: until the page is in the set, HandleMessage ignores what is
    // addressed to it.
    std::lock_guard lock(gLocationsPagesLock);
    gLocationsPages.insert(this);
}

LocationsSettingsPage::~LocationsSettingsPage()
{
    // From here on a late reply finds no page and is dropped, before the members it would use are
    // destroyed.
    std::lock_guard lock(gLocationsPagesLock);
    gLocationsPages.erase(this);
}

void LocationsSettingsPage::AddRow(Row row, const char* caption, const char* help, float maximumWidth,
                                   const PString& folder, std::function<void()> browse)
{
    const float line = PFontManager::Get()->GetLineHeight();
    // The callback is moved into the click handler, so browse must not be used after this line.
    auto* button = new UIButton("Browse...", [browse = std::move(browse)](UIButton*) { browse(); });
    button->SetupAsIconButton(FourCC("fold"), FourCC("fold"), true, "Browse Folders", int(line), 1, 0, 0);
    // Half the line height, rounded down: a line of 17 gives 8.
    button->SetRounded(kBrowseFill, int(std::floor(line * 0.5f)), false);
    button->SetHelpText("Browse Folders");

    auto* field = new UITextControl(490, text_control_option::kSingleLine | text_control_option::kFramed);
    field->SetName(caption);
    field->SetText(folder.String(), "Full path");
    field->SetHelpText(help);
    // A long path in a narrow field (a large font, a small window) keeps its last folders in view.
    field->shortenToRoom = true;
    field->SetSizeLimits(80, maximumWidth, 1, line, 1, 0);
    // The row is captured by value and picks the action, so one handler body serves all five
    // fields. An edit the control did not accept changes nothing.
    field->SetEnterHandler(
        [this, row](UITextControl* control)
        {
            if (!control->lastEditAccepted) return;
            const PString typed(control->GetText(), -1);
            switch (row)
            {
            case Row::Compositions:
                // No check: an empty text gives no compositions folder of one's own.
                fEditor.Preferences().compositions_directory = typed;
                break;
            case Row::Phrases:
            {
                // The typed text is not put into the message: the handler reads it again from the
                // phrases field, so a kPhrasesEntered sent from elsewhere works the same way.
                PMessage entered(kPhrasesEntered);
                entered.AddBool("enterpressed", true);
                HandleMessage(this, &entered);
                break;
            }
            case Row::Rhythms:
                ChangeRhythms(typed.String(), true);
                break;
            case Row::Templates:
                ChangeTemplates(typed.String(), true);
                break;
            case Row::Models:
                ChangeModels(typed.String(), true);
                break;
            }
        });
    // The enum value is the index, from Compositions at 0 to Models at 4. A new Row also needs a
    // larger fFields.
    fFields[int(row)] = field;

    auto* controls = new UIElement(HORIZONTAL, nullptr, 1, 0.5f);
    controls->AddChild(button);
    controls->AddChild(field);
    AddChild(new UILabelGroup(caption, UILabelGroup::kAlignWidth, controls));
}

// Text that already matches is left alone, so the field is not rewritten without need.
void LocationsSettingsPage::Show(Row row, const PString& folder)
{
    UITextControl* field = fFields[int(row)];
    if (field != nullptr && folder != PString(field->GetText(), -1)) field->SetText(folder.String());
}

bool LocationsSettingsPage::Acceptable(const char* path, const char* refusal)
{
    if (!NamesAFile(path)) return true;
    if (feedback) feedback(refusal, true);
    return false;
}

// The reply code travels as "message", which lets one handler tell the folders apart. The page
// goes along as a raw pointer in "handlerdata", and this is why HandleMessage checks that it is
// still alive.
void LocationsSettingsPage::RequestFolder(uint32_t replyCode, const PString& current, const char* title)
{
    PMessage request(kFolderRequest);
    request.AddInt32("message", int32_t(replyCode));
    request.AddPointer("looper", static_cast<PLooper*>(fEditor.GetWindow()));
    request.AddPointer("handler", reinterpret_cast<void*>(&LocationsSettingsPage::HandleMessage));
    request.AddPointer("handlerdata", this);
    request.AddString("path", current.String());
    request.AddString("title", title);
    request.AddString("filters", kFolderFilters);
    if (postRequest) postRequest(request);
}

void LocationsSettingsPage::ChooseCompositionsFolder()
{
    UIWindowBase* window = fEditor.GetWindow();
    // The panel lives until its answer: the callback runs once, on the window's looper, and frees it.
    auto* panel =
        new UIFilePanel(file_panel_mode::kPickFolder, fEditor.Preferences().compositions_directory.String(),
                        nullptr, "Select a directory to store composition files in",
                        [this](UIFilePanel* chosen)
                        {
                            // The order matters: the live check uses the address alone and must
                            // pass before fEditor or Show is reached through this. Any result
                            // other than 0 leaves the preference as it was.
                            if (IsLiveLocationsPage(this) && chosen->GetResult() == 0)
                            {
                                fEditor.Preferences().compositions_directory = chosen->GetPath();
                                Show(Row::Compositions, chosen->GetPath());
                            }
                            // Runs in each case, also when the page has gone or nothing was
                            // chosen.
                            delete chosen;
                        });
    // A result other than 0 is taken as a panel that did not open, whose callback will not come to
    // free it.
    if (panel->Show(window) != 0) delete panel;
}

// Static, so that its address can be sent in a request. The page pointer is cast first but
// followed only after the null and live checks.
bool LocationsSettingsPage::HandleMessage(void* data, PMessage* message)
{
    auto* page = static_cast<LocationsSettingsPage*>(data);
    if (page == nullptr || message == nullptr || !IsLiveLocationsPage(page)) return true;
    // A reply without "file" leaves the empty text in place, and the Change methods ignore an
    // empty path.
    const char* file = "";
    message->FindString("file", &file);
    switch (message->what)
    {
    case kBrowsePhrases:
        page->RequestFolder(kPhrasesChosen, page->fEditor.CustomLoaders().GetCustomPhraseFolder(),
                            "Select a directory to store custom phrases");
        break;
    case kPhrasesEntered:
    {
        UITextControl* field = page->Field(Row::Phrases);
        const PString typed(field != nullptr ? field->GetText() : "", -1);
        page->ChangePhrases(typed.String(), true);
        break;
    }
    case kPhrasesChosen:
        page->ChangePhrases(file, false);
        break;
    case kRhythmsChosen:
        page->ChangeRhythms(file, false);
        break;
    case kTemplatesChosen:
        page->ChangeTemplates(file, false);
        break;
    case kModelsChosen:
        page->ChangeModels(file, false);
        break;
    default:
        break;
    }
    return true;
}

// The folder is swapped under the loader's lock: store the new path, show it, unload the old
// records, unlock, then start the new load. A refused typed path is replaced in the field by the
// folder still in force; a refused choice never reached the field.
void LocationsSettingsPage::ChangePhrases(const char* path, bool fromField)
{
    if (path == nullptr || *path == '\0') return;
    if (!Acceptable(path, kFileExists))
    {
        if (fromField) Show(Row::Phrases, fEditor.CustomLoaders().GetCustomPhraseFolder());
        return;
    }
    // Said before Lock(), because that call may block until the running load is done.
    if (fEditor.CustomLoaders().IsLoadingPhrases() && feedback)
        feedback("Waiting for custom phrases to finish loading...", false);
    // Waits for a running load; a lock refused at shutdown drops the change.
    PLock& lock = fEditor.CustomLoaders().GetPhraseLoaderLock();
    if (!lock.Lock()) return;
    const PString folder(path, -1);
    fEditor.CustomLoaders().SetCustomPhraseFolder(folder);
    Show(Row::Phrases, folder);
    if (PhraseDB* phrases = GetPhraseDB()) phrases->UnloadCustomFolder();
    // The lock is the one a running load holds, so it is given back before the next load is
    // started.
    lock.Unlock();
    fEditor.CustomLoaders().StartCustomPhraseLoader();
}

// Follows the same steps as ChangePhrases with the rhythm loader and its own lock. The refusal
// text depends on the source: a typed path gets the folder wording, a chosen one the file wording.
void LocationsSettingsPage::ChangeRhythms(const char* path, bool fromField)
{
    if (path == nullptr || *path == '\0') return;
    if (!Acceptable(path, fromField ? kFolderWanted : kFileExists))
    {
        if (fromField) Show(Row::Rhythms, fEditor.CustomLoaders().GetCustomRhythmFolder());
        return;
    }
    if (fEditor.CustomLoaders().IsLoadingRhythms() && feedback)
        feedback("Waiting for custom rhythms to finish loading...", false);
    PLock& lock = fEditor.CustomLoaders().GetRhythmLoaderLock();
    if (!lock.Lock()) return;
    const PString folder(path, -1);
    fEditor.CustomLoaders().SetCustomRhythmFolder(folder);
    Show(Row::Rhythms, folder);
    if (RhythmDB* rhythms = GetRhythmDB()) rhythms->UnloadCustomRhythms();
    lock.Unlock();
    fEditor.CustomLoaders().StartCustomRhythmLoader();
}

// Has no loader thread and no lock: the folder is loaded inside this call, so the caller waits
// until it is done.
void LocationsSettingsPage::ChangeTemplates(const char* path, bool fromField)
{
    if (path == nullptr || *path == '\0') return;
    if (!Acceptable(path, fromField ? kFolderWanted : kFileExists))
    {
        if (fromField) Show(Row::Templates, fEditor.GetCustomTrackTemplateFolder());
        return;
    }
    const PString folder(path, -1);
    fEditor.Preferences().custom_tracktemplates_directory = folder;
    Show(Row::Templates, folder);
    UIWindowBase* window = fEditor.GetWindow();
    // Kept so that the notice can be closed after loading; 0 is treated as no layer to close.
    const layer_id shown =
        UIWindowBase::ShowInfoFeedback(window, "Loading Track Templates...", "Please wait.", false);
    if (TrackTemplateDB* templates = GetTrackTemplateDB())
    {
        // The library holds only the one folder: its records go (their files stay) and the new folder's come.
        templates->RemoveAllRecords();
        templates->LoadFolder(folder.String());
        // Told once, after both the removal and the load, so browsers refresh with the finished
        // list.
        RefreshBrowser(templates);
    }
    if (window != nullptr && shown != 0) window->CloseLayer(shown, true, false);
}

void LocationsSettingsPage::ChangeModels(const char* path, bool fromField)
{
    // A reference, so the Show below sees the path just stored. No library is reloaded here. A
    // chosen path that was refused differs from models and leaves the field untouched.
    PString& models = fEditor.Preferences().pref_models_folder;
    if (path == nullptr || *path == '\0') return;
    if (Acceptable(path, fromField ? kFolderWanted : kFileExists)) models.SetTo(path);
    // A typed path is shown as the folder in force, also when it was refused.
    if (fromField || models == PString(path, -1)) Show(Row::Models, models);
}

LocationsSettingsPage* GenerateDirectorySettingsPanel(TESKEditor& editor)
{
    return new LocationsSettingsPage(editor);
}
