#pragma once

#include "framework/PString.h"
#include "framework/PTimer.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PFont;
class PFormattedText;
class PMessage;

// Style bits read by the button's set-ups (the drawing code reads the rest of the style word).
constexpr uint32_t UIBS_PLAIN = 0x80;

// Behaviour bits of a button: how presses change the state and when the button fires.
constexpr uint64_t UIB_TOGGLE = 0x1;
constexpr uint64_t UIB_INVOKE_ON_RELEASE = 0x4;
constexpr uint64_t UIB_REPORT_PRESS_AND_RELEASE = 0x8;
constexpr uint64_t UIB_HOVER_PRESSES = 0x10;
constexpr uint64_t UIB_STAYS_ON = 0x20;
constexpr uint64_t UIB_NO_STATE_CHANGE = 0x40;
constexpr uint64_t UIB_IGNORE_MOUSE = 0x80;
constexpr uint64_t UIB_SECOND_BELOW = 0x100;
constexpr uint64_t UIB_SECOND_RIGHT = 0x200;
constexpr uint64_t UIB_NO_CONTENT_WIDTH = 0x400;
constexpr uint64_t UIB_CORNER_TEXTS = 0x800;
constexpr uint64_t UIB_NO_PRESS_RIGHT_BUTTON = 0x1000;
constexpr uint64_t UIB_NO_PRESS_CTRL = 0x2000;
constexpr uint64_t UIB_ROUNDED = 0x4000;
constexpr uint64_t UIB_SUBMENU_ARROW = 0x8000;
constexpr uint64_t UIB_FIRE_WHEN_ON = 0x10000;
constexpr uint64_t UIB_SQUARE_RIGHT = 0x20000;
constexpr uint64_t UIB_SQUARE_MIDDLE = 0x40000;
constexpr uint64_t UIB_SQUARE_LEFT = 0x80000;
constexpr uint64_t UIB_RADIO_RESETS_TEXT_COLOUR = 0x100000;
constexpr uint64_t UIB_THREE_STATE = 0x800000;
constexpr uint64_t UIB_HOVER_CORNER_MARK = 0x1000000;
constexpr uint64_t UIB_CORNER_MARK_SELECTED = 0x2000000;
constexpr uint64_t UIB_RAISE_CONTENT = 0x4000000;
constexpr uint64_t UIB_SECOND_TEXT = 0x8000000;
constexpr uint64_t UIB_MOMENTARY_STATE = 0x10000000;
constexpr uint64_t UIB_DRAGGABLE = 0x20000000;
constexpr uint64_t UIB_RIGHT_BUTTON_TOGGLES = 0x40000000;
constexpr uint64_t UIB_MODIFIERS_KEEP_RADIO = 0x80000000;
constexpr uint64_t UIB_RADIO_ONLY_WHEN_OFF = uint64_t{1} << 32;

// The toolkit's clickable widget: push button, toggle, three-state toggle, radio button or segment, by its
// behaviour word. It reports a click through its click handler, else its mouse-down hook, else a copy of
// its message posted to the window's looper.
class UIButton : public UIElement
{
public:
    using MouseDownHook = bool (*)(UIButton*, PPoint, int buttons, int clicks, int modifiers);

    UIButton(const char* label, const PMessage* message, MouseDownHook hook);
    UIButton(const char* label, uint32_t what, MouseDownHook hook);
    UIButton(const char* label, std::function<void(UIButton*)> clickHandler);
    ~UIButton() override;

    void DetachedFromWindow() override;
    void CalculateLimits() override;
    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;
    void MouseUp(PPoint where) override;
    void MouseMoved(PPoint where, UITransitMode transit, PMessage* dragMessage) override;
    virtual void Hide();
    void SetEnabled(bool enabled) override;

    void SetMessage(const PMessage* message);
    PMessage* Message() const { return fMessage.get(); }
    UIButton* SetClickHandler(std::function<void(UIButton*)> handler);
    UIButton* SetLabel(const PString& label);
    UIButton* SetLabel(const char* label);
    const PString& Label() const { return fLabel; }
    UIButton* SetSecondLabel(const char* label);
    const PString& SecondLabel() const { return fSecondLabel; }
    UIButton* SetState(int32_t state);
    int32_t GetState() const { return fState; }
    // Binds a byte variable: the state takes its value at once.
    void BindState(char* variable);
    // Binds a 32-bit variable: the state takes its value at once.
    void BindState(int32_t* variable);
    UIButton* SetLabelStyle(uint32_t text, uint32_t onText);
    UIButton* SetFont(PFont* font);
    void Invoke(int buttons);
    // The icon button: icons of the built-in set at size (below 8: added to the line height) times scale.
    void SetupAsIconButton(uint32_t icon, uint32_t onIcon, bool momentary, const char* help, int size,
                           float scale, uint32_t colour, uint32_t onColour);
    // A display-only icon of line-height size.
    void SetupAsStaticIcon(uint32_t icon, uint32_t colour);
    // The rounded flat look with a hover fill; a negative radius is half the line height.
    void SetRounded(uint32_t hoverFill, int radius, bool keepOnFill);
    void SetupAsSmallTextButton(const char* help);
    // A segment of a row of radio buttons; joinedRight and joinedLeft square the corners that touch the
    // neighbours.
    void SetupAsRadioSegment(int32_t state, const char* help, bool joinedRight, bool joinedLeft);

