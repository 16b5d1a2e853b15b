#include "editor/EditorFileCommands.h"

#include "editor/CompositionRecovery.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorSoundFontDrop.h"
#include "editor/TESKEditor.h"
#include "fileio/AudioSamplePool.h"
#include "framework/PApplication.h"
#include "framework/PFile.h"
#include "framework/PMessage.h"
#include "framework/SafeFileWriter.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/MissingAudioReport.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char* kCompositionExtension = ".vqCOMP";
constexpr const char* kCompositionFilters = "Composition Files (*.vqCOMP):*.vqCOMP:All Files:*.*";
constexpr const char* kSaveTitle = "Save the composition";
constexpr const char* kSaveFailedText =
    "Save error. Composition was not saved.\nDisk full or the file cannot be written?";

// A save refused because the composition's file is read-only or the disk is full says which, where the two
// would otherwise look alike; the user can then save it under another name or make room. saved is the
// composition whose save failed: its file error tells a full disk.
PString SaveFailedText(const char* text, const PString& path, const Song* saved)
{
    PString shown(text);
    if (IsReadOnlyFile(path.String()))
        shown += PString::Format("\n%s: %s", path.GetLeaf().String(), kReadOnlyFileText);
    else if (saved != nullptr && saved->fileError.EndsWith(kDiskFullText))
        shown += PString::Format("\n%s: %s", path.GetLeaf().String(), kDiskFullText);
    return shown;
}

PString WithCompositionExtension(const char* path)
{
    PString result;
    result.SetTo(path);
    if (!result.EndsWith(kCompositionExtension)) result += kCompositionExtension;
    return result;
}

bool EndsWithNoCase(const char* text, const char* suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && CompareNoCase(text + length - suffixLength, suffix) == 0;
}

// The folder part of a path: before the last '/', else the last '\'; empty without either.
PString FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) slash = std::strrchr(path, '\\');
    return slash != nullptr ? PString(path, static_cast<int>(slash - path)) : PString();
}

// An untitled song takes the name of the file it is first saved as.
void NameAfterFile(Song* song, const PString& path)
{
    if (song->GetName() != "Untitled") return;
    const char* text = path.String();
    const char* slash = std::strrchr(text, '/');
    if (slash == nullptr) slash = std::strrchr(text, '\\');
    const char* dot = std::strrchr(text, '.');
    if (slash == nullptr || dot == nullptr || dot < slash) return;
    song->SetName(PString(slash + 1, static_cast<int>(dot - slash - 1)).String());
}

bool MainRendererPlays(RTSongRendererHandler* hub)
{
    if (hub == nullptr) return false;
    RTSongRenderer* main = hub->GetRenderer(0);
    return main != nullptr && main->IsPlaying();
}

void ShowMissingAudio(UIWindowBase* window)
{
    const std::string missing = GetMissingAudioReport();
    if (!missing.empty()) UIWindowBase::ShowErrorFeedback(window, missing.c_str());
}

template <void (TESKEditor::*Command)(PMessage&)> void Bind(EditorCommandTable& table, uint32_t code)
{
    table.Add(code, [](TESKEditor& editor, PMessage& message) { (editor.*Command)(message); });
}

// The offer of one lot of kept changes; position and count tell the user where they are when a start offers
// several.
PString RecoveryQuestion(const char* file, const char* origin, bool savedSince, int position, int count)
{
    PString question;
    if (count > 1) question = PString::Format("Kept changes %d of %d\n\n", position, count);
    if (*origin == '\0')
        question +=
            PString::Format("The untitled composition was not saved when the program ended. It was kept "
                            "in\n%s\nWould you like to open it?\n\nNo deletes it; Cancel keeps it for the "
                            "next start.",
                            file);
    else if (savedSince)
        question += PString::Format("Changes to\n%s\nwere not saved when the program ended. They were kept "
                                    "in\n%s\nThe file has been saved since then, so they are older than it. "
                                    "Would you like to open them all the same?\n\nNo deletes them; Cancel "
                                    "keeps them for the next start.",
                                    origin, file);
    else
        question += PString::Format("Changes to\n%s\nwere not saved when the program ended. They were kept "
                                    "in\n%s\nWould you like to open them?\n\nNo deletes them; Cancel keeps "
                                    "them for the next start.",
                                    origin, file);
    return question;
}

} // namespace

