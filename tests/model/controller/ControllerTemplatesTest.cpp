/*
 * Registers factories in the shared template registry under a kind and a name, then finds, creates
 * and reads controllers through it. The registry outlives a single test, so each test uses names
 * of its own and unregisters them at its end. Variation names are matched exactly and generator
 * names without regard to case, and an alias leads to the name it stands for. The last test does
 * the same from several threads at once.
 */
#include "model/controller/ControllerTemplates.h"

#include "framework/PBuffer.h"
#include "model/controller/PhraseController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The factory keeps the pointer, not the text, so the name must outlive the registration; the
// string literals passed here do. The one parameter gives a value at index 0 that can be set and
// stored.
TemplateFactory Named(const char* name)
{
    return [name]
    {
        auto controller = std::make_unique<PhraseController>();
        controller->name = name;
        controller->AddParameter().key = "amount";
        return controller;
    };
}
} // namespace

TEST(ControllerTemplates, VariationsMatchExactlyWithAliases)
{
    controller_templates::Register(TemplateKind::Variation, "Test Follow", Named("Test Follow"));
    controller_templates::RegisterAlias(TemplateKind::Variation, "Test Old Follow", "Test Follow");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "Test Follow"), "Test Follow");
    // An alias resolves to the registered name, not to itself, so callers see one name per
    // template.
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "Test Old Follow"), "Test Follow");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "test follow"), "");
    // The kinds are looked up apart: a name known as a variation is unknown as a generator.
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "Test Follow"), "");

    auto copy = controller_templates::Create(TemplateKind::Variation, "Test Old Follow");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Test Follow");
    EXPECT_EQ(controller_templates::Create(TemplateKind::Variation, "Nobody"), nullptr);

    controller_templates::Unregister(TemplateKind::Variation, "Test Follow");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "Test Follow"), "");
    // The alias itself was not removed, yet it finds nothing once its target is gone.
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "Test Old Follow"), "");
}

TEST(ControllerTemplates, GeneratorsMatchIgnoringCase)
{
    controller_templates::Register(TemplateKind::Generator, "Test Lab", Named("Test Lab"));
    // The alias names its target in lower case, so for generators the case is ignored in the
    // target as well as in the name looked up.
    controller_templates::RegisterAlias(TemplateKind::Generator, "Old Lab", "test lab");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "TEST lab"), "Test Lab");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "old LAB"), "Test Lab");
    // Only ASCII letters fold.
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "Test Lab "), "");
    controller_templates::Unregister(TemplateKind::Generator, "TEST LAB");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "Test Lab"), "");
}

TEST(ControllerTemplates, ReadFindsTheTemplateByTheStoredName)
{
    controller_templates::Register(TemplateKind::Variation, "Test Read", Named("Test Read"));
    auto original = controller_templates::Create(TemplateKind::Variation, "Test Read");
    // 0.75 has an exact binary form, so the value read back can be compared without a tolerance.
    original->SetParamValue(0, 0.75f);
    PBuffer stored;
    original->Flatten(&stored);

    PBuffer in = stored.ReadingView();
    int32_t result = -1;
    auto back = controller_templates::Read(TemplateKind::Variation, &in, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsMissing());
    EXPECT_EQ(back->GetParamValue(0), 0.75f);

    // These four bytes are no controller header. The result still holds 0 from the read before, so
    // the -1 below must have been written by this call.
    PBuffer broken = PBuffer::Borrow("nope", 4);
    EXPECT_EQ(controller_templates::Read(TemplateKind::Variation, &broken, &result), nullptr);
    EXPECT_EQ(result, -1);
    controller_templates::Unregister(TemplateKind::Variation, "Test Read");
}

TEST(ControllerTemplates, ConcurrentRegistrationAndLookup)
{
    constexpr int kThreads = 4;
    constexpr int kNames = 50;
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The loop counter is captured by value because it changes while the threads run; the
        // shared count is captured by reference and stays alive until the joins.
        threads.emplace_back(
            [t, &found]
            {
                for (int i = 0; i < kNames; ++i)
                {
                    const std::string name = "Concurrent " + std::to_string(t) + "/" + std::to_string(i);
                    controller_templates::Register(TemplateKind::RhythmGenerator, name,
                                                   [] { return std::make_unique<PhraseController>(); });
                    if (controller_templates::Create(TemplateKind::RhythmGenerator, name) != nullptr) ++found;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads with 50 names each give 200 lookups, and each must succeed right after its own
    // registration.
    EXPECT_EQ(found.load(), kThreads * kNames);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNames; ++i)
            controller_templates::Unregister(TemplateKind::RhythmGenerator,
                                             "Concurrent " + std::to_string(t) + "/" + std::to_string(i));
}
