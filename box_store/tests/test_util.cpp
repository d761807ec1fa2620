#include "test_util.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "box_store/format.h"

namespace boxtest {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "boxtest-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string u32le(uint32_t v) {
  std::string s;
  boxstore::format::appendU32(s, v);
  return s;
}

std::string frame(std::string_view body) {
  std::string out = u32le(static_cast<uint32_t>(body.size() + 8));
  out.append(body);
  out += u32le(boxstore::format::crc32(out.data(), out.size()));
  return out;
}

std::string textKey(std::string_view key) {
  std::string s(1, '\x01');
  s.push_back(static_cast<char>(key.size()));
  s.append(key);
  return s;
}

std::string intKey(uint32_t key) { return std::string(1, '\x00') + u32le(key); }

std::string textValue(std::string_view value) {
  return std::string(1, '\x04') + u32le(static_cast<uint32_t>(value.size())) + std::string(value);
}

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace boxtest