void AddFileCommands(EditorCommandTable& table)
{
    using namespace file_command;
    Bind<&TESKEditor::CommandNew>(table, kNew);
    Bind<&TESKEditor::CommandNewForAI>(table, kNewForAI);
    Bind<&TESKEditor::CommandNewFromTemplate>(table, kNewFromTemplate);
    Bind<&TESKEditor::CommandImportedSong>(table, kImportedSong);
    Bind<&TESKEditor::CommandOpen>(table, kOpen);
    Bind<&TESKEditor::CommandOpenLast>(table, kOpenLast);
    Bind<&TESKEditor::CommandOpenArgument>(table, kOpenArgument);
    Bind<&TESKEditor::CommandRecover>(table, kRecover);
    Bind<&TESKEditor::CommandOfferRecovery>(table, kOfferRecovery);
    Bind<&TESKEditor::CommandHostState>(table, kHostState);
    Bind<&TESKEditor::CommandSave>(table, kSave);
    Bind<&TESKEditor::CommandSaveAs>(table, kSaveAs);
    Bind<&TESKEditor::CommandSaveAsChosen>(table, kSaveAsChosen);
    Bind<&TESKEditor::CommandSaveVersion>(table, kSaveVersion);
    Bind<&TESKEditor::CommandSaveSelection>(table, kSaveSelection);
    Bind<&TESKEditor::CommandSaveSelectionChosen>(table, kSaveSelectionChosen);
    Bind<&TESKEditor::CommandSaveDefault>(table, kSaveDefault);
    Bind<&TESKEditor::CommandDrop>(table, kDrop);
    // On the Phrase Editor page the two step through the edited phrase's states instead of the composition's.
    table.Add(kUndo,
              [](TESKEditor& editor, PMessage&)
              {
                  if (editor.PhraseEditorPageShown())
                      editor.PhraseHistoryBack();
                  else
                      editor.StepHistory(false);
              });
    table.Add(kRedo,
              [](TESKEditor& editor, PMessage&)
              {
                  if (editor.PhraseEditorPageShown())
                      editor.PhraseHistoryForward();
                  else
                      editor.StepHistory(true);
              });
}

// ---- helpers

void TESKEditor::Repost(const PMessage& message)
{
    if (UIWindowBase* window = GetWindow()) window->PostMessage(&message);
}

int32_t TESKEditor::SaveCurrentSongTo(const char* path)
{
    Song* song = GetSong();
    if (song == nullptr) return -1;
    WriteEditorState(song);
    // Saving first brings the structure up to date (positions, merged and emptied slots), which the main
    // thread draws under the window's lock: done under it here, so that the save itself only reads.
    if (UIWindowBase* window = GetWindow(); window != nullptr && window->LockWindow())
    {
        song->UpdateStructure();
        window->UnlockWindow();
    }
    return song->Save(path);
}

void TESKEditor::RequestFileDialog(uint32_t kind, uint32_t reply, const char* title, const char* folder,
                                   const char* proposedName)
{
    PApplication* application = PApplication::Current();
    if (application == nullptr) return;
    PMessage request(kind);
    request.AddInt32("message", static_cast<int32_t>(reply));
    request.AddPointer("looper", static_cast<PLooper*>(GetWindow()));
    request.AddString("path", folder);
    if (kind == file_command::kSaveDialog) request.AddString("fname", proposedName);
    request.AddString("title", title);
    request.AddString("filters", kCompositionFilters);
    application->PostMessage(&request);
}

void TESKEditor::AdvanceToFreeVersion(Song* song)
{
    // Bounded: a folder cannot hold this many versions of one name.
    for (int i = 0; i < 100000; ++i)
    {
        song->AdvanceFileNameVersion();
        if (!PFile::FileExists(song->filePath.String())) return;
    }
}

// ---- the save prompt

