/*
 * Tests how the two model files are located, downloaded, checked and removed, against a local test
 * server and a scratch folder. A web page lists the two addresses, the list is kept for the
 * process, and a download has to pass transfer and model checks before it counts as installed. The
 * fixture connects the code under test to its own setting, folder and fetch counter through
 * process-wide state. SetUp must therefore install that state and TearDown must undo it around
 * each test.
 */
#include "ai/midigen/ModelFiles.h"

#include "ai/midigen/WebPageFetch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MIDIGenTestModels.h"
#include "ModelServer.h"

namespace fs = std::filesystem;
using midigen_test::ModelPath;
using midigen_test::ModelServer;

namespace
{

// Declared ahead because Serve in the fixture uses it before its definition.
nlohmann::json kGoodBaseRoute();

class ModelFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.Ok());
        ModelFileHost host;
        host.modelsFolderSetting = &setting;
        // Reads the member at each call, so a test can change the data folder halfway through.
        host.dataFolder = [this] { return PString(dataFolder.c_str()); };
        host.fetchWebPage = [this](int32_t kind, PString& body, const char* query)
        {
            ++fetches;
            return FetchWebPage(kind, body, query);
        };
        SetModelFileHost(host);
        // Short limits let the stalled transfer fail quickly: less than 1000 bytes per second for
        // one second is enough to give up.
        ModelDownloadLimits limits;
        limits.connectTimeoutMs = 2000;
        limits.lowSpeedBytesPerSecond = 1000;
        limits.lowSpeedSeconds = 1;
        SetModelDownloadLimits(limits);
        // The list outlives a test, so without this reset a test would see addresses fetched by an
        // earlier one.
        ResetModelList();
        SetWebServiceAddress(server.Url("/service/"));
    }
    void TearDown() override
    {
        // The host holds callbacks that capture this fixture and a pointer to its setting; they
        // must be gone before the fixture is destroyed.
        SetModelFileHost({});
        SetModelDownloadLimits({});
        ResetModelList();
        SetWebServiceAddress("https://www.velquor.example/service/");
    }

    // The model page names the two files on our server.
    void Serve(nlohmann::json base, nlohmann::json token)
    {
        // The order of the lines decides the role: the first address is the base model, the second
        // the token model. The "/m/real" route serves a good model as the target of the redirect
        // case.
        nlohmann::json routes = {{"/service/models.html",
                                  {{"text", "<html><body>" + server.Url("/m/base") + "\n" +
                                                server.Url("/m/token") + "\n</body></html>"}}},
                                 {"/m/base", base},
                                 {"/m/token", token},
                                 {"/m/real", kGoodBaseRoute()}};
        server.SetRoutes(routes);
    }

    std::string Folder() const { return dataFolder + "/Models"; }
    bool AnyPartFile() const
    {
        std::error_code error;
        // With the error_code overload a missing folder gives an empty range instead of an
        // exception, so the answer is then false.
        for (const auto& entry : fs::directory_iterator(Folder(), error))
            if (entry.path().extension() == ".part") return true;
        return false;
    }

    // Must stay above dataFolder, whose initialiser reads its path; members are initialised in
    // order of declaration.
    ScratchFolder data;
    std::string dataFolder = data.Path();
    PString setting;
    int fetches = 0;
    ModelServer server;
};

nlohmann::json kGoodBaseRoute()
{
    return {{"file", ModelPath("base.ort")}};
}
const nlohmann::json kGoodBase = kGoodBaseRoute();
const nlohmann::json kGoodToken = {{"file", ModelPath("token.ort")}};

} // namespace

TEST_F(ModelFiles, FolderDefaultsToTheDataFolderOnce)
{
    EXPECT_EQ(GetModelsFolder().View(), dataFolder + "/Models");
    EXPECT_EQ(setting.View(), dataFolder + "/Models");
    // The first call stored its result in the setting, which from then on wins over a changed data
    // folder.
    dataFolder = "/elsewhere";
    EXPECT_EQ(GetModelsFolder().View(), data.Path() + "/Models");
}

