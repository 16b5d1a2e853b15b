/*
 * Drives the topic broadcasts of real contexts through the test double RecordingContext, which
 * records what it hears and can run a callback on delivery or destruction. A typical test makes a
 * few contexts, subscribes some to patterns, broadcasts from one and compares the recorded names,
 * counts and threads. Receivers without a looper have heard the event by the time Broadcast
 * returns, so their counts are read at once; looper cases wait for a count or a latch first.
 * Contexts are heard in the order they were made, and several tests depend on the order in which
 * they construct them. The later tests release contexts in the middle of a broadcast and check
 * when deletion happens and who still hears.
 */
#include "framework/Context.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/os/OsThread.h"

#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vq::os::OsThread;

// A root context of its own, released at the end of the scope.
template <typename T = RecordingContext> T* MakeRoot(const char* name, std::vector<ContextRef>& keep)
{
    // The vector takes over the reference that came with construction, so the returned pointer is
    // a borrowed one, good for as long as keep lives. A test that drops the last reference itself
    // makes its context with plain new instead, or it would be released twice.
    auto* context = new T(nullptr, name);
    keep.push_back(ContextRef::Adopt(context));
    return context;
}

struct TopicCase
{
    // Shown by SCOPED_TRACE in the loop, so that a failing check names its row.
    const char* label;
    const char* sender;
    // Null gives a topic of two parts, sender:message; a name gives three, sender:objname:message.
    const char* objname;
    // The message and the pattern own their text because some rows build it at run time, such as
    // kLong.substr(0, 63), whose result would be gone after the row's initializer.
    std::string message;
    std::string pattern;
    const char* expected; // the "name" delivered; null: not delivered
};

// Must stay above the table: statics of one source file are initialized in order of definition,
// and one row keeps kLong.c_str() as its expected name.
const std::string kLong(100, 'x');

// The name delivered shows which way a pattern matched. Sender "songeditor" with message
// "TrackSelectionChanged" makes the topic "songeditor:TrackSelectionChanged"; a pattern equal to
// the message delivers the message, one equal to the topic delivers the topic. For
// "FragmentDataChanged/SongViewChordChanged", the pattern "FragmentDataChanged" delivers just that
// base, while "songeditor:FragmentDataChanged" delivers the whole topic including the part after
// the '/'. The pattern "FragmentDataChanged/NameChanged" is delivered under its own text, although
// another sub-message was sent.
const std::vector<TopicCase> kTopicCases = {
    {"tail", "songeditor", nullptr, "TrackSelectionChanged", "TrackSelectionChanged",
     "TrackSelectionChanged"},
    {"whole topic", "songeditor", nullptr, "TrackSelectionChanged", "songeditor:TrackSelectionChanged",
     "songeditor:TrackSelectionChanged"},
    {"whole topic of one context only", "Structure", nullptr, "ActiveViewChanged",
     "Structure:ActiveViewChanged", "Structure:ActiveViewChanged"},
    {"whole topic of another context", "songeditor", nullptr, "ActiveViewChanged",
     "Structure:ActiveViewChanged", nullptr},
    {"other message", "songeditor", nullptr, "TrackSelectionChanged", "PhraseSelected", nullptr},

    // A message name with a '/': step 1 exact, else step 2 prefixes.
    {"slash: exact tail", "songeditor", nullptr, "FragmentDataChanged/SongViewChordChanged",
     "FragmentDataChanged/SongViewChordChanged", "FragmentDataChanged/SongViewChordChanged"},
    {"slash: exact whole", "songeditor", nullptr, "FragmentDataChanged/SongViewChordChanged",
     "songeditor:FragmentDataChanged/SongViewChordChanged",
     "songeditor:FragmentDataChanged/SongViewChordChanged"},
    {"slash: tail base", "songeditor", nullptr, "FragmentDataChanged/SongViewChordChanged",
     "FragmentDataChanged", "FragmentDataChanged"},
    {"slash: whole base", "songeditor", nullptr, "FragmentDataChanged/SongViewChordChanged",
     "songeditor:FragmentDataChanged", "songeditor:FragmentDataChanged/SongViewChordChanged"},
    {"slash: sibling sub-message, named by the pattern", "songeditor", nullptr,
     "FragmentDataChanged/SongViewChordChanged", "FragmentDataChanged/NameChanged",
     "FragmentDataChanged/NameChanged"},
    {"slash: base of another context", "arranger", nullptr, "FragmentDataChanged/NameChanged",
     "songeditor:FragmentDataChanged", nullptr},
    {"slash: a '/' pattern does not take part", "songeditor", nullptr, "FragmentDataChanged/NameChanged", "/",
     nullptr},

    // A message name without '/': step 3, patterns with a '/' by their part before it.
    {"plain: pattern with a sub-message", "songeditor", nullptr, "FragmentDataChanged",
     "FragmentDataChanged/NameChanged", "FragmentDataChanged"},
    {"plain: empty prefix takes every message", "songeditor", nullptr, "FragmentDataChanged", "/",
     "songeditor:FragmentDataChanged"},
    {"plain: context prefix", "songeditor", nullptr, "FragmentDataChanged", "songeditor:/",
     "songeditor:FragmentDataChanged"},
    {"plain: another context's prefix", "songeditor", nullptr, "FragmentDataChanged", "arranger:/", nullptr},
    {"plain: the prefix is a plain text prefix", "songeditor", nullptr, "FragmentDataChanged", "Fragment/x",
     "FragmentDataChanged"},
    {"plain: no '/' in the pattern, no prefix match", "songeditor", nullptr, "FragmentDataChanged",
     "Fragment", nullptr},

    // With an object name the topic has three parts and the tail is still the message name.
    {"object: tail", "browser", "Pop", "PhraseSelected", "PhraseSelected", "PhraseSelected"},
    {"object: whole topic", "browser", "Pop", "PhraseSelected", "browser:Pop:PhraseSelected",
     "browser:Pop:PhraseSelected"},
    {"object: two-part topic does not match", "browser", "Pop", "PhraseSelected", "browser:PhraseSelected",
     nullptr},
    {"object: context prefix", "browser", "Pop", "PhraseSelected", "browser:/", "browser:Pop:PhraseSelected"},

    // Topics and patterns of any length are matched whole.
    {"long tail", "songeditor", nullptr, kLong, kLong, kLong.c_str()},
    {"long pattern, cut would match", "songeditor", nullptr, kLong.substr(0, 63), kLong, nullptr},
};