bool TESKEditor::AskSaveChanges()
{
    if (!IsCompositionModified()) return true;
    Song* song = GetSong();
    if (song == nullptr) return true;
    UIWindowBase* window = GetWindow();
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    // Without a window nobody can be asked, and nothing is thrown away unasked.
    if (platform == nullptr) return false;

    const PString path = song->filePath;
    PString question;
    if (!path.IsEmpty())
        question = PString::Format(
            "The composition has been changed.\nWould you like to save the changes to\n%s ?", path.String());
    else
        question.SetTo("The composition has not been saved.\nWould you like to save it?");
    // In the window once it has one: a box of its own may never show on a desktop without a window manager.
    const int32_t answer = window->Ask(MessageBoxIcon::Question, MessageBoxButtons::YesNoCancel,
                                       "Composition Changed", question.String());
    if (answer == 1) return true;
    if (answer != 0) return false;

    PString target = path;
    if (target.IsEmpty())
    {
        PApplication* application = PApplication::Current();
        const PString folder = application != nullptr ? application->GetDataFolder() : PString();
        if (fSavePanel)
            target = fSavePanel(kSaveTitle, kCompositionFilters, folder.String(), song->GetName().String());
        if (target.IsEmpty()) return false;
        target = WithCompositionExtension(target.String());
        NameAfterFile(song, target);
    }
    // A save that fails stops the close: the document, its path and the old file all stay as they were.
    if (SaveCurrentSongTo(target.String()) != 0)
    {
        window->Ask(MessageBoxIcon::Error, MessageBoxButtons::OK, "Save Error",
                    SaveFailedText("Error when saving the composition!", target, song).String());
        return false;
    }
    if (path.IsEmpty())
    {
        song->SetFilePath(target.String());
        CompositionHistory::Get().OnCompositionSaved(target.String());
    }
    else
        CompositionHistory::Get().Flush(false);
    MarkCompositionSaved();
    return true;
}

// ---- new, open, recover

void TESKEditor::EmptyAudioSamplePool()
{
    AudioSamplePool::Get()->Clear();
}

void TESKEditor::CommandNew(PMessage& message)
{
    if (!AskSaveChanges()) return;
    // The clips of the composition that goes are not kept for the next one.
    EmptyAudioSamplePool();
    Song* song = NewComposition();
    if (!TryReplaceSong(song, false, "Project created"))
    {
        delete song;
        Repost(message);
        return;
    }
    MarkCompositionSaved();
    ResetPanelsForNewComposition();
}

void TESKEditor::CommandNewForAI(PMessage&)
{
    if (fAILauncher.closeMenu) fAILauncher.closeMenu();
    if (!AskSaveChanges()) return;
    EmptyAudioSamplePool();
    // The generator continues from the play cursor: at the start it makes a new composition.
    GetSongViewPort().SetTimelinePosition(0);
    if (fAILauncher.invoke) fAILauncher.invoke();
}

void TESKEditor::CommandNewFromTemplate(PMessage& message)
{
    if (!AskSaveChanges()) return;
    EmptyAudioSamplePool();
    const char* file = message.GetString("file", 0);
    auto song = std::make_unique<Song>();
    const int32_t result = file != nullptr ? song->Load(file) : -1;
    Song* made = nullptr;
    if (result != 0)
    {
        UIWindowBase::ShowErrorFeedback(GetWindow(), result == Song::kOlderGenerationFile
                                                         ? "V3 composition files cannot be loaded in V4."
                                                         : "Template load error");
        made = NewComposition();
    }
    else
    {
        // The template becomes an untitled composition.
        song->SetFilePath("");
        made = song.release();
    }
    if (!TryReplaceSong(made, false, "Template loaded"))
    {
        delete made;
        Repost(message);
        return;
    }
    MarkCompositionSaved();
}

void TESKEditor::CommandHostState(PMessage& message)
{
    std::unique_ptr<Song> song = fSongHandOff.Take(message.GetInt32("song"));
    if (!song) return;
    Song* made = song.release();
    fTakingHostState = true;
    const bool replaced = TryReplaceSong(made, false, "State restored from plug-in host");
    fTakingHostState = false;
    if (!replaced)
    {
        PMessage again(message);
        again.SetInt32("song", fSongHandOff.Put(std::unique_ptr<Song>(made)));
        Repost(again);
        return;
    }
    // The host's song is the history's first state, as an opened file's is: the first edit after it can be
    // undone back to it.
    PostHistorySnapshot("Composition opened");
    MarkCompositionSaved();
}

