#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_document.h"

namespace shengxia::settings {

// The service credentials kept in "info.json" beside the program: compact
// JSON in code page 936 with the string members "appkey" and "token", and
// optionally "gateway" (the synthesis service address), "insecure_tls" (a
// boolean: certificate checks off for a private gateway) and
// "max_text_chars" (the most characters one request carries). Members the file
// holds besides these are kept, in their places, when it is rewritten.
// Texts are code page 936. Not thread-safe: the window thread owns it.
class CredentialsFile {
 public:
  static constexpr std::string_view kFileName = "info.json";

  explicit CredentialsFile(std::filesystem::path path);
  // info.json in the program's own folder.
  static std::filesystem::path DefaultPath();

  // Reads the whole file (up to its first zero byte) and parses it. False
  // for a missing, empty or unparsable file: nothing is set then, and the
  // file stays as it is until the first change.
  bool Load();

  // The members' texts; empty when missing.
  std::string Appkey() const;
  std::string Token() const;
  std::string Gateway() const;
  // True only when "insecure_tls" is the JSON boolean true; any other value,
  // a text "true" or the number 1 included, and a missing member mean false.
  bool InsecureTls() const;
  // "max_text_chars" when it is a JSON integer from 1 to 100000; nullopt
  // otherwise (missing, another type, out of range).
  std::optional<std::size_t> MaxTextChars() const;

  // Sets the member (created at the end when missing, replaced in place
  // otherwise) and rewrites the whole file, atomically and readable by its
  // owner only. Returns whether the file was written; the new value is kept
  // in memory either way.
  bool SetAppkey(std::string_view appkey);
  bool SetToken(std::string_view token);

  const std::filesystem::path& path() const { return path_; }

 private:
  bool SetAndSave(std::string_view member, std::string_view value);

  std::filesystem::path path_;
  json::JsonDocument credentials_;
};

}  // namespace shengxia::settings
