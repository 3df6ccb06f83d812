#pragma once

#include <filesystem>
#include <optional>

// Keeping a file that cannot be used out of the way, so that nothing the
// user wrote is lost when a new one takes its place.
namespace shengxia::settings {

// The first of "<path>.bad", "<path>.bad.1", "<path>.bad.2"... that nothing
// holds yet; empty when all are taken.
std::filesystem::path FirstFreeAsideName(const std::filesystem::path& path);

// Renames the file at `path` to the first free aside name, never over a
// name that appears meanwhile. The name it went to (empty when nothing was
// there to move), or nullopt when it could not be moved.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& path);

}  // namespace shengxia::settings
