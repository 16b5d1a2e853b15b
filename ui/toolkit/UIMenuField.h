#pragma once

#include "ui/toolkit/UIButton.h"

#include <cstdint>
#include <functional>

class UIMenuItem;
class UIPopUp;

// The field flags of a menu field.
constexpr uint32_t UIMF_MARK_CHOSEN = 0x1;
constexpr uint32_t UIMF_SHOW_MARKED = 0x2;
constexpr uint32_t UIMF_OPEN_ANYWHERE = 0x4;
constexpr uint32_t UIMF_CUT_AT_PARENTHESIS = 0x10;
constexpr uint32_t UIMF_TOGGLE_CHOSEN = 0x800;
constexpr uint32_t UIMF_LIST_MARKED = 0x1000;
constexpr uint32_t UIMF_LIST_LEADING = 0x2000;
constexpr uint32_t UIMF_COUNT_LEADING = 0x4000;
constexpr uint32_t UIMF_MARK_IN_OWN_MENU = 0x8000;
// Constructor only: the behaviour word also gets UIB_NO_CONTENT_WIDTH.
constexpr uint32_t UIMF_NO_CONTENT_WIDTH = 0x20000;
// First constructor only: UI_ADJUST_MINIMUM_WIDTH is cleared.
constexpr uint32_t UIMF_NO_MINIMUM_WIDTH_ADJUST = 0x40000;

// The drop-down field: a button that owns a pop-up, opens it under itself on a press, then marks the choice,
// shows it as its label and reports it through its callback or the item's message.
class UIMenuField : public UIButton
{
public:
    UIMenuField(const char* caption, const char* label, float captionWidth, UIPopUp* popUp, uint32_t flags,
                std::function<void(UIMenuField*, UIMenuItem*)> callback);
    UIMenuField(UIPopUp* popUp, uint32_t flags);
    // Flags UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED and an empty pop-up.
    explicit UIMenuField(std::function<void(UIMenuField*, UIMenuItem*)> callback);
    ~UIMenuField() override;

    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;
    // The label from the marks, for owners that marked items themselves.
    void UpdateLabel();
    UIPopUp* GetPopUp() const { return fPopUp; }
    void SetLabel(const char* label) { UIButton::SetLabel(label); }
    uint32_t FieldFlags() const { return fFieldFlags; }
    // Called with the pop-up at every press, before the menu opens, so that the owner can fill it.
    void SetBeforeOpen(std::function<void(UIPopUp*)> beforeOpen) { fBeforeOpen = std::move(beforeOpen); }
    void SetChoiceCallback(std::function<void(UIMenuField*, UIMenuItem*)> callback)
    {
        fChoiceCallback = std::move(callback);
    }

    // The area a press must hit (the content rectangle, or the frame where the content has no size); the
    // menu selector uses the same.
    static PRect PressArea(const UIButton* button);
    // Where a pop-up opens over an element's area: shifted up by the marked item's row so that it lies over
    // the element (top-level pop-ups only), never above y = 1.
    static PPoint PopUpPlace(const PRect& area, UIPopUp* popUp, UIMenuItem* marked);
    // Bytes 0xAE, 0xB2 and 0xA9 of Latin-1 texts not already preceded by 0xC2 get it, which makes them the
    // UTF-8 of the same characters.
    static PString RepairLatin1(const PString& text);
    // The text before the first "(" (all of it without one).
    static PString CutAtParenthesis(const PString& text);

private:
    void Construct(UIPopUp* popUp, uint32_t flags);
    void LabelFromMarkedItem();

    UIPopUp* fPopUp = nullptr;
    uint32_t fFieldFlags = 0;
    std::function<void(UIMenuField*, UIMenuItem*)> fChoiceCallback;
    std::function<void(UIPopUp*)> fBeforeOpen;
};
