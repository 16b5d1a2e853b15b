#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class PDrawSurface;
class PFont;
class Platform;

// The kit's text editor: a single- or multi-line UTF-8 editor that a window shows above its content. The
// caret and the selection move by grapheme cluster (Backspace takes the last code point of a cluster,
// Delete the whole cluster), by word with Control, to the line's ends with Home and End; Shift extends the
// selection, a double click selects a word. Cut, copy and paste go through the platform's clipboard; undo
// and redo step through typing runs and edits.
//
// Keys, text input, the mouse and drawing come on the platform's main thread; the text may be read from any
// thread. The notifications run after the editor has finished changing itself, without its lock.
class KitTextEditor
{
public:
    // The process-wide look of editors; a window's owner may change it before it opens one.
    struct theme
    {
        int32_t rounding = 3;
        uint32_t selection = 0xFF3A6EA5;
        uint32_t border = 0xFF7F7F7F;
        uint32_t background = 0xFF1E1E1E;
        uint32_t text = 0xFFFFFFFF;
        uint32_t hint = 0xFF8C8C8C;
        float margin = 9;
    };
    static theme& Defaults();

    // A null platform has no clipboard.
    explicit KitTextEditor(Platform* platform);
    ~KitTextEditor();
    KitTextEditor(const KitTextEditor&) = delete;
    KitTextEditor& operator=(const KitTextEditor&) = delete;

    // Takes a reference to the font (null: the font manager's system font).
    void SetFont(PFont* font);
    // Replaces the text without a change notification: caret at the end, nothing selected, no undo.
    void SetText(const std::string& text);
    std::string Text() const;
    void SetHint(const std::string& hint);
    void SetBounds(const PRect& bounds);
    PRect Bounds() const;
    void SetMultiLine(bool multiLine);
    bool IsMultiLine() const;
    void SetEditable(bool editable);
    void SetRounding(int32_t rounding);
    void RequestFocus() { fFocused = true; }
    bool HasFocus() const { return fFocused; }

    // Byte offsets: the caret and the other end of the selection (equal when nothing is selected).
    int32_t Caret() const;
    int32_t Anchor() const;
    void Select(int32_t anchor, int32_t caret);
    std::string SelectedText() const;

    // True when the key was the editor's.
    bool KeyDown(int32_t key, uint32_t modifiers);
    void TextInput(const char* utf8);
    void MouseDown(PPoint where, int32_t clicks, uint32_t modifiers);
    void MouseDragged(PPoint where);

    void Draw(PDrawSurface* surface);

    // Enter in a single-line editor, Escape, and every change of the text.
    std::function<void()> onEnter;
    std::function<void()> onEscape;
    std::function<void()> onTextChanged;
    // Tab in a single-line editor, when set; without it Tab is not the editor's key.
    std::function<void()> onTab;

private:
    struct snapshot
    {
        std::string text;
        int32_t caret;
        int32_t anchor;
    };
    enum class EditKind
    {
        None,
        Typing,
        Deleting,
        Other,
    };
    struct notes
    {
        bool changed = false;
        bool enter = false;
        bool escape = false;
        bool tab = false;
    };

    // Everything below runs under fMutex.
    void Replace(int32_t from, int32_t to, const std::string& with, EditKind kind, notes* out);
    void DeleteSelection(notes* out);
    void MoveCaret(int32_t to, bool extend);
    int32_t LineStart(int32_t offset) const;
    int32_t LineEnd(int32_t offset) const;
    int32_t OffsetAt(PPoint where);
    float XOf(int32_t offset);
    float LineHeight();
    void EnsureFont();
    void KeepCaretVisible();
    std::string Cleaned(const std::string& text) const;
    void Fire(const notes& n);

    mutable std::mutex fMutex;
    Platform* fPlatform;
    PFont* fFont = nullptr;
    std::string fText;
    std::string fHint;
    PRect fBounds{0, 0, 100, 20};
    bool fMultiLine = false;
    bool fEditable = true;
    bool fFocused = false;
    int32_t fRounding;
    int32_t fCaret = 0;
    int32_t fAnchor = 0;
    float fScrollX = 0;
    float fScrollY = 0;
    std::vector<snapshot> fUndo;
    std::vector<snapshot> fRedo;
    EditKind fLastEdit = EditKind::None;
    int32_t fLastEditEnd = -1;
};
