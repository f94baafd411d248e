/*
 * Both overloads throw a Failure, so code after a call to either never runs.
 */
#include "textfile/failure.h"

namespace iso2tlv {

const char* Failure::what() const noexcept { return "iso2tlv failure"; }

void raiseError(std::int16_t code) { throw Failure(code); }

void raiseError(std::int16_t code, const char* reason) { throw Failure(code, reason); }

}  // namespace iso2tlv
