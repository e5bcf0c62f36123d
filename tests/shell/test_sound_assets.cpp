// The sound files as the players need them: the two WAV images that the native
// side plays from memory, and the page's MP3 sounds, which the engine decodes
// to exactly their length only when the encoder's Info frame is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_home.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

const fs::path sounds = fs::path(ZELK_SOURCE_DIR) / "ui-public" / "sounds";

std::uint32_t le32(const std::string& s, std::size_t at) {
  auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(s[at + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
// Two bytes only: a field at the end of the file has nothing after it.
std::uint16_t le16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}
std::uint32_t be(const std::string& s, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

struct WaveCase {
  const char* file;
  std::size_t bytes;
  std::uint32_t data_bytes;
};

TEST(SoundAssets, WaveImagesHaveTheirLayoutAndNeverClip) {
  for (auto [file, bytes, data_bytes] :
       {WaveCase{"notice.wav", 282318, 282240}, WaveCase{"intro.wav", 790350, 790272}}) {
    SCOPED_TRACE(file);
    const std::string wav = testing::read_file(sounds / file);
    ASSERT_EQ(wav.size(), bytes);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), bytes - 8);
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    // fmt: PCM, 2 channels, 44,100 Hz, 176,400 bytes a second, 4-byte frames, 16 bits.
    ASSERT_EQ(wav.substr(12, 4), "fmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);
    EXPECT_EQ(le16(wav, 22), 2);
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 28), 176400u);
    EXPECT_EQ(le16(wav, 32), 4);
    EXPECT_EQ(le16(wav, 34), 16);
    ASSERT_EQ(wav.substr(36, 4), "LIST");
    EXPECT_EQ(le32(wav, 40), 26u);
    EXPECT_EQ(wav.substr(44, 4), "INFO");
    ASSERT_EQ(wav.substr(70, 4), "data");
    ASSERT_EQ(le32(wav, 74), data_bytes);

    int peak = 0;
    for (std::size_t at = 78; at < wav.size(); at += 2) {
      int v = static_cast<std::int16_t>(le16(wav, at));
      peak = std::max(peak, v < 0 ? -v : v);
    }
    EXPECT_LT(peak, 32767) << "clipped";
    EXPECT_GT(peak, 16384) << "normalised far below full scale";
  }
}

struct Mp3Case {
  const char* name;
  std::uint32_t samples;  // audible, at 44.1 kHz
};

// MPEG-1 layer III at 128 kbit/s and 44.1 kHz: 417 bytes a frame, 418 with the padding bit.
TEST(SoundAssets, PageSoundsAreConstantRateMp3OfTheirLength) {
  const Mp3Case cases[] = {{"click", 21168},   {"hover", 26460}, {"page", 26460},  {"toggle", 21168},
                           {"success", 44541}, {"error", 44100}, {"add", 52920},   {"remove", 35280},
                           {"launch", 88200},  {"fold", 35280},  {"unfold", 59976}};
  for (auto [name, samples] : cases) {
    SCOPED_TRACE(name);
    const std::string mp3 = testing::read_file(sounds / (std::string(name) + ".mp3"));
    ASSERT_GT(mp3.size(), 10u);
    ASSERT_EQ(mp3.substr(0, 3), "ID3");
    EXPECT_EQ(mp3[3], 4) << "ID3 version 2.4";
    EXPECT_EQ(mp3[4], 0);
    std::size_t at = 10 + ((be(mp3, 6, 1) << 21) | (be(mp3, 7, 1) << 14) | (be(mp3, 8, 1) << 7) | be(mp3, 9, 1));

    std::size_t first = at, frames = 0;
    while (at + 4 <= mp3.size()) {
      std::uint32_t h = be(mp3, at, 4);
      ASSERT_EQ(h & 0xFFFE0000u, 0xFFFA0000u) << "no MPEG-1 layer III frame at byte " << at;
      ASSERT_EQ((h >> 12) & 0xF, 9u) << "bitrate at byte " << at;
      ASSERT_EQ((h >> 10) & 0x3, 0u) << "sample rate at byte " << at;
      ASSERT_NE((h >> 6) & 0x3, 3u) << "mono at byte " << at;
      at += 417 + ((h >> 9) & 1);
      ++frames;
    }
    EXPECT_EQ(at, mp3.size()) << "the last frame is cut short";

    // The first frame is the encoder's: "Info" after the header and side information,
    // the frame count, then LAME's delay and padding, 12 bits each.
    ASSERT_EQ(mp3.substr(first + 36, 4), "Info");
    std::uint32_t flags = be(mp3, first + 40, 4);
    ASSERT_EQ(flags, 0xFu) << "frame count, byte count, seek table and quality";
    std::uint32_t audio_frames = be(mp3, first + 44, 4);
    EXPECT_EQ(audio_frames, frames - 1);
    ASSERT_EQ(mp3.substr(first + 156, 4), "LAME");
    std::uint32_t gap = be(mp3, first + 156 + 21, 3);
    std::uint32_t delay = gap >> 12, padding = gap & 0xFFF;
    EXPECT_EQ(audio_frames * 1152 - delay - padding, samples);
  }
}

}  // namespace
}  // namespace zelk
