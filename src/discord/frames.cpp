/*
 * Writes and reads length-prefixed JSON messages over a local socket, turning partial reads and
 * writes into whole frames. A failure midway leaves the stream inside a frame, so the pipe can't
 * be used for another one.
 */
#include "discord/frames.hpp"

#include <string>

namespace zelk::discord {
namespace {

void put_u32(std::string& out, std::size_t at, std::uint32_t v) {
  // Lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint32_t get_u32(const char* p) {
  std::uint32_t v = 0;
  // The cast keeps a byte such as 0xff from being sign-extended into the upper bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

Status read_exactly(platform::LocalSocket& pipe, char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    std::size_t n = ZELK_TRY(pipe.read_some(data + done, size - done));
    // Without this check a closed peer would keep the loop running forever.
    if (n == 0) return fail("end of stream");
    done += n;
  }
  return {};
}

}  // namespace

Status write_frame(platform::LocalSocket& pipe, std::uint32_t opcode, const Json& payload) {
  const std::string text = write_json(payload);
  // Header and text in one buffer, handed over as one write.
  std::string buffer(8, '\0');
  put_u32(buffer, 0, opcode);
  put_u32(buffer, 4, static_cast<std::uint32_t>(text.size()));
  buffer += text;
  for (std::size_t done = 0; done < buffer.size();) {
    std::size_t n = ZELK_TRY(pipe.write_some(buffer.data() + done, buffer.size() - done));
    if (n == 0) return fail("write accepted nothing");
    done += n;
  }
  return {};
}

Result<Frame> read_frame(platform::LocalSocket& pipe) {
  char header[8];
  ZELK_TRY_STATUS(read_exactly(pipe, header, sizeof header));
  Frame frame;
  frame.opcode = get_u32(header);
  const std::uint32_t length = get_u32(header + 4);
  // Checked before anything is allocated.
  if (length > max_payload) return fail("answer too long");
  std::string bytes(length, '\0');
  ZELK_TRY_STATUS(read_exactly(pipe, bytes.data(), bytes.size()));
  auto value = parse_json(bytes);
  // Bad JSON is no failure: its bytes were all read, so the next frame can still follow.
  frame.payload = value ? std::move(*value) : Json(nullptr);
  return frame;
}

}  // namespace zelk::discord