void TESKEditor::CommandImportedSong(PMessage& message)
{
    if (MainRendererPlays(PlaybackHub()))
    {
        UIWindowBase::ShowErrorFeedback(GetWindow(), "MIDI Import is not allowed during playback!");
        return;
    }
    Song* current = LockSong();
    if (current == nullptr) return;
    std::unique_ptr<Song> song = fSongHandOff.Take(message.GetInt32("song"));
    current->trackLock.Unlock();
    if (song)
    {
        Song* made = song.release();
        const int64_t closed = CurrentSongContext();
        if (!SwapCurrentSong(made, {}))
        {
            PMessage again(message);
            again.SetInt32("song", fSongHandOff.Put(std::unique_ptr<Song>(made)));
            Repost(again);
            return;
        }
        CompositionHistory::Get().ClearUntitledHistory();
        CompositionHistory::Get().Open(nullptr, true);
        ReleaseClosedSongInstances(closed);
        AnnounceSongChanged();
    }
    Do("MIDI file imported");
}

void TESKEditor::CommandOpen(PMessage& message)
{
    const char* file = message.GetString("file", 0);
    UIWindowBase* window = GetWindow();
    if (file == nullptr)
    {
        Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
        fLoadWithoutPlugins = platform != nullptr && (platform->GetModifiers() & key_modifier::kAlt) != 0;
        if (AskSaveChanges())
            RequestFileDialog(file_command::kOpenDialog, file_command::kOpen, "Select a composition to open",
                              fCompositionFolder.String(), nullptr);
        return;
    }

    ClearMissingAudioReport();
    UIWindowBase::FeedbackEntry* progress = nullptr;
    layer_id notice = 0;
    if (window != nullptr)
    {
        notice = UIWindowBase::ShowInfoFeedback(window, "Loading composition...", "Please wait.", false);
        InstallDefaultFeedbackHandler();
        PString text("Loading [m]");
        text += FileNameOf(file);
        progress = window->AddFeedbackEntry(text.String(), false, false, true);
    }
    EmptyAudioSamplePool();
    auto song = std::make_unique<Song>();
    const int32_t result = song->Load(file);
    if (progress != nullptr) window->RemoveFeedbackEntry(progress);
    if (notice != 0) window->CloseLayer(notice, true, false);
    const bool withoutPlugins = fLoadWithoutPlugins;
    fLoadWithoutPlugins = false;
    if (result != 0)
    {
        // The current composition and its path stay.
        UIWindowBase::ShowErrorFeedback(window, result == Song::kOlderGenerationFile
                                                    ? "V3 composition files cannot be loaded in this version."
                                                    : "Open Error. Invalid Composition File.");
        // The pool was emptied for the file that did not load: the composition that stays finds its clips
        // again by their files.
        if (Song* current = GetSong()) current->UpdateAudioPhrases();
        return;
    }
    Song* made = song.release();
    if (!TryReplaceSong(made, true, nullptr))
    {
        delete made;
        fLoadWithoutPlugins = withoutPlugins;
        Repost(message);
        return;
    }
    // The opened state is the history's first, as for every other way of opening: without it the first edit
    // after opening could not be undone.
    PostHistorySnapshot("Composition opened");
    fCompositionFolder = FolderOf(file);
    MarkCompositionSaved();
    if (recentCompositionHook)
        recentCompositionHook(file, GetSong() != nullptr ? GetSong()->tracks.CountItems() : 0);
    ShowMissingAudio(window);
    if (withoutPlugins) UIWindowBase::ShowInfoFeedback(window, "VST plug-ins were not loaded", nullptr, true);
}

void TESKEditor::CommandOpenLast(PMessage& message)
{
    const char* file = message.GetString("filename", 0);
    if (file == nullptr) return;
    UIWindowBase* window = GetWindow();
    const layer_id notice =
        window != nullptr ? UIWindowBase::ShowInfoFeedback(window, "Loading last composition...", file, false)
                          : 0;
    ClearMissingAudioReport();
    const OpenResult result = OpenComposition(file);
    if (notice != 0) window->CloseLayer(notice, true, false);
    if (result == OpenResult::kRefused)
        Repost(message);
    else
        ShowMissingAudio(window);
}

void TESKEditor::CommandOpenArgument(PMessage& message)
{
    const char* file = message.GetString("filename", 0);
    if (file == nullptr) return;
    SetStatusText(PString::Format("Loading composition... %s", file).String());
    if (OpenComposition(file) == OpenResult::kRefused) Repost(message);
}

