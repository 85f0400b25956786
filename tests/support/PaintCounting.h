#pragma once

// Watching what widgets paint, for tests that check a view at rest paints nothing.

#include <QEvent>
#include <QTest>
#include <QWidget>

#include <initializer_list>

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;

    void watch(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A small window that repaints itself frame after frame for a number of frames: while it
// beats, every other window has had the same turns of the event loop to paint whatever it
// still asked for.
class Metronome : public QWidget
{
public:
    Metronome() { resize(8, 8); }

    // False when the frames did not come.
    bool run(int frames)
    {
        m_left = frames;
        show();
        update();
        return QTest::qWaitFor([this] { return m_left == 0; }, 10000);
    }

    // Lets whatever the watched widgets still asked for be painted, then tells whether
    // they paint anything more while the metronome beats again.
    bool restsWhileBeating(PaintCounter &counter)
    {
        if (!run(8))
            return false;
        counter.paints = 0;
        return run(8) && counter.paints == 0;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_left > 0 && --m_left > 0)
            update();
    }

private:
    int m_left = 0;
};
