#pragma once

#include "framework/PBuffer.h"
#include "model/controller/PhraseController.h"
#include "tests/support/BufferView.h"
#include "tests/support/WrittenBytes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace controller_test
{
using ::View;
using Bytes = std::vector<uint8_t>;

// Joins the parts in the order given with nothing between them; an empty part adds nothing, so
// optional fields can be passed as empty.
inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A text as stored: its bytes and the terminating zero.
inline Bytes Text(std::string_view text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

inline Bytes FlattenOf(const PhraseController& controller)
{
    PBuffer out;
    controller.Flatten(&out);
    return WrittenBytes(out);
}

// The built-in shape the chunk tests read into: a slider, a menu whose envelope the track row offers, and a
// rhythm drop field.
inline std::unique_ptr<PhraseController> MakeTestVariation(const char* name = "Test Variation")
{
    auto controller = std::make_unique<PhraseController>();
    controller->name = name;
    controller->help = "Help text.";
    controller->flags = PhraseControllerFlags::kRandom;
    controller->category = VariationCategory::RhythmAndTiming;
    // Each descriptor is filled in before the next one is added, so no reference is used after a
    // call that may grow the list.
    PhraseParameter& amount = controller->AddParameter();
    amount.key = "amount";
    amount.label = "Amount";
    amount.format = "%.0f";
    amount.max = 100.0f;
    amount.flags = PhraseParameter::kSingleValue;
    // Differs from the 42.5 the chunk tests store, so a test can tell a value that was read from
    // one that was left alone.
    amount.value = 50.0f;
    PhraseParameter& mode = controller->AddParameter();
    mode.key = "mode";
    mode.label = "Mode|Up|Down|-|Random";
    mode.kind = parameter_kind::kMenu;
    mode.max = 3.0f;
    mode.flags = PhraseParameter::kSingleValue;
    mode.envelope_flags = PhraseParameter::kOffersEnvelope;
    PhraseParameter& pattern = controller->AddParameter();
    pattern.key = "pattern";
    pattern.label = "Rhythm";
    pattern.kind = parameter_kind::kRhythmDrop;
    pattern.flags = PhraseParameter::kSingleValue;
    return controller;
}
} // namespace controller_test

#include "framework/FourCC.h"
#include "model/controller/ControllerCompanion.h"
#include "model/phrase/Chunk.h"

namespace controller_test
{
// A stand-in companion with a chunk of its own ("TCmp", one integer), for every companion kind.
class TestCompanion final : public ControllerCompanion
{
public:
    // The tag is stored with its low byte first: "TCmp" appears in a chunk as 0x70, 0x6D, 0x43,
    // 0x54.
    static constexpr uint32_t kTag = FourCC("TCmp");

    explicit TestCompanion(int32_t initial = 0) : payload(initial) {}

    std::unique_ptr<ControllerCompanion> Clone() const override
    {
        return std::make_unique<TestCompanion>(*this);
    }
    void Flatten(PBuffer* out) const override
    {
        out->AddUInt32(kTag);
        out->AddInt32(payload);
    }
    int32_t Unflatten(PBuffer* in) override
    {
        // A chunk is 8 bytes, 4 for the tag and 4 for the payload. The length is checked first, so
        // a short buffer is refused without taking a byte; a wrong tag is refused after its 4
        // bytes, with the payload unchanged.
        if (in->Remaining() < 8 || chunk::ReadUInt32(in) != kTag) return -1;
        payload = chunk::ReadInt32(in);
        return 0;
    }
    void Renew() override { ++renewals; }

    int32_t payload = 0;
    // Counts the calls to Renew. It is not stored, so it does not survive a round trip, though
    // Clone copies it.
    int32_t renewals = 0;
};

// Gives -1 for a null companion and for one of another type alike, so payloads used in tests
// should not be -1.
inline int32_t PayloadOf(const std::unique_ptr<ControllerCompanion>& companion)
{
    const auto* test = dynamic_cast<const TestCompanion*>(companion.get());
    return test != nullptr ? test->payload : -1;
}

// Installs TestCompanion for every kind while alive.
class TestCompanionFactories
{
public:
    TestCompanionFactories()
    {
        for (int kind = 0; kind < kCompanionKindCount; ++kind)
            controller_companions::SetFactory(
                static_cast<CompanionKind>(kind),
                [] { return std::unique_ptr<ControllerCompanion>(new TestCompanion); });
    }
    // Sets the factories to null instead of putting earlier ones back. With two of these objects
    // alive, the first to go would leave the other without factories.
    ~TestCompanionFactories()
    {
        for (int kind = 0; kind < kCompanionKindCount; ++kind)
            controller_companions::SetFactory(static_cast<CompanionKind>(kind), nullptr);
    }
    // A copy would clear the factories when it is destroyed, while the first object still counts
    // on them.
    TestCompanionFactories(const TestCompanionFactories&) = delete;
    TestCompanionFactories& operator=(const TestCompanionFactories&) = delete;
};
} // namespace controller_test
