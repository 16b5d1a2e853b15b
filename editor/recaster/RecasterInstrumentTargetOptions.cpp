// The recaster's "Playback Options": the instrument its preview plays through, from the editor's shared
// instrument target menu.
#include "editor/EditorInstrumentTargetField.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/window/UIWindowBase.h"

// Builds a panel with a single instrument field and opens it as a modal layer at the pressed
// button; the field gets the address of fPreviewInstrument, so it works on the context's own
// member.
UIElement* MIDIRecasterContext::PreparePlaybackOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "Playback Options", 0, 0);
    group->SetMargins(16, 0, 16, 0);
    group->AddChild(MakeInstrumentTargetField(fEditor, "Preview instrument:", "Specify preview instrument.",
                                              &fPreviewInstrument));
    return group;
}

void MIDIRecasterContext::OpenRecasterPlaybackOptions(UIButton* button)
{
    // A null button, a button without a window and a window of another class all end as null here,
    // so the method returns before the panel is allocated.
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    const layer_id id = window->OpenStandardModalLayer(button->GetFrame(), 1, PreparePlaybackOptionsMenu(),
                                                       "Playback Options", 0, 0, {});
    window->SetLayerOpener(id, button);
}
