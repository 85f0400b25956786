#pragma once

// For benchmarks that put a picture on a real screen: a window showing it at a fixed
// place, and a way to let the event loop run for a while.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QWidget>

class PictureWindow : public QWidget
{
public:
    explicit PictureWindow(const QImage &image)
        : m_image(image)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setFixedSize(image.size());
    }
    void setImage(const QImage &image)
    {
        m_image = image;
        repaint();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

// Handles events for ms milliseconds.
inline void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}
