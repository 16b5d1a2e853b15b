/*
 * Parses a small document, reads a string, a number, an array and a boolean from it, and checks
 * that dumping and parsing again gives an equal value.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

TEST(JsonDependency, ParsesAndDumps)
{
    auto doc = nlohmann::json::parse(R"({"model": "tiny", "n": 3, "tags": ["a", "b"], "ok": true})");
    EXPECT_EQ(doc["model"].get<std::string>(), "tiny");
    EXPECT_EQ(doc["n"].get<int>(), 3);
    EXPECT_EQ(doc["tags"].size(), 2u);
    EXPECT_TRUE(doc["ok"].get<bool>());
    EXPECT_EQ(nlohmann::json::parse(doc.dump()), doc);

    // Bad input is reported without an exception when asked to.
    EXPECT_TRUE(nlohmann::json::parse("{\"a\":", nullptr, false).is_discarded());
}
