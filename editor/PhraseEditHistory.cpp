#include "editor/PhraseEditHistory.h"

#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"

namespace
{
constexpr uint32_t kInstanceKeepsGeneratorFlag = 0x100;
constexpr uint32_t kInstanceEditedGeneratorFlag = 0x200000;

// A recorded state: the phrase with its generators, no note selected.
std::unique_ptr<PhraseDef> HistoryCopyOf(const PhraseDef& phrase)
{
    auto copy = std::make_unique<PhraseDef>();
    copy->CopyFrom(phrase, true);
    for (int i = 0; i < copy->notes.CountEvents(); ++i)
        copy->notes.EventAt(i).flags &= ~PhraseNoteEvent::kSelected;
    return copy;
}

size_t BytesOf(const PhraseDef& phrase)
{
    return sizeof(PhraseDef) + static_cast<size_t>(phrase.notes.CountEvents()) * sizeof(PhraseNoteEvent);
}
} // namespace

PhraseEditHistory::PhraseEditHistory(size_t maxEntries, size_t maxBytes)
    : fMaxEntries(maxEntries), fMaxBytes(maxBytes), fEdited(std::make_unique<PhraseDef>())
{
}

PhraseEditHistory::~PhraseEditHistory() = default;

void PhraseEditHistory::Back()
{
    if (fIndex <= 0 || fIndex >= Count()) return;
    ShowState(fIndex - 1);
}

void PhraseEditHistory::Forward()
{
    if (Count() < 1 || fIndex >= Count() - 1) return;
    ShowState(fIndex + 1);
}

void PhraseEditHistory::ShowState(int index)
{
    // The copy is made whole before it replaces the edited phrase.
    auto copy = std::make_unique<PhraseDef>();
    copy->CopyFrom(*fStates[static_cast<size_t>(index)], true);
    {
        std::lock_guard lock(fPhraseLock);
        fEdited->CopyFrom(*copy, true);
    }
    fIndex = index;
    UpdateButtons();
    if (fRefresh) fRefresh();
}

void PhraseEditHistory::Start(bool reset)
{
    if (reset)
    {
        fStates.clear();
        fSizes.clear();
        fBytes = 0;
    }
    // States after the current one would no longer follow from the recorded phrase: they go, as after an
    // edit, so the new state is both the last and the current one.
    DropLaterStates();
    std::unique_ptr<PhraseDef> state;
    {
        std::lock_guard lock(fPhraseLock);
        state = HistoryCopyOf(*fEdited);
    }
    Append(std::move(state));
    UpdateButtons();
}

void PhraseEditHistory::DropLaterStates()
{
    while (fIndex < Count() - 1)
    {
        fBytes -= fSizes.back();
        fSizes.pop_back();
        fStates.pop_back();
    }
}

void PhraseEditHistory::RecordEdit()
{
    DropLaterStates();
    if (fInstance != nullptr)
    {
        if ((fInstance->flags & kInstanceKeepsGeneratorFlag) != 0)
            fInstance->flags |= kInstanceEditedGeneratorFlag;
        else
            fInstance->FitLengthToNotes(false);
        fInstance->definition.notes = fInstance->edit_notes;
        Append(HistoryCopyOf(fInstance->definition));
    }
    UpdateButtons();
}

void PhraseEditHistory::Append(std::unique_ptr<PhraseDef> state)
{
    fSizes.push_back(BytesOf(*state));
    fBytes += fSizes.back();
    fStates.push_back(std::move(state));
    fIndex = Count() - 1;
    Trim();
}

void PhraseEditHistory::Trim()
{
    // The oldest states go; the current state is never dropped.
    while (Count() > 1 && fIndex > 0 && (static_cast<size_t>(Count()) > fMaxEntries || fBytes > fMaxBytes))
    {
        fBytes -= fSizes.front();
        fSizes.erase(fSizes.begin());
        fStates.erase(fStates.begin());
        --fIndex;
    }
}

void PhraseEditHistory::UpdateButtons()
{
    fBackEnabled = fIndex > 0;
    fForwardEnabled = fIndex < Count() - 1;
}
