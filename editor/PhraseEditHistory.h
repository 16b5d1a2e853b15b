#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PhraseDef;
class PhraseInstance;

// The states of the phrase shown by the phrase editor page, for its Back and Forward buttons: every edit
// records the phrase as it now is; Back and Forward copy a recorded state into the edited phrase.
//
// The history is capped by entries and by the bytes of the recorded notes: the oldest states go first, and
// the current one always stays. A step builds the whole copy before it replaces the edited phrase, under
// the phrase lock, so a reader that takes the lock never sees half of a state.
class PhraseEditHistory
{
public:
    static constexpr size_t kMaxEntries = 200;
    static constexpr size_t kMaxBytes = 64u << 20;

    explicit PhraseEditHistory(size_t maxEntries = kMaxEntries, size_t maxBytes = kMaxBytes);
    ~PhraseEditHistory();
    PhraseEditHistory(const PhraseEditHistory&) = delete;
    PhraseEditHistory& operator=(const PhraseEditHistory&) = delete;

    // The phrase the page shows (owned here) and its lock.
    PhraseDef& EditedPhrase() { return *fEdited; }
    std::mutex& PhraseLock() { return fPhraseLock; }
    // The instance the page works on; null for none. Not owned.
    void SetPhraseInstance(PhraseInstance* instance) { fInstance = instance; }
    PhraseInstance* GetPhraseInstance() const { return fInstance; }
    // Runs after each Back or Forward that changed the edited phrase (the page redraws).
    void SetRefresh(std::function<void()> refresh) { fRefresh = std::move(refresh); }

    void Back();
    void Forward();
    // Records the edited phrase as the newest, current state; with reset the history is emptied first, and
    // without it the states after the current one go.
    void Start(bool reset);
    // Records the instance's state after an edit, dropping the states after the current one.
    void RecordEdit();

    int Count() const { return static_cast<int>(fStates.size()); }
    int Index() const { return fIndex; }
    const PhraseDef& StateAt(int index) const { return *fStates[static_cast<size_t>(index)]; }
    bool BackEnabled() const { return fBackEnabled; }
    bool ForwardEnabled() const { return fForwardEnabled; }

private:
    void Append(std::unique_ptr<PhraseDef> state);
    void DropLaterStates();
    void ShowState(int index);
    void UpdateButtons();
    void Trim();

    size_t fMaxEntries;
    size_t fMaxBytes;
    std::unique_ptr<PhraseDef> fEdited;
    std::mutex fPhraseLock;
    PhraseInstance* fInstance = nullptr;
    std::vector<std::unique_ptr<PhraseDef>> fStates;
    std::vector<size_t> fSizes;
    size_t fBytes = 0;
    int fIndex = 0;
    bool fBackEnabled = false;
    bool fForwardEnabled = false;
    std::function<void()> fRefresh;
};
