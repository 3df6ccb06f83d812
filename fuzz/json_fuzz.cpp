// libFuzzer entry point for the JSON document library.
//
// Input layout:
//   byte 0      selector: bits 0-1 parse options (0..3), bits 2-4 the kind
//               given to AddMember / AppendElement (7 is not a kind), bit 5
//               a tiny initial serializer capacity so the buffer must grow
//   bytes 1..   the document text; in the text form it ends at the first
//               zero byte, and what follows that byte (at most 64 bytes) is
//               used as a path, a member name and a string value
//
// The same bytes are parsed twice: as code page 936 text (Parse) and as
// UTF-16LE units (ParseWide, an odd trailing byte dropped). Every parsed
// tree is queried, serialized, edited, serialized again and re-parsed; the
// text form's tree is also copied, merged and sorted.
// Broken invariants end the run with __builtin_trap().

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"
#include "json/json_handle.h"
#include "json/json_parser.h"

namespace {

using shengxia::json::JsonDocument;
using shengxia::json::JsonHandle;
using shengxia::json::ParseStatus;

constexpr std::size_t kMaxPathBytes = 64;
constexpr std::int32_t kArray = 5;
constexpr std::int32_t kObject = 6;

struct Selector {
  std::uint32_t options;
  std::int32_t kind;
  std::optional<std::int32_t> capacity;
};

Selector ReadSelector(std::uint8_t byte) {
  return {static_cast<std::uint32_t>(byte & 3u), static_cast<std::int32_t>((byte >> 2) & 7u),
          (byte & 0x20u) ? std::optional<std::int32_t>(1) : std::nullopt};
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Creating operations append nulls up to every index of their path; a path
// whose indexes are all below 1000 keeps that bounded. Any run of four or
// more digits counts as too large (sign and escapes are not looked at, which
// only errs on the safe side).
template <typename Unit>
bool SmallIndexes(std::basic_string_view<Unit> path) {
  int run = 0;
  for (const Unit unit : path) {
    run = (unit >= Unit('0') && unit <= Unit('9')) ? run + 1 : 0;
    if (run > 3) return false;
  }
  return true;
}

std::u16string UnitsFromBytes(const std::uint8_t* data, std::size_t size) {
  std::u16string units(size / 2, u'\0');
  for (std::size_t k = 0; k < units.size(); ++k) {
    units[k] = static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
  }
  return units;
}

// The serializer must be deterministic: the same tree and options give the
// same text, whatever the initial capacity.
void SerializeAll(const JsonHandle& doc, const Selector& selector) {
  for (const bool pretty : {false, true}) {
    for (const bool escape : {false, true}) {
      const std::string text = doc.ToText({}, pretty, escape, selector.capacity);
      Check(text == doc.ToText({}, pretty, escape));
      const std::u16string wide = doc.ToTextWide({}, pretty, escape, selector.capacity);
      Check(wide == doc.ToTextWide({}, pretty, escape));
    }
  }
}

// Feeds the escaped serializations of a container root back to the parser.
// Success is not required: a tree may hold an empty member name (AddMember
// with an empty name, or a parsed name that was only "\u0000", whose zero
// unit is dropped), and the parser rejects "" as a name with code -4. When
// the parse does succeed the root must come back with the same kind.
void Reparse(const JsonHandle& doc, const Selector& selector) {
  const std::int32_t kind = doc.GetType();
  if (kind != kObject && kind != kArray) return;
  for (const bool pretty : {false, true}) {
    JsonDocument again;
    if (again.Parse(doc.ToText({}, pretty, true), selector.options)) {
      Check(again.GetType() == kind);
    }
    JsonDocument again_wide;
    if (again_wide.ParseWide(doc.ToTextWide({}, pretty, true), selector.options)) {
      Check(again_wide.GetType() == kind);
    }
  }
}

void ExerciseText(JsonDocument& doc, std::string_view path, const Selector& selector) {
  const std::string_view fixed[] = {"", "a", "[0]", "a.b[1]", "[0].name", "a\\.b", path};
  std::vector<std::string> names;
  std::vector<JsonHandle> children;
  for (const std::string_view p : fixed) {
    const std::int32_t type = doc.GetType(p);
    Check(type >= -1 && type <= 6);
    const std::int32_t count = doc.GetCount(p);
    Check(count >= 0);
    Check(count == 0 || type == kArray || type == kObject);
    (void)doc.GetText(p);
    (void)doc.GetName(p);
    (void)doc.GetNumberText(p);
    (void)doc.GetInt64(p);
    (void)doc.GetReal(p);
    const bool exists = doc.Exists(p);
    Check(!exists || type != -1);
    if (type == kObject) Check(doc.GetNames(p, names) == count);
    if (type == kArray || type == kObject) Check(doc.GetChildren(p, children) == count);
  }
  SerializeAll(doc, selector);

  // Edits that keep the root's kind, so that both object and array roots
  // reach the re-parse below.
  if (doc.GetType() == kObject) {
    doc.SetText("fuzz.text", path);
    (void)doc.AppendElement("fuzz.list", selector.kind);
    (void)doc.AppendElement("fuzz.list", kObject).AddMember({}, path, selector.kind);
    doc.Clear("fuzz.list[0]");
    (void)doc.RemoveMember("fuzz", "text");
    (void)doc.RemoveMember({}, "a");
  } else if (doc.GetType() == kArray) {
    (void)doc.AppendElement({}, selector.kind);
    (void)doc.AppendElement({}, kObject).AddMember({}, path, selector.kind);
    (void)doc.RemoveElement({}, 0);
  }
  // Edits at the path from the input; these may change any node's kind.
  if (SmallIndexes(path)) {
    JsonHandle resolved = doc.Resolve(path);
    // Negative indexes do not resolve; the empty path is the root itself.
    Check(resolved.IsValid() || !path.empty());
    if (resolved.IsValid() && !path.empty()) {
      Check(resolved.SetText({}, path));
      (void)resolved.AddMember({}, "added", selector.kind);
      (void)doc.RemoveMember({}, path);
      doc.Clear(path);
      // A handle on a removed or cleared node stays usable and sees an
      // empty value.
      (void)resolved.GetType();
      (void)resolved.ToText();
    }
  }
  SerializeAll(doc, selector);
  Reparse(doc, selector);
}

void ExerciseWide(JsonDocument& doc, std::u16string_view path, const Selector& selector) {
  const std::u16string_view fixed[] = {u"", u"a", u"[0]", u"a.b[1]", path};
  for (const std::u16string_view p : fixed) {
    const std::int32_t type = doc.GetTypeWide(p);
    Check(type >= -1 && type <= 6);
    Check(doc.GetCountWide(p) >= 0);
    (void)doc.GetTextWide(p);
    (void)doc.GetNameWide(p);
    Check(!doc.ExistsWide(p) || type != -1);
  }
  SerializeAll(doc, selector);

  if (doc.GetTypeWide() == kObject) {
    doc.SetTextWide(u"fuzz.text", path);
    (void)doc.AppendElementWide(u"fuzz.list", selector.kind);
    (void)doc.RemoveMemberWide(u"fuzz", u"text");
  } else if (doc.GetTypeWide() == kArray) {
    (void)doc.AppendElementWide({}, kObject).AddMemberWide({}, path, selector.kind);
  }
  if (SmallIndexes(path)) {
    JsonHandle resolved = doc.ResolveWide(path);
    // Negative indexes do not resolve; the empty path is the root itself.
    Check(resolved.IsValid() || !path.empty());
    if (resolved.IsValid() && !path.empty()) {
      Check(resolved.SetTextWide({}, path));
      (void)resolved.AddMemberWide({}, u"added", selector.kind);
      (void)doc.RemoveMemberWide({}, path);
      doc.ClearWide(path);
      (void)resolved.GetTypeWide();
      (void)resolved.ToTextWide();
    }
  }
  SerializeAll(doc, selector);
  Reparse(doc, selector);
}

// The serializations of the children of the node at `path`, sorted, so
// that two orders of the same children compare equal.
std::vector<std::string> ChildTexts(const JsonHandle& doc, std::string_view path) {
  std::vector<JsonHandle> children;
  doc.GetChildren(path, children);
  std::vector<std::string> texts;
  for (const JsonHandle& child : children) texts.push_back(child.ToText());
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Copies, merges and sorts of the parsed tree, with their invariants:
// a copy of a copy serializes like the copy, a copy outlives the document
// it came from, a copy into the tree's own subtree is a finite snapshot,
// merging the same text twice changes nothing the second time, and sorting
// only reorders (with any comparison, strict or not).
void ExerciseCopyMergeSort(JsonDocument& doc, std::string_view text, const Selector& selector) {
  JsonHandle copy = doc.DeepCopy();
  Check(copy.IsValid());
  const std::string copied = copy.ToText();
  Check(copy.DeepCopy().ToText() == copied);
  {
    JsonDocument other;
    other.Load();
    Check(other.AddMemberCopy({}, "copy", copy));
    JsonDocument kept;
    kept.Load();
    Check(kept.AddMemberCopy({}, "copy", other));
    other.Free();
    Check(kept.ToText("copy.copy") == copied);
    Check(kept.SetElementCopy("list", 3, copy));
    Check(kept.GetCount("list") == 4);
  }
  if (doc.GetType() == kObject) {
    // The copy is taken before anything is attached, so adding the root
    // into itself gives the root as it was.
    const std::string before = doc.DeepCopy().ToText();
    Check(doc.AddMemberCopy({}, "self", doc));
    Check(doc.ToText("self") == before);
    Check(doc.AddMembersFrom("from", copy) == (copy.GetType() == kObject));
  } else if (doc.GetType() == kArray) {
    const std::int32_t count = doc.GetCount();
    Check(doc.AppendElementsFrom({}, copy) == (copy.GetType() == kArray));
    Check(doc.GetCount() == 2 * count);
  }

  for (const bool add_missing : {false, true}) {
    JsonDocument target;
    if (!target.Parse(text, selector.options)) break;
    (void)target.Merge({}, text, selector.options, add_missing);
    const std::string once = target.ToText();
    (void)target.Merge({}, text, selector.options, add_missing);
    Check(target.ToText() == once);
  }

  for (const std::string_view path : {std::string_view(), std::string_view("self")}) {
    const std::int32_t type = doc.GetType(path);
    if (type != kObject && type != kArray) continue;
    const std::vector<std::string> before = ChildTexts(doc, path);
    const std::int32_t count = doc.GetCount(path);
    if (type == kObject) {
      for (const bool descending : {false, true}) {
        for (const bool ignore_case : {false, true}) {
          Check(doc.SortByName(path, descending, ignore_case));
          std::vector<std::string> names;
          doc.GetNames(path, names);
          Check(static_cast<std::int32_t>(names.size()) == count);
        }
      }
    }
    // A comparison that answers from the input, not a strict order.
    std::uint32_t state = selector.options * 2654435761u + static_cast<std::uint32_t>(count);
    doc.SortWith(path, [&state](const JsonHandle&, const JsonHandle&, std::int32_t) {
      state = state * 1103515245u + 12345u;
      return static_cast<std::int32_t>((state >> 16) % 3) - 1;
    });
    Check(doc.GetCount(path) == count);
    Check(ChildTexts(doc, path) == before);
  }
  SerializeAll(doc, selector);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Selector selector = ReadSelector(data[0]);
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  // The text form stops at the first zero byte; the bytes after it are the path.
  std::string_view path;
  if (const std::size_t zero = body.find('\0'); zero != std::string_view::npos) {
    path = body.substr(zero + 1, kMaxPathBytes);
  }
  const std::string_view text = body.substr(0, body.find('\0'));
  const std::u16string wide_path = UnitsFromBytes(
      reinterpret_cast<const std::uint8_t*>(path.data()), path.size());
  const std::u16string wide_text = UnitsFromBytes(data + 1, size - 1);

  {
    JsonDocument doc;
    ParseStatus status;
    const bool parsed = doc.Parse(text, selector.options, &status);
    Check(parsed == (status.code == 0));
    Check(status.code <= 0 && status.code >= -7);
    Check(doc.IsValid());
    if (parsed) {
      ExerciseText(doc, path, selector);
      ExerciseCopyMergeSort(doc, text, selector);
    } else {
      // A failed parse leaves the root with an empty value.
      Check(doc.GetCount() == 0);
    }
  }

  {
    JsonDocument doc;
    ParseStatus status;
    const bool parsed = doc.ParseWide(wide_text, selector.options, &status);
    Check(parsed == (status.code == 0));
    if (parsed) {
      ExerciseWide(doc, wide_path, selector);
    } else {
      Check(doc.GetCountWide() == 0);
    }
  }

  {
    JsonDocument loaded;
    ParseStatus status;
    const bool parsed = loaded.Load(text, selector.options, &status);
    Check(loaded.IsValid());
    if (parsed) (void)loaded.ToText({}, true);
    loaded.Free();
    Check(!loaded.IsValid());
    Check(loaded.ToText().empty());
    Check(loaded.GetType() == -1);
  }
  return 0;
}
