#include "editor/inspectors/UICompositionInspector.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/RecentFilesPanel.h"
#include "fileio/MidiImportSettings.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
constexpr const char* kRecentsKey = "Recents";
constexpr const char* kRecentFields[] = {"info", "path", "info2", "info3", "date"};

// The commands the editor's window performs itself.
constexpr uint32_t kForwardedCommands[] = {
    FourCC("New!"), FourCC("NAI!"), FourCC("Open"), FourCC("Save"), FourCC("SavI"), FourCC("SavA"),
    FourCC("SavS"), FourCC("SaaD"), FourCC("MiIm"), FourCC("MiEx"), FourCC("MiEI"), FourCC("MiEp"),
    FourCC("ChEx"), FourCC("TxEx"), FourCC("AuEx"), FourCC("AiEX"), FourCC("AiEx"), FourCC("WaEX"),
    FourCC("WaEx"), FourCC("WaFL"), FourCC("WaFl"), FourCC("_QRQ")};

struct composition_action
{
    const char* label;
    uint32_t code;
    bool closesMenu;
    const char* help;
};

void RemoveRecentAt(PMessage* recents, int index)
{
    recents->RemoveData("info", message_type::String, index);
    recents->RemoveData("path", message_type::String, index);
    recents->RemoveData("info2", message_type::String, index);
    recents->RemoveData("info3", message_type::String, index);
    recents->RemoveData("date", message_type::Int64, index);
}

int CountRecentPaths(const PMessage& recents)
{
    int count = 0;
    const char* text = nullptr;
    while (recents.FindString("path", &text, count) == 0)
        ++count;
    return count;
}

} // namespace

bool UICompositionInspector::CanOpenRecent(const char* path)
{
    std::error_code error;
    return path != nullptr && path[0] != 0 && std::filesystem::is_regular_file(path, error);
}

UICompositionInspector::UICompositionInspector(Context* parent, TESKEditor* editor)
    : UIInspector(parent, "Composition", 1), fEditor(editor)
{
    title = "File Import/Export";
    if (fEditor != nullptr)
        fEditor->recentCompositionHook = [this](const char* path, int32_t tracks)
        { AddRecentComposition(path, tracks); };
}

UICompositionInspector::~UICompositionInspector()
{
    if (fEditor != nullptr) fEditor->recentCompositionHook = nullptr;
}

int32_t UICompositionInspector::CountRecentEntries(const PMessage& recents)
{
    // A list written by hand or by another release may have fields missing or of another type: only the
    // entries that have all five, each of its type, count.
    int32_t count = 0;
    for (;; ++count)
    {
        const char* text = nullptr;
        int64_t date = 0;
        bool complete = true;
        for (const char* field : {"info", "path", "info2", "info3"})
            complete = complete && recents.FindString(field, &text, count) == 0;
        complete = complete && recents.FindInt64("date", &date, count) == 0;
        if (!complete) break;
    }
    return count;
}

void UICompositionInspector::RemoveRecentEntry(PMessage* recents, const char* path)
{
    if (recents == nullptr || path == nullptr) return;
    for (int i = CountRecentPaths(*recents) - 1; i >= 0; --i)
    {
        const char* text = nullptr;
        if (recents->FindString("path", &text, i) == 0 && text != nullptr && std::strcmp(text, path) == 0)
            RemoveRecentAt(recents, i);
    }
}

