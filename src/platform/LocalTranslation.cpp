#include "platform/LocalTranslation.h"

#include "platform/OllamaEngine.h"

using namespace Qt::StringLiterals;

namespace LocalTranslation {
namespace {
Engine *g_shared = nullptr;
} // namespace

Engine &Engine::shared()
{
    if (!g_shared) {
        // Lives for the process: sessions and checks may still be waiting on it at exit.
        static auto *local = new OllamaEngine();
        return *local;
    }
    return *g_shared;
}

void Engine::setShared(Engine *engine)
{
    g_shared = engine;
}

} // namespace LocalTranslation
