/*
 * Tests how an object's members are bound to names, so that loading fills them from a message's
 * entries and saving writes them back. Settings registers its members as its binders are
 * constructed, Explicit through Bind calls in its constructor. Change and ExpectChanged frame a
 * save and reload, while ExpectDefaults states what a load leaves when entries are missing. Arrays
 * and nested objects then keep their contents, whereas the other members are reset.
 */
#include "framework/Object.h"

#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/PString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Bound inside Settings: its byte form is an int32 and a text.
class Inner : public Object
{
public:
    int32_t number = 0;
    PString label;
    // Stays -1 until Unflatten runs, so a test can tell "never asked to read" from "given no
    // bytes".
    int32_t remainingAtUnflatten = -1;

    void Flatten(PBuffer* out) const override
    {
        out->AddInt32(number);
        out->AddString(label.String());
    }
    int32_t Unflatten(PBuffer* in) override
    {
        // Taken before the first read, so that it measures everything the object was given.
        remainingAtUnflatten = in->Remaining();
        int32_t value = 0;
        // Reading into a local keeps number unchanged when the bytes run out.
        if (!in->ReadInt32(&value)) return -1;
        number = value;
        in->ReadString(label);
        return 0;
    }
};

// One member of every kind, bound through binder members in declaration order.
class Settings : public Object
{
public:
    int8_t i8 = 0;
    // The last argument is the value a load gives when no entry matches: -5 here, whatever the
    // member held before.
    [[no_unique_address]] Binding i8Binding{this, &i8, "i8", -5};
    uint8_t u8 = 7;
    [[no_unique_address]] Binding u8Binding{this, &u8, "u8"};
    int16_t i16 = 0;
    [[no_unique_address]] Binding i16Binding{this, &i16, "i16", 300};
    int32_t i32 = 0;
    [[no_unique_address]] Binding i32Binding{this, &i32, "i32", 70000};
    float f = 0.0f;
    [[no_unique_address]] Binding fBinding{this, &f, "f", 1.5f};
    PString text;
    [[no_unique_address]] Binding textBinding{this, &text, "text", "hello"};
    PRect rect;
    [[no_unique_address]] Binding rectBinding{this, &rect, "rect", PRect(1, 2, 3, 4)};
    PPoint point;
    [[no_unique_address]] Binding pointBinding{this, &point, "point", PPoint(5, 6)};
    Inner inner;
    [[no_unique_address]] Binding innerBinding{this, &inner, "inner"};
    int32_t widths[4] = {1, 2, 3, 4};
    // Arrays and objects are bound without a default; with no matching entry a load leaves them as
    // they are.
    [[no_unique_address]] Binding widthsBinding{this, &widths, "widths"};
    int32_t after = 0;
    [[no_unique_address]] Binding afterBinding{this, &after, "after", 9};
    PRect frames[2] = {PRect(0, 0, 10, 10), PRect(5, 5, 15, 15)};
    [[no_unique_address]] Binding framesBinding{this, &frames, "frames"};

    Settings() = default;
    // The body runs after all member initializers, so every binding is registered before the load
    // starts.
    explicit Settings(const PMessage& state) { LoadBindings(&state); }
};

void ExpectDefaults(const Settings& s)
{
    EXPECT_EQ(s.i8, -5);
    EXPECT_EQ(s.u8, 0); // 'UBYT' bindings have no default of their own
    EXPECT_EQ(s.i16, 300);
    EXPECT_EQ(s.i32, 70000);
    EXPECT_EQ(s.f, 1.5f);
    EXPECT_STREQ(s.text.String(), "hello");
    EXPECT_EQ(s.rect, PRect(1, 2, 3, 4));
    EXPECT_EQ(s.point, PPoint(5, 6));
    EXPECT_EQ(s.after, 9);
}

