#include "editor/NameVariables.h"

#include "library/TextVariables.h"
#include "model/song/Song.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Runs with the local zone fixed, so that the clock reading turns into known texts.
struct FixedZone
{
    FixedZone()
    {
        const char* zone = std::getenv("TZ");
        saved = zone != nullptr ? zone : "";
        had = zone != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~FixedZone()
    {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved;
    bool had = false;
};

std::string Expanded(const char* text)
{
    return ExpandVariables(text).String();
}
} // namespace

TEST(NameVariablesTest, ClockComposerAndTitleFillTheirPlaceholders)
{
    FixedZone zone;
    TextVariables::Clear();
    Song song;
    song.SetName("Night Drive");
    song.composer.SetTo("Ada");
    const std::time_t moment = 1797576305; // 2026-12-18 06:45:05 UTC
    UpdateNameVariables(&song, moment);
    EXPECT_EQ(Expanded("{date} {time}|{datetime}"), "2026-12-18 06:45:05|2026-12-18 06:45:05");
    EXPECT_EQ(Expanded("Recorded in {title} by {composer}"), "Recorded in Night Drive by Ada");

    // A composition without composer or title.
    song.composer.SetTo("");
    song.SetName("");
    UpdateNameVariables(&song, moment + 1);
    EXPECT_EQ(Expanded("Recorded in {title} by {composer} at {time}"),
              "Recorded in  by Composer at 06:45:06");
    UpdateNameVariables(nullptr, moment);
    EXPECT_EQ(Expanded("[{title}] {composer}"), "[] Composer");

    // Another call replaces the values and adds no entries of the same names.
    UpdateNameVariables(&song, moment + 86400);
    EXPECT_EQ(Expanded("{date}"), "2026-12-19");
    TextVariables::Set("date", std::nullopt);
    EXPECT_EQ(Expanded("{date}"), "{date}") << "one entry per name";
    TextVariables::Clear();
}
