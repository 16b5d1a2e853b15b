#pragma once

#include "framework/FourCC.h"
#include "framework/Object.h"
#include "framework/PMessage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Context;
class ContextLooper;
struct ContextTopic;
class ContextRef;
class PBuffer;
class PLooper;
class SettingsStore;

// The message a subscriber receives for a broadcast, and the one a context posts to its own looper to run a
// broadcast there (told apart by its "sending_context" entry).
inline constexpr uint32_t kContextEventCode = FourCC("Evnt");
// A message handed to a context's own looper by SendMessage with own_thread set.
inline constexpr uint32_t kContextForwardCode = FourCC("Mssg");

// Children of a level above this one are released by their parent; those at or below it belong to someone
// else and are only detached.
inline constexpr int32_t kContextOwnedLevelFloor = 9;
inline constexpr int32_t kContextDefaultLevel = 50;

// One subscription. Deliveries are always event messages; the cookie is sent as "cookie" and is null for
// every subscription that Subscribe makes.
struct context_subscription
{
    std::string pattern;
    void* cookie = nullptr;
};

// The looper handler of every context's own looper: data is the context. Runs the broadcasts and forwarded
// messages the context queued for itself and hands every other message to MessageReceived.
bool context_looper_callback(void* data, PMessage* message);

// A named, reference-counted node of the tree of contexts: every panel, browser, inspector and editor page.
// A context broadcasts topics ("<name>:<message>" or "<name>:<object>:<message>") to every live context whose
// subscription patterns match, keeps its persisted settings in a state message nested under its name in its
// parent's state, and can receive messages on a looper of its own.
//
// Lifetime: a context starts with one reference, held by its parent when its level is above 9 (the parent
// releases it when it goes) and otherwise by whoever made it. Give contexts up with Release, not delete: a
// broadcast or a value change that is delivering holds a reference, and the context is deleted when the last
// one goes. A context whose count has reached zero is never delivered to again. Deleting a context directly
// is for owners that know nothing else can reach it (no other thread broadcasting, no own looper running).
//
// Threads: any thread may broadcast, look contexts up, add and drop references and subscribe. The tree, the
// state message and the declared notifications belong to the thread that builds the panels, as does the
// parent's state into which a dying child writes; a context that other threads may hold last is released
// while its parent is otherwise idle.
class Context : public Object
{
public:
    using MessageHandler = bool (*)(Context* context, PMessage* message);

    // A null name is the empty name. With a parent, the context joins its children (ordered by level,
    // highest first, equal levels in order of creation) and starts from the state nested under its name in
    // the parent's effective state.
    Context(Context* parent, const char* name, int32_t level = kContextDefaultLevel);
    // Leaves the registry, releases the children, writes the state into the parent's state and stops the own
    // looper. A subclass with bound members saves them into EffectiveState() in its own destructor.
    ~Context() override;

