// The tray icon and a shaped window on a real X server: Xvfb, with the trayer panel as the
// tray where one is wanted. Each case runs this test program again as a child on that
// display (a process has one Qt platform); the child cases skip unless started that way,
// and the parents skip where Xvfb or trayer is not installed.

#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <cstdlib>
#include <thread>

#include "SkinTestSupport.h"
#include "XSession.h"
#include "shell/SkinKeys.h"
#include "shell/qt/TrayIcon.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/BaseDialog.h"

using namespace t44;
using namespace std::chrono_literals;
using shell::TrayIcon;

namespace {

// Runs the child cases matching `filter` of this test program on the display.
test::RunResult runChild(test::XSession &x, const std::string &filter) {
    return x.runTestsOnDisplay(filter, {{"T44_X11_CHILD", "1"}, {"DBUS_SESSION_BUS_ADDRESS", ""}});
}

bool inChild() { return std::getenv("T44_X11_CHILD") != nullptr; }

void expectChildPassed(const test::RunResult &r) {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("[  SKIPPED ]"), std::string::npos) << r.out;
}

// The widget Qt shows in an X tray for a tray icon.
QWidget *trayWidget(QWidget *except) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == except || qobject_cast<QMenu *>(w)) continue;
        if (QByteArray(w->metaObject()->className()) == "QSystemTrayIconSys" || w->isVisible())
            return w;
    }
    return nullptr;
}

QIcon solid(QRgb c) {
    QPixmap p(32, 32);
    p.fill(QColor::fromRgb(c));
    return QIcon(p);
}

const QRgb kColours[] = {qRgb(200, 40, 40), qRgb(40, 200, 90), qRgb(40, 90, 200)};

QRgb colourOf(int id) { return id == 128 ? kColours[0] : id == 141 ? kColours[1] : kColours[2]; }

void send(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(TrayX11, in_a_real_tray_the_icon_appears_changes_and_its_menu_commands_arrive) {
    if (inChild()) GTEST_SKIP() << "the parent case";
    if (!test::onPath("Xvfb") || !test::onPath("trayer"))
        GTEST_SKIP() << "Xvfb or trayer is not installed";
    test::XSession x;
    ASSERT_TRUE(x.startServer());
    ASSERT_TRUE(x.startTray());
    expectChildPassed(runChild(x, "TrayX11Child.with_a_tray*"));
}

TEST(TrayX11, without_a_tray_the_icon_still_works_and_shaped_windows_let_clicks_through) {
    if (inChild()) GTEST_SKIP() << "the parent case";
    if (!test::onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    test::XSession x;
    ASSERT_TRUE(x.startServer());
    expectChildPassed(runChild(x, "TrayX11Child.without_a_tray*"));
}

TEST(TrayX11Child, with_a_tray_the_icon_shows_changes_and_sends_its_commands) {
    if (!inChild()) GTEST_SKIP() << "runs on the X server of TrayX11";
    test::qtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(test::qtWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30s));
    QWidget window;
    TrayIcon tray;
    tray.SetIconLoader([](int id) { return solid(colourOf(id)); });
    std::vector<int> commands;
    QObject::connect(&tray, &TrayIcon::command, [&](int id) { commands.push_back(id); });
    int hookCalls = 0;
    tray.SetMenuHook([&](QMenu &) { ++hookCalls; });
    ASSERT_TRUE(tray.Create(&window, "Halvex T44-ARC", 128));

    // The tray takes the icon in and shows it.
    QWidget *icon = nullptr;
    ASSERT_TRUE(test::qtWaitFor(
        [&] {
            icon = trayWidget(&window);
            return icon && icon->isVisible() && icon->windowHandle() &&
                   icon->windowHandle()->isExposed();
        },
        30s));
    auto shown = [&] {
        return icon->grab().toImage().pixel(icon->width() / 2, icon->height() / 2);
    };
    EXPECT_TRUE(test::qtWaitFor([&] { return shown() == colourOf(128); })) << std::hex << shown();
    for (int id : {141, 142, 128, 141}) {
        std::thread worker([&] { tray.SetIcon(id); });  // as the presence monitor does
        worker.join();
        EXPECT_TRUE(test::qtWaitFor([&] { return shown() == colourOf(id); })) << id;
    }

    // A right click opens the relabelled menu; its command arrives.
    send(icon, QEvent::MouseButtonPress, Qt::RightButton, QPoint(2, 2));
    send(icon, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(2, 2));
    ASSERT_TRUE(test::qtWaitFor([&] { return tray.menu()->isVisible(); }));
    EXPECT_EQ(hookCalls, 1);
    QMenu *menu = tray.menu();
    const QPoint about = menu->actionGeometry(tray.action(TrayIcon::kCommandAbout)).center();
    send(menu, QEvent::MouseButtonPress, Qt::LeftButton, about);
    send(menu, QEvent::MouseButtonRelease, Qt::LeftButton, about);
    EXPECT_TRUE(test::qtWaitFor([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<int>{TrayIcon::kCommandAbout});

    // A double click is the open command; a single click does nothing.
    commands.clear();
    send(icon, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
    send(icon, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
    send(icon, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(2, 2));
    send(icon, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
    EXPECT_EQ(commands, std::vector<int>{TrayIcon::kCommandOpen});
    tray.Remove();
}

TEST(TrayX11Child, without_a_tray_the_icon_still_works_and_shaped_windows_let_clicks_through) {
    if (!inChild()) GTEST_SKIP() << "runs on the X server of TrayX11";
    test::qtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    QWidget window;
    TrayIcon tray;
    ASSERT_TRUE(tray.Create(&window, "Halvex T44-ARC", 128));
    std::thread worker([&] { tray.SetIcon(141); });
    worker.join();
    EXPECT_TRUE(test::qtWaitFor([&] { return tray.shownIconId() == 141; }));
    tray.SetTooltip("still here");
    tray.Remove();

    // A window below and the rounded profile manager over it: a click on the cut-away
    // corner reaches the window below.
    QWidget below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    below.setGeometry(0, 0, 800, 600);
    below.show();
    const auto &skin = shell::ProfileSkin();
    ui::BaseDialog d(std::string(T44_BINARY_DIR) + "/" + skin.iniFile,
                     std::string(T44_BINARY_DIR) + "/Skins/");
    d.SetupSkin();
    d.move(100, 100);
    d.show();
    const QPoint corner = d.mapToGlobal(QPoint(1, 1));
    const QPoint centre = d.mapToGlobal(QPoint(d.width() / 2, d.height() / 2));
    ASSERT_TRUE(test::qtWaitFor([&] { return QApplication::widgetAt(centre) == &d; }, 30s));
    EXPECT_EQ(QApplication::widgetAt(corner), &below);
    EXPECT_EQ(QApplication::widgetAt(d.mapToGlobal(QPoint(d.width() - 2, d.height() - 2))), &below);
    EXPECT_EQ(QApplication::widgetAt(d.mapToGlobal(QPoint(20, 1))), &d);
}
