#pragma once

#include "framework/PString.h"

#include <functional>

class UIElement;

// One-line option controls: the descriptor as text, parsed as the variable's type needs (integers in integer
// mode, floats in real mode, texts in text mode), built by the typed factory, which binds the variable,
// writes it on every user change and then calls the callback with the control. The returned element
// belongs to the caller. The pair forms build pitch ranges.
UIElement* CreateUIElementFor(int& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange);
UIElement* CreateUIElementFor(short& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange);
UIElement* CreateUIElementFor(signed char& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange);
UIElement* CreateUIElementFor(unsigned char& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange);
UIElement* CreateUIElementFor(float& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange);
UIElement* CreateUIElementFor(PString& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange);
UIElement* CreateUIElementFor(short& low, short& high, const char* descriptor,
                              std::function<void(UIElement*)> onChange);
UIElement* CreateUIElementFor(unsigned char& low, unsigned char& high, const char* descriptor,
                              std::function<void(UIElement*)> onChange);
UIElement* CreateUIElementFor(float& low, float& high, const char* descriptor,
                              std::function<void(UIElement*)> onChange);
// A button without a variable.
UIElement* CreateUIElementFor(const char* descriptor, std::function<void(UIElement*)> onClick);

// A plain element from a short text: "<->" or "<...>" a flexible spacer, "<--->" a separator line, "<12>" a
// fixed gap of 12 UI units, "[text]" a push button, a caption ending in ':' (or carrying "<AUTO>") a label
// group, any other text a text line. Null for an unknown "<...>" token.
UIElement* CreateUIElementFromText(const char* text);
