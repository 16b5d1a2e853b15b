#pragma once

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

// Runs a Python check with Debian's python3 (the one that has mido) and returns what it printed.
namespace variation_python
{
inline std::string Run(const std::string& folder, const char* script, const std::string& arguments)
{
    const std::string path = folder + "/check.py";
    std::ofstream(path) << script;
    std::string output;
    FILE* pipe = ::popen(("/usr/bin/python3 " + path + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "cannot start python";
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    ::pclose(pipe);
    return output;
}
} // namespace variation_python
