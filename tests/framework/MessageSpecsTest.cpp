/*
 * Checks how a message is filled from a list of specs, each a type prefix, a colon and a field
 * name, paired with a value. One test covers the prefixes and the narrowing of integers that are
 * too wide, the other the specs that are skipped and the null that ends the list.
 */
#include "framework/MessageSpecs.h"
#include "framework/PMessage.h"

#include <gtest/gtest.h>

TEST(BuildMessageFromSpecs, AddsOneFieldPerSpec)
{
    // Float specs take the address of the value, while integers are passed directly.
    float gain = 0.75f;
    int marker = 0;
    PMessage message(FourCC("xxxx"));
    message.AddInt32("old", 1);
    BuildMessageFromSpecs(nullptr, &message, FourCC("dlg "),
                          {{"b:on", 2},
                           {"f:gain", &gain},
                           {"i:count", 0x1'0000'0005LL},
                           {"i32:message", -3},
                           {"i16:short", 0x12345},
                           {"i8:byte", 0x1FF},
                           {"p:handler", &marker},
                           {"s:title", "Export"}});
    EXPECT_EQ(message.what, FourCC("dlg "));
    EXPECT_EQ(message.GetInt32("old"), 1); // existing fields stay

    struct Row
    {
        const char* name;
        uint32_t type;
    };
    // Both "i" and "i32" produce an Int32 field.
    constexpr Row kRows[] = {{"on", message_type::Bool},         {"gain", message_type::Float},
                             {"count", message_type::Int32},     {"message", message_type::Int32},
                             {"short", message_type::Int16},     {"byte", message_type::Int8},
                             {"handler", message_type::Pointer}, {"title", message_type::String}};
    for (const Row& row : kRows)
        EXPECT_NE(message.FindEntry(row.name, row.type), nullptr) << row.name;

    EXPECT_TRUE(message.GetBool("on"));
    EXPECT_EQ(message.GetFloat("gain"), 0.75f);
    // Wide values keep their low bits: 0x100000005 becomes 5 in 32 bits, 0x12345 becomes 0x2345 in
    // 16, and 0x1FF becomes 0xFF in 8, which reads as -1.
    EXPECT_EQ(message.GetInt32("count"), 5);
    EXPECT_EQ(message.GetInt32("message"), -3);
    EXPECT_EQ(message.GetInt16("short"), 0x2345);
    EXPECT_EQ(message.GetInt8("byte"), -1);
    EXPECT_EQ(message.GetPointer("handler"), &marker);
    EXPECT_STREQ(message.GetString("title"), "Export");
}

TEST(BuildMessageFromSpecs, SkipsUnknownSpecsAndStopsAtNull)
{
    PMessage message;
    BuildMessageFromSpecs(
        nullptr, &message, FourCC("abcd"),
        {{"x:odd", 1}, {"nocolon", 2}, {"f:nowhere", nullptr}, {"i:kept", 3}, {nullptr, 0}, {"i:after", 4}});
    // An unknown prefix, a missing colon and a null float address each skip one spec only, so
    // "kept" is still reached.
    EXPECT_EQ(message.CountEntries(), 1);
    EXPECT_EQ(message.GetInt32("kept"), 3);
    EXPECT_EQ(message.FindEntry("after", message_type::Any), nullptr);
}
