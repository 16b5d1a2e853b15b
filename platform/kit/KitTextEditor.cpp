#include "platform/kit/KitTextEditor.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "platform/kit/TextBoundaries.h"

#include <algorithm>
#include <cmath>

namespace
{
// Older steps are dropped beyond this.
constexpr size_t kUndoDepth = 500;

bool Control(uint32_t modifiers)
{
    return (modifiers & key_modifier::kControl) != 0;
}

bool Shift(uint32_t modifiers)
{
    return (modifiers & key_modifier::kShift) != 0;
}
} // namespace

KitTextEditor::theme& KitTextEditor::Defaults()
{
    static theme defaults;
    return defaults;
}

KitTextEditor::KitTextEditor(Platform* platform) : fPlatform(platform), fRounding(Defaults().rounding) {}

KitTextEditor::~KitTextEditor()
{
    if (fFont != nullptr) fFont->Release();
}

void KitTextEditor::SetFont(PFont* font)
{
    std::lock_guard lock(fMutex);
    if (font != nullptr) font->AddReference();
    if (fFont != nullptr) fFont->Release();
    fFont = font;
}

void KitTextEditor::SetText(const std::string& text)
{
    std::lock_guard lock(fMutex);
    fText = Cleaned(text);
    fCaret = fAnchor = static_cast<int32_t>(fText.size());
    fUndo.clear();
    fRedo.clear();
    fLastEdit = EditKind::None;
    fScrollX = fScrollY = 0;
    KeepCaretVisible();
}

std::string KitTextEditor::Text() const
{
    std::lock_guard lock(fMutex);
    return fText;
}

void KitTextEditor::SetHint(const std::string& hint)
{
    std::lock_guard lock(fMutex);
    fHint = text_boundaries::Sanitize(hint);
}

void KitTextEditor::SetBounds(const PRect& bounds)
{
    std::lock_guard lock(fMutex);
    fBounds = bounds;
    KeepCaretVisible();
}

PRect KitTextEditor::Bounds() const
{
    std::lock_guard lock(fMutex);
    return fBounds;
}

void KitTextEditor::SetMultiLine(bool multiLine)
{
    std::lock_guard lock(fMutex);
    fMultiLine = multiLine;
    if (multiLine) fScrollX = 0;
}

bool KitTextEditor::IsMultiLine() const
{
    std::lock_guard lock(fMutex);
    return fMultiLine;
}

void KitTextEditor::SetEditable(bool editable)
{
    std::lock_guard lock(fMutex);
    fEditable = editable;
}

void KitTextEditor::SetRounding(int32_t rounding)
{
    std::lock_guard lock(fMutex);
    fRounding = rounding;
}

int32_t KitTextEditor::Caret() const
{
    std::lock_guard lock(fMutex);
    return fCaret;
}

int32_t KitTextEditor::Anchor() const
{
    std::lock_guard lock(fMutex);
    return fAnchor;
}

void KitTextEditor::Select(int32_t anchor, int32_t caret)
{
    std::lock_guard lock(fMutex);
    const auto size = static_cast<int32_t>(fText.size());
    // Only cluster boundaries are places to stand.
    auto snap = [&](int32_t offset)
    {
        offset = std::clamp(offset, 0, size);
        return text_boundaries::NextCluster(fText, text_boundaries::PreviousCluster(fText, offset)) == offset
                   ? offset
                   : text_boundaries::PreviousCluster(fText, offset);
    };
    fAnchor = snap(anchor);
    fCaret = snap(caret);
    fLastEdit = EditKind::None;
    KeepCaretVisible();
}

