// The track inspector's whole-track phrase commands: selecting, deselecting and removing every phrase
// ('seal', 'desa', 'ReAT'), filling the track with the master track's chords ('Fill', 'Fil2', 'Fil4',
// 'Fil5'), with one phrase ('Fil!', 'FlSe' and the generator shortcuts, UITrackPhraseFill.cpp) and setting
// every phrase's magnet ('MagA'), with their buttons in the Actions view.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/ChordTrackFill.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <cstdint>

namespace
{
constexpr int32_t kFillWholeTrack = 0x7FFFFF;

// The magnet menu's items in order; item k is mode k below 3 and k + 125 from there on.
constexpr const char* kMagnetChoices[] = {
    "Deactivate",
    "Activate (minimize note distance from previous phrase)",
    "Activate (approach average note height of previous phrase)",
    "Activate (highest note follows envelope)",
    "Activate (average note height follows envelope)",
    "Activate (each note follows the envelope within key)",
};
} // namespace

int32_t UITrackInspector::MagnetModeOfItem(int32_t item)
{
    // Item 0, a negative index and one past the table all mean mode 0, magnet off.
    if (item <= 0 || item >= static_cast<int32_t>(std::size(kMagnetChoices))) return 0;
    // Items 1 and 2 map to themselves, while 3, 4 and 5 become 128, 129 and 130.
    return item < 3 ? item : item + 125;
}

