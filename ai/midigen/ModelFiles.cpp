#include "ai/midigen/ModelFiles.h"

#include "ai/midigen/MIDIGenModels.h"
#include "ai/midigen/WebPageFetch.h"
#include "framework/PBuffer.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpTransfer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kModelFiles[] = {"model1.ort", "model2.ort"};
// The sizes verified at download, one "name size" line per file.
constexpr const char* kRecordFile = "models.verified";

std::mutex gHostLock;
ModelFileHost gHost;
ModelDownloadLimits gLimits;
std::string gBaseAddress, gTokenAddress;

PString Owned(const std::string& text)
{
    PString result;
    result.SetTo(text.c_str(), static_cast<int>(text.size()));
    return result;
}

std::string FolderPath()
{
    return std::string(GetModelsFolder().View());
}
std::string FilePath(const char* name)
{
    return FolderPath() + "/" + name;
}

// The fallback address, kept scrambled so that it is not a plain string of the program file.
std::string FallbackBaseAddress()
{
    static constexpr unsigned char kScrambled[] = {0x32, 0x2e, 0x2e, 0x2a, 0x29, 0x60, 0x75, 0x75, 0x37, 0x35,
                                                   0x3e, 0x3f, 0x36, 0x29, 0x74, 0x2c, 0x3f, 0x36, 0x2b, 0x2f,
                                                   0x35, 0x28, 0x74, 0x3f, 0x22, 0x3b, 0x37, 0x2a, 0x36, 0x3f,
                                                   0x75, 0x37, 0x33, 0x3e, 0x33, 0x3d, 0x3f, 0x34, 0x75};
    std::string address;
    for (unsigned char c : kScrambled)
        address += static_cast<char>(c ^ 0x5A);
    return address;
}

std::map<std::string, uint64_t> ReadRecord()
{
    std::map<std::string, uint64_t> sizes;
    // Our own small file; anything else in its place (a pipe would hold the reader up) counts as none.
    const std::string path = FilePath(kRecordFile);
    if (CheckFileToRead(path.c_str(), file_read::kSmallFileLimit) != 0) return sizes;
    std::ifstream in(path);
    std::string name;
    uint64_t size = 0;
    while (in >> name >> size)
        sizes[name] = size;
    return sizes;
}

bool WriteRecord(const std::map<std::string, uint64_t>& sizes)
{
    const std::string path = FilePath(kRecordFile);
    {
        std::ofstream out(path + ".part", std::ios::trunc);
        for (const auto& [name, size] : sizes)
            out << name << ' ' << size << '\n';
        if (!out.flush()) return false;
    }
    std::error_code error;
    fs::rename(path + ".part", path, error);
    return !error;
}

// 1 installed and matching the record, 0 missing or unrecorded, -1 present with another size.
int FileState(const char* name, const std::map<std::string, uint64_t>& sizes)
{
    std::error_code error;
    const std::string path = FilePath(name);
    if (!fs::is_regular_file(path, error)) return 0;
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return 0;
    auto recorded = sizes.find(name);
    if (recorded == sizes.end()) return 0;
    return fs::file_size(path, error) == recorded->second && !error ? 1 : -1;
}

struct Transfer
{
    std::FILE* file = nullptr;
    ModelDownloadProgressData* progress = nullptr;
    CURL* easy = nullptr;
    curl_off_t announced = -1; // Content-Length, once the headers are in
    curl_off_t written = 0;
    bool tooLarge = false;
};

size_t WriteBlock(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t->announced < 0)
    {
        curl_off_t length = -1;
        vq::net::Curl()->easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        t->announced = length;
    }
    // Only a file of announced size, and no bigger than any real model, is taken.
    if (t->announced < 0 || static_cast<uint64_t>(t->announced) > kMaxModelFileSize ||
        t->written + static_cast<curl_off_t>(bytes) > t->announced)
    {
        t->tooLarge = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, t->file) != bytes) return 0;
    t->written += static_cast<curl_off_t>(bytes);
    return bytes;
}

int TransferInfo(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* data = static_cast<ModelDownloadProgressData*>(user);
    if (!data || total == 0) return 0;
    if (!data->callback || total <= 10000) return 0;
    return data->callback(static_cast<float>(now) / static_cast<float>(total), data->fileIndex) ? 0 : 1;
}

// An easy handle of the loaded library (none when libcurl could not be loaded).
struct CurlHandle
{
    const vq::net::CurlLibrary* curl = vq::net::Curl();
    CURL* easy = curl != nullptr ? curl->easy_init() : nullptr;
    ~CurlHandle()
    {
        if (easy) curl->easy_cleanup(easy);
    }
};

} // namespace