std::string KitTextEditor::SelectedText() const
{
    std::lock_guard lock(fMutex);
    const int32_t from = std::min(fCaret, fAnchor), to = std::max(fCaret, fAnchor);
    return fText.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

std::string KitTextEditor::Cleaned(const std::string& text) const
{
    // Other programs' clipboards and typed text are untrusted: no broken UTF-8, no control characters, and
    // a single-line editor keeps one line.
    const std::string valid = text_boundaries::Sanitize(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i)
    {
        const auto c = static_cast<uint8_t>(valid[i]);
        if (c == '\r')
        {
            if (i + 1 < valid.size() && valid[i + 1] == '\n') continue;
            out += fMultiLine ? '\n' : ' ';
        }
        else if (c == '\n')
            out += fMultiLine ? '\n' : ' ';
        else if (c == '\t')
            out += ' ';
        else if (c >= 0x20 && c != 0x7F)
            out += static_cast<char>(c);
    }
    return out;
}

void KitTextEditor::Replace(int32_t from, int32_t to, const std::string& with, EditKind kind, notes* out)
{
    if (from == to && with.empty()) return;
    const bool coalesce = kind != EditKind::Other && kind == fLastEdit && fAnchor == fCaret &&
                          fLastEditEnd == (kind == EditKind::Typing ? from : to);
    if (!coalesce)
    {
        fUndo.push_back({fText, fCaret, fAnchor});
        if (fUndo.size() > kUndoDepth) fUndo.erase(fUndo.begin());
    }
    fRedo.clear();
    fText.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), with);
    fCaret = fAnchor = from + static_cast<int32_t>(with.size());
    fLastEdit = kind;
    fLastEditEnd = fCaret;
    out->changed = true;
    KeepCaretVisible();
}

void KitTextEditor::DeleteSelection(notes* out)
{
    const int32_t from = std::min(fCaret, fAnchor), to = std::max(fCaret, fAnchor);
    Replace(from, to, std::string(), EditKind::Other, out);
}

void KitTextEditor::MoveCaret(int32_t to, bool extend)
{
    fCaret = std::clamp<int32_t>(to, 0, static_cast<int32_t>(fText.size()));
    if (!extend) fAnchor = fCaret;
    fLastEdit = EditKind::None;
    KeepCaretVisible();
}

int32_t KitTextEditor::LineStart(int32_t offset) const
{
    if (!fMultiLine || offset == 0) return 0;
    const size_t at = fText.rfind('\n', static_cast<size_t>(offset - 1));
    return at == std::string::npos ? 0 : static_cast<int32_t>(at + 1);
}

int32_t KitTextEditor::LineEnd(int32_t offset) const
{
    if (!fMultiLine) return static_cast<int32_t>(fText.size());
    const size_t at = fText.find('\n', static_cast<size_t>(offset));
    return at == std::string::npos ? static_cast<int32_t>(fText.size()) : static_cast<int32_t>(at);
}

void KitTextEditor::EnsureFont()
{
    // No font given: the system font, as the font manager has it.
    if (fFont == nullptr)
        if (PFontManager* manager = PFontManager::Current()) fFont = manager->GetSystemFont();
}

float KitTextEditor::XOf(int32_t offset)
{
    EnsureFont();
    const int32_t start = LineStart(offset);
    int32_t width = 0, height = 0;
    if (PFontManager* manager = PFontManager::Current(); manager != nullptr && offset > start)
        manager->MeasureText(fText.data() + start, offset - start, fFont, &width, &height);
    return static_cast<float>(width);
}

float KitTextEditor::LineHeight()
{
    EnsureFont();
    PFontManager* manager = PFontManager::Current();
    if (manager == nullptr) return 12;
    int32_t width = 0, height = 0;
    manager->MeasureText("Mg", 2, fFont, &width, &height);
    return height > 0 ? static_cast<float>(height) : 12;
}

