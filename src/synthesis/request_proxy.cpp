/*
 * Chooses the proxy in order: an explicit setting (trimmed, blank meaning direct), then the
 * on-demand local gateway, always direct, then the environment through the engine.
 */
#include "synthesis/request_proxy.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/http_engine/http_engine.h"
#include "synthesis/local_gateway.h"

namespace shengxia::synthesis {

void ApplyProxy(http::HttpRequest& request, const ServiceConnection& connection) {
  if (connection.proxy) {
    constexpr std::string_view kBlanks = " \t\r\n";
    std::string_view proxy = *connection.proxy;
    // For an all-blank text find_first_not_of gives npos, clamped to the size, leaving an empty
    // view that goes direct.
    proxy.remove_prefix(std::min(proxy.find_first_not_of(kBlanks), proxy.size()));
    proxy = proxy.substr(0, proxy.find_last_not_of(kBlanks) + 1);
    request.SetProxy(proxy, "", "");  // "" goes direct
  } else if (connection.start_local_gateway && IsDefaultGateway(connection.gateway)) {
    request.SetProxy("", "", "");
  } else if (std::optional<platform::HttpEngine> engine = request.ComObject()) {
    engine->SetProxyFromEnvironment();
  }
}

}  // namespace shengxia::synthesis
