#include <gtest/gtest.h>

#include "release_signer.hpp"
#include "update/signature.hpp"

namespace zelk::update {
namespace {

using testing::ReleaseSigner;

constexpr const char* base = "https://maj.example";

TEST(SignedText, FourLinesWithoutFinalLineFeed) {
  EXPECT_EQ(signed_text(" 0.20.0", 0, "ab"), "zelk-update\n 0.20.0\n0\nab");
  EXPECT_EQ(signed_text("1.2.3", 18446744073709551615ull, "f0"), "zelk-update\n1.2.3\n18446744073709551615\nf0");
}

TEST(Base64Strict, PadsRequiredAndNothingElseAllowed) {
  EXPECT_EQ(decode_base64_strict("aGVsbG8="), "hello");
  EXPECT_EQ(decode_base64_strict("aGk="), "hi");
  EXPECT_EQ(decode_base64_strict("aA=="), "h");
  EXPECT_EQ(decode_base64_strict("  aGk=\n"), "hi");
  EXPECT_EQ(decode_base64_strict("+/+/"), "\xFB\xFF\xBF");
  EXPECT_EQ(decode_base64_strict(""), "");
  for (const char* bad :
       {"aGk", "aA", "aA=", "a===", "====", "aGk=aGk=", "aG=k", "aGk-", "aGk_", "aG\nk=", "aGl=", "aB==", "aGk=\xC2"})
    EXPECT_FALSE(decode_base64_strict(bad)) << bad;
}

TEST(Ed25519Point, DecodesAsRfc8032Does) {
  ReleaseSigner signer;
  EXPECT_TRUE(is_ed25519_point(signer.public_raw()));
  // The base point (y = 4/5) and the identity (y = 1).
  EXPECT_TRUE(is_ed25519_point(*decode_base64_strict("WGZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmY=")));
  std::string identity(32, '\0');
  identity[0] = 1;
  EXPECT_TRUE(is_ed25519_point(identity));
  // y = 1 gives x = 0, which has no negative: the sign bit set names nothing.
  identity[31] = static_cast<char>(0x80);
  EXPECT_FALSE(is_ed25519_point(identity));
  // y = 2 is no point of the curve; y = p is not a canonical number.
  std::string two(32, '\0');
  two[0] = 2;
  EXPECT_FALSE(is_ed25519_point(two));
  std::string p(32, static_cast<char>(0xFF));
  p[0] = static_cast<char>(0xED);
  p[31] = 0x7F;
  EXPECT_FALSE(is_ed25519_point(p));
  EXPECT_FALSE(is_ed25519_point(std::string(31, '\1')));
}

class CheckRelease : public ::testing::Test {
 protected:
  Settings settings() const { return {base, signer.public_text(), ""}; }
  Status check(const Latest& l) const { return check_release(l, settings()); }
  Latest good() const { return signer.release(base, "0.20.0", "new program bytes", "zelk-0.20.0"); }
  ReleaseSigner signer;
};

TEST_F(CheckRelease, SignedReleasePasses) { EXPECT_TRUE(check(good())); }

TEST_F(CheckRelease, DownloadAddressStaysInTheFolder) {
  const char* refused = "adresse de téléchargement refusée";
  for (std::string url : {std::string(base) + "/zelk/", std::string(base) + "/zelk/sub/zelk"}) {
    Latest l = good();
    l.url = url;
    EXPECT_TRUE(check(l)) << url;
  }
  for (std::string url : {std::string("HTTPS://maj.example/zelk/x"), std::string("https://Maj.example/zelk/x"),
                          std::string(base) + "/other/x", std::string(base) + "/zelk", std::string(base) + "/zelk/../x",
                          std::string(base) + "/zelk/a..b", std::string(base) + ".evil/zelk/x",
                          std::string("http://maj.example/zelk/x")}) {
    Latest l = good();
    l.url = url;
    EXPECT_EQ(check(l).error(), refused) << url;
  }
  // The address is tested first: a bad signature as well changes nothing.
  Latest l = good();
  l.url = "https://elsewhere/zelk/x";
  l.signature = "!";
  EXPECT_EQ(check(l).error(), refused);
}

TEST_F(CheckRelease, FormsOfVersionAndDigest) {
  const char* invalid = "description de la mise à jour invalide";
  Latest l = good();
  l.version = "0.20";
  signer.resign(l);
  EXPECT_EQ(check(l).error(), invalid);
  for (std::string digest : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    Latest d = good();
    d.sha256 = digest;
    signer.resign(d);
    EXPECT_EQ(check(d).error(), invalid) << digest;
  }
  // Capital letters pass, and the signature covers the small-letter form.
  Latest upper = good();
  upper.sha256 = text::ascii_lower(upper.sha256);
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(check(upper));
}

TEST_F(CheckRelease, BuiltInKeyMustBeAPoint) {
  const char* bad_key = "clé publique de Zelk invalide";
  Settings s = settings();
  std::string two(32, '\0');
  two[0] = 2;
  for (std::string key :
       {text::base64_encode(two) + "\n", std::string("not base64"), text::base64_encode(std::string(31, 'a')),
        text::base64_encode(signer.public_raw()).substr(0, 43)}) {
    s.public_key = key;
    EXPECT_EQ(check_release(good(), s).error(), bad_key) << key;
  }
}

TEST_F(CheckRelease, SignatureForm) {
  Latest l = good();
  l.signature += "\n";
  EXPECT_TRUE(check(l));
  const char* form = "signature invalide";
  const std::string raw = *decode_base64_strict(good().signature);
  std::string unpadded = good().signature;
  std::erase(unpadded, '=');
  for (std::string sig :
       {unpadded, text::base64_encode(raw.substr(0, 63)), text::base64_encode(raw + "x"), std::string("")}) {
    Latest s = good();
    s.signature = sig;
    EXPECT_EQ(check(s).error(), form) << sig;
  }
  // The URL-safe alphabet is not ours.
  std::string urlsafe = text::base64_encode(std::string(64, '\xFB'));
  ASSERT_NE(urlsafe.find('+'), std::string::npos);
  for (char& c : urlsafe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  Latest s = good();
  s.signature = urlsafe;
  EXPECT_EQ(check(s).error(), form);
}

TEST_F(CheckRelease, SignatureOverAnotherTextIsRefused) {
  const char* refused = "signature refusée : cette mise à jour ne vient pas du créateur de Zelk";
  const Latest g = good();
  const std::string digest = text::ascii_lower(g.sha256);
  std::string upper_digest = digest;
  for (char& c : upper_digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string message :
       {signed_text(g.version, g.size + 1, digest), signed_text(g.version, g.size, upper_digest),
        signed_text(g.version + " ", g.size, digest), signed_text(g.version, g.size, digest) + "\n"}) {
    Latest l = g;
    l.signature = text::base64_encode(signer.sign(message));
    EXPECT_EQ(check(l).error(), refused) << message;
  }
  // Another signer's key.
  ReleaseSigner other;
  EXPECT_EQ(check_release(g, {base, other.public_text(), ""}).error(), refused);
}

TEST_F(CheckRelease, UnsignedFieldsMayChange) {
  Latest l = good();
  l.url = std::string(base) + "/zelk/mirror/zelk";
  l.notes = {{"fr", "Nouveautés"}};
  EXPECT_TRUE(check(l));
}

TEST_F(CheckRelease, SAtOrAboveTheGroupOrderIsRefused) {
  // S + L verifies once reduced; the check must refuse it.
  const Latest g = good();
  std::string raw = *decode_base64_strict(g.signature);
  // L in little-endian bytes.
  const unsigned char order[32] = {0xED, 0xD3, 0xF5, 0x5C, 0x1A, 0x63, 0x12, 0x58, 0xD6, 0x9C, 0xF7,
                                   0xA2, 0xDE, 0xF9, 0xDE, 0x14, 0,    0,    0,    0,    0,    0,
                                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned sum = static_cast<unsigned char>(raw[32 + i]) + order[i] + carry;
    raw[32 + i] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  ASSERT_EQ(carry, 0u);  // S < L < 2^253, so S + L fits the 32 bytes
  Latest l = g;
  l.signature = text::base64_encode(raw);
  EXPECT_EQ(check(l).error(), "signature refusée : cette mise à jour ne vient pas du créateur de Zelk");
}

}  // namespace
}  // namespace zelk::update
