#pragma once

#include <cstdint>

class UIElement;

// The tag of a row of the chat list: 1 a question, 0 a reply, -1 the waiting row.
int32_t AIChatRowTag(const UIElement* row);
// Puts a UTF-8 text on the clipboard; nothing happens without a platform.
void CopyTextToClipboard(const char* text);
