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

// Answers every alert box still waiting in ShowAlertBox as if the user had pressed OK, so that a quit request
// (a signal, the window's close button) reaches a program whose start-up waits for an answer. The layers stay
// until their window closes. laterToo: every later alert is answered as it comes, without being shown, until
// ResumeAlertBoxes (a quit during the start-up, which has alerts still to come that nobody would answer).
void DismissAlertBoxes(bool laterToo = false);
void ResumeAlertBoxes();