void SetModelFileHost(ModelFileHost host)
{
    std::lock_guard lock(gHostLock);
    gHost = std::move(host);
}

bool HasModelFileHost()
{
    std::lock_guard lock(gHostLock);
    return gHost.modelsFolderSetting != nullptr;
}

void SetModelDownloadLimits(const ModelDownloadLimits& limits)
{
    std::lock_guard lock(gHostLock);
    gLimits = limits;
}

PString GetModelsFolder()
{
    std::lock_guard lock(gHostLock);
    if (!gHost.modelsFolderSetting) return PString();
    if (gHost.modelsFolderSetting->Length() == 0 && gHost.dataFolder)
    {
        const std::string folder = std::string(gHost.dataFolder().View()) + "/Models";
        *gHost.modelsFolderSetting = Owned(folder);
    }
    return Owned(std::string(gHost.modelsFolderSetting->View()));
}

bool ModelsInstalled()
{
    if (GetModelsFolder().Length() == 0) return false;
    const auto sizes = ReadRecord();
    return FileState(kModelFiles[0], sizes) == 1 && FileState(kModelFiles[1], sizes) == 1;
}

bool ModelsDamaged()
{
    if (GetModelsFolder().Length() == 0) return false;
    const auto sizes = ReadRecord();
    return FileState(kModelFiles[0], sizes) < 0 || FileState(kModelFiles[1], sizes) < 0;
}

bool GetModelPaths(PString& basePath, PString& tokenPath)
{
    if (!ModelsInstalled()) return false;
    basePath = Owned(FilePath(kModelFiles[0]));
    tokenPath = Owned(FilePath(kModelFiles[1]));
    return true;
}

void UninstallModels()
{
    if (GetModelsFolder().Length() == 0) return;
    std::error_code error;
    for (const char* name : kModelFiles)
    {
        fs::remove(FilePath(name), error);
        fs::remove(FilePath(name) + ".part", error);
    }
    fs::remove(FilePath(kRecordFile), error);
}

bool ParseModelPage(const std::string& page, std::string& baseAddress, std::string& tokenAddress)
{
    std::string body;
    if (size_t open = page.find("<body>"); open != std::string::npos)
    {
        body = page.substr(open + 6);
        const size_t close = body.find("</body>");
        body = close == std::string::npos ? std::string() : body.substr(0, close);
    }
    std::vector<std::string> lines;
    std::string line;
    bool quoted = false;
    for (size_t i = 0; i < body.size(); ++i)
    {
        const char c = body[i];
        if (quoted && c == '\\' && i + 1 < body.size())
        {
            line += c;
            line += body[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (c == '\n' && !quoted)
        {
            lines.push_back(line);
            line.clear();
            continue;
        }
        line += c;
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() < 2) return false;
    auto trim = [](std::string text)
    {
        while (!text.empty() && static_cast<unsigned char>(text.front()) < '!')
            text.erase(text.begin());
        while (!text.empty() && static_cast<unsigned char>(text.back()) < '!')
            text.pop_back();
        return text;
    };
    baseAddress = trim(lines[0]);
    tokenAddress = trim(lines[1]);
    return true;
}

void ResetModelList()
{
    std::lock_guard lock(gHostLock);
    gBaseAddress.clear();
    gTokenAddress.clear();
}

TArray<ModelInfo> GetModelList(const std::atomic<bool>* cancel)
{
    std::function<int32_t(int32_t, PString&, const char*)> fetch;
    {
        std::lock_guard lock(gHostLock);
        fetch = gHost.fetchWebPage;
    }
    if (!fetch)
        fetch = [cancel](int32_t kind, PString& body, const char* query)
        { return FetchWebPage(kind, body, query, cancel); };
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_acquire); };
    std::string base, token;
    {
        std::lock_guard lock(gHostLock);
        base = gBaseAddress;
        token = gTokenAddress;
    }
    if (base.empty())
    {
        PString page;
        if (fetch(web_page_kind::kModelPage, page, nullptr) == 0 && page.Length() > 0)
            ParseModelPage(std::string(page.View()), base, token);
        // A lookup cut short says nothing about the page: the next download asks again.
        if (cancelled()) return {};
        if (base.empty())
        {
            base = FallbackBaseAddress() + "base.ort";
            token = FallbackBaseAddress() + "token.ort";
        }
        std::lock_guard lock(gHostLock);
        gBaseAddress = base;
        gTokenAddress = token;
    }
    TArray<ModelInfo> list;
    list.Add(ModelInfo{"Small model", "mod1", Owned(base), Owned(token), "0.9 GB"});
    return list;
}