int32_t KitTextEditor::OffsetAt(PPoint where)
{
    const float margin = Defaults().margin;
    int32_t line = 0;
    if (fMultiLine)
        line = static_cast<int32_t>(std::floor((where.y - fBounds.top - margin + fScrollY) / LineHeight()));
    int32_t start = 0;
    for (int32_t i = 0; i < line; ++i)
    {
        const size_t next = fText.find('\n', static_cast<size_t>(start));
        if (next == std::string::npos) break;
        start = static_cast<int32_t>(next + 1);
    }
    const int32_t end = LineEnd(start);
    const float x = where.x - fBounds.left - margin + fScrollX;
    int32_t best = start;
    float bestDistance = std::fabs(x);
    for (int32_t at = start; at < end;)
    {
        at = text_boundaries::NextCluster(fText, at);
        const float distance = std::fabs(XOf(at) - x);
        if (distance < bestDistance)
        {
            best = at;
            bestDistance = distance;
        }
    }
    return best;
}

void KitTextEditor::KeepCaretVisible()
{
    if (PFontManager::Current() == nullptr) return;
    const float margin = Defaults().margin;
    const float room = std::max(1.0f, fBounds.Width() - 2 * margin);
    const float x = XOf(fCaret);
    if (x - fScrollX > room) fScrollX = x - room;
    if (x < fScrollX) fScrollX = x;
    if (fMultiLine)
    {
        const float line = LineHeight();
        const float rows =
            static_cast<float>(std::count(fText.begin(), fText.begin() + LineStart(fCaret), '\n'));
        const float top = rows * line;
        const float height = std::max(line, fBounds.Height() - 2 * margin);
        if (top + line - fScrollY > height) fScrollY = top + line - height;
        if (top < fScrollY) fScrollY = top;
    }
}

void KitTextEditor::Fire(const notes& n)
{
    if (n.changed && onTextChanged) onTextChanged();
    if (n.enter && onEnter) onEnter();
    if (n.escape && onEscape) onEscape();
    if (n.tab && onTab) onTab();
}

