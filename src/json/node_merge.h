#pragma once

#include "json/json_node.h"

namespace shengxia::json {

// Merges the detached tree `source` into `destination` and consumes it:
//  - both objects: each source member whose name the destination has is
//    merged into that member by this same rule, applied to a copy of the
//    source member (so a member that is not an object on both sides is
//    replaced in place by the copy); a member of another name is added as a
//    copy at the end only with `add_missing`. The result is that of the
//    last member merged or added, false when there was none; a failed
//    allocation stops the merge with false, members merged so far stay;
//  - otherwise, when the destination is a named member, `source` itself
//    takes its place (same name and position, the old value released):
//    true;
//  - otherwise (a root, an element, a detached node): false.
// Copies go into the destination's pool. Source nodes that are not
// attached are discarded. Iterative: depth is bounded by memory only.
bool MergeTree(JsonNode* destination, JsonNode* source, bool add_missing);

}  // namespace shengxia::json
