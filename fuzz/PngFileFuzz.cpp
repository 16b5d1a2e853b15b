// Any bytes as a PNG file, read as the image and icon loaders read one. A decoded image must hold exactly its
// pixels and encode and decode back to them.
#include "fuzz/FuzzFiles.h"

#include "framework/PngFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    static const std::string path = fuzz_files::PathOf("Input.png");
    fuzz_files::WriteFile(path, data, size);

    PngImage image;
    std::string error;
    if (!ReadPngFile(path.c_str(), &image, &error))
    {
        if (error.empty()) std::abort();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height))
        std::abort();
    const std::vector<uint8_t> encoded = EncodePng(image.pixels.data(), image.width, image.height);
    PngImage again;
    if (encoded.empty() || !DecodePng(encoded, &again) || again.pixels != image.pixels) std::abort();
    return 0;
}
