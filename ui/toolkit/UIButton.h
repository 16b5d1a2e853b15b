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

// Style bits: the low nibble is the layout kind, the bits above say what is drawn.
constexpr uint32_t UIBS_ICON = 0x10;
constexpr uint32_t UIBS_TEXT = 0x20;
constexpr uint32_t UIBS_PLAIN = 0x80;
constexpr uint32_t UIBS_ALIGN_LEFT = 0x100;
constexpr uint32_t UIBS_ALIGN_RIGHT = 0x200;
constexpr uint32_t UIBS_OPAQUE_FILL = 0x400;

// The style words in use (the drawing code compares some as whole words, others masked with 0x7f).
namespace button_style
{
constexpr uint32_t kText = 33;             // centred label on a styled rectangle (the default)
constexpr uint32_t kFlatText = 161;        // centred label, no rectangle
constexpr uint32_t kSmallText = 289;       // label at the left on a styled rectangle
constexpr uint32_t kIcon = 20;             // icon only, centred
constexpr uint32_t kPlainIcon = 148;       // icon only, no rectangle
constexpr uint32_t kIconDropDown = 23;     // icon at the left, drop-down arrow at the right
constexpr uint32_t kDropDown = 39;         // label and drop-down arrow
constexpr uint32_t kSpinner = 40;          // label and spinner triangles
constexpr uint32_t kCheckBox = 51;         // check marks in a square, label beside it
constexpr uint32_t kIconLeft = 53;         // icon left of the label
constexpr uint32_t kIconRight = 54;        // icon right of the label
constexpr uint32_t kRadio = 57;            // radio marks, label beside them
constexpr uint32_t kLabelledCheckBox = 58; // second text ending in a colon, then the check marks
} // namespace button_style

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

