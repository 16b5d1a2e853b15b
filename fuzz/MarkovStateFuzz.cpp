// Any bytes as the "MARK" chunk a DUVO Duvazozuriz controller stores its Markov state in, and as a structure
// formula. A state it accepted must write and read back to the same bytes, then walk and render a phrase
// whatever its notes, scale and options hold.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "generate/generators/MarkovState.h"
#include "model/phrase/PhraseDef.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void Walk(MarkovState& state, int32_t lengthLimit)
{
    state.rng = {0x0123456789ABCDEFull, 0x0FEDCBA987654321ull};
    PhraseDef target;
    state.GenerateInto(target, lengthLimit);
    for (int i = 0; i < target.notes.CountEvents(); ++i)
        if (target.notes.EventAt(i).start >= lengthLimit) std::abort();
}

void CheckMarkovState(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    MarkovState state;
    if (state.Unflatten(in) != 0) return;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();

    PBuffer first;
    state.Flatten(first);
    PBuffer again = first.ReadingView();
    MarkovState copy;
    if (copy.Unflatten(again) != 0 || !again.AtEnd()) std::abort();
    PBuffer second;
    copy.Flatten(second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
    // Keep the walk short: every step scores each note and copies its ornaments, and a hostile chunk may hold
    // many of both. A bar and 64 notes reach every choice the walk makes (ten candidates, three notes of
    // context); the formula below walks four bars for the structure's units.
    if (copy.notes.size() <= 64) Walk(copy, 1024);
}

void CheckFormula(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    const std::vector<MarkovState::Unit> units = MarkovState::ParseStructure(text.c_str());
    if (units.size() > MarkovState::kMaxUnits) std::abort();
    for (const MarkovState::Unit& unit : units)
        if (unit.letter >= MarkovState::kMaxUnits || unit.denominator == 3 ||
            MarkovState::UnitLength(unit) < 0)
            std::abort();
    MarkovState state;
    state.scaleIntervals = {0, 2, 4, 5, 7, 9, 11};
    state.rootPitch = 48;
    for (int i = 0; i < 24; ++i)
    {
        MarkovState::MarkovNote note;
        note.step = static_cast<int16_t>(7 + (i * 3) % 8);
        note.length = note.ioi = (i % 3 == 0) ? 128 : 256;
        note.velocity = 90;
        state.notes.push_back(note);
    }
    state.structure.SetTo(text.c_str());
    Walk(state, 4096);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    CheckMarkovState(data, size);
    CheckFormula(data, size);
    // Behind a valid tag and version, so the fuzzer reaches the fields at once.
    std::vector<uint8_t> tagged(5 + size);
    std::memcpy(tagged.data(), "KRAM", 4);
    tagged[4] = MarkovState::kChunkVersion;
    if (size > 0) std::memcpy(tagged.data() + 5, data, size);
    CheckMarkovState(tagged.data(), tagged.size());
    return 0;
}
