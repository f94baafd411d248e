#pragma once

#include <string>

#include "convert/conversion.h"
#include "preview/recorder.h"

namespace iso2tlv {

// The picture as an SVG document.
std::string previewSvg(const PreviewRecorder& recorder, const ConversionSettings& settings,
                       const Conversion& conversion);

}  // namespace iso2tlv
