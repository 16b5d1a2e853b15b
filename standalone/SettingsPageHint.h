#pragma once

class PMessage;
class UIWindowBase;

// 'morH' of the settings pages' "Hints..." buttons: the message's "text" in a bubble to the right of its
// "button". Nothing when the button is not in the window (a page closed since it was pressed). True when a
// bubble opened.
bool ShowSettingsPageHint(UIWindowBase& window, const PMessage& message);
