/*
 * Runs the editor's MIDI, text and audio exports. Most take two steps: a command opens a dialog,
 * and the chosen path comes back as a second command that writes the file and updates the
 * remembered folder. The track, phrase and chord text exports hold the song's lock while writing,
 * and errors met meanwhile are kept for their thread and shown after the release. Audio rendering
 * does not hold that lock; for separate track files it switches the tracks' mute flags one by one
 * and restores them at the end.
 */
#include "editor/EditorExports.h"

#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackExportMute.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/window/UIWindowBase.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace
{
// Compared with strlen using >=, so the longest path accepted is 2047 bytes.
constexpr size_t kMaxExportPathBytes = 2048;
// Counted in bytes, not characters; it leaves room for the prefix, number and extension within the
// 255 bytes that common file systems allow for a name.
constexpr size_t kMaxNamePartBytes = 200;
// End of the range handed to ExportChordsToMIDI, whose start is 0. It is a fixed bound of 8388607,
// not taken from the song's length.
constexpr int32_t kChordExportEnd = 0x7FFFFF;
constexpr uint32_t kRenderingMessageColour = 0xFF0070D3;
constexpr const char* kAudioExportFailedText = "Could not write sound file!";

// A copy that owns its bytes (a PString made from a bare C text only borrows it).
PString OwnedText(const char* text)
{
    return text != nullptr ? PString(text, static_cast<int>(std::strlen(text))) : PString();
}

bool ExportEndsWithNoCase(const char* text, const char* suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    // The length test must come first: with a text shorter than the suffix the subtraction would
    // point before its start.
    return length >= suffixLength && CompareNoCase(text + length - suffixLength, suffix) == 0;
}

// The folder comes without its final separator: "/out/song.mid" gives "/out", and a bare file name
// gives an empty text. A backslash counts only when the path has no '/'.
PString ExportFolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) slash = std::strrchr(path, '\\');
    return slash != nullptr ? PString(path, static_cast<int>(slash - path)) : PString();
}

// The composition's file name after its last separator; empty without a path.
PString ExportFileNameOf(const PString& path)
{
    const char* text = path.String();
    const char* slash = std::strrchr(text, '/');
    const char* back = std::strrchr(text, '\\');
    // Whichever separator comes last wins, so "a/b\c.song" gives "c.song".
    if (back != nullptr && (slash == nullptr || back > slash)) slash = back;
    return OwnedText(slash != nullptr ? slash + 1 : text);
}

// The proposed name of the MIDI and text dialogs: the composition's file name up to and including its last
// '.', or "Untitled." without a file, then the extension.
PString ProposedExportName(const Song* song, const char* extension)
{
    PString name = song != nullptr ? ExportFileNameOf(song->filePath) : PString();
    if (name.IsEmpty()) name.SetTo("Untitled.");
    const char* text = name.String();
    const char* dot = std::strrchr(text, '.');
    // A name without a dot gets one: "tune" becomes "tune.mid", while "tune.v2.song" becomes
    // "tune.v2.mid".
    PString proposed = dot != nullptr ? PString(text, static_cast<int>(dot - text + 1)) : name + ".";
    proposed += extension;
    return proposed;
}

bool FileExists(const PString& path)
{
    std::error_code error;
    // The overload with an error code does not throw; when the check itself fails it returns false
    // and the path counts as free.
    return std::filesystem::exists(std::filesystem::path(path.String()), error);
}

PString ExportPathWithExtension(const char* path, const char* extension)
{
    // The extension is added, never exchanged: with ".mid", "a.txt" becomes "a.txt.mid" and
    // "a.MID" stays as it is.
    PString result = OwnedText(path);
    if (!ExportEndsWithNoCase(path, extension)) result += extension;
    return result;
}

// The method is a template argument, so the stored lambda captures nothing and finds the exporter
// through the editor it is given at each dispatch.
template <void (EditorExporter::*Command)(PMessage&)>
void BindExport(EditorCommandTable& table, uint32_t code)
{
    table.Add(code, [](TESKEditor& editor, PMessage& message) { (editor.Exports().*Command)(message); });
}