// Adds the rows through the caller's button function, which takes a label, a command code and a
// help text. The codes used here are those FillMessage handles.
void UITrackInspector::AddFillRows(Track* track,
                                   const std::function<UIButton*(const char*, uint32_t, const char*)>& button)
{
    // Reset before the early return, so that a track without these rows does not leave a pointer
    // to a menu from an earlier build.
    magnetMenu = nullptr;
    // No track, ghost tracks, audio tracks and folders get none of the rows.
    if (track == nullptr || track->ghostOf != nullptr || track->type == Track::kTypeAudio ||
        track->type == Track::kTypeFolder)
        return;
    button("Select all phrases in track", FourCC("seal"), "Select all phrases in track");
    button("Deselect all phrases in track", FourCC("desa"), "Deselect all phrases in track");
    button("Remove all phrases in track", FourCC("ReAT"), "Remove all phrases in track");
    // The browser's phrase when one is chosen there, else the default fill.
    const std::unique_ptr<PhraseDef> chosen = BrowserSelectedPhrase();
    const char* fillHelp = "Fill the track with the phrase chosen in the browser.\nOnly the active view is "
                           "filled, other parts of the track are not affected.\nHold Ctrl for using magnets, "
                           "Shift for making ghost copies";
    // Exactly one of the two rows appears. With a browser phrase named 'Arp' the label reads "Fill
    // with browser selection ('Arp')" and sends 'FlSe'; otherwise 'Fil!' runs the default fill.
    if (chosen != nullptr)
    {
        const PString text = PString("Fill with browser selection ('") + chosen->name + "')";
        button(text.String(), FourCC("FlSe"), fillHelp);
    }
    else
        button("Fill with 'Chord Generator'", FourCC("Fil!"), fillHelp);
    // This row and the next three are the combinations of two options, voice leading and Join
    // Notes, each with its own code.
    button("Fill with master track chords", FourCC("Fill"),
           "Fill the current track with chords from the master track.");
    button("Fill with master track chords with voice leading", FourCC("Fil4"),
           "Fill the current track with chords from the master track.\nThe phrase 'lock' option is activated "
           "for "
           "voice leading.");
    button("Fill with master track chords (+Join)", FourCC("Fil2"),
           "Fill the current track with chords from the master track.\nThe 'Join Notes' variation is added "
           "to the "
           "track.");
    button("Fill with master track chords with voice leading (+Join)", FourCC("Fil5"),
           "Fill the current track with chords from the master track.\nThe phrase 'lock' option is activated "
           "for voice leading.\nThe 'Join Notes' variation is added to the track.");
    // The button's message does not carry the mode. 'MagA' looks it up in the menu below at the
    // moment of the click.
    button("Change magnet for all phrases", FourCC("MagA"),
           "Change magnet state for all phrases (not just the selected phrases)\nin the track according to "
           "the menu "
           "selection below.");
    auto* menu = new UIPopUp();
    // The first item is marked to agree with the label the field starts with.
    for (size_t i = 0; i < std::size(kMagnetChoices); ++i)
        menu->AddItem(new UIMenuItem(kMagnetChoices[i], static_cast<const PMessage*>(nullptr), 0, 0))
            ->SetMarked(i == 0);
    // The items send no message of their own, so the mark is the only trace of the user's choice.
    // UIMF_MARK_CHOSEN keeps it on the chosen item, where FillMessage looks for it.
    magnetMenu =
        new UIMenuField("To ", kMagnetChoices[0], 0, menu, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    magnetMenu->SetName("magnet menu");
    magnetMenu->SetSizeLimits(10, 400, magnetMenu->MinHeight(), magnetMenu->MaxHeight(), 0, 0);
    actionsView->AddChild(magnetMenu);
}

// Returns true for each code it knows, including when a missing track or a busy song prevents the
// work, and false for the rest.
bool UITrackInspector::FillMessage(uint32_t code, PMessage* message, Track* track)
{
    // The generator shortcuts are looked up first, so the switch only sees codes that
    // GeneratorOfShortcut does not claim.
    if (const char* generator = GeneratorOfShortcut(code))
    {
        FillTrackWithPhrase(generator, nullptr, message);
        return true;
    }
    switch (code)
    {
    case FourCC("FlSe"):
        FillWithBrowserPhrase(message);
        return true;
    case FourCC("Fil!"):
        DefaultFill(message);
        return true;
    case FourCC("seal"):
    case FourCC("desa"):
    case FourCC("ReAT"):
    {
        if (track == nullptr) return true;
        // The phrase list is walked or changed only while the song is locked. If the lock is not
        // available, these three commands end without feedback.
        Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
        if (song == nullptr) return true;
        // Removal is one range call from 0 to the track's upper bound; the other two only write
        // each phrase's selected flag, 1 for 'seal' and 0 for 'desa'.
        if (code == FourCC("ReAT"))
            track->DeletePhrasesInRange(0, kFillWholeTrack, true);
        else
            for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
                if (PhraseInstance* p = track->GetPhrase(i)) p->selected = code == FourCC("seal") ? 1 : 0;
        TESKEditor::UnlockSong(song);
        // Only removal passes true here, since selecting leaves the phrases themselves in place.
        // The refresh and the selection notice both follow the unlock.
        RefreshSongView(code == FourCC("ReAT"));
        PostPhraseSelectionChanged(this, track, nullptr);
        return true;
    }
    case FourCC("Fill"):
    case FourCC("Fil2"):
    case FourCC("Fil4"):
    case FourCC("Fil5"):
    {
        UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
        if (track == nullptr)
        {
            if (window != nullptr)
                UIWindowBase::ShowErrorFeedback(window, "Please select a track to fill with chords");
            return true;
        }
        if (code == FourCC("Fill") && track->ghostOf != nullptr)
        {
            if (window != nullptr)
                UIWindowBase::ShowErrorFeedback(window, "It is not possible to fill a ghost track.");
            return true;
        }
        // 'Fill' sets neither option, 'Fil2' only join, 'Fil4' only voice leading and 'Fil5' both.
        const bool join = code == FourCC("Fil2") || code == FourCC("Fil5");
        const bool voiceLeading = code == FourCC("Fil4") || code == FourCC("Fil5");
        Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
        // Unlike the selection commands, a failed lock is reported here, because the user would
        // otherwise expect a filled track.
        if (song == nullptr)
        {
            if (window != nullptr)
                UIWindowBase::ShowErrorFeedback(window, "The song is busy: the track was not filled.");
            return true;
        }
        // One "Chord Generator" phrase over all lines; voice leading keeps its notes on the scale.
        FillTrackWithChords(*song, *track, join, voiceLeading);
        // Rendering belongs inside the lock, directly after the fill, so the refresh that follows
        // the unlock finds the new phrases rendered.
        song->RenderPhrases2(false);
        TESKEditor::UnlockSong(song);
        RefreshSongView(true);
        if (window != nullptr)
        {
            const char* text =
                code == FourCC("Fill")   ? "Track filled with chords"
                : code == FourCC("Fil2") ? "Track filled with chords\n('Join Notes' added to track)"
                : code == FourCC("Fil4") ? "Track filled with chords with voice leading"
                                         : "Track filled with chords with voice leading\n('Join Notes' "
                                           "added to track)";
            UIWindowBase::ShowInfoFeedback(window, PString(text));
        }
        Record("Track '%s' filled with master track chords", track->GetDisplayName().String());
        BroadcastTrack("SongStructureChanged", nullptr, track, false);
        return true;
    }
    case FourCC("MagA"):
    {
        if (track == nullptr) return true;
        // Without a menu, item 0 remains and the command switches the magnets off. Otherwise the
        // marked item counts, and the last one if several were marked.
        int32_t item = 0;
        if (magnetMenu != nullptr && magnetMenu->GetPopUp() != nullptr)
            for (int32_t i = 0; i < magnetMenu->GetPopUp()->CountItems(); ++i)
                if (magnetMenu->GetPopUp()->ItemAt(i)->IsMarked()) item = i;
        // Turns the menu position into the stored mode; the fourth entry, item 3, gives 128.
        const int32_t mode = MagnetModeOfItem(item);
        Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
        if (song == nullptr) return true;
        // SetMagnetMode keeps the transposition when a magnet comes on and brings it back when it goes off.
        for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
            if (PhraseInstance* p = track->GetPhrase(i)) p->SetMagnetMode(mode);
        // The track is marked dirty before rendering, and both happen while the song is still
        // locked.
        track->MarkDirty(0, kFillWholeTrack, true);
        song->RenderPhrases2(false);
        TESKEditor::UnlockSong(song);
        RefreshSongView(false);
        Record("Magnets set in track '%s'", track->GetDisplayName().String());
        BroadcastTrack("SongStructureChanged", nullptr, track, false);
        return true;
    }
    default:
        // Tells the caller that the code is not one of these commands, so that it can be offered
        // elsewhere.
        return false;
    }
}