    // --- references ---
    void AddReference() { fReferences.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one stops the own looper and deletes the context. Returns the references
    // that remain (0: it is gone).
    int32_t Release();
    int32_t CountReferences() const { return fReferences.load(std::memory_order_acquire); }

    // --- tree and registry ---
    const char* Name() const { return fName.c_str(); }
    int32_t Level() const { return fLevel; }
    Context* Parent() const { return fParent; }
    int CountChildren() const { return int(fChildren.size()); }
    // Null outside 0 … CountChildren() - 1.
    Context* ChildAt(int index) const;

    // Detaches every child, last first. A child's own children go first; a child above level 9 then loses the
    // parent's reference and is deleted when that was its last one (writing its state into this context's
    // state as it goes). A child that lives on (level 9 or below, or still held elsewhere) no longer has a
    // parent.
    void ReleaseChildren();
    Context* GetRoot();
    // Depth first below this context, children in order, each tested before its own children; a null name
    // finds the empty name. No reference is added: the caller works on the tree's own thread.
    Context* FindChild(const char* name) const;
    bool FindDescendant(const char* name, Context** out) const;
    // The first live registered context of that name, with a reference for the caller; empty when none. On a
    // thread working for one bus (see BusScope) only a context on that bus or on none is found: another
    // editor's context of the same name is none of its business.
    static ContextRef FindByName(const char* name);

    // --- topics and messages ---
    // Patterns of any length are kept whole. A context receives a broadcast at most once, through its first
    // matching subscription.
    void Subscribe(const char* pattern);
    int CountSubscriptions() const;

    // Names of the notifications this context declares it broadcasts.
    void AddNotification(const char* name);
    void RemoveNotification(const char* name);
    int CountNotifications() const { return int(fNotifications.size()); }
    const char* NotificationAt(int index) const;

    // Topics keep to a bus: a context on one (the context that started it, or one made below it) hears the
    // topics of its own bus and of contexts on none, and its own topics reach its bus and the contexts on
    // none. So several editors of one process (a host running several plug-in instances) each hear their own.
    // A context is on its parent's bus; StartOwnBus puts this one on a new bus, before its children are made.
    void StartOwnBus();
    // 0: on no bus.
    uint64_t Bus() const { return fBus.load(std::memory_order_relaxed); }

    // The bus the calling thread works for, for the length of a scope: a window's input and messages, a
    // context's deliveries and the jobs they start run in one (0, the default, keeps the one around it).
    // A lookup by name there finds that bus's contexts.
    class BusScope
    {
    public:
        explicit BusScope(uint64_t bus);
        ~BusScope();
        BusScope(const BusScope&) = delete;
        BusScope& operator=(const BusScope&) = delete;

    private:
        uint64_t fPrevious;
    };
    // 0: the thread works for no bus in particular.
    static uint64_t CurrentBus();
    // MessageReceived inside a scope of this context's bus: how the framework delivers to it.
    bool ReceiveOnItsBus(PMessage* message);

    // Sends the topic "<this context's name>:<name>", or "<this context's name>:<objname>:<name>" when
    // objname is not null, to every matching live context its bus lets hear it (see StartOwnBus; this one
    // only when includeSelf is set), on the calling thread: a receiver without an own looper has its
    // MessageReceived called here with a 'Evnt' message, one with an own looper gets it posted there. Topics
    // of any length are matched whole.
    void Broadcast(const char* name, const char* objname, void* object, uint32_t state, const PMessage* data,
                   bool includeSelf);
    // Broadcast (name, no object name, object, state 0, no data, includeSelf) on this context's own looper
    // thread, made on first need.
    void NotifyAsync(const char* name, void* object, bool includeSelf);
    // With an own looper: posts a copy there and returns true. Otherwise, without ownThread: MessageReceived
    // here and its result. Otherwise makes the own looper, turns the message into a 'Mssg' (adding
    // "sending_context", "original_what" and "wait"), posts it and returns false; the looper sleeps wait
    // microseconds, in whole milliseconds, when 1 ≤ wait ≤ 4,999,999, and hands the message back with its
    // code restored.
    bool SendMessage(PMessage* message, bool ownThread, uint32_t wait);
    bool SendMessage(uint32_t what, bool ownThread, uint32_t wait);

    // Calls the message handler; false without one.
    virtual bool MessageReceived(PMessage* message);
    void SetMessageHandler(MessageHandler handler) { fHandler = handler; }
    // The own looper, or null before it is first needed. For posting to: the context alone ends it (quit
    // requests posted to it are dropped).
    PLooper* OwnLooper() const;

    // --- state ---
    // The own state, or null while an external state is set and in use: that one is shared with other
    // threads and is reached only through the state calls below.
    PMessage* EffectiveState();
    const PMessage* EffectiveState() const;
    PMessage* OwnState() { return &fState; }
    // A state owned by someone else (the root's: the application's settings), not owned here.
    void SetExternalState(SettingsStore* state, bool use = true);
    void SetUseExternalState(bool use) { fUseExternalState = use; }
    bool UsesExternalState() const { return fUseExternalState && fExternalState != nullptr; }
    // A copy of the state in use.
    PMessage StateCopy() const;

    // Saves the children (in order), calls WillSaveState, writes the bound members into the effective state
    // and that into the parent's state under this context's name; a root copies it into out instead (unless
    // out is null or the effective state itself).
    virtual void SaveState(PMessage* out);
    // Subclasses write extra keys into their state here.
    virtual void WillSaveState() {}

    // Each setter removes every entry of the name first.
    void SetStateString(const char* name, const char* text);
    void SetStateInt32(const char* name, int32_t value);
    void SetStateBool(const char* name, bool value);
    void SetStateMessage(const char* name, const PMessage* message);
    // A missing value is stored with the default, which is returned.
    int32_t GetStateInt32(const char* name, int32_t defaultValue);
    bool GetStateBool(const char* name, bool defaultValue);
    // Copies the message of the name into out: 0, or -1 when there is none (out untouched).
    int FindStateMessage(const char* name, PMessage* out) const;
    // Copies the first 'PBUF' entry of the name into out (length and capacity its size): 0, or -1 when there
    // is none (out untouched).
    int32_t GetStateData(const char* name, PBuffer* out) const;
    // The message "<name>_shared" in the parent's state, shared by every context of this name below it.
    void LoadSharedState(PMessage* out) const;
    void SaveSharedState(const PMessage* message);

    // The name under which this context's state is nested in its parent's: the name, cut to the length of
    // a message entry's name so that long names still find their state again.
    std::string StateKey() const;

private:
    friend class ContextRegistry;

    // Adds a reference unless the count has reached zero (the context is being deleted).
    bool TryAddReference();
    // Stops the own looper, then deletes: the looper never dispatches into a half-destroyed context.
    void Destroy();
    void StopOwnLooper();
    ContextLooper* EnsureOwnLooper();
    // Run on the state in use; on an external one under its lock, so they touch the message alone.
    void ChangeState(const std::function<void(PMessage& state)>& change);
    void ReadState(const std::function<void(const PMessage& state)>& read) const;
    void LoadBindingsFromState();
    void SaveBindingsToState();
    void DeliverEvent(Context* sender, const std::string& matchedName, const char* objname, void* object,
                      uint32_t state, const PMessage* data, void* cookie);

    std::atomic<int32_t> fReferences{1};
    std::atomic<uint64_t> fBus{0};
    std::vector<std::string> fNotifications;
    std::vector<context_subscription> fSubscriptions; // guarded by the registry lock
    Context* fParent = nullptr;
    PMessage fState;
    SettingsStore* fExternalState = nullptr;
    bool fUseExternalState = false;
    int32_t fLevel;
    std::string fName;
    std::mutex fLooperMutex;                      // serialises making the own looper
    std::atomic<ContextLooper*> fLooper{nullptr}; // quits and deletes itself
    std::vector<Context*> fChildren;
    MessageHandler fHandler = nullptr;
};

// A counted reference to a context: copying adds one, destruction releases one.
class ContextRef
{
public:
    ContextRef() noexcept = default;
    ContextRef(std::nullptr_t) noexcept {}
    // Takes over a reference the caller holds (new Context, or one FindByName handed out).
    static ContextRef Adopt(Context* context) noexcept { return ContextRef(context); }
    // Adds a reference of its own.
    static ContextRef Share(Context* context)
    {
        if (context) context->AddReference();
        return ContextRef(context);
    }

    ContextRef(const ContextRef& other) : fContext(other.fContext)
    {
        if (fContext) fContext->AddReference();
    }
    ContextRef(ContextRef&& other) noexcept : fContext(std::exchange(other.fContext, nullptr)) {}
    ContextRef& operator=(ContextRef other) noexcept
    {
        std::swap(fContext, other.fContext);
        return *this;
    }
    ~ContextRef() { Reset(); }

    Context* Get() const noexcept { return fContext; }
    Context* operator->() const noexcept { return fContext; }
    Context& operator*() const noexcept { return *fContext; }
    explicit operator bool() const noexcept { return fContext != nullptr; }
    // Releases the reference now.
    void Reset()
    {
        if (Context* context = std::exchange(fContext, nullptr)) context->Release();
    }
    // Hands the reference to the caller, who releases it.
    Context* Detach() noexcept { return std::exchange(fContext, nullptr); }

private:
    explicit ContextRef(Context* context) noexcept : fContext(context) {}

    Context* fContext = nullptr;
};
