#pragma once

#include <QtGlobal>

// The one instance of T that the few objects reached from everywhere (the workflow, the
// shortcut, the settings window, ...) hand out through their shared(). The application
// builds each of them once at start-up and installs it by holding an Installed for as
// long as the instance lives; there is no other way in, so nothing swaps it afterwards.
template<typename T> class SharedInstance
{
public:
    class Installed
    {
    public:
        explicit Installed(T &instance)
        {
            if (s_instance)
                qFatal("%s: a second instance installed", name());
            s_instance = &instance;
        }
        ~Installed() { s_instance = nullptr; }
        Installed(const Installed &) = delete;
        Installed &operator=(const Installed &) = delete;
    };

    static T &get()
    {
        if (!s_instance)
            qFatal("%s: used before the application built it", name());
        return *s_instance;
    }

private:
    static const char *name() { return Q_FUNC_INFO; }

    static inline T *s_instance = nullptr;
};
