/*
 * Exercises voicing group text, where semicolons part the fields, commas part the offsets in a
 * field, and a start such as +9: marks an extension. Reading fills VoicingGroupFields, and writing
 * them must give the same text back. The later tests edit whole patterns, a name and @ before
 * groups divided by $, in which a group is found by its number of tone fields.
 */
#include "theory/VoicingGroup.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string GroupText(const PString& text)
{
    return std::string(text.View());
}

TEST(VoicingGroupTest, ReadsWhatItWritesAndRefusesTheRest)
{
    struct Case
    {
        const char* group;
        bool readable;
    };
    const Case cases[] = {
        {"0;0;0", true},
        {"0;-1,0;0", true},
        {";0;0", true},
        {"0;0;0;+9:0", true},
        {"1;1;1;0;0;0;0;+7:;+13:-10,10", true},
        {"0;0;0;+7:1;+9:0;+11:0;+13:0", true},
        {"0;0;0;0;0;0;0;0", false}, // an eighth tone
        {"0;0;0;+9:0;+9:1", false}, // an extension twice
        {"0;0;+9:0;0", false},      // a tone after an extension
        {"0;11;0", false},          // beyond ten octaves
        {"0;-11;0", false},
        {"0;01;0", false}, // a leading zero
        {"0;-0;0", false},
        {"0; 1;0", false},
        {"0;1,,2;0", false},
        {"0;1,;0", false},
        {"0;+5:1;0", false},
        {"\"0;0;0\"", false},
        {"", false},
        {"0;1000;0", false},
    };
    for (const Case& c : cases)
    {
        VoicingGroupFields fields;
        // The 99 is a marker: a refused text must leave it in place, so a failed read may not
        // store even the fields it parsed before the error.
        fields.tones = {{99}};
        const VoicingGroupFields before = fields;
        EXPECT_EQ(ReadVoicingGroup(c.group, &fields), c.readable) << c.group;
        if (!c.readable)
        {
            EXPECT_EQ(fields, before) << c.group;
            continue;
        }
        EXPECT_EQ(GroupText(WriteVoicingGroup(fields)), c.group);
    }
}

TEST(VoicingGroupTest, RefusesAGroupWhoseTableWouldNotFit)
{
    // 7 headers and 8 offsets each stay in the 63 bytes; a few more offsets do not.
    std::string fits;
    std::string tooLong;
    for (int t = 0; t < 7; ++t)
    {
        // Eight offsets a field cost 7 + 7 * 8 = 63 bytes, just the limit; a ninth in each field
        // makes 7 + 7 * 9 = 70.
        const std::string field = "0,1,2,3,4,5,6,7";
        fits += (t > 0 ? ";" : "") + field;
        tooLong += (t > 0 ? ";" : "") + field + ",8";
    }
    // A null result pointer asks for the verdict alone.
    EXPECT_TRUE(ReadVoicingGroup(fits, nullptr));
    EXPECT_FALSE(ReadVoicingGroup(tooLong, nullptr));
}

TEST(VoicingGroupTest, GroupsAreFoundReplacedAndAppendedBySize)
{
    PString text("Drop@0;0;-1$0;0;0;-1$");
    EXPECT_EQ(GroupText(GetVoicingGroup(text, 3)), "0;0;-1");
    EXPECT_EQ(GroupText(GetVoicingGroup(text, 4)), "0;0;0;-1");
    EXPECT_EQ(GroupText(GetVoicingGroup(text, 5)), "");
    // Extension fields do not count as tones.
    EXPECT_EQ(GroupText(GetVoicingGroup(PString("X@0;0;0;+9:0"), 3)), "0;0;0;+9:0");

    // The new text has three tones, so it takes the place of the three-tone group, and the closing
    // $ goes.
    EXPECT_TRUE(SetVoicingGroup(text, PString("-1;0;0")));
    EXPECT_EQ(GroupText(text), "Drop@-1;0;0$0;0;0;-1");
    EXPECT_TRUE(SetVoicingGroup(text, PString("0;0;0;0;1")));
    EXPECT_EQ(GroupText(text), "Drop@-1;0;0$0;0;0;-1$0;0;0;0;1");

    PString named("Custom@");
    EXPECT_TRUE(SetVoicingGroup(named, PString("0;1;0")));
    EXPECT_EQ(GroupText(named), "Custom@0;1;0");

    PString kept("Keep@0;0;0");
    // Both refusals leave the text as it was: 99 is out of range, and a $ would bring in two
    // groups at once.
    EXPECT_FALSE(SetVoicingGroup(kept, PString("0;99;0")));
    EXPECT_FALSE(SetVoicingGroup(kept, PString("0;0;0$0;0;0;0")));
    EXPECT_EQ(GroupText(kept), "Keep@0;0;0");
}

TEST(VoicingGroupTest, RemovesAnExtensionFromTheGroupOfItsSizeOnly)
{
    PString text("V@0;0;0;+9:0;+13:1$0;0;0;0;+9:-1");
    RemoveVoicingExtension(text, 9, 3);
    EXPECT_EQ(GroupText(text), "V@0;0;0;+13:1$0;0;0;0;+9:-1");
    RemoveVoicingExtension(text, 13, 3);
    EXPECT_EQ(GroupText(text), "V@0;0;0$0;0;0;0;+9:-1");
    // An extension the group lacks, or no extension at all, changes nothing.
    RemoveVoicingExtension(text, 7, 4);
    RemoveVoicingExtension(text, 5, 4);
    EXPECT_EQ(GroupText(text), "V@0;0;0$0;0;0;0;+9:-1");
}

} // namespace
