#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_node.h"
#include "json/json_parser.h"

namespace shengxia::json {

// Paths are optional: an omitted or empty path means the handle's own node.
using Path = std::optional<std::string_view>;          // code page 936
using PathWide = std::optional<std::u16string_view>;   // UTF-16

// A non-owning reference to one node of a document. Copying a handle gives
// a second reference to the same node; destroying one frees nothing.
//
// Every operation with a text argument or result exists in a text form
// (code page 936) and a wide form (UTF-16, name ending in Wide). Kinds are
// the JsonKind codes 0..6 (-1: no node). An empty handle (IsValid false)
// answers every operation with its failure value: false, 0, -1 from
// GetType, "" or an empty handle.
//
// Operations described as creating resolve their path by creating what is
// missing (see ResolvePath); the others only look up. A document may be
// used by one thread at a time.
class JsonHandle {
 public:
  JsonHandle() = default;
  explicit JsonHandle(JsonNode* node) : node_(node) {}

  JsonHandle Clone() const { return *this; }
  bool IsValid() const { return node_ != nullptr; }
  JsonNode* GetNode() const { return node_; }
  void SetNode(JsonNode* node) { node_ = node; }
  // A new detached node of `kind` in this handle's document; nullptr for a
  // kind outside 0..6.
  JsonNode* NewNode(std::int32_t kind) const;

  // --- Serialization: lookup; "" when there is no node or no memory.
  std::string ToText(Path path = {}, std::optional<bool> pretty = {},
                     std::optional<bool> escape = {},
                     std::optional<std::int32_t> capacity = {}) const;
  std::u16string ToTextWide(PathWide path = {}, std::optional<bool> pretty = {},
                            std::optional<bool> escape = {},
                            std::optional<std::int32_t> capacity = {}) const;

  // --- Structure (lookup).
  std::int32_t GetType(Path path = {}) const;
  std::int32_t GetTypeWide(PathWide path = {}) const;
  JsonHandle GetParent(Path path = {}) const;
  JsonHandle GetParentWide(PathWide path = {}) const;
  std::int32_t GetCount(Path path = {}) const;
  std::int32_t GetCountWide(PathWide path = {}) const;
  std::string GetName(Path path = {}) const;
  std::u16string GetNameWide(PathWide path = {}) const;
  bool Exists(std::string_view path) const;
  bool ExistsWide(std::u16string_view path) const;
  JsonHandle GetMember(Path path, std::string_view name) const;
  JsonHandle GetMemberWide(PathWide path, std::u16string_view name) const;
  JsonHandle GetByIndex(Path path, std::int32_t index) const;
  JsonHandle GetByIndexWide(PathWide path, std::int32_t index) const;
  // Member names of an object, in member order, replace `names`; the count.
  // 0 and `names` untouched for other nodes.
  std::int32_t GetNames(Path path, std::vector<std::string>& names) const;
  std::int32_t GetNamesWide(PathWide path, std::vector<std::u16string>& names) const;
  // Handles on the members or elements replace `children`; the count. When
  // there are none, `children` is untouched.
  std::int32_t GetChildren(Path path, std::vector<JsonHandle>& children) const;
  std::int32_t GetChildrenWide(PathWide path, std::vector<JsonHandle>& children) const;

  // --- Structure (creating).
  JsonHandle Resolve(std::string_view path);
  JsonHandle ResolveWide(std::u16string_view path);
  JsonHandle AddMember(Path path, std::string_view name, std::optional<std::int32_t> kind = {});
  JsonHandle AddMemberWide(PathWide path, std::u16string_view name,
                           std::optional<std::int32_t> kind = {});
  JsonHandle InsertMember(Path path, std::int32_t position, std::string_view name,
                          std::optional<std::int32_t> kind = {});
  JsonHandle InsertMemberWide(PathWide path, std::int32_t position, std::u16string_view name,
                              std::optional<std::int32_t> kind = {});
  JsonHandle AppendElement(Path path = {}, std::optional<std::int32_t> kind = {});
  JsonHandle AppendElementWide(PathWide path = {}, std::optional<std::int32_t> kind = {});
  JsonHandle InsertElement(Path path, std::int32_t position, std::optional<std::int32_t> kind = {});
  JsonHandle InsertElementWide(PathWide path, std::int32_t position,
                               std::optional<std::int32_t> kind = {});
  bool RemoveMember(Path path, std::string_view name);
  bool RemoveMemberWide(PathWide path, std::u16string_view name);
  bool RemoveElement(Path path, std::int32_t index);
  bool RemoveElementWide(PathWide path, std::int32_t index);
  void Clear(Path path = {});
  void ClearWide(PathWide path = {});
  bool MakeObject(Path path = {});
  bool MakeObjectWide(PathWide path = {});
  bool MakeArray(Path path = {});
  bool MakeArrayWide(PathWide path = {});

  // --- Typed values. Setters are creating and return whether the path
  // resolved; getters look up and return the defaults for missing nodes.
  bool SetText(Path path, std::string_view value);
  bool SetTextWide(PathWide path, std::u16string_view value);
  bool SetNull(Path path = {});
  bool SetNullWide(PathWide path = {});
  bool SetBool(Path path, bool value);
  bool SetBoolWide(PathWide path, bool value);
  bool SetReal(Path path, double value);
  bool SetRealWide(PathWide path, double value);
  bool SetInt64(Path path, std::int64_t value);
  bool SetInt64Wide(PathWide path, std::int64_t value);
  bool SetInt(Path path, std::int32_t value);
  bool SetIntWide(PathWide path, std::int32_t value);

  std::string GetNumberText(Path path = {}) const;
  std::u16string GetNumberTextWide(PathWide path = {}) const;
  std::string GetText(Path path = {}) const;
  std::u16string GetTextWide(PathWide path = {}) const;
  bool GetBool(Path path = {}) const;
  bool GetBoolWide(PathWide path = {}) const;
  double GetReal(Path path = {}) const;
  double GetRealWide(PathWide path = {}) const;
  std::int64_t GetInt64(Path path = {}) const;
  std::int64_t GetInt64Wide(PathWide path = {}) const;
  std::int32_t GetInt(Path path = {}) const;
  std::int32_t GetIntWide(PathWide path = {}) const;

  // --- Parsing into the node at a path (creating); true when the code is 0.
  bool ParseInto(Path path, std::string_view text, std::optional<std::uint32_t> options = {});
  bool ParseIntoWide(PathWide path, std::u16string_view text,
                     std::optional<std::uint32_t> options = {});

 protected:
  JsonNode* Lookup(const PathWide& path) const;
  JsonNode* ResolveCreating(const PathWide& path);

 private:
  JsonNode* node_ = nullptr;
};

}  // namespace shengxia::json
