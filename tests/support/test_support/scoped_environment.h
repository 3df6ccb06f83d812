#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace shengxia::testing {

// Sets an environment variable (or removes it, for nullopt) for the
// lifetime of the object and restores its former state afterwards. Tests
// only: the environment is process-wide, so no other thread may read it
// meanwhile.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* previous = std::getenv(name_.c_str())) {
      previous_ = previous;
    }
    Apply(value);
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
  ~ScopedEnvironmentVariable() { Apply(previous_); }

 private:
  void Apply(const std::optional<std::string>& value) {
    value ? ::setenv(name_.c_str(), value->c_str(), 1) : ::unsetenv(name_.c_str());
  }

  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace shengxia::testing
