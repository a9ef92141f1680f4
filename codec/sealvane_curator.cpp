#include "codec/sealvane_curator.h"

namespace codec {

// Out of line so the class has one home for its vtable.
SealvaneCuratorBase::~SealvaneCuratorBase() = default;

} // namespace codec
