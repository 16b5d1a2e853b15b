#pragma once

#include "framework/PString.h"

#include <functional>

class UIElement;
struct UIspec;

// The bound control factory: a control of the descriptor's kind bound to the caller's variable, which the
// control writes before it calls the callback. The variable must outlive the control. A kind an overload
// does not build gives an empty vertical group, never null. Option flags play no part here (the unbound
// buttons excepted).
UIElement* CreateUIElementFor(int& variable, const UIspec& spec, std::function<void()> onChange);
UIElement* CreateUIElementFor(short& variable, const UIspec& spec, std::function<void()> onChange);
UIElement* CreateUIElementFor(signed char& variable, const UIspec& spec, std::function<void()> onChange);
UIElement* CreateUIElementFor(unsigned char& variable, const UIspec& spec, std::function<void()> onChange);
UIElement* CreateUIElementFor(float& variable, const UIspec& spec, std::function<void()> onChange);
UIElement* CreateUIElementFor(PString& variable, const UIspec& spec, std::function<void()> onChange);

// The pair kinds bind two variables: the note range (two shorts or two floats) and the two-value slider
// (two floats). The one-variable short overload builds the note range and the float one the two-value
// slider, bound to the variable and the one that follows it: the variable is then the first of an array
// of two.
UIElement* CreateUIElementFor(short& low, short& high, const UIspec& spec, std::function<void()> onChange);
UIElement* CreateUIElementFor(float& low, float& high, const UIspec& spec, std::function<void()> onChange);

// A button that edits nothing and reports its clicks: an icon button (kind 80, or SF_ICON on any kind) or a
// text button (kind 81). Never wrapped in a label group.
UIElement* CreateUIElementFor(const UIspec& spec, std::function<void(UIElement*)> onClick);
