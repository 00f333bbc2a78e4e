// halvex-t44-xshot OUT.png [X Y WIDTH HEIGHT]: a screenshot of the X display in $DISPLAY,
// of the whole screen or of one rectangle of it, written as PNG. The pictures under docs/
// are taken with it from the running program under Xvfb (scripts/screenshots).

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: halvex-t44-xshot OUT.png [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    int r[4] = {0, 0, -1, -1};
    for (int i = 0; argc == 6 && i < 4; ++i) r[i] = std::atoi(argv[2 + i]);
    const QPixmap shot = screen->grabWindow(0, r[0], r[1], r[2], r[3]);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "halvex-t44-xshot: cannot take or write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
