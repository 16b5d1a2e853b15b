#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TESKEditor;

// The debug log (in the data folder's logs) that names the panels a start-up went without.
inline constexpr const char* kPanelLogName = "editor.log";
class UIElement;

// Whether a panel is built under the window lock. The two metronome inspectors are built with it released.
enum class PanelWindowLock
{
    Held,
    Released,
};

// What a panel's builder hands back: its page for the editor's tab pages (null for a context or inspector
// that has no page of its own).
struct PanelBuildOutput
{
    UIElement* page = nullptr;
};

// The contexts and pages of the editor window, one slot each in the order the window build creates them:
// the song editor, the nine browsers, the inspectors, the tab pages with their contexts, the chord palette,
// the settings and support pages. A panel's library fills its slot with a builder; the build walks the slots
// in order and skips an empty one.
class EditorPanelRegistry
{
public:
    // True when the panel was built; a page it made goes into output.
    using Builder = std::function<bool(TESKEditor& editor, PanelBuildOutput& output)>;

    enum class Kind
    {
        Context,
        Browser,
        Inspector,
        Page,
    };

    struct slot
    {
        std::string name;
        Kind kind = Kind::Context;
        PanelWindowLock windowLock = PanelWindowLock::Held;
        // A required panel that fails (or whose lock is refused) fails the whole build.
        bool required = false;
        Builder builder;
        bool emptyLogged = false;
    };

    // Every slot of the window, empty.
    EditorPanelRegistry();

    int32_t CountSlots() const { return static_cast<int32_t>(fSlots.size()); }
    const slot* SlotAt(int32_t index) const;
    // -1 when there is no slot of that name.
    int32_t IndexOf(const std::string& name) const;
    // The slot before which the window's root element replaces the splash: the first page.
    int32_t RootIndex() const;

    // Fills a slot; false for an unknown name.
    bool Fill(const std::string& name, Builder builder, bool required);

    // Receives the line that names an empty slot, once per slot. The default writes to the panel log.
    void SetLogger(std::function<void(const std::string&)> logger) { fLogger = std::move(logger); }

    // What the walk needs of the window: taking and releasing its lock (false: refused), and placing the
    // root element once the panels before the pages exist.
    struct walk_hooks
    {
        std::function<bool()> lockWindow;
        std::function<void()> unlockWindow;
        std::function<void()> placeRoot;
        std::function<void(const std::string& name, UIElement* page)> addPage;
    };
    // Builds every filled slot in order; the window lock is held from the start, let go around the slots
    // that want it released and taken again after them. 0, or -1 when a required slot failed or could not
    // get the lock it needs. The lock is released at the end.
    int32_t Walk(TESKEditor& editor, const walk_hooks& hooks);

private:
    void Add(const char* name, Kind kind, PanelWindowLock lock = PanelWindowLock::Held);
    void LogEmpty(slot& entry);

    std::vector<slot> fSlots;
    std::function<void(const std::string&)> fLogger;
};
