#pragma once

#include <cstdint>

#include "textfile/failure.h"

namespace iso2tlv {

// For tests: the code the call raised, 0 when it raised nothing.
template <typename Call>
std::int16_t raisedCode(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return 0;
}

}  // namespace iso2tlv