bool KitTextEditor::KeyDown(int32_t key, uint32_t modifiers)
{
    notes n;
    bool handled = true;
    {
        std::lock_guard lock(fMutex);
        const bool extend = Shift(modifiers);
        const bool word = Control(modifiers);
        const bool selected = fCaret != fAnchor;
        const int32_t from = std::min(fCaret, fAnchor), to = std::max(fCaret, fAnchor);
        switch (key)
        {
        case key_code::kLeft:
            if (selected && !extend)
                MoveCaret(from, false);
            else
                MoveCaret(word ? text_boundaries::PreviousWordStart(fText, fCaret)
                               : text_boundaries::PreviousCluster(fText, fCaret),
                          extend);
            break;
        case key_code::kRight:
            if (selected && !extend)
                MoveCaret(to, false);
            else
                MoveCaret(word ? text_boundaries::NextWordEnd(fText, fCaret)
                               : text_boundaries::NextCluster(fText, fCaret),
                          extend);
            break;
        case key_code::kHome:
            MoveCaret(word ? 0 : LineStart(fCaret), extend);
            break;
        case key_code::kEnd:
            MoveCaret(word ? static_cast<int32_t>(fText.size()) : LineEnd(fCaret), extend);
            break;
        case key_code::kUp:
        case key_code::kDown:
        {
            if (!fMultiLine)
            {
                MoveCaret(key == key_code::kUp ? 0 : static_cast<int32_t>(fText.size()), extend);
                break;
            }
            const int32_t start = LineStart(fCaret);
            int32_t target = -1;
            if (key == key_code::kUp && start > 0)
                target = LineStart(start - 1);
            else if (key == key_code::kDown && LineEnd(fCaret) < static_cast<int32_t>(fText.size()))
                target = LineEnd(fCaret) + 1;
            if (target < 0)
            {
                MoveCaret(key == key_code::kUp ? 0 : static_cast<int32_t>(fText.size()), extend);
                break;
            }
            // The nearest place to the same x on the other line.
            const float x = XOf(fCaret);
            const int32_t end = LineEnd(target);
            int32_t best = target;
            for (int32_t at = target; at < end;)
            {
                at = text_boundaries::NextCluster(fText, at);
                if (std::fabs(XOf(at) - x) < std::fabs(XOf(best) - x)) best = at;
            }
            MoveCaret(best, extend);
            break;
        }
        case key_code::kBackspace:
            if (!fEditable) break;
            if (selected)
                DeleteSelection(&n);
            else if (word)
                Replace(text_boundaries::PreviousWordStart(fText, fCaret), fCaret, std::string(),
                        EditKind::Other, &n);
            else if (fCaret > 0)
                // A combining mark typed last is taken back alone.
                Replace(text_boundaries::PreviousCodePoint(fText, fCaret), fCaret, std::string(),
                        EditKind::Deleting, &n);
            break;
        case key_code::kDelete:
            if (!fEditable) break;
            if (selected)
                DeleteSelection(&n);
            else if (word)
                Replace(fCaret, text_boundaries::NextWordEnd(fText, fCaret), std::string(), EditKind::Other,
                        &n);
            else
                Replace(fCaret, text_boundaries::NextCluster(fText, fCaret), std::string(), EditKind::Other,
                        &n);
            break;
        case key_code::kReturn:
            if (fMultiLine && fEditable)
                Replace(from, to, "\n", EditKind::Other, &n);
            else
                n.enter = true;
            break;
        case key_code::kEscape:
            n.escape = true;
            break;
        case key_code::kTab:
            // A field that moves on with Tab takes the key; others leave it to the window.
            if (!fMultiLine && onTab)
                n.tab = true;
            else
                handled = false;
            break;
        default:
            handled = false;
            break;
        }
        if (!handled && word)
        {
            handled = true;
            const bool redo = key == 'Y' || (key == 'Z' && extend);
            if (key == 'A')
            {
                fAnchor = 0;
                fCaret = static_cast<int32_t>(fText.size());
                fLastEdit = EditKind::None;
            }
            else if ((key == 'C' || key == 'X') && selected)
            {
                if (fPlatform != nullptr)
                    fPlatform->SetClipboardText(
                        fText.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)).c_str());
                if (key == 'X' && fEditable) DeleteSelection(&n);
            }
            else if (key == 'V' && fEditable && fPlatform != nullptr)
            {
                const PString pasted = fPlatform->GetClipboardText();
                const std::string clean = Cleaned(std::string(pasted.View()));
                if (!clean.empty() || selected) Replace(from, to, clean, EditKind::Other, &n);
            }
            else if (redo || key == 'Z')
            {
                std::vector<snapshot>& source = redo ? fRedo : fUndo;
                std::vector<snapshot>& target = redo ? fUndo : fRedo;
                if (!source.empty() && fEditable)
                {
                    target.push_back({fText, fCaret, fAnchor});
                    const snapshot back = source.back();
                    source.pop_back();
                    fText = back.text;
                    fCaret = back.caret;
                    fAnchor = back.anchor;
                    fLastEdit = EditKind::None;
                    n.changed = true;
                    KeepCaretVisible();
                }
            }
            else if (key != 'C' && key != 'X')
                handled = false;
        }
    }
    Fire(n);
    return handled;
}

void KitTextEditor::TextInput(const char* utf8)
{
    if (utf8 == nullptr || *utf8 == 0) return;
    notes n;
    {
        std::lock_guard lock(fMutex);
        if (!fEditable) return;
        const std::string clean = Cleaned(utf8);
        if (clean.empty()) return;
        const int32_t from = std::min(fCaret, fAnchor), to = std::max(fCaret, fAnchor);
        Replace(from, to, clean, from == to ? EditKind::Typing : EditKind::Other, &n);
    }
    Fire(n);
}

void KitTextEditor::MouseDown(PPoint where, int32_t clicks, uint32_t modifiers)
{
    std::lock_guard lock(fMutex);
    fFocused = true;
    const int32_t at = OffsetAt(where);
    if (clicks >= 2)
    {
        int32_t start = at, end = at;
        text_boundaries::SegmentAt(fText, at, &start, &end);
        fAnchor = start;
        fCaret = end;
        fLastEdit = EditKind::None;
        KeepCaretVisible();
        return;
    }
    MoveCaret(at, Shift(modifiers));
}

