#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>

class UIButton;
class UISliderControl;

// One note-velocity setting of a phrase generator: a symbolic accent (weak, medium, strong), which the
// track's "Expression" variation turns into a real velocity at playback, or a plain velocity 0..127. Four
// radio buttons and a velocity slider in a row; the owner reads `velocity` in its callback.
class UIAccentController : public UIElement
{
public:
    UIAccentController(signed char velocity, std::function<void(UIAccentController*)> callback);
    ~UIAccentController() override;

    // Called after every change the user makes.
    std::function<void(UIAccentController*)> onChange;

    // The accent codes that note events and generator parameters carry in their velocity byte.
    const int8_t strongCode = -1;
    const int8_t mediumCode = -2;
    const int8_t weakCode = -3;

    // The setting: 0..127 a velocity, -1/-2/-3 an accent; any other negative value selects nothing.
    int8_t velocity;

    UIButton* weakButton = nullptr;
    UIButton* mediumButton = nullptr;
    UIButton* strongButton = nullptr;
    UIButton* velocityButton = nullptr;
    UISliderControl* slider = nullptr;

private:
    // Moves the knob to where a setting shows without running the slider's callback.
    void ShowOnSlider(int setting);
    void ChooseAccent(int8_t code);
    void SliderMoved();
};
