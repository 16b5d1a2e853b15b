#include "ui/controls/SliderValueText.h"
#include "framework/LocaleFreeNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
constexpr const char* kSharpClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kFlatClasses[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr const char* kEighthFractions[8] = {"", " 1/8", " 1/4", " 3/8", " 1/2", " 5/8", " 3/4", " 7/8"};
// The formats were written for a 256-byte copy; longer ones are cut there.
constexpr size_t kMaxFormatBytes = 255;
// The float 0.01 widened, as typed percentages have always been scaled.
constexpr double kPercentScale = static_cast<double>(0.01f);

// Note names of the slider texts: octaves from -1, so 60 is "C4", whatever the program's note settings.
std::string SliderNoteName(int note, bool flats)
{
    // Through a pointer: g++ 12 with the sanitizers indexes a conditional of two arrays as if it were the
    // first element alone.
    const char* const* table = flats ? kFlatClasses : kSharpClasses;
    const char* pitchClass = table[note % 12];
    return std::string(pitchClass) + std::to_string(note / 12 - 1);
}

// Saturating, where a plain cast would be undefined for NaN and out-of-range values.
int32_t Truncated(float value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int16_t Narrowed(float value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(Truncated(value))));
}

// One argument of a format: what the conversion must be to print it.
struct Argument
{
    enum class Kind
    {
        Real,
        Integer,
        Text
    };
    Kind kind = Kind::Real;
    double real = 0;
    int integer = 0;
    std::string text;

    static Argument OfReal(double value) { return {Kind::Real, value, 0, {}}; }
    static Argument OfInteger(int value) { return {Kind::Integer, 0, value, {}}; }
    static Argument OfText(std::string value) { return {Kind::Text, 0, 0, std::move(value)}; }
};

// The length of the conversion at text[0] == '%': flags, width, precision and the letter; 0 when it is not
// one we can print (a '*', a length modifier, an unknown letter, or a width past what a slider shows).
size_t ConversionLength(std::string_view text, char* letter)
{
    size_t i = 1;
    while (i < text.size() && std::string_view("-+ #0").find(text[i]) != std::string_view::npos)
        ++i;
    const size_t widthStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i - widthStart > 2) return 0;
    if (i < text.size() && text[i] == '.')
    {
        const size_t precisionStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i - precisionStart > 2) return 0;
    }
    if (i >= text.size()) return 0;
    *letter = text[i];
    return i + 1;
}

bool Fits(char letter, Argument::Kind kind)
{
    switch (kind)
    {
    case Argument::Kind::Real:
        return std::string_view("fFeEgGaA").find(letter) != std::string_view::npos;
    case Argument::Kind::Integer:
        return std::string_view("dioxXu").find(letter) != std::string_view::npos;
    case Argument::Kind::Text:
        return letter == 's';
    }
    return false;
}