void UICompositionInspector::AddRecentComposition(const char* path, int32_t trackCount)
{
    if (path == nullptr || path[0] == 0) return;
    PMessage recents;
    EffectiveState()->FindMessage(kRecentsKey, &recents);
    // Entries of a damaged list that cannot be read back are dropped rather than kept out of step.
    const int32_t readable = CountRecentEntries(recents);
    if (readable != CountRecentPaths(recents))
    {
        PMessage kept;
        for (int32_t i = 0; i < readable; ++i)
        {
            for (const char* field : {"info", "path", "info2", "info3"})
                kept.AddString(field, recents.GetString(field, i));
            int64_t date = 0;
            recents.FindInt64("date", &date, i);
            kept.AddInt64("date", date);
        }
        recents = kept;
    }
    RemoveRecentEntry(&recents, path);
    // A limit below one counts as one: the list always keeps the file just used.
    const int32_t limit = std::max(1, fEditor != nullptr ? fEditor->Options().recentCount : 10);
    while (CountRecentPaths(recents) >= limit)
        RemoveRecentAt(&recents, 0);

    const std::string full(path);
    const size_t backslash = full.rfind('\\');
    const std::string info = backslash == std::string::npos ? full : full.substr(backslash + 1);
    size_t cut = full.rfind('/');
    if (cut == std::string::npos) cut = backslash;
    std::string folder = cut == std::string::npos ? std::string() : full.substr(0, cut);
    if (cut == std::string::npos && full.size() == 2 && full[1] == ':') folder = full;
    recents.AddString("info", info.c_str());
    recents.AddString("path", path);
    recents.AddString("info2", PString::Format("%d track%s", trackCount, trackCount < 2 ? "" : "s"));
    recents.AddString("info3", ("in " + folder).c_str());
    recents.AddInt64("date", int64_t(std::time(nullptr)));
    EffectiveState()->RemoveName(kRecentsKey);
    EffectiveState()->SetMessage(kRecentsKey, &recents);
}

UIElement* UICompositionInspector::CreateCompositionActionsView()
{
    auto* list = new UIElement(VERTICAL, "composition actions", 0, 0);
    list->SetSpacing(0);
    list->SetContext(this);
    const auto add = [this, list](const composition_action& action)
    {
        UIButton* button =
            CreateOperationsButtonForModalMenu(action.label, action.code, 0, action.closesMenu);
        button->SetName(action.label);
        button->SetHelpText(action.help);
        list->AddChild(button);
        return button;
    };
    const auto separator = [list] { list->AddChild(new UIBorder(int32_t(1), 1.0f)); };
    add({"New composition", FourCC("New!"), true, "Create a new composition"});
    add({"['Neur'] New composition using the Talvek Phrase Engine", FourCC("NAI!"), true,
         "Create a new composition using local models.\nThe model files should be downloaded before this can "
         "be "
         "used,\nunder the Settings / Miscellaneous tab ('AI Functions' section)"});
    const int32_t ai = fEditor != nullptr ? fEditor->Preferences().enable_ai_functions : 0;
    if (ai != -1)
    {
        auto* row = new UIElement(HORIZONTAL, "genre row", 0, 0);
        UIButton* genre =
            CreateOperationsButton("['AI!!'] New composition for genre with structure and chords", 0, 0);
        genre->SetName("New composition for genre");
        genre->SetupAsSmallTextButton(
            "Start a new composition and add genre-specific tracks using an LLM of your "
            "choice.\nSet the API key under the Settings / Miscellaneous tab ('AI "
            "Functions' section)");
        genre->SetEnabled(ai != 0);
        genre->SetClickHandler(
            [this](UIButton* button)
            {
                auto* window = dynamic_cast<UIWindowBase*>(button->Window());
                // Closing the menu deletes this button and this handler with it: nothing captured is read
                // after that.
                TESKEditor* editor = fEditor;
                if (window == nullptr || editor == nullptr) return;
                // The file menu's own layer: a message shown over it would be the top layer.
                if (const uint32_t menu = window->FindLayerOf(button); menu != 0)
                    window->CloseLayer(menu, true, true);
                else
                    window->CloseTransientLayer();
                if (UIElement* panel = editor->CreateAINewCompositionForGenreMenu())
                    window->OpenStandardModalLayer2(panel, "['AI!!'] New composition for genre", 0, 0,
                                                    nullptr);
            });
        row->AddChild(genre);
        list->AddChild(row);
    }
    add({"Open composition...", FourCC("Open"), true,
         "Open a composition file (*.vqCOMP)\nAlt+click will not load the VST/VST3 plug-ins\n(in case of "
         "crashing "
         "issues during loading)"});
    recentButton =
        add({"Open recent composition...", FourCC("OpnR"), false, "Open a recently loaded composition file"});
    templateButton = add(
        {"Open composition template...", FourCC("OpnT"), false, "Use a template for the new composition"});
    add({"Merge composition...", FourCC("Merg"), true,
         "Open another composition file and merge with the current one."});
    separator();
    add({"Save composition", FourCC("Save"), true, "Save the composition\nShortcut: Ctrl-S"});
    add({"Save composition (incremental)", FourCC("SavI"), true,
         "Save the composition and increment the number in the filename.\nThe number should be at the end of "
         "the "
         "filename.\nShortcut: Ctrl-Alt-S"});
    add({"Save composition as...", FourCC("SavA"), true,
         "Save the composition with a new name\nShortcut: Ctrl-Shift-S"});
    add({"Save composition (selection only) as...", FourCC("SavS"), true,
         "Save the timeline selection as composition with a new name"});
    add({"Save as default for 'New Composition'", FourCC("SaaD"), true,
         "Save the composition as default.vqCOMP to be used when you select 'New Composition'"});
    separator();
    add({"Import MIDI file...", FourCC("MiIm"), true,
         "Open the MIDI Import panel to specify import settings"});
    recentMidiButton =
        add({"Import recent MIDI file...", FourCC("OpMR"), false, "Import a recently loaded MIDI file"});
    add({"Export MIDI file...", FourCC("MiEx"), true,
         "Export the unmuted tracks as MIDI file\nfor importing it to a DAW.\nShortcut: Ctrl-E"});
    add({"Export tracks as MIDI files...", FourCC("MiEI"), true,
         "Export the unmuted tracks as individual MIDI files.\nIf you save into 'File.mid' the file names "
         "have the "
         "following format:\n File-<track title>-<track ID>.mid\nFiles are never overwritten, when they "
         "exist,\na "
         "number will be appended to the file name."});
    UIButton* phrases =
        add({"Export phrases from selected track as MIDI...", FourCC("MiEp"), true,
             "Export the phrases in the selected track as individual MIDI files.\nThe files will be "
             "named according to the phrase name.\nFiles are never overwritten, when they "
             "exist,\na number will be appended to the file name."});
    Song* song = fEditor != nullptr ? fEditor->GetSong() : nullptr;
    bool selected = false;
    if (song != nullptr)
        for (Track* track : song->tracks)
            selected = selected || (track != nullptr && track->selected != 0);
    phrases->SetEnabled(selected);
    separator();
    add({"Export chords as MIDI...", FourCC("ChEx"), true, "Export the master track chords as a MIDI file."});
    add({"Export chords as text...", FourCC("TxEx"), true, "Export the master track chords as text."});
    separator();
    add({"Export composition as audio...", FourCC("AuEx"), true,
         "Export the unmuted tracks as an audio file,\nor each track as a file of its own."});
    list->AddChild(new UIBorder(int32_t(1), 1.0f));
    return list;
}

