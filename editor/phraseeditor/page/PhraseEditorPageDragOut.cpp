// "Drag" of the phrase editor page: the phrase as a Standard MIDI File "PhraseDrag.mid" in a drag folder of
// its own, dragged out of the window.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/DragSources.h"
#include "framework/DragFiles.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UITextControl.h"

namespace
{
// The drag's picture: the Drag button's own icon.
constexpr int32_t kPhraseDragIconSize = 32;
constexpr uint32_t kPhraseDragIconColour = 0xF10000; // a colour token
} // namespace

std::string PhraseEditorPage::WritePhraseDragFile()
{
    if (!fWork) return {};
    // The file holds what the page shows and plays: the phrase rendered by a track of its own, so that a
    // locked phrase is voiced from the chord its song leads into it from, as there.
    std::unique_ptr<Song> song = MakePhraseSong(nullptr, false);
    if (song == nullptr || song->GetTrackCount() == 0) return {};
    // Every drag gets a folder of its own: a second drag never writes over a file another program still
    // reads.
    const std::string path = drag_files::NewFilePath("PhraseDrag", ".mid");
    if (path.empty()) return {};
    const char* typed = fNameField != nullptr ? fNameField->GetText() : nullptr;
    // The file and its phrase track are named after the Name field.
    const char* title = typed != nullptr && *typed != 0 ? typed : "Phrase";
    song->name = title;
    song->GetTrack(0)->SetName(title);
    if (song->ExportMIDI(path.c_str(), 0, 0, true) != 0)
    {
        drag_files::Remove(path);
        return {};
    }
    return path;
}

bool PhraseEditorPage::StartPhraseDrag(UIElementWindow* window)
{
    const std::string path = WritePhraseDragFile();
    if (path.empty())
    {
        Feedback("MIDI drag failed", true, nullptr);
        return false;
    }
    if (window == nullptr) return false;
    PMessage message(drag_code::kFiles);
    message.AddString("file", path.c_str());
    // The icon cache keeps the picture for the whole process.
    PDrawSurface* icon =
        GetIconBitmap(FourCC("flmu"), kPhraseDragIconColour, kPhraseDragIconSize, kPhraseDragIconSize);
    PPoint hotSpot(kPhraseDragIconSize / 2, kPhraseDragIconSize / 2);
    window->StartMessageDrag(&message, icon, &hotSpot, false);
    return true;
}
