/*
 * Builds the splash's element tree and turns start-up log entries into lines of text in it.
 * GetSplashTitleElement stores the line group and first line in a shared state, then registers the
 * callback that feeds SplashLogLine. That function changes the elements under the window's lock
 * and the state's mutex, taken in that order. ForgetSplash clears the two pointers, after which
 * entries update only the remembered title and status.
 */
#include "editor/EditorSplash.h"

#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "editor/VersionInfo.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <mutex>
#include <string_view>

namespace
{

struct SplashState
{
    std::recursive_mutex mutex;
    UIElement* group = nullptr;      // guarded by mutex
    UIString* currentLine = nullptr; // guarded by mutex
    PString lastTitle;               // guarded by mutex
    PString lastStatus;              // guarded by mutex
};

SplashState& Splash()
{
    static SplashState* state = new SplashState; // the start-up thread may still write as the process ends
    return *state;
}

// The search is case-sensitive: "Load error" matches, "Load Error" does not.
bool NamesError(const PString& text)
{
    return text.View().find("error") != std::string_view::npos;
}

UIString* MakeSplashLine(const char* text, uint32_t colour)
{
    auto* line = new UIString(text, nullptr, colour, false);
    return line;
}

// Holds the editor window's lock while the splash changes, and redraws the window afterwards.
class SplashWindowLock
{
public:
    SplashWindowLock()
    {
        TESKEditor* editor = TESKEditor::Current();
        fWindow = editor != nullptr ? editor->GetWindow() : nullptr;
        // A failed lock clears the pointer, so the destructor does not unlock what was never
        // locked.
        if (fWindow != nullptr && !fWindow->LockWindow()) fWindow = nullptr;
    }
    ~SplashWindowLock()
    {
        if (fWindow == nullptr) return;
        fWindow->RedrawAll();
        fWindow->UnlockWindow();
    }
    SplashWindowLock(const SplashWindowLock&) = delete;
    SplashWindowLock& operator=(const SplashWindowLock&) = delete;

private:
    UIWindowBase* fWindow = nullptr;
};

} // namespace

void SplashLogLine(const PString& title, const PString& status)
{
    // A "-" means "leave this part as it is": title "-" with status "Done" finishes the line of
    // the last title.
    const bool noTitle = title == PString("-");
    const bool noStatus = status == PString("-");
    if (noTitle && noStatus) return;

    // Declared before the guard and so destroyed after it: the state's mutex is already free when
    // the window is redrawn and unlocked.
    SplashWindowLock windowLock;
    SplashState& state = Splash();
    std::lock_guard guard(state.mutex);
    if (!noTitle && !(title == state.lastTitle))
    {
        state.lastTitle = title;
        // The status that comes with a new title is remembered but not drawn; the new line shows
        // the title alone.
        if (!noStatus) state.lastStatus = status;
        if (state.group == nullptr) return;
        PString text = title;
        text += " ";
        UIString* line =
            MakeSplashLine(text.String(), NamesError(title) ? splash_color::kError : splash_color::kStatus);
        state.group->AddChild(line);
        state.currentLine = line;
        return;
    }
    // After the title "Loading libraries...", this makes the line "Loading libraries... ['Appl']".
    // The colour stays, and the remembered status is still the one before "Done".
    if (status == PString("Done"))
    {
        if (state.currentLine == nullptr) return;
        PString text = state.lastTitle;
        text += " ['Appl']";
        state.currentLine->SetText(text.String());
        return;
    }
    if (noStatus) return;
    state.lastStatus = status;
    if (state.currentLine == nullptr) return;
    PString text = state.lastTitle;
    text += " ";
    text += status;
    state.currentLine->SetText(text.String());
    // The colour is chosen anew for each status, so a line turned red by one status loses the red
    // with the next, unless its title names an error.
    state.currentLine->SetColor(NamesError(state.lastTitle) || NamesError(status) ? splash_color::kError
                                                                                  : splash_color::kStatus);
}

PString SplashLastTitle()
{
    // The returned copy is made before the guard is released, so another thread's log entry cannot
    // change it midway.
    std::lock_guard guard(Splash().mutex);
    return Splash().lastTitle;
}

PString SplashLastStatus()
{
    std::lock_guard guard(Splash().mutex);
    return Splash().lastStatus;
}

UIElement* SplashLineGroup()
{
    // The mutex covers reading the pointer, not what the caller then does with the element.
    std::lock_guard guard(Splash().mutex);
    return Splash().group;
}

UIString* SplashCurrentLine()
{
    std::lock_guard guard(Splash().mutex);
    return Splash().currentLine;
}

// Deletes no element and keeps the last title and status, which can still be read afterwards.
void ForgetSplash()
{
    std::lock_guard guard(Splash().mutex);
    Splash().group = nullptr;
    Splash().currentLine = nullptr;
}

UIElement* TESKEditor::GetSplashTitleElement()
{
    auto* background = new UIBackground(splash_color::kBackground, 0);
    auto* group = new UIElement(VERTICAL, "splash", 1.0f, 0.0f);
    background->AddChildren(new UIElement(0u, 1.0f), group);

    group->AddChild(new UIElement(0u, 1.0f));
    group->AddChild(MakeSplashLine("Velquor", splash_color::kStatus));
    PString version = "v";
    version += kEditorVersionText;
    // The compiler joins these literals; the date is the day this source file was compiled, not
    // the day of the program's start.
    version += " (" __DATE__ ")";
    auto* versionRow = new UIElement(HORIZONTAL, "splashversion", 0.0f, 0.0f);
    versionRow->AddChild(MakeSplashLine(version.String(), splash_color::kVersion));
    group->AddChild(versionRow);
    group->AddChild(new UIElement(PRect(0, 0, 0, 12), "splashgap", 0, 0, 0, 12, 12, 0, 0));
    // This is the current line until a new title arrives, so a status sent before that replaces
    // "Initializing..." with the remembered title and the status.
    UIString* first = MakeSplashLine("Initializing...", splash_color::kStatus);
    group->AddChild(first);

    {
        std::lock_guard guard(Splash().mutex);
        Splash().group = group;
        Splash().currentLine = first;
    }
    // Registered after the pointers are stored, so entries arriving through this callback find the
    // group. It captures nothing and reaches the splash through the shared state alone.
    SetStartupLogCallback(
        [](const char* text, const char* status, const char* detail, int32_t)
        {
            if (!IsQuietStartupLine(detail)) SplashLogLine(PString(text), PString(status));
        });
    return background;
}