// An error met while an export holds the song's lock waits until the lock is let go: showing it takes the
// window's lock, which the drawing takes before the song's.
thread_local int tExportSongLocks = 0;
// Empty means that no error is waiting. Like the counter it belongs to one thread, so an export
// never shows or clears an error of another thread.
thread_local PString tDeferredExportError;

// The song's lock for a whole export that walks the tracks; the song's own writers lock again inside.
class ExportSongLock
{
public:
    explicit ExportSongLock(TESKEditor& editor) : fEditor(editor), fSong(editor.LockSong())
    {
        // Counted even when LockSong returned null, because the destructor counts down in either
        // case.
        ++tExportSongLocks;
    }
    ~ExportSongLock()
    {
        TESKEditor::UnlockSong(fSong);
        // The song is released above before anything is shown. With nested locks the count falls
        // from 2 to 1 first, so the text waits for the outermost one.
        if (--tExportSongLocks == 0 && !tDeferredExportError.IsEmpty())
        {
            // Emptied before the message is shown, so the next export on this thread does not
            // start with an old error.
            const PString text = std::exchange(tDeferredExportError, PString());
            if (fEditor.GetWindow() != nullptr)
                UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), text.String());
        }
    }
    // A copy would unlock the song and lower the count a second time.
    ExportSongLock(const ExportSongLock&) = delete;
    ExportSongLock& operator=(const ExportSongLock&) = delete;
    // Null when the song could not be had; callers test this before using it.
    Song* Get() const { return fSong; }

private:
    TESKEditor& fEditor;
    Song* fSong;
};
} // namespace

// Makes one usable file name part from a track name: at most 200 bytes, no dot in front and never
// empty. Null is treated as an empty name, and "Track" stands in when nothing is left.
PString ExportFileNamePart(const char* name)
{
    std::string part = PString(name != nullptr ? name : "").ToSafeFileName().String();
    // Cut on a character boundary so a multi-byte character is never split.
    if (part.size() > kMaxNamePartBytes)
    {
        // UTF-8 continuation bytes have the form 10xxxxxx, so the cut moves back to a leading
        // byte. A three-byte character at offsets 199 to 201 moves the end from 200 to 199 and is
        // dropped whole.
        size_t end = kMaxNamePartBytes;
        while (end > 0 && (static_cast<unsigned char>(part[end]) & 0xC0) == 0x80)
            --end;
        part.resize(end);
    }
    // A leading dot would hide the file on Unix-like systems. Only the dots in front are replaced:
    // "..a.b" becomes "__a.b".
    for (char& c : part)
    {
        if (c != '.') break;
        c = '_';
    }
    return part.empty() ? OwnedText("Track") : PString(part.c_str(), static_cast<int>(part.size()));
}

void AddExportCommands(EditorCommandTable& table)
{
    using namespace export_command;
    // These four requests share one handler, which tells them apart by the message's code. The
    // codes ending in Chosen are the replies that carry the selected path.
    for (uint32_t code : {kSongMIDI, kTracksMIDI, kChordsMIDI, kChordsText})
        BindExport<&EditorExporter::CommandExportDialog>(table, code);
    BindExport<&EditorExporter::CommandExportSongMIDI>(table, kSongMIDIChosen);
    BindExport<&EditorExporter::CommandExportTracksMIDI>(table, kTracksMIDIChosen);
    BindExport<&EditorExporter::CommandExportChordsMIDI>(table, kChordsMIDIChosen);
    BindExport<&EditorExporter::CommandExportChordsText>(table, kChordsTextChosen);
    BindExport<&EditorExporter::CommandExportPhrases>(table, kPhrasesMIDI);
    BindExport<&EditorExporter::CommandExportAudio>(table, kAudio);
    BindExport<&EditorExporter::CommandExportAudioChosen>(table, kAudioChosen);
}

