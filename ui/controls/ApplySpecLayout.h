#pragma once

class UIElement;
struct UIspec;

// Applies a descriptor's size hints, weights and SF_CLEARLAYOUTRULES to an element. Sizes are UI units,
// turned into pixels by the font manager's size scaling; the unbounded size becomes 64000 pixels.
void ApplySpecLayout(UIElement* element, const UIspec& spec);
