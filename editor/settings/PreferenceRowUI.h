#pragma once

class PreferenceCollectionItem;
class UIElement;

// Builds the settings row of one preference item: the control its kind asks for, with the item's label in a
// caption column labelWidth wide, its help text and its choices or range, bound to the item's variable so
// that every change the user makes is written there at once (a text when its editing ends). A number
// outside the item's range is clamped as the row is built and the clamped value written back. When the item
// has a change callback, it hears the new value after each change. The caller owns the row; null for a kind
// the settings window does not know or an item without a variable of its kind.
UIElement* GenerateUI(PreferenceCollectionItem& item, float labelWidth);
