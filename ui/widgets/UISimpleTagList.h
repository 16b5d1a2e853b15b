#pragma once

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PString.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIHorizontalGroupWithVerticalExpansion.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// A wrapping row of tags, each a name with a small "x" that removes it, after a "+" button whose click the
// owner answers (it usually offers a menu and calls AddTag). Child 0 is the add button, then one tag per
// entry in entry order. Adding tells nobody; a removal calls the change callback.
template <typename T> class UISimpleTagList : public UIHorizontalGroupWithVerticalExpansion
{
public:
    struct entry
    {
        PString name;
        T value;
    };
    using AddCallback = std::function<void(UISimpleTagList* list, UIButton* addButton)>;
    using ChangeCallback = std::function<void(UISimpleTagList* list)>;

    UISimpleTagList(const char* removeText, AddCallback add, ChangeCallback change)
        : UIHorizontalGroupWithVerticalExpansion(PFontManager::ScaleSize(26), 0),
          fRemoveText(removeText != nullptr ? removeText : ""), fAdd(std::move(add)),
          fChange(std::move(change))
    {
        SetGroupKind(kGroupKind);
        SetSizeLimits(PFontManager::ScaleSize(26), 64000, 1, 64000, 1, 1);
        auto* button = new UIButton("+",
                                    [this](UIButton* clicked)
                                    {
                                        if (fAdd) fAdd(this, clicked);
                                    });
        button->SetupAsIconButton(FourCC("add!"), FourCC("add!"), true, "Add instrument", 0, 1.0f, 0, 0);
        button->SetRounded(0xA30000, static_cast<int>(LineHeight() / 2), false);
        button->SetName("add");
        AddChild(button);
    }

    void AddTag(const char* name, T value)
    {
        entry added;
        added.name.SetTo(name != nullptr ? name : "");
        added.value = value;
        fEntries.push_back(added);
        AddChild(new TagButton(this, name, value));
        RequestRelayout();
    }

    void RemoveTag(int index)
    {
        if (index < 0 || index >= static_cast<int>(fEntries.size())) return;
        fEntries.erase(fEntries.begin() + index);
        bool taken = false;
        const bool locked = TakeWindowLock(&taken);
        // The tag goes later: its own "x" is usually what runs this.
        fRemoved.clear();
        if (UIElement* tag = ChildAt(index + 1))
        {
            DetachChild(tag);
            fRemoved.emplace_back(tag);
        }
        RequestRelayout();
        if (locked) ReleaseWindowLock(taken);
        if (fChange) fChange(this);
    }

    // The first entry of that value, or -1.
    int IndexOfValue(T value) const
    {
        for (size_t i = 0; i < fEntries.size(); ++i)
            if (fEntries[i].value == value) return static_cast<int>(i);
        return -1;
    }
    int CountTags() const { return static_cast<int>(fEntries.size()); }
    const std::vector<entry>& Entries() const { return fEntries; }
    const PString& RemoveText() const { return fRemoveText; }
    UIButton* AddButton() const { return static_cast<UIButton*>(ChildAt(0)); }
    // The "x" of a tag, for tests and for the keyboard.
    UIButton* RemoveButtonAt(int index) const
    {
        UIElement* tag = ChildAt(index + 1);
        return tag != nullptr ? static_cast<UIButton*>(tag->ChildAt(0)) : nullptr;
    }

    static constexpr int32_t kGroupKind = 107;

private:
    static float LineHeight() { return PFontManager::Get()->GetLineHeight(); }

    // The tag: its name, with the remove button inside at its right end.
    class TagButton : public UIButton
    {
    public:
        TagButton(UISimpleTagList* list, const char* name, T value)
            : UIButton(name, [](UIButton*) {}), fList(list), fValue(value)
        {
            SetName(name);
            SetHelpText(name);
            const float line = LineHeight();
            fSize = std::floor(line * 0.7f);
            fGap = std::floor(line * 0.3f);
            auto* remove = new UIButton("x",
                                        [this](UIButton*)
                                        {
                                            // Deletes this tag: nothing of it is touched afterwards.
                                            fList->RemoveTag(fList->IndexOfValue(fValue));
                                        });
            remove->SetupAsIconButton(FourCC("clea"), FourCC("clea"), true, fList->RemoveText().String(),
                                      static_cast<int>(fSize), 1.0f, 0xB20000, 0xB20000);
            remove->SetRounded(0xB00000, static_cast<int>(std::floor(fSize / 2)), false);
            remove->SetName("remove");
            remove->SetSizeLimits(fSize, fSize, fSize, fSize, 0, 0);
            AddChild(remove);
            const PRect margins = Margins();
            SetMargins(margins.left, margins.top, fSize + fGap, margins.bottom);
        }

        bool LayoutChildren(float width, float height) override
        {
            if (UIElement* remove = ChildAt(0))
            {
                const PRect frame = GetFrame();
                const float left = frame.left + width - fGap - fSize;
                const float top = frame.top + std::floor((height - fSize) / 2);
                ResizeTo(remove, fSize, fSize, false);
                MoveTo(remove, PPoint(left, top), false);
            }
            return false;
        }

    private:
        UISimpleTagList* fList;
        T fValue;
        float fSize = 0;
        float fGap = 0;
    };

    std::vector<entry> fEntries;
    std::vector<std::unique_ptr<UIElement>> fRemoved;
    PString fRemoveText;
    AddCallback fAdd;
    ChangeCallback fChange;
};