TEST(ContextTopic, TableOfTopicsAndPatterns)
{
    for (const TopicCase& c : kTopicCases)
    {
        SCOPED_TRACE(c.label);
        // Declared inside the loop so that one row's contexts are released before the next row
        // makes its own.
        std::vector<ContextRef> keep;
        auto* sender = MakeRoot(c.sender, keep);
        auto* receiver = MakeRoot("receiver", keep);
        receiver->Subscribe(c.pattern.c_str());
        sender->Broadcast(c.message.c_str(), c.objname, nullptr, 0, nullptr, false);
        // Null has to be dealt with first: comparing a std::string with a null char pointer is
        // undefined.
        if (c.expected == nullptr)
        {
            EXPECT_EQ(receiver->Count(), 0);
            continue;
        }
        // A fatal check, because front() on an empty list of names would be undefined.
        ASSERT_EQ(receiver->Count(), 1);
        EXPECT_EQ(receiver->Names().front(), c.expected);
    }
}

TEST(ContextTopic, FirstMatchWinsAndEachContextHearsOnce)
{
    std::vector<ContextRef> keep;
    auto* songeditor = MakeRoot("songeditor", keep);
    auto* wholeFirst = MakeRoot("wholeFirst", keep);
    // The same two patterns are subscribed in opposite orders here and in tailFirst. Both match
    // the one topic, so the name delivered tells which record was tried first.
    wholeFirst->Subscribe("songeditor:TrackSelectionChanged");
    wholeFirst->Subscribe("TrackSelectionChanged");
    auto* tailFirst = MakeRoot("tailFirst", keep);
    tailFirst->Subscribe("TrackSelectionChanged");
    tailFirst->Subscribe("songeditor:TrackSelectionChanged");
    auto* twice = MakeRoot("twice", keep);
    twice->Subscribe("TrackSelectionChanged");
    twice->Subscribe("TrackSelectionChanged");
    // Step 1 (exact) beats step 2 (prefix) even when the prefix pattern comes first.
    auto* stepOrder = MakeRoot("stepOrder", keep);
    stepOrder->Subscribe("FragmentDataChanged");
    stepOrder->Subscribe("FragmentDataChanged/SongViewChordChanged");

    // The first broadcast concerns wholeFirst, tailFirst and twice, the second just stepOrder.
    // Names() holds everything heard, so comparing it with a one-element list also shows that the
    // other broadcast did not arrive.
    songeditor->Broadcast("TrackSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    songeditor->Broadcast("FragmentDataChanged/SongViewChordChanged", nullptr, nullptr, 0, nullptr, false);

    EXPECT_EQ(wholeFirst->Names(), std::vector<std::string>{"songeditor:TrackSelectionChanged"});
    EXPECT_EQ(tailFirst->Names(), std::vector<std::string>{"TrackSelectionChanged"});
    EXPECT_EQ(twice->Names(), std::vector<std::string>{"TrackSelectionChanged"});
    // A prefix match on the earlier record would have delivered the plain "FragmentDataChanged";
    // the full name shows that the exact match on the second record won.
    EXPECT_EQ(stepOrder->Names(), std::vector<std::string>{"FragmentDataChanged/SongViewChordChanged"});
    EXPECT_EQ(twice->CountSubscriptions(), 2) << "two records, one delivery";
}

TEST(ContextTopic, SelfOnlyWhenAsked)
{
    std::vector<ContextRef> keep;
    auto* songeditor = MakeRoot("songeditor", keep);
    songeditor->Subscribe("TrackSelectionChanged");
    auto* other = MakeRoot("other", keep);
    other->Subscribe("TrackSelectionChanged");

    songeditor->Broadcast("TrackSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(songeditor->Count(), 0);
    EXPECT_EQ(other->Count(), 1);
    // The same call with the last argument true: the sender goes from 0 to 1 and the other
    // context, which hears both broadcasts, from 1 to 2.
    songeditor->Broadcast("TrackSelectionChanged", nullptr, nullptr, 0, nullptr, true);
    EXPECT_EQ(songeditor->Count(), 1);
    EXPECT_EQ(other->Count(), 2);
}

// Two editors' buses in one process and a context on none: each bus hears its own topics and those of
// contexts on none; the context on none hears both buses. A child made below a bus is on it.
TEST(ContextTopic, TopicsKeepToTheirBus)
{
    std::vector<ContextRef> keep;
    auto* busA = MakeRoot("app", keep);
    // The bus is started before any child is made below this root, and the children's membership
    // of the bus rests on that. Both roots are called "app", so the bus number is what tells them
    // apart.
    busA->StartOwnBus();
    auto* busB = MakeRoot("app", keep);
    busB->StartOwnBus();
    // Bus number 0 stands for no bus, so a started bus must have another number.
    ASSERT_NE(busA->Bus(), 0u);
    ASSERT_NE(busA->Bus(), busB->Bus());
    // Children do not go into keep: they belong to their parent and are released with it.
    auto* inspectorA = new RecordingContext(busA, "inspector");
    auto* inspectorB = new RecordingContext(busB, "inspector");
    auto* songeditorA = new RecordingContext(busA, "songeditor");
    auto* songeditorB = new RecordingContext(busB, "songeditor");
    // Two levels below the root, to show that the bus is passed on through songeditorB and not
    // just to direct children.
    auto* deepB = new RecordingContext(songeditorB, "deep");
    EXPECT_EQ(deepB->Bus(), busB->Bus());
    auto* nowhere = MakeRoot("library", keep);
    EXPECT_EQ(nowhere->Bus(), 0u);
    for (RecordingContext* context : {inspectorA, inspectorB, deepB, nowhere})
        context->Subscribe("TrackSelectionChanged");

    // From bus A the topic reaches inspectorA and the context on no bus, giving counts of 1, 0, 0
    // and 1. The same broadcast from bus B then adds one to inspectorB, deepB and nowhere.
    songeditorA->Broadcast("TrackSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(inspectorA->Count(), 1);
    EXPECT_EQ(inspectorB->Count(), 0) << "another editor's topic";
    EXPECT_EQ(deepB->Count(), 0);
    EXPECT_EQ(nowhere->Count(), 1);

    songeditorB->Broadcast("TrackSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(inspectorA->Count(), 1);
    EXPECT_EQ(inspectorB->Count(), 1);
    EXPECT_EQ(deepB->Count(), 1);
    EXPECT_EQ(nowhere->Count(), 2);

    // A context on no bus reaches every bus.
    auto* sender = MakeRoot("songeditor", keep);
    // A sender without a bus adds one to all four subscribers, whichever bus they are on, which
    // brings the counts to 2, 2, 2 and 3.
    sender->Broadcast("TrackSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(inspectorA->Count(), 2);
    EXPECT_EQ(inspectorB->Count(), 2);
    EXPECT_EQ(deepB->Count(), 2);
    EXPECT_EQ(nowhere->Count(), 3);
}

// Code working for one bus (a window's input, a delivery to a context on it) finds that bus's contexts by
// name and those on none, never another bus's; code working for none finds the first, as before.
TEST(ContextTopic, ALookupByNameKeepsToTheBusTheThreadWorksFor)
{
    std::vector<ContextRef> keep;
    auto* busA = MakeRoot("app", keep);
    busA->StartOwnBus();
    auto* busB = MakeRoot("app", keep);
    busB->StartOwnBus();
    // Made before phraseB, which is why a lookup outside a bus scope finds this one.
    auto* phraseA = new RecordingContext(busA, "Phrase");
    auto* phraseB = new RecordingContext(busB, "Phrase");
    // The pointer is not needed, as this context is looked up by name and its parent holds it.
    new RecordingContext(busA, "only-a");
    auto* library = MakeRoot("library", keep);

    EXPECT_EQ(Context::CurrentBus(), 0u);
    EXPECT_EQ(Context::FindByName("Phrase").Get(), phraseA) << "no bus: the first";
    {
        // Sets the thread's current bus until the end of the block; the check after the block sees
        // 0 again.
        Context::BusScope onB(busB->Bus());
        EXPECT_EQ(Context::CurrentBus(), busB->Bus());
        EXPECT_EQ(Context::FindByName("Phrase").Get(), phraseB);
        EXPECT_EQ(Context::FindByName("library").Get(), library) << "a context on no bus serves every bus";
        EXPECT_FALSE(Context::FindByName("only-a")) << "another bus's context is none of this one's";
        {
            Context::BusScope none(0);
            EXPECT_EQ(Context::CurrentBus(), busB->Bus()) << "a scope of no bus keeps the one around it";
        }
        // A delivery works for the receiver's bus; one to a context on no bus, for the caller's.
        uint64_t heardOn = 0;
        // The callback runs inside the delivery and notes the bus in force there. It refers to a
        // local of this block, so nothing may be sent to phraseA or nowhere once the block has
        // ended.
        phraseA->onReceive = [&heardOn](RecordingContext*, PMessage*) { heardOn = Context::CurrentBus(); };
        PMessage message(FourCC("test"));
        phraseA->SendMessage(&message, false, 0);
        // The caller is still working for bus B, so finding bus A here shows that the delivery
        // switched to the receiver's bus.
        EXPECT_EQ(heardOn, busA->Bus());
        auto* nowhere = MakeRoot("nowhere", keep);
        nowhere->onReceive = [&heardOn](RecordingContext*, PMessage*) { heardOn = Context::CurrentBus(); };
        nowhere->SendMessage(&message, false, 0);
        // heardOn still held bus A's number from the delivery before, so bus B's number also
        // proves that this second callback ran.
        EXPECT_EQ(heardOn, busB->Bus());
    }
    EXPECT_EQ(Context::CurrentBus(), 0u);
}

TEST(ContextTopic, EventMessageCarriesTheBroadcast)
{
    std::vector<ContextRef> keep;
    auto* browser = MakeRoot("browser", keep);
    auto* receiver = MakeRoot("receiver", keep);
    receiver->Subscribe("PhraseSelected");
    int object = 0;
    PMessage data(FourCC("data"));
    data.AddInt32("index", 12);
    data.AddString("phrase", "Intro");

    // The arguments after the message name are object name, object, state, data and whether the
    // sender hears it too. The state has its top bit set to check that it survives the signed
    // field: 0xFFFFFFF0 comes back as -16.
    browser->Broadcast("PhraseSelected", "Pop", &object, 0xFFFFFFF0u, &data, false);
    browser->Broadcast("PhraseSelected", nullptr, nullptr, 3, nullptr, false);

    // full and bare below are references into this vector, so it has to outlive them.
    const std::vector<ReceivedMessage> received = receiver->Received();
    ASSERT_EQ(received.size(), 2u);
    const PMessage& full = received[0].message;
    EXPECT_EQ(full.what, kContextEventCode);
    // Pins the number itself, so that a changed constant fails here even though sender and
    // receiver would still agree with each other.
    EXPECT_EQ(kContextEventCode, 0x45766E74u);
    ASSERT_NE(full.FindEntry("name", message_type::String), nullptr);
    EXPECT_STREQ(full.GetString("name"), "PhraseSelected");
    EXPECT_STREQ(full.GetString("objname"), "Pop");
    EXPECT_EQ(full.GetPointer("context"), browser);
    // The entry is looked up by type before its value is read, because the cookie is present in
    // the event even though its value is null.
    ASSERT_NE(full.FindEntry("cookie", message_type::Pointer), nullptr);
    EXPECT_EQ(full.GetPointer("cookie"), nullptr);
    EXPECT_EQ(full.GetPointer("object"), &object);
    ASSERT_NE(full.FindEntry("state", message_type::Int32), nullptr);
    EXPECT_EQ(full.GetInt32("state"), int32_t(0xFFFFFFF0u));
    PMessage copy;
    // A result of 0 means found; the nested message is then read from copy, with its own code and
    // fields.
    ASSERT_EQ(full.FindMessage("data", &copy), 0);
    EXPECT_EQ(copy.what, FourCC("data"));
    EXPECT_EQ(copy.GetInt32("index"), 12);
    EXPECT_STREQ(copy.GetString("phrase"), "Intro");

    const PMessage& bare = received[1].message;
    // A null object name or null data leaves the entry out of the event altogether, whereas a null
    // object is still sent as an entry holding null.
    EXPECT_EQ(bare.FindEntry("objname", message_type::Any), nullptr);
    EXPECT_EQ(bare.FindEntry("data", message_type::Any), nullptr);
    ASSERT_NE(bare.FindEntry("object", message_type::Pointer), nullptr);
    EXPECT_EQ(bare.GetPointer("object"), nullptr);
    EXPECT_EQ(bare.GetInt32("state"), 3);
}

// A receiver without an own looper hears on the broadcasting thread; one with an own looper on that looper.
TEST(ContextTopic, DeliveryThreads)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("transport", keep);
    auto* direct = MakeRoot("direct", keep);
    direct->Subscribe("PlaybackStarted");
    auto* looped = MakeRoot("looped", keep);
    looped->Subscribe("PlaybackStarted");
    // The first message sent to be handled on its own thread makes the looper.
    EXPECT_FALSE(looped->SendMessage(FourCC("warm"), true, 0));
    ASSERT_NE(looped->OwnLooper(), nullptr);
    // Waiting until the warm-up message is handled fixes its place as the first record, so the
    // broadcast below is the second.
    ASSERT_TRUE(looped->WaitForCount(1));

    uint32_t broadcaster = 0;
    std::thread thread(
        [&]
        {
            // Written on the other thread and read by the test after join(), which orders the two
            // accesses.
            broadcaster = OsThread::CurrentThreadId();
            sender->Broadcast("PlaybackStarted", nullptr, nullptr, 0, nullptr, false);
        });
    thread.join();

    // No wait is needed: this receiver was called inside Broadcast, which had returned before the
    // thread could be joined.
    ASSERT_EQ(direct->Count(), 1);
    EXPECT_EQ(direct->Received()[0].thread, broadcaster);
    // The looper handles the event in its own time, so joining the broadcasting thread does not
    // mean that it has arrived here.
    ASSERT_TRUE(looped->WaitForCount(2));
    const std::vector<ReceivedMessage> received = looped->Received();
    EXPECT_EQ(received[0].what, FourCC("warm")) << "the forwarded message gets its code back";
    EXPECT_EQ(received[1].Name(), "PlaybackStarted");
    EXPECT_EQ(received[1].thread, looped->OwnLooper()->ThreadId());
    EXPECT_NE(received[1].thread, broadcaster);
}

TEST(ContextTopic, NotifyAsyncBroadcastsFromTheOwnLooper)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("transport", keep);
    sender->Subscribe("PlaybackStopped");
    auto* receiver = MakeRoot("receiver", keep);
    receiver->Subscribe("PlaybackStopped");
    int object = 0;

    sender->NotifyAsync("PlaybackStopped", &object, false);
    // The broadcast happens later on the sender's looper, not inside NotifyAsync. Once the
    // receiver has heard it, that looper must exist and can be asked for its thread.
    ASSERT_TRUE(receiver->WaitForCount(1));
    ASSERT_NE(sender->OwnLooper(), nullptr);
    const uint32_t looperThread = sender->OwnLooper()->ThreadId();
    ReceivedMessage first = receiver->Received()[0];
    EXPECT_EQ(first.thread, looperThread);
    EXPECT_EQ(first.Name(), "PlaybackStopped");
    EXPECT_EQ(first.message.GetPointer("context"), sender);
    EXPECT_EQ(first.message.GetPointer("object"), &object);
    EXPECT_EQ(first.message.GetInt32("state"), 0);
    // Receivers must not find a sending_context entry in the event, even when the broadcast was
    // started through NotifyAsync.
    EXPECT_EQ(first.message.FindEntry("sending_context", message_type::Any), nullptr);

    // With include_self the sender hears it too, through its own looper.
    sender->NotifyAsync("PlaybackStopped", nullptr, true);
    ASSERT_TRUE(receiver->WaitForCount(2));
    // Waited for separately, since one context having heard the event says nothing about whether
    // the other has.
    ASSERT_TRUE(sender->WaitForCount(1));
    EXPECT_EQ(sender->Received()[0].Name(), "PlaybackStopped");
    EXPECT_EQ(sender->Received()[0].thread, looperThread);
}

// The registry lock is not held while delivering: a receiver may broadcast, look contexts up, make contexts
// and subscribe from inside its delivery.
TEST(ContextTopic, ReceiversMayUseTheRegistry)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("sender", keep);
    auto* relay = MakeRoot("relay", keep);
    relay->Subscribe("First");
    auto* last = MakeRoot("last", keep);
    last->Subscribe("Second");
    bool madeOne = false;
    relay->onReceive = [&](RecordingContext* self, PMessage*)
    {
        // The lookup returns a counted reference, which is held while the subscription is added.
        const ContextRef found = Context::FindByName("last");
        // Leaves just the lambda when it fails, not the test; the check of madeOne outside shows
        // whether the callback ran to its end.
        ASSERT_TRUE(found);
        found->Subscribe("Third");
        auto* late = new RecordingContext(nullptr, "late");
        late->Subscribe("Third");
        keep.push_back(ContextRef::Adopt(late));
        madeOne = true;
        // A nested broadcast on the same thread: "last" has heard "Second" before the outer
        // broadcast of "First" returns.
        self->Broadcast("Second", nullptr, nullptr, 0, nullptr, false);
    };

    sender->Broadcast("First", nullptr, nullptr, 0, nullptr, false);
    EXPECT_TRUE(madeOne);
    EXPECT_EQ(last->Names(), std::vector<std::string>{"Second"});
    // Both subscriptions to "Third" were made inside a delivery, one on an existing context and
    // one on a new context; this broadcast shows that they took effect.
    sender->Broadcast("Third", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(last->Names(), (std::vector<std::string>{"Second", "Third"}));
    // The callback pushed its new context last, so keep.back() is that one. The cast is needed
    // because the reference gives a plain Context.
    EXPECT_EQ(static_cast<RecordingContext*>(keep.back().Get())->Count(), 1);
}

// A receiver that drops the last reference to itself is deleted once its delivery returns, and the walk goes
// on with the next context.
TEST(ContextTopic, ReceiverReleasingItselfIsDeletedAfterItsDelivery)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("sender", keep);
    // Not put into keep, because its callback gives up the test's only reference.
    auto* leaving = new RecordingContext(nullptr, "leaving");
    leaving->Subscribe("Close");
    auto* after = MakeRoot("after", keep);
    after->Subscribe("Close");

    bool deleted = false;
    bool deletedDuringDelivery = false;
    leaving->onDestroy = [&](RecordingContext*) { deleted = true; };
    leaving->onReceive = [&](RecordingContext* self, PMessage*)
    {
        // Release returns the number of references left: one from construction and one held by the
        // broadcast make 2, so 1 remains.
        EXPECT_EQ(self->Release(), 1) << "the broadcast's reference remains";
        // Copies the flag while the delivery is still running. The deletion itself may come only
        // after this callback has returned, otherwise the lambda would be running inside a
        // destroyed object.
        deletedDuringDelivery = deleted;
    };

    sender->Broadcast("Close", nullptr, nullptr, 0, nullptr, false);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(deletedDuringDelivery);
    EXPECT_EQ(after->Count(), 1);
    EXPECT_FALSE(Context::FindByName("leaving"));
}

// A subscriber that goes away is never called again: released by an earlier receiver of the same broadcast,
// or released on another thread while a broadcast is delivering elsewhere.
TEST(ContextTopic, ReleasedSubscriberIsNeverCalled)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("sender", keep);
    // Made before doomed so that the walk comes to it first and can release doomed before its
    // turn.
    auto* first = MakeRoot("first", keep);
    first->Subscribe("Changed");
    auto* doomed = new RecordingContext(nullptr, "doomed");
    doomed->Subscribe("Changed");
    first->onReceive = [&](RecordingContext*, PMessage*)
    {
        // The callback runs again for the second broadcast, so the pointer is cleared to keep it
        // from releasing a deleted context.
        if (doomed != nullptr) doomed->Release();
        doomed = nullptr;
    };
    sender->Broadcast("Changed", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(first->Count(), 1);
    sender->Broadcast("Changed", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(first->Count(), 2);
}

// The sender outlives its own broadcast even when a receiver drops its last reference, and a context may
// still broadcast from its destructor.
TEST(ContextTopic, SenderLivesThroughItsBroadcast)
{
    std::vector<ContextRef> keep;
    auto* sender = new RecordingContext(nullptr, "closing");
    bool senderDeleted = false;
    bool deletedBeforeLastReceiver = false;
    sender->onDestroy = [&](RecordingContext* self)
    {
        senderDeleted = true;
        // Runs during destruction, after the walk for "Closing" has ended, so "Closed" is the
        // second name that last records.
        self->Broadcast("Closed", nullptr, nullptr, 0, nullptr, false);
    };
    auto* first = MakeRoot("first", keep);
    first->Subscribe("Closing");
    // Drops the test's only reference to the sender while its broadcast is still walking. This
    // context does not subscribe to "Closed", so the release happens once.
    first->onReceive = [&](RecordingContext*, PMessage*) { sender->Release(); };
    auto* last = MakeRoot("last", keep);
    last->Subscribe("Closing");
    last->Subscribe("Closed");
    last->onReceive = [&](RecordingContext*, PMessage* message)
    {
        // The name is checked because "Closed" also arrives here, and by then senderDeleted is
        // already true; without the check the flag would be set in a correct run.
        if (std::string(message->GetString("name")) == "Closing") deletedBeforeLastReceiver = senderDeleted;
    };

    sender->Broadcast("Closing", nullptr, nullptr, 0, nullptr, false);
    EXPECT_FALSE(deletedBeforeLastReceiver);
    EXPECT_TRUE(senderDeleted);
    EXPECT_EQ(last->Names(), (std::vector<std::string>{"Closing", "Closed"}));
}

// Contexts that go during a walk make no other context miss the broadcast.
TEST(ContextTopic, RemovalsDuringAWalkSkipNobody)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("sender", keep);
    // Its place before remover matters. Counting places as sender 0, early 1, remover 2 and next
    // 3, removing early moves next down to 2, and a walk that simply went on at 3 would miss it.
    auto* early = new RecordingContext(nullptr, "early");
    early->Subscribe("Changed");
    auto* remover = MakeRoot("remover", keep);
    remover->Subscribe("Changed");
    auto* next = MakeRoot("next", keep);
    next->Subscribe("Changed");
    remover->onReceive = [&](RecordingContext*, PMessage*)
    {
        if (early != nullptr) early->Release(); // already told, before the walk's place
        early = nullptr;
    };
    sender->Broadcast("Changed", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(early, nullptr);
    EXPECT_EQ(remover->Count(), 1);
    EXPECT_EQ(next->Count(), 1);
}

TEST(ContextTopic, ReleaseOnAnotherThreadDuringABroadcast)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("sender", keep);
    auto* busy = new RecordingContext(nullptr, "busy"); // released by the main thread while it hears
    busy->Subscribe("Changed");
    auto* later = new RecordingContext(nullptr, "later"); // released before the walk reaches it
    later->Subscribe("Changed");
    std::atomic<int> laterCalls{0};
    later->onReceive = [&](RecordingContext*, PMessage*) { ++laterCalls; };

    // The two latches hold the broadcast still inside busy's callback: the first tells the test
    // that the delivery has begun, the second lets it end. The releases between them therefore
    // happen in mid-walk without any timing.
    Latch inDelivery;
    Latch mayReturn;
    // Zero stands for not yet deleted; the destroy callback replaces it with the deleting thread's
    // number.
    std::atomic<uint32_t> busyDeletedOn{0};
    busy->onReceive = [&](RecordingContext*, PMessage*)
    {
        inDelivery.Open();
        mayReturn.Wait();
    };
    busy->onDestroy = [&](RecordingContext*) { busyDeletedOn = OsThread::CurrentThreadId(); };

    uint32_t broadcaster = 0;
    std::thread thread(
        [&]
        {
            broadcaster = OsThread::CurrentThreadId();
            sender->Broadcast("Changed", nullptr, nullptr, 0, nullptr, false);
        });
    ASSERT_TRUE(inDelivery.Wait());
    // The walk holds a reference to the context it is delivering to, not to those still ahead, so
    // this release brings the count to 0 on the main thread.
    EXPECT_EQ(later->Release(), 0) << "nobody else holds it: deleted here and now";
    EXPECT_EQ(busy->Release(), 1) << "the broadcast still holds it";
    EXPECT_EQ(busyDeletedOn.load(), 0u);
    // Opened after both releases, so that busy's last reference is the broadcast's and its
    // deletion falls to the broadcasting thread.
    mayReturn.Open();
    thread.join();

    EXPECT_EQ(laterCalls.load(), 0);
    EXPECT_EQ(busyDeletedOn.load(), broadcaster) << "deleted when the delivery returned";
    EXPECT_FALSE(Context::FindByName("busy"));
}

// A receiver with an own looper: every message it gets is handled before it is deleted, whichever thread
// drops the last reference; what is still queued then is dropped.
TEST(ContextTopic, LoopedReceiverReleasedFromAnotherThread)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("sender", keep);
    auto* looped = new RecordingContext(nullptr, "looped");
    looped->Subscribe("Tick");
    Latch firstArrived;
    Latch mayGoOn;
    // The log is written on the looper thread and on whichever thread deletes the context.
    std::mutex logMutex;
    std::vector<std::string> log;
    looped->onReceive = [&](RecordingContext* self, PMessage*)
    {
        {
            std::lock_guard lock(logMutex);
            log.push_back("received");
        }
        // The current message is already counted when the callback runs, so 1 means the first one.
        // It alone blocks; later ones pass straight through.
        if (self->Count() == 1)
        {
            firstArrived.Open();
            mayGoOn.Wait();
        }
    };
    looped->onDestroy = [&](RecordingContext*)
    {
        std::lock_guard lock(logMutex);
        log.push_back("deleted");
    };
    // Nobody subscribes to "Nothing", so this leaves no entry in the log.
    looped->NotifyAsync("Nothing", nullptr, false); // makes the own looper
    // The first event holds the looper inside the callback until mayGoOn opens, and those sent
    // after it wait in the queue.
    for (int i = 0; i < 5; ++i)
        sender->Broadcast("Tick", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(firstArrived.Wait());

    std::thread releaser([&] { looped->Release(); }); // waits for the delivery under way, then deletes
    mayGoOn.Open();
    releaser.join();

    std::lock_guard lock(logMutex);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "deleted");
    // At least the first event and the deletion are logged, making 2; at most all five events and
    // the deletion, making 6. How many queued events are handled in between depends on when the
    // releasing thread gets its turn.
    EXPECT_GE(log.size(), 2u);
    EXPECT_LE(log.size(), 6u);
}

TEST(ContextTopic, LoopedReceiverReleasingItselfOnItsLooper)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("sender", keep);
    auto* looped = new RecordingContext(nullptr, "looped");
    looped->Subscribe("Tick");
    Latch firstArrived;
    Latch mayGoOn;
    Latch deleted;
    std::atomic<int> calls{0};
    looped->onReceive = [&](RecordingContext* self, PMessage*)
    {
        // Counts each delivery but lets just the first one go on to wait and release, so a wrongly
        // delivered queued event would show up in the total.
        if (++calls != 1) return;
        firstArrived.Open();
        mayGoOn.Wait();
        self->Release(); // the last reference, on the context's own looper thread
    };
    looped->onDestroy = [&](RecordingContext*) { deleted.Open(); };
    looped->NotifyAsync("Nothing", nullptr, false);
    sender->Broadcast("Tick", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(firstArrived.Wait());
    for (int i = 0; i < 4; ++i)
        sender->Broadcast("Tick", nullptr, nullptr, 0, nullptr, false); // queued
    // Opened only after the four further events have been sent, so the release happens with a
    // queue that still has to be dropped.
    mayGoOn.Open();
    // Deletion happens away from the test's thread. Waiting for it makes the count final, and
    // keeps the locals that the callbacks refer to alive until the callbacks are done with.
    ASSERT_TRUE(deleted.Wait());
    EXPECT_EQ(calls.load(), 1) << "the queued events were dropped with the context";
    sender->Broadcast("Tick", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(calls.load(), 1);
}

// A panel released with its parent (its editor going) that a stray reference still keeps hears no more
// broadcasts; one that only belongs to whoever made it (level 9 and below) keeps its subscriptions when its
// parent lets it go.
TEST(ContextTopic, AReleasedChildHeldElsewhereHearsNoMoreBroadcasts)
{
    std::vector<ContextRef> keep;
    auto* sender = MakeRoot("sender", keep);
    auto* editor = new RecordingContext(nullptr, "editor");
    auto* panel = new RecordingContext(editor, "panel");
    // The last argument is the level; at 9 this child stays its maker's, so the test still owes it
    // a release after the editor has gone.
    auto* borrowed = new RecordingContext(editor, "borrowed", 9);
    panel->Subscribe("Changed");
    borrowed->Subscribe("Changed");
    // Adds a reference of its own, which keeps panel alive past its parent so that its counts can
    // still be read below.
    const ContextRef stray = ContextRef::Share(panel);
    sender->Broadcast("Changed", nullptr, nullptr, 0, nullptr, false);
    ASSERT_EQ(panel->Count(), 1);
    ASSERT_EQ(borrowed->Count(), 1);

    // The test's only reference, so the editor goes and lets both children go. In the next
    // broadcast panel stays at 1 and borrowed rises to 2.
    editor->Release();
    sender->Broadcast("Changed", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(panel->Count(), 1) << "the gone editor's panel heard a later broadcast";
    EXPECT_EQ(panel->CountSubscriptions(), 0);
    EXPECT_EQ(borrowed->Count(), 2) << "its maker's context still listens";
    borrowed->Release();
}

} // namespace