// May be called at any point of an export, with or without the song's lock; the count of locks on
// this thread decides between showing the text now and keeping it.
void EditorExporter::ShowExportError(const char* text)
{
    if (tExportSongLocks > 0)
    {
        // The first error of an export is the one shown.
        if (tDeferredExportError.IsEmpty()) tDeferredExportError.SetTo(text);
        return;
    }
    if (fEditor.GetWindow() != nullptr) UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), text);
}

// The selected track with the lowest index, or null without a song or a selection. It takes no
// lock of its own.
Track* TESKEditor::GetFirstSelectedTrack()
{
    Song* song = GetSong();
    if (song == nullptr) return nullptr;
    for (int i = 0; i < song->GetTrackCount(); ++i)
        if (song->GetTrack(i)->selected != 0) return song->GetTrack(i);
    return nullptr;
}

void EditorExporter::CommandExportDialog(PMessage& message)
{
    struct Dialog
    {
        uint32_t request;
        uint32_t reply;
        const char* title;
        const char* filters;
        const char* extension;
    };
    using namespace export_command;
    static constexpr Dialog kDialogs[] = {
        {kSongMIDI, kSongMIDIChosen, "Export composition as MIDI File", export_text::kMIDIFilters, "mid"},
        {kTracksMIDI, kTracksMIDIChosen, "Export composition as individual MIDI Files",
         export_text::kMIDIFilters, "mid"},
        {kChordsMIDI, kChordsMIDIChosen, "Export chords as MIDI", export_text::kMIDIFilters, "mid"},
        {kChordsText, kChordsTextChosen, "Export chords as text", export_text::kTextFilters, "txt"},
    };
    // Stays null for a code without a row, and then no dialog is requested.
    const Dialog* dialog = nullptr;
    for (const Dialog& d : kDialogs)
        if (d.request == message.what) dialog = &d;
    PApplication* application = PApplication::Current();
    if (dialog == nullptr || application == nullptr) return;

    // This is a reference into the preferences, so filling in the composition's folder also stores
    // it there, even if the dialog is cancelled later.
    PString& folder = fEditor.Preferences().last_midi_export_directory;
    if (folder.IsEmpty()) folder = fEditor.CompositionFolder();
    PMessage request(FourCC("save"));
    // The reply code travels with the request, so the answer can reach the command bound to it in
    // AddExportCommands.
    request.AddInt32("message", static_cast<int32_t>(dialog->reply));
    // The cast comes before the pointer loses its type: a base class can lie at another address
    // than the window, and the receiver can only recover the type that was put in.
    request.AddPointer("looper", static_cast<PLooper*>(fEditor.GetWindow()));
    request.AddString("path", folder.String());
    request.AddString("fname", ProposedExportName(fEditor.GetSong(), dialog->extension).String());
    request.AddString("title", dialog->title);
    request.AddString("filters", dialog->filters);
    application->PostMessage(&request);
}

void EditorExporter::CommandExportSongMIDI(PMessage& message)
{
    const char* file = message.GetString("file", 0);
    Song* song = fEditor.GetSong();
    if (file == nullptr || song == nullptr) return;
    const PString path = ExportPathWithExtension(file, ".mid");
    if (song->ExportMIDI(path.String(), 0, 0, false,
                         fEditor.Preferences().embed_program_change_in_exported_midi != 0) != 0)
    {
        ShowExportError(export_text::kMIDIFailed);
        return;
    }
    // Reached only after a successful write, so a failed export keeps the folder remembered
    // before.
    fEditor.Preferences().last_midi_export_directory = ExportFolderOf(path.String());
}

void EditorExporter::CommandExportTracksMIDI(PMessage& message)
{
    const char* file = message.GetString("file", 0);
    if (file == nullptr) return;
    // A path too long to copy whole is refused: cutting it would write somewhere else.
    if (std::strlen(file) >= kMaxExportPathBytes)
    {
        ShowExportError(export_text::kTrackFailed);
        return;
    }
    const size_t length = std::strlen(file);
    // Each track adds its own name and ending, so ".mid" is cut off here: "/out/song.mid" becomes
    // the prefix "/out/song".
    const PString prefix(file, static_cast<int>(ExportEndsWithNoCase(file, ".mid") ? length - 4 : length));
    // Remembered before the writing starts, so it stays even if a track fails.
    fEditor.Preferences().last_midi_export_directory = ExportFolderOf(prefix.String());
    ExportTracksAsMIDIFiles(prefix.String());
}

