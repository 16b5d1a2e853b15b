#pragma once

#include <functional>

class UIElement;
struct UIspec;

// The pitch-range pair for two separate variables: two note selectors from min to max with a "-" between
// them, kept at least extra apart; the callback gets the selector the user changed. A descriptor that asks
// for no pitch range (kind 61 or SF_MIDINOTERANGE) gives an empty vertical group. Made for short, unsigned
// char and float; the float values are shown truncated to whole notes.
template <typename T>
UIElement* CreateUIElementT2(T& low, T& high, const UIspec& spec, std::function<void(UIElement*)> onChange);

// The note controls both factory families build: value selectors that show MIDI note names and read typed
// names or numbers back.
namespace note_controls
{

// A note selector bound to variable: writes it, then calls onChange with the selector. withLayout applies
// the descriptor's size hints; either way a non-empty label puts it in a label group.
template <typename T>
UIElement* BuildNoteSelector(T& variable, const UIspec& spec, std::function<void(UIElement*)> onChange,
                             bool withLayout);

// A pitch-range pair of selectors of type S bound to low and high of type T. A change of one side writes
// its variable, calls onChange with that selector, and then pushes the other side so that the two stay at
// least the descriptor's extra apart; the pushed variable keeps the exact sum even where its selector can
// only show the end of its range.
template <typename S, typename T>
UIElement* BuildNoteRange(T& low, T& high, const UIspec& spec, std::function<void(UIElement*)> onChange);

} // namespace note_controls
