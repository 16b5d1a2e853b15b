#include "standalone/HostedStateSaveDialog.h"

#include "standalone/hosting/HostedStatePreset.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <string>

namespace
{
constexpr uint32_t kSaveDialogButtons = 3;
}

void AskToSaveHostedState(UIWindowBase* window, int32_t kind, instrument_id instance, int32_t channel)
{
    if ((kind != InstrumentKind::kVST3Instrument && kind != InstrumentKind::kVSTInstrument) ||
        instance == 0 || window == nullptr)
        return;
    const std::string proposed = kind == InstrumentKind::kVST3Instrument
                                     ? std::string(hosted_state_preset::kDefaultName)
                                     : hosted_state_preset::ProposedName(instance);
    auto* content = new UIElement(VERTICAL, "save state", 0, 0);
    auto* field = new UITextControl(200, "Name:", 0, 1763);
    field->SetText(proposed.c_str(), "Name");
    field->SetName("preset name");
    content->AddChild(field);
    if (!window->LockWindow())
    {
        delete content;
        return;
    }
    window->OpenStandardModalLayer2(
        content,
        kind == InstrumentKind::kVST3Instrument ? "Save VST3 state as instrument"
                                                : "Save VSTi state as instrument",
        kSaveDialogButtons, 0,
        [window, field, instance, channel]
        {
            const std::string name = field->GetText() != nullptr ? field->GetText() : "";
            if (name.empty()) return;
            if (hosted_state_preset::SaveStateAsInstrument(instance, channel, name.c_str()) ==
                hosted_state_preset::Result::Failed)
                UIWindowBase::ShowErrorFeedback(window, hosted_state_preset::kSaveError);
        });
    window->UnlockWindow();
}
