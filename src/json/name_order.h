#pragma once

#include <string_view>

namespace shengxia::json {

// The order of member names used by SortByName. It depends on no locale,
// so the same names sort the same way everywhere.
//
// Names are read as code points: a surrogate pair counts as one code point
// above U+FFFF, so supplementary characters come after every BMP character;
// an unpaired surrogate counts as its own unit value.
//
// 1. Compare the case-folded code points one by one; the first difference
//    decides by code point value. Digits, punctuation and CJK characters are
//    compared by value as well ("10" < "9", Chinese names by code point).
// 2. When one name is a prefix of the other, the shorter comes first.
// 3. Only the case-sensitive order continues: at the first position where
//    the two names differ only in case, the lower-case letter comes first,
//    so "a" < "A" < "ab" < "Ab" < "b" < "B". The case-insensitive order
//    calls such names equal.
//
// Folded (upper case to lower case, one code point to one code point):
//   A-Z; U+00C0-U+00DE except U+00D7; the pairs of U+0100-U+017E except
//   U+0130, U+0131, U+0138 and U+0149, and U+0178 to U+00FF; Greek U+0386,
//   U+0388-U+038A, U+038C, U+038E, U+038F and U+0391-U+03AB except U+03A2;
//   Cyrillic U+0400-U+042F, U+04C0 to U+04CF and the pairs of U+0460-U+0481,
//   U+048A-U+04BF, U+04C1-U+04CE and U+04D0-U+052F; fullwidth U+FF21-U+FF3A.
// Nothing else is folded: no other scripts, no special casings (U+00DF,
// U+017F and final sigma keep their values), no compatibility forms, no
// ignoring of hyphens or apostrophes.
//
// Negative when `first` sorts before `second`, positive after, 0 equal.
int CompareNames(std::u16string_view first, std::u16string_view second, bool ignore_case);

}  // namespace shengxia::json
