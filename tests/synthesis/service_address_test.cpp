/*
 * Checks ServiceBaseAddress, which turns a gateway setting into the request URL prefix ending in
 * /stream/v1/tts?, and its fallback to DefaultGateway for blank input.
 */
#include "synthesis/service_address.h"

#include <string>

#include <gtest/gtest.h>

namespace shengxia::synthesis {
namespace {

TEST(ServiceBaseAddress, KeepsAGivenSchemeAndGivesBareHostsHttps) {
  struct Case {
    std::string gateway;
    std::string expected;
  } const cases[] = {
      {"tts.gateway.test", "https://tts.gateway.test/stream/v1/tts?"},
      {"tts.gateway.test:8443", "https://tts.gateway.test:8443/stream/v1/tts?"},
      {"http://127.0.0.1:18080", "http://127.0.0.1:18080/stream/v1/tts?"},
      {"HTTPS://Host.Test", "HTTPS://Host.Test/stream/v1/tts?"},
      {" http://127.0.0.1:9/ ", "http://127.0.0.1:9/stream/v1/tts?"},
      {"https://host.test/prefix//", "https://host.test/prefix/stream/v1/tts?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServiceBaseAddress(c.gateway), c.expected) << c.gateway;
  }
}

// '  /' trims to nothing, so it counts as blank.
TEST(ServiceBaseAddress, FallsBackToTheBuiltInGateway) {
  const std::string expected = ServiceBaseAddress(DefaultGateway());
  EXPECT_EQ(ServiceBaseAddress(""), expected);
  EXPECT_EQ(ServiceBaseAddress("  /"), expected);
  EXPECT_NE(expected.find("/stream/v1/tts?"), std::string::npos);
  EXPECT_FALSE(DefaultGateway().empty());
}

}  // namespace
}  // namespace shengxia::synthesis
