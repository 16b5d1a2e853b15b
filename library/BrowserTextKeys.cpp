#include "library/BrowserTextKeys.h"

#include "library/BrowserRecordTexts.h"

#include <iterator>

BrowserTextKeys::Key BrowserTextKeys::Share(text which, std::string_view templ, uint64_t pathsEpoch)
{
    std::unordered_map<std::string, std::weak_ptr<shared_key>>& keys = fKeys[static_cast<size_t>(which)];
    const std::string wanted(templ);
    if (const auto found = keys.find(wanted); found != keys.end())
        if (Key held = found->second.lock()) return held;
    // Templates typed one character at a time leave keys nobody holds.
    for (auto at = keys.begin(); at != keys.end();)
        at = at->second.expired() ? keys.erase(at) : std::next(at);
    auto made = std::make_shared<shared_key>(shared_key{NewBrowserTextStamp(), pathsEpoch});
    keys[wanted] = made;
    return made;
}