void TESKEditor::CommandRecover(PMessage& message)
{
    const char* file = message.GetString("filename", 0);
    bool recovered = false;
    if (file != nullptr)
    {
        SetStatusText(PString::Format("Recovering last session... %s", file).String());
        auto song = std::make_unique<Song>();
        UIWindowBase* window = GetWindow();
        UIWindowBase::FeedbackEntry* progress = nullptr;
        if (window != nullptr)
        {
            InstallDefaultFeedbackHandler();
            PString text("Loading [m]");
            text += FileNameOf(file);
            progress = window->AddFeedbackEntry(text.String(), false, false, true);
        }
        if (song->Load(file) == 0)
        {
            Song* made = song.release();
            const int64_t closed = CurrentSongContext();
            if (!SwapCurrentSong(made, {}))
            {
                delete made;
                if (progress != nullptr) window->RemoveFeedbackEntry(progress);
                Repost(message);
                return;
            }
            CompositionHistory::Get().Open(file, Preferences().history_use_memory != 0);
            ReleaseClosedSongInstances(closed);
            MarkCompositionSaved();
            recovered = true;
        }
        if (progress != nullptr) window->RemoveFeedbackEntry(progress);
    }
    CompositionOpened();
    AnnounceSongChanged();
    if (!recovered) SetStatusText("Recovery not successful!");
}

void TESKEditor::CommandOfferRecovery(PMessage& message)
{
    int count = 0;
    while (message.GetString("filename", count) != nullptr)
        ++count;
    if (count == 0) return;
    int32_t total = count;
    message.FindInt32("total", &total);
    int32_t opened = 0;
    message.FindInt32("opened", &opened);
    UIWindowBase* window = GetWindow();
    for (int index = 0; index < count; ++index)
    {
        const char* file = message.GetString("filename", index);
        const char* origin = message.GetString("original", index);
        if (origin == nullptr) origin = "";
        // Asked once: a song swap refused for now brings the message back with the answer in it.
        int32_t answer = -1;
        const bool answered = index == 0 && message.FindInt32("accepted", &answer) == 0;
        if (answered)
            answer = answer != 0 ? 0 : 2;
        else if (window != nullptr)
            answer = window->Ask(
                MessageBoxIcon::Question, MessageBoxButtons::YesNoCancel, "Recover Composition",
                RecoveryQuestion(file, origin, composition_recovery::OriginSavedSince(file, origin),
                                 total - count + index + 1, total)
                    .String());
        // The kept file is the only copy of those changes: it goes once they are open as the composition, or
        // when the user said No. Cancel, a closed box or no window to ask in leave it for the next start.
        if (answer == 1) composition_recovery::Remove(file);
        if (answer != 0) continue;
        // Kept changes opened before these are unsaved changes like any other: asked about before they go,
        // and a Cancel there keeps these for the next start.
        if (!answered && !AskSaveChanges()) continue;
        auto song = std::make_unique<Song>();
        if (song->Load(file) != 0)
        {
            // Unreadable now, unreadable at the next start: no longer offered, but left for the user.
            composition_recovery::MarkOffered(file);
            UIWindowBase::ShowErrorFeedback(
                window,
                PString::Format("Recovery not successful!\nThe kept file stays in\n%s", file).String());
            continue;
        }
        // The changes belong to the user's file: saving them writes there, and until then they count as
        // unsaved.
        song->SetFilePath(origin);
        Song* made = song.release();
        const int64_t closed = CurrentSongContext();
        if (!SwapCurrentSong(made, {}))
        {
            delete made;
            PMessage rest(file_command::kOfferRecovery);
            for (int left = index; left < count; ++left)
            {
                rest.AddString("filename", message.GetString("filename", left));
                const char* leftOrigin = message.GetString("original", left);
                rest.AddString("original", leftOrigin != nullptr ? leftOrigin : "");
            }
            if (const char* then = message.GetString("then", 0)) rest.AddString("then", then);
            rest.AddInt32("total", total);
            rest.AddInt32("opened", opened);
            rest.AddInt32("accepted", 1);
            Repost(rest);
            return;
        }
        CompositionHistory::Get().Open(*origin != '\0' ? origin : nullptr,
                                       Preferences().history_use_memory != 0);
        ReleaseClosedSongInstances(closed);
        if (*origin != '\0') fCompositionFolder = FolderOf(origin);
        MarkCompositionSaved();
        MarkCompositionModified();
        CompositionOpened();
        AnnounceSongChanged();
        composition_recovery::Remove(file);
        SetStatusText("Recovered the kept changes");
        opened = 1;
    }
    if (opened != 0) return;
    const char* then = message.GetString("then", 0);
    if (then != nullptr && *then != '\0')
    {
        PMessage open(file_command::kOpenLast);
        open.AddString("filename", then);
        CommandOpenLast(open);
        return;
    }
    // The start made no composition, as this message was to bring one.
    PMessage fresh(file_command::kNew);
    CommandNew(fresh);
}

