#pragma once

class UIElement;

// The rows of the browsers' token pages: a heading across the two columns, or a token and its meaning.
namespace browser_tokens
{
void AddHeading(UIElement* tokens, UIElement* meanings, const char* heading);
void AddRow(UIElement* tokens, UIElement* meanings, const char* token, const char* meaning);
} // namespace browser_tokens
