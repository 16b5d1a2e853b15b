#pragma once

#include <functional>

class UIElement;
struct OptionDescriptor;
class SharedOptionDescriptor;
struct UIspec;

// The engine keeps the descriptors it adjusts itself as plain OptionDescriptor records (the user interface is
// out of its reach); this turns one into the control descriptor the factories read, field by field, with
// integer choices.
UIspec ToUIspec(const OptionDescriptor& descriptor);

// The bound factory over a shared engine descriptor: a copy taken under its lock, converted, then built as
// CreateUIElementFor builds any descriptor.
UIElement* CreateUIElementFor(int& variable, const SharedOptionDescriptor& descriptor,
                              std::function<void()> onChange);
