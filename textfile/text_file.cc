#include "textfile/text_file.h"

namespace iso2tlv {
struct TextFile {};
TextFileTable::TextFileTable() = default;
TextFileTable::~TextFileTable() = default;
}  // namespace iso2tlv
