/*
 * Lets the user choose notes by dropping a phrase or a MIDI file and picking tracks, and keeps the
 * result in fContent. A drop, a track choice and SetSource each fill fContent and end in
 * UpdatePreview; the first two then call changed, while SetSource, which shows a value the caller
 * already has, does not. fSelection steers the rest: negative for a phrase, otherwise a track
 * index or, with several tracks, a mask of indices. One MIDIDropContext, made at first use, holds
 * the song that the menu and the notes are taken from.
 */
#include "editor/inspectors/phrase/UIMIDIFileSelector.h"

#include "editor/inspectors/phrase/UIPhraseSelector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr EditingFlags2 kFileSelectorPreviewFlags = 0x1003C0C2ull;
constexpr uint32_t kPhraseDrop = FourCC("DRph");
constexpr uint32_t kFileDrop = FourCC("_DRP");
constexpr uint32_t kTrackChosen = FourCC("MFtr");
constexpr const char* kEmptyText = "Drop a phrase or MIDI file here";
// Tracks past the mask's usable bits cannot be chosen.
constexpr int32_t kMaskTracks = 31;

// A track that comes back has at least one phrase, which TakeTracks relies on when it reads
// GetPhrase(0). Indices outside the song give null, so callers may pass one unchecked.
Track* PhraseTrack(Song& song, int32_t index)
{
    Track* track = index >= 0 && index < song.GetTrackCount() ? song.GetTrack(index) : nullptr;
    return track != nullptr && track->GetPhraseCount() > 0 ? track : nullptr;
}

// A backslash is looked for when there is no slash at all: "C:\songs\a.mid" and "songs/a.mid" both
// give "a.mid", and a bare name comes back whole. The path must not be null.
PString FileNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) slash = std::strrchr(path, '\\');
    return PString(slash != nullptr ? slash + 1 : path);
}
} // namespace

UIMIDIFileSelector::UIMIDIFileSelector(bool multiTrack)
    : UIElement(VERTICAL, "UIMIDIFileSelector", 0, 0), fMultiTrack(multiTrack)
{
    auto* row = new UIElement(HORIZONTAL, "midi_file_row", 0, 0);
    row->SetSpacing(4);
    fDropTarget = new UIDropTarget("Drop a phrase or a MIDI file here", kPhraseDrop);
    fDropTarget->AddDropCode(kFileDrop);
    fDropTarget->SetHelpText("Drop a phrase or MIDI file here!\nThe phrase or MIDI file can be monophonic or "
                             "polyphonic.");
    fDropTarget->SetMessageDroppedHook([this](UIElement*, PMessage* message) { HandleDrop(message); });
    row->AddChild(fDropTarget);
    fTrackMenu = new UIMenuField(multiTrack ? "Tracks:" : "Track:", "Select", -1, new UIPopUp(),
                                 // Several tracks may be marked, and the label names them.
                                 multiTrack ? 0x800 | UIMF_LIST_MARKED : 3,
                                 [this](UIMenuField*, UIMenuItem* item)
                                 {
                                     PMessage* message = item != nullptr ? item->Message() : nullptr;
                                     // An item whose message has no "track" gives -1, which
                                     // ChooseTrack refuses.
                                     if (message != nullptr) ChooseTrack(message->GetInt32("track", -1));
                                 });
    fTrackMenu->SetHelpText(multiTrack ? "Select tracks to use" : "Select a single track to use");
    fTrackMenu->SetEnabled(false);
    // Room for a track's name once one is chosen, not only for "(none)".
    fTrackMenu->SetSizeLimits(140, 300, -1, -1, 0, -1);
    row->AddChild(fTrackMenu);
    AddChild(row);
    fPreview = new PhraseEditorElement2(nullptr, kFileSelectorPreviewFlags, EM_PREVIEW);
    fPreview->SetName("UIPhraseSelector");
    fPreview->SetHelpText("Phrase preview (not editable)");
    fPreview->SetSizeLimits(64, 64000, 64, 200, 0, -1);
    AddChild(fPreview);
    // Renders the still empty content, so that fShown and the preview's range are set before the
    // first drop.
    UpdatePreview();
}

// The members are destroyed before the base class is. If the children were left to the base, the
// preview would for a while hold a pointer to an fShown that is already gone.
UIMIDIFileSelector::~UIMIDIFileSelector()
{
    // The preview goes with the children, before the phrase it shows.
    RemoveAllChildren(false, true);
}

