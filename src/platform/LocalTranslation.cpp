#include "platform/LocalTranslation.h"

using namespace Qt::StringLiterals;

namespace LocalTranslation {

} // namespace LocalTranslation