// The lock is held across the whole loop, so the track list cannot change between two files. The
// first failure ends the export with -1, and files already written remain.
int32_t EditorExporter::ExportTracksAsMIDIFiles(const char* prefix)
{
    ExportSongLock lock(fEditor);
    Song* song = lock.Get();
    if (song == nullptr)
    {
        ShowExportError(export_text::kTrackFailed);
        return -1;
    }
    for (int i = 0; i < song->GetTrackCount(); ++i)
        if (ExportTrackAsMIDIFile(prefix, song->GetTrack(i)) != 0) return -1;
    return 0;
}

// Returns 0 both for a written file and for a track left out by mute or solo; -1 means that an
// error has been reported and the caller should stop.
int32_t EditorExporter::ExportTrackAsMIDIFile(const char* prefix, Track* track)
{
    Song* song = fEditor.GetSong();
    if (song == nullptr || track == nullptr) return 0;
    // A soloed track is exported even if it is muted. With A soloed, B plain and C muted, only A
    // gets a file.
    if (track->solo == 0)
    {
        if (track->muted != 0) return 0;
        const bool followsSoloAlone =
            track->type == Track::kTypeFolder || track->id == Track::kPreviewTrackId;
        // Folder tracks and the preview track are not left out merely because another track is
        // soloed; their own mute flag still counts.
        if (!followsSoloAlone && song->IsAnyTrackSoloed()) return 0;
    }

    PString base = OwnedText(prefix);
    // A prefix ending in a separator is a folder: "/out/" leads to "/out/Bass.mid", while
    // "/out/song" leads to "/out/song-Bass.mid".
    if (!base.EndsWith("/") && !base.EndsWith("\\")) base += "-";
    base += ExportFileNamePart(track->GetName().String());
    PString path = base + ".mid";
    // Numbered names never replace a file: past the last number the export stops.
    for (int number = 1; FileExists(path); ++number)
    {
        // The limit is tested before the name is built, so the highest number tried is one below
        // kMaxExportFileNumber. Two tracks named "Bass" become "song-Bass.mid" and
        // "song-Bass(1).mid".
        if (number >= kMaxExportFileNumber)
        {
            ShowExportError(export_text::kTooManyNumbered);
            return -1;
        }
        path = base + "(" + PString::Format("%d", number) + ").mid";
    }
    if (song->ExportTrackMIDI(path.String(), track->id, 0, 0,
                              fEditor.Preferences().embed_program_change_in_exported_midi != 0) != 0)
    {
        ShowExportError(export_text::kTrackFailed);
        return -1;
    }
    return 0;
}

void EditorExporter::CommandExportChordsMIDI(PMessage& message)
{
    const char* file = message.GetString("file", 0);
    Song* song = fEditor.GetSong();
    if (file == nullptr || song == nullptr) return;
    const PString path = ExportPathWithExtension(file, ".mid");
    const bool fullRender = fEditor.GetSongViewPort().EditingMode() == 1;
    if (song->ExportChordsToMIDI(path.String(), 0, kChordExportEnd, 0, fullRender) != 0)
    {
        ShowExportError(export_text::kMIDIFailed);
        return;
    }
    fEditor.Preferences().last_midi_export_directory = ExportFolderOf(path.String());
}

