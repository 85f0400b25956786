#include "platform/LocalTranslation.h"

// Filled in with the local translation service.
namespace LocalTranslation {
namespace {
Engine *g_shared = nullptr;
}
Engine &Engine::shared() { return *g_shared; }
void Engine::setShared(Engine *engine) { g_shared = engine; }
} // namespace LocalTranslation
