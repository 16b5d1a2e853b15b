/*
 * Builds a row of four radio buttons and a slider that edit one signed byte, where 0..127 is a
 * plain velocity and negative codes are accents. The accent buttons store their code through
 * ChooseAccent, while the Velocity button and the slider store the knob's value. Each of these
 * paths writes `velocity` first and then calls onChange, so the owner can read the new setting
 * inside its callback. ShowOnSlider moves the knob silently, which keeps an accent code from being
 * overwritten by its own display value.
 */
#include "ui/widgets/UIAccentController.h"

#include "framework/FourCC.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"

#include <algorithm>
#include <utility>

namespace
{
UIButton* MakeAccentButton(const char* label, uint32_t icon, const char* help, bool selected,
                           std::function<void(UIButton*)> action)
{
    auto* button = new UIButton(label, std::move(action));
    // Size 0 is the default line height and radius -1 half of it.
    button->SetupAsIconButton(icon, icon, false, nullptr, 0, 0.7f, 0, 0);
    button->SetRounded(0xA30000, -1, false);
    button->AddFlags(UI_RADIO_BUTTON);
    button->SetHelpText(help);
    // At most one of the four buttons starts pressed, since each caller tests a different value of
    // the setting.
    button->SetState(selected ? 1 : 0);
    return button;
}
} // namespace

UIAccentController::UIAccentController(signed char setting, std::function<void(UIAccentController*)> callback)
    : UIElement(HORIZONTAL, nullptr, 0, 0), onChange(std::move(callback)), velocity(setting)
{
    weakButton = MakeAccentButton("Weak", FourCC("weak"),
                                  "Weak accent:\na special velocity value that can be automated by the track "
                                  "[b]Expression[/b] variation.",
                                  velocity == weakCode, [this](UIButton*) { ChooseAccent(weakCode); });
    mediumButton = MakeAccentButton("Medium", FourCC("medi"),
                                    "Medium accent:\na special velocity value that can be automated by the "
                                    "track [b]Expression[/b] variation.",
                                    velocity == mediumCode, [this](UIButton*) { ChooseAccent(mediumCode); });
    strongButton = MakeAccentButton("Strong", FourCC("stro"),
                                    "Strong accent:\na special velocity value that can be automated by the "
                                    "track [b]Expression[/b] variation.",
                                    velocity == strongCode, [this](UIButton*) { ChooseAccent(strongCode); });

    velocityButton = new UIButton("Velocity:",
                                  [this](UIButton*)
                                  {
                                      // Takes over whatever the knob shows, so pressing this after
                                      // Strong gives 127. The slider is created further down, but
                                      // the member is read only when the click comes.
                                      velocity = static_cast<int8_t>(slider->GetValue());
                                      if (onChange) onChange(this);
                                  });
    velocityButton->SetBehaviour(UIB_TOGGLE);
    velocityButton->AddFlags(UI_RADIO_BUTTON);
    velocityButton->SetState(velocity >= 0 ? 1 : 0);

    slider = new UISliderControl(128, "Velocity", "%.0f", 0, 127, "0", "127", nullptr, 0);
    slider->SetSizeLimits(128, 256, 8, 200, 0, 0);
    slider->SetHelpText("Set note on velocity.\nThe displayed velocity for strong, medium and weak accents\n"
                        "should be ignored, because it is the 'Expression' variation\nthat decides the "
                        "velocity for strong/medium/weak accents.");
    slider->changeCallback = [this](UISliderControl*, ui_action) { SliderMoved(); };
    // Runs once the slider exists. The silent mode means that building the row does not report a
    // change to the owner.
    ShowOnSlider(velocity);

    AddChild(weakButton);
    AddChild(mediumButton);
    AddChild(strongButton);
    AddChild(velocityButton);
    AddChild(slider);
}

UIAccentController::~UIAccentController()
{
    // The children may still call back while the group goes: they must find no owner's callback.
    onChange = nullptr;
}

// Maps a setting to a knob position for display only: medium (-2) puts the knob at 100 while
// `velocity` stays -2. Negative values without a code show as 0.
void UIAccentController::ShowOnSlider(int setting)
{
    int shown = setting;
    if (setting == strongCode)
        shown = 127;
    else if (setting == mediumCode)
        shown = 100;
    else if (setting == weakCode)
        shown = 80;
    else if (setting < 0)
        shown = 0;
    // Mode 3 stores the value and its knob position and tells nobody.
    slider->SetValue(static_cast<float>(shown), 3);
}

// The code is stored before the callback runs, and the knob moves without passing through
// SliderMoved, which would replace the code with a number.
void UIAccentController::ChooseAccent(int8_t code)
{
    velocity = code;
    ShowOnSlider(code);
    if (onChange) onChange(this);
}

void UIAccentController::SliderMoved()
{
    // Dragging the knob while an accent is chosen turns the setting into a plain velocity, so the
    // radio group is switched over by hand first.
    if (velocityButton->GetState() == 0)
    {
        for (UIButton* accent : {weakButton, mediumButton, strongButton})
            accent->SetState(0);
        velocityButton->SetState(1);
    }
    // The clamp keeps the cast within int8_t and keeps a slider value from turning into a negative
    // accent code. Fractions are cut off, so 99.6 is stored as 99.
    velocity = static_cast<int8_t>(std::clamp(slider->GetValue(), 0.0f, 127.0f));
    if (onChange) onChange(this);
}
