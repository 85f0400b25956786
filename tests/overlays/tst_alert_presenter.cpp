#include "overlays/MessageBoxAlertPresenter.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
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
};

QTEST_MAIN(TestAlertPresenter)
#include "tst_alert_presenter.moc"
