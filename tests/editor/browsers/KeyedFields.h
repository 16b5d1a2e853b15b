#pragma once

// A browser's text fields edited from the keyboard, as the platform reports it to a headless window: a press
// in a field's box opens the window's in-place editor, Ctrl+A and Backspace clear what it holds, the text is
// typed and Return pressed (or a button clicked while the edit is open).
#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitTextEditor.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIKitWindow.h"

#include <memory>
#include <string>

class KeyedFields
{
public:
    // A window of its own showing the content (a browser's properties or options, which the program shows
    // in a layer), laid out at the window's size. The window owns the content.
    KeyedFields(HeadlessPlatform& platform, UIElement* content)
        : fPlatform(platform), fWindow(new UIKitWindow(&platform, PRect(0, 0, 1000, 800), "keyed", "Keyed")),
          fContent(content)
    {
        fWindow->SetRootElement(content, nullptr, true, false);
        fWindow->RecalculateLayout2(true);
        // Some panels lay out their rows only when asked themselves.
        content->RecalculateLayout(content->GetFrame().Width(), content->GetFrame().Height());
        fWindow->RunFrame();
    }
    ~KeyedFields() { fWindow->Quit(); }
    KeyedFields(const KeyedFields&) = delete;
    KeyedFields& operator=(const KeyedFields&) = delete;

    UIElement* Content() const { return fContent; }

    // Types the text into the named field and presses Return. What the editor holds afterwards: nothing once
    // Return ended the edit, the typed text and a new line when Return only started one.
    std::string TypeAndReturn(const char* name, const std::string& text)
    {
        const std::string typed = Type(name, text);
        if (!typed.empty()) return typed;
        Key(key_code::kReturn, 0);
        Pump();
        const std::shared_ptr<KitTextEditor> editor = fWindow->KitEditor();
        return editor != nullptr ? editor->Text() : std::string();
    }

    // Types the text into the named field and leaves its editor open; empty, or what went wrong.
    std::string Type(const char* name, const std::string& text)
    {
        auto* field = dynamic_cast<UITextControl*>(fContent->FindChild(name));
        if (field == nullptr) return std::string("(no field \"") + name + "\")";
        // Near the right end of the field, where its box lies whatever its caption's width (and left of a
        // recent-entries arrow).
        const PRect frame = field->GetFrame();
        Press(PPoint(frame.right - 24, (frame.top + frame.bottom) / 2));
        if (fWindow->KitEditor() == nullptr) return "(no editor opened)";
        Key('A', key_modifier::kControl);
        Key(key_code::kBackspace, 0);
        if (!text.empty()) fWindow->OnTextInput(text.c_str());
        Pump();
        return std::string();
    }

    // A left click in the middle of the named element; false when there is none.
    bool Click(const char* name)
    {
        UIElement* element = fContent->FindChild(name);
        if (element == nullptr) return false;
        const PRect frame = element->GetFrame();
        Press(PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
        return true;
    }

private:
    void Press(PPoint where)
    {
        fWindow->OnMouseDown(where, 1, 1, 0);
        fWindow->OnMouseUp(where, 1);
        Pump();
    }
    void Key(int32_t key, uint32_t modifiers)
    {
        fWindow->OnKeyDown(key, modifiers, false);
        fWindow->OnKeyUp(key, modifiers, false);
    }
    void Pump()
    {
        fPlatform.RunMainThreadJobs();
        fWindow->RunFrame();
    }

    HeadlessPlatform& fPlatform;
    UIKitWindow* fWindow;
    UIElement* fContent;
};
