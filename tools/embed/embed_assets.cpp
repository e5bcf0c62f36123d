// Build-time generator of the embedded front-end table.
//   zelk_embed_assets ROOT OUT.cpp OUT.bin
// Every regular file under ROOT becomes one brotli stream (22-bit window) in
// OUT.bin; OUT.cpp holds the sorted path table and pulls OUT.bin in with .incbin.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string compress(const std::string& bytes) {
  std::size_t cap = BrotliEncoderMaxCompressedSize(bytes.size());
  if (cap == 0) cap = bytes.size() + 1024;
  std::string out(cap, '\0');
  std::size_t size = cap;
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    std::cerr << "zelk_embed_assets: brotli failed\n";
    std::exit(1);
  }
  out.resize(size);
  return out;
}

// C string literal with every byte outside plain ASCII escaped.
std::string c_literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: zelk_embed_assets ROOT OUT.cpp OUT.bin\n";
    return 2;
  }
  fs::path root = argv[1];
  fs::path out_cpp = argv[2];
  fs::path out_bin = argv[3];

  std::vector<std::pair<std::string, fs::path>> files;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string key = "/" + fs::relative(e.path(), root).generic_string();
    files.emplace_back(key, e.path());
  }
  // Byte order of the keys: the lookup is a binary search over them.
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.first < b.first; });

  std::string blob;
  std::ostringstream table;
  std::size_t total = 0;
  for (auto& [key, path] : files) {
    std::string bytes = read_all(path);
    std::string stream = compress(bytes);
    table << "    {" << c_literal(key) << ", " << blob.size() << "u, " << stream.size() << "u, " << bytes.size()
          << "u},\n";
    blob += stream;
    total += bytes.size();
  }

  {
    std::ofstream bin(out_bin, std::ios::binary | std::ios::trunc);
    bin.write(blob.data(), static_cast<std::streamsize>(blob.size()));
    if (!bin) {
      std::cerr << "zelk_embed_assets: cannot write " << out_bin << "\n";
      return 1;
    }
  }

  std::ostringstream cpp;
  cpp << "// Generated at build time from the front-end folder; do not edit.\n"
      << "#include \"shell/asset_data.hpp\"\n\n"
      << "__asm__(\".section .rodata\\n.balign 16\\n.global zelk_asset_blob\\nzelk_asset_blob:\\n.incbin \\\""
      << fs::absolute(out_bin).string() << "\\\"\\n.byte 0\\n.previous\\n\");\n"
      << "extern \"C\" const unsigned char zelk_asset_blob[];\n\n"
      << "namespace zelk::shell {\n\n"
      << "const AssetRecord asset_records[] = {\n"
      << table.str() << "};\n"
      << "const std::size_t asset_record_count = " << files.size() << ";\n"
      << "const unsigned char* const asset_blob = zelk_asset_blob;\n"
      << "const std::size_t asset_blob_size = " << blob.size() << ";\n"
      << "const std::size_t asset_file_bytes = " << total << ";\n\n"
      << "}  // namespace zelk::shell\n";
  std::string text = cpp.str();
  // Rewrite only when something changed, so the table is not rebuilt for nothing.
  if (fs::exists(out_cpp) && read_all(out_cpp) == text) return 0;
  std::ofstream o(out_cpp, std::ios::binary | std::ios::trunc);
  o << text;
  return o ? 0 : 1;
}
