/*
 * Creates a uniquely named folder on construction and deletes it on destruction; callers check
 * ok() before using the path.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A fresh folder under $TMPDIR (else /tmp), removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vq-deps-XXXXXX";
        // mkdtemp replaces the X's in place; on failure fPath stays empty.
        if (mkdtemp(pattern.data())) fPath = pattern;
    }
    ~TempDir()
    {
        if (!fPath.empty())
        {
            // With an error code, remove_all reports failures without throwing from the
            // destructor.
            std::error_code ec;
            std::filesystem::remove_all(fPath, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !fPath.empty(); }
    const std::filesystem::path& path() const { return fPath; }

private:
    std::filesystem::path fPath;
};
