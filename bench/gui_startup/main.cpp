// bench_gui_startup: whole-process figures of halvex-t44 next to those of a bare Qt 6
// window with 120 push buttons and a tray icon (this program run with --bare):
//   start-up   exec until the window is shown (halvex-t44: with the virtual keyboard
//              present, so the keyboard is found, checked and read on the way)
//   memory     resident set once the window is shown
//   idle CPU   CPU time over 10 s, hidden ("/Start": in the tray, its presence monitor and
//              event listener waiting for device events) and shown with the lighting view off
// Each figure is the median of 5 runs; halvex-t44's folders are kept from run to run, as a
// user's are from login to login, and its first start (empty folders) is printed apart. Runs on an Xvfb display with trayer as the tray
// when both are installed, else on the offscreen platform.
//   bench_gui_startup [--runs N] [--seconds S]

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/XSession.h"
#include "support/VirtualKeyboard.h"

extern char **environ;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// --- the bare window (this program with --bare) ---

class BareWindow : public QWidget {
public:
    explicit BareWindow(const std::string &log) : log_(log) {
        auto *grid = new QGridLayout(this);
        for (int i = 0; i < 120; ++i)
            grid->addWidget(new QPushButton(QString("Key %1").arg(i + 1)), i / 12, i % 12);
        resize(1120, 768);
    }

protected:
    void showEvent(QShowEvent *) override { note("shown"); }

public:
    void note(const char *what) {
        std::ofstream(log_, std::ios::app) << nowMs() << " " << what << "\n";
    }

private:
    std::string log_;
};

int runBare(const std::string &log, bool hidden, int argc, char **argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    BareWindow window(log);
    QPixmap picture(32, 32);
    picture.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setToolTip("bare");
    tray.show();
    if (hidden) window.note("ready");
    else window.show();
    return app.exec();
}

// --- measuring a process ---

pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    std::vector<char *> a, e;
    for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    for (const auto &s : env) e.push_back(const_cast<char *>(s.c_str()));
    e.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(a[0], a.data(), e.data());
        ::_exit(127);
    }
    return pid;
}

void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The time stamp of the first line of `log` whose text is `text`; -1 when none came.
long long waitForLine(const std::string &log, const std::string &text,
                      std::chrono::milliseconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            long long ms = 0;
            words >> ms;
            std::string rest;
            std::getline(words, rest);
            // halvex-t44's lines carry the process id before the text.
            const auto at = rest.find(text);
            if (at != std::string::npos && at + text.size() == rest.size()) return ms;
        }
        std::this_thread::sleep_for(2ms);
    }
    return -1;
}

long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// CPU time of every thread of the process, in milliseconds, from the scheduler's
// nanosecond counters (the tick counters of /proc/PID/stat count in 10 ms steps).
double cpuMs(pid_t pid) {
    double ns = 0;
    std::error_code ec;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double onCpu = 0;
        if (in >> onCpu) ns += onCpu;
    }
    return ns / 1e6;
}

