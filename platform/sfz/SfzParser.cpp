#include "platform/sfz/SfzParser.h"

#include "framework/PBuffer.h"
#include "platform/sfz/SfzEffects.h"
#include "platform/sfz/SfzFlexLinks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace
{

enum class SfzLevel
{
    None,
    Control,
    Global,
    Master,
    Group,
    Region,
    Curve,
    Effect,
    Ignored, // a header of a kind this player does not play (<midi>, ...)
};

struct SfzOpcode
{
    std::string name;
    std::string value;
    std::string origin;
};

constexpr size_t kMaxWarnings = 64;

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string ShownText(std::string_view text)
{
    constexpr size_t kShown = 40;
    if (text.size() <= kShown) return std::string(text);
    return std::string(text.substr(0, kShown)) + "...";
}

// Comments become spaces, so that line numbers and the text around them stay where they were.
void BlankComments(std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] == '/' && text[i + 1] == '/')
        {
            while (i < text.size() && text[i] != '\n')
                text[i++] = ' ';
        }
        else if (text[i] == '/' && text[i + 1] == '*')
        {
            text[i] = text[i + 1] = ' ';
            i += 2;
            while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/'))
            {
                if (text[i] != '\n') text[i] = ' ';
                ++i;
            }
            if (i < text.size()) text[i] = ' ';
            if (i + 1 < text.size()) text[i + 1] = ' ';
        }
    }
}

// The file a path leads to, links followed, so that a loop through another spelling of a path is seen.
std::string IdentityOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::path(path).lexically_normal().string() : resolved.string();
}

class SfzParserState
{
public:
    explicit SfzParserState(const std::string& path)
    {
        const std::filesystem::path top(path);
        fBaseFolder = top.parent_path();
        fResult.controllerDefaults.fill(-1);
    }

    SfzParseResult Run(const std::string& path)
    {
        if (ReadFile(path, 0))
        {
            FlushRegion();
            FlushCurve();
            FlushEffect();
        }
        if (fResult.error.empty() && fResult.regions.empty())
            fResult.error = path + ": holds no <region>; it is not an SFZ instrument";
        if (!fResult.error.empty()) fResult.regions.clear();
        return std::move(fResult);
    }

private:
    bool Fail(std::string error)
    {
        if (fResult.error.empty()) fResult.error = std::move(error);
        return false;
    }

    void Warn(const std::string& key, std::string text)
    {
        if (fResult.warnings.size() >= kMaxWarnings || !fWarned.insert(key).second) return;
        fResult.warnings.push_back(std::move(text));
    }

    bool ReadFile(const std::string& path, int32_t depth)
    {
        if (++fFileCount > kSfzMaxIncludedFiles)
            return Fail(path + ": more than " + std::to_string(kSfzMaxIncludedFiles) + " files included");
        const std::string identity = IdentityOf(path);
        if (std::find(fStack.begin(), fStack.end(), identity) != fStack.end())
            return Fail(path + ": include loop: the file includes itself");

        PBuffer buffer;
        const int32_t result = buffer.ReadFile(path.c_str(), false, kSfzMaxFileBytes);
        if (result != 0)
        {
            if (result == file_read::kTooLarge)
                return Fail(path + ": is larger than " + std::to_string(kSfzMaxFileBytes >> 20) +
                            " MB; it is not an SFZ instrument");
            return Fail(path + ": cannot be read: " + FileReadErrorText(result));
        }
        fTotalBytes += buffer.Capacity();
        if (fTotalBytes > kSfzMaxTotalBytes)
            return Fail(path + ": the instrument's files hold more than " +
                        std::to_string(kSfzMaxTotalBytes >> 20) + " MB of text");
        std::string text(reinterpret_cast<const char*>(buffer.Data()),
                         static_cast<size_t>(buffer.Capacity()));
        if (text.find('\0') != std::string::npos)
            return Fail(path + ": is not a text file; it is not an SFZ instrument");
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        BlankComments(text);

        fStack.push_back(identity);
        const bool ok = ReadText(path, text, depth);
        fStack.pop_back();
        return ok;
    }

