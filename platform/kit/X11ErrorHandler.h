#pragma once

// Xlib's own error handler ends the process at the first protocol error, such as a request about a window
// that another client, or a menu closing a moment earlier, has just destroyed. Such an error only means that
// one request did nothing: this handler logs it and the program goes on. For the X11 video driver only.
void InstallX11ErrorHandler();
