/*
 * Gives a view of the embedded sound and hands it to the platform player.
 */
#include <string>

#include "notices/notice_queue.hpp"
#include "platform/sound.hpp"

extern "C" const unsigned char zelk_notice_wav[];
extern "C" const std::size_t zelk_notice_wav_size;

namespace zelk::notices {

std::string_view notice_sound_bytes() {
  // The length is passed explicitly because wave data may hold zero bytes, which would end a C
  // string early.
  return std::string_view(reinterpret_cast<const char*>(zelk_notice_wav), zelk_notice_wav_size);
}

void play_notice_sound() { platform::play_wave(notice_sound_bytes()); }

}  // namespace zelk::notices