void EditorExporter::CommandExportChordsText(PMessage& message)
{
    const char* file = message.GetString("file", 0);
    if (file == nullptr) return;
    const PString path = ExportPathWithExtension(file, ".txt");
    // Starts as a failure, so a song that cannot be locked is reported like a failed write.
    int32_t result = -1;
    {
        // The lock ends with this block, so the error below is shown at once and not deferred.
        ExportSongLock lock(fEditor);
        if (lock.Get() != nullptr) result = lock.Get()->ExportChordSheet(path.String());
    }
    if (result != 0)
    {
        ShowExportError(export_text::kTextFailed);
        return;
    }
    fEditor.Preferences().last_midi_export_directory = ExportFolderOf(path.String());
}

void EditorExporter::CommandExportPhrases(PMessage&)
{
    // The track is checked before a folder is asked for, so the user does not choose one for an
    // export that cannot run.
    Track* track = fEditor.GetFirstSelectedTrack();
    if (track == nullptr)
    {
        ShowExportError(export_text::kNoSelectedTrack);
        return;
    }
    if (track->type == Track::kTypeAudio || track->type == Track::kTypeFolder)
    {
        ShowExportError(export_text::kNotMIDITrack);
        return;
    }
    PString& folder = fEditor.Preferences().last_midi_export_directory;
    if (folder.IsEmpty()) folder = fEditor.CompositionFolder();
    // The panel lives until its callback has run, which is its last use of it (a cancelled dialog never
    // calls back, and its panel stays).
    auto panel = std::make_shared<std::unique_ptr<UIFilePanel>>();
    *panel = std::make_unique<UIFilePanel>(
        file_panel_mode::kPickFolder, folder.String(), nullptr, "Select a folder for the MIDI files",
        [panel](UIFilePanel* chosen)
        {
            // The editor is looked up again, not captured, because it may be gone by the time a
            // folder is picked.
            TESKEditor* editor = TESKEditor::Current();
            UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
            // The window is locked before ExportPhrasesToFolder locks the song, the same order as
            // in drawing; the opposite order could deadlock.
            if (window != nullptr && window->LockWindow())
            {
                editor->Exports().ExportPhrasesToFolder(chosen->GetPath().String());
                window->UnlockWindow();
            }
            panel->reset();
        });
    (*panel)->SetFilter(export_text::kMIDIFilters);
    (*panel)->Show(fEditor.GetWindow());
}

int32_t EditorExporter::ExportPhrasesToFolder(const char* folder)
{
    // Stored before the export runs and then used as its target, so it stays even after a failure.
    // Null becomes an empty text.
    fEditor.Preferences().last_midi_export_directory.SetTo(folder != nullptr ? folder : "");
    ExportSongLock lock(fEditor);
    if (lock.Get() == nullptr)
    {
        ShowExportError(export_text::kMIDIFailed);
        return -1;
    }
    // The selection is read again under the lock, since it may have changed while the panel was
    // open. With nothing selected there is nothing to write, and the result is 0.
    Track* track = fEditor.GetFirstSelectedTrack();
    if (track == nullptr) return 0;
    if (lock.Get()->ExportTrackPhrasesAsMIDIFiles(
            track, fEditor.Preferences().last_midi_export_directory.String()) != 0)
    {
        ShowExportError(export_text::kMIDIFailed);
        return -1;
    }
    return 0;
}

UIElement* EditorExporter::ShowAudioExportOptions()
{
    auto* group = new UIElement(VERTICAL, "audioexportoptions", 0, 0);
    group->SetSizeLimits(0, 64000, 0, 64000, 0, 0);
    // No row needs to react to a change: the values are read later, when the name is proposed and
    // the files are rendered.
    const auto none = [](UIElement*) {};
    group->AddChild(
        CreateUIElementFor(fAudioExportFormat,
                           "Audio export format:<AUTO>[{WAV 16-bit=0}{WAV 24-bit=2}{WAV 32-bit=3}"
                           "{WAV floating point=1}{AIFF 16-bit=16}{AIFF 24-bit=18}{AIFF 32-bit=19}"
                           "{AIFF floating point=17}]",
                           none));
    group->AddChild(
        CreateUIElementFor(fEditor.Preferences().audio_export_decay_seconds,
                           "Audio decay length:<AUTO>[{None=0.0}{1 second=1.0}{2 seconds=2.0}"
                           "{5 seconds=5.0}{10 seconds=10.0}](*,*,*,*,-2,0)('Adds a few seconds at "
                           "the end so the last note can decay naturally.')",
                           none));
    group->AddChild(CreateUIElementFor(
        fEditor.Preferences().audio_export_individual_tracks,
        "Export individual tracks:<AUTO>[{No=0}][{Yes=1}]('Allows exporting tracks one by one.')", none));
    group->AddChild(
        CreateUIElementFor(fEditor.Preferences().audio_export_add_resolution_and_format,
                           "Add resolution and sampling rate (e.g. _24_96):<AUTO>[{No=0}][{Yes=1}]("
                           "'Adds the resolution (16/24/32/flt) and project sampling rate to the "
                           "filename.')",
                           none));
    return group;
}

