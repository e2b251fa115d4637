// Autosave of the benchmark scene while the user-interface thread keeps
// running: a 1 ms timer on that thread stands for the user's events, and the
// longest gap between its ticks while the recovery file is written is the
// longest stall editing could feel (goal: at most 5 ms). The same loop
// without an autosave gives the floor of the machine's own timer jitter.
#include "silent_ui.h"
#include "app/autosave.h"
#include "editor/editor.h"
#include "bench_scene.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include <unistd.h>

namespace tphcq {
namespace {

using namespace bench;

struct Run {
    double worstGapMs = 0;
    double tickMs = 0;   // the autosave decision itself, on this thread
    double writeMs = 0;  // until the file was on disk
};

// Runs the event loop with a 1 ms ticker until done() or the time limit.
Run runLoop(Autosave* autosave, std::atomic<bool>& written, int limitMs)
{
    Run run;
    QElapsedTimer clock;
    clock.start();
    double last = 0;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        run.worstGapMs = std::max(run.worstGapMs, now - last);
        last = now;
        if ((autosave && written) || now > limitMs) loop.quit();
    });
    ticker.start(1);
    QTimer::singleShot(5, [&] {
        if (!autosave) return;
        QElapsedTimer t;
        t.start();
        autosave->tick();
        run.tickMs = double(t.nsecsElapsed()) / 1e6;
    });
    loop.exec();
    run.writeMs = double(clock.nsecsElapsed()) / 1e6;
    return run;
}

void BM_AutosaveStall(benchmark::State& state)
{
    const bool withAutosave = state.range(0) == 1;
    SilentUi ui;
    EditorView view;
    Editor editor(ui, view);
    editor.replaceDocument(scene().doc);
    const std::string folder = "/tmp/tphcq-bench-autosave-" + std::to_string(::getpid());
    RecoveryStore store(folder);
    store.open();
    Autosave autosave(editor, store, editor.clock());
    std::atomic<bool> written{false};
    autosave.resultReady = [&] { written = true; };
    Run worst;
    int n = 0;
    for (auto _ : state) {
        written = false;
        // Something to save each time.
        editor.change("移动", [&](Document& d) { d.editElement(1).frames[0].position.x += 1; });
        const Run r = runLoop(withAutosave ? &autosave : nullptr, written, 400);
        worst.worstGapMs = std::max(worst.worstGapMs, r.worstGapMs);
        worst.tickMs = std::max(worst.tickMs, r.tickMs);
        worst.writeMs += r.writeMs;
        ++n;
    }
    autosave.flush();
    state.counters["worst_ui_gap_ms"] = worst.worstGapMs;
    if (withAutosave) {
        state.counters["worst_tick_ms"] = worst.tickMs;
        state.counters["mean_write_ms"] = worst.writeMs / std::max(1, n);
        std::error_code ec;
        state.counters["file_MB"] = double(std::filesystem::file_size(store.ownPath(), ec)) / 1e6;
    }
    store.removeOwn();
    std::filesystem::remove_all(folder);
}

// 0: the loop alone; 1: with an autosave of the scene in it.
BENCHMARK(BM_AutosaveStall)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tphcq
