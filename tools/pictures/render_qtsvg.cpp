// Renders every picture of a compiled resource bundle (rcc --binary) with Qt's own SVG renderer,
// at the given scales, into OUTDIR/<scale>x/<name>.png (a blank of the name written as "_"). This is how the program itself
// draws them, so it shows what Qt's SVG renderer leaves out, and it proves every name loads.
//
//   render_qtsvg BUNDLE.rcc PREFIX OUTDIR SCALE...
//
// Exit code 1 when the bundle cannot be registered or a picture does not load.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 5) {
        err << "usage: render_qtsvg BUNDLE.rcc PREFIX OUTDIR SCALE...\n";
        return 2;
    }
    const QString bundle = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const QString outDir = QString::fromLocal8Bit(argv[3]);
    if (!QResource::registerResource(bundle)) {
        err << "cannot register " << bundle << "\n";
        return 1;
    }
    const QStringList names = QDir(":" + prefix).entryList(QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        err << "no pictures under :" << prefix << "\n";
        return 1;
    }
    int failures = 0;
    for (const QString& name : names) {
        QSvgRenderer renderer(":" + prefix + "/" + name);
        if (!renderer.isValid()) {
            err << "does not load: " << name << "\n";
            ++failures;
            continue;
        }
        const QSize base = renderer.defaultSize();
        for (int i = 4; i < argc; ++i) {
            const int scale = QString::fromLocal8Bit(argv[i]).toInt();
            QImage image(base * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            QString file = name;
            file.replace(' ', '_');
            const QString dir = outDir + "/" + QString::number(scale) + "x";
            QDir().mkpath(dir);
            if (!image.save(dir + "/" + file + ".png")) {
                err << "cannot write " << dir << "/" << file << ".png\n";
                ++failures;
            }
        }
        QTextStream(stdout) << name << " " << base.width() << "x" << base.height() << "\n";
    }
    return failures == 0 ? 0 : 1;
}
