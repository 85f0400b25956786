#include "overlays/MessageBoxAlertPresenter.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// Stands in for the desktop's URL handler.
class UrlCatcher : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

class TestAlertPresenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A server's error message with markup in it: the alert shows the characters as they
    // came, and a click on what would be a link opens nothing.
    void outsideTextIsShownAsWritten()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
        const QString message =
            u"<a href=\"https://example.invalid/login\">点此重新登录</a><b>x</b> 请求失败"_s;
        const std::unique_ptr<QMessageBox> box = MessageBoxAlertPresenter::warningBox(
            u"DeepSeek 翻译失败"_s, message, u"text.viewfinder"_s, u"知道了"_s);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));

        QLabel *shown = nullptr;
        for (QLabel *label : box->findChildren<QLabel *>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            if (label->text() == message)
                shown = label;
        }
        QVERIFY(shown);
        // What is read out is what is drawn: the whole text, tags included.
        QAccessibleInterface *readOut = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(readOut);
        QCOMPARE(readOut->text(QAccessible::Name), message);

        const QRect text = shown->contentsRect();
        QTest::mouseClick(shown, Qt::LeftButton, {},
                          QPoint(text.left() + 4, text.top() + shown->fontMetrics().height() / 2));
        QCoreApplication::processEvents();
        QCOMPARE(catcher.opened, QList<QUrl>());
        QDesktopServices::unsetUrlHandler(u"https"_s);
    }

    // A server's message of any length: the box fits the screen with its button, and the
    // message is cut where the room ends, marked by "…".
    void longMessageIsCutToTheScreen_data()
    {
        QTest::addColumn<QString>("message");
        QStringList lines;
        for (int i = 1; i <= 300; ++i)
            lines.append(u"第 %1 行：Authentication Fails, Your api key is invalid"_s.arg(i));
        QTest::newRow("300 lines") << lines.join(u'\n');
        QTest::newRow("one long line") << u"请求失败"_s.repeated(5000);
    }
    void longMessageIsCutToTheScreen()
    {
        QFETCH(QString, message);
        const std::unique_ptr<QMessageBox> box = MessageBoxAlertPresenter::warningBox(
            u"DeepSeek 翻译失败"_s, message, u"text.viewfinder"_s, u"知道了"_s);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));

        const QRect screen = box->screen()->availableGeometry();
        // The alert has no frame of the window manager's.
        QVERIFY2(screen.contains(box->geometry()), "the box does not fit the screen");
        QCOMPARE(box->buttons().size(), 1);
        QAbstractButton *button = box->buttons().constFirst();
        QVERIFY(box->rect().contains(QRect(button->mapTo(box.get(), QPoint(0, 0)), button->size())));
        QCOMPARE(box->informativeText().right(1), u"…"_s);
        QVERIFY(message.startsWith(box->informativeText().chopped(1)));
        // Not cut more than the room asks.
        QVERIFY(box->height() > screen.height() / 2);
    }
};

QTEST_MAIN(TestAlertPresenter)
#include "tst_alert_presenter.moc"
