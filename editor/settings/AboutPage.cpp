/*
 * Builds the settings page with the program's version, credits, update check, help links, feedback
 * buttons and version history, and keeps the update status current. The constructor lays the page
 * out from top to bottom and hooks a port into the editor's update service, which the destructor
 * takes out again. The check, feedback and forum buttons first try to post a command to the
 * editor's window and do the work on the page when there is none. A check made by the page runs in
 * a job on a worker; its result is posted to the window and shown if the page still exists.
 */
#include "editor/settings/AboutPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/EditorPreferenceCommands.h"
#include "editor/TESKEditor.h"
#include "editor/UpdateCheck.h"
#include "editor/UpdateCheckJob.h"
#include "editor/VersionText.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <sys/utsname.h>

#include <chrono>
#include <thread>

namespace
{
constexpr uint32_t kAboutGround = 0xF00000;
constexpr uint32_t kNoteToken = 0xF30000;
constexpr uint32_t kHeadingColour = 0xFFF9D190;
constexpr uint32_t kContinuationColour = 0xFF90D1F9;
constexpr float kAboutMargin = 16;

// The addresses the page opens: the program's own, on its example domain.
constexpr const char* kUserGuideAddress = "https://velquor.example/docs/VQUserGuide.pdf";
constexpr const char* kVideoChannelAddress = "https://video.velquor.example/channel";
constexpr const char* kForumAddress = "https://forum.velquor.example/";
// Opened by CheckForUpdates once the page's own check has found a newer version.
constexpr const char* kDownloadAddress = "https://velquor.example/download";
constexpr const char* kSupportMail = "support@velquor.example";
constexpr const char* kInfoMail = "info@velquor.example";

constexpr const char* kNoticeText = "\u00A9 The Velquor makers. ";
constexpr const char* kContributorsText = "[b]Ada Quillfeather[/b] (quill)\n[b]Bram Ostervold[/b] (bramo)\n"
                                          "[b]Celia Marrowind[/b] (cmw)\n[b]Dario Finchley[/b] (dfin)";
constexpr const char* kNoticesText =
    "VST is a trademark of [b]Steinberg Media Technologies GmbH[/b].\nSoundFont is a registered trademark of "
    "[b]E-mu Systems, Inc.[/b]\nThe audio-to-MIDI transcriber uses the [b]basic-pitch[/b] model, under its "
    "licence.\nThe local MIDI generation model is the work of its [b]creator[/b], credited in the model "
    "files.";

// Entries end at a carriage return; "=" starts a version heading; a tab ends a note's first line.
constexpr const char* kHistoryText = "=Version 6.2 (December 2026)\r"
                                     "Settings window: a searchable Miscellaneous page\tEvery option in "
                                     "collapsible groups, with a search field\r"
                                     "Locations page for the custom library folders\r"
                                     "Latch mode toggle for LIVE playback\tWithout opening the live menu\r"
                                     "=Version 6.1 (September 2026)\r"
                                     "Chord voicing editor\r"
                                     "Faster start-up with large phrase libraries";

// Without an application object this is an empty string, and the bug report then has nothing after
// "Data folder:".
std::string DataFolderText()
{
    PApplication* application = PApplication::Current();
    return application != nullptr ? std::string(application->GetDataFolder().View()) : std::string();
}
// Rows of controls keep to the left: a filler takes the rest of the width.
void EndSupportRow(UIElement* row)
{
    row->AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 64000, 1, 1, 1, 0));
}

// A line across the page under a heading, thickness pixels high, in the colour of list separators.
UIElement* NewSupportSeparator(float thickness)
{
    auto* line = new UIBackground(0xF20000, 0);
    line->SetSizeLimits(1, 64000, thickness, thickness, 1, 0);
    return line;
}
} // namespace

const char* AboutHistoryText()
{
    return kHistoryText;
}

