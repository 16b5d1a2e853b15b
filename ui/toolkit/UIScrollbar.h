#pragma once

#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/WheelInertia.h"

#include <cstdint>
#include <memory>

// Behaviour bits of a scroll bar.
constexpr int32_t UISB_JUMP_ON_DOUBLE_CLICK = 0x1;
constexpr int32_t UISB_ZOOM_HANDLES = 0x2;
constexpr int32_t UISB_AUTO_COLLAPSE = 0x8;
constexpr int32_t UISB_REDRAW_WINDOW_WHILE_DRAGGING = 0x10;

// The bar beside a scroll group's content: arrow boxes at the ends, a track and a thumb. It keeps no model
// of its own; it reads and writes the data position record of its target (view mode: the target shows a
// part of its data rect; content mode: the target is the content itself and its data rect the viewport).
// Gestures run to their end inside MouseDown, in the window's local mouse loops.
class UIScrollbar : public UIElement
{
public:
    using ZoomCallback = void (*)(float size, float fraction, void* userData, int which);
    static constexpr int ZOOM_END_EDGE = 0;
    static constexpr int ZOOM_START_EDGE = 1;
    static constexpr int ZOOM_TOGGLE = 2;

    UIScrollbar(const PRect& frame, const char* name, int orientation, UIElement* target);
    ~UIScrollbar() override;

    void SetSteps(float a, float b, float c);
    void SetBehaviourFlags(int32_t flags) { behaviourFlags = flags; }
    // 1 while auto-collapsed, else the thickness.
    float GetThickness() const;
    bool IsEverythingVisible();
    void GetScrollFractions(float* position, float* visible);
    PRect GetThumbRect();
    void SaveZoomState();
    void RestoreZoomState();
    // One frame of the wheel motion; false when it has ended.
    bool ApplyWheelStep();

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void Trackpad(PPoint point, float dx, float dy, int modifiers) override;
    void CalculateLimits() override;

    UIElement* Target() const { return target; }
    int Orientation() const { return orientation; }
    bool IsCollapsed() const { return collapsed; }
    // The thickness a bar made now gets from the theme's "Scrollbar width".
    static float ThicknessFromTheme();

    UIElement* target;
    int32_t orientation;
    float thickness;
    float steps[3] = {0.1f, 0.1f, 0};
    float currentStep = 0;
    float minZoomThumb = 16;
    int32_t pageRepeat = 100000;
    int32_t pageFirstDelay = 200000;
    bool inMouseDown = false;
    int32_t behaviourFlags = UISB_JUMP_ON_DOUBLE_CLICK;
    PRect arrow1Rect;
    PRect arrow2Rect;
    PRect thumbRect;
    PRect stripRect;
    bool arrow1Pressed = false;
    bool arrow2Pressed = false;
    bool contentMode = false;
    ZoomCallback zoomCallback = nullptr;
    void* zoomUserData = nullptr;
    bool zoomDragging = false;
    bool thumbHovered = false;
    bool thumbPressed = false;
    bool collapsed = false;
    PRect savedDataRect;
    PPoint savedScroll{0, 0};
    WheelInertia wheel;

protected:
    void HandleArrowHold(float direction, int modifiers);

private:
    float AxisStart(const PRect& r) const { return orientation == 1 ? r.top : r.left; }
    float AxisEnd(const PRect& r) const { return orientation == 1 ? r.bottom : r.right; }
    float AxisLength(const PRect& r) const { return AxisEnd(r) - AxisStart(r); }
    float AxisOf(PPoint p) const { return orientation == 1 ? p.y : p.x; }
    ui_data_position* Record() const { return target != nullptr ? target->DataPosition() : nullptr; }
    float Scroll() const;
    PRect Data() const;
    float InnerExtent() const;
    float TargetLength() const { return target != nullptr ? AxisLength(target->GetFrame()) : 0; }
    // Moves the target to p along the axis (the other axis keeps its position).
    void SetPosition(float p);
    void InvalidateBarAndTarget(bool now);
    // Where the press on the thumb falls: 1 end band, -1 start band, 0 neither.
    int ZoomBandAt(PPoint point) const;
    void ToggleZoom();
    // The wheel motion's frame callback holds a weak copy, so that a bar deleted mid-motion is not reached.
    std::shared_ptr<int> fAliveToken = std::make_shared<int>(0);
};
