// Helpers of the widget tests: a main window started on a temporary home
// with a scripted dialog port, polling with a deadline, and answering modal
// dialogs from inside their event loops.
#pragma once

#include "app/widgets/main_window.h"
#include "properties/widgets/property_window.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tphcq::test {

// Processes events until the condition holds or the deadline passes.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs `act` on the next modal dialog of the given type as soon as it shows
// (from inside its own event loop); gives up after the deadline.
template <class Dialog>
void whenModal(std::function<void(Dialog*)> act, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, timeoutMs] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog && clock->elapsed() < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (!dialog) return;
        // Laid out and on screen, so clicks land on the buttons.
        if (!QTest::qWaitForWindowExposed(dialog)) ADD_FAILURE() << "the dialog never showed";
        act(dialog);
    });
    timer->start();
}

// A main window started on a fresh temporary folder (program folder and
// home), with the scripted dialog port.
class WindowTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedUi ui;
    std::unique_ptr<MainWindow> window;

    // Settings to put in place before the editor starts.
    void presetSetting(const std::string& section, const std::string& key, const std::string& value)
    {
        Settings(dir.file("tphcq.ini")).write(section, key, value);
    }

    MainWindow& start()
    {
        window = std::make_unique<MainWindow>(ui, dir.path(), dir.path());
        window->show();
        waitFor([&] { return window->isVisible() && window->propertyWindow()->isVisible(); });
        return *window;
    }

    Editor& editor() { return window->editor(); }
};

}  // namespace tphcq::test
