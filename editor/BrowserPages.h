#pragma once

class UIElement;

// The pages of the library browsers by context name, for the song editor that docks them: each browser
// names its panel when it builds it and withdraws it when it goes. Window thread only.
namespace browser_pages
{
void Set(const char* contextName, UIElement* page);
// Null for a browser that is not built.
UIElement* Find(const char* contextName);
} // namespace browser_pages
