// How far the road's waits land from the time they name: the 120 ms pause before a
// capture and the 350 ms flip block, on the system clock (what the application uses) and
// on QCoro::sleepFor's default coarse timer. Figures are the lateness in milliseconds
// (negative: the wait ended early).

#include "platform/Clock.h"
#include "platform/Tasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

void report(const char *name, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))];
    };
    std::printf("%-36s n=%zu  min %+.3f ms  median %+.3f ms  p90 %+.3f ms  max %+.3f ms\n", name,
                samples.size(), samples.front(), at(0.5), at(0.9), samples.back());
}

QCoro::Task<> measure(std::vector<double> &precise, std::vector<double> &coarse,
                      std::chrono::milliseconds wait, int rounds)
{
    SystemClock system;
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        co_await system.sleep(wait);
        precise.push_back(double(clock.nsecsElapsed()) / 1e6 - double(wait.count()));
        clock.start();
        co_await QCoro::sleepFor(wait);
        coarse.push_back(double(clock.nsecsElapsed()) / 1e6 - double(wait.count()));
    }
}

QCoro::Task<> run(QCoreApplication &app)
{
    constexpr int rounds = 20;
    for (const auto wait : {120ms, 350ms}) {
        std::vector<double> precise;
        std::vector<double> coarse;
        co_await measure(precise, coarse, wait, rounds);
        char name[64];
        std::snprintf(name, sizeof name, "%lld ms, system clock", static_cast<long long>(wait.count()));
        report(name, precise);
        std::snprintf(name, sizeof name, "%lld ms, QCoro::sleepFor (coarse)",
                      static_cast<long long>(wait.count()));
        report(name, coarse);
    }
    app.quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Tasks::startOnMainThread([&app] { return run(app); });
    return app.exec();
}
