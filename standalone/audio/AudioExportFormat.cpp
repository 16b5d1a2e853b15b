#include "standalone/audio/AudioExportFormat.h"

#include "fileio/SoundFormat.h"

#include <cstdio>
#include <cstring>
#include <string>

AudioExportFormat DecodeAudioExportFormat(int32_t code)
{
    AudioExportFormat format;
    format.kind = code < 4 ? sound_file_kind::kWAV : sound_file_kind::kAIFF;
    format.extension = code > 15 ? ".aiff" : ".wav";
    format.encoding = ((code - 1) & 0xEF) == 0 ? sound_encoding::kFloat : sound_encoding::kPCM;
    if ((code & 0xEF) == 0)
        format.bitsPerSample = 16;
    else if (((code - 2) & 0xEF) == 0)
        format.bitsPerSample = 24;
    else
        format.bitsPerSample = 32;
    return format;
}

void SplitFileExtension(const char* path, PString* base, PString* extension)
{
    const std::string text = path != nullptr ? path : "";
    const size_t slash = text.find_last_of('/');
    const size_t dot = text.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (base != nullptr) base->SetTo(hasExtension ? text.substr(0, dot).c_str() : text.c_str());
    if (extension != nullptr) extension->SetTo(hasExtension ? text.substr(dot).c_str() : "");
}

PString AppendAudioFormatToFileName(int32_t code, const char* path, int32_t sampleRate)
{
    PString base;
    PString extension;
    SplitFileExtension(path, &base, &extension);
    const AudioExportFormat format = DecodeAudioExportFormat(code);
    std::string result = base.String();
    char part[32];
    if (format.encoding == sound_encoding::kFloat)
        result += "_flt";
    else
    {
        std::snprintf(part, sizeof(part), "_%u", static_cast<unsigned>(format.bitsPerSample));
        result += part;
    }
    switch (sampleRate)
    {
    case 44100:
        result += "_44.1";
        break;
    case 88200:
        result += "_88.2";
        break;
    case 176400:
        result += "_176.4";
        break;
    default:
        std::snprintf(part, sizeof(part), "_%u", static_cast<unsigned>(sampleRate / 1000));
        result += part;
        break;
    }
    result += extension.String();
    PString named;
    named.SetTo(result.c_str());
    return named;
}