    uint64_t Behaviour() const { return fBehaviour; }
    void SetBehaviour(uint64_t behaviour) { fBehaviour = behaviour; }
    uint32_t Style() const { return fStyle; }
    void SetStyle(uint32_t style) { fStyle = style; }
    bool IsPressed() const { return fPressed; }
    bool IsHovered() const { return fHovered; }
    uint32_t TextToken() const { return fTextToken; }
    uint32_t OnTextToken() const { return fOnTextToken; }
    uint32_t OnFillToken() const { return fOnFillToken; }
    uint32_t FillToken() const { return fFillToken; }
    uint32_t HoverFillToken() const { return fHoverFillToken; }
    int32_t RadiusToken() const { return fRadiusToken; }
    PDrawSurface* Icon() const { return fIcon; }
    PDrawSurface* OnIcon() const { return fOnIcon; }
    PDrawSurface* DisabledIcon() const { return fDisabledIcon; }
    int LastButtons() const { return fLastButtons; }

    void SetDragHandler(std::function<void(UIButton*, PPoint)> handler) { fDragHandler = std::move(handler); }
    void SetDragOverHandler(std::function<void(UIButton*)> handler, int64_t delayMicros,
                            int64_t periodMicros);

    // Turns off the radio buttons among the children of element (and below groups, depth levels down),
    // all but keep.
    static void ClearRadioSiblings(UIElement* element, int depth, UIButton* keep);

protected:
    // Sets the state and writes it to the bound variable.
    void WriteState(int32_t state);
    // What a click fires: the click handler, else the hook; true when one of them handled it.
    bool FireHandlers(PPoint where, int buttons, int clicks, int modifiers);
    void PostStateMessage(bool mouseDown, bool withButtons, bool targetOnlyWhenFree);
    void InvalidateNow();

    std::unique_ptr<PMessage> fMessage;
    uint64_t fBehaviour = UIB_INVOKE_ON_RELEASE;
    uint32_t fStyle = 33;
    std::unique_ptr<PFormattedText> fLabelText;
    std::unique_ptr<PFormattedText> fSecondText;
    float fLabelWidth = 0;
    float fLabelHeight = 0;
    PString fLabel;
    PString fSecondLabel;
    int32_t fState = 0;
    void* fBound = nullptr;
    uint8_t fBindingWidth = 1;
    bool fPressed = false;
    int32_t fLastButtons = 0;
    int32_t fLastModifiers = 0;
    int32_t fLastClicks = 0;
    PPoint fLastPoint;
    float fHorizontalPadding = 30;
    float fVerticalPadding = 8;
    float fFixedVerticalPadding = -1;
    float fFixedHorizontalPadding = -1;
    uint32_t fFillToken = 1;
    uint32_t fOnFillToken = 1;
    uint32_t fDisabledFillToken = 1;
    uint32_t fTextToken = 1;
    uint32_t fOnTextToken = 1;
    uint32_t fEdgeToken = 0;
    int32_t fEdgeWidthToken = -1;
    int32_t fRadiusToken = -1;
    uint32_t fOnEdgeToken = 0;
    int32_t fOnEdgeWidthToken = -1;
    int32_t fOnRadiusToken = -1;
    uint32_t fHoverFillToken = 0xA30000;
    uint32_t fHoverTextToken = 1;
    uint32_t fShadingToken = 0xB60000;
    uint32_t fOnShadingToken = 0xC60000;
    // Icons come from the icon cache and are shared unless their owned flag is set.
    PDrawSurface* fIcon = nullptr;
    PDrawSurface* fOnIcon = nullptr;
    PDrawSurface* fDisabledIcon = nullptr;
    bool fIconOwned[3] = {false, false, false};
    MouseDownHook fMouseDownHook = nullptr;
    bool fHovered = false;
    std::function<void(UIButton*)> fClickHandler;
    std::function<void(UIButton*)> fDragOverHandler;
    int64_t fDragOverDelay = 0;
    int64_t fDragOverPeriod = 0;
    PTimerHandle fDragOverTimer;
    std::function<void(UIButton*, PPoint)> fDragHandler;

private:
    void Construct(const char* label);
    void StopDragOverTimer();
};
