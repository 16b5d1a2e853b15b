/*
 * Builds the resize-mode menu, binds it to the caller's variable by address and shows the current
 * mode. The variable must outlive the control, and the call itself may change it.
 */
#include "ui/controls/PhraseResizeModeControl.h"

UIUniversalController2T<V5ResizeMode>* CreatePhraseResizeModeControl(V5ResizeMode& mode,
                                                                     bool generatorLengthSettable)
{
    auto* control = new UIUniversalController2T<V5ResizeMode>();
    control->fFitToCurrentLabel = true;
    if (generatorLengthSettable)
        control->AddValue("Set generator length", V5ResizeMode::kSetGeneratorLength);
    else if (mode == V5ResizeMode::kSetGeneratorLength)
        mode = V5ResizeMode::kScale;
    control->AddValue("Scale", V5ResizeMode::kScale);
    control->AddValue("Repeat/crop", V5ResizeMode::kRepeatCrop);
    control->SetHelpText("If you change the length, the phrase will be resized based on this setting.");
    control->fBoundVariable = &mode;
    control->SetValue(mode);
    control->UpdateLabel();
    // Gives the control a callable that does nothing.
    control->fOnChange = [](UIUniversalController2T<V5ResizeMode>*) {};
    return control;
}
