#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class PBuffer;
class PhraseController;

// Which family a stored controller belongs to; each family has its own names and its own way of matching.
enum class TemplateKind : uint8_t
{
    Variation,       // phrase variations: names match exactly
    Generator,       // note generators of phrase definitions: names match ignoring ASCII case
    RhythmGenerator, // rhythm generators (also the rows of percussion generators): ignoring ASCII case
};

// Makes a fresh working copy of a built-in controller.
using TemplateFactory = std::function<std::unique_ptr<PhraseController>()>;

// The built-in controllers by name, through which stored controllers find the template they are read into.
// The model knows no generator or variation itself: the registries that build them register each one here
// at start-up, with the older names that stored data may still carry. Thread-safe; a factory is called
// without the registry's lock held, so it may use the registry itself.
namespace controller_templates
{
// Registers (or replaces) the factory of a name.
void Register(TemplateKind kind, std::string_view name, TemplateFactory factory);
// Stored data that names oldName means name from now on. An alias is looked up before the names.
void RegisterAlias(TemplateKind kind, std::string_view oldName, std::string_view name);
// Forgets a name (and the aliases pointing at it).
void Unregister(TemplateKind kind, std::string_view name);

// The registered name that a stored name stands for, aliases followed; empty when unknown.
std::string Find(TemplateKind kind, std::string_view name);
// A new working copy of the template a stored name stands for; null when unknown.
std::unique_ptr<PhraseController> Create(TemplateKind kind, std::string_view name);

// Reads the "ctrl" chunk at the cursor into a copy of its template, found by the name that opens the chunk.
// A name nobody registered still reads: the controller then keeps its stored data, writes it back unchanged
// and reports IsMissing(). A variation's values are brought to what their controls hold (ConstrainValues).
// *result gets Unflatten's 0 or -1; null is returned only when that is -1.
std::unique_ptr<PhraseController> Read(TemplateKind kind, PBuffer* in, int32_t* result = nullptr);
} // namespace controller_templates
