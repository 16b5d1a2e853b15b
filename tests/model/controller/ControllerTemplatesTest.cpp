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
TemplateFactory Named(const char* name)
{
    return [name] {
        auto controller = std::make_unique<PhraseController>();
        controller->name = name;
        controller->AddParameter().key = "amount";
        return controller;
    };
}
} // namespace

TEST(ControllerTemplates, VariationsMatchExactlyWithAliases)
{
    ControllerTemplates::Register(TemplateKind::Variation, "Test Follow", Named("Test Follow"));
    ControllerTemplates::RegisterAlias(TemplateKind::Variation, "Test Old Follow", "Test Follow");
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Variation, "Test Follow"), "Test Follow");
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Variation, "Test Old Follow"), "Test Follow");
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Variation, "test follow"), "");
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Generator, "Test Follow"), "");

    auto copy = ControllerTemplates::Create(TemplateKind::Variation, "Test Old Follow");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Test Follow");
    EXPECT_EQ(ControllerTemplates::Create(TemplateKind::Variation, "Nobody"), nullptr);

    ControllerTemplates::Unregister(TemplateKind::Variation, "Test Follow");
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Variation, "Test Follow"), "");
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Variation, "Test Old Follow"), "");
}

TEST(ControllerTemplates, GeneratorsMatchIgnoringCase)
{
    ControllerTemplates::Register(TemplateKind::Generator, "Test Lab", Named("Test Lab"));
    ControllerTemplates::RegisterAlias(TemplateKind::Generator, "Old Lab", "test lab");
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Generator, "TEST lab"), "Test Lab");
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Generator, "old LAB"), "Test Lab");
    // Only ASCII letters fold.
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Generator, "Test Lab "), "");
    ControllerTemplates::Unregister(TemplateKind::Generator, "TEST LAB");
    EXPECT_EQ(ControllerTemplates::Find(TemplateKind::Generator, "Test Lab"), "");
}

TEST(ControllerTemplates, ReadFindsTheTemplateByTheStoredName)
{
    ControllerTemplates::Register(TemplateKind::Variation, "Test Read", Named("Test Read"));
    auto original = ControllerTemplates::Create(TemplateKind::Variation, "Test Read");
    original->SetParamValue(0, 0.75f);
    PBuffer stored;
    original->Flatten(&stored);

    PBuffer in = stored.ReadingView();
    int32_t result = -1;
    auto back = ControllerTemplates::Read(TemplateKind::Variation, &in, &result);
    ASSERT_EQ(result, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsMissing());
    EXPECT_EQ(back->GetParamValue(0), 0.75f);

    PBuffer broken = PBuffer::Borrow("nope", 4);
    EXPECT_EQ(ControllerTemplates::Read(TemplateKind::Variation, &broken, &result), nullptr);
    EXPECT_EQ(result, -1);
    ControllerTemplates::Unregister(TemplateKind::Variation, "Test Read");
}

TEST(ControllerTemplates, ConcurrentRegistrationAndLookup)
{
    constexpr int kThreads = 4;
    constexpr int kNames = 50;
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &found] {
            for (int i = 0; i < kNames; ++i)
            {
                const std::string name = "Concurrent " + std::to_string(t) + "/" + std::to_string(i);
                ControllerTemplates::Register(TemplateKind::RhythmGenerator, name, [] {
                    return std::make_unique<PhraseController>();
                });
                if (ControllerTemplates::Create(TemplateKind::RhythmGenerator, name) != nullptr) ++found;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), kThreads * kNames);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNames; ++i)
            ControllerTemplates::Unregister(TemplateKind::RhythmGenerator,
                                            "Concurrent " + std::to_string(t) + "/" + std::to_string(i));
}
