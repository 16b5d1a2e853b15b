#pragma once

#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PMessage;
class PValue;
class UIButton;
class UIButtonGroup;
class UICheckBox;
class UIMenuField;
class UIMenuItem;
class UIPopUp;
class UIString;

// One choice of the option controller: its own on state (kind 2), its text and its value.
struct ui_option_choice
{
    bool on = false;
    PString label;
    int32_t value = 0;
};

// The option controller: one integer option edited through labelled choices, shown as a row of toggle
// buttons, a menu field or a check box, whichever is the widest that fits; a caption stands at the left and
// is hidden when the width runs out. Kind 1 picks one value, kind 2 keeps an on state per choice, kind 3
// makes a bit mask of the chosen choices.
class UIUniversalController : public UIElement
{
public:
    // Flags.
    static constexpr uint32_t kCheckBox = 0x01;
    static constexpr uint32_t kMenu = 0x02;
    static constexpr uint32_t kOneRow = 0x04;
    static constexpr uint32_t kWrappingRow = 0x08;
    static constexpr uint32_t kWrapWide = 0x10;
    static constexpr uint32_t kLabelInCheckBox = 0x20;
    static constexpr uint32_t kRowPadding = 0x100;
    static constexpr uint32_t kFixedMenu = 0x200;
    static constexpr uint32_t kFlatRow = 0x400;
    static constexpr uint32_t kWideButtons = 0x800;
    // The caption breaks between its words where the controller is narrower than caption and choice
    // together (a long caption at a large font); the menu keeps the width its choice needs.
    static constexpr uint32_t kWrappingCaption = 0x1000;

    UIUniversalController(int kind, uint32_t flags);
    ~UIUniversalController() override;

    UIUniversalController* AddValue(const char* label, int32_t value);
    // Empties the list of choices (the shown value stays until the next SetValue).
    void RemoveAllValues();
    // Shows label for the choice of value; false when no choice has it.
    bool SetValueLabel(int32_t value, const char* label);
    void BindValue(int32_t* variable);
    // Binds the main data item and listens to it, so that changes made elsewhere show.
    void BindDataItem(PValue* item);
    // The program's store: never calls the action function.
    void SetValue(int32_t value);
    // What every presentation calls for a choice by the user.
    void ChooseValue(int32_t value);
    int32_t GetValue() const;
    int32_t GetValueForLabel(const PString& label) const;
    void UpdateState();
    void SetupElementsForWidth(float width);
    void SetEnabled(bool enabled) override;

    void UpdateLayout() override;
    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;

    static void RefreshListener(PValue* item, void* controller);

    int Kind() const { return fKind; }
    int Mode() const { return fMode; }
    UIButtonGroup* ButtonRow() const { return fButtonRow; }
    UIMenuField* MenuField() const { return fMenuField; }
    UICheckBox* CheckBox() const { return fCheckBox; }
    UIString* Caption() const { return fCaption; }
    int CountChoices() const { return static_cast<int>(fChoices.size()); }
    ui_option_choice* ChoiceAt(int index) const;
    int PendingEnabled() const { return fPendingEnabled; }

    // What the owners set directly.
    PString fLabel;
    float fCaptionWidth = -1;
    PValue* fDataItem = nullptr;
    PValue* fDataItem2 = nullptr;
    PString fMenuLabel;
    std::function<void(UIUniversalController*, int32_t)> fAction;
    std::function<void(UIUniversalController*)> fBuilt;

private:
    // The width the caption needs at least beside the choice: its own, or its longest word's when it wraps.
    float CaptionLeastWidth() const;
    static bool RowHook(UIButton* button, PPoint, int, int, int);
    static bool CheckBoxHook(UIButton* box, PPoint, int, int, int);
    void MenuChosen(UIMenuField* field, UIMenuItem* item);
    ui_option_choice* ChoiceOf(const PMessage* message) const;
    bool IsOn(const ui_option_choice& choice, int32_t current) const;
    void FillMenu(UIPopUp* popUp);
    UIElement* Presentation(int mode) const;
    void HidePresentation(int mode);

    int fKind;
    uint32_t fOptionFlags;
    std::vector<std::unique_ptr<ui_option_choice>> fChoices;
    bool fMenuDirty = false;
    int32_t fOwnValue = 0;
    int32_t* fVariable = nullptr;
    int fPendingEnabled = -1;
    int fMode = -1;
    UIButtonGroup* fButtonRow = nullptr;
    UIMenuField* fMenuField = nullptr;
    UICheckBox* fCheckBox = nullptr;
    UIString* fCaption = nullptr;
};
