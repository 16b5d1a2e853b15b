#pragma once

#include "framework/TList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A depth-first search with backtracking over levels of candidate items: level d's candidates come from the
// current item of level d − 1, and the first path that gives every level an item wins. What the items are is
// up to the three callbacks, which also own them. The search never runs unbounded: a time budget (against an
// injectable clock), a cancel flag and a cap on the items held at once stop it, and then the longest partial
// path found so far is the result.
class TreeSolver
{
public:
    // Fills out with the candidates of level for the parent item (null at level 0).
    using ExpandFunc = void (*)(void* user, int level, void* parent, TList<void*>* out);
    // Deletes every item of list and empties it.
    using FreeFunc = void (*)(void* user, TList<void*>* list);
    // A new copy of item, owned by whoever asked.
    using CopyFunc = void* (*)(void* user, void* item);
    // Microseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;

    // Optional memo of dead ends. A subtree that failed once fails again whenever a level is entered with
    // the same key, so it is not searched twice. key: what the candidates below level depend on, "" for
    // "do not remember". mark/replay keep the user's side effects the same as if the subtree had been
    // searched again (mark: a running count of them; replay: perform count more of them); both may be null.
    struct Memo
    {
        std::string (*key)(void* user, int level, void* parent) = nullptr;
        uint64_t (*mark)(void* user) = nullptr;
        void (*replay)(void* user, uint64_t count) = nullptr;
    };

    // A search is given up after a minute; remembered dead ends make the harmoniser's searches end long
    // before that.
    static constexpr int64_t kDefaultTimeLimitMicros = 60'000'000;
    static constexpr int64_t kDefaultLiveItemCap = 50'000;

    TreeSolver(int levelCount, ExpandFunc expand, FreeFunc freeItems, CopyFunc copyItem, void* user);
    virtual ~TreeSolver();
    TreeSolver(const TreeSolver&) = delete;
    TreeSolver& operator=(const TreeSolver&) = delete;

    // Forward to the callbacks with the user pointer; do nothing (return null) without one.
    virtual void Expand(int level, void* parent, TList<void*>* out);
    virtual void FreeItems(TList<void*>* list);
    virtual void* CopyItem(void* item);

    // Searches from level 0. True with one item per level in out (null for a level without candidates); false
    // with the longest partial path in out when the search failed or was stopped. The items stay the
    // solver's: out borrows them until the solver goes.
    bool Solve(TList<void*>* out);
    bool Descend(int level);

    void SetTimeLimit(int64_t micros) { fTimeLimit = micros; }
    void SetClock(Clock clock) { fClock = std::move(clock); }
    void SetCancelFlag(const std::atomic<bool>* cancel) { fCancel = cancel; }
    void SetLiveItemCap(int64_t cap) { fLiveItemCap = cap; }
    void SetMemo(const Memo& memo) { fMemo = memo; }

    // Whether the last Solve was stopped by the time budget, the cancel flag or the item cap.
    bool Stopped() const { return fStopped; }
    bool TimedOut() const { return fTimedOut; }
    int DeepestLevel() const { return fDeepest; }
    // The most items held at once (level lists and the partial path) during the last Solve.
    int64_t PeakLiveItems() const { return fPeakLive; }
    // Level entries answered by the memo during the last Solve.
    int64_t MemoHits() const { return fMemoHits; }

private:
    struct Node
    {
        int index = 0;
        TList<void*> items;
    };

    bool ShouldStop();
    void FreeCounted(TList<void*>* list);
    void* CurrentItem(int level) const;

    int fLevelCount;
    ExpandFunc fExpand;
    FreeFunc fFree;
    CopyFunc fCopy;
    void* fUser;

    std::vector<std::unique_ptr<Node>> fLevels;
    int fDeepest = 0;
    TList<void*> fBest;

    Clock fClock;
    int64_t fStart = 0;
    int64_t fTimeLimit = kDefaultTimeLimitMicros;
    const std::atomic<bool>* fCancel = nullptr;
    int64_t fLiveItemCap = kDefaultLiveItemCap;
    bool fTimedOut = false;
    bool fStopped = false;
    int64_t fLive = 0;
    int64_t fPeakLive = 0;

    Memo fMemo;
    std::unordered_map<std::string, uint64_t> fDeadEnds; // key → side effects its search made
    int64_t fMemoHits = 0;
};
