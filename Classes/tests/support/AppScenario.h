#pragma once

// A scenario in the real application, headless: steps that wait for the application to be
// ready and then act, driven from the application's own event loop, which ends (SIGTERM) after
// the last step, at the first failure or at the deadline.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXApplicationMain.h"

namespace apptest {

struct Step {
    const char* what;
    std::function<bool()> ready;
    std::function<void()> act;
};

// The classes here carry no meta-object of their own, so widgets are told apart by their C++ type.
template <class T>
T* findWidget(const std::function<bool(T*)>& match = {}) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* w : top->findChildren<QWidget*>())
            if (auto* typed = dynamic_cast<T*>(w); typed && w->isVisible() && (!match || match(typed))) return typed;
    return nullptr;
}

// Runs the application with the arguments while the steps play; the application's status.
// `failure` is set to the first reason to stop; `done` counts the steps that ran.
inline int runScenario(const std::vector<Step>& steps, std::vector<std::string> args, std::string& failure,
                       std::size_t& done, int deadlineMs = 240000) {
    done = 0;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (done < steps.size() && failure.empty() && steps[done].ready()) {
            SCOPED_TRACE(steps[done].what);
            steps[done].act();
            ++done;
        }
        if (done == steps.size() || !failure.empty()) {
            driver.stop();
            ::raise(SIGTERM);
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        if (failure.empty()) failure = std::string("timed out waiting for ") + (done < steps.size() ? steps[done].what : "the end");
        driver.stop();
        ::raise(SIGTERM);
    });
    driver.start();
    deadline.start(deadlineMs);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = VXApplicationMain(int(args.size()), argv.data());
    deadline.stop();
    return status;
}

}  // namespace apptest
