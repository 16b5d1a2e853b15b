/*
 * Tests the Context tree: order and lookup of children, ownership, nested state, messages and
 * value listeners. A context made with a parent joins that parent and is normally released with
 * it, so the tests often hold only the root in a ContextRef and use plain pointers for the rest.
 * State is kept as messages, a child's under its own name in its parent's, written there when the
 * child is destroyed or when SaveState gathers the tree. Messages run on the calling thread or on
 * a looper's, and tests of the latter wait for the recorded count before they look at the records.
 */
#include "framework/Context.h"
#include "framework/PBuffer.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "framework/PValue.h"
#include "framework/SettingsStore.h"

#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::vector<std::string> ChildNames(const Context& context)
{
    std::vector<std::string> names;
    for (int i = 0; i < context.CountChildren(); ++i)
        names.emplace_back(context.ChildAt(i)->Name());
    return names;
}

// Counts deletions of the contexts it watches.
struct Deaths
{
    std::vector<std::string> names;

    // The callback keeps a pointer to this Deaths, so it must outlive the contexts it watches.
    // Returning the context lets a test create and watch it in one expression.
    RecordingContext* Watch(RecordingContext* context)
    {
        context->onDestroy = [this](RecordingContext* dying) { names.emplace_back(dying->Name()); };
        return context;
    }
};

TEST(Context, ChildrenAreOrderedByLevelThenCreation)
{
    // Adopt takes over the reference that new created, without adding one. The children below are
    // not stored anywhere because the root owns them.
    ContextRef root = ContextRef::Adopt(new Context(nullptr, "root"));
    new Context(root.Get(), "a");
    new Context(root.Get(), "songeditor", 30);
    new Context(root.Get(), "b");
    new Context(root.Get(), "top", 70);
    new Context(root.Get(), "c", 50);
    // Higher levels come first and equal ones keep their order of creation. The default level is
    // 50, so "c", which asks for 50, ties with "a" and "b" and follows them, while 30 goes last.
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"top", "a", "b", "c", "songeditor"}));
    EXPECT_EQ(root->ChildAt(-1), nullptr);
    EXPECT_EQ(root->ChildAt(5), nullptr);
    EXPECT_EQ(root->Level(), 50);
}

