// Copy, cut and paste of phrases through the inspector's clipboard, shared through a file between two running
// copies of the program while "allow_copy_paste_between_applications" is on.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/EditorWindowLock.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

// Copies phrases into fClipboard and pastes clones of them at the transport cursor, with a file
// kept beside it while the sharing preference is on. Copying fills fClipboard first and then
// writes the file; pasting reads the file back into fClipboard or uses what fClipboard already
// holds. Both paste routes make the stored positions relative before cloning, change tracks only
// under the editor window lock, and finish by moving the cursor and announcing the change.
// ClipboardCommand maps four command codes onto these methods; a cut is a copy followed by taking
// the selected phrases off.
bool UIPhraseInspector::SharedClipboard() const
{
    return fEditor != nullptr && fEditor->Preferences().allow_copy_paste_between_applications != 0;
}

// An empty path stands for "no shared file". It comes back without an application or a data
// folder, and the callers test for it before they touch the file.
std::string UIPhraseInspector::ClipboardFilePath() const
{
    PApplication* application = PApplication::Current();
    if (application == nullptr) return std::string();
    const PString folder = application->GetDataFolder();
    if (folder.IsEmpty()) return std::string();
    return PhraseClipboard::FilePath(folder.String());
}

bool UIPhraseInspector::HasPasteSource() const
{
    if (!fClipboard.IsEmpty()) return true;
    if (!SharedClipboard()) return false;
    const std::string path = ClipboardFilePath();
    return !path.empty() && PhraseClipboard::FilePresent(path);
}

void UIPhraseInspector::CopyPhraseToClipboard(PhraseInstance* phrase)
{
    if (phrase == nullptr) return;
    fClipboard.CopyOne(*phrase);
    if (SharedClipboard())
        if (const std::string path = ClipboardFilePath(); !path.empty()) fClipboard.WriteFile(path);
}

void UIPhraseInspector::CopySelected()
{
    {
        // The lock covers just the reading of the selection. It is released before the file is
        // written, so disk access does not hold up the editor window.
        EditorWindowLock lock(fEditor);
        if (!lock.Held()) return;
        fClipboard.CopySelection(EditorSelection());
    }
    if (SharedClipboard())
        if (const std::string path = ClipboardFilePath(); !path.empty()) fClipboard.WriteFile(path);
}

void UIPhraseInspector::PasteIntoSelectedTrack()
{
    if (SharedClipboard())
        if (const std::string path = ClipboardFilePath(); !path.empty()) fClipboard.ReadFile(path);
    if (fClipboard.IsEmpty()) return;
    // Has to run before MakePasteCopies, because copy->start is used below as a distance from the
    // cursor. The value returned is how far the cursor moves after the paste.
    const int32_t span = fClipboard.MakePositionsRelative();
    Song* song = CurrentSong();
    if (song == nullptr || fEditor == nullptr) return;
    {
        EditorWindowLock lock(fEditor);
        if (!lock.Held()) return;
        const int32_t at = fEditor->GetTransportModel().Cursor();
        Track* target = song->GetSelectedTrack(0);
        if (target == nullptr)
        {
            ErrorFeedback("Select a track to paste the phrases in");
            return;
        }
        for (auto& copy : fClipboard.MakePasteCopies())
        {
            copy->selected = 1;
            // Read before std::move gives the copy away. With the cursor at 1024, a copy whose
            // start is 512 lands at 1536.
            const int32_t start = at + copy->start;
            target->AddNewPhrase(std::move(copy), start);
        }
        target->MarkDirty(0, 0x7fffff, true);
        fEditor->GetTransportModel().SetCursor(at + span);
    }
    Do("Phrases pasted");
    PostSelectionChanged();
    PostTrackContents(false);
}

