// "Drag" of the phrase editor page: the phrase as a Standard MIDI File "PhraseDrag.mid" in a drag folder of
// its own, dragged out of the window.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/DragSources.h"
#include "framework/DragFiles.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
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
    CommitWorkingNotes();
    // Every drag gets a folder of its own: a second drag never writes over a file another program still
    // reads.
    const std::string path = drag_files::NewFilePath("PhraseDrag", ".mid");
    if (path.empty()) return {};
    PhraseInstance exported(&fWork->definition);
    const char* typed = fNameField != nullptr ? fNameField->GetText() : nullptr;
    // The file's one track is named after the Name field.
    exported.definition.name = typed != nullptr && *typed != 0 ? typed : "Phrase";
    const int32_t length = exported.definition.length > 0 ? exported.definition.length : kNewPhraseLength;
    exported.definition.length = length;
    exported.definition.notes.length = length;
    exported.definition.flags |= PhraseDef::kRegenerate;
    exported.length = length;
    exported.edit_notes.length = length;
    const Scale scale = PageScale();
    const BasicChord chord = WorkingChord();
    if (exported.ExportMIDIFile(path.c_str(), &chord, &scale, tempo > 0 ? tempo : 120.0f) != 0)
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
