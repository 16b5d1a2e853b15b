#include "model/phrase/PhraseInstance.h"

#include "model/phrase/PhraseSettings.h"
#include "model/song/Track.h"

#include <algorithm>

namespace
{
// How many states PushHistory keeps ("Past 'History' states to store:", 1 to 100).
constexpr PhraseSetting kPastHistoryStates{"past_history_states_to_store", 15};
constexpr int32_t kMinPastStates = 1;
constexpr int32_t kMaxPastStates = 100;

// Fields of flags.
constexpr int kStatesShift = 3;
constexpr uint32_t kStatesMask = 0xF;
constexpr int kIntervalShift = 16;
constexpr int kCounterShift = 24;
constexpr uint32_t kByteMask = 0xFF;
} // namespace

int PhraseInstance::CountHistory() const
{
    PAutoLock lock(fHistoryLock);
    return static_cast<int>(fHistory.size());
}

void PhraseInstance::AppendHistory(std::unique_ptr<PhraseDef> version)
{
    if (!version) return;
    PAutoLock lock(fHistoryLock);
    fHistory.push_back(std::move(version));
}

std::unique_ptr<PhraseDef> PhraseInstance::CopyHistoryAt(int index) const
{
    PAutoLock lock(fHistoryLock);
    if (index < 0 || index >= static_cast<int>(fHistory.size())) return nullptr;
    return std::make_unique<PhraseDef>(*fHistory[static_cast<size_t>(index)]);
}

void PhraseInstance::ClearHistory()
{
    // Released outside the lock: a definition's destructor may take locks of its own.
    std::vector<std::unique_ptr<PhraseDef>> released;
    {
        PAutoLock lock(fHistoryLock);
        released.swap(fHistory);
        history_index = 0;
    }
}

void PhraseInstance::PushHistory()
{
    {
        auto version = std::make_unique<PhraseDef>();
        version->CopyFrom(definition, true);
        PAutoLock lock(fHistoryLock);
        fHistory.push_back(std::move(version));
        history_index = static_cast<int32_t>(fHistory.size()) - 1;
    }
    TrimHistory(std::clamp(ReadPhraseSetting(kPastHistoryStates), kMinPastStates, kMaxPastStates));
}

void PhraseInstance::TrimHistory(int keep)
{
    if (keep < 0) return;
    if (keep == 0)
    {
        ClearHistory();
        return;
    }
    std::vector<std::unique_ptr<PhraseDef>> released;
    PAutoLock lock(fHistoryLock);
    // The current state is never trimmed away, so a low current index can leave more than keep states.
    int dropped = 0;
    while (static_cast<int>(fHistory.size()) - dropped > keep && history_index > 0)
    {
        ++dropped;
        --history_index;
    }
    for (int i = 0; i < dropped; ++i)
        released.push_back(std::move(fHistory[static_cast<size_t>(i)]));
    fHistory.erase(fHistory.begin(), fHistory.begin() + dropped);
}

void PhraseInstance::DeleteCurrentHistoryState()
{
    std::unique_ptr<PhraseDef> released;
    PAutoLock lock(fHistoryLock);
    const int count = static_cast<int>(fHistory.size());
    if (history_index < 0 || history_index >= count || !fHistory[static_cast<size_t>(history_index)]) return;
    released = std::move(fHistory[static_cast<size_t>(history_index)]);
    fHistory.erase(fHistory.begin() + history_index);
    if (history_index > static_cast<int>(fHistory.size()) - 1)
        history_index = static_cast<int32_t>(fHistory.size()) - 1;
}

void PhraseInstance::RestoreHistoryState()
{
    PAutoLock lock(fHistoryLock);
    if (history_index < 0 || history_index >= static_cast<int>(fHistory.size())) return;
    const PhraseDef* state = fHistory[static_cast<size_t>(history_index)].get();
    if (state != nullptr) definition.CopyFrom(*state, true);
}

void PhraseInstance::StoreHistoryState()
{
    PAutoLock lock(fHistoryLock);
    if (history_index < 0 || history_index >= static_cast<int>(fHistory.size())) return;
    PhraseDef* state = fHistory[static_cast<size_t>(history_index)].get();
    if (state != nullptr) state->CopyFrom(definition, true);
}

int PhraseInstance::GetAutoRegenerateCounter() const
{
    return static_cast<int>((flags >> kCounterShift) & kByteMask);
}

void PhraseInstance::SetAutoRegenerateCounter(int value)
{
    flags = (flags & ~(kByteMask << kCounterShift)) |
            ((static_cast<uint32_t>(value) & kByteMask) << kCounterShift);
}

bool PhraseInstance::AutoRegenerate(bool atLoopEnd)
{
    if ((flags & kAutoRegenerate) == 0) return false;
    const bool atStop = (flags & kRegenerateAtStop) != 0;
    if (atLoopEnd == atStop) return false;
    const int counter = GetAutoRegenerateCounter();
    if (counter < static_cast<int>((flags >> kIntervalShift) & kByteMask))
    {
        SetAutoRegenerateCounter(counter + 1);
        return false;
    }
    if (!definition.IsGenerated())
    {
        SetAutoRegenerateCounter(0);
        return false;
    }
    const int states = static_cast<int>((flags >> kStatesShift) & kStatesMask);
    if (states > 0 && CountHistory() == 0) PushHistory();
    definition.flags |= PhraseDef::kRegenerate;
    if (source == nullptr)
    {
        const bool rhythm = (flags & kShapeOnly) == 0;
        const bool notes = (flags & kRhythmOnly) == 0;
        definition.RequestRegeneration(rhythm, notes, notes);
    }
    if (track != nullptr)
    {
        track->MarkAllDirty(false);
        track->Update();
    }
    if (states > 0) PushHistory();
    TrimHistory(states + 1);
    SetAutoRegenerateCounter(0);
    return true;
}
