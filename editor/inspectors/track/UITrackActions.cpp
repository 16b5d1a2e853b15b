/*
 * Builds the track inspector's action buttons for the current track and carries out track
 * commands. The buttons depend on the track's type, its folder membership and whether it is a
 * ghost. ActionMessage takes a command first and passes codes it does not know to FolderMessage,
 * which handles folders, removal and moving. A typical command changes the song, sets the current
 * track, has the song view laid out again, broadcasts the change and records a text. Where window
 * and song are locked together, the window comes first.
 */
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/EditorWindowLock.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/DrumMap.h"
#include "library/DrumMapDB.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <vector>

namespace
{
constexpr uint32_t kActionsWarningToken = 0xFF0000;
constexpr int32_t kActionsWholeTrack = 0x7FFFFF;

int IndexOfTrack(const Song& song, const Track* track)
{
    // Compares pointers, not ids. Callers read -1 as "not in this song".
    for (int i = 0; i < song.GetTrackCount(); ++i)
        if (song.GetTrack(i) == track) return i;
    return -1;
}

// The index of the last member of a folder's block (the folder's own index without members).
int LastOfFolderBlock(const Song& song, int folderIndex)
{
    const Track* folder = song.GetTrack(folderIndex);
    int last = folderIndex;
    // Counts on members standing directly behind their folder, and stops at the first track that
    // is not one. With a folder of id 7 at index 2, members at 3 and 4 and a loose track at 5, the
    // result is 4.
    while (last + 1 < song.GetTrackCount() && song.GetTrack(last + 1)->folderId == folder->id)
        ++last;
    return last;
}
} // namespace

// The song view's lanes are laid out again under its window's lock: the inspector's actions run on the
// window's looper thread, while the main thread draws the lanes and hovers over them under that lock.
void UITrackInspector::RefreshSongView(bool rebuild)
{
    SongView* view = SongEditorContext::SongViewOf(fEditor);
    if (view == nullptr) return;
    const ElementWindowLock windowLock(view);
    if (windowLock.Refused()) return;
    // Callers ask for a rebuild when tracks were cut, removed, regrouped or turned into rhythm
    // tracks, and for the lighter update after a selection change or an unghosting. A refused lock
    // leaves the lanes as they were.
    if (rebuild)
        view->RebuildLayout();
    else
        view->UpdateLayout(true);
}

void UITrackInspector::ShowTrackInSongView(Track* track)
{
    SongView* view = SongEditorContext::SongViewOf(fEditor);
    if (view == nullptr) return;
    const ElementWindowLock windowLock(view);
    if (windowLock.Refused()) return;
    // The rebuild comes before the scroll, because a track just added or moved is not yet placed
    // in the old layout. A null track gives a rebuild without scrolling.
    view->RebuildLayout();
    if (track != nullptr) view->fLaneZoom.ScrollToTrack(track);
}

void UITrackInspector::AnnounceSelection(Track* track)
{
    BroadcastTrack("TrackSelectionChanged", nullptr, track, true);
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
}

bool UITrackInspector::LockWindowAndSong(Song** song)
{
    // On true the caller holds the song, and the window where there is one, and must give both
    // back through UnlockWindowAndSong. On false nothing is held. If the window refuses, the out
    // parameter is not written, so callers start it at null.
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window != nullptr && !window->LockWindow()) return false;
    *song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (*song == nullptr)
    {
        if (window != nullptr) window->UnlockWindow();
        return false;
    }
    return true;
}

void UITrackInspector::UnlockWindowAndSong(Song* song)
{
    // Reverse order of locking. The window is asked for again here, so the editor must still have
    // the one that was locked.
    TESKEditor::UnlockSong(song);
    if (UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr) window->UnlockWindow();
}

