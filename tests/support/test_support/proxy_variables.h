#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support/scoped_environment.h"

namespace shengxia::testing {

// Every variable curl reads a proxy or a no-proxy list from.
inline constexpr std::array<const char*, 8> kProxyVariableNames = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
    "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// The proxy variables for one scope, as a user's shell might set them:
// those given set, the others unset whatever the machine had, all of them
// restored afterwards.
//
//   const ProxyVariables environment({{"http_proxy", proxy.Url()}});
class ProxyVariables {
 public:
  explicit ProxyVariables(
      std::initializer_list<std::pair<std::string, std::string>> values = {}) {
    for (const char* name : kProxyVariableNames) {
      std::optional<std::string> value;
      for (const auto& [given, text] : values) {
        if (given == name) value = text;
      }
      scoped_.push_back(std::make_unique<ScopedEnvironmentVariable>(name, value));
    }
  }

 private:
  std::vector<std::unique_ptr<ScopedEnvironmentVariable>> scoped_;
};

// "-u http_proxy -u HTTP_PROXY ...": env(1)'s options that unset every
// proxy variable in a child's environment.
inline std::string UnsetProxyVariablesForEnv() {
  std::string options;
  for (const char* name : kProxyVariableNames) options.append("-u ").append(name).append(" ");
  return options;
}

}  // namespace shengxia::testing
