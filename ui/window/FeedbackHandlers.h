#pragma once

#include <functional>

class UIElement;
class UIWindowBase;

// The two feedback handlers a window's owner installs with SetFeedbackHandler. Both run on the window's
// feedback looper and keep at most one feedback layer: the entries' bubble replaces the layer's element, or
// opens it, or (no entry shown) the layer closes.
//
// The default handler places the bubble to the left of an element of its owner's choosing (at its top, one
// base font size away); without one the bubble stands at the window's top-right corner.
std::function<void(UIWindowBase*)> GetDefaultFeedbackHandler(std::function<UIElement*(UIWindowBase*)> anchor);
// The big bubble, centred in the window.
std::function<void(UIWindowBase*)> GetBigInfoFeedbackHandler();
