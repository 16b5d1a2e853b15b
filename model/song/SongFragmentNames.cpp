#include "model/song/SongFragment.h"

#include "framework/LCHColor.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace
{
std::atomic<bool> gLinesCanBeRenamed{false};

// Every second line or slot is drawn lighter: each colour channel moves 31 % of the way to white.
uint32_t Lighten(uint32_t argb)
{
    uint32_t result = argb & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const uint32_t channel = (argb >> shift) & 0xFF;
        result |= (((176 * channel + 20400) >> 8) & 0xFF) << shift;
    }
    return result;
}

constexpr std::string_view kBreadcrumbSeparator = "\xE2\x96\xB8"; // U+25B8
} // namespace

bool SongFragment::LinesCanBeRenamed()
{
    return gLinesCanBeRenamed.load(std::memory_order_relaxed);
}

void SongFragment::SetLinesCanBeRenamed(bool on)
{
    gLinesCanBeRenamed.store(on, std::memory_order_relaxed);
}

const PString& SongFragment::GetName()
{
    if (level == 2 && parent != nullptr && !LinesCanBeRenamed())
    {
        const int index = parent->IndexOfChild(this);
        // Written only when the line has moved since it was last named. The editor names the lines before
        // it lets the song's lock go after an edit (NameLinesByPlace), so the window drawing a name and the
        // history storing the composition under that lock only read it.
        if (index >= 0)
        {
            PString numbered = PString::Format("Line %d", index + 1);
            if (name != numbered) name = std::move(numbered);
        }
    }
    return name;
}

void SongFragment::NameLinesByPlace()
{
    if (LinesCanBeRenamed() || level >= 2) return;
    for (int i = 0; i < CountChildren(); ++i)
    {
        SongFragment* child = ChildAt(i);
        if (child->level == 2)
            child->GetName();
        else
            child->NameLinesByPlace();
    }
}

PString SongFragment::GetNextChildName() const
{
    // The names are gathered once: a song of a thousand bars asks for a thousand names, and a line's name
    // is its place (found by a search of its parent) unless lines can be renamed.
    std::unordered_set<std::string> names;
    if (children)
    {
        const bool numbered = !LinesCanBeRenamed();
        int index = 0;
        for (SongFragment* child : *children)
        {
            if (child->level == 2 && numbered)
                names.insert(std::string(PString::Format("Line %d", index + 1).View()));
            else
                names.insert(std::string(child->name.View()));
            ++index;
        }
    }
    auto taken = [&names](const PString& candidate)
    { return names.count(std::string(candidate.View())) != 0; };
    auto firstFree = [&](const char* format)
    {
        for (int n = 1;; ++n)
        {
            PString candidate = PString::Format(format, n);
            if (!taken(candidate)) return candidate;
        }
    };

    switch (level)
    {
    case 0:
        return firstFree("Part %d");
    case 1:
        return firstFree("Line %d");
    case 2:
        for (char letter = 'A'; letter <= 'Z'; ++letter)
        {
            const char text[2] = {letter, 0};
            PString candidate;
            candidate.SetTo(text);
            if (!taken(candidate)) return candidate;
        }
        return firstFree("A%d");
    default:
        return PString();
    }
}

PString SongFragment::GetPath() const
{
    if (parent == nullptr) return PString("/");
    PString path = parent->GetPath();
    if (parent->parent == nullptr) path = PString(); // the root contributes nothing but the leading "/"
    path += "/";
    path += name;
    return path;
}

SongFragment* SongFragment::FindByPath(const char* path)
{
    if (path == nullptr) return nullptr;
    std::string_view rest(path);
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) return this;

    const size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (!children) return nullptr;
    for (SongFragment* child : *children)
    {
        if (child->GetName().View() != component) continue;
        if (slash == std::string_view::npos) return child;
        // The rest starts at the "/", which the child skips; a trailing "/" ends in the child itself.
        const PString tail(rest.data() + slash, static_cast<int>(rest.size() - slash));
        return child->FindByPath(tail.String());
    }
    return nullptr;
}

PString SongFragment::GetDisplayPath()
{
    SongFragment* root = this;
    while (root->parent != nullptr)
        root = root->parent;

    PString text("\"");
    text += root->GetName();
    text += "\"";
    if (root == this) return text;

    // The chain from the top part down to this node.
    TList<SongFragment*> chain;
    for (SongFragment* node = this; node != root; node = node->parent)
        chain.AddItem(node, 0);
    const PString separator(kBreadcrumbSeparator.data(), static_cast<int>(kBreadcrumbSeparator.size()));
    for (SongFragment* node : chain)
    {
        text += separator;
        text += node->GetName();
    }
    return text;
}

void SongFragment::AssignColours(SongFragment* node, bool force, int place)
{
    if (node == nullptr) node = this;
    if (node->level >= 2)
    {
        if (!force && node->colour != 0) return;
        const int index = node->parent == nullptr ? -1
                          : place >= 0            ? place
                                                  : node->parent->IndexOfChild(node);
        if (node->parent != nullptr) node->colour = node->parent->colour;
        if (index < 0 || index % 2 == 1) node->colour = Lighten(node->colour);
        return;
    }
    if (node->level == 1)
    {
        if (force || node->colour == 0)
        {
            float fallbackHue = 160.0f;
            float& hue = node->parent != nullptr ? node->parent->nextPartHue : fallbackHue;
            const LCHColor lch{std::fmod(hue, 360.0f), 0.22f, 0.65f, 1.0f};
            node->colour = lch.ToARGB() | 0xFF000000u;
            hue += 45.0f;
        }
    }
    else if (force)
    {
        node->nextPartHue = 160.0f;
    }
    if (node->children)
        for (int i = 0; i < node->CountChildren(); ++i)
            AssignColours(node->ChildAt(i), force, i);
}