// Cuts the text in one pass. "=V1\rA\tB\r\rC" gives a heading "V1", a note "A" with the
// continuation "B", and a note "C"; the empty piece between the two carriage returns leaves no
// entry.
std::vector<about_history_entry> SplitAboutHistory(const std::string& text)
{
    std::vector<about_history_entry> entries;
    size_t start = 0;
    // Less-or-equal allows a last pass when the text ends in a carriage return: for "A\r" start
    // becomes 2, equal to the size, the piece is empty and the loop ends. Headings and notes both
    // count towards kMaxHistoryEntries, empty pieces do not.
    while (start <= text.size() && int(entries.size()) < kMaxHistoryEntries)
    {
        size_t end = text.find('\r', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
        {
            // An empty piece at the end of the text ends the loop, one in the middle is skipped.
            // Empty input takes the first way and gives an empty list.
            if (end == text.size()) break;
            continue;
        }
        about_history_entry parsed;
        if (entry[0] == '=')
        {
            // A tab in a heading stays in its text, as the split at a tab is done for notes alone.
            parsed.heading = true;
            parsed.text = entry.substr(1);
        }
        else
        {
            // Without a tab find returns npos, and substr(0, npos) takes the entire entry, so the
            // next line serves both cases. The split is at the first tab; further ones stay in the
            // continuation.
            const size_t tab = entry.find('\t');
            parsed.text = entry.substr(0, tab);
            if (tab != std::string::npos) parsed.continuation = entry.substr(tab + 1);
        }
        entries.push_back(std::move(parsed));
        if (end == text.size()) break;
    }
    return entries;
}

// The page holds the lasting strong reference to fAlive; a running check gets a weak one and can
// tell from it whether the page still exists.
AboutPage::AboutPage(TESKEditor& editor)
    : UIBackground(kAboutGround, 0), fEditor(editor), fAlive(std::make_shared<bool>(true))
{
    SetName(kAboutPageName);
    SetGroupKind(VERTICAL);
    SetMargins(kAboutMargin, kAboutMargin, kAboutMargin, kAboutMargin);
    SetSpacing(4);
    // The callbacks set here are members that the buttons read at the click, so assigning another
    // one later changes what a button does without rebuilding the page.
    openLink = [](const std::string& target) { return ShellOpen(target.c_str()); };
    composeMail = [](const char* address, const char* subject, const char* body)
    { return ComposeMail(address, subject, body); };
    // Carries work from the worker over to the window's message handling, so that the controls are
    // changed there. Without a window the work is dropped uncalled.
    onWindow = [this](std::function<void()> work)
    {
        UIWindowBase* window = fEditor.GetWindow();
        if (window == nullptr) return;
        window->PostLambda(
            [work = std::move(work)](PMessage*, void*)
            {
                work();
                return true;
            });
    };

    PFontManager* fonts = PFontManager::Get();
    // The medium, system and bold fonts obtained in this constructor are released at its end; an
    // early return added in between would have to release them too.
    PFont* medium = fonts->GetSystemMediumFont();

    // 1. The title, the version and the acknowledgements.
    auto* head = new UIElement(VERTICAL, "abouthead", NO_RESIZE, 0);
    head->SetSpacing(0);
    // CreateTitleImage may return null, and the page then starts with the version line.
    if (UIElement* title = CreateTitleImage(48)) head->AddChild(title);
    PString version;
    GetVersionText(version, false, false);
    head->AddChild(new UIString(version.String(), medium, UIString::kTextColor, true));
    auto* notice = new UIElement(HORIZONTAL, nullptr, 0, 0);
    notice->SetSpacing(0);
    notice->AddChild(new UIString(kNoticeText, medium, UIString::kTextColor, true));
    auto* more = new UIURLString(
        "(more \u00A9...)", [this](UIURLString* link) { OpenNotices(link, false); }, true);
    more->SetFont(medium);
    notice->AddChild(more);
    head->AddChild(notice);
    auto* thanks = new UIElement(HORIZONTAL, nullptr, 0, 0);
    thanks->SetSpacing(0);
    thanks->AddChild(new UIString("Special thanks to all the ", medium, UIString::kTextColor, true));
    auto* contributors = new UIURLString(
        "contributors\u25BE", [this](UIURLString* link) { OpenNotices(link, true); }, true);
    contributors->SetFont(medium);
    thanks->AddChild(contributors);
    head->AddChild(thanks);
    AddChild(head);
    AddChild(new UIElement(PRect(0, 0, 1, 20), nullptr, 0, 1, 1, 20, 20, 0, 0));

    // 2. The update check's interval, named by its setting's id.
    const EditorVariableRegistry::Id interval = editor.Variables().Find("updchkint");
    fInterval =
        new UIMenuField(nullptr, "Select", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    fInterval->SetName("updchkint");
    fInterval->SetSizeLimits(10, 3000, 1, 64000, 0, 0);
    fInterval->SetHelpText("You can check for updates regularly.\nInternet connection is required.");
    // Compared in seconds with the table below: 86400 is one day, 604800 seven days and 2592000
    // thirty days. A stored value that is not in the table, such as 3600, leaves every entry
    // unmarked.
    const int32_t current = editor.Options().updateCheckInterval;
    // Naming std::pair for the first element fixes the type of the list; it could not be deduced
    // from bare braces alone.
    for (const auto& [label, seconds] :
         {std::pair{"Never", 0}, {"Daily", 86400}, {"Weekly", 604800}, {"Monthly", 2592000}})
    {
        PMessage message(FourCC("!i32"));
        message.AddInt32(kVariableIdField, interval);
        message.AddInt32("value", seconds);
        fInterval->GetPopUp()->AddItem(new UIMenuItem(label, &message, 0, 0))->SetMarked(seconds == current);
    }
    // Has to follow the loop, because the field shows the marked entry and the marks are set
    // there.
    fInterval->UpdateLabel();
    auto* intervalRow = new UIElement(HORIZONTAL, nullptr, NO_RESIZE, 0);
    intervalRow->AddChild(
        new UILabelGroup("Automatically check for updates:", UILabelGroup::kAlignWidth, fInterval));
    EndSupportRow(intervalRow);
    AddChild(intervalRow);

    // 3. The check and its status; every button below is at least as wide as this one.
    int32_t width = 0;
    int32_t height = 0;
    // Measured from a sample text in the current font, so the common minimum width of the buttons
    // grows with the font size.
    fonts->StringWidth("AAAA Check For Updates A", &width, &height, nullptr);
    const float minimum = float(width);
    auto* checkRow = new UIElement(HORIZONTAL, nullptr, NO_RESIZE, 0);
    fCheckButton = NewSupportButton(
        "['upda'] Check for updates", "Press to check for updates on-line.\nInternet connection is required.",
        [this]
        {
            // The window's command checks (or downloads, or shows the upgrade) and relabels the button; a
            // page shown without the editor's window checks on its own.
            if (!PostToWindow(fActionCode != 0 ? fActionCode : FourCC("Chk!"))) CheckForUpdates();
        },
        minimum);
    checkRow->AddChild(fCheckButton);
    PFont* system = fonts->GetSystemFont();
    fStatus = new UIString(" ", system, UIString::kTextColor, true);
    checkRow->AddChild(fStatus);
    EndSupportRow(checkRow);
    AddChild(checkRow);
    // The window's update commands ('Chk!', the start's notice) show their results here while the page is
    // there.
    UpdateChecks::support_page_port port;
    // The port's callbacks capture the page, so the port must not outlast it; the destructor puts
    // an empty one in its place.
    port.setStatus = [this](const char* status)
    {
        fStatus->SetText(status);
        // The new text can be wider or narrower than the last one, so the row has to be laid out
        // again.
        fStatus->RequestRelayout();
    };
    port.setAction = [this](const char* label, const char* help, uint32_t code)
    {
        fCheckButton->SetLabel(label);
        fCheckButton->SetHelpText(help);
        // Remembered for the next press, which posts this code; 0 brings back the default 'Chk!'.
        // fUpdateState is left alone here, since it belongs to the checks the page makes itself.
        fActionCode = code;
    };
    // Registered after fCheckButton and fStatus are set, because the callbacks use both without a
    // null test.
    fEditor.Updates().SetSupportPagePort(std::move(port));

    // 4. The guide and the channel.
    auto* links = new UIElement(HORIZONTAL, nullptr, NO_RESIZE, 0);
    // The help text is joined in a temporary string. Its c_str() stays valid until the full
    // expression ends, which covers the call of NewSupportButton but nothing later, so the pointer
    // must not be kept.
    links->AddChild(NewSupportButton(
        "['book'] Open user guide",
        (std::string("Open the Velquor user guide in your web browser.\n[m]") + kUserGuideAddress +
         "[/m]\nInternet connection is required.")
            .c_str(),
        [this] { openLink(kUserGuideAddress); }, minimum));
    links->AddChild(NewSupportButton(
        "['tube'] Open YouTube channel",
        (std::string("Open the Velquor YouTube channel in your web browser.\n[m]") + kVideoChannelAddress +
         "[/m]\nInternet connection is required.")
            .c_str(),
        [this] { openLink(kVideoChannelAddress); }, minimum));
    EndSupportRow(links);
    AddChild(links);

    // 5. Feedback.
    AddChild(new UIElement(PRect(0, 0, 1, 10), nullptr, 0, 1, 1, 10, 10, 0, 0));
    AddChild(new UIString("[*1.2]Feedback[/*]", medium, UIString::kTextColor, true));
    AddChild(NewSupportSeparator(1));
    auto* feedback = new UIElement(HORIZONTAL, nullptr, NO_RESIZE, 0);
    feedback->AddChild(NewSupportButton(
        "['mail'] Send bug report",
        "Press this button to send us bug report in e-mail.\nYour registered mailto: handler is opened; you "
        "can "
        "also write to support@velquor.example.\nPlease describe what you did and what happened.",
        [this]
        {
            // The window's command takes the addresses from the settings.
            if (PostToWindow(FourCC("bug!"))) return;
            PString version;
            GetVersionText(version, true, true);
            // Zeroed first, so that sysname and release are empty strings if uname fails and the
            // body can still be put together.
            utsname system{};
            uname(&system);
            // System name with release, version text and data folder take one line each; an empty
            // line then sets them apart from the part the user fills in.
            const std::string body = std::string(system.sysname) + " " + system.release + "\n" +
                                     version.String() + "\nData folder: " + DataFolderText() +
                                     "\n\nProvide as many details as possible:";
            composeMail(kSupportMail, (std::string(version.String()) + " Bug Report").c_str(), body.c_str());
        },
        minimum));
    feedback->AddChild(NewSupportButton(
        "['mail'] Send feature request",
        "Press this button to request a feature in Velquor.\nYour registered mailto: handler is opened; you "
        "can "
        "also write to info@velquor.example.",
        [this]
        {
            // True means that the command has gone to the window; going on from here would open a
            // second mail.
            if (PostToWindow(FourCC("fea!"))) return;
            PString version;
            GetVersionText(version, true, false);
            composeMail(kInfoMail, (std::string(version.String()) + " Feature Request").c_str(),
                        "Features requested:");
        },
        minimum));
    feedback->AddChild(NewSupportButton(
        "['foru'] Support forum",
        (std::string("Press this button to open the support forum in a web "
                     "browser:\n[m]") +
         kForumAddress + "[/m]")
            .c_str(),
        [this]
        {
            if (!PostToWindow(FourCC("for!"))) openLink(kForumAddress);
        },
        minimum));
    EndSupportRow(feedback);
    AddChild(feedback);

    // 6. The history.
    AddChild(new UIElement(PRect(0, 0, 1, 10), nullptr, 0, 1, 1, 10, 10, 0, 0));
    AddChild(new UIString("[*1.2]History[/*]", medium, UIString::kTextColor, true));
    AddChild(NewSupportSeparator(2));
    fHistory = new UIList(UIL_SINGLE_SELECTION);
    fHistory->SetSizeLimits(260, 64000, 50, 64000, 1, 1);
    PFont* bold = fonts->GetSystemBoldFont();
    // A note with a continuation becomes two list rows, so the list can hold more rows than there
    // are entries. None of the rows can be selected: the list is for reading.
    for (const about_history_entry& entry : SplitAboutHistory(kHistoryText))
    {
        if (entry.heading)
        {
            UIListItem* row =
                fHistory->AddElement(new UIString(entry.text.c_str(), bold, kHeadingColour, true), nullptr);
            row->SetNotSelectable();
            continue;
        }
        auto* note = new UIElement(HORIZONTAL, nullptr, 0, 0);
        note->SetSpacing(0);
        auto* bullet = new UIString("\u2022", system, kNoteToken, true);
        // A column two thirds of the font size wide (8 pixels at the default size) holds the mark at any
        // size.
        const float column = PFontManager::ScaleSize(2.0f / 3.0f);
        bullet->SetSizeLimits(column, column, 1, 64000, 0, 0);
        note->AddChild(bullet);
        note->AddChild(new UIString(entry.text.c_str(), nullptr, kNoteToken, true));
        fHistory->AddElement(note, nullptr)->SetNotSelectable();
        if (!entry.continuation.empty())
        {
            auto* more = new UIElement(HORIZONTAL, nullptr, 0, 0);
            more->SetSpacing(0);
            // Equal minimum and maximum widths of 22 make a fixed indent, which sets the
            // continuation off from the bullet column.
            more->AddChild(new UIElement(PRect(0, 0, 22, 1), nullptr, 0, 22, 22, 1, 1, 0, 0));
            more->AddChild(new UIString(entry.continuation.c_str(), nullptr, kContinuationColour, true));
            fHistory->AddElement(more, nullptr)->SetNotSelectable();
        }
    }
    // Released after the last string built with these fonts; the null tests cover a font that was
    // not available.
    if (bold != nullptr) bold->Release();
    if (system != nullptr) system->Release();
    if (medium != nullptr) medium->Release();
    // The rows above keep their heights (NO_RESIZE); the history takes the rest of the page.
    auto* scroller = new UIScrollGroup(0, "histscroller", 0, 2, fHistory);
    scroller->SetSizeLimits(260, 64000, 50, 64000, 0, 1);
    AddChild(scroller);
}

AboutPage::~AboutPage()
{
    // Takes the callbacks that capture this page out of the update service, which belongs to the
    // editor and goes on after the page is gone.
    fEditor.Updates().SetSupportPagePort({});
    *fAlive = false;
    // The alive flag is already false here, so a result that was posted but not yet handled is
    // dropped by the test in CheckForUpdates. fJob is null when the page has made no check of its
    // own.
    if (fJob != nullptr) fJob->Stop();
}

// True says that a window existed and the code was posted, not that the command has been carried
// out. Callers take false as the sign to do the work on the page.
bool AboutPage::PostToWindow(uint32_t code)
{
    UIWindowBase* window = fEditor.GetWindow();
    if (window == nullptr) return false;
    window->PostMessage(code);
    return true;
}

// The action is moved into the click handler and lives as long as that handler, so whatever it
// captures must last as long as the button. minimum is the width measured in the constructor,
// which gives the buttons a common least width.
UIButton* AboutPage::NewSupportButton(const char* label, const char* help, std::function<void()> action,
                                      float minimum)
{
    auto* button = new UIButton(label, [action = std::move(action)](UIButton*) { action(); });
    button->SetHelpText(help);
    button->SetSizeLimits(minimum, 2300, 1, 64000, 0, 0);
    return button;
}

void AboutPage::OpenNotices(UIURLString* link, bool contributors)
{
    UIWindowBase* window = fEditor.GetWindow();
    if (window == nullptr || link == nullptr) return;
    // Read at the click, when the link has its place in the layout. With left 100, right 180, top
    // 40 and bottom 56 the contributors bubble is anchored at (140, 56) and the notices at (180,
    // 48).
    const PRect frame = link->GetFrame();
    // Contributors below the link, the notices to its right.
    const PPoint anchor = contributors ? PPoint((frame.left + frame.right) / 2, frame.bottom)
                                       : PPoint(frame.right, (frame.top + frame.bottom) / 2);
    window->OpenBubbleLayer(anchor, contributors ? 1 : 0,
                            PString(contributors ? kContributorsText : kNoticesText, -1), nullptr, 0);
}

// Does one of three things: opens the download page if a newer version is already known, nothing
// while a check is running, or starts a new check.
void AboutPage::CheckForUpdates()
{
    if (fUpdateState == 1)
    {
        openLink(kDownloadAddress);
        return;
    }
    // Keeps to one job at a time. The assignment to fJob further down destroys the previous job,
    // which by this test has finished.
    if (fJob != nullptr && fJob->IsRunning()) return;
    PApplication* application = PApplication::Current();
    UpdateCheckJob::Check asked;
    // A check function set on the page takes the place of the one the job would use by itself. The
    // job gets its own copy, so changing the member later does not affect a check under way; the
    // server argument is ignored.
    if (check) asked = [ask = check](const update_server&, PString* version) { return ask(version); };
    // Taken on the calling thread before the job starts. Without an application
    // UpdateServerFromSettings gets a null pointer, not this empty message.
    const PMessage settings = application != nullptr ? application->Settings().Snapshot() : PMessage();
    fJob = std::make_unique<UpdateCheckJob>(
        UpdateServerFromSettings(application != nullptr ? &settings : nullptr), asked);
    // Set before Start, so that a quick result is written after this text and not overwritten by
    // it.
    fStatus->SetText("Checking for updates...");
    std::weak_ptr<bool> alive = fAlive;
    fJob->Start(
        [this, alive](int32_t result, const PString& version)
        {
            // On the worker: the result goes to the window's looper, to a page that is still there.
            onWindow(
                [this, alive, result, version]
                {
                    // Tested in the posted work, right before the page is touched, because the
                    // page can go between posting and handling. lock() gives null once the flag is
                    // freed; the value false covers a page whose destruction has begun.
                    const std::shared_ptr<bool> live = alive.lock();
                    if (live != nullptr && *live) ShowResult(result, version);
                });
        });
}

// Blocks the calling thread and looks again every 5 milliseconds. It waits for the job alone:
// ShowResult goes through onWindow and can run later, so the status may still show the old text
// when this returns. Without a job it returns at once.
void AboutPage::WaitForCheck()
{
    while (fJob != nullptr && fJob->IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void AboutPage::ShowResult(int32_t result, const PString& version)
{
    // Steers the next CheckForUpdates call: after 1 that call opens the download page, after 0 or
    // a negative result it checks again.
    fUpdateState = result;
    if (result < 0)
        fStatus->SetText("Error connecting to server.");
    else if (result == 0)
        fStatus->SetText("Velquor is up to date.");
    else
    {
        fStatus->SetText(PString::Format("There is a newer version: %s", version.String()).String());
        // The click handler stays the same. When there is no window to post to, it reaches the
        // download page through fUpdateState.
        fCheckButton->SetLabel("['DL!!'] Download Update");
        fCheckButton->SetHelpText(
            "Open the update URL in your web browser.\nThe installer is not launched.\nQuit "
            "Velquor and install the update\nover the current version.");
    }
    fStatus->RequestRelayout();
}

// The caller receives a newly allocated page; the builder below passes it on in output.page.
AboutPage* GenerateAboutPanel(TESKEditor& editor)
{
    return new AboutPage(editor);
}

// Registers a builder and creates no page itself; a new page is made each time the builder runs.
// The lambda captures nothing and works with the editor handed to it, so it keeps no reference to
// the one passed here.
void RegisterAboutPage(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        kAboutPageName,
        [](TESKEditor& owner, PanelBuildOutput& output)
        {
            output.page = GenerateAboutPanel(owner);
            return true;
        },
        false);
}
