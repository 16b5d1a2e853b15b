#include "standalone/sampling/BuildInstrumentFromSamples.h"

#include "fileio/SampleWaveform.h"
#include "standalone/sampling/AnalyzeSample.h"
#include "standalone/sampling/LirraInstrument.h"
#include "standalone/sampling/MidiNotes.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <strings.h>
#include <system_error>
#include <vector>

namespace
{

// The recordings of a folder in the order the file system lists them: regular files named "*.wav" in any
// case, without hidden ones.
std::vector<std::string> ListRecordings(const char* folder)
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name.size() < 4) continue;
        if (strcasecmp(name.c_str() + name.size() - 4, ".wav") != 0) continue;
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;
        names.push_back(name);
    }
    return names;
}

// The integer at the start of text, read like a C integer constant (0x… hexadecimal, 0… octal).
long LeadingInteger(const char* text)
{
    return std::strtol(text, nullptr, 0);
}

} // namespace

int32_t BuildInstrumentFromSamples(LirraInstrument& instrument, const char* folder, float resolution,
                                   SamplingStrategy strategy, float peakThreshold, float silenceThreshold)
{
    const PString folderPath(folder != nullptr ? folder : "");
    instrument.name = folderPath.GetLeaf();
    instrument.notes.MakeEmpty();
    for (const std::string& fileName : ListRecordings(folderPath.String()))
    {
        const long noteNumber = LeadingInteger(fileName.c_str());
        const char* underscore = std::strchr(fileName.c_str(), '_');
        const long velocity = LeadingInteger(underscore != nullptr ? underscore + 1 : fileName.c_str());
        if (velocity != 127) continue;
        auto note = std::make_unique<SampleNote>();
        note->midi = static_cast<uint8_t>(noteNumber & 0xFF);
        note->velo = 127;
        const std::string path = std::string(folderPath.String()) + "/" + fileName;
        auto waveform = std::make_unique<SampleWaveform>();
        if (waveform->Load(path.c_str()) != 0) continue;
        const float nominal = MidiNoteToFrequency(static_cast<int>(noteNumber));
        AnalyzeSample(*waveform, note->frames, 0, 0, resolution, strategy, nominal, peakThreshold,
                      silenceThreshold);
        instrument.notes.AddItem(note.release());
    }
    instrument.notes.Sort([](const SampleNote* a, const SampleNote* b) { return a->midi < b->midi; });
    const std::string file = std::string(folderPath.String()) + "/" + instrument.name.String() + ".snth";
    return instrument.WriteFile(file.c_str());
}
