/*
 * Pins down how a publisher hands events to its subscribers: who is told, with which bits, in what
 * order, and what happens when callbacks change the list while it is being walked. Subscriptions
 * are keyed by owner and mask, and a callback gets only the notified bits that its mask contains.
 * Most tests log the calls through Calls, while Follower ties a subscription to an object's
 * lifetime. The walk goes by position and reads the list as it stands at that moment, which
 * explains the results expected from the tests that subscribe, unsubscribe or destroy in mid-walk.
 */
#include "framework/Publisher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kSelection = 0x1;
constexpr uint32_t kContent = 0x2;
constexpr uint32_t kScroll = 0x4;

struct Call
{
    std::string who;
    uint32_t bits;
    int32_t value;
    // Lets a whole list of calls be compared at once, so order, bits and value all count.
    bool operator==(const Call&) const = default;
};

// Records every callback in one list, in order.
struct Calls
{
    std::vector<Call> list;

    // The returned callback keeps a pointer to this object but its own copy of the name, so Calls
    // must outlive the publisher. That is why the tests declare it first.
    Publisher::Callback For(std::string who)
    {
        return [this, who](Publisher*, uint32_t bits, void* pointer, int32_t value)
        {
            EXPECT_EQ(pointer, nullptr);
            list.push_back(Call{who, bits, value});
        };
    }
};

// A subscriber as the list's followers are written: subscribes when made, unsubscribes when it goes.
class Follower
{
public:
    // The callback captures this and the destructor unsubscribes by the same address, so a
    // Follower can't be copied and must go before its publisher.
    Follower(Publisher& publisher, uint32_t mask, std::vector<std::string>& log, std::string name)
        : fPublisher(publisher), fLog(log), fName(std::move(name))
    {
        fPublisher.Subscribe(this, mask,
                             [this](Publisher*, uint32_t, void*, int32_t) { fLog.push_back(fName); });
    }
    ~Follower() { fPublisher.Unsubscribe(this); }
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

private:
    Publisher& fPublisher;
    std::vector<std::string>& fLog;
    std::string fName;
};

TEST(Publisher, NotifiesByEventBits)
{
    Calls calls;
    Publisher publisher;
    int a = 0, b = 0;
    publisher.Subscribe(&a, kSelection | kContent, calls.For("a"));
    publisher.Subscribe(&b, kContent, calls.For("b"));
    publisher.Subscribe(&a, kScroll, calls.For("a-scroll")); // same owner, other mask: a second subscription
    EXPECT_EQ(publisher.CountSubscribers(), 3);
    EXPECT_EQ(publisher.SubscriberAt(0)->reserved, -1);

    publisher.Notify(kSelection, 7);
    // The bits are 0x6: "a" with mask 0x3 gets 0x2, "b" gets 0x2 and "a-scroll" gets 0x4.
    publisher.Notify(kContent | kScroll, -1);
    publisher.Notify(0x100, 1); // matches no mask
    EXPECT_EQ(
        calls.list,
        (std::vector<Call>{
            {"a", kSelection, 7}, {"a", kContent, -1}, {"b", kContent, -1}, {"a-scroll", kScroll, -1}}));
}

TEST(Publisher, SameOwnerAndMaskReplacesTheCallbackInPlace)
{
    Calls calls;
    Publisher publisher;
    int a = 0, b = 0;
    publisher.Subscribe(&a, kContent, calls.For("old"));
    publisher.Subscribe(&b, kContent, calls.For("b"));
    // The new callback takes over place 0, so it still runs ahead of "b".
    publisher.Subscribe(&a, kContent, calls.For("new"));
    EXPECT_EQ(publisher.CountSubscribers(), 2);
    publisher.Notify(kContent, 0);
    EXPECT_EQ(calls.list, (std::vector<Call>{{"new", kContent, 0}, {"b", kContent, 0}}));
}

TEST(Publisher, UnsubscribeByOwnerOrAll)
{
    Calls calls;
    Publisher publisher;
    int a = 0, b = 0, c = 0;
    publisher.Subscribe(&a, kSelection, calls.For("a"));
    publisher.Subscribe(&b, kSelection, calls.For("b"));
    publisher.Subscribe(&a, kContent, calls.For("a2"));
    publisher.Subscribe(&c, kSelection, calls.For("c"));
    // Removes both subscriptions of this owner, whatever their masks, and the others keep their
    // order.
    publisher.Unsubscribe(&a);
    publisher.Notify(kSelection | kContent, 0);
    EXPECT_EQ(calls.list, (std::vector<Call>{{"b", kSelection, 0}, {"c", kSelection, 0}}));
    // A null owner stands for every subscriber.
    publisher.Unsubscribe(nullptr);
    EXPECT_EQ(publisher.CountSubscribers(), 0);
}

TEST(Publisher, DestructionTellsTheSubscribersOfBit31)
{
    // Declared outside the block because the publisher's destructor still calls into it.
    Calls calls;
    {
        Publisher publisher;
        int a = 0, b = 0;
        publisher.Subscribe(&a, 0xFFFFFFFFu, calls.For("all"));
        // This mask lacks bit 31, so the destruction passes it by.
        publisher.Subscribe(&b, kSelection, calls.For("selection"));
        publisher.Subscribe(&b, Publisher::kPublisherDestroyed, calls.For("gone"));
    }
    EXPECT_EQ(calls.list, (std::vector<Call>{{"all", 0x80000000u, 0}, {"gone", 0x80000000u, 0}}));
}

