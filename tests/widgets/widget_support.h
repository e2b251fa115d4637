// Helpers of the widget tests: a main window started on a temporary home
// with a scripted dialog port, polling with a deadline, and answering modal
// dialogs from inside their event loops.
#pragma once

#include "app/session.h"
#include "app/startup.h"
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
    return eventually(condition, std::chrono::milliseconds(timeoutMs),
                      [] { QApplication::processEvents(QEventLoop::AllEvents, 20); });
}

// Runs `act` on the next modal dialog of the given type as soon as it shows
// (from inside its own event loop). When none shows before the deadline the
// test fails, saying which dialog it waited for; a dialog that comes later
// still would block the run, which CTest's time-out of every case ends.
template <class Dialog>
void whenModal(std::function<void(Dialog*)> act, int timeoutMs = 20000)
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
        if (!dialog) {
            QWidget* other = QApplication::activeModalWidget();
            ADD_FAILURE() << "no modal " << Dialog::staticMetaObject.className() << " showed within " << timeoutMs
                          << " ms"
                          << (other ? std::string(" (the modal window showing is a ") +
                                          other->metaObject()->className() + ")"
                                    : std::string());
            return;
        }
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
    // Made as the program makes them: the editor, its session, its window.
    std::unique_ptr<Editor> editor_;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;

    ~WindowTest() override
    {
        window.reset();
        session.reset();
    }

    // Settings to put in place before the editor starts.
    void presetSetting(const std::string& section, const std::string& key, const std::string& value)
    {
        Settings(dir.file("tphcq.ini")).write(section, key, value);
    }

    MainWindow& start()
    {
        editor_ = startEditor(ui, dir.path(), dir.path());
        session = std::make_unique<Session>(*editor_);
        window = std::make_unique<MainWindow>(*editor_);
        QObject::connect(window.get(), &MainWindow::finished, [this](bool terminated) { session->end(terminated); });
        QObject::connect(window.get(), &MainWindow::settingsChanged, [this] { session->readSettings(); });
        window->show();
        waitFor([&] { return window->isVisible() && window->propertyWindow()->isVisible(); });
        return *window;
    }

    Editor& editor() { return window->editor(); }
};

}  // namespace tphcq::test
