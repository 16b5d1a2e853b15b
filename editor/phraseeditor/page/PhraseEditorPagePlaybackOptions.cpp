// The playback options of the phrase editor page (a right click on Preview): the instrument the preview
// plays through, one of the composition's tracks or a preview slot, and, when the settings offer it, whether
// the host's transport plays the page's phrase.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/EditorInstrumentTargetField.h"
#include "editor/TESKEditor.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

UIElement* PhraseEditorPage::PreparePlaybackOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "Playback Options", 0, 0);
    group->SetMargins(16, 0, 16, 0);
    group->AddChild(MakeInstrumentTargetField(
        &fEditor, "Preview Instrument:", "Specify phrase preview instrument.", &previewInstrumentChoice));
    // An experimental feature, offered only when the settings turn it on.
    if (fEditor.Preferences().enable_sync_with_host != 0)
    {
        auto* sync = new UICheckBox("Sync to DAW playback", 0u, nullptr, false);
        sync->SetName("Sync to DAW playback");
        sync->SetHelpText(
            "Important! When this is enabled the DAW will render the phrase in the Phrase Editor.\n"
            "Disable this feature if you need to play back the composition!");
        sync->SetState(fHostSync ? 1 : 0);
        sync->SetClickHandler(
            [this](UIButton* box)
            {
                fEditor.PageHooks().SyncPhraseEditorWithHost(!fHostSync);
                box->SetState(fHostSync ? 1 : 0);
            });
        group->AddChild(sync);
    }
    return group;
}
