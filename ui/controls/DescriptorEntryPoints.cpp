/*
 * Turns short texts into elements along two paths. The overloads with variables parse the
 * descriptor in the mode that suits the variable's type and pass the result to a typed factory,
 * one for single variables and another for pairs. CreateUIElementFromText parses no descriptor: it
 * branches on the first character, then on a marker or a final colon, and builds the element
 * itself. The parsed spec is a local object, so a control must not keep a reference to it.
 */
#include "ui/controls/DescriptorEntryPoints.h"

#include "framework/LocaleFreeNumbers.h"
#include "framework/PFontManager.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/CreateUIElementT.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// These go to UIspec's constructor as its second argument, so they must agree with the modes it
// understands.
constexpr int kIntegerMode = 0;
constexpr int kRealMode = 1;
constexpr int kTextMode = 2;

template <typename T>
UIElement* FromText(T& variable, const char* descriptor, int mode, std::function<void(UIElement*)> onChange)
{
    const UIspec spec(descriptor, mode);
    return CreateUIElementT<T>(variable, spec, std::move(onChange));
}

// Unlike a pair bound through one variable, low and high are separate references here and need not
// be neighbours in memory.
template <typename T>
UIElement* PairFromText(T& low, T& high, const char* descriptor, int mode,
                        std::function<void(UIElement*)> onChange)
{
    const UIspec spec(descriptor, mode);
    return CreateUIElementT2<T>(low, high, spec, std::move(onChange));
}

// Checks the characters and not their order: digits, signs and at most one dot. "12" and "-1.5"
// pass, "1.2.3" fails at its second dot and "1e3" at the letter.
bool IsNumericToken(const std::string& token)
{
    if (token.empty()) return false;
    int dots = 0;
    for (char c : token)
    {
        if (c == '.')
        {
            if (++dots > 1) return false;
        }
        else if (c != '+' && c != '-' && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

UIElement* FromToken(const std::string& token)
{
    // The dash tokens must be tested before the numeric one, because IsNumericToken accepts a
    // token made of signs alone. "-5" matches neither dash test and so still reaches the numeric
    // branch.
    if (token == "-" || token == "...")
    {
        auto* spacer = new UIElement(0u, 1.0f);
        spacer->SetSizeLimits(1, 64000, 1, 1, 1, 0);
        return spacer;
    }
    if (token.rfind("--", 0) == 0) return new UIBorder(int32_t{1}, 1.0f);
    if (IsNumericToken(token))
    {
        // The number is read with a dot as its decimal mark whatever the user's locale, then
        // scaled from UI units.
        const float width = PFontManager::ScaleSize(static_cast<float>(locale_free::ToDouble(token.c_str())));
        auto* gap = new UIElement(0u, 0.0f);
        // Equal lower and upper limits fix the width, where the spacer above may range from 1 to
        // 64000.
        gap->SetSizeLimits(width, width, 1, 1, 0, 0);
        return gap;
    }
    return nullptr;
}

} // namespace

UIElement* CreateUIElementFor(int& variable, const char* descriptor, std::function<void(UIElement*)> onChange)
{
    return FromText(variable, descriptor, kIntegerMode, std::move(onChange));
}

UIElement* CreateUIElementFor(short& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange)
{
    return FromText(variable, descriptor, kIntegerMode, std::move(onChange));
}

UIElement* CreateUIElementFor(signed char& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange)
{
    return FromText(variable, descriptor, kIntegerMode, std::move(onChange));
}

UIElement* CreateUIElementFor(unsigned char& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange)
{
    return FromText(variable, descriptor, kIntegerMode, std::move(onChange));
}

UIElement* CreateUIElementFor(float& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange)
{
    return FromText(variable, descriptor, kRealMode, std::move(onChange));
}

UIElement* CreateUIElementFor(PString& variable, const char* descriptor,
                              std::function<void(UIElement*)> onChange)
{
    return FromText(variable, descriptor, kTextMode, std::move(onChange));
}

// The pair overloads cover the three types CreateUIElementT2 is instantiated for; a further type
// needs an instantiation there, or the program will not link.
UIElement* CreateUIElementFor(short& low, short& high, const char* descriptor,
                              std::function<void(UIElement*)> onChange)
{
    return PairFromText(low, high, descriptor, kIntegerMode, std::move(onChange));
}

UIElement* CreateUIElementFor(unsigned char& low, unsigned char& high, const char* descriptor,
                              std::function<void(UIElement*)> onChange)
{
    return PairFromText(low, high, descriptor, kIntegerMode, std::move(onChange));
}

UIElement* CreateUIElementFor(float& low, float& high, const char* descriptor,
                              std::function<void(UIElement*)> onChange)
{
    return PairFromText(low, high, descriptor, kRealMode, std::move(onChange));
}

UIElement* CreateUIElementFor(const char* descriptor, std::function<void(UIElement*)> onClick)
{
    // With no variable to set the mode, the descriptor is read in integer mode. The call below
    // picks the overload that takes a parsed spec.
    const UIspec spec(descriptor, kIntegerMode);
    return CreateUIElementFor(spec, std::move(onClick));
}

UIElement* CreateUIElementFromText(const char* text)
{
    if (text == nullptr) return nullptr;
    std::string whole(text);
    if (!whole.empty() && whole[0] == '<')
    {
        // The last '>' ends the token and anything after it is ignored. Without one the rest of
        // the text is the token, so "<12" works like "<12>".
        const size_t close = whole.rfind('>');
        return FromToken(close == std::string::npos || close == 0 ? whole.substr(1)
                                                                  : whole.substr(1, close - 1));
    }
    if (!whole.empty() && whole[0] == '[')
    {
        // Searching from the end lets a label contain brackets: "[a [b]]" gives "a [b]".
        const size_t close = whole.rfind(']');
        const std::string label =
            close == std::string::npos || close == 0 ? whole.substr(1) : whole.substr(1, close - 1);
        // The typed null selects the constructor that takes a PMessage pointer.
        return new UIButton(label.c_str(), static_cast<const PMessage*>(nullptr), nullptr);
    }
    bool automatic = false;
    // Only these two spellings count; "<Auto>" stays in the text. The marker has to follow some
    // caption, since a text starting with '<' has already been handled as a token.
    for (const char* marker : {"<auto>", "<AUTO>"})
    {
        const size_t at = whole.find(marker);
        if (at == std::string::npos) continue;
        whole.erase(at, std::strlen(marker));
        automatic = true;
    }
    // Trailing spaces go only after the marker is removed, so "Volume: <auto>" becomes "Volume:".
    while (!whole.empty() && whole.back() == ' ')
        whole.pop_back();
    // Emptiness is tested first because back() needs a character; an empty text becomes an empty
    // text line.
    if (!automatic && (whole.empty() || whole.back() != ':'))
        return new UIString(whole.c_str(), nullptr, 0xff0000, true);
    return new UILabelGroup(whole.c_str(), automatic ? UILabelGroup::kAlignWidth : -1.0f, nullptr);
}
