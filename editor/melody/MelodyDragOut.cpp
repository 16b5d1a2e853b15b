// "Drag": the melody as a Standard MIDI File in a drag folder of its own, dropped into another program.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/DragRecord.h"
#include "editor/DragSources.h"
#include "framework/DragFiles.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "theory/BasicChord.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"

namespace
{
// The drag's picture: the Drag button's own icon.
constexpr int32_t kMelodyDragIconSize = 32;
constexpr uint32_t kMelodyDragIconColour = 0xF10000; // a colour token
} // namespace

std::string MelodyEditorContext::WriteMelodyDragFile()
{
    if (fWorkInstance == nullptr || fDefinition == nullptr) return {};
    // Every drag gets a folder of its own: a second drag never writes over a file still being read.
    const std::string path = drag_files::NewFilePath("MelodyDrag", ".mid");
    if (path.empty()) return {};
    fWorkInstance->definition.CopyFrom(*fDefinition, true);
    const BasicChord chord("tmp");
    if (fWorkInstance->ExportMIDIFile(path.c_str(), &chord, &scale, tempo) != 0)
    {
        drag_files::Remove(path);
        return {};
    }
    return path;
}

bool MelodyEditorContext::StartMelodyDrag(UIElementWindow* window)
{
    if (window == nullptr) return false;
    const std::string path = WriteMelodyDragFile();
    if (path.empty())
    {
        Feedback("The melody could not be written as a MIDI file.", true);
        return false;
    }
    PMessage message(drag_code::kFiles);
    message.AddString("file", path.c_str());
    // The icon cache keeps the picture for the whole process.
    PDrawSurface* icon =
        GetIconBitmap(FourCC("flmu"), kMelodyDragIconColour, kMelodyDragIconSize, kMelodyDragIconSize);
    PPoint hotSpot(kMelodyDragIconSize / 2, kMelodyDragIconSize / 2);
    window->StartMessageDrag(&message, icon, &hotSpot, false);
    // As the song view's drags do: the file stays only while the drag or the record wants it.
    drag_record::ShareWithDrag(*window, path);
    return true;
}
