/*
 * Helper for generator tests that sets up a controller, changes values by key and calls a fill
 * function directly instead of going through Run. Set and Seed return the object, so calls can be
 * chained up to Fill.
 */
#pragma once

#include "framework/PRandom.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseNoteList.h"
#include "tests/support/NoteListFields.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace rhythm_generator_test
{
using Ticks = std::vector<int>;
using Values = std::vector<std::pair<const char*, float>>;
using FillFunction = void (*)(PhraseController&, PhraseNoteList&, int32_t, const RenderContext*, int32_t);

// Two fixed states, so that a test can repeat a random rhythm exactly or compare two different
// ones.
inline constexpr RandomState kSeedA{0x0123456789ABCDEFull, 0x0FEDCBA987654321ull};
inline constexpr RandomState kSeedB{0x5555AAAA3333CCCCull, 0x1234123412341234ull};

// A generator's controller with some values set, filled into an empty list of a phrase length.
struct Generator
{
    explicit Generator(void (*initialize)(PhraseController&), const Values& values = {})
    {
        // The parameters have to exist before values can be set by key.
        initialize(controller);
        for (const auto& [key, value] : values)
            Set(key, value);
    }
    Generator& Set(const char* key, float value)
    {
        controller.SetParamValueByKey(key, value);
        return *this;
    }
    Generator& Seed(int32_t parameter, RandomState state)
    {
        controller.ParameterAt(parameter)->random_state = state;
        return *this;
    }
    PhraseNoteList Fill(FillFunction fill, int32_t length, RenderContext::TimeSignature signature = {4, 4},
                        int32_t startTick = 0)
    {
        RenderContext context;
        context.signature = signature;
        PhraseNoteList rhythm(PhraseNoteList::kEmpty);
        // The fill works on the stored controller, so state it changes there carries over into the
        // next Fill.
        fill(controller, rhythm, length, &context, startTick);
        return rhythm;
    }
    PhraseController controller;
};
} // namespace rhythm_generator_test
