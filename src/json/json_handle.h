#pragma once

#include <cstdint>
#include <functional>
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

  // --- Copies of whole subtrees. A source may belong to another document;
  // copies are allocated in this handle's document. Paths are creating.
  // DeepCopy: a detached copy of the node at the path (empty on failure).
  JsonHandle DeepCopy(Path path = {});
  JsonHandle DeepCopyWide(PathWide path = {});
  // A copy of the source's node added under `name` (replacing a member of
  // that name in place).
  bool AddMemberCopy(Path path, std::string_view name, const JsonHandle& source);
  bool AddMemberCopyWide(PathWide path, std::u16string_view name, const JsonHandle& source);
  // A copy of the source's node at `index` of the array at the path: below
  // the count it replaces the element, beyond it null elements fill the gap.
  bool SetElementCopy(Path path, std::int32_t index, const JsonHandle& source);
  bool SetElementCopyWide(PathWide path, std::int32_t index, const JsonHandle& source);
  // Copies of every member of a source object / element of a source array.
  bool AddMembersFrom(Path path, const JsonHandle& source);
  bool AppendElementsFrom(Path path, const JsonHandle& source);

  // --- Merging a JSON text into the node at the path (creating): objects
  // present on both sides merge member by member, other values are
  // replaced, absent members are added only with `add_missing`; the result
  // is that of the last member merged or added, false when there is none.
  // Unless text and node are both objects, the text's value replaces the
  // node when it is a member (true), else nothing changes (false). Options
  // as for parsing (default 1).
  bool Merge(Path path, std::string_view text, std::optional<std::uint32_t> options = {},
             std::optional<bool> add_missing = {});
  bool MergeWide(PathWide path, std::u16string_view text,
                 std::optional<std::uint32_t> options = {},
                 std::optional<bool> add_missing = {});

  // --- Sorting (paths look up). SortByName orders an object's members by
  // name (see CompareNames in json/name_order.h); false for anything that is not
  // an object with members storage. SortWith orders an object's members or
  // an array's elements with `compare`; other kinds are left alone. Both
  // sorts are not stable.
  bool SortByName(Path path = {}, std::optional<bool> descending = {},
                  std::optional<bool> ignore_case = {});
  bool SortByNameWide(PathWide path = {}, std::optional<bool> descending = {},
                      std::optional<bool> ignore_case = {});
  // Negative when `first` belongs before `second`, positive after, 0 when
  // equal; `argument` is the one given to SortWith.
  using CompareNodes = std::function<std::int32_t(const JsonHandle& first, const JsonHandle& second,
                                                  std::int32_t argument)>;
  // `unused` is accepted for callers that pass it and has no effect.
  void SortWith(Path path, const CompareNodes& compare, std::optional<std::int32_t> argument = {},
                std::optional<std::int32_t> unused = {});
  void SortWithWide(PathWide path, const CompareNodes& compare,
                    std::optional<std::int32_t> argument = {},
                    std::optional<std::int32_t> unused = {});

 protected:
  JsonNode* Lookup(const PathWide& path) const;
  JsonNode* ResolveCreating(const PathWide& path);

 private:
  JsonNode* node_ = nullptr;
};

}  // namespace shengxia::json
