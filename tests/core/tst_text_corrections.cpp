// The text rules that mend what the recognition engine reads, on the readings alone.
#include "core/TextCorrections.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Groups the data-driven checks. QtTest calls each X_data slot to fill a table, then runs the slot
// X once for each row, so every pair below must keep matching names.
class TestTextCorrections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void correctedSpacing_data();
    void correctedSpacing();
    void correctedPunctuation_data();
    void correctedPunctuation();
    void corrected_data();
    void corrected();
    void caseMended_data();
    void caseMended();
    void caseKept_data();
    void caseKept();
    void withoutStrayEnds_data();
    void withoutStrayEnds();
};

// Spaces go only where both neighbours are Han or a full-width mark. An ASCII colon, question mark
// or parenthesis beside Han becomes full-width, while text made of Latin words or digits keeps its
// spacing and ASCII marks.
void TestTextCorrections::correctedSpacing_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("corrected");
    QTest::newRow("between Han") << u"系统 截图 命令"_s << u"系统截图命令"_s;
    QTest::newRow("Latin words") << u"Open the settings window"_s << u"Open the settings window"_s;
    QTest::newRow("Han beside Latin") << u"使用 DeepSeek 翻译"_s << u"使用 DeepSeek 翻译"_s;
    QTest::newRow("around CJK punctuation") << u"失败 ： 网络"_s << u"失败：网络"_s;
    QTest::newRow("ASCII colon after Han") << u"失败 : 网络"_s << u"失败：网络"_s;
    QTest::newRow("question mark after Han") << u"确认删除吗 ?"_s << u"确认删除吗？"_s;
    // The same " ?" that turned full-width after 吗 stays as it is here, because the mark only
    // widens when it has a Han neighbour.
    QTest::newRow("question mark after Latin") << u"Is it ok ?"_s << u"Is it ok ?"_s;
    QTest::newRow("corner brackets") << u"「 引号 」 里"_s << u"「引号」里"_s;
    QTest::newRow("ideographic comma") << u"苹果 、 香蕉"_s << u"苹果、香蕉"_s;
    // The spaces beside 2.0 survive, but the one between 已 and 发布 goes, so digits count as non-Han
    // for spacing.
    QTest::newRow("numbers") << u"版本 2.0 已 发布"_s << u"版本 2.0 已发布"_s;
    QTest::newRow("clock") << u"10 : 30"_s << u"10 : 30"_s;
    QTest::newRow("parentheses around Han") << u"请选择 (可选 ) : 语言"_s << u"请选择（可选）：语言"_s;
    QTest::newRow("parentheses around Latin") << u"Open (beta) now"_s << u"Open (beta) now"_s;
    // With a number inside, the parentheses stay ASCII and the space before them stays, unlike the
    // Han case above.
    QTest::newRow("parentheses around a number") << u"版本 (2.0)"_s << u"版本 (2.0)"_s;
    // An ASCII comma next to a full-width one collapses to a single full-width comma. The Latin
    // row below shows that two ASCII commas alone are left untouched.
    QTest::newRow("a comma read twice") << u"共 128 个文件 ,，约 3 GB"_s << u"共 128 个文件，约 3 GB"_s;
    QTest::newRow("a colon read twice") << u"价格：: 128"_s << u"价格：128"_s;
    QTest::newRow("two commas in Latin") << u"a,,b"_s << u"a,,b"_s;
    // A mismatched pair is mended by kind: 〈 closed by ） becomes a pair of full-width parentheses,
    // and the correctly paired 〈〉 row further down is kept.
    QTest::newRow("angle bracket closed by a parenthesis")
        << u"请选择〈可选）：语言"_s << u"请选择（可选）：语言"_s;
    QTest::newRow("parenthesis closed by an angle bracket") << u"请选择 (可选〉"_s << u"请选择（可选）"_s;
    QTest::newRow("angle brackets") << u"〈用户手册〉第三章（草稿）"_s << u"〈用户手册〉第三章（草稿）"_s;
    // Around Latin, the same mismatch resolves to ASCII parentheses instead.
    QTest::newRow("angle bracket around Latin") << u"Open 〈beta) now"_s << u"Open (beta) now"_s;
    // QString's operator== treats null and empty as equal, so this row accepts either.
    QTest::newRow("empty") << QString() << QString();
}

// QFETCH fails at run time if a name or type differs from the addColumn call in the _data slot.
void TestTextCorrections::correctedSpacing()
{
    QFETCH(QString, raw);
    QFETCH(QString, corrected);
    QCOMPARE(TextCorrections::correctedSpacing(raw), corrected);
}