void UIMIDIFileSelector::SetSource(const char* path, int32_t selection, const PhraseNoteList* notes)
{
    fSource.SetTo(path != nullptr ? path : "");
    fSelection = selection;
    fContent.notes.Clear(0);
    if (fSource.IsEmpty())
    {
        fTrackMenu->GetPopUp()->RemoveAllItems();
        fTrackMenu->UpdateLabel();
        fTrackMenu->SetEnabled(false);
        fDropTarget->SetText(kEmptyText);
        // An empty source drops whatever selection was passed in, so ChooseTrack finds no file to
        // work on.
        fSelection = -1;
        UpdatePreview();
        return;
    }
    // Stored notes win over the file's: the file is then read for the track menu alone, and if it
    // can no longer be loaded the notes are still shown.
    if (notes != nullptr)
    {
        fContent.notes = *notes;
        fContent.length = notes->length;
    }
    ShowSourceText(selection < 0 ? fSource.String() : FileNameOf(fSource.String()).String());
    if (selection >= 0)
        if (Song* song = LoadMIDIFile(fSource.String()))
        {
            // fSelection must be set before this, since the menu's marks are read from it.
            FillTrackMenu(*song);
            // The notes of the stored tracks, as they were learnt.
            if (notes == nullptr) TakeTracks(*song);
        }
    UpdatePreview();
}

bool UIMIDIFileSelector::HandleDrop(PMessage* message)
{
    if (message == nullptr) return false;
    if (message->what == kPhraseDrop)
    {
        void* pointer = nullptr;
        // The definition is looked for under "phrasedef" and then under "phrase"; a drop with
        // neither, or with null in both, is refused.
        if ((message->FindPointer("phrasedef", &pointer) != 0 || pointer == nullptr) &&
            (message->FindPointer("phrase", &pointer) != 0 || pointer == nullptr))
            return false;
        const auto* dropped = static_cast<const PhraseDef*>(pointer);
        TakeNotes(*dropped);
        fContent.name = dropped->name;
        fSource = dropped->name;
        fSelection = -1;
        ShowSourceText(fSource.String());
        fTrackMenu->GetPopUp()->RemoveAllItems();
        UpdatePreview();
        if (changed) changed(this);
        return true;
    }
    if (message->what != kFileDrop) return false;
    const char* file = nullptr;
    if (message->FindString("file", &file) != 0 || file == nullptr) return false;
    // The selection and content stay untouched until the file has loaded and a track with a phrase
    // is found, so a refused drop leaves the former choice standing. LoadMIDIFile reads the former
    // file again when one of its tracks is chosen next.
    Song* song = LoadMIDIFile(file);
    if (song == nullptr) return false;
    int32_t first = -1;
    for (int32_t t = 0; t < std::min(song->GetTrackCount(), kMaskTracks) && first < 0; ++t)
        if (PhraseTrack(*song, t) != nullptr) first = t;
    if (first < 0)
    {
        ShowError("Empty tracks found in MIDI file");
        return false;
    }
    fSource.SetTo(file);
    // The first track with a phrase is chosen: index 2 is stored as the mask 4 with several
    // tracks, and as 2 with one.
    fSelection = fMultiTrack ? int32_t(1) << first : first;
    FillTrackMenu(*song);
    TakeTracks(*song);
    ShowSourceText(FileNameOf(file).String());
    UpdatePreview();
    if (changed) changed(this);
    return true;
}

void UIMIDIFileSelector::ChooseTrack(int32_t index)
{
    if (fSelection < 0 || index < 0 || index >= kMaskTracks) return;
    Song* song = LoadMIDIFile(fSource.String());
    if (song == nullptr || PhraseTrack(*song, index) == nullptr) return;
    if (fMultiTrack)
    {
        // Selection 5 means tracks 0 and 2. Toggling 2 leaves 1; toggling 0 after that would give
        // 0, so the selection stays at 1.
        const int32_t toggled = fSelection ^ (int32_t(1) << index);
        // At least one track always stays chosen.
        if (toggled != 0) fSelection = toggled;
    }
    else
        fSelection = index;
    // The menu is filled again even when the toggle was refused, so its marks follow fSelection.
    FillTrackMenu(*song);
    TakeTracks(*song);
    UpdatePreview();
    if (changed) changed(this);
}

// Asking for the path read last passes null to the context, which then gives the song it holds. A
// failed load empties fLoadedPath, so the next call with that path reads the file again. The
// caller gets a plain pointer that it uses at once and does not keep, as the next file replaces
// the song.
Song* UIMIDIFileSelector::LoadMIDIFile(const char* path)
{
    if (path == nullptr || *path == 0) return nullptr;
    if (!fFiles)
        fFiles = std::make_unique<MIDIDropContext>([this](const PString& text, uint32_t)
                                                   { ShowError(text.String()); });
    // The context keeps the song of the file it read last.
    Song* song = fFiles->LoadSong(fLoadedPath == path ? nullptr : path, false);
    // A copy: the path may be a dropped message's text, which goes with the message.
    fLoadedPath.SetTo(song != nullptr ? path : "");
    return song;
}

