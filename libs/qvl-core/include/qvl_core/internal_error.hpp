// The engine's one exception type lives in the lowest library that throws it;
// the layers above name it here.
#pragma once

#include "vi_syllable/internal_error.hpp"

namespace qvl_core {

using vi_syllable::InternalError;

}  // namespace qvl_core
