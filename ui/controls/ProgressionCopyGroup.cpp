/*
 * Holds the name in a function-local static, set on the first call and shared by reference.
 */
#include "ui/controls/ProgressionCopyGroup.h"

#include "framework/PString.h"

PString& ProgressionCopyGroup()
{
    static PString group = []
    {
        PString initial;
        initial.SetTo("Joyful progressions");
        return initial;
    }();
    return group;
}
