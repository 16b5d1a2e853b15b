/*
 * Checks how PValue stores, copies, converts and changes its content, and how it tells its
 * listeners. A value holds a number in place, owns a string or block, or refers to a variable
 * elsewhere, and the tests show what copies share in each case. The Change calls return whether
 * the content became different, and only then are listeners told; NotifyChanged tells them
 * regardless. The last tests let listeners edit the list or destroy the value while a walk over it
 * is under way.
 */
#include "framework/PValue.h"

#include "framework/PMessage.h"
#include "framework/PString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace p_value_test
{

namespace
{

// Makes a std::string so that EXPECT_EQ compares characters and not addresses.
std::string Text(const PString& s)
{
    return s.String();
}

TEST(PValue, HoldsNumbersInPlace)
{
    PValue v(-17);
    EXPECT_EQ(v.Type(), FourCC("LONG"));
    EXPECT_FALSE(v.IsReference());
    EXPECT_EQ(v.GetInt32(), -17);
    EXPECT_EQ(v.GetFloat(), -17.0f);
    EXPECT_EQ(v.Size(), 0);
    EXPECT_EQ(v.CountListeners(), 0);
    v.NotifyChanged(); // no listeners: nothing happens

    EXPECT_TRUE(PValue().IsEmpty());
    EXPECT_EQ(PValue().Type(), FourCC("ANYT"));
    EXPECT_EQ(PValue().GetInt32(), 0);
    EXPECT_EQ(Text(PValue().GetString()), "");

    // Floating values convert toward zero and saturate instead of overflowing.
    EXPECT_EQ(PValue::Float(-2.75f).GetInt32(), -2);
    // Converting a float outside the int32 range, or a NaN, with a plain cast is undefined in C++,
    // so these cases need handling before the cast.
    EXPECT_EQ(PValue::Float(1e20f).GetInt32(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(PValue::Float(std::nanf("")).GetInt32(), 0);
}

TEST(PValue, CopiesOfAReferenceShareTheVariable)
{
    int32_t variable = 5;
    {
        const PValue original = PValue::Refer(&variable);
        // The top bit is added to the plain type code and marks data reached through a pointer.
        EXPECT_EQ(original.Type(), FourCC("LONG") | 0x80000000u);
        EXPECT_TRUE(original.IsReference());
        {
            PValue copy(original);
            EXPECT_EQ(copy.GetPointer(), &variable);
            // Writes through the shared pointer, so original reads 9 although only the copy was
            // changed, and still does after the copy is destroyed.
            EXPECT_TRUE(copy.ChangeInt32(9));
        }
        EXPECT_EQ(original.GetInt32(), 9);
    }
    EXPECT_EQ(variable, 9); // destroying both left the variable alone

    PString owned("kept");
    {
        PValue ref = PValue::Refer(&owned);
        PValue copy(ref);
        EXPECT_EQ(copy.Type(), 0xD0535452u);
        EXPECT_TRUE(copy.ChangeString("changed"));
    }
    EXPECT_EQ(Text(owned), "changed");
}

TEST(PValue, CopiesOfOwnedDataAreSeparate)
{
    PValue original = PValue::String("abc");
    PValue copy(original);
    EXPECT_TRUE(copy.ChangeString("xyz"));
    EXPECT_EQ(Text(original.GetString()), "abc");
    EXPECT_EQ(Text(copy.GetString()), "xyz");

    // An owned string slot without a string stays without one when copied.
    const PValue noString = PValue::String(static_cast<const char*>(nullptr));
    PValue noStringCopy(noString);
    EXPECT_EQ(noStringCopy.Type(), FourCC("PSTR"));
    EXPECT_EQ(noStringCopy.GetPointer(), nullptr);
    EXPECT_TRUE(noStringCopy.ChangeString("made"));
    EXPECT_EQ(Text(noStringCopy.GetString()), "made");

    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    const PValue block = PValue::Block(bytes, 5);
    const PValue blockCopy(block);
    // This code has the top bit set as well, yet the copy has its own bytes. The bit alone does
    // not tell whether copies share data.
    EXPECT_EQ(blockCopy.Type(), 0xD3545255u);
    EXPECT_EQ(blockCopy.Size(), 5);
    EXPECT_NE(blockCopy.BlockData(), block.BlockData());
    EXPECT_EQ(std::memcmp(blockCopy.BlockData(), bytes, 5), 0);

    // Assignment replaces owned data without leaking or sharing it (checked under the sanitizers).
    PValue target = PValue::Block(bytes, 3);
    target = original;
    EXPECT_EQ(Text(target.GetString()), "abc");
    target = block;
    EXPECT_EQ(target.Size(), 5);
    target = std::move(copy);
    EXPECT_EQ(Text(target.GetString()), "xyz");
    // The move hands the string over and leaves the source an empty value.
    EXPECT_TRUE(copy.IsEmpty());
    PValue& same = target; // assigned to itself through another name
    // The string must survive this: freeing the target's data before copying the source would lose
    // it, as both are the same object.
    target = same;
    EXPECT_EQ(Text(target.GetString()), "xyz");
}

TEST(PValue, StringsAndPointersByType)
{
    PString elsewhere("elsewhere");
    const char* cText = "c text";
    int marker = 0;
    void* pointerVariable = &marker;

    EXPECT_EQ(Text(PValue::String("owned").GetString()), "owned");
    EXPECT_EQ(Text(PValue::Refer(&elsewhere).GetString()), "elsewhere");
    const PValue text = PValue::ReferToText(cText);
    EXPECT_EQ(text.Type(), 0xC3484152u);
    EXPECT_EQ(Text(text.GetString()), "c text");
    EXPECT_EQ(Text(PValue(5).GetString()), "");
    EXPECT_EQ(Text(PValue::Pointer(&marker).GetString()), "");

    const PValue pointer = PValue::Pointer(&marker);
    EXPECT_EQ(pointer.GetPointer(), &marker);
    const PValue pointerRef = PValue::Refer(&pointerVariable);
    EXPECT_EQ(pointerRef.Type(), 0xD04E5452u);
    EXPECT_EQ(pointerRef.GetPointer(), &marker);
    // The value refers to the variable, not to what it pointed at, so GetPointer reads the new
    // content on the next call.
    pointerVariable = nullptr;
    EXPECT_EQ(pointerRef.GetPointer(), nullptr);
    EXPECT_EQ(PValue::ReferToText(cText).GetPointer(), cText); // other types: the value field
}

TEST(PValue, ChangeStoresConvertsAndNotifiesOnlyOnADifference)
{
    int calls = 0;
    float variable = 1.0f;
    PValue ref = PValue::Refer(&variable);
    ref.AddListener([&](PValue*) { ++calls; });
    EXPECT_FALSE(ref.ChangeFloat(1.0f));
    // The int32 is converted to the variable's type before comparing: 1 becomes 1.0f, which is
    // already there, so no listener is told.
    EXPECT_FALSE(ref.ChangeInt32(1));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(ref.ChangeFloat(2.5f));
    EXPECT_EQ(variable, 2.5f);
    EXPECT_EQ(ref.GetInt32(), 2);
    EXPECT_EQ(calls, 1);

    PValue number(3);
    number.AddListener([&](PValue*) { ++calls; });
    EXPECT_FALSE(number.ChangeFloat(3.9f)); // truncated to the held int32: no difference
    // Truncates toward zero to -4, which differs from the held 3.
    EXPECT_TRUE(number.ChangeFloat(-4.9f));
    EXPECT_EQ(number.GetInt32(), -4);
    EXPECT_EQ(calls, 2);

    uint8_t byte = 0;
    PValue byteRef = PValue::ReferToNumber(FourCC("UBYT"), &byte);
    EXPECT_TRUE(byteRef.ChangeInt32(200));
    EXPECT_EQ(byte, 200);
    // Only numeric type codes are accepted here; any other gives an empty value, not a reference.
    EXPECT_TRUE(PValue::ReferToNumber(FourCC("CSTR"), &byte).IsEmpty());

    PValue pointer = PValue::Pointer(&calls);
    EXPECT_FALSE(pointer.ChangeInt32(1));
    EXPECT_FALSE(pointer.ChangeString("x"));
    // A reference to null has nowhere to store anything, so the change is refused and reports
    // false.
    EXPECT_FALSE(PValue::Refer(static_cast<int32_t*>(nullptr)).ChangeInt32(1));
    EXPECT_FALSE(PValue::Refer(static_cast<PString*>(nullptr)).ChangeString("x"));
}

// What a listener saw, in order.
struct Log
{
    std::vector<std::string> calls;
};

// The data pointer is the one given to AddListener, here the test's Log.
void LogFunction(PValue* value, void* data)
{
    static_cast<Log*>(data)->calls.push_back("function " + std::to_string(value->GetInt32()));
}

// A delivery function gets no data pointer of its own, so TestDelivery finds its log here. It must
// be set before a context listener is notified.
Log* gDeliveryLog = nullptr;

void TestDelivery(Context* target, PMessage* message)
{
    void* item = nullptr;
    // The message carries the changed value as a pointer under this name, and its what is the code
    // given to AddListener.
    message->FindPointer("dataitem", &item);
    gDeliveryLog->calls.push_back("context " + std::to_string(reinterpret_cast<uintptr_t>(target)) + " " +
                                  std::to_string(message->what) + " " +
                                  std::to_string(static_cast<PValue*>(item)->GetInt32()));
}

TEST(PValue, NotifiesEveryKindOfListenerInOrder)
{
    Log log;
    gDeliveryLog = &log;
    // The delivery is set for the whole program and not for one value, so the previous one is kept
    // and put back at the end. Otherwise later tests would reach TestDelivery with no log.
    const ValueTargetDelivery previous = SetValueTargetDelivery(TestDelivery);
    auto* context = reinterpret_cast<Context*>(uintptr_t{0x1000}); // only passed through, never used

    PValue value(7);
    value.AddListener(LogFunction, &log);
    value.AddListener(context, FourCC("VALU"));
    value.AddListener([&](PValue* v) { log.calls.push_back("callable " + std::to_string(v->GetInt32())); });
    value.AddListener(std::function<void(PValue*)>()); // no way to tell it: skipped
    value.NotifyChanged();
    const std::vector<std::string> expected = {
        "function 7", "context 4096 " + std::to_string(FourCC("VALU")) + " 7", "callable 7"};
    EXPECT_EQ(log.calls, expected);

    // Without an installed delivery a context listener is skipped, the others still told.
    log.calls.clear();
    SetValueTargetDelivery(nullptr);
    value.NotifyChanged();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"function 7", "callable 7"}));

    EXPECT_EQ(value.RemoveListeners(context), 1);
    EXPECT_EQ(value.RemoveListeners(LogFunction, &log), 1);
    // Two of the four are left: the callable and the empty function, which counts as a listener
    // even though it is never told.
    EXPECT_EQ(value.CountListeners(), 2);

    // A copy has no listeners; assigning keeps the target's own.
    PValue copy(value);
    EXPECT_EQ(copy.CountListeners(), 0);
    copy = PValue(1);
    value = copy;
    EXPECT_EQ(value.CountListeners(), 2);

    SetValueTargetDelivery(previous);
    gDeliveryLog = nullptr;
}

TEST(PValue, ListenersChangingTheListDuringAWalk)
{
    PValue value(1);
    std::vector<std::string> told;
    // Declared ahead of the lambdas, which capture them by reference and read them only during the
    // walk, when AddListener has long returned the real pointers.
    const value_listener* self = nullptr;
    const value_listener* later = nullptr;
    bool added = false;

    value.AddListener([&](PValue*) { told.push_back("a"); });
    self = value.AddListener(
        [&](PValue* v)
        {
            told.push_back("removes itself");
            // The walk must already know its next listener or find it again after this, or the one
            // that follows would be skipped.
            v->RemoveListener(self);
        });
    value.AddListener([&](PValue*) { told.push_back("after the removed one"); });
    value.AddListener(
        [&](PValue* v)
        {
            told.push_back("removes a later one, adds one");
            v->RemoveListener(later);
            if (!added)
            {
                added = true;
                // Added at the end of the list, so the walk in progress still reaches it.
                v->AddListener([&](PValue*) { told.push_back("added during the walk"); });
            }
        });
    later = value.AddListener([&](PValue*) { told.push_back("removed before its turn"); });

    value.NotifyChanged();
    const std::vector<std::string> expected = {"a", "removes itself", "after the removed one",
                                               "removes a later one, adds one", "added during the walk"};
    EXPECT_EQ(told, expected);
    // Five were added at first, two were removed and one joined during the walk: 5 - 2 + 1 = 4.
    EXPECT_EQ(value.CountListeners(), 4);
}

TEST(PValue, AListenerMayDestroyTheValue)
{
    auto value = std::make_unique<PValue>(PValue::String("owned"));
    bool nested = false;
    int after = 0;
    value->AddListener(
        [&](PValue* v)
        {
            if (!nested)
            {
                nested = true;
                // "nested" differs from "owned", so this starts a second walk from the first
                // listener. By the time the call returns, the third listener has destroyed the
                // value, so neither ChangeString nor the outer walk may touch it again.
                v->ChangeString("nested"); // a walk inside the walk
            }
        });
    value->AddListener([&](PValue*) { ++after; });
    value->AddListener([&](PValue*) { value.reset(); }); // the owner lets the value go
    value->NotifyChanged();
    // Also shows that the third listener ran, since nothing else resets the pointer.
    EXPECT_EQ(value, nullptr);
    // The inner walk told the second listener and ended with the value; the outer walk stopped too.
    EXPECT_EQ(after, 1);
}

} // namespace
} // namespace p_value_test
