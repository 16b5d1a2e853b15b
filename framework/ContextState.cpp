#include "framework/Context.h"

#include "framework/PBuffer.h"
#include "framework/PMessage.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{

std::string SharedKey(const Context& context)
{
    return (std::string(context.Name()) + "_shared").substr(0, sizeof(message_entry::name) - 1);
}

} // namespace

PMessage* Context::EffectiveState()
{
    return fUseExternalState && fExternalState != nullptr ? fExternalState : &fState;
}

const PMessage* Context::EffectiveState() const
{
    return fUseExternalState && fExternalState != nullptr ? fExternalState : &fState;
}

void Context::SetExternalState(PMessage* state, bool use)
{
    fExternalState = state;
    fUseExternalState = use;
}

void Context::SetStateString(const char* name, const char* text)
{
    PMessage* state = EffectiveState();
    state->RemoveName(name);
    state->AddString(name, text);
}

void Context::SetStateInt32(const char* name, int32_t value)
{
    PMessage* state = EffectiveState();
    state->RemoveName(name);
    state->AddInt32(name, value);
}

void Context::SetStateBool(const char* name, bool value)
{
    PMessage* state = EffectiveState();
    state->RemoveName(name);
    state->AddInt8(name, value ? 1 : 0);
}

void Context::SetStateMessage(const char* name, const PMessage* message)
{
    PMessage* state = EffectiveState();
    state->RemoveName(name);
    if (message != nullptr) state->AddMessage(name, *message);
}

int32_t Context::GetStateInt32(const char* name, int32_t defaultValue)
{
    return EffectiveState()->GetInt32(name, defaultValue);
}

bool Context::GetStateBool(const char* name, bool defaultValue)
{
    const message_entry* entry = EffectiveState()->FindEntry(name, message_type::Int8);
    if (entry == nullptr || entry->size == 0)
    {
        SetStateBool(name, defaultValue);
        return defaultValue;
    }
    return *static_cast<const uint8_t*>(entry->Data()) != 0;
}

int32_t Context::GetStateData(const char* name, PBuffer* out) const
{
    const message_entry* entry = EffectiveState()->FindEntry(name, bound_type::Buffer);
    if (entry == nullptr || entry->size > uint32_t(INT32_MAX)) return -1;
    if (out == nullptr) return 0;
    PBuffer copy(int32_t(entry->size));
    if (entry->size > 0) std::memcpy(copy.MutableData(), entry->Data(), entry->size);
    copy.SetLength(int32_t(entry->size));
    *out = std::move(copy);
    return 0;
}

void Context::LoadSharedState(PMessage* out) const
{
    if (fParent != nullptr && out != nullptr)
        fParent->EffectiveState()->FindMessage(SharedKey(*this).c_str(), out);
}

void Context::SaveSharedState(const PMessage* message)
{
    if (fParent != nullptr && message != nullptr)
        fParent->EffectiveState()->SetMessage(SharedKey(*this).c_str(), message);
}