// A subscriber that goes away, also in the middle of a walk, is never called again.
TEST(Publisher, SubscriberThatGoesAwayIsNeverCalled)
{
    Publisher publisher;
    std::vector<std::string> log;
    int killer = 0;
    std::unique_ptr<Follower> second;
    std::unique_ptr<Follower> late;
    // Place 0, ahead of the followers. Resetting the pointer runs ~Follower, which unsubscribes
    // while Notify is still walking.
    publisher.Subscribe(&killer, kScroll, [&](Publisher*, uint32_t, void*, int32_t) { second.reset(); });
    auto first = std::make_unique<Follower>(publisher, kContent, log, "first");
    second = std::make_unique<Follower>(publisher, kContent, log, "second");
    auto third = std::make_unique<Follower>(publisher, kContent, log, "third");
    // Place 4, after "third" and before "late", so that "late" is removed just before its turn.
    publisher.Subscribe(&killer, kSelection, [&](Publisher*, uint32_t, void*, int32_t) { late.reset(); });
    late = std::make_unique<Follower>(publisher, kContent, log, "late");

    publisher.Notify(kContent, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third", "late"}));
    log.clear();
    // Both go away during the walk, ahead of their turn.
    publisher.Notify(kContent | kScroll | kSelection, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(late, nullptr);
    first.reset();
    log.clear();
    publisher.Notify(kContent, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"third"}));
}

// The walk goes by position: when a callback unsubscribes itself, the one that moves into its place is passed
// over in that walk, and called again in the next.
TEST(Publisher, UnsubscribingDuringAWalkSkipsTheNextPlace)
{
    Calls calls;
    Publisher publisher;
    int a = 0, b = 0, c = 0;
    auto record = calls.For("a");
    publisher.Subscribe(&a, kContent,
                        [&](Publisher* p, uint32_t bits, void* pointer, int32_t value)
                        {
                            // The list is now b, c while the walk goes on to place 1, so c is told
                            // and b is not.
                            p->Unsubscribe(&a); // destroys this very callback: it must survive the call
                            record(p, bits, pointer, value);
                        });
    publisher.Subscribe(&b, kContent, calls.For("b"));
    publisher.Subscribe(&c, kContent, calls.For("c"));
    publisher.Notify(kContent, 1);
    publisher.Notify(kContent, 2);
    EXPECT_EQ(
        calls.list,
        (std::vector<Call>{{"a", kContent, 1}, {"c", kContent, 1}, {"b", kContent, 2}, {"c", kContent, 2}}));
}

TEST(Publisher, CallbacksMaySubscribeAndReplaceThemselves)
{
    Calls calls;
    Publisher publisher;
    int a = 0, b = 0;
    int replaced = 0;
    publisher.Subscribe(&a, kContent,
                        [&](Publisher* p, uint32_t, void*, int32_t)
                        {
                            // Replacing the running callback and growing the list mid-walk.
                            p->Subscribe(&a, kContent, calls.For("a-new"));
                            // The masks are 1, 9, 17 and so on up to 793. They all differ, so each
                            // makes a new entry, and none contains kContent, so the null callbacks
                            // aren't called.
                            for (int i = 0; i < 100; ++i)
                                p->Subscribe(&b, kSelection + uint32_t(i) * 8, nullptr);
                            p->Subscribe(&b, kContent, calls.For("added"));
                            ++replaced;
                        });
    publisher.Notify(kContent, 5);
    // Place 0 has already been passed, so its replacement first runs in the next Notify.
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(calls.list, (std::vector<Call>{{"added", kContent, 5}})) << "added during the walk: told in it";
    calls.list.clear();
    publisher.Notify(kContent, 6);
    EXPECT_EQ(calls.list, (std::vector<Call>{{"a-new", kContent, 6}, {"added", kContent, 6}}));
}

TEST(Publisher, DestroyedByACallbackEndsTheWalk)
{
    Calls calls;
    auto publisher = std::make_unique<Publisher>();
    int a = 0, b = 0;
    // With both bits in the mask, this callback is entered again from the publisher's destructor
    // while its first call is still running.
    publisher->Subscribe(&a, kContent | Publisher::kPublisherDestroyed,
                         [&](Publisher*, uint32_t bits, void*, int32_t)
                         {
                             calls.list.push_back(Call{"a", bits, 0});
                             // The test on bits keeps the nested call, which gets 0x80000000, from
                             // resetting again.
                             if (bits == kContent) publisher.reset();
                         });
    publisher->Subscribe(&b, kContent, calls.For("b"));
    publisher->Notify(kContent, 0);
    EXPECT_EQ(publisher, nullptr);
    EXPECT_EQ(calls.list, (std::vector<Call>{{"a", kContent, 0}, {"a", 0x80000000u, 0}}));
}

} // namespace
