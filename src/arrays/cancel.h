// The cancel statement "@" (rubout: toplevel/language_services.h) and what
// it must know of the evaluators above it.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace tavrin {

// The depth of open matrix expressions, defined with them: while one is
// open nothing may be cancelled, since its borrowed cells may point into an
// array (error 170).
extern std::int32_t cancelflag;

// Error 170 when the stored array q is read in place by a built-in or a call
// reading its arguments (held_arrays, lang/functions.h), or q is dense and
// a dense array so read was made after it (removing q's cells moves theirs
// down); nothing is changed.
void refuse_held(arrptr q);

}  // namespace tavrin
