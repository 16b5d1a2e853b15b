#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// The keys of the texts the browsers of one database keep with its records (BrowserRecordTexts.h), shared
// by template: two editors' browsers that group or sort a library alike make its records' texts under one
// key, so that what one of them made serves the other, where each made them all again under a key of its
// own whenever it took the shared tables back. A browser renewing a key (something the texts read changed)
// renews it for every browser that shares it: they show the same records through the same template.
// Everything here runs under the database's lock.
class BrowserTextKeys
{
public:
    // One template's key, held by each browser that uses the template for that text; the paths epoch it
    // was last renewed for, so that the browsers finding the paths rewritten renew it once between them.
    struct shared_key
    {
        uint64_t key = 0;
        uint64_t pathsEpoch = 0;
    };
    using Key = std::shared_ptr<shared_key>;

    // What a browser makes through its templates.
    enum class text : uint8_t
    {
        display,
        filter,
        group,
        sort,
    };

    // The key of the template for that text, made when no browser holds one (the ones no browser holds any
    // more are let go meanwhile).
    Key Share(text which, std::string_view templ, uint64_t pathsEpoch);

private:
    std::unordered_map<std::string, std::weak_ptr<shared_key>> fKeys[4];
};