TEST_F(ModelFiles, ModelPageLinesBecomeTheAddresses)
{
    std::string base, token;
    // Leading blanks, the carriage return and the trailing blank are stripped from the addresses.
    ASSERT_TRUE(ParseModelPage(
        "<html><body>  https://a.example/base.ort\r\nhttps://b.example/t.ort \n</body>", base, token));
    EXPECT_EQ(base, "https://a.example/base.ort");
    EXPECT_EQ(token, "https://b.example/t.ort");
    // A line break inside quotes does not end the line.
    ASSERT_TRUE(ParseModelPage("<body>\"x\ny\\\"\nz\"\nsecond</body>", base, token));
    // The escaped quote after y does not close the quoted part, and quotes and backslash stay in
    // the result.
    EXPECT_EQ(base, "\"x\ny\\\"\nz\"");
    EXPECT_EQ(token, "second");
    // Refused are a body with a single line, a page without a body tag and a body that is not
    // closed.
    for (const char* page : {"<body>one line only</body>", "no body\nat all\n", "<body>a\nb\n"})
        EXPECT_FALSE(ParseModelPage(page, base, token)) << page;
}

TEST_F(ModelFiles, UnreachablePageFallsBackToTheBuiltInAddresses)
{
    // The page does answer here, but it holds one line where two are needed, which is enough to
    // use the built-in addresses.
    server.SetRoutes({{"/service/models.html", {{"text", "<body>just one line</body>"}}}});
    TArray<ModelInfo> list = GetModelList();
    ASSERT_EQ(list.CountItems(), 1);
    const ModelInfo& m = *list.ItemAt(0);
    EXPECT_EQ(m.displayName.View(), "Small model");
    EXPECT_EQ(m.identifier.View(), "mod1");
    EXPECT_EQ(m.downloadSize.View(), "0.9 GB");
    EXPECT_EQ(m.baseAddress.View().rfind("https://", 0), 0u);
    EXPECT_TRUE(m.baseAddress.View().ends_with("base.ort"));
    EXPECT_TRUE(m.tokenAddress.View().ends_with("token.ort"));
    // Kept for the process: the page is not asked again.
    GetModelList();
    EXPECT_EQ(fetches, 1);
}

TEST_F(ModelFiles, DownloadInstallsBothFilesWithProgress)
{
    Serve(kGoodBase, kGoodToken);
    EXPECT_FALSE(ModelsInstalled());
    std::vector<std::pair<float, int>> reports;
    PString error;
    // The callback gets the fraction of the current file and the file's index, 0 or 1, and returns
    // true to go on.
    ASSERT_EQ(DownloadModels(error,
                             [&](float fraction, uint8_t file)
                             {
                                 reports.emplace_back(fraction, file);
                                 return true;
                             }),
              0)
        << error.View();
    EXPECT_TRUE(ModelsInstalled());
    EXPECT_FALSE(ModelsDamaged());
    EXPECT_FALSE(AnyPartFile());
    PString base, token;
    ASSERT_TRUE(GetModelPaths(base, token));
    EXPECT_EQ(base.View(), Folder() + "/model1.ort");
    EXPECT_EQ(token.View(), Folder() + "/model2.ort");
    EXPECT_EQ(fs::file_size(Folder() + "/model1.ort"), fs::file_size(ModelPath("base.ort")));
    // Fractions within 0..1, all of file 0 before any of file 1.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().second, 0);
    EXPECT_EQ(reports.back().second, 1);
    for (size_t i = 0; i < reports.size(); ++i)
    {
        EXPECT_GE(reports[i].first, 0.0f);
        EXPECT_LE(reports[i].first, 1.0f);
        if (i > 0)
        {
            // Only the file index has to be in order here; the fractions are checked for their
            // range alone.
            EXPECT_GE(reports[i].second, reports[i - 1].second);
        }
    }

    // A file whose size changes afterwards is damaged, not installed.
    std::ofstream(Folder() + "/model2.ort", std::ios::app) << "extra";
    // The temporary stream above was closed at the end of its statement, so the five extra bytes
    // are already on disk.
    EXPECT_FALSE(ModelsInstalled());
    EXPECT_TRUE(ModelsDamaged());
    UninstallModels();
    EXPECT_FALSE(ModelsInstalled());
    EXPECT_FALSE(fs::exists(Folder() + "/model1.ort"));
}

