// Costs on the way of every translation: term protection and restoration of a long
// text with many terms, terms nested in each other ("a", "aa", ... 500 letters) over
// 20,000 letters (time and peak memory), direction detection, and one on-device
// translation request against the loopback stand-in of the local service (our own
// overhead, no model).
#include "core/DirectionAndTerms.h"
#include "platform/Clock.h"
#include "support/LocalEngineStub.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

void report(const char *name, int runs, const std::function<void()> &work)
{
    QList<double> micros;
    micros.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        micros.append(timer.nsecsElapsed() / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros.at(std::min<qsizetype>(micros.size() - 1, qsizetype(q * micros.size())));
    };
    std::printf("%-44s runs %5d  median %9.1f us  p90 %9.1f us  p99 %9.1f us\n", name, runs, at(0.5), at(0.9),
                at(0.99));
}

// One of the process's figures in /proc/self/status, in KiB.
qint64 statusKiB(const QByteArray &field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// How far the resident set rises above where it stood while `work` runs once, in KiB,
// measured in a child process so that no earlier run's heap hides it.
qint64 peakGrowthKiB(const std::function<void()> &work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        QFile clear(u"/proc/self/clear_refs"_s);
        // "5" starts the high-water mark again from the current resident set.
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const qint64 before = statusKiB("VmRSS");
        work();
        const qint64 growth = statusKiB("VmHWM") - before;
        [[maybe_unused]] const ssize_t written = write(fds[1], &growth, sizeof growth);
        _exit(0);
    }
    close(fds[1]);
    qint64 growth = -1;
    if (read(fds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return growth;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList terms;
    for (int i = 0; i < 40; ++i)
        terms.append(u"Term%1X"_s.arg(i));
    terms << u"DeepSeek"_s << u"GitHub"_s << u"PDF"_s << u"OCR"_s << u"Codex"_s;
    const QString raw = terms.join(u'\n');

    QString text;
    for (int i = 0; i < 40; ++i)
        text += u"Export the PDF with DeepSeek and Term%1X, then push it to GitHub. "_s.arg(i % 50);

    std::printf("text %lld characters, %lld terms\n", qlonglong(text.size()), qlonglong(terms.size()));
    // The term list is read from its raw text on every call, as the workflow does.
    report("protectTerms + restoreProtectedTerms", 2000, [&] {
        const ProtectedTextPayload payload =
            DirectionAndTerms::protectTerms(text, DirectionAndTerms::protectedTerms(raw));
        const QString back = DirectionAndTerms::restoreProtectedTerms(payload.text, payload.placeholders);
        Q_ASSERT(back == text);
    });
    // A long list of short terms over a long text: the cost stays that of one pass over
    // the text, whatever the number of terms.
    QStringList manyTerms;
    for (int i = 0; i < 3000; ++i)
        manyTerms.append(u"w%1"_s.arg(i));
    const QString manyRaw = manyTerms.join(u'\n');
    QString longText;
    for (int i = 0; longText.size() < 100000; ++i)
        longText += u"say w%1 and x%1; "_s.arg(i * 7 % 5000);
    std::printf("text %lld characters, %lld terms\n", qlonglong(longText.size()),
                qlonglong(manyTerms.size()));
    qsizetype protectedSize = 0;
    report("protectTerms + restoreProtectedTerms (many)", 50, [&] {
        const ProtectedTextPayload payload =
            DirectionAndTerms::protectTerms(longText, DirectionAndTerms::protectedTerms(manyRaw));
        protectedSize = DirectionAndTerms::restoreProtectedTerms(payload.text, payload.placeholders).size();
    });
    if (protectedSize != longText.size())
        return 1;
    // A letter of the placeholder's own text listed many times over.
    const QString letterListed = u"R\n"_s.repeated(24);
    report("protectTerms, \"R\" listed 24 times", 2000, [&] {
        protectedSize = DirectionAndTerms::protectTerms(u"Learn R today"_s,
                                                        DirectionAndTerms::protectedTerms(letterListed))
                            .text.size();
    });
    std::printf("\"Learn R today\" goes out as %lld characters\n", qlonglong(protectedSize));

    // Terms that end in each other: every letter of the text ends 500 of them.
    QStringList nested;
    for (int length = 1; length <= 500; ++length)
        nested.append(QString(length, u'a'));
    const QStringList nestedTerms = DirectionAndTerms::protectedTerms(nested.join(u'\n'));
    const QString letters(20000, u'a');
    std::printf("text %lld letters \"a\", %lld nested terms\n", qlonglong(letters.size()),
                qlonglong(nestedTerms.size()));
    qsizetype nestedPlaceholders = 0;
    auto protectNested = [&] {
        nestedPlaceholders = DirectionAndTerms::protectTerms(letters, nestedTerms)
                                 .text.count(DirectionAndTerms::protectedTermPlaceholderPrefix);
    };
    std::printf("%-44s peak growth %lld KiB\n", "protectTerms (nested)",
                qlonglong(peakGrowthKiB(protectNested)));
    report("protectTerms (nested)", 5, protectNested);
    // 40 runs of the 500-letter term.
    if (nestedPlaceholders != 40)
        return 1;

    const QString latinWithHanAtEnd = QString(4000, u'a') + u"门"_s;
    // The answer is kept, not asserted: a release build drops Q_ASSERT and the call with it.
    TranslationDirectionMode resolved = TranslationDirectionMode::auto_;
    report("resolvedDirection (4000 Latin, one Han at end)", 2000, [&] {
        resolved = DirectionAndTerms::resolvedDirection(TranslationDirectionMode::auto_, latinWithHanAtEnd);
    });
    if (resolved != TranslationDirectionMode::chineseToEnglish)
        return 1;

    LocalEngineStub stub;
    stub.setModels({u"qwen2.5:1.5b"_s});
    SystemClock clock;
    auto engine = stub.makeEngine(clock);
    auto session = engine->makeSession({u"en"_s, u"zh-Hans"_s});
    report("status over loopback", 300, [&] { QCoro::waitFor(engine->status(u"en"_s, u"zh-Hans"_s)); });
    report("translate over loopback (one chat)", 300,
           [&] { QCoro::waitFor(session->translate(u"Hello, world"_s)); });
    return 0;
}
