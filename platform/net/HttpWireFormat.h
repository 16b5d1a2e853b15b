#pragma once

#include "platform/net/HttpTransfer.h"

#include <optional>
#include <string>
#include <string_view>

// The bytes a request and its response take between the program and the network helper process: a tag,
// then each field as its length (four bytes, least significant first) and its bytes, in a fixed order.
// Numbers go as decimal text. Reading checks every length against what is left, so a short or damaged
// message is refused whole rather than read in part.
namespace vq::net
{

std::string EncodeRequest(const http_request& request);
// The request, or nothing when the bytes are not a whole request. The cancel flag is never carried.
std::optional<http_request> DecodeRequest(std::string_view bytes);

std::string EncodeResponse(const http_response& response);
std::optional<http_response> DecodeResponse(std::string_view bytes);

} // namespace vq::net