void EditorExporter::CommandExportAudio(PMessage&)
{
    UIWindowBase* window = fEditor.GetWindow();
    if (window == nullptr) return;
    // The file dialog opens from the callback because the proposed extension depends on the format
    // chosen in these options.
    window->OpenStandardModalLayer2(ShowAudioExportOptions(), "Export composition as audio",
                                    modal_buttons::kOK | modal_buttons::kCancel, 0,
                                    [this] { OpenAudioExportDialog(); });
}

void EditorExporter::OpenAudioExportDialog()
{
    // Audio exports remember a folder of their own, apart from the one shared by the MIDI and text
    // exports.
    PString& folder = fEditor.Preferences().last_audio_export_directory;
    if (folder.IsEmpty()) folder = fEditor.CompositionFolder();
    Song* song = fEditor.GetSong();
    PString name = song != nullptr ? ExportFileNameOf(song->filePath) : PString();
    if (name.IsEmpty()) name.SetTo("Untitled");
    if (const char* dot = std::strrchr(name.String(), '.'))
        name = PString(name.String(), static_cast<int>(dot - name.String()));
    // The WAV choices have the codes 0 to 3 and the AIFF choices 16 to 19, so comparing with 16
    // picks the extension. "tune.v2.song" is proposed as "tune.v2.wav" for code 0.
    name += fAudioExportFormat < 16 ? ".wav" : ".aiff";

    UIWindowBase* window = fEditor.GetWindow();
    auto panel = std::make_shared<std::unique_ptr<UIFilePanel>>();
    *panel = std::make_unique<UIFilePanel>(file_panel_mode::kSaveFile, folder.String(), name.String(),
                                           "Export Audio",
                                           [window, panel](UIFilePanel* chosen)
                                           {
                                               // The answer is posted to the window, so the
                                               // rendering runs as a command of its own and not
                                               // inside the panel's callback.
                                               PMessage reply(export_command::kAudioChosen);
                                               reply.AddInt32("result", chosen->GetResult());
                                               reply.AddString("fullpathandfile", chosen->GetPath().String());
                                               reply.AddString("paneldirectory", chosen->GetDirectory());
                                               if (window != nullptr) window->PostMessage(&reply);
                                               panel->reset();
                                           });
    (*panel)->SetFilter(export_text::kAudioFilters);
    (*panel)->Show(window);
}

void EditorExporter::CommandExportAudioChosen(PMessage& message)
{
    // Starts at a value other than 0, which is the only result taken as a confirmed choice.
    int32_t result = -1;
    message.FindInt32("result", &result);
    const char* path = message.GetString("fullpathandfile", 0);
    if (result != 0 || path == nullptr) return;
    fEditor.Preferences().last_audio_export_directory = ExportFolderOf(path);
    // Cleared only once a path is confirmed, so a cancelled dialog keeps the list of the previous
    // export.
    fAudioExportPaths.clear();

    UIWindowBase* window = fEditor.GetWindow();
    // 0 means that no message layer was opened and there is none to close at the end.
    layer_id shown = 0;
    if (window != nullptr)
        shown = window->ShowFeedbackMessage(kRenderingMessageColour, 0, 0, "Rendering Audio...", 0, 0,
                                            "Please wait.", 0, 0, false);
    // RenderSongToAudioFile also returns 0 when no renderer is installed, so the renderer is
    // tested as well before the path is listed as written.
    if (fEditor.Preferences().audio_export_individual_tracks != 0)
        MakeTrackExportNames(path, fAudioExportFormat);
    else if (RenderSongToAudioFile(path, fAudioExportFormat) == 0 && fAudioFileRenderer)
        fAudioExportPaths.push_back(OwnedText(path));
    if (window != nullptr && shown != 0) window->CloseLayer(shown, true, true);
}

