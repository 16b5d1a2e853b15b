#include "framework/Context.h"

#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/SettingsStore.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{

std::string SharedKey(const Context& context)
{
    return (std::string(context.Name()) + "_shared").substr(0, sizeof(message_entry::name) - 1);
}

void ReplaceWithInt32(PMessage& state, const char* name, int32_t value)
{
    state.RemoveName(name);
    state.AddInt32(name, value);
}

void ReplaceWithBool(PMessage& state, const char* name, bool value)
{
    state.RemoveName(name);
    state.AddInt8(name, value ? 1 : 0);
}

} // namespace

PMessage* Context::EffectiveState()
{
    return UsesExternalState() ? nullptr : &fState;
}

const PMessage* Context::EffectiveState() const
{
    return UsesExternalState() ? nullptr : &fState;
}

void Context::SetExternalState(SettingsStore* state, bool use)
{
    fExternalState = state;
    fUseExternalState = use;
}

PMessage Context::StateCopy() const
{
    return UsesExternalState() ? fExternalState->Snapshot() : fState;
}

void Context::ChangeState(const std::function<void(PMessage& state)>& change)
{
    if (UsesExternalState())
        fExternalState->Update(change);
    else
        change(fState);
}

void Context::ReadState(const std::function<void(const PMessage& state)>& read) const
{
    if (UsesExternalState())
        fExternalState->Inspect(read);
    else
        read(fState);
}

void Context::LoadBindingsFromState()
{
    // A shared state is read from a copy: the bound members' loading is not ours to run under its lock.
    if (!UsesExternalState())
    {
        LoadBindings(&fState);
        return;
    }
    const PMessage copy = fExternalState->Snapshot();
    LoadBindings(&copy);
}

void Context::SaveBindingsToState()
{
    if (!UsesExternalState())
    {
        SaveBindings(&fState);
        return;
    }
    fExternalState->Edit([this](PMessage& state) { SaveBindings(&state); });
}

void Context::SetStateString(const char* name, const char* text)
{
    // Copied first: the text may live in the state it replaces.
    const std::string copy = text != nullptr ? text : "";
    ChangeState(
        [&](PMessage& state)
        {
            state.RemoveName(name);
            state.AddString(name, text != nullptr ? copy.c_str() : nullptr);
        });
}

void Context::SetStateInt32(const char* name, int32_t value)
{
    ChangeState([&](PMessage& state) { ReplaceWithInt32(state, name, value); });
}

void Context::SetStateBool(const char* name, bool value)
{
    ChangeState([&](PMessage& state) { ReplaceWithBool(state, name, value); });
}

void Context::SetStateMessage(const char* name, const PMessage* message)
{
    ChangeState(
        [&](PMessage& state)
        {
            state.RemoveName(name);
            if (message != nullptr) state.AddMessage(name, *message);
        });
}

int32_t Context::GetStateInt32(const char* name, int32_t defaultValue)
{
    if (UsesExternalState()) return fExternalState->GetInt32(name, defaultValue);
    return fState.GetInt32(name, defaultValue);
}

bool Context::GetStateBool(const char* name, bool defaultValue)
{
    bool value = defaultValue;
    ChangeState(
        [&](PMessage& state)
        {
            const message_entry* entry = state.FindEntry(name, message_type::Int8);
            if (entry == nullptr || entry->size == 0)
                ReplaceWithBool(state, name, defaultValue);
            else
                value = *static_cast<const uint8_t*>(entry->Data()) != 0;
        });
    return value;
}

int Context::FindStateMessage(const char* name, PMessage* out) const
{
    int result = -1;
    ReadState([&](const PMessage& state) { result = state.FindMessage(name, out); });
    return result;
}

int32_t Context::GetStateData(const char* name, PBuffer* out) const
{
    int32_t result = -1;
    PBuffer copy;
    ReadState(
        [&](const PMessage& state)
        {
            const message_entry* entry = state.FindEntry(name, bound_type::Buffer);
            if (entry == nullptr || entry->size > uint32_t(INT32_MAX)) return;
            result = 0;
            if (out == nullptr) return;
            copy = PBuffer(int32_t(entry->size));
            if (entry->size > 0) std::memcpy(copy.MutableData(), entry->Data(), entry->size);
            copy.SetLength(int32_t(entry->size));
        });
    if (result == 0 && out != nullptr) *out = std::move(copy);
    return result;
}

void Context::LoadSharedState(PMessage* out) const
{
    if (fParent != nullptr && out != nullptr) fParent->FindStateMessage(SharedKey(*this).c_str(), out);
}

void Context::SaveSharedState(const PMessage* message)
{
    if (fParent != nullptr && message != nullptr)
    {
        const std::string key = SharedKey(*this);
        fParent->ChangeState([&](PMessage& state) { state.SetMessage(key.c_str(), message); });
    }
}
