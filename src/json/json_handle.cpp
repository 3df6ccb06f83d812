/*
 * Implements JsonHandle on top of a single node pointer. Each narrow method converts its path and
 * names to UTF-16 with WideFromText and forwards to its Wide twin. The Wide methods find their
 * node either with Lookup, which never changes the tree, or with ResolveCreating, which adds
 * missing nodes along the path. Objects are reached through their MemberTable and arrays through
 * their PointerList. New nodes are allocated in the target's pool and then attached.
 */
#include "json/json_handle.h"

#include "json/json_path.h"
#include "json/json_serializer.h"
#include "json/member_table.h"
#include "json/node_ops.h"
#include "json/pointer_list.h"
#include "json/text_form.h"

namespace shengxia::json {
namespace {

// A view of an optional converted path; valid while `path` lives.
PathWide View(const std::optional<std::u16string>& path) {
  // An absent path stays absent, and a present one is viewed rather than copied. The narrow
  // methods pass the WideFromText temporary straight in, and it outlives the forwarded call.
  return path ? PathWide(*path) : PathWide();
}

// An omitted kind means kind 0.
std::int32_t KindOr(std::optional<std::int32_t> kind) { return kind.value_or(0); }

}  // namespace

JsonNode* JsonHandle::Lookup(const PathWide& path) const {
  // An omitted path is passed on as an empty view, so it reaches LookupPath exactly as an empty
  // path does.
  return LookupPath(node_, path.value_or(std::u16string_view()));
}

JsonNode* JsonHandle::ResolveCreating(const PathWide& path) {
  return ResolvePath(node_, path.value_or(std::u16string_view()));
}

JsonNode* JsonHandle::NewNode(std::int32_t kind) const {
  // A handle without a node has no pool to allocate from.
  return node_ ? json::NewNode(node_->pool, kind) : nullptr;
}

// --- Serialization

namespace {

WriteOptions MakeWriteOptions(std::optional<bool> pretty, std::optional<bool> escape,
                              std::optional<std::int32_t> capacity) {
  // The defaults are compact output, escaping on and a starting capacity of 1024.
  return {.pretty = pretty.value_or(false),
          .escape = escape.value_or(true),
          .initial_capacity = capacity.value_or(1024)};
}

}  // namespace

std::u16string JsonHandle::ToTextWide(PathWide path, std::optional<bool> pretty,
                                      std::optional<bool> escape,
                                      std::optional<std::int32_t> capacity) const {
  // A failed write comes back as an empty string rather than an error.
  return WriteJson(Lookup(path), MakeWriteOptions(pretty, escape, capacity))
      .value_or(std::u16string());
}

std::string JsonHandle::ToText(Path path, std::optional<bool> pretty, std::optional<bool> escape,
                               std::optional<std::int32_t> capacity) const {
  // The narrow form writes code page 936 directly with WriteJsonCp936 instead of converting the
  // output of ToTextWide.
  return WriteJsonCp936(Lookup(View(WideFromText(path))), MakeWriteOptions(pretty, escape, capacity))
      .value_or(std::string());
}

// --- Structure (lookup)

std::int32_t JsonHandle::GetTypeWide(PathWide path) const {
  const JsonNode* node = Lookup(path);
  // When no node is found, the result is kNone.
  return node ? static_cast<std::int32_t>(node->kind) : static_cast<std::int32_t>(JsonKind::kNone);
}

std::int32_t JsonHandle::GetType(Path path) const { return GetTypeWide(View(WideFromText(path))); }

JsonHandle JsonHandle::GetParentWide(PathWide path) const {
  const JsonNode* node = Lookup(path);
  return JsonHandle(node ? node->parent : nullptr);
}

JsonHandle JsonHandle::GetParent(Path path) const { return GetParentWide(View(WideFromText(path))); }

std::int32_t JsonHandle::GetCountWide(PathWide path) const {
  const JsonNode* node = Lookup(path);
  // Objects are checked before arrays. Any other kind, or no node at all, counts as 0.
  if (const MemberTable* table = TableOf(node)) return table->member_count;
  if (const PointerList* list = ListOf(node)) return list->count;
  return 0;
}

std::int32_t JsonHandle::GetCount(Path path) const { return GetCountWide(View(WideFromText(path))); }

std::u16string JsonHandle::GetNameWide(PathWide path) const {
  const JsonNode* node = Lookup(path);
  return node ? std::u16string(TextView(node->name)) : std::u16string();
}

std::string JsonHandle::GetName(Path path) const {
  return TextFromWide(GetNameWide(View(WideFromText(path))));
}

bool JsonHandle::ExistsWide(std::u16string_view path) const {
  // A path that ParsePath reduces to nothing is rejected before lookup, so Exists("") is false
  // even on a valid handle.
  if (node_ == nullptr || ParsePath(path).empty()) {
    return false;
  }
  return LookupPath(node_, path) != nullptr;
}

bool JsonHandle::Exists(std::string_view path) const { return ExistsWide(WideFromText(path)); }

JsonHandle JsonHandle::GetMemberWide(PathWide path, std::u16string_view name) const {
  const MemberTable* table = TableOf(Lookup(path));
  // The name goes through UpToZero before the table search, and a node that is not an object gives
  // an empty handle.
  return JsonHandle(table ? table->Find(UpToZero(name)) : nullptr);
}

JsonHandle JsonHandle::GetMember(Path path, std::string_view name) const {
  return GetMemberWide(View(WideFromText(path)), WideFromText(name));
}

JsonHandle JsonHandle::GetByIndexWide(PathWide path, std::int32_t index) const {
  const JsonNode* node = Lookup(path);
  // Arrays are indexed by element and objects by member order through At. Scalars yield an empty
  // handle, and the index is passed unchecked to Get or At.
  if (const PointerList* list = ListOf(node)) {
    return JsonHandle(static_cast<JsonNode*>(list->Get(index)));
  }
  if (const MemberTable* table = TableOf(node)) {
    return JsonHandle(table->At(index));
  }
  return JsonHandle();
}

JsonHandle JsonHandle::GetByIndex(Path path, std::int32_t index) const {
  return GetByIndexWide(View(WideFromText(path)), index);
}

std::int32_t JsonHandle::GetNamesWide(PathWide path, std::vector<std::u16string>& names) const {
  const MemberTable* table = TableOf(Lookup(path));
  if (table == nullptr) {
    return 0;
  }
  // `names` is cleared only once the node is known to be an object, so a call on any other node
  // leaves it untouched.
  names.clear();
  // The bound is the order list's count, which is the same list At indexes.
  for (std::int32_t i = 0; i < table->order->count; ++i) {
    names.emplace_back(TextView(table->At(i)->name));
  }
  return table->order->count;
}

std::int32_t JsonHandle::GetNames(Path path, std::vector<std::string>& names) const {
  // This does its own walk instead of calling GetNamesWide, converting each UTF-16 name to code
  // page 936 as it goes.
  const MemberTable* table = TableOf(Lookup(View(WideFromText(path))));
  if (table == nullptr) {
    return 0;
  }
  names.clear();
  for (std::int32_t i = 0; i < table->order->count; ++i) {
    names.push_back(TextFromWide(TextView(table->At(i)->name)));
  }
  return table->order->count;
}

std::int32_t JsonHandle::GetChildrenWide(PathWide path, std::vector<JsonHandle>& children) const {
  const JsonNode* node = Lookup(path);
  const PointerList* items = nullptr;
  if (const MemberTable* table = TableOf(node)) {
    // An object's children come from its order list, so they appear in member order.
    items = table->order;
  } else {
    items = ListOf(node);
  }
  // An empty object or array returns before clearing. GetNames, by contrast, does clear its vector
  // for an empty object.
  if (items == nullptr || items->count == 0) {
    return 0;
  }
  children.clear();
  for (std::int32_t i = 0; i < items->count; ++i) {
    children.emplace_back(static_cast<JsonNode*>(items->items[i]));
  }
  return items->count;
}

std::int32_t JsonHandle::GetChildren(Path path, std::vector<JsonHandle>& children) const {
  return GetChildrenWide(View(WideFromText(path)), children);
}

// --- Structure (creating)

JsonHandle JsonHandle::ResolveWide(std::u16string_view path) {
  // An unresolvable path gives an empty handle.
  return JsonHandle(ResolveCreating(PathWide(path)));
}

JsonHandle JsonHandle::Resolve(std::string_view path) { return ResolveWide(WideFromText(path)); }

namespace {

// AddMember and InsertMember: a new node of `kind` under `name` in the object
// at `target` (made an object first).
JsonNode* AddNewMember(JsonNode* target, std::u16string_view name, std::int32_t kind,
                       std::optional<std::int32_t> position) {
  if (target == nullptr) return nullptr;
  // The child is allocated before the target is converted. If conversion or attaching fails, the
  // child is handed to ReleaseValue and nullptr is returned.
  JsonNode* child = NewNode(target->pool, kind);
  if (child == nullptr) return nullptr;
  if (!ConvertToObject(target) || !AttachMember(target, UpToZero(name), child, position)) {
    ReleaseValue(child);
    return nullptr;
  }
  return child;
}

JsonNode* AddNewElement(JsonNode* target, std::int32_t kind,
                        std::optional<std::int32_t> position) {
  if (target == nullptr) return nullptr;
  JsonNode* child = NewNode(target->pool, kind);
  if (child == nullptr) return nullptr;
  if (!ConvertToArray(target) || !AttachElement(target, child, position)) {
    ReleaseValue(child);
    return nullptr;
  }
  return child;
}

}  // namespace

JsonHandle JsonHandle::AddMemberWide(PathWide path, std::u16string_view name,
                                     std::optional<std::int32_t> kind) {
  // std::nullopt as the position leaves placement to AttachMember's handling of no position.
  return JsonHandle(AddNewMember(ResolveCreating(path), name, KindOr(kind), std::nullopt));
}

JsonHandle JsonHandle::AddMember(Path path, std::string_view name,
                                 std::optional<std::int32_t> kind) {
  return AddMemberWide(View(WideFromText(path)), WideFromText(name), kind);
}

JsonHandle JsonHandle::InsertMemberWide(PathWide path, std::int32_t position,
                                        std::u16string_view name,
                                        std::optional<std::int32_t> kind) {
  // This uses the same helper as AddMemberWide, with the position passed on.
  return JsonHandle(AddNewMember(ResolveCreating(path), name, KindOr(kind), position));
}

JsonHandle JsonHandle::InsertMember(Path path, std::int32_t position, std::string_view name,
                                    std::optional<std::int32_t> kind) {
  return InsertMemberWide(View(WideFromText(path)), position, WideFromText(name), kind);
}

JsonHandle JsonHandle::AppendElementWide(PathWide path, std::optional<std::int32_t> kind) {
  // AddNewElement turns the resolved node into an array before appending.
  return JsonHandle(AddNewElement(ResolveCreating(path), KindOr(kind), std::nullopt));
}

JsonHandle JsonHandle::AppendElement(Path path, std::optional<std::int32_t> kind) {
  return AppendElementWide(View(WideFromText(path)), kind);
}

JsonHandle JsonHandle::InsertElementWide(PathWide path, std::int32_t position,
                                         std::optional<std::int32_t> kind) {
  return JsonHandle(AddNewElement(ResolveCreating(path), KindOr(kind), position));
}

JsonHandle JsonHandle::InsertElement(Path path, std::int32_t position,
                                     std::optional<std::int32_t> kind) {
  return InsertElementWide(View(WideFromText(path)), position, kind);
}

bool JsonHandle::RemoveMemberWide(PathWide path, std::u16string_view name) {
  // The path is resolved with creation, so missing nodes along it are added even when nothing is
  // removed.
  MemberTable* table = TableOf(ResolveCreating(path));
  if (table == nullptr) return false;
  // Remove takes the node out of the table and returns it, and only then is its value released.
  JsonNode* removed = table->Remove(UpToZero(name));
  if (removed == nullptr) return false;
  ReleaseValue(removed);
  return true;
}

bool JsonHandle::RemoveMember(Path path, std::string_view name) {
  return RemoveMemberWide(View(WideFromText(path)), WideFromText(name));
}

bool JsonHandle::RemoveElementWide(PathWide path, std::int32_t index) {
  PointerList* list = ListOf(ResolveCreating(path));
  if (list == nullptr) return false;
  // The element is fetched before RemoveAt so it can still be released afterwards. A null result
  // from Get rejects the call.
  auto* removed = static_cast<JsonNode*>(list->Get(index));
  if (removed == nullptr || !list->RemoveAt(index)) return false;
  // The detached node's parent link is cleared before release, so it no longer points at this
  // array.
  removed->parent = nullptr;
  ReleaseValue(removed);
  return true;
}

bool JsonHandle::RemoveElement(Path path, std::int32_t index) {
  return RemoveElementWide(View(WideFromText(path)), index);
}

void JsonHandle::ClearWide(PathWide path) {
  // A path that cannot be resolved is silently ignored.
  if (JsonNode* node = ResolveCreating(path)) ClearValue(node);
}

void JsonHandle::Clear(Path path) { ClearWide(View(WideFromText(path))); }

bool JsonHandle::MakeObjectWide(PathWide path) {
  JsonNode* node = ResolveCreating(path);
  // Conversion is attempted only on a resolved node, and its result is returned as it is.
  return node != nullptr && ConvertToObject(node);
}

bool JsonHandle::MakeObject(Path path) { return MakeObjectWide(View(WideFromText(path))); }

bool JsonHandle::MakeArrayWide(PathWide path) {
  JsonNode* node = ResolveCreating(path);
  return node != nullptr && ConvertToArray(node);
}

bool JsonHandle::MakeArray(Path path) { return MakeArrayWide(View(WideFromText(path))); }

// --- Parsing

bool JsonHandle::ParseIntoWide(PathWide path, std::u16string_view text,
                               std::optional<std::uint32_t> options) {
  // Parsing targets the resolved node rather than the root, so text can be parsed into any place
  // in the tree.
  JsonNode* node = ResolveCreating(path);
  if (node == nullptr) return false;
  // Only the code is checked, and the rest of the ParseStatus is dropped.
  return ParseText(node, text, options.value_or(parse_option::kDefault)).code == parse_code::kOk;
}

bool JsonHandle::ParseInto(Path path, std::string_view text,
                           std::optional<std::uint32_t> options) {
  // Both the path and the text are converted from code page 936 before the wide parse.
  return ParseIntoWide(View(WideFromText(path)), WideFromText(text), options);
}

}  // namespace shengxia::json