// ---- save

// Writes the composition to its own file and tells the user; an untitled one goes through Save As instead,
// with a new version after it when asked. True only when the own file was written.
bool TESKEditor::SaveToOwnFile(PMessage& message, bool newVersionAfterSaveAs)
{
    Song* song = GetSong();
    if (song == nullptr) return false;
    const PString path = song->filePath;
    if (path.IsEmpty())
    {
        fNewVersionAfterSaveAs = newVersionAfterSaveAs;
        CommandSaveAs(message);
        return false;
    }
    UIWindowBase* window = GetWindow();
    if (SaveCurrentSongTo(path.String()) != 0)
    {
        // The composition stays unsaved: a later close still asks, and no new version starts from it.
        UIWindowBase::ShowErrorFeedback(window, SaveFailedText(kSaveFailedText, path, song));
        return false;
    }
    UIWindowBase::ShowInfoFeedback(
        window, PString::Format("Composition saved as\n%s", FileNameOf(path.String()).String()));
    MarkCompositionSaved();
    if (recentCompositionHook)
        recentCompositionHook(path.String(), GetSong() != nullptr ? GetSong()->tracks.CountItems() : 0);
    return true;
}

// Moves the composition on to its next free version file and records the step.
void TESKEditor::StartNewVersion(Song* song)
{
    AdvanceToFreeVersion(song);
    CompositionHistory::Get().Open(song->GetFilePath(), Preferences().history_use_memory != 0);
    Do("New version created");
}

void TESKEditor::CommandSave(PMessage& message)
{
    SaveToOwnFile(message, false);
}

void TESKEditor::CommandSaveAs(PMessage&)
{
    Song* song = GetSong();
    if (song == nullptr) return;
    const PString path = song->filePath;
    const PString folder = path.IsEmpty() ? fCompositionFolder : FolderOf(path.String());
    const PString name = path.IsEmpty() ? PString("Untitled") : FileNameOf(path.String());
    RequestFileDialog(file_command::kSaveDialog, file_command::kSaveAsChosen, kSaveTitle, folder.String(),
                      name.String());
}

void TESKEditor::CommandSaveAsChosen(PMessage& message)
{
    const char* file = message.GetString("file", 0);
    Song* song = GetSong();
    if (file == nullptr || song == nullptr) return;
    const PString path = WithCompositionExtension(file);
    NameAfterFile(song, path);
    if (SaveCurrentSongTo(path.String()) != 0)
    {
        UIWindowBase::ShowErrorFeedback(GetWindow(),
                                        SaveFailedText("Error When Saving The Composition!", path, song));
        return;
    }
    song->SetFilePath(path.String());
    CompositionHistory::Get().OnCompositionSaved(Preferences().history_use_memory != 0 ? nullptr
                                                                                       : path.String());
    Do("Saved As '%s'", FileNameOf(path.String()).String());
    MarkCompositionSaved();
    if (recentCompositionHook)
        recentCompositionHook(path.String(), GetSong() != nullptr ? GetSong()->tracks.CountItems() : 0);
    fCompositionFolder = FolderOf(path.String());
    if (fNewVersionAfterSaveAs)
    {
        fNewVersionAfterSaveAs = false;
        StartNewVersion(song);
    }
}

void TESKEditor::CommandSaveVersion(PMessage& message)
{
    if (SaveToOwnFile(message, true)) StartNewVersion(GetSong());
}

