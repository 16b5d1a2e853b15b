#include "framework/Context.h"

#include "framework/ContextLooper.h"
#include "framework/ContextRegistry.h"
#include "framework/MessageTarget.h"
#include "framework/PLock.h"
#include "framework/PValue.h"

#include <algorithm>
#include <mutex>

namespace
{

// A looper's message for a target context: handed to MessageReceived on the looper's thread, while the
// target is still live.
bool DeliverTargetMessage(Context* target, PMessage* message)
{
    const ContextRef live = ContextRegistry::AcquireIfLive(target);
    return live && live->ReceiveOnItsBus(message);
}

// A value's change message: to the listener's own looper when it has one, else on this thread. A listener
// that died without removing itself from the value is skipped.
void DeliverValueChange(Context* target, PMessage* message)
{
    const ContextRef live = ContextRegistry::AcquireIfLive(target);
    if (!live) return;
    if (PLooper* looper = live->OwnLooper())
        looper->PostMessage(message);
    else
        live->ReceiveOnItsBus(message);
}

// Guards the links between parents and children, and a dying child's write into its parent's state, against a
// parent that goes at the same time on another thread (a broadcast may hold a child's last reference). Held
// only for those few steps, never while a context is deleted or a message delivered.
std::mutex& TreeLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

void InstallDeliveries()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       SetMessageTargetDelivery(DeliverTargetMessage);
                       SetValueTargetDelivery(DeliverValueChange);
                   });
}

} // namespace

Context::Context(Context* parent, const char* name, int32_t level)
    : fParent(parent), fLevel(level), fName(name != nullptr ? name : "")
{
    InstallDeliveries();
    if (fParent != nullptr)
    {
        fBus.store(fParent->Bus(), std::memory_order_relaxed);
        {
            std::lock_guard tree(TreeLock());
            // After the last child of at least this level: highest first, equal levels in order of creation.
            auto& siblings = fParent->fChildren;
            const auto place = std::find_if(siblings.begin(), siblings.end(),
                                            [&](const Context* sibling) { return sibling->fLevel < fLevel; });
            siblings.insert(place, this);
            fParent->FindStateMessage(StateKey().c_str(), &fState);
        }
        LoadBindingsFromState();
    }
    ContextRegistry::Add(this);
}

Context::~Context()
{
    ContextRegistry::Remove(this);
    PValue::RemoveListenersOf(this);
    ReleaseChildren();
    {
        std::lock_guard tree(TreeLock());
        if (fParent != nullptr)
        {
            const PMessage state = StateCopy();
            const std::string key = StateKey();
            fParent->ChangeState([&](PMessage& parentState) { parentState.SetMessage(key.c_str(), &state); });
            auto& siblings = fParent->fChildren;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
            fParent = nullptr;
        }
    }
    StopOwnLooper();
}

int32_t Context::Release()
{
    const int32_t left = fReferences.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) Destroy();
    return left;
}

bool Context::TryAddReference()
{
    int32_t count = fReferences.load(std::memory_order_relaxed);
    while (count > 0)
        if (fReferences.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                              std::memory_order_relaxed))
            return true;
    return false;
}

void Context::Destroy()
{
    StopOwnLooper();
    delete this;
}

Context* Context::ChildAt(int index) const
{
    return index >= 0 && index < CountChildren() ? fChildren[size_t(index)] : nullptr;
}

void Context::ReleaseChildren()
{
    for (;;)
    {
        Context* child = nullptr;
        {
            std::lock_guard tree(TreeLock());
            if (fChildren.empty()) return;
            child = fChildren.back();
            fChildren.pop_back();
            if (!child->TryAddReference())
            {
                // Its last reference went on another thread, which is deleting it and will look for its
                // parent under the tree lock: it finds none.
                child->fParent = nullptr;
                continue;
            }
        }
        // The reference just taken keeps the child while we decide.
        child->ReleaseChildren();
        if (child->fLevel > kContextOwnedLevelFloor) child->Release();
        std::unique_lock tree(TreeLock());
        int32_t onlyOurs = 1;
        if (child->fReferences.compare_exchange_strong(onlyOurs, 0, std::memory_order_acq_rel))
        {
            tree.unlock();
            child->Destroy(); // writes its state into ours on the way
            continue;
        }
        // Held elsewhere, or not ours to release: it lives on as a root, so it can never write into this
        // context once this one is gone.
        child->fParent = nullptr;
        tree.unlock();
        // One of ours that a stray reference keeps has left the program all the same: it hears no more
        // broadcasts, which would reach a panel whose editor has gone.
        if (child->fLevel > kContextOwnedLevelFloor)
        {
            PAutoLock registry(ContextRegistry::Lock());
            child->fSubscriptions.clear();
        }
        child->Release();
    }
}

namespace
{
thread_local uint64_t tCurrentBus = 0;
} // namespace

Context::BusScope::BusScope(uint64_t bus) : fPrevious(tCurrentBus)
{
    if (bus != 0) tCurrentBus = bus;
}

Context::BusScope::~BusScope()
{
    tCurrentBus = fPrevious;
}

uint64_t Context::CurrentBus()
{
    return tCurrentBus;
}

bool Context::ReceiveOnItsBus(PMessage* message)
{
    BusScope scope(Bus());
    return MessageReceived(message);
}

void Context::StartOwnBus()
{
    static std::atomic<uint64_t> lastBus{0};
    fBus.store(lastBus.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

Context* Context::GetRoot()
{
    Context* context = this;
    while (context->fParent != nullptr)
        context = context->fParent;
    return context;
}

Context* Context::FindChild(const char* name) const
{
    const std::string_view wanted = name != nullptr ? name : "";
    for (Context* child : fChildren)
    {
        if (child->fName == wanted) return child;
        if (Context* found = child->FindChild(name)) return found;
    }
    return nullptr;
}

bool Context::FindDescendant(const char* name, Context** out) const
{
    Context* found = FindChild(name);
    if (out != nullptr) *out = found;
    return found != nullptr;
}

ContextRef Context::FindByName(const char* name)
{
    return ContextRegistry::FindByName(name);
}

void Context::AddNotification(const char* name)
{
    fNotifications.emplace_back(name != nullptr ? name : "");
}

void Context::RemoveNotification(const char* name)
{
    const std::string_view wanted = name != nullptr ? name : "";
    const auto found = std::find(fNotifications.begin(), fNotifications.end(), wanted);
    if (found != fNotifications.end()) fNotifications.erase(found);
}

const char* Context::NotificationAt(int index) const
{
    return index >= 0 && index < CountNotifications() ? fNotifications[size_t(index)].c_str() : nullptr;
}

bool Context::MessageReceived(PMessage* message)
{
    return fHandler != nullptr && fHandler(this, message);
}

std::string Context::StateKey() const
{
    // Entry names hold 31 bytes: a longer key would be cut when stored and never found again.
    return fName.substr(0, sizeof(message_entry::name) - 1);
}

void Context::SaveState(PMessage* out)
{
    for (Context* child : fChildren)
        child->SaveState(out);
    WillSaveState();
    SaveBindingsToState();
    const PMessage state = StateCopy();
    std::unique_lock tree(TreeLock());
    if (fParent != nullptr)
    {
        const std::string key = StateKey();
        fParent->ChangeState([&](PMessage& parentState) { parentState.SetMessage(key.c_str(), &state); });
        return;
    }
    tree.unlock();
    if (out != nullptr && out != EffectiveState()) *out = state;
}
