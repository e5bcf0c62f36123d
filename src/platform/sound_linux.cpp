/*
 * Reads a WAVE image in memory and plays its samples on ALSA's "default" device. play_wave checks
 * the image on the caller's thread, then copies a Pcm into a detached thread, where play blocks
 * until the sound ends. The Pcm holds only a pointer into the caller's bytes, not the samples.
 */
#include "platform/sound.hpp"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <cstring>

#include "base/threads.hpp"

namespace zelk::platform {
namespace {

struct Pcm {
  unsigned channels = 0;
  unsigned rate = 0;
  const unsigned char* frames = nullptr;
  std::size_t bytes = 0;
};

std::uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// 16-bit PCM only: what the program carries.
bool parse_wave(std::string_view wav, Pcm& pcm) {
  auto* p = reinterpret_cast<const unsigned char*>(wav.data());
  if (wav.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
  bool format = false;
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    std::uint32_t size = le32(p + at + 4);
    const unsigned char* body = p + at + 8;
    // The loop condition leaves at least 8 bytes here, so the subtraction cannot wrap.
    if (size > wav.size() - at - 8) return false;
    if (std::memcmp(p + at, "fmt ", 4) == 0 && size >= 16) {
      // Format tag 1 is plain PCM; offset 14 holds the bits per sample.
      if (le16(body) != 1 || le16(body + 14) != 16) return false;
      pcm.channels = le16(body + 2);
      pcm.rate = le32(body + 4);
      format = true;
    } else if (std::memcmp(p + at, "data", 4) == 0) {
      pcm.frames = body;
      pcm.bytes = size;
    }
    // Chunks are padded to an even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  return format && pcm.frames && pcm.channels > 0 && pcm.rate > 0;
}

void quiet(const char*, int, const char*, int, const char*, ...) {}

void play(Pcm pcm) {
  snd_pcm_t* handle = nullptr;
  if (snd_pcm_open(&handle, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
  if (snd_pcm_set_params(handle, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, pcm.channels, pcm.rate, 1,
                         200000) == 0) {
    const std::size_t frame = pcm.channels * 2u;
    // ALSA counts frames, one sample per channel: 1002 stereo bytes make 250 frames, and the 2
    // left over are dropped.
    snd_pcm_uframes_t left = pcm.bytes / frame;
    const unsigned char* at = pcm.frames;
    while (left > 0) {
      snd_pcm_sframes_t n = snd_pcm_writei(handle, at, left);
      if (n == -EPIPE || n == -EINTR || n == -ESTRPIPE) {
        if (snd_pcm_recover(handle, static_cast<int>(n), 1) < 0) break;
        continue;
      }
      if (n < 0) break;
      // A write may take fewer frames than offered, so both position and count move by what was
      // accepted.
      left -= static_cast<snd_pcm_uframes_t>(n);
      at += static_cast<std::size_t>(n) * frame;
    }
    // Waits for the queued frames; closing at once would cut off the end.
    snd_pcm_drain(handle);
  }
  snd_pcm_close(handle);
}

}  // namespace

void play_wave(std::string_view wav) {
  Pcm pcm;
  if (!parse_wave(wav, pcm)) return;
  // The static initialiser runs once, even with several callers, and the handler it sets holds for
  // the whole process.
  static bool silenced = [] {
    snd_lib_error_set_handler(quiet);
    return true;
  }();
  (void)silenced;
  auto thread = spawn_named("zelk-sound", [pcm] { play(pcm); });
  if (thread) thread->detach();
}

}  // namespace zelk::platform
