#include <gtest/gtest.h>
#include <jack/jack.h>

#include <string>

// Needs no server: only proves the headers and libjack link.
TEST(JackDependency, ReportsItsVersion)
{
    const char* version = jack_get_version_string();
    ASSERT_NE(version, nullptr);
    EXPECT_FALSE(std::string(version).empty());
    EXPECT_GT(jack_port_name_size(), 0);
}