    bool ReadText(const std::string& path, const std::string& text, int32_t depth)
    {
        int32_t lineNumber = 0;
        size_t start = 0;
        while (start <= text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            ++lineNumber;
            const std::string origin = path + ":" + std::to_string(lineNumber);
            if (!ReadLine(path, origin, std::string_view(text).substr(start, end - start), depth))
                return false;
            start = end + 1;
        }
        return true;
    }

    bool ReadLine(const std::string& path, const std::string& origin, std::string_view raw, int32_t depth)
    {
        const std::string_view line = Trimmed(raw);
        if (line.empty()) return true;
        if (line.starts_with("#define")) return Define(origin, line.substr(7));
        if (line.starts_with("#include")) return Include(path, origin, line.substr(8), depth);

        std::string expanded;
        if (!Expand(origin, line, &expanded)) return false;
        return ReadStatements(origin, expanded);
    }

    bool Define(const std::string& origin, std::string_view rest)
    {
        rest = Trimmed(rest);
        size_t nameEnd = 1;
        while (nameEnd < rest.size() && IsNameChar(rest[nameEnd]))
            ++nameEnd;
        if (rest.empty() || rest[0] != '$' || nameEnd == 1 ||
            (nameEnd < rest.size() && !IsBlank(rest[nameEnd])))
            return Fail(origin + ": #define needs a $name and a value");
        std::string value;
        if (!Expand(origin, Trimmed(rest.substr(nameEnd)), &value)) return false;
        const std::string name(rest.substr(0, nameEnd));
        auto known = std::find_if(fDefines.begin(), fDefines.end(),
                                  [&](const auto& define) { return define.first == name; });
        if (known != fDefines.end())
            known->second = std::move(value);
        else
            fDefines.emplace_back(name, std::move(value));
        // The longest name first, so that $AB is not read as $A followed by "B".
        std::stable_sort(fDefines.begin(), fDefines.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return true;
    }

    // One pass of substitution: a value is never searched again, so a definition cannot recurse.
    bool Expand(const std::string& origin, std::string_view text, std::string* out)
    {
        out->clear();
        size_t at = 0;
        while (at < text.size())
        {
            const size_t dollar = text.find('$', at);
            if (dollar == std::string_view::npos)
            {
                out->append(text.substr(at));
                break;
            }
            out->append(text.substr(at, dollar - at));
            at = dollar;
            auto match =
                std::find_if(fDefines.begin(), fDefines.end(),
                             [&](const auto& define) { return text.substr(at).starts_with(define.first); });
            if (match != fDefines.end())
            {
                out->append(match->second);
                at += match->first.size();
            }
            else
            {
                out->push_back('$');
                ++at;
            }
            if (out->size() > kSfzMaxLineLength)
                return Fail(origin + ": the line grows past " + std::to_string(kSfzMaxLineLength) +
                            " characters once its $variables are replaced");
        }
        if (out->size() > kSfzMaxLineLength)
            return Fail(origin + ": the line is longer than " + std::to_string(kSfzMaxLineLength) +
                        " characters");
        return true;
    }

    bool Include(const std::string& path, const std::string& origin, std::string_view rest, int32_t depth)
    {
        std::string expanded;
        if (!Expand(origin, Trimmed(rest), &expanded)) return false;
        const std::string_view quoted = Trimmed(expanded);
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
            return Fail(origin + ": #include needs a file name in double quotes");
        std::string name(quoted.substr(1, quoted.size() - 2));
        std::replace(name.begin(), name.end(), '\\', '/');
        if (name.empty()) return Fail(origin + ": #include names no file");
        if (depth + 1 > kSfzMaxIncludeDepth)
            return Fail(origin + ": includes nest deeper than " + std::to_string(kSfzMaxIncludeDepth) +
                        " files");
        const std::filesystem::path target = std::filesystem::path(path).parent_path() / name;
        const std::string included = target.lexically_normal().string();
        const std::string identity = IdentityOf(included);
        if (std::find(fStack.begin(), fStack.end(), identity) != fStack.end())
            return Fail(origin + ": include loop: " + included + " is already being read");
        if (!ReadFile(included, depth + 1))
        {
            // Name the line that led to a file that cannot be read, unless the reason already names a line.
            if (fResult.error.starts_with(included + ": ")) fResult.error = origin + ": " + fResult.error;
            return false;
        }
        return true;
    }

    bool ReadStatements(const std::string& origin, std::string_view line)
    {
        size_t at = 0;
        while (true)
        {
            while (at < line.size() && IsBlank(line[at]))
                ++at;
            if (at >= line.size()) return true;
            if (line[at] == '<')
            {
                const size_t close = line.find('>', at);
                if (close == std::string_view::npos)
                    return Fail(origin + ": header " + ShownText(line.substr(at)) + " has no closing '>'");
                if (!Header(origin, line.substr(at + 1, close - at - 1))) return false;
                at = close + 1;
                continue;
            }
            size_t nameEnd = at;
            while (nameEnd < line.size() && IsNameChar(line[nameEnd]))
                ++nameEnd;
            if (nameEnd == at || nameEnd >= line.size() || line[nameEnd] != '=')
                return Fail(origin + ": unexpected text \"" + ShownText(line.substr(at)) +
                            "\"; it is not an SFZ instrument");
            // A value runs to the next opcode or header: sample names may hold spaces.
            size_t valueEnd = nameEnd + 1;
            while (valueEnd < line.size())
            {
                if (line[valueEnd] == '<') break;
                if (IsBlank(line[valueEnd]))
                {
                    size_t next = valueEnd;
                    while (next < line.size() && IsBlank(line[next]))
                        ++next;
                    size_t word = next;
                    while (word < line.size() && IsNameChar(line[word]))
                        ++word;
                    if (next == line.size() || line[next] == '<' ||
                        (word > next && word < line.size() && line[word] == '='))
                        break;
                }
                ++valueEnd;
            }
            if (!Opcode(origin, line.substr(at, nameEnd - at),
                        Trimmed(line.substr(nameEnd + 1, valueEnd - nameEnd - 1))))
                return false;
            at = valueEnd;
        }
    }

    bool Header(const std::string& origin, std::string_view name)
    {
        FlushRegion();
        FlushCurve();
        FlushEffect();
        if (!fResult.error.empty()) return false;
        if (name == "control")
            fLevel = SfzLevel::Control;
        else if (name == "global")
        {
            fLevel = SfzLevel::Global;
            fGlobal.clear();
            fMaster.clear();
            fGroup.clear();
        }
        else if (name == "master")
        {
            fLevel = SfzLevel::Master;
            fMaster.clear();
            fGroup.clear();
        }
        else if (name == "group")
        {
            fLevel = SfzLevel::Group;
            fGroup.clear();
        }
        else if (name == "region")
        {
            fLevel = SfzLevel::Region;
            fRegion.clear();
            fRegionOrigin = origin;
        }
        else if (name == "curve")
        {
            fLevel = SfzLevel::Curve;
            fCurve = SfzCurveDefinition{};
            fCurveOrigin = origin;
        }
        else if (name == "effect")
        {
            fLevel = SfzLevel::Effect;
            fEffect = SfzEffectSettings{};
            fEffect.origin = origin;
        }
        else
        {
            fLevel = SfzLevel::Ignored;
            Warn("<" + std::string(name) + ">",
                 origin + ": <" + ShownText(name) + "> is not played; its opcodes are left out");
        }
        return true;
    }

    bool Opcode(const std::string& origin, std::string_view name, std::string_view value)
    {
        switch (fLevel)
        {
        case SfzLevel::None:
            return Fail(origin + ": opcode " + ShownText(name) +
                        " stands before any header; it is not an SFZ instrument");
        case SfzLevel::Ignored:
            return true;
        case SfzLevel::Curve:
        {
            std::string why;
            switch (ApplySfzCurveOpcode(fCurve, name, value, &why))
            {
            case SfzOpcodeResult::Applied:
            case SfzOpcodeResult::Substituted:
                return true;
            case SfzOpcodeResult::Unknown:
                Warn("<curve> " + std::string(name),
                     origin + ": <curve> opcode " + ShownText(name) + " is not supported");
                return true;
            case SfzOpcodeResult::Invalid:
                return Fail(origin + ": " + why);
            }
            return true;
        }
        case SfzLevel::Effect:
        {
            std::string why;
            // The impulse response's file, found as a sample's is.
            const std::string impulse = name == "tdfir_impulse" ? SamplePath(value) : std::string();
            switch (ApplySfzEffectOpcode(fEffect, fResult.busLevels, name,
                                         name == "tdfir_impulse" ? std::string_view(impulse) : value, &why))
            {
            case SfzOpcodeResult::Applied:
                return true;
            case SfzOpcodeResult::Substituted:
                Warn(origin + " " + std::string(name), origin + ": " + why);
                return true;
            case SfzOpcodeResult::Unknown:
                Warn("<effect> " + std::string(name),
                     origin + ": <effect> opcode " + ShownText(name) + " is not supported");
                return true;
            case SfzOpcodeResult::Invalid:
                return Fail(origin + ": " + why);
            }
            return true;
        }
        case SfzLevel::Control:
            if (name == "default_path")
            {
                std::string folder(value);
                std::replace(folder.begin(), folder.end(), '\\', '/');
                fDefaultPath = std::move(folder);
            }
            else if (name.starts_with("set_cc"))
                return SetController(origin, name, value);
            else
                Warn(std::string(name),
                     origin + ": <control> opcode " + ShownText(name) + " is not supported");
            return true;
        case SfzLevel::Global:
            fGlobal.push_back({std::string(name), std::string(value), origin});
            return true;
        case SfzLevel::Master:
            fMaster.push_back({std::string(name), std::string(value), origin});
            return true;
        case SfzLevel::Group:
            fGroup.push_back({std::string(name), std::string(value), origin});
            return true;
        case SfzLevel::Region:
            fRegion.push_back({std::string(name), std::string(value), origin});
            return true;
        }
        return true;
    }

    bool SetController(const std::string& origin, std::string_view name, std::string_view value)
    {
        const std::string_view number = name.substr(6);
        double controller = 0;
        double level = 0;
        if (number.empty() || number.size() > 3 ||
            !std::all_of(number.begin(), number.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            !ParseSfzNumber(number, &controller) || controller > 127)
        {
            // The extended controllers of some players (pitch bend, aftertouch as numbers past 127).
            Warn(std::string(name), origin + ": <control> opcode " + ShownText(name) + " is not supported");
            return true;
        }
        if (!ParseSfzNumber(value, &level) || level < 0 || level > 127)
            return Fail(origin + ": value " + ShownText(value) + " of " + std::string(name) +
                        " is not a controller value from 0 to 127");
        fResult.controllerDefaults[static_cast<size_t>(controller)] =
            static_cast<int32_t>(std::lround(level));
        return true;
    }

    void FlushCurve()
    {
        if (fLevel != SfzLevel::Curve) return;
        fLevel = SfzLevel::None;
        if (fCurve.index < 0)
        {
            Warn(fCurveOrigin + " curve_index",
                 fCurveOrigin + ": <curve> has no curve_index; its points are left out");
            return;
        }
        fResult.curves.push_back(fCurve);
    }

    // Keeps the header when the player plays it: an effect of a type it knows on one of the buses regions
    // send to. Anything else is said once and left out.
    void FlushEffect()
    {
        if (fLevel != SfzLevel::Effect) return;
        fLevel = SfzLevel::None;
        const std::string& origin = fEffect.origin;
        if (fEffect.LevelsOnly()) return;
        if (fEffect.type.empty())
        {
            Warn(origin + " type", origin + ": <effect> names no type; it is left out");
            return;
        }
        if (SfzEffectTypeOf(fEffect.type) == SfzEffectType::Unknown)
        {
            Warn("<effect> type=" + fEffect.type, origin + ": <effect> type=" + ShownText(fEffect.type) +
                                                      " is not played; its bus plays without it");
            return;
        }
        const int32_t bus = SfzEffectBusIndex(fEffect.bus);
        if (bus < 0)
        {
            Warn("<effect> bus=" + fEffect.bus, origin + ": <effect> on bus " + fEffect.bus +
                                                    " is not played: only fx1 … fx4 carry effects");
            return;
        }
        const auto onBus =
            std::count_if(fResult.effects.begin(), fResult.effects.end(),
                          [&](const SfzEffectSettings& known) { return known.bus == fEffect.bus; });
        if (onBus >= kSfzMaxBusEffects)
        {
            Warn(fEffect.bus + " full", origin + ": bus " + fEffect.bus + " has " +
                                            std::to_string(kSfzMaxBusEffects) +
                                            " effects already; this one and any after it are left out");
            return;
        }
        fResult.effects.push_back(std::move(fEffect));
    }

    void FlushRegion()
    {
        if (fLevel != SfzLevel::Region) return;
        fLevel = SfzLevel::None;
        if (fResult.regions.size() >= kSfzMaxRegions)
        {
            Fail(fRegionOrigin + ": the instrument has more than " + std::to_string(kSfzMaxRegions) +
                 " regions");
            return;
        }
        SfzRegion region;
        region.origin = fRegionOrigin;
        for (const std::vector<SfzOpcode>* level : {&fGlobal, &fMaster, &fGroup, &fRegion})
            for (const SfzOpcode& opcode : *level)
                if (!Apply(region, opcode, level != &fRegion)) return;
        if (region.sample.empty())
        {
            Fail(fRegionOrigin + ": <region> names no sample");
            return;
        }
        std::vector<std::string> linkWarnings;
        ResolveSfzFlexLinks(region, &linkWarnings);
        for (std::string& warning : linkWarnings)
            Warn(warning, region.origin + ": " + warning);
        fResult.regions.push_back(std::move(region));
    }

    // A file the instrument names, below its folder and default_path unless absolute; empty for none.
    std::string SamplePath(std::string_view text) const
    {
        std::string name(text);
        std::replace(name.begin(), name.end(), '\\', '/');
        if (name.empty()) return name;
        const std::filesystem::path given(name);
        return given.is_absolute() ? given.lexically_normal().string()
                                   : (fBaseFolder / fDefaultPath / given).lexically_normal().string();
    }

    bool Apply(SfzRegion& region, const SfzOpcode& opcode, bool inGroup)
    {
        if (opcode.name == "sample")
        {
            std::string name = opcode.value;
            std::replace(name.begin(), name.end(), '\\', '/');
            if (name.empty()) return Fail(opcode.origin + ": sample= names no file");
            region.sample = name.starts_with('*') ? name : SamplePath(name);
            return true;
        }
        std::string why;
        switch (ApplySfzOpcode(region, opcode.name, opcode.value, &why, inGroup))
        {
        case SfzOpcodeResult::Applied:
            return true;
        case SfzOpcodeResult::Substituted:
            Warn(opcode.name + "=" + opcode.value, opcode.origin + ": " + why);
            return true;
        case SfzOpcodeResult::Unknown:
            Warn(opcode.name, opcode.origin + ": opcode " + ShownText(opcode.name) + " is not supported");
            return true;
        case SfzOpcodeResult::Invalid:
            return Fail(opcode.origin + ": " + why);
        }
        return true;
    }

    SfzParseResult fResult;
    std::filesystem::path fBaseFolder;
    std::string fDefaultPath;
    std::vector<std::pair<std::string, std::string>> fDefines;
    std::vector<std::string> fStack;
    std::set<std::string> fWarned;
    int32_t fFileCount = 0;
    int64_t fTotalBytes = 0;
    SfzLevel fLevel = SfzLevel::None;
    std::vector<SfzOpcode> fGlobal;
    std::vector<SfzOpcode> fMaster;
    std::vector<SfzOpcode> fGroup;
    std::vector<SfzOpcode> fRegion;
    std::string fRegionOrigin;
    SfzCurveDefinition fCurve;
    std::string fCurveOrigin;
    SfzEffectSettings fEffect;
};

} // namespace

SfzParseResult ParseSfzFile(const std::string& path)
{
    SfzParserState state(path);
    return state.Run(path);
}
