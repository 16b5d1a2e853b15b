/*
 * Builds the help panel that shows the seven church modes as small keyboards above a link to an
 * article, and opens it in a chord tool bubble. Each keyboard takes its notes from the scale
 * library, or from a rotated major scale when the library has none to give. The link reads the
 * article's address from the application's settings at the moment it is clicked, and only an
 * address classed as a web address reaches the desktop.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/ChurchModesArticle.h"
#include "editor/songview/SongView.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "theory/Scale.h"
#include "theory/ScaleLibrary.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>

namespace
{
struct church_mode
{
    const char* name;
    const char* label;
};
// The order matters: an entry's index is also the degree of kMajorSteps its mode starts on. The
// name doubles as the key for the library lookup, so only the label is free to change.
constexpr std::array<church_mode, 7> kChurchModes = {{
    {"Ionian", "Ionian\n(Natural Major)"},
    {"Dorian", "Dorian"},
    {"Phrygian", "Phrygian"},
    {"Lydian", "Lydian"},
    {"Mixolydian", "Mixolydian"},
    {"Aeolian", "Aeolian\n(Natural Minor)"},
    {"Locrian", "Locrian"},
}};
constexpr std::array<int, 7> kMajorSteps = {0, 2, 4, 5, 7, 9, 11};
} // namespace

PString ChurchModesArticleAddress(const PMessage* settings)
{
    const char* address = settings != nullptr ? settings->GetString("church_modes_article_url", 0) : nullptr;
    // A copy: a text borrowed from the message would go with it.
    PString copy;
    // An empty setting counts as a missing one, so clearing it brings back the default article.
    copy.SetTo(address != nullptr && *address != '\0' ? address : kDefaultChurchModesArticle);
    return copy;
}

bool OpenChurchModesArticle(const char* address)
{
    // The address is a setting the user can edit: only a web page is ever handed to the desktop.
    if (address == nullptr || ClassifyLinkTarget(address) != LinkTargetKind::WebAddress) return false;
    return ShellOpen(address);
}

UIElement* BuildChurchModesHelp(SongView* view)
{
    auto* group = new UIElement(VERTICAL, "churchmodes", 0, 0.5f);
    group->SetSpacing(4);
    PFont* heading = PFontManager::Get()->GetSystemBoldFont();
    group->AddChild(new UIString("Church Modes", heading, 0xFF0000, false));
    if (heading != nullptr) heading->Release();
    auto* modes = new UIElement(VERTICAL_MATRIX, "modes", 0, 0.5f);
    modes->SetSpacing(8);
    const int keySize = std::max(static_cast<int>(2 * PFontManager::ScaleSize(1.0f)), 32);
    for (size_t i = 0; i < kChurchModes.size(); ++i)
    {
        const church_mode& mode = kChurchModes[i];
        auto* cell = new UIElement(HORIZONTAL, mode.name, 0, 0.5f);
        cell->SetSpacing(6);
        cell->AddChild(new UIString(mode.label, nullptr, 0xF30000, false));
        // One octave from C with the mode's notes marked.
        auto* keyboard = new UIKeyboard(0, 11, keySize, false);
        Scale scale;
        ScaleLibrary* library = GetScaleLibrary();
        // A scale found without intervals takes the fallback too, so the keyboard does not stay
        // blank; the remainder folds wider intervals onto the twelve keys. The fallback for
        // Dorian, i = 1, reads the steps 2 4 5 7 9 11 0, subtracts 2 and wraps: 0 2 3 5 7 9 10.
        // Adding 12 keeps the last one, 0 - 2, from going negative.
        if (library != nullptr && library->FindScale(mode.name, &scale) && scale.intervals.Count() > 0)
            for (int16_t interval : scale.intervals)
                keyboard->SetSelection(interval % 12, 1);
        else
            // Without the library the mode is the major scale started on its degree.
            for (size_t step = 0; step < kMajorSteps.size(); ++step)
                keyboard->SetSelection((kMajorSteps[(i + step) % 7] - kMajorSteps[i] + 12) % 12, 1);
        cell->AddChild(keyboard);
        modes->AddChild(cell);
    }
    group->AddChild(modes);
    auto* row = new UIElement(HORIZONTAL, "readmore", 0, 0.5f);
    row->AddChild(new UIElement(PRect(0, 0, 1, 1), "spacer", 0, 1, 64000, 1, 1, 1, 0.5f));
    auto* link = new UIURLString(
        "Read more about church modes...",
        [view](UIURLString*)
        {
            PApplication* application = PApplication::Current();
            // Without an application the snapshot is an empty message, and the null passed below
            // selects the default article.
            const PMessage settings =
                application != nullptr ? application->Settings().Snapshot() : PMessage();
            const PString address = ChurchModesArticleAddress(application != nullptr ? &settings : nullptr);
            if (!OpenChurchModesArticle(address.String()))
                if (UIWindowBase* window = view->ChordToolWindow())
                    UIWindowBase::ShowErrorFeedback(window, "The article's address is not a web page.");
        },
        false);
    link->SetName("readmorelink");
    row->AddChild(link);
    group->AddChild(row);
    return group;
}

uint32_t MasterTrackChordTools::OpenChurchModesHelp(PPoint anchor)
{
    return OpenChordToolBubble(BuildChurchModesHelp(&fView), anchor, 0);
}
