/*
 * Runs update_check and update_install against a scripted HTTPS server and a temporary program
 * folder. Each fixture test publishes a signed description, often serves a matching or damaged
 * download, and compares the exact error text. The folder is recorded at the start and compared
 * after a refused install, so a leftover file, a changed byte or a changed mode is noticed. The
 * cases also show how far an install gets: refusals based on the description come before the
 * download, and the executable is looked up after the digest has matched.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <map>
#include <thread>

#include "base/errors.hpp"
#include "release_signer.hpp"
#include "support/temp_home.hpp"
#include "update/commands.hpp"

namespace zelk::update {
namespace {

using testing::latest_json;
using testing::ReleaseSigner;
using testing::Reply;
using testing::ScriptedServer;

// Every file under a folder with its bytes and mode: a failed install must leave
// exactly this.
std::map<std::string, std::pair<std::string, unsigned>> snapshot(const fs::path& folder) {
  // Keys are paths relative to the folder, and the map sorts them, so two snapshots compare equal
  // whatever order the directory is read in. Directories count too, with empty bytes.
  std::map<std::string, std::pair<std::string, unsigned>> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    out[fs::relative(e.path(), folder).string()] = {e.is_regular_file() ? testing::read_file(e.path()) : "",
                                                    st.st_mode};
  }
  return out;
}

class UpdateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = home.root() / "zelk";
    exe = folder / "zelk";
    testing::write_file(exe, "old program");
    ::chmod(exe.c_str(), 0755);
    // Taken after the mode is set, since the mode is part of the comparison.
    before = snapshot(folder);
  }

  void publish(const Latest& l) { server.on("/zelk/latest.json", Reply::json(latest_json(l))); }
  Latest release(const std::string& version = "0.20.0") const {
    return signer.release(server.base_url(), version, new_bytes, "zelk-" + version);
  }
  void serve_download(const Latest& l, std::string body) {
    // The server is scripted by path, so the base address is cut off the front: base +
    // "/zelk/zelk-0.20.0" becomes "/zelk/zelk-0.20.0". The url must therefore begin with this
    // server's address.
    server.on(l.url.substr(server.base_url().size()), Reply::bytes(std::move(body)));
  }
  Status install() {
    // The lookup is replaced so that the install works on the file in the temporary folder and not
    // on the running test program.
    return update_install(signer.settings(server.base_url()), [this]() -> Result<fs::path> { return exe; });
  }
  std::size_t downloads() const {
    std::size_t n = 0;
    // Counts over the server's whole life, so a test with several installs has to compare the
    // figure before and after each.
    for (const auto& r : server.requests()) n += r.path != "/zelk/latest.json";
    return n;
  }
  void expect_untouched() { EXPECT_EQ(snapshot(folder), before); }

  const std::string new_bytes = "the new program, byte for byte";
  testing::TempHome home;
  ScriptedServer server;
  ReleaseSigner signer;
  fs::path folder, exe;
  std::map<std::string, std::pair<std::string, unsigned>> before;
};

TEST_F(UpdateCommands, CheckOffersANewerReleaseWithSortedNotes) {
  Latest l = release("0.20.0");
  // Notes can be added after signing because the signed text does not include them. They are given
  // with "fr" first to show that the output is sorted.
  l.notes = {{"fr", "Bonjour"}, {"en", "Hello"}};
  publish(l);
  auto offer = update_check(signer.settings(server.base_url()));
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ(write_json(offer_to_json(*offer)), R"({"current":"0.19.14","newer":{"version":"0.20.0","size":)" +
                                                   std::to_string(new_bytes.size()) +
                                                   R"(,"notes":{"en":"Hello","fr":"Bonjour"}}})");
  EXPECT_EQ(downloads(), 0u);
}

TEST_F(UpdateCommands, CheckWithoutNewerRelease) {
  // Versions compare part by part as numbers: 0.9.99 is older because 9 < 19, although as text it
  // would sort later, and 0.019.014 equals 0.19.14.
  for (const char* version : {"0.19.14", "0.9.99", "0.019.014"}) {
    publish(release(version));
    auto offer = update_check(signer.settings(server.base_url()));
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(write_json(offer_to_json(*offer)), R"({"current":"0.19.14","newer":null})") << version;
  }
  // Notes absent: an empty object; no bound on the size here.
  Latest l = release("0.19.15");
  l.size = 0;
  // The size is part of the signed text, so the changed description needs a new signature.
  signer.resign(l);
  publish(l);
  auto offer = update_check(signer.settings(server.base_url()));
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ(write_json(offer_to_json(*offer)),
            R"({"current":"0.19.14","newer":{"version":"0.19.15","size":0,"notes":{}}})");
}

TEST_F(UpdateCommands, CheckPassesFetchAndCheckTextsOn) {
  server.on("/zelk/latest.json", Reply::status_only(503));
  // A failed fetch gets a prefix before the HTTP text, while a refusal of the description, as
  // below, is passed on unchanged.
  EXPECT_EQ(update_check(signer.settings(server.base_url())).error(),
            "serveur de mises à jour injoignable : " + http::status_text(503));
  Latest l = release();
  l.url = server.base_url() + "/other/zelk";
  publish(l);
  EXPECT_EQ(update_check(signer.settings(server.base_url())).error(), "adresse de téléchargement refusée");
}

// One way to spoil a valid release. change runs after the description is signed and before
// anything is published; downloads tells whether the install should get as far as requesting the
// program.
struct Variant {
  const char* name;
  std::function<void(Latest&, std::string& body, ReleaseSigner&)> change;
  std::string error;  // "" : compared by the test itself
  bool downloads;
};

TEST_F(UpdateCommands, EveryRefusedInstallLeavesTheFolderAsItWas) {
  ReleaseSigner other;
  // Cases that alter version or size sign again, so that the signature is not what fails. The url
  // cases need no new signature, as the url is not signed: "/zelk2/x" merely resembles the allowed
  // folder, and "/zelk/../x" starts inside it but leads out. The flipped byte keeps the length
  // right, so the digest has to catch it.
  const std::vector<Variant> variants = {
      {"same version",
       [](Latest& l, std::string&, ReleaseSigner& s) {
         l.version = "0.19.14";
         s.resign(l);
       },
       "Zelk est déjà à jour", false},
      {"size 0",
       [](Latest& l, std::string&, ReleaseSigner& s) {
         l.size = 0;
         s.resign(l);
       },
       "taille de la mise à jour invalide", false},
      {"size over 300 MiB",
       [](Latest& l, std::string&, ReleaseSigner& s) {
         l.size = MAX_UPDATE_SIZE + 1;
         s.resign(l);
       },
       "taille de la mise à jour invalide", false},
      {"one byte more", [](Latest&, std::string& body, ReleaseSigner&) { body += "x"; },
       "téléchargement incomplet ou différent de la version signée", true},
      {"much longer", [](Latest&, std::string& body, ReleaseSigner&) { body += std::string(1 << 20, 'x'); },
       "téléchargement incomplet ou différent de la version signée", true},
      {"one byte less", [](Latest&, std::string& body, ReleaseSigner&) { body.pop_back(); },
       "téléchargement incomplet ou différent de la version signée", true},
      {"flipped byte", [](Latest&, std::string& body, ReleaseSigner&) { body[3] ^= 1; },
       "empreinte différente de la version signée : mise à jour refusée", true},
      {"bad signature", [&](Latest& l, std::string&, ReleaseSigner&) { other.resign(l); },
       "signature refusée : cette mise à jour ne vient pas du créateur de Zelk", false},
      {"outside the folder", [&](Latest& l, std::string&, ReleaseSigner&) { l.url = server.base_url() + "/zelk2/x"; },
       "adresse de téléchargement refusée", false},
      {"dot dot", [&](Latest& l, std::string&, ReleaseSigner&) { l.url = server.base_url() + "/zelk/../x"; },
       "adresse de téléchargement refusée", false},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    const std::size_t downloads_before = downloads();
    // Every variant starts from a fresh valid release, so one change cannot carry over into the
    // next.
    Latest l = release();
    std::string body = new_bytes;
    v.change(l, body, signer);
    publish(l);
    serve_download(l, body);
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), v.error);
    EXPECT_EQ(downloads() > downloads_before, v.downloads);
    expect_untouched();
  }
}

TEST_F(UpdateCommands, KeyThatIsNoPointRefusesEveryRelease) {
  std::string two(32, '\0');
  // The key has the 32 bytes an Ed25519 key needs, so it is refused for its value and not for its
  // length.
  two[0] = 2;
  publish(release());
  Settings s = signer.settings(server.base_url());
  s.public_key = text::base64_encode(two) + "\n";
  EXPECT_EQ(update_install(s, [this]() -> Result<fs::path> { return exe; }).error(), "clé publique de Zelk invalide");
  EXPECT_EQ(update_check(s).error(), "clé publique de Zelk invalide");
  expect_untouched();
}

TEST_F(UpdateCommands, DownloadFailuresAreTold) {
  Latest l = release();
  publish(l);
  server.on(l.url.substr(server.base_url().size()), Reply::status_only(404));
  EXPECT_EQ(install().error(), "téléchargement : " + http::status_text(404));

  ScriptedServer plain(ScriptedServer::Scheme::http);
  // The download starts on HTTPS and is redirected to a plain HTTP server, which must be refused
  // with the address it pointed to.
  server.on(l.url.substr(server.base_url().size()), Reply::redirect(plain.url("/zelk/x")));
  EXPECT_EQ(install().error(), "téléchargement : " + http::https_only_text(plain.url("/zelk/x")));
  expect_untouched();

  // The largest size passes its bound and reaches the download.
  l.size = MAX_UPDATE_SIZE;
  signer.resign(l);
  publish(l);
  // Replaces the redirect scripted above. The 404 shows that the size check let the request
  // through, without serving a body of that size.
  server.on(l.url.substr(server.base_url().size()), Reply::status_only(404));
  EXPECT_EQ(install().error(), "téléchargement : " + http::status_text(404));
  expect_untouched();
}

TEST_F(UpdateCommands, ADownloadThatStopsHalfWayIsToldAndLeavesNothing) {
  Latest l = release();
  publish(l);
  Reply half = Reply::bytes(new_bytes.substr(0, 10));
  // The full length is announced but 10 bytes are sent and the connection then stays open, so the
  // silence limit has to end the wait.
  half.announced_length = new_bytes.size();
  half.stall = Reply::Stall::after_body;
  server.on(l.url.substr(server.base_url().size()), half);
  Settings s = signer.settings(server.base_url());
  // Long enough that the description's own request, on a loaded machine, is not
  // the one that falls silent.
  s.silence_limit = std::chrono::seconds(2);
  auto r = update_install(s, [this]() -> Result<fs::path> { return exe; });
  EXPECT_EQ(r.error(),
            "téléchargement : le serveur de mises à jour ne répond plus : " + http::silence_text(s.silence_limit));
  expect_untouched();
}

TEST_F(UpdateCommands, UpperCaseDigestMatchesAndThenTheExecutableIsLookedFor) {
  Latest l = release();
  // Changed after signing and not signed again: the signed text uses the lower-case digest, so the
  // signature still holds. The cast keeps toupper within its allowed range.
  for (char& c : l.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  publish(l);
  serve_download(l, new_bytes);
  // The lookup's own error comes back, which shows that size, signature and digest had already
  // passed.
  auto r = update_install(signer.settings(server.base_url()), []() -> Result<fs::path> { return fail("no exe here"); });
  EXPECT_EQ(r.error(), "no exe here");
  expect_untouched();
}

TEST_F(UpdateCommands, UnwritableFolderStopsBeforeTheReplacement) {
  Latest l = release();
  publish(l);
  serve_download(l, new_bytes);
  // The download is written beside the executable, so a folder that does not exist makes the write
  // fail with ENOENT.
  const fs::path missing = home.root() / "gone" / "zelk";
  auto r = update_install(signer.settings(server.base_url()), [&]() -> Result<fs::path> { return missing; });
  EXPECT_EQ(r.error(), "écriture de la mise à jour : " + os_error_text(ENOENT));
  expect_untouched();
}

TEST_F(UpdateCommands, FailedReplacementStillDeletesTheDownload) {
  Latest l = release();
  publish(l);
  serve_download(l, new_bytes);
  // Occupies zelk.old and zelk.old1 to zelk.old19, leaving no name under which the running program
  // could be set aside.
  for (int i = 0; i < 20; ++i)
    fs::create_directories(folder / (i == 0 ? std::string("zelk.old") : "zelk.old" + std::to_string(i)));
  // The new directories are now part of the expected state, so the snapshot from SetUp no longer
  // fits.
  before = snapshot(folder);
  EXPECT_EQ(install().error(), "trop d'anciennes versions de Zelk encore ouvertes : ferme-les puis recommence");
  EXPECT_FALSE(fs::exists(folder / "zelk.exe.download"));
  expect_untouched();
}

TEST_F(UpdateCommands, SecondInstallWhileOneRunsIsRefused) {
  std::promise<void> release_first;
  // Shared because the handler keeps its own copy and waits on it at each request; once the
  // promise is set, later requests pass straight through.
  std::shared_future<void> go = release_first.get_future().share();
  std::promise<void> first_arrived;
  std::atomic<bool> arrived{false};
  const std::string body = latest_json(release("0.19.14"));
  server.on("/zelk/latest.json", [&, go, body](const testing::Received&) {
    // A promise can be set once, and the last install below calls this handler again, so the
    // exchange lets just the first request report its arrival.
    if (!arrived.exchange(true)) first_arrived.set_value();
    go.wait();
    return Reply::json(body);
  });
  auto first = std::async(std::launch::async, [this] { return install(); });
  first_arrived.get_future().wait();
  // Runs while the first install is held inside its request. It must be refused before it contacts
  // the server, since its own request would wait for a release that comes after this call.
  auto second = install();
  release_first.set_value();
  EXPECT_EQ(second.error(), "Une mise à jour est déjà en cours.");
  EXPECT_EQ(first.get().error(), "Zelk est déjà à jour");
  // Once the first has ended, installs run again.
  EXPECT_EQ(install().error(), "Zelk est déjà à jour");
}

// Only the last extension is replaced, so "zelk.1.exe" keeps its ".1". A name without an extension
// gains one, and the leading dot of ".zelk" does not begin an extension.
TEST(DownloadPath, ReplacesTheExtension) {
  EXPECT_EQ(download_path("/g/zelk.exe"), fs::path("/g/zelk.exe.download"));
  EXPECT_EQ(download_path("/g/zelk.1.exe"), fs::path("/g/zelk.1.exe.download"));
  EXPECT_EQ(download_path("/g/zelk"), fs::path("/g/zelk.exe.download"));
  EXPECT_EQ(download_path("/g/.zelk"), fs::path("/g/.zelk.exe.download"));
}

// The standard SHA-256 test value for "abc", which also fixes the output as lower-case hex.
TEST(Sha256Hex, KnownDigest) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace zelk::update
