/*
 * Initialises OpenSSL, creates a TLS client context with a minimum version, and compares the
 * SHA-256 of "abc" with its published digest.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <string>

TEST(OpensslDependency, InitialisesAndHashes)
{
    ASSERT_EQ(OPENSSL_init_ssl(0, nullptr), 1);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION), 1);
    SSL_CTX_free(ctx);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest("abc", 3, digest, &length, EVP_sha256(), nullptr), 1);
    ASSERT_EQ(length, 32u);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        // High half first: the first byte, 0xba, becomes "b" and then "a".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