void UICompositionInspector::Forward(uint32_t code)
{
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window == nullptr) return;
    PMessage message(code);
    window->PostMessage(&message);
}

bool UICompositionInspector::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    const uint32_t code = message->what;
    if (std::find(std::begin(kForwardedCommands), std::end(kForwardedCommands), code) !=
        std::end(kForwardedCommands))
    {
        Forward(code);
        if (code == FourCC("MiIm")) displayer.Close();
        return true;
    }
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    const auto anchorOf = [](UIButton* button) { return button != nullptr ? button->GetFrame() : PRect(); };
    const auto windowOf = [](UIButton* button)
    { return button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr; };
    switch (code)
    {
    case FourCC("Merg"):
        // The application's file dialog answers the window with 'Merg' and the chosen file.
        if (PApplication* application = PApplication::Current(); application != nullptr && window != nullptr)
        {
            PMessage request(FourCC("open"));
            request.AddInt32("message", int32_t(FourCC("Merg")));
            request.AddPointer("looper", static_cast<PLooper*>(window));
            request.AddString("path", fEditor->Preferences().compositions_directory);
            request.AddString("title", "Select a composition for merging");
            request.AddString("filters", "Composition Files (*.vqCOMP):*.vqCOMP:All Files:*.*");
            application->PostMessage(&request);
        }
        return true;
    case FourCC("OpnR"):
    {
        PMessage recents;
        EffectiveState()->FindMessage(kRecentsKey, &recents);
        PMessage row(FourCC("OpRe"));
        row.target = this;
        OpenRecentsPanel(this, windowOf(recentButton), anchorOf(recentButton), &recents, 0,
                         "Recent Compositions", &row,
                         [this](const char* path)
                         {
                             PMessage kept;
                             EffectiveState()->FindMessage(kRecentsKey, &kept);
                             RemoveRecentEntry(&kept, path);
                             EffectiveState()->RemoveName(kRecentsKey);
                             EffectiveState()->SetMessage(kRecentsKey, &kept);
                         });
        break;
    }
    case FourCC("OpMR"):
    {
        // The MIDI import page keeps its own recent files; without it the panel shows none.
        Context* import = fEditor != nullptr && fEditor->GetBusContext() != nullptr
                              ? fEditor->GetBusContext()->FindChild(MidiImportSettings::kContextName)
                              : nullptr;
        PMessage recents;
        if (import != nullptr) import->EffectiveState()->FindMessage(kRecentsKey, &recents);
        PMessage row(FourCC("OMRe"));
        row.target = this;
        OpenRecentsPanel(this, windowOf(recentMidiButton), anchorOf(recentMidiButton), &recents, 0,
                         "Recent MIDI Files", &row,
                         [import](const char* path)
                         {
                             if (import == nullptr) return;
                             PMessage kept;
                             import->EffectiveState()->FindMessage(kRecentsKey, &kept);
                             RemoveRecentEntry(&kept, path);
                             import->EffectiveState()->RemoveName(kRecentsKey);
                             import->EffectiveState()->SetMessage(kRecentsKey, &kept);
                         });
        break;
    }
    case FourCC("OMRe"):
    {
        if (window != nullptr) window->CloseTransientLayer();
        const char* path = nullptr;
        Context* import = fEditor != nullptr && fEditor->GetBusContext() != nullptr
                              ? fEditor->GetBusContext()->FindChild(MidiImportSettings::kContextName)
                              : nullptr;
        if (import != nullptr && message->FindString("path", &path) == 0 && path != nullptr)
        {
            fEditor->SelectMainTab("MIDI Import");
            PMessage open(FourCC("OpRe"));
            open.AddString("path", path);
            import->MessageReceived(&open);
        }
        break;
    }
    case FourCC("OpnT"):
    {
        PMessage row(FourCC("OpTe"));
        row.target = this;
        TESKEditor* editor = fEditor;
        OpenTemplatesPanel(this, windowOf(templateButton), anchorOf(templateButton), nullptr, &row,
                           [editor] { return editor != nullptr ? editor->GetSong() : nullptr; });
        break;
    }
    case FourCC("OpRe"):
    {
        const char* path = nullptr;
        if (message->FindString("path", &path) == 0 && path != nullptr)
        {
            if (!CanOpenRecent(path))
            {
                // A file moved or deleted since, or a folder or device in its place: nothing is opened, and
                // the entry goes when the user agrees.
                const PString question = PString::Format(
                    "The composition\n%s\ncannot be opened. Remove it from the recent list?", path);
                if (window != nullptr && !window->AskYesNo("Recent Compositions", question.String()))
                {
                    PMessage kept;
                    EffectiveState()->FindMessage(kRecentsKey, &kept);
                    RemoveRecentEntry(&kept, path);
                    EffectiveState()->RemoveName(kRecentsKey);
                    EffectiveState()->SetMessage(kRecentsKey, &kept);
                }
            }
            else if (window != nullptr)
            {
                PMessage open(FourCC("Open"));
                open.AddString("file", path);
                window->PostMessage(&open);
            }
        }
        if (window != nullptr) window->CloseTransientLayer();
        break;
    }
    case FourCC("OpTe"):
    {
        const char* path = nullptr;
        if (window != nullptr && message->FindString("path", &path) == 0 && path != nullptr)
        {
            PMessage open(FourCC("NewT"));
            open.AddString("file", path);
            window->PostMessage(&open);
        }
        if (window != nullptr) window->CloseTransientLayer();
        break;
    }
    case FourCC("msgP"):
        if (GetStateInt32("pianorollmsgshown", 0) == 0)
        {
            if (window != nullptr)
                window->ShowFeedbackMessage(
                    0xAF0000, 0, 0, "Double-click on the piano roll to switch back to automatic layout", 0, 0,
                    nullptr, 0, 0, true);
            SetStateInt32("pianorollmsgshown", 1);
        }
        break;
    case FourCC("open"):
        return true;
    default:
        break;
    }
    return UIInspector::MessageReceived(message);
}

void RegisterCompositionInspector(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "UICompositionInspector",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            if (bus->FindChild("Composition") == nullptr) new UICompositionInspector(bus, &owner);
            return true;
        },
        false);
}
