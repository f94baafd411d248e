#include "textfile/failure.h"

namespace iso2tlv {

const char* Failure::what() const noexcept { return "iso2tlv failure"; }

void raiseError(std::int16_t code) { throw Failure(code); }

}  // namespace iso2tlv