void TestTextCorrections::correctedPunctuation_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("corrected");
    // Three dots after Han become one ellipsis character, so six become two. A lone extra dot
    // after a full ellipsis is dropped only in Han context, as the Latin row below shows.
    QTest::newRow("three dots after Han") << u"请稍候..."_s << u"请稍候…"_s;
    QTest::newRow("six dots after Han") << u"等等......"_s << u"等等……"_s;
    QTest::newRow("a dot more after the ellipsis") << u"正在下载……."_s << u"正在下载……"_s;
    QTest::newRow("a dot after a Latin ellipsis") << u"Wait…."_s << u"Wait…."_s;
    QTest::newRow("dots before Han") << u"... 完成"_s << u"… 完成"_s;
    QTest::newRow("three dots after Latin") << u"Save as..."_s << u"Save as..."_s;
    // Two dots are not an ellipsis and stay, even after Han.
    QTest::newRow("two dots after Han") << u"版本..2"_s << u"版本..2"_s;
    // Straight quotes in Chinese become curly and alternate open then close. In the next row, one
    // already read curly makes the straight one its closing partner.
    QTest::newRow("double quotes in Chinese") << u"他说：\"今天不去了。\""_s << u"他说：“今天不去了。”"_s;
    QTest::newRow("one quote read right, the other straight")
        << u"他说：“今天不去了。\""_s << u"他说：“今天不去了。”"_s;
    QTest::newRow("single quotes in Chinese") << u"'单引号'与"_s << u"‘单引号’与"_s;
    QTest::newRow("double quotes in Latin") << u"Click \"OK\" now"_s << u"Click \"OK\" now"_s;
    // The apostrophe sits between Latin letters, so the Han word after the space does not make it
    // a Chinese quote.
    QTest::newRow("apostrophe in Latin beside Han") << u"Don't 保存"_s << u"Don't 保存"_s;
    QTest::newRow("yen sign after Chinese") << u"价格：¥128"_s << u"价格：￥128"_s;
    // A Y right after a full-width mark and before digits is taken for ￥. After a Han word and a
    // space, as in 型号 Y1, it stays a letter.
    QTest::newRow("Y for the yen sign after a Chinese mark") << u"价格：Y128"_s << u"价格：￥128"_s;
    QTest::newRow("Y after a Chinese word") << u"型号 Y1"_s << u"型号 Y1"_s;
    QTest::newRow("yen sign in Latin") << u"Price: ¥128"_s << u"Price: ¥128"_s;
    QTest::newRow("comma between a number and Han") << u"共 128,约 3 GB"_s << u"共 128，约 3 GB"_s;
    // A comma between digits is a thousands separator and stays ASCII; only a comma between a
    // digit and Han widens.
    QTest::newRow("comma between numbers") << u"第 1,000 个"_s << u"第 1,000 个"_s;
    QTest::newRow("clock") << u"10:30 开会"_s << u"10:30 开会"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestTextCorrections::correctedPunctuation()
{
    QFETCH(QString, read);
    QFETCH(QString, corrected);
    QCOMPARE(TextCorrections::correctedPunctuation(read), corrected);
}

void TestTextCorrections::corrected_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("corrected");
    // The punctuation pass sees the colon the spacing pass widened, and the spacing pass
    // then takes out the space beside the quote mark it restored.
    QTest::newRow("widened mark, then the price") << u"价格 : ¥128"_s << u"价格：￥128"_s;
    QTest::newRow("space beside a restored quote") << u"他说 \"好\""_s << u"他说“好”"_s;
    QTest::newRow("Latin stays") << u"Save as ... \"draft\""_s << u"Save as ... \"draft\""_s;
}

void TestTextCorrections::corrected()
{
    QFETCH(QString, read);
    QFETCH(QString, corrected);
    // corrected chains both passes, so these rows only pass if the order in the comment above
    // holds.
    QCOMPARE(TextCorrections::corrected(read), corrected);
}

