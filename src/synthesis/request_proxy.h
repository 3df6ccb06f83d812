#pragma once

#include "http/http_request.h"
#include "synthesis/synthesis_request.h"

// The proxy a synthesis request goes through, from the connection's
// setting. Thread-safe (it touches only `request`).
namespace shengxia::synthesis {

// connection.proxy "" (or blanks only): direct, whatever the environment
// says; another text: through that proxy ("host:port" or a URL such as
// "http://host:port" or "socks5://host:port"), the environment's no_proxy
// not consulted; nullopt: as curl takes proxies from the environment
// (https_proxy, http_proxy, all_proxy, no_proxy; see
// platform::HttpEngine::SetProxyFromEnvironment), except that the local
// gateway on demand (the built-in address with start_local_gateway), which
// runs on this machine and is checked and started directly, is reached
// directly too. Call after request.Initialize and Reset.
void ApplyProxy(http::HttpRequest& request, const ServiceConnection& connection);

}  // namespace shengxia::synthesis
