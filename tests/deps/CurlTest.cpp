/*
 * Checks that libcurl is built on OpenSSL, then fetches a small local file through an easy handle.
 * The write callback collects the transferred bytes in a string, which must equal what was written
 * to the file.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "TempDir.h"

namespace
{
size_t appendTo(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    // Curl takes any count other than the one it passed as a write error and aborts the transfer.
    return size * count;
}
} // namespace

// A file:// transfer runs the whole easy-handle path without any network.
TEST(CurlDependency, EasyHandleTransfersALocalFile)
{
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->ssl_version, nullptr);
    EXPECT_NE(std::strstr(info->ssl_version, "OpenSSL"), nullptr) << info->ssl_version;

    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto file = dir.path() / "body.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before curl
    // reads it.
    std::ofstream(file) << "hello from curl";

    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    std::string body;
    const std::string url = "file://" + file.string();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(easy), CURLE_OK);
    EXPECT_EQ(body, "hello from curl");

    curl_easy_cleanup(easy);
    curl_global_cleanup();
}
