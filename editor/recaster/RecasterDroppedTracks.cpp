// A dropped MIDI file of several tracks with notes: a menu at the piano roll names them, and the one chosen
// comes in.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "framework/FourCC.h"
#include "framework/PString.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <memory>

namespace
{
// Labels the tracks of a dropped file with their note counts, shows the labels in a menu and turns
// the choice into an index. That index counts in the order of the names passed in, and -1 means
// nothing was chosen. All items share this code, so the chosen one is told apart by its place in
// the menu.
constexpr uint32_t kDroppedTrackCode = FourCC("MRtk");

// Looks at the track's first phrase only. A track without phrases leaves the pointer null, which
// ends the loop at once and gives 0.
int CountSoundingNotes(const Track& track)
{
    const PhraseInstance* phrase = track.GetPhraseCount() > 0 ? track.GetPhrase(0) : nullptr;
    int count = 0;
    for (int i = 0; phrase != nullptr && i < phrase->definition.notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = phrase->definition.notes.EventAt(i);
        if (!event.IsDeleted() && PhraseNoteList::IsSounding(event)) ++count;
    }
    return count;
}
} // namespace

// An unnamed track is numbered from 1: index 2 with one note gives "Track 3 (1 note)".
std::string MIDIRecasterContext::DroppedTrackLabel(const Track& track, int32_t index)
{
    const int count = CountSoundingNotes(track);
    const PString name = track.GetName().IsEmpty() ? PString::Format("Track %d", static_cast<int>(index) + 1)
                                                   : track.GetName();
    const PString label = PString::Format("%s (%d %s)", name.String(), count, count == 1 ? "note" : "notes");
    return std::string(label.View());
}

// Keeps the order of the names, on which ChooseDroppedTrack relies for its index.
std::unique_ptr<UIPopUp> MIDIRecasterContext::BuildDroppedTrackMenu(const std::vector<std::string>& names)
{
    auto menu = std::make_unique<UIPopUp>();
    for (const std::string& name : names)
        menu->AddItem(new UIMenuItem(name.c_str(), kDroppedTrackCode));
    return menu;
}

int32_t MIDIRecasterContext::ChooseDroppedTrack(const std::vector<std::string>& names)
{
    if (names.empty()) return -1;
    UIElementWindow* window = fPianoRoll != nullptr ? fPianoRoll->Window() : nullptr;
    // Nobody to ask (the page is in no window): the first, as the import orders them.
    if (window == nullptr) return 0;
    // Has to live until the search below is done, as the chosen item is looked up in this menu's
    // list.
    std::unique_ptr<UIPopUp> menu = BuildDroppedTrackMenu(names);
    const PRect frame = fPianoRoll->GetFrame();
    UIMenuItem* chosen = menu->Go(PPoint(frame.left + 40, frame.top + 20), window, fPianoRoll);
    if (chosen == nullptr) return -1;
    const TList<UIMenuItem*>& items = menu->Items();
    // Compares pointers, not labels: two tracks may have the same name and note count.
    for (int i = 0; i < items.CountItems(); ++i)
        if (items.ItemAt(i) == chosen) return i;
    return -1;
}
