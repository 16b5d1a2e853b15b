#pragma once

#include "framework/PString.h"
#include "ui/controls/UIspec.h"

#include <array>
#include <functional>

class UIElement;
class UIMenuField;
class UIMenuItem;

// The menu fields of the choice-menu descriptors: kind 50 picks one choice and shows it (entries whose label
// starts with "!" ask the user for a value of their own), kind 51 toggles each choice's bits in an integer
// variable. The variable is written before the callback runs and must outlive the field. Built for int,
// short, signed char, unsigned char, float and PString; returns the field, or its label group.
template <typename T>
UIElement* CreateSpecMenuField(T& variable, const UIspec& spec, std::function<void(UIElement*)> onChange);

// How the bound factory's menu fields differ from the typed factory's: they take no layout options, the
// 8-bit fields have no editable entries (a leading "!" is shown), an int reads a typed value as a decimal
// number, and a float field whose first choice is a text leaves its variable alone when a choice is made.
struct SpecMenuFieldStyle
{
    bool applyLayout = true;
    bool editableEntries = true;
    bool boundReading = false;
};
template <typename T>
UIElement* CreateSpecMenuField(T& variable, const UIspec& spec, std::function<void(UIElement*)> onChange,
                               const SpecMenuFieldStyle& style);

// An editable entry's label after its "!": the menu text, the format of the text after a value was entered,
// and the prompt, split at "|" (a run of "|" is one separator; a part opening with a double quote runs to its
// closing quote, a backslash keeping a quote inside). Missing parts are empty.
std::array<PString, 3> SplitEditableMenuLabel(const char* rest);

// How an editable entry asks for its value: a title, the current value as text, and where the answer goes
// (an empty answer re-selects the first entry). By default (and after a null prompter) the field's window
// asks in its modal text layer; a field outside such a window leaves the variable as it is.
using MenuEntryPrompter = std::function<void(UIMenuField* field, const PString& title, const PString& initial,
                                             std::function<void(const PString&)> done)>;
void SetMenuEntryPrompter(MenuEntryPrompter prompter);
// The default prompter: the text prompt of the field's window, below the field. False (nobody is asked) for a
// field outside a window of the window layer.
bool AskForMenuEntryInWindow(UIMenuField* field, const PString& title, const PString& initial,
                             std::function<void(const PString&)> done);