void UIMIDIFileSelector::FillTrackMenu(Song& song)
{
    UIPopUp* popUp = fTrackMenu->GetPopUp();
    popUp->RemoveAllItems();
    for (int32_t t = 0; t < std::min(song.GetTrackCount(), kMaskTracks); ++t)
    {
        Track* track = PhraseTrack(song, t);
        if (track == nullptr) continue;
        PMessage message(kTrackChosen);
        // The message carries the index from 0, as fSelection does, while the text counts from 1:
        // index 2 is shown as "name (3)".
        message.AddInt32("track", t);
        const PString text = PString::Format("%s (%d)", track->GetDisplayName().String(), t + 1);
        auto* item = new UIMenuItem(text.String(), &message, 0, 0);
        item->SetMarked(fMultiTrack ? (fSelection & (int32_t(1) << t)) != 0 : fSelection == t);
        popUp->AddItem(item);
    }
    fTrackMenu->UpdateLabel();
}

void UIMIDIFileSelector::TakeTracks(Song& song)
{
    PhraseDef merged;
    merged.notes.Clear(0);
    bool first = true;
    // The loop may run past the song's last track, since PhraseTrack gives null there.
    for (int32_t t = 0; t < kMaskTracks; ++t)
    {
        const bool chosen = fMultiTrack ? (fSelection & (int32_t(1) << t)) != 0 : fSelection == t;
        Track* track = chosen ? PhraseTrack(song, t) : nullptr;
        if (track == nullptr) continue;
        const PhraseDef& def = track->GetPhrase(0)->definition;
        if (first) merged.name = def.name;
        first = false;
        // Each track's phrase as it sounds, laid over the others from the start.
        std::unique_ptr<PhraseInstance> rendered = RenderedForSelector(&def);
        for (int i = 0; i < rendered->rendered_notes.CountEvents(); ++i)
            merged.notes.AddEventCopy(rendered->rendered_notes.EventAt(i));
        // The length is the longest found so far among the definitions and their rendered phrases:
        // 1920 and 2000 give 2000.
        merged.notes.length = std::max(merged.notes.length, std::max(def.length, rendered->GetLength()));
    }
    // The events were appended track after track, so they must be sorted before they can serve as
    // one phrase.
    merged.notes.SortEvents();
    merged.length = merged.notes.length;
    fContent.SetNotes(&merged.notes);
    fContent.name = merged.name;
    // The note list has a length of its own, which is set here to agree with the phrase's.
    fContent.notes.length = fContent.length;
}

void UIMIDIFileSelector::TakeNotes(const PhraseDef& def)
{
    std::unique_ptr<PhraseInstance> rendered = RenderedForSelector(&def);
    fContent.SetNotes(&rendered->rendered_notes);
    fContent.notes.length = fContent.length;
}

void UIMIDIFileSelector::ShowSourceText(const char* text)
{
    const PString shown(text != nullptr ? text : "");
    fDropTarget->SetText(shown.ShortenLeft(50).String());
}

void UIMIDIFileSelector::UpdatePreview()
{
    fTrackMenu->SetEnabled(fSelection >= 0);
    if (fSelection < 0) fTrackMenu->SetLabel("(none)");
    std::unique_ptr<PhraseInstance> shown = RenderedForSelector(&fContent);
    // The order matters: the preview lets go of the old phrase and gets the new one before the
    // assignment to fShown frees the old.
    fPreview->instances.MakeEmpty();
    fPreview->AddPhraseInstance(shown.get());
    fShown = std::move(shown);
    const int32_t length = std::max(1, fShown->GetLength());
    // Rounds the range up to whole steps of 256: a length of 1000 shows 1024. An empty phrase
    // counts as 1 above, so it still shows 256 and not an empty range.
    fPreview->SetTickRange(0, (length + 255) / 256 * 256);
    fPreview->ZoomToFitWidth(260);
    fPreview->ComputeNoteRange();
    fPreview->Invalidate();
}

// While the selector is in no window, or in one of another class, the text is dropped.
void UIMIDIFileSelector::ShowError(const char* text)
{
    if (auto* window = dynamic_cast<UIWindowBase*>(Window())) UIWindowBase::ShowErrorFeedback(window, text);
}
