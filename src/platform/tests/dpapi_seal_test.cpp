// DPAPI sealing (Windows; runs under Wine in the cross build).
#include "platform/dpapi_seal.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

TEST(DpapiSeal, RoundTripsAnyBytes)
{
    // The empty text, a short PIN, playlist JSON holding a password, embedded NUL and high bytes,
    // and one mebibyte; the s suffix keeps the NUL inside the string.
    const std::string cases[] = {
        ""s,
        "4826"s,
        "[{\"url\":\"http://h/get.php?username=u&password=p4ss\"}]"s,
        "nul \0 inside and \xff\xfe high bytes"s,
        std::string(1 << 20, 'x'),
    };
    for (const std::string& plain : cases) {
        const auto sealed = platform::dpapi::seal(plain);
        ASSERT_TRUE(sealed.ok()) << sealed.error;
        // Below four bytes the plain text could turn up in the sealed bytes by chance, so only
        // longer cases check that it is hidden.
        if (plain.size() >= 4) {
            EXPECT_EQ(sealed.bytes.find(plain), std::string::npos) << "sealed bytes hold the plain text";
        }
        const auto opened = platform::dpapi::unseal(sealed.bytes);
        ASSERT_TRUE(opened.ok()) << opened.error;
        EXPECT_EQ(opened.bytes, plain);
    }
}

TEST(DpapiSeal, DamagedOrForeignBytesDoNotOpen)
{
    const auto sealed = platform::dpapi::seal("4826");
    ASSERT_TRUE(sealed.ok()) << sealed.error;
    std::string damaged = sealed.bytes;
    // Flips one bit near the end of the sealed blob.
    damaged[damaged.size() - 5] ^= 0x40;
    // A flipped bit, a blob cut in half, never-sealed text and nothing at all must each fail to
    // open.
    const std::string cases[] = {damaged, sealed.bytes.substr(0, sealed.bytes.size() / 2), "4826", ""};
    for (const std::string& bytes : cases) {
        const auto opened = platform::dpapi::unseal(bytes);
        EXPECT_FALSE(opened.ok()) << bytes.size() << " bytes opened";
        // A failed unseal gives no bytes, and its error names the system call that refused.
        EXPECT_TRUE(opened.bytes.empty());
        if (!opened.ok()) {
            EXPECT_NE(opened.error.find("CryptUnprotectData failed"), std::string::npos);
        }
    }
}

}  // namespace
