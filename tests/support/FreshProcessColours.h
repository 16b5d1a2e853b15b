#pragma once

#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

// The colour manager is process-wide: a theme one test applies would stay for the tests after it, whose
// pictures were drawn in a process of their own. Ending the manager when no unit holds it makes the next
// Get() build it as a fresh process does (the default entries and "Dark", then each panel's own).
inline void ForgetProcessColours()
{
    if (UIColorManager::Current() == nullptr) return;
    // Released by the only unit, the manager is deleted; a unit a test still holds keeps it.
    UIColorManager::Acquire(nullptr);
    UIColorManager::Release(nullptr);
}

// Included by a test program's fixture, this gives every test of that program the colours of a fresh process.
class FreshProcessColours : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo&) override { ForgetProcessColours(); }
};
inline const bool kFreshProcessColours =
    (::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessColours), true);
