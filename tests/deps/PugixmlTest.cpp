/*
 * Parses a small score with pugixml, reads it by child access and by XPath, and checks that
 * malformed XML is refused.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

TEST(PugixmlDependency, ParsesAndQueries)
{
    pugi::xml_document doc;
    pugi::xml_parse_result result =
        doc.load_string("<score version='3'><part id='P1'><name>Piano</name></part></score>");
    ASSERT_TRUE(result) << result.description();
    pugi::xml_node score = doc.child("score");
    EXPECT_EQ(score.attribute("version").as_int(), 3);
    EXPECT_EQ(std::string(score.child("part").child_value("name")), "Piano");
    EXPECT_EQ(std::string(doc.select_node("//part/@id").attribute().value()), "P1");

    pugi::xml_document bad;
    // The part element is still open when score closes, so the parse result converts to false.
    EXPECT_FALSE(bad.load_string("<score><part></score>"));
}