template <typename T> void AppendPrinted(std::string& out, const std::string& spec, T value)
{
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    if (n > 0) out.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

// printf with the given arguments in order. A conversion that does not fit the next argument, or that has
// none left, is kept as its text and takes no argument: a slider's format can never make the printing read
// a value of the wrong type or past the values given.
std::string PrintFormat(std::string_view format, const Argument* arguments, size_t count)
{
    std::string out;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size())
    {
        const size_t percent = format.find('%', i);
        if (percent == std::string_view::npos)
        {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        if (percent + 1 < format.size() && format[percent + 1] == '%')
        {
            out += '%';
            i = percent + 2;
            continue;
        }
        char letter = 0;
        const size_t length = ConversionLength(format.substr(percent), &letter);
        if (length == 0 || next >= count || !Fits(letter, arguments[next].kind))
        {
            out += '%';
            i = percent + 1;
            continue;
        }
        const std::string spec(format.substr(percent, length));
        const Argument& argument = arguments[next++];
        switch (argument.kind)
        {
        case Argument::Kind::Real:
            AppendPrinted(out, spec, argument.real);
            break;
        case Argument::Kind::Integer:
            AppendPrinted(out, spec, argument.integer);
            break;
        case Argument::Kind::Text:
            AppendPrinted(out, spec, argument.text.c_str());
            break;
        }
        i = percent + length;
    }
    return out;
}

void WriteOut(char* out, size_t size, const std::string& text)
{
    if (out == nullptr || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::string FormatCopy(const char* format)
{
    if (format == nullptr) return {};
    return std::string(format, strnlen(format, kMaxFormatBytes));
}

// Rewrites the first `times` occurrences of a directive; false when it does not occur.
bool Rewrite(std::string& text, std::string_view directive, std::string_view with, int times)
{
    size_t at = text.find(directive);
    if (at == std::string::npos) return false;
    for (int k = 0; k < times && at != std::string::npos; ++k)
    {
        text.replace(at, directive.size(), with);
        at = text.find(directive, at + with.size());
    }
    return true;
}

std::string BeatText(float value, bool withUnit)
{
    const PString text = FormatBeats(Narrowed(value), withUnit);
    return std::string(text.View());
}

double ReadNumber(const char* text)
{
    return text ? locale_free::ToDouble(text, nullptr) : 0.0;
}
} // namespace

PString FormatBeats(int16_t eighths, bool withUnit)
{
    std::string text;
    if (eighths == 0)
        text = "0";
    else
    {
        const int whole = eighths >> 3;
        const int fraction = eighths - 8 * whole;
        if (whole != 0) text = std::to_string(whole);
        text += kEighthFractions[fraction];
    }
    if (withUnit) text += (eighths > 8 || eighths == 0) ? " beats" : " beat";
    return PString(text.c_str(), static_cast<int>(text.size()));
}

void FormatSliderValue(char* out, size_t size, const char* format, float value)
{
    std::string text = FormatCopy(format);
    Argument argument = Argument::OfReal(value);
    if (text.find("%s") != std::string::npos)
        argument = Argument::OfText(SliderNoteName(Truncated(value) & 0x7F, false));
    else if (Rewrite(text, "%8s", "%s", 1))
        argument = Argument::OfText(BeatText(value, true));
    else if (Rewrite(text, "%8S", "%s", 1))
        argument = Argument::OfText(BeatText(value, false));
    else if (Rewrite(text, "%16S", "%d/16", 1))
        argument = Argument::OfInteger(Truncated(value) >> 6);
    else if (Rewrite(text, "%32S", "%d/32", 1))
        argument = Argument::OfInteger(Truncated(value) >> 5);
    else if (Rewrite(text, "%+16S", "%+d/16", 1))
        argument = Argument::OfInteger(Truncated(value) >> 6);
    else if (Rewrite(text, "%+32S", "%+d/32", 1))
        argument = Argument::OfInteger(Truncated(value) >> 5);
    else if (Rewrite(text, "%4B", "%.2f", 1))
        argument = Argument::OfReal(Narrowed(value) * 0.25);
    else if (Rewrite(text, "%0F", "%.0f", 1))
        argument = Argument::OfReal(static_cast<double>(value) * 100.0);
    else if (Rewrite(text, "%1F", "%.1f", 1))
        argument = Argument::OfReal(static_cast<double>(value) * 100.0);
    else if (Rewrite(text, "%0R", "%.0f", 1))
        argument = Argument::OfReal((1.0 - static_cast<double>(value)) * 100.0);
    else if (text.find("%.0f") != std::string::npos)
        argument = Argument::OfReal(std::floor(static_cast<double>(value) + 0.5));
    else if (text.find("%0dB") != std::string::npos)
        Rewrite(text, "%0dB", value > -60.0f ? "%.1f" : "-\u221E", 1);
    WriteOut(out, size, PrintFormat(text, &argument, 1));
}

void FormatSliderRange(char* out, size_t size, const char* format, float first, float second)
{
    std::string text = FormatCopy(format);
    Argument arguments[2] = {Argument::OfReal(first), Argument::OfReal(second)};
    if (text.find("%s") != std::string::npos)
    {
        arguments[0] = Argument::OfText(SliderNoteName(Truncated(first) & 0x7F, false));
        arguments[1] = Argument::OfText(SliderNoteName(Truncated(second) & 0x7F, false));
    }
    else if (Rewrite(text, "%8s", "%s", 2))
    {
        arguments[0] = Argument::OfText(BeatText(first, true));
        arguments[1] = Argument::OfText(BeatText(second, true));
    }
    else if (Rewrite(text, "%8S", "%s", 2))
    {
        arguments[0] = Argument::OfText(BeatText(first, false));
        arguments[1] = Argument::OfText(BeatText(second, false));
    }
    else if (Rewrite(text, "%4B", "%.2f", 2))
    {
        arguments[0] = Argument::OfReal(Narrowed(first) * 0.25);
        arguments[1] = Argument::OfReal(Narrowed(second) * 0.25);
    }
    else if (Rewrite(text, "%0F", "%.0f", 2))
    {
        arguments[0] = Argument::OfReal(static_cast<double>(first) * 100.0);
        arguments[1] = Argument::OfReal(static_cast<double>(second) * 100.0);
    }
    WriteOut(out, size, PrintFormat(text, arguments, 2));
}

float ParseSliderValue(const char* text, const char* format)
{
    if (format == nullptr) return static_cast<float>(ReadNumber(text));
    const std::string_view f(format);
    auto has = [&](std::string_view directive) { return f.find(directive) != std::string_view::npos; };
    if (has("%s"))
    {
        if (text == nullptr) return 0;
        for (int note = 0; note < 128; ++note)
            for (bool flats : {false, true})
                if (CompareNoCase(SliderNoteName(note, flats).c_str(), text) == 0)
                    return static_cast<float>(note);
        return 0;
    }
    if (has("%8s") || has("%8S"))
    {
        // Only the whole beats are read back; strtol saturates where atoi would be undefined.
        const long whole = text ? std::strtol(text, nullptr, 10) : 0;
        return static_cast<float>(static_cast<double>(whole) * 8.0);
    }
    const double number = ReadNumber(text);
    if (has("%4B")) return static_cast<float>(number * 4.0);
    if (has("%0F") || has("%1F") || has("%.0p") || has("%.1p") || has("%.2p") || has("%.3p"))
        return static_cast<float>(number * kPercentScale);
    if (has("%0R")) return static_cast<float>(1.0 - number * kPercentScale);
    if (has("%.0f")) return static_cast<float>(number);
    if (has("%0dB") && text != nullptr && std::strstr(text, "inf") != nullptr) return -100.0f;
    return static_cast<float>(number);
}
