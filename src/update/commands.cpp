/*
 * Checks for a newer release and installs one, with failures returned as text for the page. Both
 * commands start from a freshly fetched description that check_release has accepted. The check
 * turns it into an offer, while the install downloads the release, compares its size and digest,
 * writes it beside the executable and passes it to replace_executable_at. A process-wide mutex and
 * a flag, shared by all calls, govern which install may run. finish_install comes last, once the
 * new copy has been started.
 */
#include "update/commands.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "base/http.hpp"
#include "base/text.hpp"
#include "update/latest.hpp"
#include "update/replace.hpp"
#include "update/signature.hpp"

namespace zelk::update {

namespace {

// Two installs at once would race on the same download file and set-aside names.
std::mutex& install_mutex() {
  // Allocated once and never deleted, so a thread still running while the process exits cannot
  // meet a destroyed mutex.
  static auto* m = new std::mutex;
  return *m;
}
// Set once an install has started the new version: this process is on its way
// out, and a second install would start yet another copy.
std::atomic<bool>& installed() {
  static auto* done = new std::atomic<bool>(false);
  return *done;
}

constexpr const char* busy_text = "Une mise à jour est déjà en cours.";

Result<Latest> checked_latest(const Settings& settings) {
  Latest latest = ZELK_TRY(fetch_latest(settings));
  ZELK_TRY_STATUS(check_release(latest, settings));
  return latest;
}

// Expects install_mutex to be held by the caller. It fetches the description again instead of
// relying on an earlier offer.
Status install_locked(const Settings& settings, const ExeLocator& locate_exe) {
  const Latest latest = ZELK_TRY(checked_latest(settings));
  if (!is_newer(latest.version, CURRENT_VERSION)) return fail("Zelk est déjà à jour");
  // Both bounds must hold before the size is used below for the body limit and the reservation:
  // 314,572,800 bytes pass, one more is refused.
  if (latest.size == 0 || latest.size > MAX_UPDATE_SIZE) return fail("taille de la mise à jour invalide");

  const http::Client client = update_agent(settings);
  http::Request request;
  request.url = latest.url;
  // One byte past the signed size tells a longer body; what follows is never read.
  request.body_limit = static_cast<std::size_t>(latest.size) + 1;
  request.stop_at_limit = true;
  request.body_reserve = static_cast<std::size_t>(latest.size);
  auto response = client.send(request);
  if (!response) {
    if (response.error().text == http::reserve_failed_text()) return fail(response.error().text);
    if (response.error().silent)
      return fail("téléchargement : " + std::string(silent_server_text) + " : " + response.error().text);
    return fail("téléchargement : " + response.error().text);
  }
  const std::string& bytes = response->body;
  // A longer body differs here too: for a signed size of 1000, reading stops at 1001 bytes.
  if (bytes.size() != latest.size) return fail("téléchargement incomplet ou différent de la version signée");
  if (sha256_hex(bytes) != text::ascii_lower(latest.sha256))
    return fail("empreinte différente de la version signée : mise à jour refusée");

  const fs::path exe = ZELK_TRY(locate_exe());
  const fs::path download = download_path(exe);
  if (auto written = files::write_file_no_follow(download, bytes, 0600); !written)
    return fail("écriture de la mise à jour : " + written.error());
  // The new program is placed as a copy of the download, so the download is removed whether or not
  // this succeeds.
  Status replaced = replace_executable_at(exe, download);
  ::unlink(download.c_str());
  // Set while the lock is still held, and only on success, so a failed install can be tried again.
  if (replaced) installed().store(true);
  return replaced;
}

}  // namespace

Json offer_to_json(const UpdateOffer& offer) {
  Json out = Json::object();
  out["current"] = offer.current;
  if (!offer.newer) {
    out["newer"] = nullptr;
    return out;
  }
  Json newer = Json::object();
  newer["version"] = offer.newer->version;
  newer["size"] = offer.newer->size;
  Json notes = Json::object();
  for (const auto& [tag, text] : offer.newer->notes) notes[tag] = text;  // std::map: byte order
  newer["notes"] = std::move(notes);
  out["newer"] = std::move(newer);
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A digest failure gives an empty string.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return text::hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

Result<UpdateOffer> update_check(const Settings& settings) {
  const Latest latest = ZELK_TRY(checked_latest(settings));
  UpdateOffer offer{std::string(CURRENT_VERSION), std::nullopt};
  if (is_newer(latest.version, CURRENT_VERSION)) offer.newer = NewerRelease{latest.version, latest.size, latest.notes};
  return offer;
}

Status update_install(const Settings& settings, const ExeLocator& locate_exe) {
  // A second caller is answered at once instead of waiting for a long download. The flag is read
  // after the lock is taken, so a success that has just released it is seen.
  std::unique_lock lock(install_mutex(), std::try_to_lock);
  if (!lock.owns_lock() || installed().load()) return fail(busy_text);
  return install_locked(settings, locate_exe);
}

Status update_install(const Settings& settings) { return update_install(settings, running_executable); }

void finish_install(AppHandle& app) {
  if (!app.request_exit(0)) ::_exit(0);
  try {
    // Detached because nothing joins it: the watchdog ends the process after three seconds if the
    // event loop has not.
    std::thread([] { quit_watchdog(real_sleeper()); }).detach();
  } catch (const std::system_error&) {
    // No thread: the event loop has been asked to end, and that is all we can do.
  }
}

}  // namespace zelk::update
