#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json_handle.h"
#include "json/json_parser.h"

namespace shengxia::json {

// A handle that owns its whole document: the root node and the pool every
// node, name and text of the document lives in. Destroying the document
// frees all of it at once; handles into it dangle from then on.
// Movable, not copyable (copy it as a JsonHandle for a non-owning view).
class JsonDocument : public JsonHandle {
 public:
  JsonDocument() = default;
  ~JsonDocument() { Free(); }
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;
  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(JsonDocument&& other) noexcept;

  // Starts a new document (a root object without members) and, when `text`
  // is given, parses it into the root. Without text the result is true when
  // `status` is absent or already holds code 0. When the new document cannot
  // be created the old one stays and the code is -3.
  bool Load(std::optional<std::string_view> text = {}, std::optional<std::uint32_t> options = {},
            ParseStatus* status = nullptr);
  bool LoadWide(std::optional<std::u16string_view> text = {},
                std::optional<std::uint32_t> options = {}, ParseStatus* status = nullptr);

  // Parses into the current root (a new document first when there is none);
  // the root's former value is replaced.
  bool Parse(std::string_view text, std::optional<std::uint32_t> options = {},
             ParseStatus* status = nullptr);
  bool ParseWide(std::u16string_view text, std::optional<std::uint32_t> options = {},
                 ParseStatus* status = nullptr);

  // Releases the whole document: the pool of the node this handle refers to.
  void Free();

  // The document's pool (nullptr when empty), for measurements.
  const NodePool* pool() const { return GetNode() ? GetNode()->pool : nullptr; }

 private:
  // A new pool with an empty root object; nullptr when allocation fails.
  static JsonNode* CreateDocument();
};

}  // namespace shengxia::json
