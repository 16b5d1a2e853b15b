#pragma once

#include "framework/PString.h"
#include "ui/toolkit/UIButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class UIPopUp;

// Options of a menu value control.
constexpr uint32_t UNIMENU_STEP_ARROWS = 0x4;
constexpr uint32_t UNIMENU_LEFT_CLICK_MENU = 0x8;
constexpr uint32_t UNIMENU_OTHER_CLICK_MENU = 0x10;
constexpr uint32_t UNIMENU_STEP_BACKWARDS = 0x40;

// One entry of a menu value control. A label of exactly "--" is a separator, one that begins with "--" a
// header showing the rest; anything else is a choice.
template <typename T> struct uiuni_value_info
{
    PString label;
    T value{};

    bool IsChoice() const { return !label.StartsWith("--"); }
};

// A button showing the label of its current value out of a fixed list; the user picks another value from a
// pop-up menu, steps through the list with the two small arrows at its right end, or steps with the wheel.
// Separators and headers are never stepped onto. Made for texts (PString) and integers (int).
template <typename T> class UIUniversalMenu : public UIButton
{
public:
    // The longest label an entry keeps, in bytes (what the entries of the saved forms hold).
    static constexpr int32_t kMaxLabelBytes = std::is_same_v<T, PString> ? 254 : 250;
    static constexpr const char* kInvalidLabel = "<Invalid>";

    explicit UIUniversalMenu(uint32_t options = UNIMENU_LEFT_CLICK_MENU);
    ~UIUniversalMenu() override;

    // Appends an entry; a label longer than kMaxLabelBytes is cut at a character boundary.
    UIUniversalMenu* AddValue(const T& value, const char* label);
    // Shows the first entry with the value, or "<Invalid>". Calls no callback.
    void SetValue(const T& value);
    const T& GetValue() const { return fValue; }
    void AddCallback(std::function<void(UIUniversalMenu<T>*)> callback);
    // One choice on (backwards with UNIMENU_STEP_BACKWARDS); nothing at the end of the list or from a value
    // that no entry has. Calls no callback.
    void StepUp();
    void StepDown();

    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;
    void MouseUp(PPoint where) override;
    void MouseWheel(PPoint where, float delta, int modifiers) override;

    uint32_t Options() const { return fOptions; }
    void SetOptions(uint32_t options) { fOptions = options; }
    int CountValues() const { return static_cast<int>(fItems.size()); }
    const uiuni_value_info<T>& ValueAt(int index) const { return *fItems[index]; }
    int CurrentIndex() const { return fCurrentIndex; }
    int32_t ArrowHighlight() const { return fSpinnerHighlight; }
    // The pop-up menu of the last opening (null before the first).
    UIPopUp* Menu() const { return fMenu.get(); }

    // The waits between the repeated steps of a held arrow, in rounds of 10 ms: 40 before the second step,
    // then 20, then one round less each time down to 5.
    static int RepeatRounds(int repeat);

private:
    int IndexOfValue() const;
    void Step(bool up);
    void CallCallbacks();
    void Repaint(bool now);
    void OpenMenu();

    uint32_t fOptions;
    std::vector<std::unique_ptr<uiuni_value_info<T>>> fItems;
    int32_t fCurrentIndex = 0;
    T fValue{};
    std::unique_ptr<UIPopUp> fMenu;
    std::vector<std::function<void(UIUniversalMenu<T>*)>> fCallbacks;
    bool fLabelsMeasured = false;
};
