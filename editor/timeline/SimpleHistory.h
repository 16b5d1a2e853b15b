#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"

#include <cstring>
#include <functional>

class UIButton;

// The undo and redo buttons of a history: an icon button whose click runs the action. The caller adds the
// button to its element tree, which owns it.
UIButton* MakeHistoryButton(bool undo, float size, std::function<void()> action);
// Brings one button up to date: disabled with the bare title at an end of the history, else enabled with the
// label of the step it would take.
void UpdateHistoryButton(UIButton* button, bool undo, bool enabled, const char* label);

// A small undo and redo history of whole-object snapshots, each with the label of the edit that produced it.
// A label that begins with '*' merges with the next edit of the same label, so a run of steps (the wheel)
// becomes one undo step; the '*' is never shown. At most `depth` snapshots are kept, the oldest dropping out
// first.
template <typename T> class SimpleHistory
{
public:
    explicit SimpleHistory(int32_t maxDepth = 32) : depth(maxDepth < 1 ? 1 : maxDepth) {}
    SimpleHistory(const SimpleHistory&) = delete;
    SimpleHistory& operator=(const SimpleHistory&) = delete;

    // Takes ownership of the snapshot.
    void Add(T* snapshot, const char* label)
    {
        if (snapshot == nullptr) return;
        const char* text = label != nullptr ? label : "";
        if (position < 0)
        {
            states.AddItem(snapshot);
            labels.AddItem(new PString(text));
            position = 0;
        }
        else if (text[0] == '*' && std::strcmp(labels.ItemAt(position)->String(), text) == 0)
        {
            // A merged step replaces the current snapshot and keeps the redo tail behind it.
            delete states.ItemAt(position);
            states.begin()[position] = snapshot;
        }
        else
        {
            while (states.CountItems() > position + 1)
            {
                states.RemoveItemAt(states.CountItems() - 1);
                labels.RemoveItemAt(labels.CountItems() - 1);
            }
            states.AddItem(snapshot);
            labels.AddItem(new PString(text));
            while (states.CountItems() > depth)
            {
                states.RemoveItemAt(0);
                labels.RemoveItemAt(0);
            }
            position = states.CountItems() - 1;
        }
        UpdateButtons();
    }

    // Each steps once and hands the snapshot that became current to apply. False when there was no step to
    // take, or when the edited object is gone (available says so; unavailable is told, and nothing moves).
    bool Undo()
    {
        if (position < 1 || position >= states.CountItems()) return false;
        if (!TargetAvailable()) return false;
        --position;
        UpdateButtons();
        if (apply) apply(states.ItemAt(position));
        return true;
    }
    bool Redo()
    {
        if (position < 0 || position >= states.CountItems() - 1) return false;
        if (!TargetAvailable()) return false;
        ++position;
        UpdateButtons();
        if (apply) apply(states.ItemAt(position));
        return true;
    }

    void Clear()
    {
        states.MakeEmpty();
        labels.MakeEmpty();
        position = -1;
        UpdateButtons();
    }

    bool CanUndo() const { return position >= 1 && position < states.CountItems(); }
    bool CanRedo() const { return position >= 0 && position < states.CountItems() - 1; }
    int32_t Count() const { return states.CountItems(); }
    // The label at index, without a leading '*'; empty outside the history.
    const char* LabelAt(int32_t index) const
    {
        const PString* label = labels.ItemAt(index);
        if (label == nullptr) return "";
        const char* text = label->String();
        return text[0] == '*' ? text + 1 : text;
    }
    const T* StateAt(int32_t index) const { return states.ItemAt(index); }

    void UpdateButtons()
    {
        if (undoButton != nullptr) UpdateHistoryButton(undoButton, true, CanUndo(), LabelAt(position));
        if (redoButton != nullptr) UpdateHistoryButton(redoButton, false, CanRedo(), LabelAt(position + 1));
    }

    UIButton* CreateUndoButton(float size)
    {
        undoButton = MakeHistoryButton(true, size, [this] { Undo(); });
        UpdateButtons();
        return undoButton;
    }
    UIButton* CreateRedoButton(float size)
    {
        redoButton = MakeHistoryButton(false, size, [this] { Redo(); });
        UpdateButtons();
        return redoButton;
    }
    // The element tree that showed the buttons is about to delete them.
    void ForgetButtons()
    {
        undoButton = nullptr;
        redoButton = nullptr;
    }

    int32_t position = -1;
    int32_t depth;
    TObjectList<T*> states;
    TObjectList<PString*> labels;
    std::function<void(T*)> apply;
    // Whether the object the snapshots belong to still exists; unset means it always does.
    std::function<bool()> available;
    // Told why an undo or redo did nothing.
    std::function<void(const char*)> unavailable;
    UIButton* undoButton = nullptr; // not owned
    UIButton* redoButton = nullptr; // not owned

private:
    bool TargetAvailable()
    {
        if (!available || available()) return true;
        if (unavailable) unavailable("The edited curve was removed: there is nothing to undo or redo");
        return false;
    }
};
