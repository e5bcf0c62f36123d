/*
 * Decides whether a release description may be used. check_release tests the address and the forms
 * first, then decodes key and signature from strict Base64, rebuilds the exact signed text and
 * lets OpenSSL verify the Ed25519 signature over it. Two tests with big numbers come before the
 * verifier: the key must be a curve point and the second half of the signature must be below the
 * group order. A failed allocation or calculation in them counts as a refusal, so no error path
 * ends in acceptance.
 */
#include "update/signature.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

#include "base/text.hpp"

namespace zelk::update {

namespace {

// Returns -1 for a character outside the alphabet, '=' included, so the caller must handle pads
// before it asks.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

Bn bn() { return Bn(BN_new()); }

// Ed25519 writes its integers lowest byte first. The result is null when allocation fails, which
// callers must test.
Bn from_little_endian(std::string_view bytes) {
  return Bn(BN_lebin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

// The group order L = 2^252 + 27742317777372353535851937790883648493.
bool below_group_order(std::string_view s_bytes) {
  Bn s = from_little_endian(s_bytes);
  // BN_hex2bn allocates the number itself because the pointer starts as null; `order` then takes
  // ownership.
  BIGNUM* l = nullptr;
  if (!s || !BN_hex2bn(&l, "1000000000000000000000000000000014DEF9DEA2F79CD65812631A5CF5D3ED")) return false;
  Bn order(l);
  return BN_cmp(s.get(), order.get()) < 0;
}

}  // namespace

// Signer and verifier must build the same bytes: the size is plain decimal, and no line feed
// follows the digest. Any change here makes existing signatures fail.
std::string signed_text(std::string_view version, std::uint64_t size, std::string_view digest) {
  std::string out = "zelk-update\n";
  out += version;
  out += '\n';
  out += std::to_string(size);
  out += '\n';
  out += digest;
  return out;
}

std::optional<std::string> decode_base64_strict(std::string_view raw) {
  // The line feed after the 44 characters of a key goes here; without the trim the length would be
  // 45 and refused. Empty text passes and decodes to an empty string, so callers check the decoded
  // size.
  const std::string t = text::trim_white_space(raw);
  if (t.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(t.size() / 4 * 3);
  for (std::size_t i = 0; i < t.size(); i += 4) {
    const bool last = i + 4 == t.size();
    std::array<int, 4> v{};
    int pads = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = t[i + static_cast<std::size_t>(j)];
      if (c == '=') {
        // Pads only at the very end: "xx==" or "xxx=".
        if (!last || j < 2) return std::nullopt;
        ++pads;
        v[static_cast<std::size_t>(j)] = 0;
        continue;
      }
      // A character after a pad, as in "xx=x", is refused.
      if (pads > 0) return std::nullopt;
      v[static_cast<std::size_t>(j)] = base64_value(c);
      if (v[static_cast<std::size_t>(j)] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits, written out as up to three bytes. "TWE=" gives 19, 22, 4, 0,
    // so n is 0x4D6100 and the output is "Ma".
    const unsigned n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                       (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pads == 2) {
      // One byte was kept, so the other 16 bits must be zero. "TQ==" gives 0x4D0000 and passes;
      // "TR==" gives 0x4D1000 and is refused, otherwise both would decode to "M".
      if (n & 0xFFFF) return std::nullopt;
      continue;
    }
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pads == 1) {
      // The same rule for two kept bytes: "TWF=" gives 0x4D6140, whose low byte is not zero.
      if (n & 0xFF) return std::nullopt;
      continue;
    }
    out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

// The key holds y and one sign bit for x. The point exists when x^2 = u / v has a solution mod p,
// so the function computes a candidate root and tests it by squaring.
bool is_ed25519_point(std::string_view key) {
  if (key.size() != 32) return false;
  std::string y_bytes(key);
  // The top bit of the last byte is the sign of x; it is cleared so that the other 255 bits read
  // as y.
  const bool x_sign = (static_cast<unsigned char>(y_bytes[31]) & 0x80) != 0;
  y_bytes[31] = static_cast<char>(static_cast<unsigned char>(y_bytes[31]) & 0x7F);

  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  Bn p = bn(), y = from_little_endian(y_bytes), one = bn(), d = bn(), t = bn(), u = bn(), v = bn(), x = bn(),
     vx2 = bn(), e = bn(), neg_u = bn();
  if (!ctx || !p || !y || !one || !d || !t || !u || !v || !x || !vx2 || !e || !neg_u) return false;
  // p = 2^255 - 19
  if (!BN_set_bit(p.get(), 255) || !BN_sub_word(p.get(), 19) || !BN_one(one.get())) return false;
  // A y of p or more would be a second spelling of a smaller value, so it is refused.
  if (BN_cmp(y.get(), p.get()) >= 0) return false;
  // d = -121665 / 121666 mod p
  Bn num = bn(), den = bn();
  if (!num || !den || !BN_set_word(num.get(), 121665) || !BN_set_word(den.get(), 121666)) return false;
  // p - 121665 stands for -121665, which keeps the number in the range 0 to p - 1.
  if (!BN_mod_sub(num.get(), p.get(), num.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get())) return false;
  // u = y^2 - 1, v = d y^2 + 1
  if (!BN_mod_sqr(t.get(), y.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_sub(u.get(), t.get(), one.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_mul(v.get(), d.get(), t.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get())) return false;
  // x = u v^3 (u v^7)^((p-5)/8)
  Bn v3 = bn(), v7 = bn(), uv7 = bn();
  if (!v3 || !v7 || !uv7) return false;
  if (!BN_mod_sqr(t.get(), v.get(), p.get(), ctx.get()) || !BN_mod_mul(v3.get(), t.get(), v.get(), p.get(), ctx.get()))
    return false;
  if (!BN_mod_sqr(t.get(), v3.get(), p.get(), ctx.get()) || !BN_mod_mul(v7.get(), t.get(), v.get(), p.get(), ctx.get()))
    return false;
  if (!BN_mod_mul(uv7.get(), u.get(), v7.get(), p.get(), ctx.get())) return false;
  // The exponent (p - 5) / 8 is exact because p leaves remainder 5 when divided by 8; the shift by
  // 3 loses nothing.
  if (!BN_copy(e.get(), p.get()) || !BN_sub_word(e.get(), 5) || !BN_rshift(e.get(), e.get(), 3)) return false;
  if (!BN_mod_exp(x.get(), uv7.get(), e.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_mul(x.get(), x.get(), v3.get(), p.get(), ctx.get()) ||
      !BN_mod_mul(x.get(), x.get(), u.get(), p.get(), ctx.get()))
    return false;
  // v x^2 must be u or -u; with -u, x is multiplied by sqrt(-1) = 2^((p-1)/4).
  if (!BN_mod_sqr(t.get(), x.get(), p.get(), ctx.get()) || !BN_mod_mul(vx2.get(), v.get(), t.get(), p.get(), ctx.get()))
    return false;
  if (!BN_mod_sub(neg_u.get(), p.get(), u.get(), p.get(), ctx.get())) return false;
  if (BN_cmp(vx2.get(), u.get()) != 0) {
    // Neither u nor -u means that u / v has no square root, so no point has this y.
    if (BN_cmp(vx2.get(), neg_u.get()) != 0) return false;
    Bn two = bn(), i = bn();
    if (!two || !i || !BN_set_word(two.get(), 2)) return false;
    if (!BN_copy(e.get(), p.get()) || !BN_sub_word(e.get(), 1) || !BN_rshift(e.get(), e.get(), 2)) return false;
    if (!BN_mod_exp(i.get(), two.get(), e.get(), p.get(), ctx.get())) return false;
    if (!BN_mod_mul(x.get(), x.get(), i.get(), p.get(), ctx.get())) return false;
  }
  // x = 0 has no negative: a set sign bit then names no point.
  if (BN_is_zero(x.get()) && x_sign) return false;
  return true;
}

Status check_release(const Latest& latest, const Settings& settings) {
  // The slash after "zelk" belongs to the prefix: it ends the host and folder names, so a longer
  // host or a sibling folder such as "/zelkx/" does not match. ".." is refused anywhere in the
  // address, even inside a file name.
  const std::string folder = settings.base + "/zelk/";
  if (!latest.url.starts_with(folder) || latest.url.find("..") != std::string::npos)
    return fail("adresse de téléchargement refusée");

  bool hex = latest.sha256.size() == 64;
  for (char c : latest.sha256)
    hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
  if (!parse_version(latest.version) || !hex) return fail("description de la mise à jour invalide");

  auto key = decode_base64_strict(settings.public_key);
  // Tested apart from the signature so that a bad key gets its own message.
  if (!key || !is_ed25519_point(*key)) return fail("clé publique de Zelk invalide");

  auto signature = decode_base64_strict(latest.signature);
  // 64 bytes are the two halves R and S, 32 each.
  if (!signature || signature->size() != 64) return fail("signature invalide");

  // The signature covers the digest in lower case, so a description that spells it in capitals
  // still verifies.
  const std::string message = signed_text(latest.version, latest.size, text::ascii_lower(latest.sha256));

  const char* refused = "signature refusée : cette mise à jour ne vient pas du créateur de Zelk";
  // The verifier is asked for S < L too; checked here so that it never rests on
  // one library's choice.
  if (!below_group_order(std::string_view(*signature).substr(32))) return fail(refused);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                                  key->size()),
      &EVP_PKEY_free);
  if (!pkey) return fail(refused);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing; it also takes the whole message in
  // one call.
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return fail(refused);
  const int ok =
      EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
  // A mismatch gives 0 and other errors may give a negative value, so only exactly 1 is accepted.
  if (ok != 1) return fail(refused);
  return {};
}

}  // namespace zelk::update
