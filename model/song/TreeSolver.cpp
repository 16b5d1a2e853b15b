/*
 * Solve resets the run's state and calls Descend, which recurses level by level: it refills a
 * level's list through Expand, then tries the items in turn by moving the node's index. fLevels is
 * both the search stack and the winning path, so Solve reads the result straight from it. Descend
 * returns true for a stop as well as for a success, and fStopped tells the two apart.
 */
#include "model/song/TreeSolver.h"

#include <algorithm>
#include <chrono>

namespace
{
int64_t SteadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TreeSolver::TreeSolver(int levelCount, ExpandFunc expand, FreeFunc freeItems, CopyFunc copyItem, void* user)
    : fLevelCount(std::max(levelCount, 0)), fExpand(expand), fFree(freeItems), fCopy(copyItem), fUser(user),
      fClock(SteadyMicros)
{
}

TreeSolver::~TreeSolver()
{
    for (auto& node : fLevels)
        FreeCounted(&node->items);
    FreeCounted(&fBest);
}

void TreeSolver::Expand(int level, void* parent, TList<void*>* out)
{
    if (fExpand != nullptr) fExpand(fUser, level, parent, out);
}

void TreeSolver::FreeItems(TList<void*>* list)
{
    if (fFree != nullptr) fFree(fUser, list);
}

void* TreeSolver::CopyItem(void* item)
{
    return fCopy != nullptr ? fCopy(fUser, item) : nullptr;
}

void TreeSolver::FreeCounted(TList<void*>* list)
{
    fLive -= list->CountItems();
    FreeItems(list);
    list->MakeEmpty();
}

void* TreeSolver::CurrentItem(int level) const
{
    if (level < 0 || level >= static_cast<int>(fLevels.size())) return nullptr;
    const Node& node = *fLevels[static_cast<size_t>(level)];
    return node.items.ItemAt(node.index);
}

bool TreeSolver::ShouldStop()
{
    if (fStopped) return true;
    if (fCancel != nullptr && fCancel->load(std::memory_order_relaxed)) fStopped = true;
    if (fClock() - fStart > fTimeLimit) fTimedOut = fStopped = true;
    if (fLive > fLiveItemCap) fStopped = true;
    return fStopped;
}

bool TreeSolver::Solve(TList<void*>* out)
{
    fDeepest = 0;
    fTimedOut = false;
    fStopped = false;
    fStart = fClock();
    fDeadEnds.clear();
    fMemoHits = 0;
    // Lists from an earlier Solve may still be held, so the peak starts from them rather than from
    // zero.
    fPeakLive = fLive;

    const bool found = Descend(0);
    if (out == nullptr) return found && !fStopped;
    out->MakeEmpty();
    if (!found || fStopped)
    {
        for (void* item : fBest)
            out->AddItem(item);
        return false;
    }
    for (int level = 0; level < fLevelCount; ++level)
        out->AddItem(CurrentItem(level));
    return true;
}

bool TreeSolver::Descend(int level)
{
    // A new deepest level: the path above it is the longest partial result so far.
    if (level > fDeepest)
    {
        // Copies are needed because backtracking frees the originals. Entering level 2 for the
        // first time stores the items of levels 0 and 1.
        FreeCounted(&fBest);
        for (int i = 0; i < level; ++i)
            if (void* item = CurrentItem(i))
                if (void* copy = CopyItem(item))
                {
                    fBest.AddItem(copy);
                    ++fLive;
                }
        fPeakLive = std::max(fPeakLive, fLive);
        fDeepest = level;
    }
    // A stopped search unwinds as if it had finished; Solve then answers with the partial result.
    if (ShouldStop()) return true;

    Node* node = nullptr;
    if (level < static_cast<int>(fLevels.size()))
    {
        node = fLevels[static_cast<size_t>(level)].get();
        node->index = 0;
        FreeCounted(&node->items);
        // Deeper lists were expanded from the items just freed, so they go too.
        while (static_cast<int>(fLevels.size()) > level + 1)
        {
            FreeCounted(&fLevels.back()->items);
            fLevels.pop_back();
        }
    }
    else
    {
        // Each node has its own heap block, so this pointer stays valid when deeper calls grow
        // fLevels.
        fLevels.push_back(std::make_unique<Node>());
        node = fLevels.back().get();
    }

    void* parent = level > 0 ? CurrentItem(level - 1) : nullptr;
    std::string key;
    if (fMemo.key != nullptr && level < fLevelCount - 1)
    {
        key = fMemo.key(fUser, level, parent);
        if (!key.empty())
        {
            // The level keeps equal keys of different levels apart.
            key = std::to_string(level) + '\n' + key;
            const auto known = fDeadEnds.find(key);
            if (known != fDeadEnds.end())
            {
                if (fMemo.replay != nullptr) fMemo.replay(fUser, known->second);
                ++fMemoHits;
                return false;
            }
        }
    }
    // Read before Expand so that the difference covers this level too: 10 here and 17 at the end
    // stores 7, which a later hit replays.
    const uint64_t markBefore = fMemo.mark != nullptr ? fMemo.mark(fUser) : 0;

    Expand(level, parent, &node->items);
    fLive += node->items.CountItems();
    fPeakLive = std::max(fPeakLive, fLive);
    // The last level makes no further Descend call, so ShouldStop would not see its items.
    if (fLive > fLiveItemCap)
    {
        fStopped = true;
        return true;
    }
    if (level >= fLevelCount - 1) return true;

    for (int i = 0; i < node->items.CountItems(); ++i)
    {
        // Set before descending, since the child finds its parent through this index.
        node->index = i;
        if (Descend(level + 1)) return true;
    }
    // Reached only when all candidates failed; a stop returns true earlier and is never remembered
    // as a dead end.
    if (!key.empty()) fDeadEnds[key] = (fMemo.mark != nullptr ? fMemo.mark(fUser) : 0) - markBefore;
    return false;
}
