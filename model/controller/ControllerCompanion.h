#pragma once

#include <cstdint>
#include <memory>

class PBuffer;

// An object that a phrase controller owns beside its parameters and stores as a nested chunk of its own:
// the attached phrase definitions and instances, the motive-melody settings, the Markov settings and the
// accent-pattern model. Their classes live with the code that understands them (the phrase model, the melody
// engine, the generators); the controller keeps, copies, stores and reseeds them through this interface, and
// each kind's owner installs a factory so that stored controllers can recreate them.
class ControllerCompanion
{
public:
    virtual ~ControllerCompanion() = default;

    virtual std::unique_ptr<ControllerCompanion> Clone() const = 0;
    // Appends the companion's chunk.
    virtual void Flatten(PBuffer* out) const = 0;
    // Reads the companion's chunk at the cursor: 0, or -1 when the chunk is refused.
    virtual int32_t Unflatten(PBuffer* in) = 0;
    // New seeds for the next run (phrases regenerate with both generator seeds renewed and without
    // re-rolling their pattern; settings with a generator state draw a new one).
    virtual void Renew() {}
};

// Which slot of a controller a companion fills; the names say which chunk each reads and writes.
enum class CompanionKind : uint8_t
{
    PhraseDef,      // "PDef": attached definitions and the single owned phrase
    PhraseInstance, // "phrs": attached instances
    Melody,         // "Melo": motive-melody settings
    Markov,         // "MARK": Markov-chain settings
    AccentModel,    // "SupR": accent-pattern model of the rhythm generators
};

inline constexpr int kCompanionKindCount = 5;

using CompanionFactory = std::unique_ptr<ControllerCompanion> (*)();

namespace controller_companions
{
// Installs (or, with null, removes) the factory of a kind. Thread-safe.
void SetFactory(CompanionKind kind, CompanionFactory factory);
// A new default companion of the kind; null when no factory is installed, in which case a stored controller
// that holds such a companion cannot be read (its chunk has no length to skip it by).
std::unique_ptr<ControllerCompanion> Create(CompanionKind kind);
} // namespace controller_companions

// Adapts a value type with Flatten(PBuffer&)/Unflatten(PBuffer&) members to the companion interface, for
// owners that prefer to keep their class free of it. Instantiate where T is complete.
template <typename T> class CompanionOf final : public ControllerCompanion
{
public:
    CompanionOf() = default;
    explicit CompanionOf(T initial) : value(std::move(initial)) {}

    std::unique_ptr<ControllerCompanion> Clone() const override
    {
        return std::make_unique<CompanionOf>(*this);
    }
    void Flatten(PBuffer* out) const override { value.Flatten(*out); }
    int32_t Unflatten(PBuffer* in) override { return value.Unflatten(*in); }

    T value;
};
