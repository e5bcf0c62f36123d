#pragma once
// Frames on Discord's local socket: a little-endian opcode and length, then one
// JSON text.
#include <cstdint>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/local_socket.hpp"

namespace zelk::discord {

inline constexpr std::uint32_t handshake_opcode = 0;
inline constexpr std::uint32_t frame_opcode = 1;
// Longest payload read from the peer; one byte more is refused unread.
inline constexpr std::uint32_t max_payload = 1u << 20;

struct Frame {
  std::uint32_t opcode = 0;
  Json payload;  // null when the bytes were not JSON
};

Status write_frame(platform::LocalSocket& pipe, std::uint32_t opcode, const Json& payload);
Result<Frame> read_frame(platform::LocalSocket& pipe);

}  // namespace zelk::discord
