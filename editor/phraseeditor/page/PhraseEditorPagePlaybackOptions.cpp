// The playback options of the phrase editor page (a right click on Preview): the instrument the preview
// plays through, one of the composition's tracks or a preview slot.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/EditorInstrumentTargetField.h"
#include "editor/TESKEditor.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

UIElement* PhraseEditorPage::PreparePlaybackOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "Playback Options", 0, 0);
    group->SetMargins(16, 0, 16, 0);
    group->AddChild(MakeInstrumentTargetField(
        &fEditor, "Preview Instrument:", "Specify phrase preview instrument.", &previewInstrumentChoice));
    return group;
}