void UIPhraseInspector::Paste()
{
    // A file that is present takes precedence over the phrases in memory, and its phrases go to
    // the selected track rather than back to the tracks they came from.
    if (SharedClipboard())
    {
        const std::string path = ClipboardFilePath();
        if (!path.empty() && PhraseClipboard::FilePresent(path))
        {
            PasteIntoSelectedTrack();
            return;
        }
    }
    if (fClipboard.IsEmpty()) return;
    const int32_t span = fClipboard.MakePositionsRelative();
    Song* song = CurrentSong();
    if (song == nullptr || fEditor == nullptr) return;
    {
        EditorWindowLock lock(fEditor);
        if (!lock.Held()) return;
        const int32_t at = fEditor->GetTransportModel().Cursor();
        std::vector<std::unique_ptr<PhraseInstance>> copies = fClipboard.MakePasteCopies();
        const bool renderAll = fEditor->GetTransportModel().EditingMode() == 1;
        // In the DAW view every copy goes back to the track it came from.
        const bool toOwnTracks = song->dawView != 0;
        Track* shared =
            fCurrentTrack != nullptr && song->tracks.HasItem(fCurrentTrack) ? fCurrentTrack : nullptr;
        // copies[i] is paired with clipboard item i, so the origin track is looked up with the
        // same index. Reordering one of the two alone would send phrases to the wrong tracks.
        for (size_t i = 0; i < copies.size(); ++i)
        {
            // Only compared with the song's tracks: a track that has gone is never followed.
            auto* from = const_cast<Track*>(fClipboard.At(static_cast<int32_t>(i)).copiedFromTrack);
            const bool fromInSong = from != nullptr && song->tracks.HasItem(from);
            Track* target = nullptr;
            if (toOwnTracks)
                target = fromInSong ? from : nullptr;
            else
            {
                // Settled by the first copy and kept for the rest: its origin track if the song
                // still has it, else the selected track, else the first track. The copies
                // therefore stay together on one track.
                if (shared == nullptr)
                {
                    if (fromInSong)
                        shared = from;
                    else if (Track* selected = song->GetSelectedTrack(0))
                        shared = selected;
                    else
                        shared = song->GetTrack(0);
                }
                target = shared;
            }
            if (target == nullptr) continue;
            std::unique_ptr<PhraseInstance>& copy = copies[i];
            copy->selected = 1;
            // A copy without a source plays its own definition, so its rendered and edited notes
            // and their pitch limits are filled from definition.notes. A copy that has a source is
            // left as it is.
            if (copy->source == nullptr)
            {
                copy->rendered_notes = copy->definition.notes;
                copy->edit_notes = copy->definition.notes;
                copy->rendered_highest = copy->edit_highest = copy->definition.notes.GetHighestPitch();
                copy->rendered_lowest = copy->edit_lowest = copy->definition.notes.GetLowestPitch();
            }
            const int32_t start = at + copy->start;
            if (target->AddNewPhrase(std::move(copy), start) == nullptr) continue;
            if (renderAll)
                target->RenderPhrases(false);
            else
                target->Update();
        }
        fEditor->GetTransportModel().SetCursor(at + span);
    }
    Do("Phrases pasted");
    PostSelectionChanged();
    PostTrackContents(false);
}

bool UIPhraseInspector::ClipboardCommand(uint32_t code)
{
    switch (code)
    {
    case FourCC("copy"):
        CopySelected();
        if (displayer.IsOpen() && activeButton == kActionsKind)
        {
            RefreshActions();
            displayer.Go(displayer.window, PPoint(0, 0), 25);
        }
        return true;
    case FourCC("cut "):
    {
        CopySelected();
        Song* song = CurrentSong();
        {
            EditorWindowLock lock(fEditor);
            if (song != nullptr && lock.Held()) TakeSelectedPhrasesOff(*song);
        }
        Do("Phrases cut");
        PostSelectionChanged();
        PostTrackContents(false);
        return true;
    }
    case FourCC("past"):
        Paste();
        return true;
    case FourCC("pasp"):
        PasteIntoSelectedTrack();
        return true;
    default:
        return false;
    }
}
