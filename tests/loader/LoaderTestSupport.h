#pragma once

#include "loader/LibraryLoader.h"

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

// The start-up log as the start-up panel shows it: kind 0 starts a line, kind 1 ends it with "... OK, " and
// the text, kind 2 is a line "Warning: " and the text.
struct RecordedStartup
{
    std::string log;
    std::vector<std::string> details;
    std::string summary;

    LibraryLogCallback Log()
    {
        return [this](const char* text, int32_t kind)
        {
            if (kind == library_log_kind::kStart)
                log += (log.empty() ? "" : "\n") + std::string(text);
            else if (kind == library_log_kind::kDone)
                log += "... OK, " + std::string(text);
            else
                log += "\nWarning: " + std::string(text);
        };
    }
    SplashProgressCallback Splash()
    {
        return [this](const char* title, const char* detail, const char* text)
        {
            if (std::string(title) != "-") details.push_back("title " + std::string(title));
            if (std::string(detail) != "-") details.push_back(detail);
            summary += text;
        };
    }
    // The log with the instrument step's time and the data folder's path made constant.
    std::string StableLog(const std::string& dataFolder) const
    {
        std::string text = std::regex_replace(log, std::regex("took [0-9]+ usec"), "took N usec");
        for (size_t at = text.find(dataFolder); at != std::string::npos; at = text.find(dataFolder, at))
            text.replace(at, dataFolder.size(), "<data>");
        return text;
    }
};