void KitTextEditor::MouseDragged(PPoint where)
{
    std::lock_guard lock(fMutex);
    MoveCaret(OffsetAt(where), true);
}

void KitTextEditor::Draw(PDrawSurface* surface)
{
    if (surface == nullptr) return;
    PFontManager* manager = PFontManager::Current();
    std::lock_guard lock(fMutex);
    const theme& look = Defaults();
    const PRect clip = surface->Clip();
    const PRect area = fBounds & clip;
    if (!area.IsValid() || area.Width() <= 0 || area.Height() <= 0) return;
    surface->SetClip(area);
    surface->FillRect(fBounds, pixel_mode::Copy, look.background);
    const PRect b = fBounds;
    surface->FillRect(PRect(b.left, b.top, b.right, b.top + 1), pixel_mode::Copy, look.border);
    surface->FillRect(PRect(b.left, b.bottom - 1, b.right, b.bottom), pixel_mode::Copy, look.border);
    surface->FillRect(PRect(b.left, b.top, b.left + 1, b.bottom), pixel_mode::Copy, look.border);
    surface->FillRect(PRect(b.right - 1, b.top, b.right, b.bottom), pixel_mode::Copy, look.border);
    if (manager == nullptr)
    {
        surface->SetClip(clip);
        return;
    }
    const float margin = std::min(look.margin, std::floor(fBounds.Width() / 4));
    const PRect inner(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
    surface->SetClip(inner & clip);
    const float line = LineHeight();
    const float top = fMultiLine ? b.top + margin : b.top + std::floor((b.Height() - line) / 2);
    const float left = b.left + margin - fScrollX;
    const int32_t from = std::min(fCaret, fAnchor), to = std::max(fCaret, fAnchor);

    PAutoLock fonts(manager->Lock());
    const std::string& shown = fText.empty() ? fHint : fText;
    const uint32_t colour = fText.empty() ? look.hint : look.text;
    int32_t start = 0;
    for (int32_t row = 0; start <= static_cast<int32_t>(shown.size()); ++row)
    {
        size_t next = fMultiLine ? shown.find('\n', static_cast<size_t>(start)) : std::string::npos;
        const int32_t end =
            next == std::string::npos ? static_cast<int32_t>(shown.size()) : static_cast<int32_t>(next);
        const float y = top + static_cast<float>(row) * line - fScrollY;
        // Long texts: only the rows in view are measured and drawn.
        if (y >= inner.bottom) break;
        if (y + line <= inner.top)
        {
            if (next == std::string::npos) break;
            start = static_cast<int32_t>(next) + 1;
            continue;
        }
        if (!fText.empty() && from < to && from <= end && to >= start)
        {
            const float x1 = XOf(std::max(from, start)), x2 = XOf(std::min(to, end));
            surface->FillRect(PRect(left + x1, y, left + x2 + (to > end ? 4 : 0), y + line), pixel_mode::Copy,
                              look.selection);
        }
        if (end > start)
        {
            int32_t width = 0, height = 0;
            manager->MeasureText(shown.data() + start, end - start, fFont, &width, &height);
            manager->DrawText(shown.data() + start, end - start, fFont, width, height, colour, surface,
                              static_cast<int32_t>(left), static_cast<int32_t>(y));
        }
        if (fFocused && fCaret >= start && fCaret <= end && (fText.empty() ? start == 0 : true))
        {
            const float x = std::floor(left + (fText.empty() ? 0 : XOf(fCaret)));
            surface->FillRect(PRect(x, y, x + 1, y + line), pixel_mode::Copy, look.text);
        }
        if (next == std::string::npos) break;
        start = static_cast<int32_t>(next) + 1;
    }
    surface->SetClip(clip);
}
