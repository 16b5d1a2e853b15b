/*
 * Checks that a request or response turned into bytes reads back unchanged, and that the decoders
 * refuse bytes that are not exactly one whole message. FullRequest gives both tests the same
 * filled request: the first compares it field by field after a round trip, the second cuts it
 * short and adds to it. The second test also builds messages by hand from a tag, VQHQ1 for
 * requests or VQHR1 for responses, and length-prefixed text fields, so it must change along with
 * the byte layout.
 */
#include "platform/net/HttpWireFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vq::net::http_error;
using vq::net::http_request;
using vq::net::http_response;

http_request FullRequest()
{
    http_request request;
    request.url = "https://updates.example.org:8443/vqupdatewin.php?v=6.2.0&b=2";
    request.post = true;
    // Bytes a text would stop at, and ones that look like the format's own lengths.
    request.body = std::string("{\"a\":1}\0\xff\x05\0\0\0tail", 17);
    // The empty last header must survive too: a format that joined the headers with a separator
    // could lose it.
    request.headers = {"Authorization: Bearer secret", "Content-Type: application/json", ""};
    request.protocols = "http,https";
    request.maxRedirects = 3;
    request.caFile = "/etc/velquor/mirror ca.pem";
    request.connectTimeoutMs = 1500;
    request.totalTimeoutMs = 120000;
    request.bodyCap = size_t{5} << 30; // more than 32 bits hold
    request.failOnHttpError = false;
    request.userAgent = "Velquor/6.2.0";
    return request;
}

TEST(HttpWireFormat, RequestsAndResponsesComeBackAsTheyWent)
{
    const http_request sent = FullRequest();
    const auto read = vq::net::DecodeRequest(vq::net::EncodeRequest(sent));
    // An ASSERT, since the lines below reach into the result, which must not be done when it is
    // empty.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->url, sent.url);
    EXPECT_EQ(read->post, sent.post);
    EXPECT_EQ(read->body, sent.body);
    EXPECT_EQ(read->headers, sent.headers);
    EXPECT_EQ(read->protocols, sent.protocols);
    EXPECT_EQ(read->maxRedirects, sent.maxRedirects);
    EXPECT_EQ(read->caFile, sent.caFile);
    EXPECT_EQ(read->connectTimeoutMs, sent.connectTimeoutMs);
    EXPECT_EQ(read->totalTimeoutMs, sent.totalTimeoutMs);
    EXPECT_EQ(read->bodyCap, sent.bodyCap);
    EXPECT_EQ(read->failOnHttpError, sent.failOnHttpError);
    EXPECT_EQ(read->userAgent, sent.userAgent);
    EXPECT_EQ(read->cancel, nullptr);

    // Defaults and empty texts too.
    const auto plain = vq::net::DecodeRequest(vq::net::EncodeRequest(http_request{}));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->url, "");
    EXPECT_TRUE(plain->headers.empty());
    EXPECT_EQ(plain->bodyCap, http_request{}.bodyCap);

    for (const http_error error :
         {http_error::kNone, http_error::kUnreachable, http_error::kTooLarge, http_error::kCancelled})
    {
        http_response response;
        response.error = error;
        response.status = 503;
        response.contentType = "text/html; charset=utf-8";
        // The count of 27 covers 21 bytes of text, the zero, the 4 bytes of the tag and the
        // literal's own closing zero, so the body has a zero inside and one at its end.
        response.body = std::string("Latest version: 6.3.0\0<br>", 27);
        response.errorText = "Could not resolve host: updates.example.org";
        const auto back = vq::net::DecodeResponse(vq::net::EncodeResponse(response));
        ASSERT_TRUE(back.has_value()) << static_cast<int>(error);
        EXPECT_EQ(back->error, response.error);
        EXPECT_EQ(back->status, response.status);
        EXPECT_EQ(back->contentType, response.contentType);
        EXPECT_EQ(back->body, response.body);
        EXPECT_EQ(back->errorText, response.errorText);
    }
}

// A helper cut off mid-answer, a stray byte after the end, another program's output: refused whole.
TEST(HttpWireFormat, ShortLongAndDamagedBytesAreRefused)
{
    const std::string request = vq::net::EncodeRequest(FullRequest());
    http_response answered;
    answered.body = "Latest version: 6.3.0";
    const std::string response = vq::net::EncodeResponse(answered);
    // Each cut, from no bytes to one short of the whole, must fail, so a decoder has to notice a
    // single byte missing from the last field.
    for (size_t length = 0; length < request.size(); ++length)
        EXPECT_FALSE(vq::net::DecodeRequest(request.substr(0, length)).has_value()) << length;
    for (size_t length = 0; length < response.size(); ++length)
        EXPECT_FALSE(vq::net::DecodeResponse(response.substr(0, length)).has_value()) << length;
    EXPECT_FALSE(vq::net::DecodeRequest(request + "x").has_value());
    EXPECT_FALSE(vq::net::DecodeResponse(response + "x").has_value());
    // Each kind's bytes are not the other's.
    EXPECT_FALSE(vq::net::DecodeRequest(response).has_value());
    EXPECT_FALSE(vq::net::DecodeResponse(request).has_value());

    // One field made into something it may not hold: the number fields, the header count and the error.
    const auto field = [](const std::string& text)
    {
        // The length goes first in four bytes, lowest first: "200" has size 3 and becomes 03 00 00
        // 00 followed by its three characters.
        std::string bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((text.size() >> shift) & 0xFF));
        return bytes + text;
    };
    struct damage
    {
        const char* what;
        std::string bytes;
    };
    // The flag is a request's second field and the header count its fourth. The last row's length
    // bytes read as 0x7FFFFFFF, or 2147483647, with a single byte after them.
    const damage requests[] = {
        {"a flag of 2", "VQHQ1" + field("u") + field("2")},
        {"a flag that is no number", "VQHQ1" + field("u") + field("yes")},
        {"more headers than any request", "VQHQ1" + field("u") + field("0") + field("") + field("100000")},
        {"a negative header count", "VQHQ1" + field("u") + field("0") + field("") + field("-1")},
        {"a length past the end", "VQHQ1" + std::string("\xff\xff\xff\x7f", 4) + "u"},
    };
    for (const damage& d : requests)
        EXPECT_FALSE(vq::net::DecodeRequest(d.bytes).has_value()) << d.what;
    // The status and three empty texts that follow the error, shared by the rows below so that
    // they differ in the error field alone.
    const std::string rest = field("200") + field("") + field("") + field("");
    const damage responses[] = {
        {"an error past the last", "VQHR1" + field("99") + rest},
        {"a negative error", "VQHR1" + field("-1") + rest},
        {"a number with a tail", "VQHR1" + field("0x") + rest},
        {"an empty number", "VQHR1" + field("") + rest},
    };
    for (const damage& d : responses)
        EXPECT_FALSE(vq::net::DecodeResponse(d.bytes).has_value()) << d.what;
    // With "0" as the error the same bytes decode, which shows that the rows above were refused
    // for their error field and not for the tag or the rest.
    EXPECT_TRUE(vq::net::DecodeResponse("VQHR1" + field("0") + rest).has_value()) << "the same, whole";
}

} // namespace