// Null means that the error has already been shown, so callers just return.
Song* EditorExporter::SongForAudioExport()
{
    // The song's lock is only tried, never held: the render thread plays the song meanwhile and would find
    // its tracks locked and render silence.
    Song* song = fEditor.LockSong();
    if (song == nullptr)
    {
        ShowExportError(kAudioExportFailedText);
        return nullptr;
    }
    fEditor.UnlockSong(song);
    return song;
}

int32_t EditorExporter::RenderSongToAudioFile(const char* path, int32_t format)
{
    // Nothing is written here, yet the result is 0; a caller that must know whether a file exists
    // has to test the renderer too.
    if (!fAudioFileRenderer) return 0;
    Song* song = SongForAudioExport();
    if (song == nullptr) return -1;
    // The user chose this file in the save panel, which asked before replacing it.
    return fAudioFileRenderer(*song, path, format, true);
}

// Renders the tracks one at a time into numbered files: for "/out/mix.wav" the third track,
// "Bass", goes to "/out/mix_03_Bass.wav".
void EditorExporter::MakeTrackExportNames(const char* path, int32_t format)
{
    Song* song = SongForAudioExport();
    if (song == nullptr || song->GetTrackCount() == 0) return;

    // The names are built at the last '.' of the file name, else at the end with the format's extension.
    PString base = OwnedText(path);
    PString extension = OwnedText(format < 16 ? ".wav" : ".aiff");
    const char* text = base.String();
    const char* dot = std::strrchr(text, '.');
    const char* slash = std::strrchr(text, '/');
    // A dot before the last slash belongs to a folder: "/my.songs/mix" has no extension, so the
    // one for the format is used.
    if (dot != nullptr && (slash == nullptr || dot > slash))
    {
        extension = OwnedText(dot);
        base = PString(text, static_cast<int>(dot - text));
    }

    // Has to run before the loop changes any flag, because the values restored at the end come
    // from savedMute and savedSolo.
    SaveMuteSoloForExport(*song);
    for (int i = 0; i < song->GetTrackCount(); ++i)
    {
        Track* track = song->GetTrack(i);
        // A folder track has no sound of its own: its file would be silence.
        if (track->exportMuted != 0 || track->type == Track::kTypeFolder) continue;
        char number[16];
        // The number is the track's place in the song, so skipped tracks leave gaps. Even the
        // largest unsigned value needs 12 characters and fits the buffer.
        std::snprintf(number, sizeof number, "_%02u_", static_cast<unsigned>(i + 1));
        const PString file = base + number + ExportFileNamePart(track->GetDisplayName().String()) + extension;
        // The track is unmuted for its own render only and muted again right after, so it does not
        // sound in the files that follow.
        track->muted = 0;
        // Names made here never replace a file the user did not choose.
        const bool rendered =
            fAudioFileRenderer && fAudioFileRenderer(*song, file.String(), format, false) == 0;
        track->muted = 1;
        // A track that fails is left off the list, and the loop goes on with the next one.
        if (rendered) fAudioExportPaths.push_back(file);
    }
    // Covers the skipped tracks too. No return lies between the saving and this loop; adding one
    // would leave the song with the export's mute flags.
    for (int i = 0; i < song->GetTrackCount(); ++i)
    {
        Track* track = song->GetTrack(i);
        track->muted = track->savedMute;
        track->solo = track->savedSolo;
    }
}