// Every failure leaves nothing installed and no partial file, and says what went wrong.
TEST_F(ModelFiles, FailedDownloadsInstallNothing)
{
    std::ofstream(data / "notes.txt") << "not a model";
    struct Case
    {
        const char* label;
        nlohmann::json base, token;
        const char* message;
    };
    // Each message is a part of the expected error text. In the swapped case the token model
    // arrives in the base slot and is caught by its input name. The redirect leads to a good model
    // on the same server that is accepted when addressed directly, so the failure comes from the
    // redirect's protocol and not from the content. The last case announces 5 GiB but has a body
    // of one byte, so the announced size alone must stop it.
    const Case cases[] = {
        {"404", {{"status", 404}}, kGoodToken, "Download failed: HTTP response code said error"},
        {"500 page",
         {{"status", 500}, {"text", "<html>oops</html>"}},
         kGoodToken,
         "HTTP response code said error"},
        {"token 404 after a good base", kGoodBase, {{"status", 404}}, "HTTP response code said error"},
        {"short of its announced size",
         {{"file", ModelPath("base.ort")}, {"mode", "short"}},
         kGoodToken,
         "Transferred a partial file"},
        {"not a model", {{"file", data / "notes.txt"}}, kGoodToken, "not a usable model"},
        {"wrong input names",
         {{"file", ModelPath("wrong_names.ort")}},
         kGoodToken,
         "unexpected input 'tokens'"},
        {"models swapped", kGoodToken, kGoodBase, "unexpected input 'hidden'"},
        {"stalled", {{"file", ModelPath("base.ort")}, {"mode", "stall"}}, kGoodToken, "Timeout was reached"},
        {"redirect to http", {{"redirect", server.Url("/m/real")}}, kGoodToken, "Unsupported protocol"},
        {"above 4 GiB announced",
         {{"text", "x"}, {"announce", 5LL << 30}, {"mode", "short"}},
         kGoodToken,
         "Maximum file size exceeded"},
    };
    for (const Case& c : cases)
    {
        // Only the routes change between cases; the addresses stay the same, so a model list kept
        // from the first case still fits.
        Serve(c.base, c.token);
        PString error;
        EXPECT_EQ(DownloadModels(error, nullptr), -1) << c.label;
        EXPECT_NE(error.View().find(c.message), std::string::npos) << c.label << ": " << error.View();
        EXPECT_FALSE(ModelsInstalled()) << c.label;
        EXPECT_FALSE(AnyPartFile()) << c.label;
        // When just the token file fails, the base file stays on disk; removing it lets the next
        // case start from an empty folder.
        UninstallModels();
    }
}

TEST_F(ModelFiles, CancelStopsTheCurrentFile)
{
    Serve(kGoodBase, kGoodToken);
    PString error;
    // Returning false from the first report ends the transfer, so the first file must not appear
    // under its final name either.
    EXPECT_EQ(DownloadModels(error, [](float, uint8_t) { return false; }), -1);
    EXPECT_EQ(error.View().rfind("Download failed: ", 0), 0u) << error.View();
    EXPECT_FALSE(ModelsInstalled());
    EXPECT_FALSE(AnyPartFile());
    EXPECT_FALSE(fs::exists(Folder() + "/model1.ort"));
}

TEST_F(ModelFiles, PlainAddressesAreRefused)
{
    ModelDownloadProgressData progress;
    PString error;
    EXPECT_FALSE(DownloadFile("http://models.example/base.ort", (data / "m.ort").c_str(), error, progress));
    EXPECT_NE(error.View().find("not a secure (https) address"), std::string::npos) << error.View();
    // The host name merely begins with the loopback number and belongs to another domain, so
    // comparing only the start of the address would let it through.
    EXPECT_FALSE(
        DownloadFile("http://127.0.0.1.evil.example/base.ort", (data / "m.ort").c_str(), error, progress));
    EXPECT_NE(error.View().find("not a secure (https) address"), std::string::npos) << error.View();
    // The refusal comes before a partial file is created.
    EXPECT_FALSE(fs::exists(data / "m.ort.part"));
}

TEST_F(ModelFiles, OneFileIsNotAnInstallation)
{
    Serve(kGoodBase, {{"status", 404}});
    PString error;
    EXPECT_EQ(DownloadModels(error, nullptr), -1);
    // The base file was complete and stays in place, yet both files are needed to count as
    // installed.
    EXPECT_TRUE(fs::exists(Folder() + "/model1.ort"));
    EXPECT_FALSE(ModelsInstalled());
    // The preset text shows that a failed call leaves the caller's base path as it was.
    PString base = "unchanged", token;
    EXPECT_FALSE(GetModelPaths(base, token));
    EXPECT_EQ(base.View(), "unchanged");
}