// Every bound member gets a value unlike its default. The array elements not set here, such as
// widths[1] and frames[0], show later that whole arrays are carried and not just the changed
// parts.
void Change(Settings& s)
{
    s.i8 = 12;
    s.u8 = 250;
    s.i16 = -1234;
    s.i32 = -123456789;
    s.f = -0.25f;
    s.text = "a longer text that lives on the heap";
    s.rect = PRect(10, 20, 30, 40);
    s.point = PPoint(-1, 2.5f);
    s.inner.number = 42;
    s.inner.label = "inner label";
    s.widths[0] = 100;
    s.widths[3] = -400;
    s.after = 77;
    s.frames[1] = PRect(1, 1, 2, 2);
}

void ExpectChanged(const Settings& s)
{
    EXPECT_EQ(s.i8, 12);
    EXPECT_EQ(s.u8, 250);
    EXPECT_EQ(s.i16, -1234);
    EXPECT_EQ(s.i32, -123456789);
    EXPECT_EQ(s.f, -0.25f);
    EXPECT_STREQ(s.text.String(), "a longer text that lives on the heap");
    EXPECT_EQ(s.rect, PRect(10, 20, 30, 40));
    EXPECT_EQ(s.point, PPoint(-1, 2.5f));
    EXPECT_EQ(s.inner.number, 42);
    EXPECT_STREQ(s.inner.label.String(), "inner label");
    EXPECT_EQ(s.widths[0], 100);
    EXPECT_EQ(s.widths[1], 2);
    EXPECT_EQ(s.widths[3], -400);
    EXPECT_EQ(s.after, 77);
    EXPECT_EQ(s.frames[0], PRect(0, 0, 10, 10));
    EXPECT_EQ(s.frames[1], PRect(1, 1, 2, 2));
}

TEST(Object, BindingsAreRecordedInDeclarationOrder)
{
    const Settings s;
    const char* names[] = {"i8",   "u8",    "i16",   "i32",    "f",     "text",
                           "rect", "point", "inner", "widths", "after", "frames"};
    ASSERT_EQ(s.CountBindings(), 12);
    for (int i = 0; i < s.CountBindings(); ++i)
        EXPECT_STREQ(s.BindingAt(i)->name, names[i]) << i;
    // An index past either end gives null; 12 is one past the last binding.
    EXPECT_EQ(s.BindingAt(12), nullptr);
    EXPECT_EQ(s.BindingAt(-1), nullptr);
    EXPECT_TRUE(s.BindingAt(9)->IsArray());  // 4 int32
    EXPECT_TRUE(s.BindingAt(11)->IsArray()); // 2 rectangles
    EXPECT_FALSE(s.BindingAt(6)->IsArray()); // 1 rectangle
}

TEST(Object, EmptyMessageGivesDefaultsAndKeepsArraysAndObjects)
{
    Settings s;
    // Changed first, so that the defaults found below must come from the load and not from
    // construction.
    Change(s);
    const PMessage empty;
    s.LoadBindings(&empty);
    ExpectDefaults(s);
    EXPECT_EQ(s.inner.number, 42);
    EXPECT_EQ(s.inner.remainingAtUnflatten, -1) << "a missing object is not asked to read";
    EXPECT_EQ(s.widths[0], 100);
    EXPECT_EQ(s.frames[1], PRect(1, 1, 2, 2));
}

TEST(Object, SavedValuesComeBackThroughTheFlatForm)
{
    Settings source;
    Change(source);
    PMessage state;
    source.SaveBindings(&state);

    PMessage reread;
    const std::vector<uint8_t> flat = state.Flattened();
    ASSERT_EQ(reread.Unflatten(flat.data(), flat.size()), 0);
    // This object starts from its initializers, so the changed values can only have come out of
    // the flat bytes.
    const Settings restored(reread);
    ExpectChanged(restored);
}