// Where a button draws its parts, in the coordinates of its frame, as its drawing computes them.
struct button_placement
{
    // The body's rectangle; the check marks' square of a check box or radio button.
    PRect content;
    // The label's left top, and its whole width and height.
    PPoint label;
    float labelWidth = 0;
    float labelHeight = 0;
    // A label wider than its room is drawn shortened with "..." to shortenTo (which may be 0 or less).
    bool shortened = false;
    float shortenTo = 0;
    // The second text's left top.
    PPoint second;
    // The icon drawn beside the label (empty without one); for a check kind, its on icon.
    PRect icon;
};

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
    // The warning button: a momentary 'warn' icon in red with the rounded look and the help "Warning".
    UIButton();
    ~UIButton() override;

    void CalculateLimits() override;
    // A button that wraps its label is measured as a group, so that its parent tells it its width.
    void CalculateGroupLimits() override;
    bool LayoutChildren(float width, float height) override;
    void UpdateLayout() override;
    void Draw(PDrawSurface* surface) override;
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
    // The second text block drawn at the right (UIB_SECOND_TEXT, which this sets).
    UIButton* SetSecondText(const PString& text);
    const PFormattedText* SecondText() const { return fSecondText.get(); }
    // The text the label block shows now (shortened with "..." when the button is too narrow).
    const PString& ShownLabel() const;
    // A label shortened with "..." shows whole in the help bubble, under the button's own help.
    void UpdateHelpText(PPoint point) override;
    UIButton* SetCornerTexts(const char* left, uint32_t leftToken, const char* right, uint32_t rightToken);
    UIButton* SetState(int32_t state);
    int32_t GetState() const { return fState; }
    // Binds a byte variable: the state takes its value at once.
    void BindState(char* variable);
    // Binds a 32-bit variable: the state takes its value at once.
    void BindState(int32_t* variable);
    UIButton* SetLabelStyle(uint32_t text, uint32_t onText);
    // Given less width than its label needs on one line (a large UI font in a small window), a text button,
    // check box or radio button breaks its label between words into further lines and grows taller, a check
    // box keeping its marks beside the first line; it can be narrowed down to its longest word. A drop-down
    // field with a caption puts the caption on a line above its chosen text instead. Given room enough it
    // is the one-line button, as wide and high as without this.
    UIButton* WrapLabelWhenNarrow();
    bool WrapsLabelWhenNarrow() const { return fWrapsWhenNarrow; }
    // The label shows on more than one line now.
    bool IsLabelWrapped() const { return fLabelWrapped; }
    // The drop-down field's caption stands above its chosen text now.
    bool IsCaptionAbove() const { return fCaptionAbove; }
    // While a panel measures the width its rows ask for unbroken, the button asks for its one-line width.
    void KeepLabelOnOneLine(bool keep);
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
    uint32_t EdgeToken() const { return fEdgeToken; }
    void SetFillTokens(uint32_t fill, uint32_t onFill, uint32_t disabledFill)
    {
        fFillToken = fill;
        fOnFillToken = onFill;
        fDisabledFillToken = disabledFill;
    }
    void SetHoverText(uint32_t token) { fHoverTextToken = token; }
    // The frame colours of the off and on states; a width token of -1 keeps the theme's width.
    void SetEdgeTokens(uint32_t edge, uint32_t onEdge, int32_t widthToken = -1)
    {
        fEdgeToken = edge;
        fOnEdgeToken = onEdge;
        fEdgeWidthToken = widthToken;
        fOnEdgeWidthToken = widthToken;
    }
    // The corner radii of the off and on states in pixels; -1 keeps the theme's.
    void SetRadiusTokens(int32_t radius, int32_t onRadius)
    {
        fRadiusToken = radius;
        fOnRadiusToken = onRadius;
    }
    // Alpha of the fill and icon of a rounded button that is off, with and without the mouse over it.
    void SetHoverAlpha(uint8_t hover, uint8_t idle)
    {
        fHoverAlpha = hover;
        fIdleAlpha = idle;
    }
    // Negative values leave the paddings to the sizing rules.
    void SetFixedPadding(float horizontal, float vertical)
    {
        fFixedHorizontalPadding = horizontal;
        fFixedVerticalPadding = vertical;
    }
    void SetFixedHorizontalPadding(float horizontal) { fFixedHorizontalPadding = horizontal; }
    float FixedHorizontalPadding() const { return fFixedHorizontalPadding; }
    void SetOnFillToken(uint32_t token) { fOnFillToken = token; }
    void SetMinimumCheckInset(float inset) { fMinimumCheckInset = inset; }
    float MinimumCheckInset() const { return fMinimumCheckInset; }
    void SetLabelXOverride(float x) { fLabelXOverride = x; }
    void SetLabelYAdjust(float dy) { fLabelYAdjust = dy; }
    float LabelYAdjust() const { return fLabelYAdjust; }
    void SetRightReserve(float width) { fRightReserve = width; }
    void SetTruncateAtStart(bool atStart) { fTruncateAtStart = atStart ? 1 : 0; }
    void SetBottomLineColour(uint32_t colour) { fBottomLineColour = colour; }
    // Style 40: 1 highlights the upper triangle, 2 the lower.
    void SetSpinnerHighlight(int32_t which) { fSpinnerHighlight = which; }
    // Icons the button does not own (the icon cache's).
    void SetIcons(PDrawSurface* icon, PDrawSurface* onIcon, PDrawSurface* disabledIcon);
    // The geometry the sizing pass leaves for drawing: insets (left, top, content width, content height),
    // the text position (-1: centred) and the measured label.
    const float* ContentInsets() const { return fContentInsets; }
    const float* TextPosition() const { return fTextPosition; }
    float LabelWidth() const { return fLabelWidth; }
    float LabelHeight() const { return fLabelHeight; }
    // The least width that shows the label whole, as the sizing pass measured it at the font in force.
    float LabelFitWidth() const { return fLabelFitWidth; }
    // The rectangle the body, marks and label are placed in.
    PRect ContentRect() const;
    // Where the next drawing puts the label, the icon and the second text, and whether it shortens the label:
    // measured without drawing, for the label the button's state shows. A button that draws its label its own
    // way says where it does.
    virtual button_placement Placement() const;
    // Both label blocks take the font (null: the default font) without a new sizing pass.
    void SetTextFont(PFont* font);
    int32_t RadiusToken() const { return fRadiusToken; }
    PDrawSurface* Icon() const { return fIcon; }
    PDrawSurface* OnIcon() const { return fOnIcon; }
    PDrawSurface* DisabledIcon() const { return fDisabledIcon; }
    int LastButtons() const { return fLastButtons; }
    int LastModifiers() const { return fLastModifiers; }
    int LastClicks() const { return fLastClicks; }

    void SetDragHandler(std::function<void(UIButton*, PPoint)> handler) { fDragHandler = std::move(handler); }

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
    // The text the label block should show when it is not shortened.
    const PString& FullLabel() const;
    // The placement of a label of that size: the one computation behind both drawing and Placement.
    button_placement Place(float labelWidth, float labelHeight) const;
    // Whether the label block shows the second label while the button is on (not drawn elsewhere).
    bool SwapsInSecondLabel() const;

    std::unique_ptr<PMessage> fMessage;
    uint64_t fBehaviour = UIB_INVOKE_ON_RELEASE;
    uint32_t fStyle = 33;
    std::unique_ptr<PFormattedText> fLabelText;
    std::unique_ptr<PFormattedText> fSecondText;
    // Left inset, top inset, content width and content height (0 or less: inset from the far edge).
    float fContentInsets[4] = {0, 0, 0, 0};
    float fTextPosition[2] = {-1, -1};
    float fLabelWidth = 0;
    float fLabelFitWidth = 0;
    float fLabelHeight = 0;
    float fMinimumCheckInset = -1;
    PString fLabel;
    PString fSecondLabel;
    PString fCornerTexts[2];
    uint32_t fCornerTextTokens[2] = {0, 0};
    int32_t fState = 0;
    void* fBound = nullptr;
    uint8_t fBindingWidth = 1;
    bool fPressed = false;
    int32_t fLastButtons = 0;
    int32_t fLastModifiers = 0;
    int32_t fLastClicks = 0;
    PPoint fLastPoint;
    int32_t fSpinnerHighlight = 0;
    float fHorizontalPadding = 30;
    float fVerticalPadding = 8;
    float fFixedVerticalPadding = -1;
    float fFixedHorizontalPadding = -1;
    float fLabelXOverride = -1;
    float fRightReserve = 0;
    float fLabelYAdjust = 0;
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
    uint32_t fBottomLineColour = 0;
    uint32_t fHoverFillToken = 0xA30000;
    uint32_t fHoverTextToken = 1;
    uint32_t fShadingToken = 0xB60000;
    uint32_t fOnShadingToken = 0xC60000;
    uint8_t fHoverAlpha = 255;
    uint8_t fIdleAlpha = 255;
    // Icons come from the icon cache and are shared unless their owned flag is set.
    PDrawSurface* fIcon = nullptr;
    PDrawSurface* fOnIcon = nullptr;
    PDrawSurface* fDisabledIcon = nullptr;
    bool fIconOwned[3] = {false, false, false};
    MouseDownHook fMouseDownHook = nullptr;
    bool fHovered = false;
    bool fLabelDirty = false;
    // The help the owner gave, and what the bubble was last given from it.
    PString fOwnHelp;
    PString fGivenHelp;
    int32_t fTruncateAtStart = 0;
    std::function<void(UIButton*)> fClickHandler;
    std::function<void(UIButton*, PPoint)> fDragHandler;
    bool fWrapsWhenNarrow = false;
    bool fLabelWrapped = false;
    bool fCaptionAbove = false;
    bool fOneLineKept = false;
    // The least width of the wrapped label, or -1 where the button does not wrap.
    float fNarrowestWidth = -1;
    // The width of the last layout (0 before the first): the lines of the next limits follow it.
    float fLaidOutWidth = 0;
    // What the wrapped lines added to the largest height the owner fixed (that limit is for one line).
    float fRaisedHardMaxHeight = 0;

private:
    void Construct(const char* label);
    // The sizing of the one-line button, its limits not yet normalised.
    void MeasureOneLine();
    // With WrapLabelWhenNarrow: the least width of the wrapped label, and its lines at the laid-out width.
    void WrapToLaidOutWidth();
    void PutCaptionAboveWhenNarrow();
};