void TestTextCorrections::caseMended_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("englishReading");
    QTest::addColumn<bool>("worthAsking");
    QTest::addColumn<QString>("mended");
    // worthAsking is what mayHaveWrongCase returns. mended takes the English reading's case only
    // where its letters match the word's ignoring case; otherwise the word comes back unchanged.
    QTest::newRow("small letter of a capital's shape")
        << u"command"_s << u"Command"_s << true << u"Command"_s;
    QTest::newRow("same reading") << u"settings"_s << u"settings"_s << true << u"settings"_s;
    QTest::newRow("other letters") << u"command"_s << u"Comrnand"_s << true << u"command"_s;
    QTest::newRow("no reading") << u"command"_s << QString() << true << u"command"_s;
    // When the word is not worth asking, caseMended keeps it even though the English reading
    // differs only in case.
    QTest::newRow("a letter of two shapes") << u"delete"_s << u"Delete"_s << false << u"delete"_s;
    QTest::newRow("empty") << QString() << QString() << false << QString();
    // A monospace small l taken for a capital inside a word or after a hyphen.
    QTest::newRow("capital L inside a word")
        << u"--bLock-size="_s << u"--block-size=;"_s << true << u"--block-size="_s;
    QTest::newRow("capital L after a hyphen") << u"-L,"_s << u"-l,"_s << true << u"-l,"_s;
    QTest::newRow("a real capital L") << u"-L"_s << u"-L"_s << true << u"-L"_s;
    // A digit before the L still counts as inside the word.
    QTest::newRow("capital L after a digit") << u"-1L"_s << u"-1l"_s << true << u"-1l"_s;
    QTest::newRow("capital L among capitals") << u"HTML"_s << u"Html"_s << false << u"HTML"_s;
    QTest::newRow("capital L, other letters") << u"-fitLe="_s << u"-file="_s << true << u"-fitLe="_s;
    // A small l the model read stays small, whatever the English model makes of it.
    QTest::newRow("small l after a hyphen") << u"-l"_s << u"-L"_s << false << u"-l"_s;
    QTest::newRow("small l inside a word")
        << u"--block-size"_s << u"--bLock-size"_s << false << u"--block-size"_s;
    // Only the doubtful first letter takes the English capital; the small l stays small though
    // CLONE is all capitals.
    QTest::newRow("small l beside a doubtful first letter") << u"clone"_s << u"CLONE"_s << true << u"Clone"_s;
}

void TestTextCorrections::caseMended()
{
    QFETCH(QString, word);
    QFETCH(QString, englishReading);
    QFETCH(bool, worthAsking);
    QFETCH(QString, mended);
    QCOMPARE(TextCorrections::mayHaveWrongCase(word), worthAsking);
    // The two checks are independent: a row can be not worth asking and still state what
    // caseMended returns.
    QCOMPARE(TextCorrections::caseMended(word, englishReading), mended);
}

void TestTextCorrections::caseKept_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("kept");
    QTest::newRow("an L in doubt read small before")
        << u"- -bLock-size=大小"_s << u"--block-size=K/)s"_s << u"- -block-size=大小"_s;
    QTest::newRow("read capital both times")
        << u"--bLock-size=大小"_s << u"--bLock-size=X"_s << u"--bLock-size=大小"_s;
    // Only the letters both readings share from the start are weighed.
    QTest::newRow("letters apart") << u"-fiLe=文件"_s << u"-fitle="_s << u"-fiLe=文件"_s;
    // A capital in no doubt stays, whatever the earlier reading made of it.
    QTest::newRow("a capital not in doubt") << u"Perl 正则"_s << u"perl"_s << u"Perl 正则"_s;
}

void TestTextCorrections::caseKept()
{
    QFETCH(QString, reading);
    QFETCH(QString, earlier);
    QFETCH(QString, kept);
    QCOMPARE(TextCorrections::caseKept(reading, earlier), kept);
}

void TestTextCorrections::withoutStrayEnds_data()
{
    QTest::addColumn<QString>("englishReading");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("kept");
    QTest::newRow("a neighbour's edge read as a mark")
        << u"-f, --file=}"_s << u"-f，--fitLe="_s << u"-f, --file="_s;
    QTest::newRow("marks the word has stay") << u"(--file=)"_s << u"(--fitLe=)"_s << u"(--file=)"_s;
    // A reading made only of stray marks leaves nothing, expected as a null QString.
    QTest::newRow("marks alone") << u";}"_s << u"x"_s << QString();
}

void TestTextCorrections::withoutStrayEnds()
{
    QFETCH(QString, englishReading);
    QFETCH(QString, word);
    QFETCH(QString, kept);
    QCOMPARE(TextCorrections::withoutStrayEnds(englishReading, word), kept);
}

// No application object is created, so the functions under test must not need one.
QTEST_APPLESS_MAIN(TestTextCorrections)
#include "tst_text_corrections.moc"
