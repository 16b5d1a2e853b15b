#pragma once

#include "ui/controls/NoteControls.h"

#include <functional>

class UIElement;
struct UIspec;

// The typed control factory: a control of the descriptor's kind (as its option flags refine it) bound to
// variable, which it writes before it calls onChange with the control. Made for int, short, signed char,
// unsigned char, float and PString. A kind no member builds gives an empty vertical group; a kind the float
// or PString member does not build gives null. The pair kinds (the two-value slider, the note range and
// SF_MIDINOTERANGE, integers only for the note range) bind variable and the T that follows it: variable must
// then be the first of an array of two.
template <typename T>
UIElement* CreateUIElementT(T& variable, const UIspec& spec, std::function<void(UIElement*)> onChange);

// The pair kinds: the two-value slider (integers and float) and the note range (integers), bound to first
// and second. Any other kind gives an empty vertical group (null for a float note range and for PString).
template <typename T>
UIElement* CreateUIElementT(T& first, T& second, const UIspec& spec,
                            std::function<void(UIElement*)> onChange);
