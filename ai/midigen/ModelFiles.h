#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The local generator's two model files: where they live, whether they are installed, and their download.
// Nothing downloaded is used unchecked: a file is written as "<name>.part", must arrive whole at its
// announced size and must open in ONNX Runtime with the tensors the generator binds before it is renamed into
// place, and the sizes so verified are recorded; a file whose size later differs counts as damaged, not
// installed.

struct ModelInfo
{
    PString displayName;
    PString identifier;
    PString baseAddress;
    PString tokenAddress;
    PString downloadSize;
};

// The fraction done and the file index (0 "model1.ort", 1 "model2.ort"); false cancels the download.
using ModelDownloadProgress = std::function<bool(float fraction, uint8_t fileIndex)>;

struct ModelDownloadProgressData
{
    ModelDownloadProgress callback;
    uint8_t fileIndex = 0;
};

// What the editor lends the model files (this layer never includes the editor): its "pref_models_folder"
// setting and the data folder. fetchWebPage defaults to FetchWebPage.
struct ModelFileHost
{
    PString* modelsFolderSetting = nullptr;
    std::function<PString()> dataFolder;
    std::function<int32_t(int32_t kind, PString& body, const char* query)> fetchWebPage;
};
void SetModelFileHost(ModelFileHost host);
// Whether a host lends a models folder setting.
bool HasModelFileHost();

// Limits of a model transfer. Tests shorten them and trust their own certificates.
struct ModelDownloadLimits
{
    long connectTimeoutMs = 20000;
    long lowSpeedBytesPerSecond = 1024; // slower than this for lowSpeedSeconds ends the transfer
    long lowSpeedSeconds = 60;
    std::string caFile; // empty: the system's store
};
void SetModelDownloadLimits(const ModelDownloadLimits& limits);

inline constexpr uint64_t kMaxModelFileSize = uint64_t{4} << 30;

PString GetModelsFolder();
bool ModelsInstalled();
// A model file is there but its size is no longer the one verified at download.
bool ModelsDamaged();
bool GetModelPaths(PString& basePath, PString& tokenPath);
void UninstallModels();
// The model's addresses, looked up once per process on the web service's model page (the built-in ones when
// it gives none). A set cancel ends the lookup at once and gives an empty list, remembering nothing.
TArray<ModelInfo> GetModelList(const std::atomic<bool>* cancel = nullptr);
// Forgets the addresses GetModelList found (tests only: the program keeps them for the process).
void ResetModelList();
// Both files, one after the other. The progress callback's false stops a transfer at its next report; cancel
// (when given) also ends the model page lookup before the first file at once.
int32_t DownloadModels(PString& error, const ModelDownloadProgress& progress,
                       const std::atomic<bool>* cancel = nullptr);
bool DownloadFile(const PString& url, const PString& path, PString& error, ModelDownloadProgressData& data);

// The addresses of a model page: the first two lines of its body, or false when it has fewer.
bool ParseModelPage(const std::string& page, std::string& baseAddress, std::string& tokenAddress);
