// Residues of big integers modulo a word prime (see word_field.h).
#include "numbers/word_field.h"

#include "numbers/bigint.h"

namespace tavrin {

std::uint32_t number_residue(imptr x, const WordField& f) {
  std::uint32_t r;
  number_residues<1>(x, &f, &r);
  return r;
}

}  // namespace tavrin