double cpuOver(pid_t pid, int seconds) {
    const double before = cpuMs(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return cpuMs(pid) - before;
}

struct Figures {
    std::vector<double> startup, rssMb, cpuShown, cpuHidden, cpuHiddenLightView;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A private user: runtime, configuration, data and cache folders, and the log. A user's
// folders outlive the program, so one user serves every run of a kind: the first run of
// halvex-t44 finds them empty (as after installing it) and is reported apart.
class Home {
public:
    Home() {
        fs::create_directories(dir_ / "run");
        ::chmod((dir_ / "run").c_str(), 0700);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "cache");
    }
    std::string log() const { return dir_ / "events.log"; }
    std::string dataDir() const { return dir_ / "data"; }
    // A new log for the next run.
    void newLog() const { fs::remove(log()); }
    std::vector<std::string> env(const std::string &display) const {
        return t44::test::environment({{"XDG_RUNTIME_DIR", dir_ / "run"},
                                       {"XDG_CONFIG_HOME", dir_ / "config"},
                                       {"XDG_DATA_HOME", dir_ / "data"},
                                       {"XDG_CACHE_HOME", dir_ / "cache"},
                                       {"HALVEX_T44_LOG", log()},
                                       {"DISPLAY", display},
                                       {"QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb"},
                                       {"DBUS_SESSION_BUS_ADDRESS", ""},
                                       {"WAYLAND_DISPLAY", ""}});
    }

private:
    t44::test::TempDir dir_;
};

constexpr int kSettleMs = 500;  // after the window shows, before memory and CPU are read

// `lightView`: the lighting switch stored on (wskb.ini), so the key-picture preview is
// live; hidden, its timer must rest and the figure match the one with the switch off.
void measureApp(const Home &home, const std::string &display, int seconds, bool hidden, Figures &f,
                bool lightView = false) {
    t44::test::SimProcess keyboard;
    home.newLog();
    if (lightView) {
        const fs::path folder = fs::path(home.dataDir()) / "Halvex T44-ARC Keyboard";
        fs::create_directories(folder);
        std::ofstream(folder / "wskb.ini") << "[KEYCOLOR]\nDengCheck=1\n";
    }
    std::vector<std::string> argv = {T44_APP_EXE, "--virtual", keyboard.dir()};
    if (hidden) argv.push_back("/Start");
    const long long start = nowMs();
    const pid_t pid = spawn(argv, home.env(display));
    const long long at = waitForLine(home.log(), hidden ? "main: PROF done" : "main: shown");
    if (at < 0) {
        std::fprintf(stderr, "halvex-t44 did not come up\n");
        end(pid);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    if (hidden) {
        (lightView ? f.cpuHiddenLightView : f.cpuHidden).push_back(cpuOver(pid, seconds));
    } else {
        f.startup.push_back(double(at - start));
        f.rssMb.push_back(double(residentKb(pid)) / 1024.0);
        f.cpuShown.push_back(cpuOver(pid, seconds));
    }
    end(pid);
}

void measureBare(const std::string &display, int seconds, bool hidden, Figures &f) {
    Home home;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv = {self, "--bare", home.log()};
    if (hidden) argv.push_back("--hidden");
    const long long start = nowMs();
    const pid_t pid = spawn(argv, home.env(display));
    const long long at = waitForLine(home.log(), hidden ? "ready" : "shown");
    if (at < 0) {
        std::fprintf(stderr, "the bare window did not come up\n");
        end(pid);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    if (hidden) {
        f.cpuHidden.push_back(cpuOver(pid, seconds));
    } else {
        f.startup.push_back(double(at - start));
        f.rssMb.push_back(double(residentKb(pid)) / 1024.0);
        f.cpuShown.push_back(cpuOver(pid, seconds));
    }
    end(pid);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--bare") == 0)
        return runBare(argv[2], argc >= 4 && std::strcmp(argv[3], "--hidden") == 0, argc, argv);
    int runs = 5, seconds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    t44::test::XSession x;
    std::string display;
    if (t44::test::onPath("Xvfb") && t44::test::onPath("trayer") && x.startServer(1280, 1024) &&
        x.startTray())
        display = x.display();
    std::printf(
        "gui_startup: %d runs, CPU over %d s, on %s\n", runs, seconds,
        display.empty() ? "the offscreen platform" : ("Xvfb " + display + " with trayer").c_str());
    std::fflush(stdout);

    Figures app, bare, first;
    const Home shown, hidden, lightView;
    // The first start with empty folders: the skin's pictures decoded and cached, the
    // per-user files made.
    measureApp(shown, display, seconds, false, first);
    for (int r = 0; r < runs; ++r) {
        // Alternating, so a slow moment of the machine does not fall on one side only.
        measureBare(display, seconds, false, bare);
        measureApp(shown, display, seconds, false, app);
        measureBare(display, seconds, true, bare);
        measureApp(hidden, display, seconds, true, app);
        measureApp(lightView, display, seconds, true, app, true);
    }
    // The four rows against the bare window, each with its target: the start-up and the
    // memory as ratios, the idle CPU as the difference (the bare window's is about 0).
    const double secondsScale = 10.0 / seconds;
    const double hiddenApp = median(app.cpuHidden) * secondsScale,
                 hiddenBare = median(bare.cpuHidden) * secondsScale;
    const double shownApp = median(app.cpuShown) * secondsScale,
                 shownBare = median(bare.cpuShown) * secondsScale;
    struct Row {
        const char *name, *unit;
        double a, b;
        double figure;  // the ratio, or the difference
        const char *form;  // how the figure is printed
        bool met;
        const char *target;
    };
    const double startupRatio = median(app.startup) / std::max(1.0, median(bare.startup));
    const double rssRatio = median(app.rssMb) / std::max(1.0, median(bare.rssMb));
    const Row rows[] = {
        {"exec to window shown", "ms", median(app.startup), median(bare.startup), startupRatio,
         "%7.2fx ", startupRatio <= 1.5, "<= 1.5x"},
        {"resident memory, shown", "MiB", median(app.rssMb), median(bare.rssMb), rssRatio,
         "%7.2fx ", rssRatio <= 1.4, "<= 1.4x"},
        {"CPU per 10 s, hidden", "ms", hiddenApp, hiddenBare, hiddenApp - hiddenBare, "%+7.1fms",
         hiddenApp - hiddenBare <= 1.0, "<= +1 ms"},
        {"CPU per 10 s, shown", "ms", shownApp, shownBare, shownApp - shownBare, "%+7.1fms",
         shownApp <= 10.0, "<= 10 ms (light view off)"},
    };
    std::printf("%-26s %12s %12s %9s  %-6s %s\n", "median of runs", "halvex-t44", "bare Qt",
                "against", "met", "target");
    for (const Row &row : rows) {
        std::printf("%-26s %9.1f %-3s %8.1f %-3s ", row.name, row.a, row.unit, row.b, row.unit);
        std::printf(row.form, row.figure);
        std::printf("  %-6s %s\n", row.met ? "yes" : "NO", row.target);
    }
    if (!first.startup.empty())
        std::printf("first start, folders empty: exec to window shown %.1f ms (%.2fx)\n",
                    first.startup.front(),
                    first.startup.front() / std::max(1.0, median(bare.startup)));
    std::printf(
        "CPU per 10 s, hidden, lighting view on: %.1f ms against %.1f ms with it off "
        "(target: equal within noise)\n",
        median(app.cpuHiddenLightView) * secondsScale, hiddenApp);
    return app.startup.empty() || bare.startup.empty() ? 1 : 0;
}
