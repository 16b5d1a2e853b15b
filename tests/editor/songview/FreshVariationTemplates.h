#pragma once

#include "generate/variations/VariationTemplates.h"
#include "model/controller/ControllerTemplates.h"

#include <gtest/gtest.h>

// A variation library registers the built-in variations process-wide, and every track made after that gets
// an "Expression" processor, whose slider its header shows. The tests that start a library would so change
// the headers of every test after them: each test ends with the variations registered as the program's
// start found them.
class FreshVariationTemplates : public ::testing::EmptyTestEventListener
{
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override { fRegisteredAtStart = Registered(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (fRegisteredAtStart || !Registered()) return;
        // Unregistering a name forgets the older names pointing at it too.
        for (const VariationSpec& spec : BuiltInVariationSpecs())
            controller_templates::Unregister(TemplateKind::Variation, spec.name);
    }

private:
    static bool Registered()
    {
        return !controller_templates::Find(TemplateKind::Variation, "Expression").empty();
    }

    bool fRegisteredAtStart = false;
};
inline const bool kFreshVariationTemplates =
    (::testing::UnitTest::GetInstance()->listeners().Append(new FreshVariationTemplates), true);