void TESKEditor::CommandSaveSelection(PMessage&)
{
    Song* song = GetSong();
    if (song == nullptr) return;
    if (!(fTransportModel.HasValidSelection() && fTransportModel.SelectionStart() >= 0))
    {
        UIWindowBase::ShowErrorFeedback(GetWindow(), "Empty timeline selection");
        return;
    }
    const PString path = song->filePath;
    const PString folder = path.IsEmpty() ? fCompositionFolder : FolderOf(path.String());
    const PString name = path.IsEmpty() ? PString("Untitled") : FileNameOf(path.String());
    RequestFileDialog(file_command::kSaveDialog, file_command::kSaveSelectionChosen, kSaveTitle,
                      folder.String(), name.String());
}

void TESKEditor::CommandSaveSelectionChosen(PMessage& message)
{
    const char* file = message.GetString("file", 0);
    Song* song = GetSong();
    const int32_t start = fTransportModel.SelectionStart();
    const int32_t end = fTransportModel.SelectionEnd();
    if (file == nullptr || song == nullptr || !fTransportModel.HasValidSelection() || start < 0) return;
    const PString path = WithCompositionExtension(file);

    // A copy through the song's own flat form; the history store is left alone.
    PBuffer flat;
    auto copy = std::make_unique<Song>();
    bool copied = song->FlattenBinary(&flat) == 0;
    if (copied)
    {
        PBuffer view = flat.ReadingView();
        copied = copy->Unflatten(&view) == 0;
    }
    int32_t result = -1;
    if (copied)
    {
        copy->UpdateStructure();
        copy->RenderPhrases();
        const int32_t total = copy->rootFragment->length;
        if (total > end) copy->RemoveTime(end, total - end);
        if (start > 0) copy->RemoveTime(0, start);
        copy->UpdateStructure();
        const bool region = fTransportModel.Region();
        fTransportModel.SetRegion(false);
        WriteEditorState(copy.get());
        fTransportModel.SetRegion(region);
        result = copy->Save(path.String());
    }
    if (result != 0)
    {
        UIWindowBase::ShowErrorFeedback(
            GetWindow(), SaveFailedText("Error when saving the composition!", path, copy.get()));
        return;
    }
    fCompositionFolder = FolderOf(path.String());
}

void TESKEditor::CommandSaveDefault(PMessage&)
{
    PApplication* application = PApplication::Current();
    Song* song = GetSong();
    if (application == nullptr || song == nullptr) return;
    PString path = application->GetDataFolder();
    path += "/default.vqCOMP";
    Preferences().open_default_vqcomp = 1;
    if (SaveCurrentSongTo(path.String()) != 0)
        UIWindowBase::ShowErrorFeedback(GetWindow(),
                                        "Save error. Composition was not saved as default.vqCOMP");
    else
        UIWindowBase::ShowInfoFeedback(GetWindow(), "Composition saved as default.vqCOMP", nullptr, true);
}

// ---- dropped files

void TESKEditor::CommandDrop(PMessage& message)
{
    const char* file = message.GetString("file", 0);
    Song* song = GetSong();
    // A sound font goes to the settings window's sound-font page, which lists it; no song needed.
    if (file != nullptr && HandleSoundFontDrop(*this, file)) return;
    if (file == nullptr || song == nullptr) return;
    if (song->filePath == file || song->dragFilePath == file) return;

    if (EndsWithNoCase(file, kCompositionExtension))
    {
        if (!AskSaveChanges()) return;
        PMessage open(file_command::kOpen);
        open.AddString("file", file);
        Repost(open);
        return;
    }
    if (EndsWithNoCase(file, ".vqTRAK"))
    {
        // Read as the track library reads its files: packed or not, and checked before anything is added.
        TrackTemplateDB reader(nullptr);
        const PString folder = FolderOf(file);
        Track* track = nullptr;
        if (reader.LoadBinaryFile(folder.String(), file, 0) == 0 && reader.CountRecords() > 0)
            track = reader.LoadTrack(reader.GetRecord(0), song);
        if (track == nullptr)
        {
            UIWindowBase::ShowErrorFeedback(GetWindow(), "File open error.");
            return;
        }
        song->AddTrack(track);
        if (!song->tracks.HasItem(track))
        {
            delete track; // the track list was refused: the song is going away
            return;
        }
        song->SelectOnly(track);
        MarkCompositionModified();
    }
}