bool DownloadFile(const PString& url, const PString& path, PString& error, ModelDownloadProgressData& data)
{
    const std::string address(url.View());
    const std::string target(path.View());
    const std::string part = target + ".part";
    ModelDownloadLimits limits;
    {
        std::lock_guard lock(gHostLock);
        limits = gLimits;
    }
    const bool loopback = IsLoopbackHttpAddress(address);
    if (address.rfind("https://", 0) != 0 && !loopback)
    {
        error = Owned("Download failed: the model address is not a secure (https) address: " + address);
        return false;
    }

    CurlHandle handle;
    if (!handle.easy)
    {
        error = handle.curl == nullptr ? Owned("Failed to initialize libcurl: " + vq::net::CurlLoadError())
                                       : PString("Failed to initialize libcurl");
        return false;
    }
    const vq::net::CurlLibrary* curl = handle.curl;
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file)
    {
        error = PString::Format("Failed to open output file: %s", target.c_str());
        return false;
    }
    Transfer transfer;
    transfer.file = file;
    transfer.progress = &data;
    transfer.easy = handle.easy;
    CURL* e = handle.easy;
    curl->easy_setopt(e, CURLOPT_URL, address.c_str());
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBlock);
    curl->easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl->easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(e, CURLOPT_XFERINFOFUNCTION, TransferInfo);
    curl->easy_setopt(e, CURLOPT_XFERINFODATA, &data);
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Plain http only to the tests' loopback servers; a redirect must always be https.
    curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, loopback ? "http,https" : "https");
    curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl->easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.caFile.empty()) curl->easy_setopt(e, CURLOPT_CAINFO, limits.caFile.c_str());
    curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl->easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl->easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxModelFileSize));
    curl->easy_setopt(e, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);

    const CURLcode result = curl->easy_perform(e);
    const bool closed = std::fclose(file) == 0;
    std::error_code fsError;
    auto fail = [&](const std::string& text)
    {
        fs::remove(part, fsError);
        error = Owned(text);
        return false;
    };
    if (transfer.tooLarge)
    {
        if (transfer.announced < 0)
            return fail("Download failed: the server did not announce the model's size");
        return fail("Download failed: the model is larger than announced or than " +
                    std::to_string(kMaxModelFileSize >> 30) + " GiB");
    }
    if (result != CURLE_OK) return fail(std::string("Download failed: ") + curl->easy_strerror(result));
    if (!closed) return fail("Download failed: the model file could not be written");
    if (transfer.announced < 0 || transfer.written != transfer.announced)
        return fail("Download failed: the model did not arrive at its announced size");
    // The file must be a model the generator can run before it takes the place of anything.
    try
    {
        RequireOnnxRuntime();
        Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "music-gen-check");
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(1);
        // ONNX Runtime tells the format by the file name, which ends in ".part" here.
        if (target.ends_with(".ort")) options.AddConfigEntry("session.load_model_format", "ORT");
        Ort::Session session(env, part.c_str(), options);
        const bool isBase = data.fileIndex == 0;
        if (std::string problem = CheckMIDIGenModel(session, isBase); !problem.empty())
            return fail("Download failed: the downloaded file is not a usable model: " + problem);
    }
    catch (const std::exception& ex)
    {
        return fail(std::string("Download failed: the downloaded file is not a usable model: ") + ex.what());
    }
    fs::rename(part, target, fsError);
    if (fsError) return fail("Download failed: " + fsError.message());
    // Recorded against the name it was saved under; the record is what ModelsInstalled trusts.
    auto sizes = ReadRecord();
    sizes[fs::path(target).filename().string()] = static_cast<uint64_t>(transfer.written);
    if (!WriteRecord(sizes)) return fail("Download failed: the model record could not be written");
    return true;
}

int32_t DownloadModels(PString& error, const ModelDownloadProgress& progress, const std::atomic<bool>* cancel)
{
    const TArray<ModelInfo> list = GetModelList(cancel);
    if (list.CountItems() == 0)
    {
        error = "Download cancelled";
        return -1;
    }
    const ModelInfo& model = *list.ItemAt(0);
    const std::string folder = FolderPath();
    if (folder.empty())
    {
        error = "Download failed: there is no models folder";
        return -1;
    }
    std::error_code fsError;
    fs::create_directories(folder, fsError);
    ModelDownloadProgressData data{progress, 0};
    const PString basePath = Owned(FilePath(kModelFiles[0]));
    const PString tokenPath = Owned(FilePath(kModelFiles[1]));
    if (!DownloadFile(model.baseAddress, basePath, error, data)) return -1;
    data.fileIndex = 1;
    if (!DownloadFile(model.tokenAddress, tokenPath, error, data)) return -1;
    return 0;
}
