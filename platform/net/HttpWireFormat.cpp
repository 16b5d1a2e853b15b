/*
 * Turns requests and responses into flat byte strings and back, for the exchange between the
 * program and its network helper. A message is a tag followed by fields in a fixed order without
 * names, so each Encode function and its Decode partner must list the same fields in the same
 * order. Writer builds the bytes; Reader takes them apart and remembers the first failure, which
 * lets the decoders read many fields and judge once at the end.
 */
#include "platform/net/HttpWireFormat.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

namespace vq::net
{
namespace
{

constexpr std::string_view kRequestTag = "VQHQ1";
// Differs from the request's tag, so neither kind of message can be decoded as the other.
constexpr std::string_view kResponseTag = "VQHR1";
// More headers than any request of ours sends: a count beyond it is damage, not a request.
constexpr uint32_t kMostHeaders = 256;

class Writer
{
public:
    explicit Writer(std::string_view tag) : fBytes(tag) {}

    void Text(std::string_view text)
    {
        // The length goes out in four bytes, lowest first: 300 is written as 2C 01 00 00. A text
        // must therefore be shorter than 4 GiB.
        const auto length = static_cast<uint32_t>(text.size());
        for (int shift = 0; shift < 32; shift += 8)
            fBytes.push_back(static_cast<char>((length >> shift) & 0xFF));
        fBytes.append(text);
    }
    void Number(long long value) { Text(std::to_string(value)); }

    std::string Take() { return std::move(fBytes); }

private:
    std::string fBytes;
};

// Holds a view and no copy, so the bytes must outlive it. Once fOk is false every later read fails
// and consumes nothing more.
class Reader
{
public:
    Reader(std::string_view bytes, std::string_view tag)
    {
        fOk = bytes.substr(0, tag.size()) == tag;
        fRest = fOk ? bytes.substr(tag.size()) : std::string_view();
    }

    bool Text(std::string& text)
    {
        if (!fOk || fRest.size() < 4) return fOk = false;
        uint32_t length = 0;
        // Through unsigned char, since a plain char of 0x80 or more may be negative and would set
        // the higher bits as well.
        for (int i = 0; i < 4; ++i)
            length |= static_cast<uint32_t>(static_cast<unsigned char>(fRest[static_cast<size_t>(i)]))
                      << (8 * i);
        fRest.remove_prefix(4);
        // A length of 10 with 4 bytes left means a message cut short, and is refused before
        // anything is copied.
        if (length > fRest.size()) return fOk = false;
        text.assign(fRest.substr(0, length));
        fRest.remove_prefix(length);
        return true;
    }
    template <typename Integer> bool Number(Integer& value)
    {
        std::string text;
        if (!Text(text)) return false;
        long long parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // The whole text must be a number that fits the target: "12x" leaves an x unread, and -1
        // is below the minimum of a uint32_t. The upper bound is compared unsigned because the
        // maximum of size_t does not fit a long long.
        if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
            parsed < static_cast<long long>(std::numeric_limits<Integer>::min()) ||
            (parsed > 0 && static_cast<unsigned long long>(parsed) >
                               static_cast<unsigned long long>(std::numeric_limits<Integer>::max())))
            return fOk = false;
        value = static_cast<Integer>(parsed);
        return true;
    }
    bool Flag(bool& value)
    {
        int32_t number = 0;
        if (!Number(number) || (number != 0 && number != 1)) return fOk = false;
        value = number == 1;
        return true;
    }
    // Whole only when every field was read and nothing is left over.
    bool Whole() const { return fOk && fRest.empty(); }

private:
    std::string_view fRest;
    bool fOk = false;
};

} // namespace

std::string EncodeRequest(const http_request& request)
{
    // The cancel pointer is left out, as an address means nothing in another process; the decoded
    // request has it null.
    Writer out(kRequestTag);
    out.Text(request.url);
    out.Number(request.post ? 1 : 0);
    out.Text(request.body);
    // The count precedes the lines so that the reader knows how many texts belong to the headers.
    out.Number(static_cast<long long>(request.headers.size()));
    for (const std::string& line : request.headers)
        out.Text(line);
    out.Text(request.protocols);
    out.Number(request.maxRedirects);
    out.Text(request.caFile);
    out.Number(request.connectTimeoutMs);
    out.Number(request.totalTimeoutMs);
    out.Number(static_cast<long long>(request.bodyCap));
    out.Number(request.failOnHttpError ? 1 : 0);
    out.Text(request.userAgent);
    return out.Take();
}

std::optional<http_request> DecodeRequest(std::string_view bytes)
{
    Reader in(bytes, kRequestTag);
    http_request request;
    uint32_t headers = 0;
    // Checked at once, unlike the later fields, because the count sizes the vector below: a
    // damaged one must not cause a huge allocation.
    if (!in.Text(request.url) || !in.Flag(request.post) || !in.Text(request.body) || !in.Number(headers) ||
        headers > kMostHeaders)
        return std::nullopt;
    request.headers.resize(headers);
    for (std::string& line : request.headers)
        if (!in.Text(line)) return std::nullopt;
    // Results are ignored from here on; a failed read stays recorded in the reader and Whole
    // reports it.
    in.Text(request.protocols);
    in.Number(request.maxRedirects);
    in.Text(request.caFile);
    in.Number(request.connectTimeoutMs);
    in.Number(request.totalTimeoutMs);
    in.Number(request.bodyCap);
    in.Flag(request.failOnHttpError);
    in.Text(request.userAgent);
    if (!in.Whole()) return std::nullopt;
    return request;
}

std::string EncodeResponse(const http_response& response)
{
    Writer out(kResponseTag);
    // The error travels as its number, so the order of http_error's values is part of the format
    // and must match on both sides.
    out.Number(static_cast<long long>(response.error));
    out.Number(response.status);
    out.Text(response.contentType);
    out.Text(response.body);
    out.Text(response.errorText);
    return out.Take();
}

std::optional<http_response> DecodeResponse(std::string_view bytes)
{
    Reader in(bytes, kResponseTag);
    http_response response;
    int32_t error = 0;
    in.Number(error);
    in.Number(response.status);
    in.Text(response.contentType);
    in.Text(response.body);
    in.Text(response.errorText);
    // The range is checked before the cast below, with kNone as the lowest and kCancelled as the
    // highest value. A value added after kCancelled would be refused until this bound moves with
    // it.
    if (!in.Whole() || error < static_cast<int32_t>(http_error::kNone) ||
        error > static_cast<int32_t>(http_error::kCancelled))
        return std::nullopt;
    response.error = static_cast<http_error>(error);
    return response;
}

} // namespace vq::net
