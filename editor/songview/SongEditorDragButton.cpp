// The "Drag" button of the song editor panel's transport row: the composition (or the tracks and span the
// drag settings choose) dragged out as a MIDI file, or with Ctrl as an audio file.
#include "editor/TESKEditor.h"
#include "editor/songview/AudioFileDrag.h"
#include "editor/songview/MIDIFileDrag.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "ui/toolkit/UIButton.h"

namespace
{
constexpr const char* kDragButtonHelp = "[m]Drag tracks as MIDI[/m]\n\n[i]Right-click for options[/i]";
constexpr int kDragButtonCtrl = 0x2;
constexpr int kDragButtonRight = 2;
} // namespace

UIButton* SongEditorContext::CreateDragButton()
{
    auto* button = new UIButton("Drag", [this](UIButton* pressed) { DragButtonPressed(pressed); });
    // Fired on the press, not the release: the drag it starts goes on with the same press.
    button->SetupAsIconButton(FourCC("flmu"), FourCC("flmu"), false, kDragButtonHelp, 0, 0.8f, 0xA00000,
                              0xA10000);
    button->SetRounded(0xA30000, -1, false);
    button->SetName("Drag");
    return button;
}

void SongEditorContext::DragButtonPressed(UIButton* button)
{
    if (button == nullptr || fEditor == nullptr) return;
    // The drag options are not offered yet: a right click leaves everything as it was.
    if (button->LastButtons() == kDragButtonRight) return;
    button->SetState(0);
    button->Invalidate(false);
    UIElementWindow* window = button->Window();
    if ((button->LastModifiers() & kDragButtonCtrl) != 0)
        DragCompositionAsAudio(*fEditor, window, button->GetFrame());
    else
        DragCompositionAsMIDI(*fEditor, window, button->GetFrame(), fActiveView);
}
