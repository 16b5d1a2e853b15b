#pragma once

#include "platform/kit/Platform.h"

class UIElementWindow;

// Shows an alert and waits until the user has answered it: in a modal layer of the owner window when one is
// given and can show it, else in the platform's message box. A box of its own is a second window, which on a
// desktop without a window manager may take neither the pointer nor the keys and stays over the main window;
// the layer is part of the window the user is looking at. The owner's own thread (which runs the layer) gets
// the platform's box.
void ShowAlertBox(Platform& platform, UIElementWindow* owner, MessageBoxIcon icon, const char* caption,
                  const char* text);