TEST(Context, FindChildSearchesDepthFirst)
{
    ContextRef root = ContextRef::Adopt(new Context(nullptr, "plugin"));
    auto* editor = new Context(root.Get(), "editor");
    auto* deep = new Context(editor, "palette");
    auto* unnamed = new Context(deep, nullptr);
    auto* browsers = new Context(root.Get(), "browsers");
    new Context(browsers, "palette"); // found after the editor's, which comes first depth first

    EXPECT_EQ(root->FindChild("palette"), deep);
    EXPECT_EQ(root->FindChild("browsers"), browsers);
    // The search passes through "editor" and "palette" to reach this one at depth three, ahead of
    // "browsers", which is a direct child of the root.
    EXPECT_EQ(root->FindChild(nullptr), unnamed) << "a null name finds the empty name";
    EXPECT_STREQ(unnamed->Name(), "");
    EXPECT_EQ(root->FindChild("plugin"), nullptr) << "only below the context";
    EXPECT_EQ(root->FindChild("missing"), nullptr);
    Context* found = nullptr;
    EXPECT_TRUE(editor->FindDescendant("palette", &found));
    EXPECT_EQ(found, deep);
    // A failed search also clears the out pointer, so the result of the earlier call does not
    // linger in found.
    EXPECT_FALSE(browsers->FindDescendant("editor", &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(root->FindDescendant("palette", nullptr));
    EXPECT_EQ(unnamed->GetRoot(), root.Get());
    EXPECT_EQ(root->GetRoot(), root.Get());
}

TEST(Context, FindByNameHandsOutAReference)
{
    ContextRef first = ContextRef::Adopt(new Context(nullptr, "inspector"));
    ContextRef second = ContextRef::Adopt(new Context(nullptr, "inspector"));
    {
        // The inner scope bounds this reference: the count is 2 while found lives and back to 1
        // after the brace.
        const ContextRef found = Context::FindByName("inspector");
        ASSERT_TRUE(found);
        EXPECT_EQ(found.Get(), first.Get()) << "the first in order of construction";
        EXPECT_EQ(first->CountReferences(), 2);
    }
    EXPECT_EQ(first->CountReferences(), 1);
    EXPECT_FALSE(Context::FindByName("nobody"));

    // The reference keeps a context that its owner gives up.
    ContextRef held = Context::FindByName("inspector");
    // Taken before the reset so that the context can still be examined. The pointer stays valid
    // because held has the one remaining reference.
    Context* raw = first.Get();
    first.Reset();
    EXPECT_EQ(raw->CountReferences(), 1);
    EXPECT_EQ(Context::FindByName("inspector").Get(), raw);
    // This drops the last reference, so the first "inspector" is destroyed and the lookup moves on
    // to the second.
    held.Reset();
    EXPECT_EQ(Context::FindByName("inspector").Get(), second.Get()) << "the released one is gone";
}

TEST(Context, ReleasingAParentReleasesItsOwnedChildren)
{
    Deaths deaths;
    auto* root = deaths.Watch(new RecordingContext(nullptr, "root"));
    auto* panel = deaths.Watch(new RecordingContext(root, "panel"));
    deaths.Watch(new RecordingContext(panel, "inner"));
    auto* borrowed = new RecordingContext(root, "borrowed", 9); // owned by whoever made it
    deaths.Watch(new RecordingContext(borrowed, "borrowedChild"));
    auto* held = deaths.Watch(new RecordingContext(root, "held"));
    // Share adds a reference of its own, so "held" has two; the parent gives up one and the
    // context survives with the other.
    ContextRef extra = ContextRef::Share(held); // someone else still holds it

    root->Release();
    // The root's own destructor runs first and its base then releases the children: the last first, a
    // child's children before it.
    EXPECT_EQ(deaths.names, (std::vector<std::string>{"root", "borrowedChild", "inner", "panel"}));
    EXPECT_EQ(borrowed->Parent(), nullptr) << "detached only";
    EXPECT_EQ(borrowed->CountChildren(), 0);
    EXPECT_EQ(held->Parent(), nullptr) << "lives on as a root";
    EXPECT_EQ(held->CountReferences(), 1);

    // Neither writes into the gone parent when it goes later.
    held->SetStateInt32("late", 1);
    extra.Reset();
    EXPECT_EQ(deaths.names.back(), "held");
    // The maker still has its reference to this one and has to give it up itself. It is not
    // watched, so its end does not appear in the names.
    borrowed->Release();
}

TEST(Context, StateNestsUnderTheNameInTheParentsState)
{
    ContextRef root = ContextRef::Adopt(new Context(nullptr, "root"));
    auto* panel = new Context(root.Get(), "panel");
    EXPECT_EQ(panel->EffectiveState()->CountEntries(), 0) << "no entry of its name yet: empty";
    panel->SetStateInt32("zoom", 4);
    // Release returns the references left. At 0 the panel is destroyed, which stores its state in
    // the root and takes it out of the root's children.
    EXPECT_EQ(panel->Release(), 0);

    PMessage nested;
    ASSERT_EQ(root->EffectiveState()->FindMessage("panel", &nested), 0) << "destroying it added the entry";
    EXPECT_EQ(nested.GetInt32("zoom"), 4);

    auto* again = new Context(root.Get(), "panel");
    EXPECT_EQ(again->GetStateInt32("zoom", 1), 4) << "a later context of that name starts from it";
    again->SetStateInt32("zoom", 5);
    again->Release();
    EXPECT_EQ(root->EffectiveState()->CountEntries(), 1) << "replaced, not added again";

    // Names longer than an entry name still find their state.
    const std::string longName(40, 'n');
    auto* longOne = new Context(root.Get(), longName.c_str());
    longOne->SetStateInt32("x", 9);
    longOne->Release();
    auto* longAgain = new Context(root.Get(), longName.c_str());
    EXPECT_EQ(longAgain->GetStateInt32("x", 0), 9);
    longAgain->Release();
    // One entry for "panel" and one for the long name: the second release of the long one replaced
    // its entry, so storing and finding must treat the long name alike.
    EXPECT_EQ(root->EffectiveState()->CountEntries(), 2);
}

TEST(Context, SaveStateGathersTheTreeIntoTheRoot)
{
    ContextRef root = ContextRef::Adopt(new Context(nullptr, "root"));
    auto* editor = new Context(root.Get(), "editor");
    auto* inspector = new Context(editor, "inspector");
    inspector->SetStateString("tab", "notes");
    editor->SetStateBool("visible", true);

    PMessage out(FourCC("xxxx"));
    root->SaveState(&out);
    PMessage savedEditor;
    ASSERT_EQ(out.FindMessage("editor", &savedEditor), 0);
    // The bool was stored as an Int8 entry, so it is read back as one.
    EXPECT_EQ(savedEditor.GetInt8("visible"), 1);
    PMessage savedInspector;
    ASSERT_EQ(savedEditor.FindMessage("inspector", &savedInspector), 0);
    EXPECT_STREQ(savedInspector.GetString("tab"), "notes");
    // The whole message is replaced, its code included: the 'xxxx' set above gives way to the 0 of
    // the root's state.
    EXPECT_EQ(out.what, 0u) << "out is a copy of the root's state";

    // Saving into the root's own state copies nothing and changes nothing.
    const std::vector<uint8_t> before = root->EffectiveState()->Flattened();
    root->SaveState(root->EffectiveState());
    EXPECT_EQ(root->EffectiveState()->Flattened(), before);
    root->SaveState(nullptr);
}

TEST(Context, StateAccessors)
{
    ContextRef context = ContextRef::Adopt(new Context(nullptr, "c"));
    // This points at the context's live state, so the checks below see each setter's effect
    // without fetching it again.
    PMessage* state = context->EffectiveState();

    // Two entries share the name but not the type. Setting an int32 must remove the string as
    // well, or one entry would be left over.
    state->AddInt32("count", 1);
    state->AddString("count", "one");
    context->SetStateInt32("count", 3);
    ASSERT_EQ(state->CountEntries(), 1) << "every entry of the name goes first";
    EXPECT_EQ(state->GetInt32("count"), 3);

    context->SetStateString("title", "Verse");
    EXPECT_STREQ(state->GetString("title"), "Verse");
    context->SetStateString("title", nullptr);
    EXPECT_STREQ(state->GetString("title"), "");

    EXPECT_EQ(context->GetStateInt32("missing", 12), 12);
    // A getter thus changes the state when the entry is missing, so a default asked for once gets
    // saved along with the rest.
    EXPECT_EQ(state->GetInt32("missing"), 12) << "the default is stored";

    EXPECT_TRUE(context->GetStateBool("flag", true));
    const message_entry* flag = state->FindEntry("flag", message_type::Int8);
    ASSERT_NE(flag, nullptr) << "stored as 'BYTE'";
    EXPECT_EQ(*static_cast<const uint8_t*>(flag->Data()), 1);
    context->SetStateBool("flag", false);
    // The stored false wins over the default of true: the default counts only when there is no
    // entry.
    EXPECT_FALSE(context->GetStateBool("flag", true));

    PMessage nested(FourCC("nest"));
    nested.AddInt32("v", 2);
    context->SetStateMessage("nested", &nested);
    nested.AddInt32("v", 3); // a copy was stored
    PMessage back;
    ASSERT_EQ(state->FindMessage("nested", &back), 0);
    EXPECT_EQ(back.CountEntries(), 1);

    const uint8_t bytes[] = {9, 8, 7, 6, 5};
    state->AddData("blob", bound_type::Buffer, uint32_t(sizeof bytes), bytes);
    state->AddData("empty", bound_type::Buffer, 0u, nullptr);
    PBuffer out;
    // Puts four bytes in out beforehand. The length of 5 below, rather than 9, shows that
    // GetStateData replaces the content instead of appending to it.
    out.AddInt32(-1);
    ASSERT_EQ(context->GetStateData("blob", &out), 0);
    ASSERT_EQ(out.Length(), 5);
    EXPECT_EQ(out.Capacity(), 5);
    EXPECT_EQ(std::memcmp(out.Data(), bytes, sizeof bytes), 0);
    // An empty entry is a success with length 0, while a missing one gives -1, so callers can tell
    // the two apart.
    ASSERT_EQ(context->GetStateData("empty", &out), 0);
    EXPECT_EQ(out.Length(), 0);
    EXPECT_EQ(context->GetStateData("none", &out), -1);
    EXPECT_EQ(context->GetStateData("title", &out), -1) << "only 'PBUF' entries";
}

TEST(Context, AnExternalStoreHoldsTheRootsState)
{
    SettingsStore settings;
    settings.AddInt32("font_size_delta", 2);
    PMessage panelState;
    panelState.AddInt32("zoom", 3);
    // Placed under the name of the panel made further down, which therefore starts with a zoom of
    // 3.
    settings.AddMessage("panel", panelState);

    ContextRef root = ContextRef::Adopt(new Context(nullptr, "plugin"));
    root->SetExternalState(&settings);
    EXPECT_TRUE(root->UsesExternalState());
    // Code that takes a PMessage pointer from EffectiveState has to expect null for a root on such
    // a store.
    EXPECT_EQ(root->EffectiveState(), nullptr) << "a shared state is reached only through the state calls";
    EXPECT_EQ(root->GetStateInt32("font_size_delta", 0), 2);
    root->SetStateInt32("active_button", 4);
    EXPECT_EQ(settings.GetInt32("active_button"), 4);
    auto* panel = new Context(root.Get(), "panel");
    EXPECT_EQ(panel->GetStateInt32("zoom", 0), 3);
    panel->SetStateInt32("zoom", 6);
    panel->Release();
    PMessage saved;
    // The release wrote the panel's state into the store, replacing the 3 it started from.
    ASSERT_EQ(settings.FindMessage("panel", &saved), 0);
    EXPECT_EQ(saved.GetInt32("zoom"), 6);

    root->SetUseExternalState(false);
    EXPECT_EQ(root->EffectiveState(), root->OwnState());
    // The second argument asks for the external state to be used, but with a null pointer the
    // context still falls back to its own.
    root->SetExternalState(nullptr, true);
    EXPECT_EQ(root->EffectiveState(), root->OwnState()) << "a null external state is never used";
}

TEST(Context, SharedStateLivesBesideTheInstances)
{
    ContextRef root = ContextRef::Adopt(new Context(nullptr, "root"));
    PMessage recent;
    recent.AddString("recent", "a.mid");
    auto* first = new Context(root.Get(), "browser");
    // The shared state goes into the parent's state under the name plus "_shared", not into this
    // instance's own, so it is still there after the instance is released. The null passed next
    // leaves it as it is.
    first->SaveSharedState(&recent);
    first->SaveSharedState(nullptr);
    first->Release();

    auto* second = new Context(root.Get(), "browser");
    PMessage loaded(FourCC("keep"));
    second->LoadSharedState(&loaded);
    EXPECT_STREQ(loaded.GetString("recent"), "a.mid");
    EXPECT_NE(root->EffectiveState()->FindEntry("browser_shared", message_type::Message), nullptr);

    // The same name is not enough: the shared state is reached through the parent, and this
    // context has none.
    ContextRef lone = ContextRef::Adopt(new Context(nullptr, "browser"));
    PMessage untouched(FourCC("keep"));
    lone->LoadSharedState(&untouched);
    EXPECT_EQ(untouched.what, FourCC("keep")) << "no parent: left unchanged";
    EXPECT_EQ(untouched.CountEntries(), 0);
}

// A context's persisted settings: members bound in the subclass, read back when it is made.
class ZoomPanel : public Context
{
public:
    // The body runs after the members below are initialised, so the bindings are ready to be
    // filled. The destructor mirrors this: it saves them before the base part hands the state on
    // to the parent.
    ZoomPanel(Context* parent) : Context(parent, "zoompanel") { LoadBindings(EffectiveState()); }
    ~ZoomPanel() override { SaveBindings(EffectiveState()); }

    int32_t fZoom = 0;
    [[no_unique_address]] Binding fZoomBinding{this, &fZoom, "zoom", 100};
    PString fFolder;
    [[no_unique_address]] Binding fFolderBinding{this, &fFolder, "folder", "Phrases"};
};

TEST(Context, BoundMembersComeFromAndGoToTheState)
{
    ContextRef root = ContextRef::Adopt(new Context(nullptr, "root"));
    auto* panel = new ZoomPanel(root.Get());
    EXPECT_EQ(panel->fZoom, 100);
    EXPECT_STREQ(panel->fFolder.String(), "Phrases");
    panel->fZoom = 150;
    panel->fFolder = "Phrases/Pop";
    panel->Release();

    auto* again = new ZoomPanel(root.Get());
    EXPECT_EQ(again->fZoom, 150);
    EXPECT_STREQ(again->fFolder.String(), "Phrases/Pop");
    // At first only the member changes; the state still says 150. SaveState has to write the
    // bindings before it gathers the state, or the old zoom would be saved.
    again->fZoom = 75;
    root->SaveState(nullptr);
    PMessage saved;
    ASSERT_EQ(root->EffectiveState()->FindMessage("zoompanel", &saved), 0);
    EXPECT_EQ(saved.GetInt32("zoom"), 75) << "SaveState writes the bindings";
}

TEST(Context, DeclaredNotifications)
{
    ContextRef context = ContextRef::Adopt(new Context(nullptr, "transport"));
    context->AddNotification("PlaybackStarted");
    context->AddNotification("PlaybackStopped");
    context->AddNotification("PlaybackStarted");
    // Names may repeat, and removing takes out only the first match: Started, Stopped, Started
    // becomes Stopped, Started. Removing an absent name changes nothing.
    context->RemoveNotification("PlaybackStarted");
    context->RemoveNotification("Absent");
    ASSERT_EQ(context->CountNotifications(), 2);
    EXPECT_STREQ(context->NotificationAt(0), "PlaybackStopped");
    EXPECT_STREQ(context->NotificationAt(1), "PlaybackStarted");
    EXPECT_EQ(context->NotificationAt(2), nullptr);
}

TEST(Context, MessageReceivedCallsTheHandler)
{
    ContextRef plain = ContextRef::Adopt(new Context(nullptr, "plain"));
    PMessage message(FourCC("good"));
    EXPECT_FALSE(plain->MessageReceived(&message)) << "no handler";
    plain->SetMessageHandler([](Context*, PMessage* m) { return m->what == FourCC("good"); });
    EXPECT_TRUE(plain->SendMessage(&message, false, 0)) << "no looper, not own thread: here, its result";
    // This overload takes only a code. The handler does run, and its false comes back as the
    // result, just as its true did above.
    EXPECT_FALSE(plain->SendMessage(FourCC("bad "), false, 0));
    EXPECT_EQ(plain->OwnLooper(), nullptr);
}

TEST(Context, SendMessageOnItsOwnThread)
{
    auto* context = new RecordingContext(nullptr, "worker");
    ContextRef keep = ContextRef::Adopt(context);

    PMessage message(FourCC("work"));
    message.AddInt32("n", 1);
    // The first send that asks for an own thread starts the looper and returns false, although the
    // message does arrive. The caller's message is altered in the process, so it cannot simply be
    // sent again.
    EXPECT_FALSE(context->SendMessage(&message, true, 0));
    EXPECT_EQ(message.what, kContextForwardCode) << "the caller's message was turned into the forward";
    EXPECT_EQ(message.GetInt32("original_what"), int32_t(FourCC("work")));
    EXPECT_EQ(message.GetPointer("sending_context"), context);
    EXPECT_EQ(message.GetInt32("wait"), 0);
    ASSERT_NE(context->OwnLooper(), nullptr);

    PMessage second(FourCC("more"));
    EXPECT_TRUE(context->SendMessage(&second, true, 100'000)) << "a looper exists: only posted";
    EXPECT_EQ(second.what, FourCC("more"));
    // Both messages are handled on the looper's thread, so the records are complete only after
    // this wait.
    ASSERT_TRUE(context->WaitForCount(2));
    const std::vector<ReceivedMessage> received = context->Received();
    // The handler sees the original code and data again: the forward has been undone before
    // delivery.
    EXPECT_EQ(received[0].what, FourCC("work"));
    EXPECT_EQ(received[0].message.GetInt32("n"), 1);
    EXPECT_EQ(received[0].thread, context->OwnLooper()->ThreadId());
    EXPECT_EQ(received[1].what, FourCC("more"));
}

// Messages whose target is a context reach its MessageReceived on the looper's thread, while it lives.
TEST(Context, LooperDeliversToTargetContexts)
{
    auto* target = new RecordingContext(nullptr, "target");
    ContextRef keep = ContextRef::Adopt(target);
    auto* gone = new RecordingContext(nullptr, "gone");
    // Kept only as an address. Once the context is released it must not be followed, neither here
    // nor by the looper.
    Context* goneAddress = gone;
    gone->Release();

    auto* looper = new PLooper("targets");
    // Both messages are queued before the looper runs, the dead one first, so the arrival of
    // "live" shows that the looper got past the other.
    looper->PostMessage(FourCC("dead"), goneAddress); // never touched: no longer a live context
    looper->PostMessage(FourCC("live"), target);
    looper->Run();
    ASSERT_TRUE(target->WaitForCount(1));
    // Read before Quit, since the looper is not to be touched after it.
    const uint32_t looperThread = looper->ThreadId();
    looper->Quit();
    ASSERT_EQ(target->Count(), 1);
    EXPECT_EQ(target->Received()[0].what, FourCC("live"));
    EXPECT_EQ(target->Received()[0].thread, looperThread);
}

// A value tells a listening context through its looper when it has one, else on the changing thread.
TEST(Context, ValueListenersReachContexts)
{
    auto* direct = new RecordingContext(nullptr, "direct");
    ContextRef keepDirect = ContextRef::Adopt(direct);
    auto* looped = new RecordingContext(nullptr, "looped");
    ContextRef keepLooped = ContextRef::Adopt(looped);
    // This message serves only to give the context a looper of its own. Waiting for it fixes its
    // place as record 0, so the value's message is record 1.
    looped->SendMessage(FourCC("warm"), true, 0);
    ASSERT_TRUE(looped->WaitForCount(1));

    PValue value(1);
    value.AddListener(direct, FourCC("VALU"));
    value.AddListener(looped, FourCC("VALU"));
    value.ChangeInt32(2);
    // No wait is needed: without a looper the context is called inside ChangeInt32, before that
    // returns.
    ASSERT_EQ(direct->Count(), 1);
    EXPECT_EQ(direct->Received()[0].what, FourCC("VALU"));
    EXPECT_EQ(direct->Received()[0].message.GetPointer(PValue::kDataItemName), &value);
    EXPECT_EQ(direct->Received()[0].thread, vq::os::OsThread::CurrentThreadId());
    ASSERT_TRUE(looped->WaitForCount(2));
    EXPECT_EQ(looped->Received()[1].thread, looped->OwnLooper()->ThreadId());

    // A context that forgot to stop listening is not called once it is gone.
    auto* forgetful = new RecordingContext(nullptr, "forgetful");
    bool calledAfterRelease = false;
    value.AddListener(forgetful, FourCC("VALU"));
    // The flag is a local captured by reference, so it can still be checked when the context
    // itself is gone.
    forgetful->onReceive = [&](RecordingContext*, PMessage*) { calledAfterRelease = true; };
    forgetful->Release();
    value.ChangeInt32(3);
    EXPECT_FALSE(calledAfterRelease);
    EXPECT_EQ(direct->Count(), 2);
    // Taken off while the value and both contexts are still alive.
    value.RemoveListeners(direct);
    value.RemoveListeners(looped);
}

// A context that goes takes its listeners off every value, however many it had there, and leaves the other
// listeners as they were; a value that went first, or a listener removed by hand, leaves nothing behind.
TEST(Context, ValueListenersGoWithTheirContext)
{
    auto* going = new RecordingContext(nullptr, "going");
    ContextRef staying = ContextRef::Adopt(new RecordingContext(nullptr, "staying"));
    PValue first(1);
    PValue second(2);
    first.AddListener(going, FourCC("VAL1"));
    first.AddListener(staying.Get(), FourCC("VAL1"));
    first.AddListener(going, FourCC("VAL2"));
    int told = 0;
    first.AddListener([&](PValue*) { ++told; });
    second.AddListener(going, FourCC("VAL1"));
    const value_listener* byHand = second.AddListener(going, FourCC("VAL2"));
    EXPECT_TRUE(second.RemoveListener(byHand));
    {
        // This value is destroyed before the context that listens to it, so the context must not
        // try to reach it later when it takes its other listeners off.
        PValue gone(3);
        gone.AddListener(going, FourCC("VAL1"));
    }
    EXPECT_EQ(going->Release(), 0);
    // Of four listeners two belonged to the released context; the one of "staying" and the plain
    // function remain. The second value had one left after the removal by hand, and now has none.
    EXPECT_EQ(first.CountListeners(), 2);
    EXPECT_EQ(second.CountListeners(), 0);
    first.ChangeInt32(4);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(static_cast<RecordingContext*>(staying.Get())->Count(), 1);

    // Gone in the middle of a walk, from a listener before its own: the walk goes on past it.
    auto* dropped = new RecordingContext(nullptr, "dropped");
    PValue walked(5);
    std::vector<std::string> order;
    walked.AddListener(
        [&](PValue*)
        {
            order.emplace_back("drops");
            // Releasing here destroys the next listener in line while the value is still going
            // through its list. The walk must neither call that listener nor lose its place, so
            // that the last one is still reached.
            dropped->Release();
        });
    walked.AddListener(dropped, FourCC("VAL1"));
    walked.AddListener([&](PValue*) { order.emplace_back("after"); });
    // Calls the listeners without changing the value. It must run only once, since a second walk
    // would release the dropped context again.
    walked.NotifyChanged();
    EXPECT_EQ(order, (std::vector<std::string>{"drops", "after"}));
    EXPECT_EQ(walked.CountListeners(), 2);
    first.RemoveListeners(staying.Get());
}

} // namespace
