#pragma once

class UIElement;
class UIElementWindow;

// Holds the lock of the window an element is shown in for a change of its subtree made of many steps (a page
// emptied and built again, then its panel re-fitted). Each AddChild takes the lock on its own, and between
// two of them the window's thread may lay the tree out or draw it: a pass over a half-built page caches the
// limits of what it found and sizes the panel or the window for them. An element in no window needs no lock.
class ElementWindowLock
{
public:
    explicit ElementWindowLock(const UIElement* element);
    ~ElementWindowLock();
    ElementWindowLock(const ElementWindowLock&) = delete;
    ElementWindowLock& operator=(const ElementWindowLock&) = delete;

    // The element is in a window that refused its lock (the window is going away): leave the tree alone.
    bool Refused() const { return fRefused; }

private:
    UIElementWindow* fWindow = nullptr;
    bool fRefused = false;
};
