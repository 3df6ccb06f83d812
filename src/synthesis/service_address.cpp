#include "synthesis/service_address.h"

#include <algorithm>

#include "synthesis/service_defaults.h"

namespace shengxia::synthesis {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '/')) text.remove_suffix(1);
  return text;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(a) == lower(b);
         });
}

}  // namespace

std::string_view DefaultGateway() { return kBuiltInGateway; }

std::string ServiceBaseAddress(std::string_view gateway) {
  std::string_view host = Trim(gateway);
  if (host.empty()) {
    host = Trim(DefaultGateway());
  }
  std::string address;
  if (!StartsWithIgnoringCase(host, "http://") && !StartsWithIgnoringCase(host, "https://")) {
    address = "https://";
  }
  address += host;
  address += "/stream/v1/tts?";
  return address;
}

}  // namespace shengxia::synthesis
