/*
 * Builds the synthesis request's base address from a configured gateway. The gateway is trimmed,
 * and the built-in gateway stands in when the trimmed value is blank. A host without an HTTP
 * scheme gets https, then the synthesis path and a '?' follow, ending the address where the query
 * starts.
 */
#include "synthesis/service_address.h"

#include "platform/text/http_scheme.h"
#include "synthesis/service_defaults.h"
#include "protocol/synthesis_protocol.h"

namespace shengxia::synthesis {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '/')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view DefaultGateway() { return kBuiltInGateway; }

std::string ServiceBaseAddress(std::string_view gateway) {
  std::string_view host = Trim(gateway);
  if (host.empty()) {
    host = Trim(DefaultGateway());
  }
  std::string address;
  if (!platform::HasHttpScheme(host)) {
    address = platform::HttpSchemePrefix(platform::HttpScheme::kHttps);
  }
  address += host;
  address += protocol::kSynthesisPath;
  address += '?';
  return address;
}

}  // namespace shengxia::synthesis