TEST(Object, SaveWritesOneEntryPerMemberAfterOtherNames)
{
    Settings s;
    Change(s);
    PMessage state;
    state.AddInt32("unrelated", 1);
    state.AddString("i32", "an entry of another type under a bound name");
    state.AddInt32("i32", 5);
    // Both entries already named "i32" go, whatever their type, and a single new one takes its
    // place in binding order, after "i16". "unrelated" is not bound, so it stays first.
    s.SaveBindings(&state);
    s.SaveBindings(&state); // saving again replaces, never duplicates

    struct Row
    {
        const char* name;
        uint32_t type;
        uint32_t size;
    };
    const uint32_t textSize = uint32_t(std::strlen("a longer text that lives on the heap") + 1);
    // Sizes are in bytes and texts count their terminator: "inner" is an int32 plus the 11
    // characters of "inner label" and a zero, 4 + 12. The arrays are 4 * 4 = 16 and 2 * 16 = 32.
    const Row expected[] = {
        {"unrelated", FourCC("LONG"), 4},   {"i8", FourCC("BYTE"), 1},      {"u8", FourCC("UBYT"), 1},
        {"i16", FourCC("SHRT"), 2},         {"i32", FourCC("LONG"), 4},     {"f", FourCC("FLOT"), 4},
        {"text", FourCC("CSTR"), textSize}, {"rect", FourCC("RECT"), 16},   {"point", FourCC("BPNT"), 8},
        {"inner", FourCC("PBUF"), 4 + 12},  {"widths", FourCC("PBUF"), 16}, {"after", FourCC("LONG"), 4},
        {"frames", FourCC("PBUF"), 32},
    };
    ASSERT_EQ(state.CountEntries(), int(std::size(expected)));
    for (int i = 0; i < state.CountEntries(); ++i)
    {
        const message_entry* entry = state.EntryAt(i);
        EXPECT_STREQ(entry->name, expected[i].name) << i;
        EXPECT_EQ(entry->type, expected[i].type) << expected[i].name;
        EXPECT_EQ(entry->size, expected[i].size) << expected[i].name;
    }
    int32_t widths[4];
    // Copying the bytes out avoids relying on the alignment of the entry's data.
    std::memcpy(widths, state.FindEntry("widths", FourCC("PBUF"))->Data(), 16);
    EXPECT_EQ(widths[0], 100);
    EXPECT_EQ(widths[3], -400);
}

TEST(Object, EntriesOfAnotherTypeOrNameCountAsMissing)
{
    PMessage state;
    state.AddFloat("i32", 3.0f); // right name, wrong type
    state.AddInt32("I8", 1);     // names compare case-sensitively
    state.AddInt32("text", 5);   // strings need 'CSTR'
    state.AddInt32("widths", 5); // arrays need 'PBUF'
    state.AddFloat("f", 2.0f);
    state.AddFloat("f", 3.0f); // the first entry of the name and type wins
    state.AddInt16("point", 3);
    Settings s;
    // Starting from changed values separates the two outcomes: i32, i8, text and point fall back
    // to their defaults, while widths, whose entry does not match either, keeps its 100.
    Change(s);
    s.LoadBindings(&state);
    EXPECT_EQ(s.i32, 70000);
    EXPECT_EQ(s.i8, -5);
    EXPECT_STREQ(s.text.String(), "hello");
    EXPECT_EQ(s.widths[0], 100);
    EXPECT_EQ(s.f, 2.0f);
    EXPECT_EQ(s.point, PPoint(5, 6));
}

TEST(Object, ArrayEntriesFillAtMostTheMember)
{
    Settings s;
    // 24 bytes for a member of 16: the copy stops after four elements, and 15 and 16 are dropped.
    const int32_t longer[6] = {11, 12, 13, 14, 15, 16};
    PMessage state;
    state.AddData("widths", FourCC("PBUF"), uint32_t(sizeof longer), longer);
    s.LoadBindings(&state);
    EXPECT_EQ(s.widths[0], 11);
    EXPECT_EQ(s.widths[3], 14);
    EXPECT_EQ(s.after, 9); // the neighbour got its own default, not bytes 16 and up

    const int32_t shorter[2] = {-1, -2};
    // The first entry of a name and type wins, so the longer one has to go before the shorter can
    // be seen.
    state.RemoveName("widths");
    state.AddData("widths", FourCC("PBUF"), uint32_t(sizeof shorter), shorter);
    s.LoadBindings(&state);
    EXPECT_EQ(s.widths[0], -1);
    EXPECT_EQ(s.widths[1], -2);
    // Eight bytes replace two elements; the other two still hold 13 and 14 from the previous load.
    EXPECT_EQ(s.widths[2], 13);
    EXPECT_EQ(s.widths[3], 14);
}

