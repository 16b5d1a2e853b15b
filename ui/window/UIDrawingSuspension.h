#pragma once

#include <cstdint>

class UIWindowBase;

// For code that changes many elements at once: holds the window lock and keeps the window from drawing for
// its scope, then repaints the whole window once. Nested suspensions repaint once, when the outermost ends.
class UIDrawingSuspension
{
public:
    // A null window suspends nothing; the int is not used.
    explicit UIDrawingSuspension(UIWindowBase* window, int32_t unused = 0);
    ~UIDrawingSuspension();
    UIDrawingSuspension(const UIDrawingSuspension&) = delete;
    UIDrawingSuspension& operator=(const UIDrawingSuspension&) = delete;

    bool HoldsLock() const { return fLocked; }

private:
    UIWindowBase* fWindow;
    bool fRedraw = true;
    bool fLocked = false;
};
