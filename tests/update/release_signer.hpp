/*
 * Makes a fresh Ed25519 key pair for a test and signs release descriptions with it, so the update
 * code can verify them against a matching public key. release() fills in a description and signs
 * it, settings() hands out the public key and the test certificate, and latest_json() turns the
 * description into the body a scripted server sends. A test that alters a signed field afterwards
 * has to call resign() before publishing, unless a bad signature is what it wants.
 */
#pragma once
// A signing key made at test time and the release descriptions it signs: the
// maker's own key never leaves the maker.
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/text.hpp"
#include "support/https_server.hpp"
#include "update/commands.hpp"
#include "update/latest.hpp"
#include "update/settings.hpp"
#include "update/signature.hpp"

namespace zelk::testing {

// Each object has its own key, so a second signer serves as a stranger whose signatures the first
// one's settings refuse.
class ReleaseSigner {
 public:
  ReleaseSigner() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
      throw std::runtime_error("no Ed25519 key");
    // Ownership passes to key_ only after generation has succeeded; a failure throws before this.
    key_.reset(made);
    unsigned char raw[32];
    std::size_t len = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &len);
    public_raw_.assign(reinterpret_cast<char*>(raw), len);
  }

  // The key as the build setting holds it: 44 Base64 characters and a line feed.
  std::string public_text() const { return text::base64_encode(public_raw_) + "\n"; }
  const std::string& public_raw() const { return public_raw_; }

  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char sig[64];
    std::size_t len = sizeof sig;
    // Ed25519 hashes the message itself, so no digest is named, and the signature is made in a
    // single call rather than in updates.
    EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(md.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return std::string(reinterpret_cast<char*>(sig), len);
  }

  // A description of `bytes` as release `version`, downloaded from base + "/zelk/" + name.
  update::Latest release(const std::string& base, const std::string& version, std::string_view bytes,
                         const std::string& name = "zelk-new") const {
    update::Latest l;
    l.version = version;
    l.size = bytes.size();
    l.sha256 = update::sha256_hex(bytes);
    l.url = base + "/zelk/" + name;
    resign(l);
    return l;
  }

  void resign(update::Latest& l) const {
    // The signature covers version, size and digest, not url or notes. The digest is lowered
    // first, so its letter case in the description does not affect the signature.
    l.signature = text::base64_encode(sign(update::signed_text(l.version, l.size, text::ascii_lower(l.sha256))));
  }

  update::Settings settings(const std::string& base) const { return {base, public_text(), test_ca_pem()}; }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
  std::string public_raw_;
};

inline std::string latest_json(const update::Latest& l) {
  Json o = Json::object();
  o["version"] = l.version;
  o["size"] = l.size;
  o["sha256"] = l.sha256;
  o["url"] = l.url;
  o["signature"] = l.signature;
  // Without notes the key is left out altogether, which lets tests cover a description that has
  // none.
  if (!l.notes.empty()) {
    Json notes = Json::object();
    for (const auto& [k, v] : l.notes) notes[k] = v;
    o["notes"] = notes;
  }
  return write_json(o);
}

}  // namespace zelk::testing