TEST(Object, ObjectsReadTheirOwnBytesFromTheStart)
{
    PBuffer bytes;
    bytes.AddInt32(5);
    bytes.AddString("five");
    PMessage state;
    state.AddData("inner", FourCC("PBUF"), uint32_t(bytes.Length()), bytes.Data());
    state.AddInt32("after", 11);
    Settings s;
    s.LoadBindings(&state);
    EXPECT_EQ(s.inner.number, 5);
    EXPECT_STREQ(s.inner.label.String(), "five");
    // 4 bytes for the int32 and 5 for "five" with its terminator.
    EXPECT_EQ(s.inner.remainingAtUnflatten, 9) << "the object sees exactly the entry's bytes";
    EXPECT_EQ(s.after, 11);

    // Bytes the object refuses do not stop the members after it.
    const uint8_t tooShort[2] = {1, 2};
    state.MakeEmpty();
    state.AddData("inner", FourCC("PBUF"), 2, tooShort);
    state.AddInt32("after", 12);
    s.LoadBindings(&state);
    // Two bytes cannot fill an int32, so Unflatten returns -1 before assigning and the 5 from the
    // first load remains.
    EXPECT_EQ(s.inner.number, 5);
    EXPECT_EQ(s.after, 12);
}

class Explicit : public Object
{
public:
    int32_t table[3] = {};
    int32_t single = 0;
    PString text;
    Inner* none = nullptr;

    Explicit(const char* longName, const char* longDefault)
    {
        // A size larger than one int32, here 12 bytes for three, makes the binding an array.
        BindInt32Sized(this, table, sizeof table, "table", 8);
        BindInt32Sized(this, &single, 0, longName, 8); // size 0: a single value
        BindString(this, &text, 16, "text", longDefault);
        BindObject(this, none, "none");
        // With no object to register on, this call is ignored, which leaves four bindings.
        BindInt32(nullptr, &single, 4, "dropped", 0);
    }
};

TEST(Object, ExplicitBindingsCutNamesAndDefaults)
{
    const std::string longName(40, 'n');
    const std::string longDefault(200, 'd');
    Explicit e(longName.c_str(), longDefault.c_str());
    ASSERT_EQ(e.CountBindings(), 4);
    // A name of 40 characters is cut to 31; the default text of 200 is cut to 127 in the same way.
    EXPECT_EQ(std::string(e.BindingAt(1)->name), longName.substr(0, 31));
    EXPECT_TRUE(e.BindingAt(0)->IsArray());
    EXPECT_FALSE(e.BindingAt(1)->IsArray());

    const PMessage empty;
    e.LoadBindings(&empty);
    // The default 8 applies because size 0 made this a single value; an array would have been left
    // alone.
    EXPECT_EQ(e.single, 8);
    EXPECT_EQ(std::string(e.text.String()), longDefault.substr(0, 127));

    PMessage state;
    e.single = 3;
    e.SaveBindings(&state);
    // The entry is saved under the shortened name, so a lookup has to use that one.
    EXPECT_EQ(state.GetInt32(longName.substr(0, 31).c_str()), 3);
    // A null object still leaves an (empty) entry, and loading it leaves the pointer alone.
    ASSERT_NE(state.FindEntry("none", FourCC("PBUF")), nullptr);
    EXPECT_EQ(state.FindEntry("none", FourCC("PBUF"))->size, 0u);
    e.LoadBindings(&state);
    EXPECT_EQ(e.none, nullptr);

    // A null message makes both calls do nothing: single keeps its 3, where an empty message would
    // have reset it to 8.
    e.LoadBindings(nullptr);
    e.SaveBindings(nullptr);
    EXPECT_EQ(e.single, 3);
}

} // namespace
