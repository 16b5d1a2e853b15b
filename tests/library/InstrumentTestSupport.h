/*
 * Supplies an in-memory sound-font roster for the Instrument tests and a way to find data files.
 * Constructing a FakeRoster makes it the global roster, so loads, added references and releases
 * made by instruments change the counts kept here; program selections are listed apart from the
 * log.
 */
#pragma once

#include "library/SoundFontRoster.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A sound-font roster that counts references the way the synthesiser's roster does and records every call.
class FakeRoster : public SoundFontRoster
{
public:
    struct Selection
    {
        int32_t font, program, bank, channel;
        bool operator==(const Selection&) const = default;
    };

    FakeRoster() { SetSoundFontRoster(this); }
    // Clears the global instead of restoring an earlier roster, so two of these must not overlap.
    ~FakeRoster() override { SetSoundFontRoster(nullptr); }

    int32_t Load(const char* path) override
    {
        log.push_back("load " + std::string(path));
        // Logged already but given no id or reference, so a retry shows up as a second "load"
        // line.
        if (failing.count(path) != 0) return -1;
        // A path keeps its id even after its font is unloaded: the first path gets 3, and gets 3
        // again when reloaded.
        auto [it, added] = ids.try_emplace(path, nextId);
        if (added) ++nextId;
        ++references[it->second];
        return it->second;
    }
    void Unload(int32_t fontId) override
    {
        log.push_back("unload " + std::to_string(fontId));
        auto it = references.find(fontId);
        if (it == references.end()) return;
        if (--it->second == 0)
        {
            // Erased at zero, so AddReference then fails and only Load can bring the font back.
            references.erase(it);
            ++unloadedFonts;
        }
    }
    bool AddReference(int32_t fontId) override
    {
        log.push_back("reference " + std::to_string(fontId));
        auto it = references.find(fontId);
        if (it == references.end()) return false;
        ++it->second;
        return true;
    }
    void SetChannelProgram(int32_t font, int32_t program, int32_t bank, int32_t channel) override
    {
        selections.push_back({font, program, bank, channel});
    }

    int32_t References(int32_t font) const
    {
        auto it = references.find(font);
        return it == references.end() ? 0 : it->second;
    }

    std::map<std::string, int32_t> failing; // paths that do not load
    std::map<std::string, int32_t> ids;
    std::map<int32_t, int32_t> references;
    std::vector<Selection> selections;
    std::vector<std::string> log;
    int32_t unloadedFonts = 0;
    int32_t nextId = 3;
};

// A file of the shipped data folder.
inline std::string ShippedData(const std::string& relative)
{
    // Unset and empty both fall through to the root found by going up three levels from this
    // header.
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/data/" + relative;
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / relative)
        .string();
}