void UITrackInspector::UpdateTrackActionsView()
{
    if (actionsView == nullptr) return;
    // The four pointers below refer to elements among these children, so they are cleared with
    // them. Other methods test them for null, which is also what they find when no track is
    // selected or the track gets no folder menu.
    actionsView->RemoveAllChildren(false, true);
    moveUpButton = nullptr;
    moveDownButton = nullptr;
    folderMenu = nullptr;
    templateMenu = nullptr;

    Track* track = CurrentTrack();
    Song* song = CurrentSong();
    if (track == nullptr || song == nullptr)
    {
        auto* group = new UIElement(VERTICAL, "no track", 0, 0);
        group->AddChild(new UIString("No track selected", nullptr, kActionsWarningToken, false));
        auto* empty = new UIElement(VERTICAL, "empty", 0, 0);
        empty->SetSizeLimits(20, 20, 20, 20, 0, 0);
        group->AddChild(empty);
        actionsView->AddChild(group);
        return;
    }
    const auto button = [this](const char* text, uint32_t code, const char* name, const char* help)
    {
        UIButton* made = CreateOperationsButton(text, code, 0);
        made->SetName(name);
        made->SetHelpText(help);
        made->SetSizeLimits(made->MinWidth(), 64000, made->MinHeight(), made->MaxHeight(), 1, 0);
        // The panel may not be in a window yet: the click still reaches this inspector.
        if (PMessage* message = made->Message(); message != nullptr && message->target == nullptr)
            message->target = this;
        actionsView->AddChild(made);
        return made;
    };
    const int32_t type = track->type;
    const bool ghost = track->ghostOf != nullptr;
    const bool instrumentKind = type == Track::kTypeMIDI || type == Track::kTypePercussion;

    button("Remove track", FourCC("ReTr"), "ReTr", "Remove current track from composition");
    std::vector<Track*> folders;
    // A track inside a folder is offered the way out, and a track outside is offered the way in if
    // the song has a folder. A folder track is not offered another folder to join.
    for (int i = 0; i < song->GetTrackCount(); ++i)
        if (song->GetTrack(i)->type == Track::kTypeFolder) folders.push_back(song->GetTrack(i));
    if (track->folderId >= 0)
        button("Remove from folder track", FourCC("reFo"), "reFo", "Remove from folder track.");
    else if (type != Track::kTypeFolder && !folders.empty())
    {
        button("Add to folder track:", FourCC("adFo"), "adFo", "Add track to folder track.");
        auto* menu = new UIPopUp();
        // Each item carries its folder's track pointer for FolderMessage to read back. The first
        // item starts out marked, so pressing the button without touching the menu picks the first
        // folder.
        for (size_t i = 0; i < folders.size(); ++i)
            menu->AddItem(new UIMenuItem(folders[i]->GetDisplayName().String(), PValue::Pointer(folders[i])))
                ->SetMarked(i == 0);
        folderMenu = new UIMenuField("   Folder:", folders[0]->GetDisplayName().String(), 0, menu,
                                     UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
        folderMenu->SetName("folder menu");
        folderMenu->SetSizeLimits(10, 220, folderMenu->MinHeight(), folderMenu->MaxHeight(), 0, 0);
        actionsView->AddChild(folderMenu);
    }
    button("Duplicate track", FourCC("2xTr"), "2xTr",
           "Duplicate current track with content, use same plug-in instance");
    if (instrumentKind)
    {
        button("Duplicate track with new plug-in instance", FourCC("2xT2"), "2xT2",
               "Duplicate current track with content, create new plug-in instance");
        button("Duplicate track as ghost track", FourCC("2xTg"), "2xTg",
               "Create a ghost track, which is a non-editable copy of another track, but using variations is "
               "possible. Use same plug-in instance");
        button("Duplicate track as ghost track with new plug-in instance", FourCC("2xTG"), "2xTG",
               "Create a ghost track, which is a non-editable copy of another track, but using variations is "
               "possible. Create new plug-in instance");
    }
    if (ghost)
        button("Unghost track", FourCC("UnTg"), "UnTg",
               "Unghost track. This detaches the track from the original track,\nmaking it an independent "
               "track. All phrases are copied here from the original track.");
    if (!ghost && instrumentKind)
        button("Convert to rhythm track (destructive)", FourCC("c2rh"), "c2rh",
               "Create a rhythm track from the current track");
    if (!ghost && type == Track::kTypeRhythm)
        button("Convert to MIDI track", FourCC("c2MI"), "c2MI",
               "Create a normal MIDI track from this rhythm track");
    // The callback refers to the local button helper, so it must be called before this method
    // returns and not be stored. The name is the code's four bytes from high to low plus a
    // terminator, so 'MiEp' gives "MiEp".
    AddFillRows(track,
                [&button](const char* text, uint32_t code, const char* help)
                {
                    // Named by their code, as the other buttons of the view.
                    const char name[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                                          static_cast<char>(code >> 8), static_cast<char>(code), '\0'};
                    return button(text, code, name, help);
                });
    if (!ghost && type != Track::kTypeAudio && type != Track::kTypeFolder)
        button(
            "Export phrases as MIDI...", FourCC("MiEp"), "MiEp",
            "Export the phrases in the selected track as individual MIDI files.\nThe files will be named "
            "according to the phrase name.\nFiles are never overwritten, when they exist,\na number will be "
            "appended to the file name.");
    if (!ghost && type != Track::kTypeAudio && type != Track::kTypeFolder) AddTemplateRows(track);
    if (type == Track::kTypeAudio)
        button("Import audio", FourCC("AuIm"), "AuIm",
               "Import audio file (WAV/AIFF/FLAC/MP3/OGG) to the beggining of the edited part.\nYou can also "
               "import audio by right clicking inside the audio track\nand selecting 'Import Audio' from the "
               "context popup.");
    moveUpButton = button("Move up", FourCC("MUTr"), "MUTr", "Move up current track in the track list.");
    moveDownButton =
        button("Move down", FourCC("MDTr"), "MDTr", "Move down current track in the track list.");
    // Done last, since both move buttons must exist by now.
    UpdateMoveButtons(track);
}

void UITrackInspector::UpdateMoveButtons(Track* track)
{
    Song* song = CurrentSong();
    const int index = song != nullptr ? IndexOfTrack(*song, track) : -1;
    // In a list of three, index 0 can go down, index 2 can go up and index 1 can do both. A track
    // that is not found has index -1, which disables both buttons.
    if (moveUpButton != nullptr) moveUpButton->SetEnabled(index > 0);
    if (moveDownButton != nullptr)
        moveDownButton->SetEnabled(index >= 0 && index < song->GetTrackCount() - 1);
}

Track* UITrackInspector::AddTrackOfKind(uint32_t code, PMessage* message)
{
    Song* song = CurrentSong();
    if (song == nullptr || fEditor == nullptr) return nullptr;
    // The track list and the lanes change under the window's lock: the main thread draws them.
    const EditorWindowLock windowLock(fEditor);
    // The lock lasts until the method returns. If it is not held, no track is added and the result
    // is null.
    if (!windowLock.Held()) return nullptr;
    // Stays null when the message names no instrument, and null is then what the editor gets.
    void* pointer = nullptr;
    message->FindPointer("instrument", &pointer);
    const auto* given = static_cast<const Instrument*>(pointer);
    const standalone_hooks& hooks = StandaloneHooks();
    // The hook is optional: without it the editor gets no instrument for a percussion track.
    const auto preferred = [&hooks](int kind) -> const Instrument*
    { return hooks.defaultInstrument ? hooks.defaultInstrument(kind) : nullptr; };
    Track* added = nullptr;
    switch (code)
    {
    case FourCC("AdTr"):
    case FourCC("+nor"):
        // Without a given instrument the editor takes the one the new-track preference chooses.
        added = fEditor->AddNewTrack(given, Track::kTypeMIDI, true, -1);
        break;
    case FourCC("+per"):
        added = fEditor->AddNewTrack(preferred(Track::kTypePercussion), Track::kTypePercussion, true, -1);
        if (added != nullptr)
        {
            // A drum map that is already filled is kept. An empty one is replaced by the General
            // MIDI map if the database has it.
            if (added->drumMap.entries.empty())
                if (DrumMapDB* maps = GetDrumMapDB())
                    if (drummap* map = maps->FindDrumMap(kGeneralMIDIDrumMap)) added->SetDrumMap(*map);
            added->MarkDirty(0, kActionsWholeTrack, true);
        }
        break;
    case FourCC("+gui"):
    {
        InstrumentDB* instruments = GetInstrumentDB();
        const Instrument* guitar = instruments != nullptr
                                       ? instruments->FindInstrument("VQGuitar.sf2", "Steel String Guitar")
                                       : nullptr;
        added = fEditor->AddNewTrack(guitar, Track::kTypeGuitarTab, true, -1);
        break;
    }
    case FourCC("+aud"):
        added = fEditor->AddNewTrack(given, Track::kTypeAudio, true, -1);
        break;
    default:
    {
        // 'AdPc', 'AdRT', '+rhy', 'AdFo', '+fol': the song's own kinds of track.
        const bool folder = code == FourCC("AdFo") || code == FourCC("+fol");
        added = code == FourCC("AdPc") ? song->AddAudioTrack()
                : folder               ? song->AddFolderTrack()
                                       : song->AddRhythmTrack();
        if (added == nullptr) return nullptr;
        // These tracks come straight from the song rather than through the editor's AddNewTrack,
        // so selecting and recording are done here.
        song->SelectOnly(added);
        if (folder)
            Record("Folder track added");
        else
            Record("Track '%s' added", added->GetDisplayName().String());
        break;
    }
    }
    if (added == nullptr) return nullptr;
    // All kinds of track meet here: the new track becomes current before the lanes are rebuilt and
    // the change is announced.
    SetCurrent(added);
    ShowTrackInSongView(added);
    AnnounceSelection(added);
    return added;
}

// True means the command is dealt with, even when it could do nothing, as with no track or a
// refused lock. Some cases end in the base class's MessageReceived instead, so that it sees the
// message too. The track may be null, so the cases that use it check it first.
bool UITrackInspector::ActionMessage(uint32_t code, PMessage* message, Track* track)
{
    Song* song = CurrentSong();
    switch (code)
    {
    case FourCC("AdTr"):
    case FourCC("+nor"):
    case FourCC("+per"):
    case FourCC("+gui"):
    case FourCC("+aud"):
    case FourCC("AdPc"):
    case FourCC("AdRT"):
    case FourCC("+rhy"):
    case FourCC("AdFo"):
    case FourCC("+fol"):
        AddTrackOfKind(code, message);
        return true;
    case FourCC("Xtrk"):
    {
        if (track == nullptr) return true;
        Song* locked = nullptr;
        if (LockWindowAndSong(&locked))
        {
            locked->CutTrack(track);
            locked->DeselectAllTracks();
            // The inspector lets go of the cut track before the lanes are rebuilt and before the
            // change is announced.
            SetCurrent(nullptr);
            RefreshSongView(true);
            UnlockWindowAndSong(locked);
        }
        AnnounceSelection(nullptr);
        return true;
    }
    case FourCC("Ctrk"):
    {
        Song* locked = nullptr;
        if (track != nullptr && LockWindowAndSong(&locked))
        {
            // Copying leaves the song's track list alone, so nothing is refreshed or announced.
            locked->CopyTrack(track);
            UnlockWindowAndSong(locked);
        }
        return true;
    }
    case FourCC("Vtrk"):
    {
        Song* locked = nullptr;
        Track* pasted = nullptr;
        if (LockWindowAndSong(&locked))
        {
            pasted = locked->PasteTrack(track);
            // A pasted track counts only if it really joined the song. After this test, a non-null
            // pointer stands for a track that can be shown, announced and named.
            if (pasted != nullptr && IsValidTrack(pasted))
                SetCurrent(pasted);
            else
                pasted = nullptr;
            UnlockWindowAndSong(locked);
        }
        // After the song's lock is given back: the view's build takes its own lock before the song's.
        if (pasted != nullptr) ShowTrackInSongView(pasted);
        AnnounceSelection(pasted);
        if (pasted != nullptr) Record("Track '%s' pasted", pasted->GetDisplayName().String());
        return true;
    }
    case FourCC("2xTr"):
    case FourCC("2xT2"):
    case FourCC("2xTg"):
    case FourCC("2xTG"):
    {
        if (track == nullptr || song == nullptr) return true;
        // Two independent choices in one code: '2xTr' copies on the same plug-in instance, '2xT2'
        // copies with a new one, '2xTg' makes a ghost on the same instance and '2xTG' a ghost with
        // a new one. The last two differ just in the case of one letter.
        const bool ghost = code == FourCC("2xTg") || code == FourCC("2xTG");
        const bool newInstance = code == FourCC("2xT2") || code == FourCC("2xTG");
        Track* copy =
            ghost ? song->CreateGhostTrack(track, newInstance) : song->DuplicateTrack(track, newInstance);
        if (copy != nullptr && !IsValidTrack(copy))
        {
            // The track list was busy: the copy never joined the song.
            delete copy;
            copy = nullptr;
        }
        if (copy != nullptr)
        {
            SetCurrent(copy);
            ShowTrackInSongView(copy);
        }
        AnnounceSelection(copy);
        if (copy != nullptr)
            Record(ghost ? "Track '%s' duplicated as ghost" : "Track '%s' duplicated",
                   track->GetDisplayName().String());
        return true;
    }
    case FourCC("UnTg"):
        if (track == nullptr || song == nullptr || track->ghostOf == nullptr) return true;
        song->MaterialiseGhostTrack(track);
        BroadcastTrack("TrackSelectionChanged", nullptr, track, true);
        RefreshSongView(false);
        Record("Track unghosted");
        return true;
    case FourCC("MUsT"):
    case FourCC("MDsT"):
    {
        if (track == nullptr || song == nullptr) return UIInspector::MessageReceived(message);
        // Moves the selection, not the track. At index 0 'MUsT' gives -1, so the selection stays
        // where it is. The base class gets the message in either case.
        const int index = IndexOfTrack(*song, track);
        const int next = index + (code == FourCC("MUsT") ? -1 : 1);
        if (index < 0 || next < 0 || next >= song->GetTrackCount())
            return UIInspector::MessageReceived(message);
        track->SetSelected(false);
        Track* neighbour = song->GetTrack(next);
        neighbour->SetSelected(true);
        SetCurrent(neighbour);
        BroadcastTrack("TrackSelectionChanged", nullptr, neighbour, true);
        RefreshSongView(false);
        return UIInspector::MessageReceived(message);
    }
    case FourCC("c2rh"):
    case FourCC("c2MI"):
    {
        if (track == nullptr) return true;
        Song* locked = nullptr;
        // If either lock is refused, the track keeps its kind and nothing is announced or
        // recorded.
        if (!LockWindowAndSong(&locked)) return true;
        const bool toRhythm = code == FourCC("c2rh");
        if (toRhythm)
            track->ConvertToRhythmTrack();
        else
            track->ConvertToMIDITrack();
        if (toRhythm) RefreshSongView(true);
        UnlockWindowAndSong(locked);
        AnnounceSelection(track);
        Record(toRhythm ? "Track '%s' converted to rhythm track" : "Track '%s' converted to MIDI track",
               track->GetDisplayName().String());
        return true;
    }
    case FourCC("Cmps"):
    {
        if (song == nullptr) return UIInspector::MessageReceived(message);
        // Kept because the flag has already flipped by the time the recorded text is chosen.
        const bool wasOn = song->showCompositeTrack != 0;
        song->showCompositeTrack = wasOn ? 0 : 1;
        if (Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr)
            bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
        Record(wasOn ? "Exited from composite mode" : "Entered composite mode");
        return UIInspector::MessageReceived(message);
    }
    case FourCC("Min!"):
    case FourCC("Max!"):
    case FourCC("MaxX"):
    {
        // The song view's own heights: the whole list small, fitted to the view, or the command's track
        // filling it.
        SongView* view = SongEditorContext::SongViewOf(fEditor);
        if (view == nullptr) return true;
        if (code == FourCC("Min!"))
            view->fLaneZoom.TrackZoomOut();
        else if (code == FourCC("Max!"))
            view->fLaneZoom.TrackZoomIn();
        else if (track != nullptr)
            view->fLaneZoom.ZoomTrackToFill(track);
        return true;
    }
    case FourCC("Mute"):
    case FourCC("Solo"):
        MuteOrSoloShortcut(code, message, track);
        return true;
    case FourCC("trtm"):
        if (track != nullptr) SaveAsTemplate(track);
        return true;
    case FourCC("trtr"):
        if (track != nullptr) ReplaceWithTemplate(track);
        return true;
    case FourCC("AuIm"):
        // The main editor asks for the file and places it at the start of the part or line in view.
        if (track != nullptr && fEditor != nullptr && fEditor->GetWindow() != nullptr)
        {
            SongEditorContext* songEditor = SongEditorContext::Of(fEditor);
            SongFragment* shown = songEditor != nullptr ? songEditor->ActiveView() : nullptr;
            // The import position comes from the part in view, else from the song's root fragment,
            // else it is 0. It is set before 'AuFi' is posted, so it is in place when the window
            // gets to that message.
            if (shown == nullptr && song != nullptr) shown = song->rootFragment;
            fEditor->SetAudioImportTarget(track->id, shown != nullptr ? shown->start : 0);
            fEditor->GetWindow()->PostMessage(FourCC("AuFi"));
        }
        return true;
    case FourCC("MiEp"):
        // The main editor exports the selected track's phrases.
        if (fEditor != nullptr && fEditor->GetWindow() != nullptr)
            fEditor->GetWindow()->PostMessage(FourCC("MiEp"));
        return true;
    default:
        break;
    }
    // The ten codes are consecutive, as just their last character differs.
    if (code >= FourCC("Sel0") && code <= FourCC("Sel9"))
    {
        if (song == nullptr) return true;
        // The digit counts from one: 'Sel3' gives index 2, the third track. 'Sel0' gives -1 and
        // clears the selection, and a digit beyond the last track does nothing.
        const int index = static_cast<int>(code - FourCC("Sel0")) - 1;
        if (index < 0)
        {
            song->DeselectAllTracks();
            BroadcastTrack("TrackSelectionChanged", nullptr, nullptr, true);
            RefreshSongView(false);
            return true;
        }
        Track* chosen = song->GetTrack(index);
        if (chosen == nullptr) return true;
        song->SelectOnly(chosen);
        BroadcastTrack("TrackSelectionChanged", nullptr, chosen, true);
        RefreshSongView(false);
        return true;
    }
    // The last stop: a code unknown there as well returns false.
    return FolderMessage(code, track);
}

bool UITrackInspector::FolderMessage(uint32_t code, Track* track)
{
    Song* song = CurrentSong();
    switch (code)
    {
    case FourCC("adFo"):
    {
        Track* folder = nullptr;
        if (folderMenu != nullptr && folderMenu->GetPopUp() != nullptr)
            for (int i = 0; i < folderMenu->GetPopUp()->CountItems(); ++i)
                if (UIMenuItem* item = folderMenu->GetPopUp()->ItemAt(i); item->IsMarked())
                    folder = static_cast<Track*>(item->GetData()->GetPointer());
        // The menu was filled when the view was last built, so the folder may have left the song
        // since. That is why its validity is tested before its type is read. Without a menu the
        // pointer is still null and the command ends here.
        if (track == nullptr || !IsValidTrack(folder) || folder->type != Track::kTypeFolder ||
            folder == track)
            return true;
        Song* locked = fEditor != nullptr ? fEditor->LockSong() : nullptr;
        if (locked == nullptr) return true;
        locked->MoveTrackIntoFolder(track, folder);
        // The song is given back before the refresh, which takes the window's lock: taking the
        // window while holding just the song would turn the usual order round.
        TESKEditor::UnlockSong(locked);
        RefreshSongView(true);
        Record("Track added to folder track");
        AnnounceSelection(track);
        return true;
    }
    case FourCC("reFo"):
    {
        // A negative folder id means the track is in no folder.
        if (track == nullptr || track->folderId < 0) return true;
        Song* locked = fEditor != nullptr ? fEditor->LockSong() : nullptr;
        if (locked == nullptr) return true;
        locked->MoveTrackOutOfFolder(track);
        TESKEditor::UnlockSong(locked);
        RefreshSongView(true);
        Record("Track removed from folder track");
        AnnounceSelection(track);
        return true;
    }
    case FourCC("ReTr"):
        if (track != nullptr) RemoveTrack(track);
        return true;
    case FourCC("MUTr"):
    case FourCC("MDTr"):
        if (track != nullptr && song != nullptr) MoveTrack(*song, track, code == FourCC("MUTr"));
        return true;
    default:
        return false;
    }
}

void UITrackInspector::RemoveTrack(Track* track)
{
    int32_t answer = 1; // no: the folder's members stay, outside any folder
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (track->type == Track::kTypeFolder && window != nullptr)
    {
        // Asked before any lock is taken, so neither song nor window is held while the user
        // decides. 0 deletes the members, 1 keeps them, and a negative answer cancels the removal.
        answer = window->AskYesNoCancel("Delete all tracks in folder?",
                                        "Do you want to delete all tracks in the folder (YES), or just the "
                                        "folder (NO)?");
        if (answer < 0) return;
    }
    Song* song = nullptr;
    if (!LockWindowAndSong(&song))
    {
        BroadcastTrack("TrackSelectionChanged", nullptr, nullptr, true);
        Broadcast("SongStructureChanged", nullptr, nullptr, 1, nullptr, false);
        return;
    }
    // Name and index are taken while the track is still in the song: the index picks the next
    // selection, the name goes into the recorded text.
    const PString name = track->GetDisplayName();
    const int index = IndexOfTrack(*song, track);
    if (track->type == Track::kTypeFolder)
    {
        // Ids are collected first, because deleting while walking the list would shift the indexes
        // and skip tracks.
        std::vector<int32_t> members;
        for (int i = 0; i < song->GetTrackCount(); ++i)
            if (song->GetTrack(i)->folderId == track->id) members.push_back(song->GetTrack(i)->id);
        for (int32_t id : members)
        {
            if (answer == 0)
                song->DeleteTrack(id);
            else if (Track* member = song->GetTrackByID(id))
                member->folderId = -1;
        }
    }
    // Taken out of the list but not yet freed. The track is deleted at the very end, once the
    // lanes have been rebuilt and the listeners have been told about its successor.
    Track* removed = song->DetachTrack(track->id);
    song->DeselectAllTracks();
    // The track that moved up into the gap is selected, or the new last one if the gap was at the
    // end. Of five tracks, removing index 2 selects the former index 3, and removing index 4
    // selects index 3. An empty list leaves no current track.
    Track* next = song->GetTrack(index);
    if (next == nullptr && song->GetTrackCount() > 0) next = song->GetTrack(song->GetTrackCount() - 1);
    if (next != nullptr) next->SetSelected(true);
    SetCurrent(next);
    UnlockWindowAndSong(song);
    RefreshSongView(true);
    BroadcastTrack("TrackSelectionChanged", nullptr, next, true);
    Broadcast("SongStructureChanged", nullptr, next, 1, nullptr, false);
    Record("Track '%s' removed", name.String());
    delete removed;
}

// Keeps list order and folder ids in step: members must stand directly behind their folder,
// because LastOfFolderBlock relies on it. A folder moves with its whole block past its neighbour.
// A single track moves one place, or keeps its place and just enters or leaves a folder.
void UITrackInspector::MoveTrack(Song& song, Track* track, bool up)
{
    TList<Track*>& list = song.tracks;
    const int index = list.IndexOf(track);
    if (index < 0) return;
    const bool folder = track->type == Track::kTypeFolder;
    if (!up)
    {
        // The folder's block: the members that follow it.
        const int members = folder ? LastOfFolderBlock(song, index) - index : 0;
        list.RemoveAt(index);
        // With the track gone, its members have slid down to index, so the first track behind the
        // block is at index plus members. For a folder at 2 with two members, that is item 4.
        Track* below = list.ItemAt(index + members);
        if (folder)
        {
            if (below == nullptr)
            {
                // The block is already at the end: nothing moves and nothing is recorded.
                list.AddItem(track, index);
                return;
            }
            // Removing at the same index each time takes the members in order, as the list closes
            // up after each one.
            std::vector<Track*> block;
            for (int i = 0; i < members; ++i)
                block.push_back(list.RemoveAt(index));
            int at = list.IndexOf(below);
            // Goes past the whole folder below, not into it. Moving F down in F, a, b, G, g1, x
            // leaves G, g1, x with G at 0; its block ends at 1, so F goes to 2 and a and b to 3
            // and 4: G, g1, F, a, b, x.
            if (below->type == Track::kTypeFolder) at = LastOfFolderBlock(song, at);
            list.AddItem(track, at + 1);
            for (size_t i = 0; i < block.size(); ++i)
                list.AddItem(block[i], at + 2 + static_cast<int>(i));
        }
        else if (below == nullptr)
        {
            list.AddItem(track, index);
            return;
        }
        else if (below->type == Track::kTypeFolder)
        {
            // The track enters the folder below as its first member: t, F, a becomes F, t, a. A
            // track leaving another folder this way goes straight from one to the other.
            list.AddItem(track, index + 1);
            track->folderId = below->id;
        }
        else if (track->folderId >= 0 && below->folderId != track->folderId)
        {
            // The folder's last member steps out of it where it is.
            list.AddItem(track, index);
            track->folderId = -1;
        }
        else
            list.AddItem(track, index + 1);
    }
    else
    {
        if (index < 1) return;
        // Must be read before the removal, while the folder is still at index.
        const int last = folder ? LastOfFolderBlock(song, index) : index;
        list.RemoveAt(index);
        int target = index - 1;
        Track* above = list.ItemAt(target);
        if (folder)
        {
            std::vector<Track*> block;
            for (int i = index; i < last; ++i)
                block.push_back(list.RemoveAt(index));
            // If the track above belongs to a folder, the block has to land before that folder,
            // not among its members. Moving F up in G, g1, F, a finds g1 above, takes G's index 0
            // as the target and gives F, a, G, g1.
            if (above->folderId >= 0)
                if (Track* owner = song.GetTrackByID(above->folderId)) target = list.IndexOf(owner);
            list.AddItem(track, target);
            for (size_t i = 0; i < block.size(); ++i)
                list.AddItem(block[i], target + 1 + static_cast<int>(i));
        }
        else if (track->folderId < 0 && (above->type == Track::kTypeFolder || above->folderId >= 0))
        {
            // The track joins the folder above as its last member.
            list.AddItem(track, index);
            // The track above is either the folder itself, when it has no members, or its last
            // member. With a folder of id 7, both give 7. The track's place in the list stays the
            // same.
            track->folderId = above->type == Track::kTypeFolder ? above->id : above->folderId;
        }
        else if (track->folderId >= 0 && above->type == Track::kTypeFolder)
        {
            // The first member steps out above its folder.
            list.AddItem(track, target);
            // Here the place changes as well: moving a up in F, a, b gives a, F, b, with a outside
            // the folder.
            track->folderId = -1;
        }
        else
            list.AddItem(track, target);
    }
    // Reached when a place or a folder id has changed. The early returns above skip it, so a move
    // that did nothing leaves no record. The buttons are updated because the track may now be
    // first or last.
    ShowTrackInSongView(track);
    UpdateMoveButtons(track);
    Record(up ? "Track '%s' moved up" : "Track '%s' moved down", track->GetDisplayName().String());
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
}
