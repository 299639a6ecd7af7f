/*
 * Helpers shared by the tool's commands. ArgReader walks the argument list one position at a time:
 * each option or flag call either consumes what matches at the current position and returns true,
 * or leaves the position alone. The readers and the writer turn stdio errors into Failure messages
 * that start with the file's name.
 */
#include "cli.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

namespace quorvel_tool {

bool ArgReader::option(std::string_view name, std::optional<std::string>& value) {
  const std::string_view arg = peek();
  if (arg == name) {
    // A name given as the last argument has nothing after it to take, so this is a usage error
    // rather than a read past the end.
    if (pos_ + 1 >= args_.size()) throw UsageError(std::string(name) + " needs a value");
    value = std::string(args_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  // The '=' test keeps "--top=x" from counting as "--to"; "--to=" gives an empty value.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    ++pos_;
    return true;
  }
  return false;
}

bool ArgReader::flag(std::string_view name) {
  if (peek() != name) return false;
  ++pos_;
  return true;
}

bool wants_help(Args args) {
  for (auto arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

std::string read_stream(std::FILE* in, const std::string& name) {
  std::string data;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, n);
  // fread returns 0 both at the end and on an error, so ferror is what tells the two apart.
  if (std::ferror(in)) throw Failure(name + ": " + std::strerror(errno));
  return data;
}

std::string read_all(const std::optional<std::string>& path) {
  if (!path || *path == "-") return read_stream(stdin, "standard input");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path->c_str(), "rb"),
                                                       &std::fclose);
  if (!file) throw Failure(*path + ": " + std::strerror(errno));
  return read_stream(file.get(), *path);
}

void write_all(std::FILE* out, std::string_view data, const std::string& name) {
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), out) != data.size()) {
    throw Failure(name + ": " + std::strerror(errno));
  }
}

}  // namespace quorvel_tool
