/*
 * Converts between UTF-8 and UTF-16 by way of single code points, putting U+FFFD wherever the
 * input is ill-formed instead of failing. The UTF-8 reader checks each sequence byte by byte,
 * while the UTF-16 reader only joins surrogate pairs and leaves lone ones to the UTF-8 writer. The
 * well-formedness test relies on both: it converts there and back and compares.
 */
#include "framework/UnicodeConvert.h"

namespace
{

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}
bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Expects a code point up to U+10FFFF and does not check it. U+1F600 less 0x10000 is 0xF600; its
// upper ten bits 0x3D and lower ten bits 0x200 give the pair D83D DE00.
void AppendUTF16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000)
    {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

} // namespace

void AppendUTF8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacementCharacter;
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        // U+20AC is split into 0x2, 0x02 and 0x2C and becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string UTF8ToUTF16(std::string_view in)
{
    std::u16string out;
    // Enough for any input: no byte yields more than one unit, and four bytes yield two.
    out.reserve(in.size());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n)
    {
        const auto lead = static_cast<unsigned char>(in[i]);
        if (lead < 0x80)
        {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The first continuation byte's range excludes overlong forms, UTF-16 surrogates and values past
        // U+10FFFF.
        int trail = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            trail = 1;
            cp = lead & 0x1F;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            trail = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                lo = 0xA0;
            else if (lead == 0xED)
                hi = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            trail = 3;
            cp = lead & 0x07;
            if (lead == 0xF0)
                lo = 0x90;
            else if (lead == 0xF4)
                hi = 0x8F;
        }
        else
        {
            // Stray continuation bytes land here, as do C0 and C1, which could only begin overlong
            // forms, and F5 and above.
            out.push_back(static_cast<char16_t>(kReplacementCharacter));
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < trail; ++k, ++j)
        {
            if (j >= n)
            {
                complete = false;
                break;
            }
            const auto c = static_cast<unsigned char>(in[j]);
            // E0 80 fails here because 0x80 is below 0xA0; the 80 is then read again as a lead and
            // gets a replacement of its own.
            if (c < lo || c > hi)
            {
                complete = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
            // The narrowed range holds for the first continuation byte only.
            lo = 0x80;
            hi = 0xBF;
        }
        // An incomplete sequence is one replacement; decoding resumes at the byte that broke it.
        AppendUTF16(out, complete ? cp : kReplacementCharacter);
        // j is at least i + 1, so the loop always advances. E2 82 41 gives one U+FFFD and then
        // 'A'.
        i = j;
    }
    return out;
}

std::string UTF16ToUTF8(std::u16string_view in)
{
    std::string out;
    // One unit needs at most three bytes, and a pair needs four.
    out.reserve(in.size() * 3);
    for (size_t i = 0; i < in.size(); ++i)
    {
        char32_t cp = in[i];
        if (IsHighSurrogate(cp) && i + 1 < in.size() && IsLowSurrogate(in[i + 1]))
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        }
        AppendUTF8(out, cp); // a lone surrogate becomes U+FFFD here
    }
    return out;
}

bool IsWellFormedUTF8(std::string_view utf8)
{
    // An ill-formed sequence comes back as U+FFFD, which is never the bytes it replaced.
    return UTF16ToUTF8(UTF8ToUTF16(utf8)) == utf8;
}
