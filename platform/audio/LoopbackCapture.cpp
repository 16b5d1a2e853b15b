/*
 * Works on the text of the names alone and opens no device: the playback name is cut at its first
 * colon, its arguments are read by key or by place, the card is matched against the one given, and
 * a new name is built with the device number flipped. A name that fails one of these steps gives
 * an empty string.
 */
#include "platform/audio/LoopbackCapture.h"

#include <charconv>
#include <optional>
#include <vector>

namespace vq::alsa
{

namespace
{
// Empty parts are kept so that later arguments hold their place: "a,,b" gives three parts, and
// empty text gives one empty part.
std::vector<std::string> SplitArguments(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        parts.push_back(text.substr(start, end - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// The whole text must be a number: empty text, trailing characters, negative values and values
// past int32_t give none. A card index of -1 therefore matches no name.
std::optional<int32_t> Number(const std::string& text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || value < 0) return std::nullopt;
    return value;
}
} // namespace

std::string LoopbackCaptureOf(const std::string& playback, const LoopbackCard& card)
{
    if (card.id.empty()) return {};
    const size_t colon = playback.find(':');
    if (colon == std::string::npos) return {};
    const std::string prefix = playback.substr(0, colon);

    // "CARD=x,DEV=y,SUBDEV=z" or the positional "x,y,z"; the card by name or by number.
    std::string cardText;
    std::string deviceText = "0";
    std::optional<std::string> subdeviceText;
    int32_t position = 0;
    for (const std::string& argument : SplitArguments(playback.substr(colon + 1)))
    {
        const size_t equals = argument.find('=');
        const std::string key = equals == std::string::npos ? std::string() : argument.substr(0, equals);
        const std::string value = equals == std::string::npos ? argument : argument.substr(equals + 1);
        if (key == "CARD" || (key.empty() && position == 0))
            cardText = value;
        else if (key == "DEV" || (key.empty() && position == 1))
            deviceText = value;
        else if (key == "SUBDEV" || (key.empty() && position == 2))
            subdeviceText = value;
        else
            return {}; // arguments of another kind of PCM: not a device of a card
        // Keyed arguments take up a place too: in "CARD=Loopback,1" the 1 is the device.
        ++position;
    }
    const std::optional<int32_t> cardNumber = Number(cardText);
    if (cardText != card.id && !(cardNumber && *cardNumber == card.index)) return {};
    const std::optional<int32_t> device = Number(deviceText);
    // The flip below (1 - device) holds only for 0 and 1.
    if (!device || *device > 1) return {};
    std::optional<int32_t> subdevice;
    if (subdeviceText)
    {
        subdevice = Number(*subdeviceText);
        if (!subdevice) return {};
    }

    // With card 2 named "Loopback", "hw:2,0,3" becomes "hw:CARD=Loopback,DEV=1,SUBDEV=3"; without
    // the 3, SUBDEV is left out rather than set to 0.
    std::string heard = (prefix == "hw" ? "hw" : "plughw") + std::string(":CARD=") + card.id +
                        ",DEV=" + std::to_string(1 - *device);
    if (subdevice) heard += ",SUBDEV=" + std::to_string(*subdevice);
    return heard;
}

} // namespace vq::alsa
