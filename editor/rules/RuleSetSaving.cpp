#include "editor/rules/RuleSetSaving.h"

#include "framework/FourCC.h"
#include "framework/PTimer.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/window/UIWindowBase.h"

namespace
{
constexpr int32_t kRuleSaveTimerId = static_cast<int32_t>(FourCC("rsav"));
} // namespace

std::atomic<int64_t>& RuleSaveDelay()
{
    static std::atomic<int64_t> delay{kRuleSaveDelay};
    return delay;
}

bool SaveRuleSetChanges(UIWindowBase* window)
{
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    // A library without a folder is saved nowhere, not even at its end.
    if (library == nullptr || library->Root().IsEmpty() || library->Save() >= 0) return true;
    if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, kRuleSaveFailedText);
    return false;
}

void SaveRuleSetChangesSoon(UIWindowBase* window)
{
    PTimer* timers = window != nullptr ? window->GetTimers() : nullptr;
    if (timers == nullptr)
    {
        SaveRuleSetChanges(window);
        return;
    }
    // The sets are edited on the window's thread, so they are written there too. While a save is waiting no
    // other is added: that one writes whatever changed until it runs. The window ends its timers before it
    // goes and drops the jobs still queued when it quits, so neither outlives it.
    timers->AddTimer(
        [window](int32_t)
        {
            window->PostLambda(
                [window](PMessage*, void*)
                {
                    SaveRuleSetChanges(window);
                    return true;
                });
            return false;
        },
        kRuleSaveTimerId, RuleSaveDelay().load(std::memory_order_relaxed), 0, 1, false);
}
