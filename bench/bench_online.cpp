// What the online engine costs on this side of the wire: building a request body, and a
// whole request over loopback against the stand-in service (HTTP, reading, decoding).
// A three-line selection is four such requests in sequence.

#include "online/DeepSeekTranslator.h"
#include "platform/Clock.h"
#include "support/DeepSeekStub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Sorts the samples and reads each percentile at index q times the count, clamped to the last
// sample; with 300 samples, p99 is the sample at index 297.
void report(const char *name, std::vector<double> samples, const char *unit)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))];
    };
    std::printf("%-44s n=%zu  median %.3f %s  p90 %.3f %s  p99 %.3f %s\n", name, samples.size(), at(0.5),
                unit, at(0.9), unit, at(0.99), unit);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // A long selection: about 2000 characters of mixed text.
    QString text;
    while (text.size() < 2000)
        text += u"The quick brown fox 跳过了懒狗。 \"quoted\" \\ path/to\tfile\n"_s;
    // The whole 2000-character text is given as both of the context's values, so each request
    // carries it beside an 80-character line.
    const DeepSeekTranslationContext context{text, text};

    std::vector<double> encode;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Each timed run builds both prompts and encodes the body. A run that produces an empty
        // body ends the benchmark with exit code 1.
        const QByteArray body = DeepSeekTranslator::encodeChatRequest(
            u"deepseek-v4-flash"_s, DeepSeekTranslator::buildSystemPrompt({}, context),
            DeepSeekTranslator::buildUserPrompt(text.left(80), TranslationDirectionMode::englishToChinese,
                                                context));
        encode.push_back(double(timer.nsecsElapsed()) / 1000.0);
        if (body.isEmpty())
            return 1;
    }
    report("line request body (2000-char context)", encode, "us");

    DeepSeekStub stub;
    // Every request gets the same fixed chat reply, so the time measured is this side's HTTP,
    // reading and decoding, with no model involved.
    stub.setResponder([](const StubRequest &) { return StubReply::chat(u"敏捷的棕色狐狸跳过了懒狗。"_s); });
    QNetworkAccessManager session;
    SystemClock clock;
    const DeepSeekTranslator client(clock, &session, stub.baseUrl());

    std::vector<double> roundTrips;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer timer;
        timer.start();
        // waitForTask blocks until the translation finishes. A missing or failed result stops the
        // run with exit code 1, so every sample is a successful round trip, measured in
        // milliseconds.
        const std::optional<DeepSeekResult<QString>> result =
            waitForTask(client.translate(text.left(80), TranslationDirectionMode::englishToChinese,
                                         u"sk-bench"_s, u"deepseek-v4-flash"_s, {}, context));
        roundTrips.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!result || !result->ok()) {
            std::fprintf(stderr, "request %d failed\n", i);
            return 1;
        }
    }
    report("loopback request (connect, send, decode)", roundTrips, "ms");
    return 0;
}
