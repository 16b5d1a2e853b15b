// What leaves the recaster besides Apply: "Drag", the phrase as a Standard MIDI File numbered
// "MIDIRecaster 01.mid" and on in a drag folder of its own, and "Add to clipboard".
#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "framework/DragFiles.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "theory/BasicChord.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"

#include <algorithm>

namespace
{
constexpr int32_t kRecasterDragIconSize = 32;
constexpr uint32_t kRecasterDragIconColour = 0xF10000; // a colour token
} // namespace

std::string MIDIRecasterContext::WriteDragFile()
{
    if (fEditedPhrase == nullptr) return {};
    const PString name =
        PString::Format("MIDIRecaster %02u", static_cast<unsigned>(std::max(midi_recaster_counter, 0)));
    // Every drag gets a folder of its own: a second drag never writes over a file still being read.
    const std::string path = drag_files::NewFilePath(name.String(), ".mid");
    if (path.empty()) return {};
    ++midi_recaster_counter;
    SyncPhraseFromEngine();
    // The notes are absolute: the chord only has to exist for the export.
    const BasicChord chord("C");
    const Scale scale = fEngine.GetScale();
    if (fEditedPhrase->ExportMIDIFile(path.c_str(), &chord, &scale, fEngine.options.fTempo) != 0)
    {
        drag_files::Remove(path);
        return {};
    }
    return path;
}

bool MIDIRecasterContext::DragOutMIDI(UIButton* button)
{
    if (button != nullptr)
    {
        button->SetState(0);
        button->Invalidate(false);
    }
    const std::string path = WriteDragFile();
    if (path.empty())
    {
        Feedback("MIDI drag failed", true);
        return false;
    }
    UIElementWindow* window = button != nullptr ? button->Window() : nullptr;
    if (window == nullptr) return true;
    PMessage message(drag_code::kFiles);
    message.AddString("file", path.c_str());
    // The icon cache keeps the picture for the whole process.
    PDrawSurface* icon =
        GetIconBitmap(FourCC("flmu"), kRecasterDragIconColour, kRecasterDragIconSize, kRecasterDragIconSize);
    PPoint hotSpot(kRecasterDragIconSize / 2, kRecasterDragIconSize / 2);
    window->StartMessageDrag(&message, icon, &hotSpot, false);
    return true;
}

void MIDIRecasterContext::AddToClipboard()
{
    if (fEditedPhrase == nullptr) return;
    SyncPhraseFromEngine();
    if (copyToClipboard)
        copyToClipboard(fEditedPhrase.get());
    else if (fEditor != nullptr)
    {
        if (auto& copy = AIChat::Of(*fEditor).services.copyPhraseToClipboard) copy(fEditedPhrase.get());
    }
    Feedback("Added to clipboard", false);
}
