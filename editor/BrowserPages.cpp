/*
 * Keeps one process-wide map from context name to page, which Set changes and Find reads, without
 * a lock and without owning the pages.
 */
#include "editor/BrowserPages.h"

#include <map>
#include <string>

namespace
{
std::map<std::string, UIElement*>& BrowserPageTable()
{
    static std::map<std::string, UIElement*> table;
    return table;
}
} // namespace

namespace browser_pages
{
void Set(const char* contextName, UIElement* page)
{
    // A std::string key must not be built from a null pointer.
    if (contextName == nullptr) return;
    if (page == nullptr)
        BrowserPageTable().erase(contextName);
    else
        BrowserPageTable()[contextName] = page;
}

UIElement* Find(const char* contextName)
{
    if (contextName == nullptr) return nullptr;
    const auto found = BrowserPageTable().find(contextName);
    return found != BrowserPageTable().end() ? found->second : nullptr;
}
} // namespace browser_pages
