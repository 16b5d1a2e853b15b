#pragma once

#include "ui/toolkit/UIElement.h"

class UIButton;
class UIList;
class UIString;
class UITextControl;

// The search bar above a list: a search icon, a text field and a reset button side by side. Every change of
// the field's text becomes the list's filter text; the reset button empties the field and with it the filter.
// The filterer does not place itself: its owner adds it where it belongs.
class UIListFilterer : public UIElement
{
public:
    explicit UIListFilterer(UIList* list);

    UIString* Icon() const { return fIcon; }
    UITextControl* Field() const { return fField; }
    UIButton* ResetButton() const { return fReset; }

    // Not owned: the list the field filters.
    UIList* list;

private:
    void ApplyFilter();
    void Reset();

    UIString* fIcon;
    UITextControl* fField;
    UIButton* fReset;
};
