// The signature of a painted frame, so that an unchanged frame is not composed again.
// Filled by the painting work.
#pragma once

namespace brim {

struct FrameCache {};

}  // namespace brim
