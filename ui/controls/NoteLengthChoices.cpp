/*
 * Serves one fixed list of note lengths in two ways: filling a menu in the list's order, and
 * testing a tick value by linear search.
 */
#include "ui/controls/NoteLengthChoices.h"

#include "ui/controls/UIUniversalController2T.h"

namespace note_length_choices
{
void AddTo(UIUniversalController2T<int>* field)
{
    for (const choice& length : kChoices)
        field->AddValue(length.label, length.ticks);
}

bool Contains(int32_t ticks)
{
    for (const choice& length : kChoices)
        if (length.ticks == ticks) return true;
    return false;
}
} // namespace note_length_choices
