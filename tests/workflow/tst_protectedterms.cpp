// The user's protected terms as the workflow reads them from the settings: nothing is
// protected while the key is absent, and a stored list is protected and restored.
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include "support/TestServices.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using Placeholders = QMap<QString, QString>;

namespace {
// Builds the placeholder for the term at the given index: the prefix, then the number, then ⟫. For
// example, ph(3) is the prefix followed by 3⟫.
QString ph(int index)
{
    return AppWorkflow::protectedTermPlaceholderPrefix + QString::number(index) + u"⟫"_s;
}
} // namespace

class TestProtectedTerms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void placeholderPrefix();
    void termList_data();
    void termList();

    void protect_data();
    void protect();

private:
    TestServices m_fakes;
    // Initialized from m_fakes, which is declared first and so already exists. One workflow serves
    // every row and reads the settings store that init() resets.
    AppWorkflow m_workflow{m_fakes.services()};
};

void TestProtectedTerms::init()
{
    // Runs before each row, so a list stored by one row cannot reach a later row that expects the
    // key to be absent.
    m_fakes.settings().remove(SettingsKeys::protectedTermsRaw);
}

void TestProtectedTerms::placeholderPrefix()
{
    QCOMPARE(AppWorkflow::protectedTermPlaceholderPrefix, u"\u27EAQVR_TERM_"_s);
    QCOMPARE(ph(1), u"\u27EAQVR_TERM_1\u27EB"_s);
}

void TestProtectedTerms::termList_data()
{
    // A null string leaves the key unset; an empty string stores an empty list.
    QTest::addColumn<QString>("raw"); // null: absent
    QTest::addColumn<QStringList>("terms");
    // The five the preferences editor shows while the key is absent.
    QTest::newRow("absent") << QString()
                            << QStringList{u"DeepSeek"_s, u"GitHub"_s, u"Codex"_s, u"PDF"_s, u"OCR"_s};
    QTest::newRow("empty") << u""_s << QStringList();
    // Terms are sorted longest first, and terms of equal length keep their stored order. AB CD (5
    // characters) comes first, then XY and AB (2 each) as they were stored.
    QTest::newRow("longest first, ties keep their order")
        << u"XY\nAB CD\nAB"_s << QStringList{u"AB CD"_s, u"XY"_s, u"AB"_s};
}

void TestProtectedTerms::termList()
{
    QFETCH(QString, raw);
    QFETCH(QStringList, terms);
    if (!raw.isNull())
        m_fakes.settings().setString(SettingsKeys::protectedTermsRaw, raw);
    QCOMPARE(m_workflow.protectedTerms(), terms);
}

void TestProtectedTerms::protect_data()
{
    QTest::addColumn<QString>("raw"); // null: absent
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("protectedText");
    QTest::addColumn<Placeholders>("placeholders");

    QTest::newRow("no terms") << u""_s << u"Open the PDF"_s << u"Open the PDF"_s << Placeholders();
    QTest::newRow("absent: the editor's five")
        << QString() << u"Push the PDF to GitHub"_s << u"Push the "_s + ph(3) + u" to "_s + ph(1)
        << Placeholders{{ph(1), u"GitHub"_s}, {ph(3), u"PDF"_s}};
    // Spaces around stored terms are trimmed. DeepSeek, being longer, takes index 0 and PDF takes
    // 1.
    QTest::newRow("stored terms") << u"PDF\n  DeepSeek  "_s << u"Export PDF with DeepSeek"_s
                                  << u"Export "_s + ph(1) + u" with "_s + ph(0)
                                  << Placeholders{{ph(0), u"DeepSeek"_s}, {ph(1), u"PDF"_s}};
}

void TestProtectedTerms::protect()
{
    QFETCH(QString, raw);
    QFETCH(QString, text);
    QFETCH(QString, protectedText);
    QFETCH(Placeholders, placeholders);
    if (!raw.isNull())
        m_fakes.settings().setString(SettingsKeys::protectedTermsRaw, raw);

    const ProtectedTextPayload payload = m_workflow.protectTerms(text);
    QCOMPARE(payload.text, protectedText);
    QCOMPARE(payload.placeholders, placeholders);
    // Restoring with the returned map gives back the input exactly, so the round trip loses
    // nothing.
    QCOMPARE(m_workflow.restoreProtectedTerms(payload.text, payload.placeholders), text);
}

QTEST_GUILESS_MAIN(TestProtectedTerms)
#include "tst_protectedterms.moc"
