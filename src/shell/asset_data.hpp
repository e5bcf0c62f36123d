#pragma once
// The layout of the table that the build writes from the front-end folder.
#include <cstddef>
#include <cstdint>

namespace zelk::shell {

struct AssetRecord {
  const char* path;      // "/index.html": the key, compared by exact bytes
  std::uint32_t offset;  // of its brotli stream in asset_blob
  std::uint32_t stream_size;
  std::uint32_t file_size;  // once decompressed
};

// Sorted by path in byte order.
extern const AssetRecord asset_records[];
extern const std::size_t asset_record_count;
extern const unsigned char* const asset_blob;
extern const std::size_t asset_blob_size;
extern const std::size_t asset_file_bytes;

}  // namespace zelk::shell
